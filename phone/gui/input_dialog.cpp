/*
 * Builds control queues and runs the dialogs made from them. A queue copies each control with its
 * text, and the dialog takes these over and frees the strings at its end. Layout first resets the
 * soft keys and calls the program's hook, then wraps the texts, adjusts the scroll to the focus
 * and emits the visible controls. A key goes to the program's handler first, and its answer
 * decides whether the dialog closes, does nothing more or applies its own editing and focus moves.
 * Those moves change only the state that the next layout reads.
 */
#include "phone/gui/input_dialog.h"

#include "phone/cpu/program_call.h"
#include "phone/gui/display.h"
#include "phone/gui/gui_controller.h"
#include "phone/screen/firmware_text.h"
#include "phone/text/wide_string.h"
#include "platform/text.h"

#include <algorithm>

namespace phone {

namespace {

// The record below holds this array's address as a number, so the text must live as long as the
// record. HandleKey recognises the record by its own address.
const char kClearLabel[] = "Clear";
// The editor's own right soft key while the focused text has characters before its cursor.
const SOFTKEY_DESC kClearRecord = {SOFTKEY_CODE_CLEAR, reinterpret_cast<intptr_t>(kClearLabel)};

constexpr int kCaptionFont = 7; // 12 bold
constexpr int kMargin = 6;
constexpr int kFieldPadding = look::kFieldPadding;

// Brings a program's length into the range 0 to 65535: -5 becomes 0 and 70000 becomes 65535.
int Bounded(int length) {
    return std::clamp(length, 0, 0xFFFF);
}

// The caller owns the returned string and has to release it with fw_ws_free.
WSHDR *CopyText(const std::u16string &text, int max_length) {
    WSHDR *ws = fw_ws_alloc(Bounded(max_length));
    SetWideStringText(ws, text);
    return ws;
}

} // namespace

// ---- ControlQueue
// ----------------------------------------------------------------------------------

ControlQueue::~ControlQueue() {
    for (DialogControl &control : controls_)
        fw_ws_free(control.text);
}

int ControlQueue::Add(const EDITCONTROL &control) {
    DialogControl copy;
    copy.type = control.type;
    copy.flags = control.flags;
    copy.max_length = Bounded(control.max_length);
    copy.options = control.options;
    copy.text = CopyText(WideStringText(control.text), copy.max_length);
    // Measured on the copy, not the source, so the cursor starts at the end of what the copy
    // really holds.
    copy.cursor = fw_ws_length(copy.text);
    controls_.push_back(copy);
    return static_cast<int>(controls_.size());
}

// The swap leaves the queue empty, so its destructor no longer frees the strings; whoever receives
// the vector must do so.
std::vector<DialogControl> ControlQueue::Take() {
    std::vector<DialogControl> taken;
    taken.swap(controls_);
    return taken;
}

// ---- InputDialog
// -----------------------------------------------------------------------------------

InputDialog::InputDialog(int owner, GuiController &controller, const INPUTDIA_DESC *desc,
                         const HEADER_DESC *header, std::vector<DialogControl> controls,
                         void *user_pointer)
    : Gui(owner, controller), desc_(desc), header_(header), controls_(std::move(controls)),
      user_pointer_(user_pointer) {
    // The first control that can take the focus gets it. If there is none, focus_ stays -1 and the
    // dialog is read by scrolling. This has to come before ResetSoftKeys, which looks at the
    // focused control.
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].focusable()) {
            focus_ = static_cast<int>(i);
            break;
        }
    ResetSoftKeys();
}

InputDialog::~InputDialog() {
    for (DialogControl &control : controls_)
        fw_ws_free(control.text);
}

const SOFTKEY_DESC *InputDialog::TableRecord(int index) const {
    const SOFTKEYSTAB *table = desc_ ? desc_->softkeystab : nullptr;
    if (table == nullptr || table->desc == nullptr)
        return nullptr;
    // A count of 0 is read as three records, one for each soft key position.
    int count = table->count == 0 ? 3 : table->count;
    return index >= 0 && index < count ? &table->desc[index] : nullptr;
}

// Compares addresses, not contents: a program's record counts as the table's only if it points
// into the table itself.
bool InputDialog::IsTableRecord(const SOFTKEY_DESC *record) const {
    if (record == nullptr)
        return false;
    for (int i = 0; i < 3; ++i)
        if (record == TableRecord(i))
            return true;
    return false;
}

