// The GUI stack: every GUI of every process, bottom to top. The topmost has the focus; a GUI that
// comes to the top is told so, and the one it covers is told it lost the focus.
#pragma once

#include "phone/gui/gui.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace phone {

class Trace;

class GuiStack {
  public:
    explicit GuiStack(Trace &trace) : trace_(trace) {}
    GuiStack(const GuiStack &) = delete;
    GuiStack &operator=(const GuiStack &) = delete;

    // Puts a new GUI on top and returns its id (never 0).
    int Add(std::unique_ptr<Gui> gui);
    // Removes the GUI; false when there is none with that id.
    bool Destroy(int id);

    Gui *Top() const { return guis_.empty() ? nullptr : guis_.back().get(); }
    Gui *Find(int id) const;
    // The GUI right below this one; null for the bottom one and for no GUI.
    Gui *Below(const Gui *gui) const;
    // The GUI a program names by its handle; null for anything else (a stale or made-up pointer).
    Gui *FindByHandle(const GUI *handle) const {
        for (const auto &gui : guis_)
            if (gui->handle() == handle)
                return gui.get();
        return nullptr;
    }
    // Ids bottom to top.
    std::vector<int> Ids() const;
    // Ids of one process's GUIs, bottom to top.
    std::vector<int> IdsOf(int process_id) const;

    // Moves every GUI of the process to the top, keeping their order; returns how many moved.
    int RaiseProcess(int process_id);

    // Told after the GUIs have been, whenever another GUI came to the top or the stack changed
    // below it (what the screen shows is laid out again).
    void SetChangeObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  private:
    void ChangedTop(Gui *before);
    void Changed();

    Trace &trace_;
    std::vector<std::unique_ptr<Gui>> guis_;
    int next_id_ = 1;
    std::function<void()> observer_;
};

} // namespace phone
