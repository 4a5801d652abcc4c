#include "phone/gui/gui.h"

namespace phone {

Gui::~Gui() = default;

CustomGui::~CustomGui() = default;

void CustomGui::OnFocus() {
    if (focus_handler_)
        focus_handler_(true);
}

void CustomGui::OnUnfocus() {
    if (focus_handler_)
        focus_handler_(false);
}

void CustomGui::Describe(std::vector<std::string> &lines) const {
    lines.push_back(title_);
}

} // namespace phone
