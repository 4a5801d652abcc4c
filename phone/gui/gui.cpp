/*
 * Supplies the defaults a GUI falls back on: focus news counts as delivered, and a redraw becomes
 * a paint request.
 */
#include "phone/gui/gui.h"

#include "phone/gui/gui_controller.h"

namespace phone {

Gui::Gui(int owner_process, GuiController &controller)
    : controller_(controller), owner_(owner_process) {}

Gui::~Gui() = default;

bool Gui::TellFocus(bool) {
    return true;
}

void Gui::Redraw() {
    controller_.RequestPaint();
}

} // namespace phone
