// A GUI a program draws itself: its own record with a method table (0x137). The firmware calls
// the methods for creation, focus, painting, keys and closing; the texts the program draws while
// it paints are its text dump.
#pragma once

#include "phone/gui/firmware_gui.h"
#include "platform/gui.h"

namespace phone {

class ProgramGui : public FirmwareGui {
  public:
    ProgramGui(int owner, GuiController &controller, GUI *record);

    GUI *handle() override { return record_; }
    void Paint(Bitmap &target) override;
    void HandleKey(const GBS_MSG &key) override;
    void SendEvent(int cmd) override;
    void OnDestroy(bool call_program) override;
    // Runs the create method, once the GUI is on the stack.
    void Created();

  private:
    GUI *record_;
    // Read once: after its close method the record may be gone.
    const GUI_METHODS *methods_;
};

} // namespace phone
