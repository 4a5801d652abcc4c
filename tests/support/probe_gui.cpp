/*
 * Builds a fixed one-label layout once, at construction, and passes focus changes on to a handler
 * the test may set afterwards.
 */
#include "tests/support/probe_gui.h"

#include <memory>

namespace testing_support {

ProbeGui::ProbeGui(int owner, phone::GuiController &controller, const std::string &name)
    : Gui(owner, controller) {
    auto layout = std::make_shared<phone::Layout>();
    // Each byte of the name becomes one UTF-16 unit, so the label spells only ASCII names
    // correctly.
    layout->Add(phone::layout::Label{4, 4, std::u16string(name.begin(), name.end()), 1,
                                     phone::MakePixel(255, 255, 255), phone::Rect{0, 0, 240, 24},
                                     phone::DumpLine{phone::DumpPart::Head, name}});
    SetLayout(std::move(layout));
}

ProbeGui::~ProbeGui() = default;

bool ProbeGui::LayOut(phone::Layout &) {
    return false;
}

bool ProbeGui::TellFocus(bool) {
    return false;
}

void ProbeGui::OnFocus() {
    // Without a handler the change is dropped; calling an empty std::function would throw.
    if (focus_handler_)
        focus_handler_(true);
}

void ProbeGui::OnUnfocus() {
    if (focus_handler_)
        focus_handler_(false);
}

} // namespace testing_support
