/*
 * Keeps the GUIs in a vector whose last element is the top, and reports changes of it. Adding and
 * raising remember the old top, reorder the vector and let ChangedTop compare the two; removal
 * tells only the GUI that gets uncovered. The observer, if set, is called last, when the vector
 * already has its final order.
 */
#include "phone/gui/gui_stack.h"

#include "phone/kernel/trace.h"

#include <algorithm>

namespace phone {

int GuiStack::Add(std::unique_ptr<Gui> gui) {
    Gui *before = Top();
    gui->id_ = next_id_++;
    int id = gui->id_;
    trace_.Add("gui", "create " + std::to_string(id) + " of " + std::to_string(gui->owner()));
    guis_.push_back(std::move(gui));
    ChangedTop(before);
    Changed();
    return id;
}

bool GuiStack::Destroy(int id) {
    auto found = std::find_if(guis_.begin(), guis_.end(),
                              [id](const std::unique_ptr<Gui> &gui) { return gui->id() == id; });
    if (found == guis_.end())
        return false;
    Gui *before = Top();
    // Kept alive until the new top has been told, so that nothing sees a half-removed stack.
    std::unique_ptr<Gui> removed = std::move(*found);
    guis_.erase(found);
    trace_.Add("gui", "destroy " + std::to_string(id));
    // ChangedTop would also call OnUnfocus on the removed GUI, which here gets no such call.
    if (before == removed.get()) {
        if (Gui *top = Top())
            top->OnFocus();
    }
    Changed();
    return true;
}

Gui *GuiStack::Find(int id) const {
    for (const auto &gui : guis_)
        if (gui->id() == id)
            return gui.get();
    return nullptr;
}

Gui *GuiStack::Below(const Gui *gui) const {
    // Starts at 1 because the bottom GUI has nothing below it; a null argument matches no element.
    for (size_t i = 1; i < guis_.size(); ++i)
        if (guis_[i].get() == gui)
            return guis_[i - 1].get();
    return nullptr;
}

std::vector<int> GuiStack::Ids() const {
    std::vector<int> ids;
    for (const auto &gui : guis_)
        ids.push_back(gui->id());
    return ids;
}

std::vector<int> GuiStack::IdsOf(int process_id) const {
    std::vector<int> ids;
    for (const auto &gui : guis_)
        if (gui->owner() == process_id)
            ids.push_back(gui->id());
    return ids;
}

int GuiStack::RaiseProcess(int process_id) {
    Gui *before = Top();
    // With owners 1, 2, 1, 3 bottom to top, raising process 1 gives 2, 3, 1, 1 and returns 2. GUIs
    // that were on top already count as well, so the observer runs even if the order stays the
    // same.
    auto first_raised = std::stable_partition(
        guis_.begin(), guis_.end(),
        [process_id](const std::unique_ptr<Gui> &gui) { return gui->owner() != process_id; });
    int raised = static_cast<int>(guis_.end() - first_raised);
    ChangedTop(before);
    if (raised > 0)
        Changed();
    return raised;
}

// Compares addresses, so the old top must still be alive here.
void GuiStack::ChangedTop(Gui *before) {
    Gui *top = Top();
    if (top == before)
        return;
    if (before)
        before->OnUnfocus();
    if (top)
        top->OnFocus();
}

void GuiStack::Changed() {
    if (observer_)
        observer_();
}

} // namespace phone