DialogControl *InputDialog::FocusedEdit() {
    if (focus_ < 0 || !controls_[static_cast<size_t>(focus_)].editable())
        return nullptr;
    return &controls_[static_cast<size_t>(focus_)];
}

// Position 1 shows Clear only while the focused editable text has its cursor past the start;
// otherwise it falls back to the table. Positions 0 and 2 come from the table, or are null where
// it has no record.
void InputDialog::ResetSoftKeys() {
    DialogControl *edit = FocusedEdit();
    soft_keys_[0] = TableRecord(0);
    soft_keys_[1] = edit && edit->cursor > 0 ? &kClearRecord : TableRecord(1);
    soft_keys_[2] = TableRecord(2);
}

// Keeps the pointer, not a copy, so the record must outlive its use. It holds until the next
// layout resets the keys, which is why a program that wants to keep it sets it again in the redraw
// hook.
void InputDialog::SetSoftKey(const SOFTKEY_DESC *record, int position) {
    if (position >= 0 && position < 3)
        soft_keys_[position] = record;
}

bool InputDialog::GetControl(int position, EDITCONTROL &out) const {
    if (position < 1 || position > static_cast<int>(controls_.size()))
        return false;
    const DialogControl &control = controls_[static_cast<size_t>(position - 1)];
    out.type = control.type;
    out.flags = control.flags;
    // Hands out the dialog's own string, not a copy; it is freed together with the dialog.
    out.text = control.text;
    out.max_length = control.max_length;
    out.options = control.options;
    return true;
}

void InputDialog::SetFocusedText(const std::u16string &text) {
    DialogControl *edit = FocusedEdit();
    if (edit == nullptr)
        return;
    SetWideStringText(edit->text, text);
    edit->cursor = fw_ws_length(edit->text);
    controller().RequestPaint();
}

int InputDialog::Type(const std::u16string &text) {
    DialogControl *edit = FocusedEdit();
    if (edit == nullptr)
        return -1;
    std::u16string current = WideStringText(edit->text);
    // With a maximum of 10 and 8 characters present, room is 2, so typing 5 characters inserts the
    // first 2 and returns 2. A text already at or over the maximum gives 0 instead of wrapping
    // round in the unsigned subtraction.
    size_t room = static_cast<size_t>(edit->max_length) > current.size()
                      ? static_cast<size_t>(edit->max_length) - current.size()
                      : 0;
    std::u16string typed = text.substr(0, std::min(room, text.size()));
    // The text may have become shorter than the cursor, so the cursor is clamped before it is used
    // as an insert position.
    int cursor = std::clamp(edit->cursor, 0, static_cast<int>(current.size()));
    current.insert(static_cast<size_t>(cursor), typed);
    SetWideStringText(edit->text, current);
    edit->cursor = cursor + static_cast<int>(typed.size());
    return static_cast<int>(typed.size());
}

void InputDialog::DeleteBeforeCursor() {
    DialogControl *edit = FocusedEdit();
    if (edit == nullptr || edit->cursor <= 0)
        return;
    std::u16string current = WideStringText(edit->text);
    // With "abc" and the cursor at 2, the "b" goes and the cursor moves to 1. The clamp keeps the
    // erase inside a text that has become shorter than the cursor.
    int cursor = std::min(edit->cursor, static_cast<int>(current.size()));
    if (cursor <= 0)
        return;
    current.erase(static_cast<size_t>(cursor - 1), 1);
    SetWideStringText(edit->text, current);
    edit->cursor = cursor - 1;
}

void InputDialog::MoveFocus(int step) {
    // Without a focus, a step scrolls by one line of font 1. Only the lower bound is kept here;
    // LayOut applies the upper one, since it knows the total height.
    if (focus_ < 0) {
        reading_scroll_ = std::max(0, reading_scroll_ + step * controller().text().LineHeight(1));
        return;
    }
    // Skips captions and other controls that take no focus. When none is left in that direction
    // the focus stays where it is, without wrapping round.
    for (int i = focus_ + step; i >= 0 && i < static_cast<int>(controls_.size()); i += step)
        if (controls_[static_cast<size_t>(i)].focusable()) {
            focus_ = i;
            return;
        }
}

void InputDialog::MoveCursor(int step) {
    DialogControl *edit = FocusedEdit();
    if (edit == nullptr)
        return;
    edit->cursor = std::clamp(edit->cursor + step, 0, fw_ws_length(edit->text));
}

