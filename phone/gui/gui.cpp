#include "phone/gui/gui.h"

namespace phone {

Gui::Gui(int owner_process, GuiController &controller)
    : controller_(controller), owner_(owner_process) {}

Gui::~Gui() = default;

bool Gui::TellFocus(bool) {
    return true;
}

} // namespace phone
