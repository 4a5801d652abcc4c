/*
 * Passes a GUI's life on to the method table of the program's record. Creation, painting, keys and
 * focus changes reach the program through the controller's Call, while OnDestroy calls it
 * directly. A null table or method is skipped.
 */
#include "phone/gui/program_gui.h"

#include "phone/cpu/program_call.h"
#include "phone/gui/gui_controller.h"

namespace phone {

// The record must not be null, since its table pointer is read here; that pointer may be null.
ProgramGui::ProgramGui(int owner, GuiController &controller, GUI *record)
    : Gui(owner, controller, record), record_(record), methods_(record->methods) {}

void ProgramGui::Created() {
    if (methods_ && methods_->create)
        controller().Call(*this, [&] { CallProgram(methods_->create, record_, fw_malloc); });
}

bool ProgramGui::LayOut(Layout &) {
    // What the redraw method draws is recorded into the layout as it goes.
    if (methods_ == nullptr || methods_->redraw == nullptr)
        return false;
    controller().Call(*this, [&] { CallProgram(methods_->redraw, record_); });
    // Redraw may leave the GUI closing, which counts as no layout, just like a missing redraw
    // method.
    return !closing;
}

void ProgramGui::HandleKey(const GBS_MSG &key) {
    if (methods_ == nullptr || methods_->key == nullptr)
        return;
    HandedKey handed(key, 0);
    int answer = 0;
    controller().Call(*this, [&] { answer = CallProgram(methods_->key, record_, handed.get()); });
    // Only 1 closes; a GUI the key method already set closing is not closed again.
    if (answer == 1 && !closing)
        controller().Close(id(), true);
}

bool ProgramGui::TellFocus(bool focused) {
    if (methods_ == nullptr)
        return true;
    if (focused && methods_->focus)
        controller().Call(*this,
                          [&] { CallProgram(methods_->focus, record_, fw_malloc, fw_free); });
    else if (!focused && methods_->unfocus)
        controller().Call(*this, [&] { CallProgram(methods_->unfocus, record_, fw_free); });
    return true;
}

void ProgramGui::OnDestroy(bool call_program) {
    if (!call_program || methods_ == nullptr)
        return;
    // Close runs before destroy.
    if (methods_->close)
        CallProgram(methods_->close, record_, fw_free);
    if (methods_->destroy)
        CallProgram(methods_->destroy, record_, fw_free);
}

} // namespace phone
