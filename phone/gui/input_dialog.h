// Input dialogs: a queue of controls (captions, read-only values, editable texts with a cursor
// and a maximum length, selectable entries) under a header, with the focus moved by up and down,
// soft keys from the descriptor's table that the program may replace before each paint, and an
// options menu with the program's own items.
#pragma once

#include "phone/gui/gui.h"
#include "platform/gui.h"

#include <string>
#include <vector>

namespace phone {

// One control as the dialog keeps it. The text is the dialog's own wide string.
struct DialogControl {
    int type = 0;
    int flags = 0;
    WSHDR *text = nullptr;
    int max_length = 0;
    EDITC_OPTIONS options{};
    int cursor = 0; // characters before the cursor

    bool editable() const { return type == EDIT_TYPE_TEXT; }
    bool focusable() const { return type == EDIT_TYPE_TEXT || type == EDIT_TYPE_ENTRY; }
};

// What 0x163 hands out and 0x167 takes. Its own record comes from the program's allocator.
class ControlQueue {
  public:
    explicit ControlQueue(fw_free_function release) : free_function_(release) {}
    ~ControlQueue();
    ControlQueue(const ControlQueue &) = delete;
    ControlQueue &operator=(const ControlQueue &) = delete;

    // Copies the control and its text; returns its position, from 1.
    int Add(const EDITCONTROL &control);
    std::vector<DialogControl> Take();
    fw_free_function free_function() const { return free_function_; }

  private:
    fw_free_function free_function_;
    std::vector<DialogControl> controls_;
};

class InputDialog : public Gui {
  public:
    InputDialog(int owner, GuiController &controller, const INPUTDIA_DESC *desc,
                const HEADER_DESC *header, std::vector<DialogControl> controls, void *user_pointer);
    ~InputDialog() override;

    bool LayOut(Layout &layout) override;
    void HandleKey(const GBS_MSG &key) override;
    bool TellFocus(bool focused) override;
    void OnDestroy(bool call_program) override;
    InputDialog *AsDialog() override { return this; }

    void *user_pointer() const { return user_pointer_; }
    // Positions count from 1, as the queue gave them.
    bool GetControl(int position, EDITCONTROL &out) const;
    int FocusedPosition() const { return focus_ + 1; }
    // The focused control when it is an editable text, else null.
    DialogControl *FocusedEdit();
    void SetSoftKey(const SOFTKEY_DESC *record, int position);
    void SetFocusedText(const std::u16string &text);
    // Inserts at the cursor of the focused editable text what fits; the number inserted, or -1
    // when no editable text has the focus.
    int Type(const std::u16string &text) override;

  private:
    void SendEvent(int cmd);
    const SOFTKEY_DESC *TableRecord(int index) const;
    bool IsTableRecord(const SOFTKEY_DESC *record) const;
    void ResetSoftKeys();
    void MoveFocus(int step);
    void MoveCursor(int step);
    void DeleteBeforeCursor();
    int FontOf(const DialogControl &control) const;

    const INPUTDIA_DESC *desc_;
    const HEADER_DESC *header_;
    std::vector<DialogControl> controls_;
    void *user_pointer_;
    int focus_ = -1;
    int scroll_ = 0;
    // Grown by up and down when no control takes the focus: the text is read by scrolling.
    int reading_scroll_ = 0;
    const SOFTKEY_DESC *soft_keys_[3] = {nullptr, nullptr, nullptr};
};

} // namespace phone
