#include "phone/gui/program_gui.h"

#include "phone/gui/gui_controller.h"

namespace phone {

ProgramGui::ProgramGui(int owner, GuiController &controller, GUI *record)
    : FirmwareGui(GuiKind::Program, owner, controller), record_(record), methods_(record->methods) {
}

void ProgramGui::Created() {
    if (methods_ && methods_->create)
        controller().Call(*this, [&] { methods_->create(record_, fw_malloc); });
}

void ProgramGui::Paint(Bitmap &) {
    if (methods_ == nullptr || methods_->redraw == nullptr)
        return;
    std::vector<std::string> drawn;
    controller().text_capture = &drawn;
    controller().Call(*this, [&] { methods_->redraw(record_); });
    controller().text_capture = nullptr;
    dump_ = std::move(drawn);
}

void ProgramGui::HandleKey(const GBS_MSG &key) {
    if (methods_ == nullptr || methods_->key == nullptr)
        return;
    GUI_MSG msg{&key, 0};
    int answer = 0;
    controller().Call(*this, [&] { answer = methods_->key(record_, &msg); });
    if (answer == 1 && !closing)
        controller().Close(id(), true);
}

void ProgramGui::SendEvent(int cmd) {
    if (methods_ == nullptr)
        return;
    if (cmd == GUI_EVENT_FOCUS && methods_->focus)
        controller().Call(*this, [&] { methods_->focus(record_, fw_malloc, fw_free); });
    else if (cmd == GUI_EVENT_UNFOCUS && methods_->unfocus)
        controller().Call(*this, [&] { methods_->unfocus(record_, fw_free); });
}

void ProgramGui::OnDestroy(bool call_program) {
    if (!call_program || methods_ == nullptr)
        return;
    if (methods_->close)
        methods_->close(record_, fw_free);
    if (methods_->destroy)
        methods_->destroy(record_, fw_free);
}

} // namespace phone
