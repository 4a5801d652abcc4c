// A GUI a program draws itself: its own record with a method table (0x137). The firmware calls
// the methods for creation, focus, painting, keys and closing; what the program draws while it
// paints is its layout.
#pragma once

#include "phone/gui/gui.h"
#include "platform/gui.h"

namespace phone {

class ProgramGui : public Gui {
  public:
    ProgramGui(int owner, GuiController &controller, GUI *record);

    bool LayOut(Layout &layout) override;
    void HandleKey(const GBS_MSG &key) override;
    bool TellFocus(bool focused) override;
    void OnDestroy(bool call_program) override;
    // Runs the create method, once the GUI is on the stack.
    void Created();

  private:
    GUI *record_;
    // Read once: after its close method the record may be gone.
    const GUI_METHODS *methods_;
};

} // namespace phone
