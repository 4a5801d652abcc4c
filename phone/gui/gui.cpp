/*
 * Fixes a GUI's handle at construction and answers focus news with true, upon which SyncFocus
 * repaints.
 */
#include "phone/gui/gui.h"

namespace phone {

Gui::Gui(int owner_process, GuiController &controller, GUI *handle)
    : controller_(controller), owner_(owner_process),
      handle_(handle != nullptr ? handle : reinterpret_cast<GUI *>(this)) {}

Gui::~Gui() = default;

bool Gui::TellFocus(bool) {
    return true;
}

} // namespace phone