// The control's own font wins, then the caption font, then the descriptor's, and 4 without a
// descriptor.
int InputDialog::FontOf(const DialogControl &control) const {
    if (control.options.font > 0)
        return control.options.font;
    if (control.type == EDIT_TYPE_CAPTION)
        return kCaptionFont;
    return desc_ ? desc_->font : 4;
}

bool InputDialog::TellFocus(bool focused) {
    SendEvent(focused ? GUI_EVENT_FOCUS : GUI_EVENT_UNFOCUS);
    return true;
}

// Goes through the controller's Call, so a close that the hook asks for waits until the outermost
// callback has returned.
void InputDialog::SendEvent(int cmd) {
    INPUTDIA_GHOOK ghook = desc_ ? desc_->ghook : nullptr;
    if (ghook)
        controller().Call(*this, [&] { CallProgram(ghook, handle(), cmd); });
}

void InputDialog::OnDestroy(bool call_program) {
    INPUTDIA_GHOOK ghook = desc_ ? desc_->ghook : nullptr;
    if (call_program && ghook)
        CallProgram(ghook, handle(), GUI_EVENT_DESTROY);
}

bool InputDialog::LayOut(Layout &layout) {
    // The program sees the soft keys as the editor would set them, and may replace them.
    ResetSoftKeys();
    SendEvent(GUI_EVENT_REDRAW);
    // The hook may have asked to close this dialog; nothing is laid out then.
    if (closing)
        return false;

    GuiController &guis = controller();
    FirmwareText &text = guis.text();
    const int width = guis.display().width();
    const look::Sizes sizes = look::SizesOf(text);
    const int bottom_limit = guis.display().height() - sizes.soft_key_bar_height;

    Rect band{0, 0, width, sizes.header_height + 1};
    std::u16string title;
    std::string icon;
    std::u16string second;
    if (header_) {
        // A rectangle with neither width nor height leaves the default band in place. The
        // descriptor's rectangle below is treated the same way.
        Rect given = look::FromCorners(header_->rc);
        if (header_->rc.x2 > header_->rc.x || header_->rc.y2 > header_->rc.y)
            band = given;
        title = TextWord(header_->text);
        second = TextWord(header_->second_text);
        icon = IconPath(header_->icon);
    }
    Rect area{0, band.bottom, width, bottom_limit};
    if (desc_ && (desc_->rc.x2 > desc_->rc.x || desc_->rc.y2 > desc_->rc.y))
        area = look::FromCorners(desc_->rc);
    // Keeps the controls off the soft key bar, even if the program's rectangle reaches into it.
    area = area.Intersect(Rect{0, 0, width, bottom_limit});

    layout.Add(layout::Fill{Rect{0, 0, width, bottom_limit}, look::kPaper});

    // Lay the controls out from the top of the area.
    struct Block {
        int top;
        int height;
        std::vector<std::u16string> lines;
    };
    std::vector<Block> blocks;
    // Block tops count from the top of the area before scrolling. A caption with one 14 pixel line
    // at 4 is 15 high, and with the gap of 2 the next block starts at 21.
    int y = 4;
    const int inner = std::max(10, area.width() - 2 * kMargin);
    for (const DialogControl &control : controls_) {
        int font = FontOf(control);
        bool boxed = control.type == EDIT_TYPE_TEXT || control.type == EDIT_TYPE_ENTRY;
        int room = boxed ? inner - 2 * kFieldPadding : inner;
        Block block{y, 0, text.Wrap(WideStringText(control.text), font, room)};
        // Each line as tall as it is: pictures inline make it taller.
        int lines_height = 0;
        for (const std::u16string &piece : block.lines)
            lines_height += text.LineHeight(piece, font);
        block.height = boxed ? lines_height + 2 * kFieldPadding
                             : lines_height + (control.type == EDIT_TYPE_CAPTION ? 1 : 3);
        blocks.push_back(block);
        y += block.height + (boxed ? 5 : 2);
    }
    const int total = y;

    if (focus_ >= 0) {
        const Block &focused = blocks[static_cast<size_t>(focus_)];
        // The caption above a field comes into view with it.
        int want_top = focused.top;
        if (focus_ > 0 && controls_[static_cast<size_t>(focus_ - 1)].type == EDIT_TYPE_CAPTION)
            want_top = blocks[static_cast<size_t>(focus_ - 1)].top;
        // In an area 100 high, a field at 90 with height 30 ends at 120, so scroll_ becomes 24 and
        // leaves 4 pixels below it. The check for the upper edge comes second and therefore wins
        // when caption and field do not both fit. If both are in view already, scroll_ keeps its
        // value from the last layout.
        if (focused.top + focused.height - scroll_ > area.height())
            scroll_ = focused.top + focused.height - area.height() + 4;
        if (want_top - scroll_ < 0)
            scroll_ = std::max(0, want_top - 4);
    } else {
        // Written back, so that steps past the end do not pile up and have to be undone by as many
        // steps up.
        reading_scroll_ = std::clamp(reading_scroll_, 0, std::max(0, total - area.height()));
        scroll_ = reading_scroll_;
    }

    for (size_t i = 0; i < controls_.size(); ++i) {
        const DialogControl &control = controls_[i];
        Block &block = blocks[i];
        int top = area.top + block.top - scroll_;
        // Skips blocks wholly outside the area; partly visible ones are kept and carry the area
        // along.
        if (top >= area.bottom || top + block.height <= area.top)
            continue;
        bool focused = static_cast<int>(i) == focus_;
        std::u16string content = WideStringText(control.text);
        // Made before the layout item is built, because content is moved into that item.
        std::vector<std::string> dump =
            DialogFieldDump(text, content, focused, control.editable(), control.cursor);
        layout.Add(layout::DialogField{
            Rect{area.left + kMargin, top, area.right - kMargin, top + block.height}, area,
            control.type, focused, control.editable(), control.options.alignment, FontOf(control),
            inner - 2 * kFieldPadding, std::move(block.lines), std::move(content), control.cursor,
            std::move(dump)});
    }
    // The header last, so that a scrolled control never covers it.
    layout.Add(layout::Header{band, !icon.empty(), guis.Picture(icon), title, second,
                              look::kHeaderFont, text.Dump(title)});
    layout.Add(layout::SoftKeys{LabelsOf(soft_keys_[0], soft_keys_[1], soft_keys_[2])});
    return true;
}

