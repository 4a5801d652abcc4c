// The input-dialog services.
#include "phone/cpu/program_call.h"
#include "phone/gui/input_dialog.h"
#include "phone/gui/menu.h"
#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "phone/text/wide_string.h"
#include "platform/gui.h"

#include <cstring>
#include <new>

using phone::ControlQueue;
using phone::InputDialog;

namespace {

phone::GuiController &CurrentGuis() {
    return phone::CurrentPhone().gui_controller();
}

// The input dialog a program names by its handle; null for a handle of anything else.
InputDialog *FindDialog(void *handle) {
    phone::Gui *gui = CurrentGuis().Find(handle);
    return gui ? gui->AsDialog() : nullptr;
}

// The handle is looked up as a bare address and cast only when it is registered, so a stale or
// foreign pointer gives null without being read.
ControlQueue *FindQueue(void *queue) {
    auto &queues = CurrentGuis().control_queues;
    return queues.count(queue) ? static_cast<ControlQueue *>(queue) : nullptr;
}

// Undoes fw_control_queue_new. The queue leaves the register first, so FindQueue no longer accepts
// its handle. The free function is stored inside the queue, so it is read out before the
// destructor runs. The memory came from the program's own allocator and must go back through the
// matching function, not through delete.
void FreeQueue(ControlQueue *queue) {
    CurrentGuis().control_queues.erase(queue);
    fw_free_function free_function = queue->free_function();
    queue->~ControlQueue();
    CallProgram(free_function, queue);
}

} // namespace

extern "C" {

void *fw_control_queue_new(fw_malloc_function malloc_function, fw_free_function free_function) {
    // Both functions are required up front: the free function is not called until the queue is
    // consumed, and the program passes it only here.
    if (malloc_function == nullptr || free_function == nullptr)
        return nullptr;
    void *memory = phone::CallProgram(malloc_function, sizeof(ControlQueue));
    if (memory == nullptr)
        return nullptr;
    // Built in place in the program's memory, hence the explicit destructor call in FreeQueue.
    auto *queue = new (memory) ControlQueue(free_function);
    CurrentGuis().control_queues.insert(queue);
    return queue;
}

void fw_control_prepare(EDITCONTROL *control) {
    if (control)
        std::memset(control, 0, sizeof *control);
}

// Leaves `options` as it was, so a program clears the record with fw_control_prepare first or sets
// the options itself. The record keeps the text's pointer, not a copy of its characters.
void fw_control_construct(EDITCONTROL *control, int type, int flags, WSHDR *text, int max_length) {
    if (control == nullptr)
        return;
    control->type = type;
    control->flags = flags;
    control->text = text;
    control->max_length = max_length;
}

void fw_control_options_prepare(EDITC_OPTIONS *options) {
    if (options)
        std::memset(options, 0, sizeof *options);
}

void fw_control_options_set_font(EDITC_OPTIONS *options, int font) {
    if (options)
        options->font = font;
}

void fw_control_options_set_alignment(EDITC_OPTIONS *options, int alignment) {
    if (options)
        options->alignment = alignment;
}

void fw_control_set_options(EDITCONTROL *control, const EDITC_OPTIONS *options) {
    if (control && options)
        control->options = *options;
}

int fw_control_queue_add(void *queue, const EDITCONTROL *control) {
    ControlQueue *found = FindQueue(queue);
    if (found == nullptr || control == nullptr)
        return 0;
    return found->Add(*control);
}

// Consumes the queue: after a successful look-up its handle is dead, and a second call with it
// returns 0. A null `desc` returns before that, with the queue still registered and its controls
// in place.
int fw_create_input_dialog(const INPUTDIA_DESC *desc, const HEADER_DESC *header, void *queue, int,
                           void *user_pointer) {
    ControlQueue *found = FindQueue(queue);
    if (desc == nullptr || found == nullptr)
        return 0;
    // The controls are moved out before FreeQueue destroys the object that held them.
    std::vector<phone::DialogControl> controls = found->Take();
    FreeQueue(found);
    phone::GuiController &guis = CurrentGuis();
    return guis.Add(std::make_unique<InputDialog>(guis.ActingProcess(), guis, desc, header,
                                                  std::move(controls), user_pointer));
}

void *fw_dialog_user_pointer(void *gui) {
    InputDialog *dialog = FindDialog(gui);
    return dialog ? dialog->user_pointer() : nullptr;
}

void fw_dialog_set_softkey(void *gui, const SOFTKEY_DESC *record, int position) {
    if (InputDialog *dialog = FindDialog(gui)) {
        dialog->SetSoftKey(record, position);
        CurrentGuis().RequestPaint();
    }
}

int fw_dialog_get_control(void *gui, int position, EDITCONTROL *out) {
    InputDialog *dialog = FindDialog(gui);
    return dialog && out && dialog->GetControl(position, *out) ? 1 : 0;
}

int fw_dialog_focused_position(void *gui) {
    InputDialog *dialog = FindDialog(gui);
    return dialog ? dialog->FocusedPosition() : 0;
}

// The position doubles as the success flag: 0 means no dialog, no focused edit control or no place
// to put the record.
int fw_dialog_focused_edit(void *gui, EDITCONTROL *out) {
    InputDialog *dialog = FindDialog(gui);
    if (dialog == nullptr || dialog->FocusedEdit() == nullptr || out == nullptr)
        return 0;
    int position = dialog->FocusedPosition();
    dialog->GetControl(position, *out);
    return position;
}

void fw_dialog_set_focused_text(void *gui, const WSHDR *text) {
    if (InputDialog *dialog = FindDialog(gui))
        dialog->SetFocusedText(phone::WideStringText(text));
}

int fw_dialog_cursor_position(void *gui) {
    InputDialog *dialog = FindDialog(gui);
    phone::DialogControl *edit = dialog ? dialog->FocusedEdit() : nullptr;
    // The stored cursor counts from 0 and the program's from 1: a cursor of 0 is reported as 1 and
    // one of 4 as 5, which leaves 0 to mean that no edit control has the focus.
    return edit ? edit->cursor + 1 : 0;
}

int fw_dialog_options_menu(void *gui, USR_MENU_HANDLER handler, void *user_pointer,
                           int extra_items) {
    phone::GuiController &guis = CurrentGuis();
    InputDialog *dialog = FindDialog(gui);
    if (dialog == nullptr)
        return 0;
    // The menu is handed the dialog's id rather than the pointer found here, which would dangle if
    // the dialog were destroyed before the menu.
    return guis.Add(std::make_unique<phone::DialogOptionsMenu>(
        guis.ActingProcess(), guis, dialog->id(), handler, user_pointer, extra_items));
}

} // extern "C"