void InputDialog::HandleKey(const GBS_MSG &key) {
    bool press = key.msg == KEY_PRESS;
    // Only a press maps to a soft key; releases and long presses still reach the program, with
    // code 0.
    int position = !press                          ? -1
                   : key.submess == KEY_SOFT_LEFT  ? 0
                   : key.submess == KEY_SOFT_RIGHT ? 1
                   : key.submess == KEY_ENTER      ? 2
                                                   : -1;
    // Read before the callback, so a key the program replaces meanwhile does not change what this
    // press does.
    const SOFTKEY_DESC *record = position >= 0 ? soft_keys_[position] : nullptr;
    HandedKey handed(key, record ? record->code : 0);
    int answer = 0;
    INPUTDIA_ONKEY onkey = desc_ ? desc_->onkey : nullptr;
    if (onkey)
        controller().Call(*this, [&] { answer = CallProgram(onkey, handle(), handed.get()); });
    if (closing)
        return;
    // An answer of 1 closes the dialog and -1 suppresses the dialog's own handling. After any
    // other answer, only presses go on to the defaults below.
    if (answer == 1) {
        controller().Close(id(), true);
        return;
    }
    if (answer == -1 || !press)
        return;
    int code = key.submess;
    if (code == KEY_SOFT_LEFT || code == KEY_SOFT_RIGHT) {
        // Clear edits the text and a record from the table closes the dialog. A record of the
        // program's own does nothing here, as its handler has already seen the code.
        if (record == &kClearRecord)
            DeleteBeforeCursor();
        else if (IsTableRecord(record))
            controller().Close(id(), true);
        return;
    }
    if (code == KEY_RED) {
        controller().Close(id(), true);
    } else if (code == KEY_NAV_UP || code == KEY_NAV_DOWN) {
        MoveFocus(code == KEY_NAV_UP ? -1 : 1);
    } else if (code == KEY_NAV_LEFT || code == KEY_NAV_RIGHT) {
        MoveCursor(code == KEY_NAV_LEFT ? -1 : 1);
    } else if ((code >= KEY_DIGIT_0 && code <= KEY_DIGIT_0 + 9) || code == KEY_STAR ||
               code == KEY_HASH) {
        // The key code itself is inserted as the character. Without a focused editable text Type
        // returns -1 and the key has no effect.
        Type(std::u16string(1, static_cast<char16_t>(code)));
    }
}

} // namespace phone
