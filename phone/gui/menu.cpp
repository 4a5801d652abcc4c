/*
 * Runs the scrolling list menus: the shared base lays out the rows, moves the cursor and answers
 * keys, and its two subclasses supply rows, header, soft keys and the effect of a choice. One
 * takes these from a program's menu records, the other offers the options of an input dialog. Each
 * layout first settles the scroll position, then loads just the visible rows. Loading a row or
 * passing on a key may run program code that closes the menu, so the base checks `closing` after
 * such calls before going on.
 */
#include "phone/gui/menu.h"

#include "phone/cpu/program_call.h"
#include "phone/gui/display.h"
#include "phone/gui/gui_controller.h"
#include "phone/gui/gui_stack.h"
#include "phone/gui/input_dialog.h"
#include "phone/screen/firmware_text.h"
#include "phone/text/wide_string.h"
#include "platform/text.h"

#include <algorithm>

namespace phone {

namespace {

// Length asked for the string that is handed to the options handler, both when it supplies an
// item's text and when an item is chosen.
constexpr int kOptionsItemLength = 63;

const char kSelectLabel[] = "Select";
const char kBackLabel[] = "Back";
// Ordered by position: left, right, centre, as HandleKey and LayOut number them. The labels are
// stored as addresses so that they are read through TextWord just like the records of programs.
const SOFTKEY_DESC kOptionsSoftKeys[] = {
    {0x18, reinterpret_cast<intptr_t>(kSelectLabel)},
    {0x01, reinterpret_cast<intptr_t>(kBackLabel)},
    {0x3D, PICTURE_SOFTKEY_STANDARD},
};

} // namespace

// ---- MenuGui
// ---------------------------------------------------------------------------------------

MenuGui::~MenuGui() {
    // Frees what is left when the menu goes away with strings that EndItems has not yet released.
    for (WSHDR *ws : strings_)
        fw_ws_free(ws);
}

int MenuGui::RowHeight() const {
    look::Sizes sizes = look::SizesOf(controller().text());
    // Being small wins over having two lines: a small menu uses the small row in either case.
    if (small_)
        return sizes.small_row;
    return two_lines_ ? sizes.two_line_row : sizes.one_line_row;
}

void MenuGui::SetCursor(int item) {
    // An empty menu keeps its cursor at 0, which names no row, so callers check count_ before
    // choosing.
    cursor_ = std::clamp(item, 0, std::max(count_ - 1, 0));
}

void MenuGui::SetCount(int count) {
    // The count has to be stored before the cursor is clamped against it: going from 10 items to 5
    // moves a cursor at 9 to 4. Loaded rows are dropped because their numbers may now stand for
    // other items.
    count_ = std::max(count, 0);
    SetCursor(cursor_);
    loaded_.clear();
}

// Moves the window by the least amount that shows the cursor. With 8 rows visible from 0 and the
// cursor at 10, the first row becomes 10 - 8 + 1 = 3. The last clamp pulls the window back after
// the list has shrunk, so no blank rows follow the final item while earlier ones are hidden.
void MenuGui::Scroll(int visible_rows) {
    visible_rows = std::max(visible_rows, 1);
    if (cursor_ < first_visible_)
        first_visible_ = cursor_;
    if (cursor_ >= first_visible_ + visible_rows)
        first_visible_ = cursor_ - visible_rows + 1;
    first_visible_ = std::clamp(first_visible_, 0, std::max(count_ - visible_rows, 0));
}

// The address returned is the program's handle for the item. The setters find the draft by
// comparing addresses and do not read through the handle, so an unknown one is ignored. It stays
// valid until the next BeginItems or EndItems.
void *MenuGui::NewItem() {
    drafts_.emplace_back();
    return drafts_.back().get();
}

// The menu owns the string and frees it in EndItems or in its destructor. A failed allocation is
// returned as null and not recorded.
WSHDR *MenuGui::NewString(int length) {
    WSHDR *ws = fw_ws_alloc(std::clamp(length, 0, 0xFFFF));
    if (ws)
        strings_.push_back(ws);
    return ws;
}

void MenuGui::SetItemIcon(void *item, const void *icon) {
    for (auto &draft : drafts_)
        if (draft.get() == item)
            draft->icon = icon;
}

// Completes row n by storing it in loaded_, where ProgramMenu::LoadRow picks it up. The icon is
// taken from the draft at this point, so it must have been set earlier to be shown. An unknown
// item still gets its texts, but no icon.
void MenuGui::SetItemTexts(void *item, const WSHDR *first, const WSHDR *second, int n) {
    if (n < 0 || n >= count_)
        return;
    Row row;
    for (auto &draft : drafts_)
        if (draft.get() == item)
            row.icon = IconPath(draft->icon);
    // Read now: a text that is not a menu string may be gone once the handler returns.
    row.first = WideStringText(first);
    row.second = WideStringText(second);
    loaded_[n] = std::move(row);
}

void MenuGui::BeginItems() {
    drafts_.clear();
}

// Ends the life of the handles and strings given out while a row was built; the finished row holds
// its own copies. Clearing strings_ after freeing keeps the destructor from freeing them again.
void MenuGui::EndItems() {
    drafts_.clear();
    for (WSHDR *ws : strings_)
        fw_ws_free(ws);
    strings_.clear();
}

// Adds the pieces from back to front and returns false when the menu was closed while its rows
// were loading, in which case the layout is incomplete.
bool MenuGui::LayOut(Layout &layout) {
    GuiController &guis = controller();
    FirmwareText &text = guis.text();
    const int width = guis.display().width();
    const look::Sizes sizes = look::SizesOf(text);
    const int bottom_limit = guis.display().height() - sizes.soft_key_bar_height;
    Heading header = MenuHeader();
    const int row_height = RowHeight();

    Rect list;
    if (small_) {
        // The screen below stays visible around the menu, shaded.
        layout.Add(layout::Shade{Rect{0, 0, width, bottom_limit}, look::kShade});
        Rect band = header.area;
        if (band.empty())
            band = Rect{3, sizes.header_height, width - 5,
                        sizes.header_height + sizes.small_header_height};
        // The box is only as tall as its items need, up to the soft-key bar, and has room for one
        // row when empty. With unscaled sizes on a 240x320 screen the band ends at 46 and the
        // limit is 294, so at most (294 - 46 - 4) / 26 = 9 rows fit. The 4 pixels are the padding,
        // split into 2 above and 2 below the rows.
        int rows = std::max(1, std::min(count_, (bottom_limit - band.bottom - 4) / row_height));
        list = Rect{band.left, band.bottom, band.right,
                    std::min(bottom_limit, band.bottom + rows * row_height + 4)};
        // Reaches one pixel beyond the band and list on each side, so it remains visible as a thin
        // frame once they cover it.
        layout.Add(layout::Fill{Rect{band.left - 1, band.top - 1, band.right + 1, list.bottom + 1},
                                MakePixel(10, 20, 40)});
        layout.Add(layout::Header{band, false, nullptr, header.title, header.second,
                                  look::kSmallHeaderFont, text.Dump(header.title)});
        layout.Add(layout::Fill{list, look::kPaper});
        list.top += 2;
        list.bottom -= 2;
    } else {
        Rect band = header.area;
        if (band.empty())
            band = Rect{0, 0, width, sizes.header_height + 1};
        layout.Add(layout::Fill{Rect{0, 0, width, bottom_limit}, look::kPaper});
        layout.Add(layout::Header{band, !header.icon.empty(), guis.Picture(header.icon),
                                  header.title, header.second, look::kHeaderFont,
                                  text.Dump(header.title)});
        list = Rect{0, band.bottom, width, bottom_limit};
    }

    // Only whole rows count: an unscaled list from 29 to 294 holds 265 / 30 = 8 single-line rows,
    // or 6 with two lines. The scroll is settled here because the number of rows that fit is first
    // known at this point.
    int visible_rows = std::max(1, list.height() / row_height);
    Scroll(visible_rows);

    int last = std::min(count_, first_visible_ + visible_rows);
    bool scrollbar = count_ > visible_rows;
    int right_edge = list.right - (scrollbar ? 5 : 0);
    for (int n = first_visible_; n < last; ++n) {
        Row row = LoadRow(n);
        // Loading the row may have run the program's handler, and that may have closed this menu.
        if (closing)
            return false;
        int top = list.top + (n - first_visible_) * row_height;
        bool selected = n == cursor_;
        std::string dump = (selected ? "> " : "  ") + text.Dump(row.first);
        if (two_lines_)
            dump += " | " + text.Dump(row.second);
        layout.Add(layout::MenuRow{Rect{list.left, top, right_edge, top + row_height}, selected,
                                   ShowsIcons(), guis.Picture(row.icon), two_lines_,
                                   small_ ? 1 : look::kItemFont, row.first, row.second,
                                   std::move(dump)});
    }
    if (count_ == 0) {
        std::u16string empty = u"Empty";
        // Centres the word within the first three row heights, or within the whole list if it is
        // shorter, so it stays near the top on a tall screen.
        int line_top =
            list.top +
            (std::min(list.height(), 3 * row_height) - text.LineHeight(look::kItemFont)) / 2;
        layout.Add(layout::Label{
            list.left + (list.width() - text.Width(empty, look::kItemFont)) / 2, line_top, empty,
            look::kItemFont, look::kMutedInk, list, DumpLine{DumpPart::Body, text.Dump(empty)}});
    }
    if (scrollbar) {
        Rect track{list.right - 4, list.top + 2, list.right - 1, list.bottom - 2};
        layout.Add(layout::Fill{track, look::kSeparator});
        // The thumb covers the same share of the track as the visible rows do of the list. With 20
        // items, rows 5 to 12 shown and a track of 261, it runs from 65 to 169. It is kept at
        // least 4 pixels tall so that long lists still show it.
        int thumb_top = track.top + track.height() * first_visible_ / count_;
        int thumb_bottom = track.top + track.height() * last / count_;
        layout.Add(layout::Fill{
            Rect{track.left, thumb_top, track.right, std::max(thumb_bottom, thumb_top + 4)},
            look::kMutedInk});
    }
    layout.Add(layout::SoftKeys{LabelsOf(SoftKey(0), SoftKey(1), SoftKey(2))});
    return true;
}

// The key hook sees every key message first, presses or not. An answer of 1 closes the menu, -1
// stops the default action, and other answers let a press through to the switch below. The
// soft-key code passed along stays 0 for other keys, for messages that are not presses and where
// no record exists.
void MenuGui::HandleKey(const GBS_MSG &key) {
    bool press = key.msg == KEY_PRESS;
    int keys = 0;
    if (press) {
        int position = key.submess == KEY_SOFT_LEFT    ? 0
                       : key.submess == KEY_SOFT_RIGHT ? 1
                       : key.submess == KEY_ENTER      ? 2
                                                       : -1;
        if (position >= 0)
            if (const SOFTKEY_DESC *record = SoftKey(position))
                keys = record->code;
    }
    GUI_MSG msg{&key, keys};
    int answer = KeyHook(msg);
    // The hook may have closed the menu itself; nothing more may be done with it then.
    if (closing)
        return;
    if (answer == 1) {
        controller().Close(id(), true);
        return;
    }
    if (answer == -1 || !press)
        return;
    switch (key.submess) {
    case KEY_NAV_UP:
        // Up from the first item goes to the last, and down from the last to the first.
        if (count_ > 0)
            SetCursor(cursor_ == 0 ? count_ - 1 : cursor_ - 1);
        break;
    case KEY_NAV_DOWN:
        if (count_ > 0)
            SetCursor(cursor_ + 1 >= count_ ? 0 : cursor_ + 1);
        break;
    case KEY_SOFT_LEFT:
    case KEY_ENTER:
        if (count_ > 0)
            Choose(cursor_);
        break;
    case KEY_SOFT_RIGHT:
    case KEY_RED:
        controller().Close(id(), true);
        break;
    default:
        break;
    }
}

// ---- ProgramMenu
// -----------------------------------------------------------------------------------

ProgramMenu::ProgramMenu(int owner, GuiController &controller, bool small, const MENU_DESC *desc,
                         const ML_MENU_DESC *multiline, const HEADER_DESC *header, int count,
                         void *user_pointer, const int *to_remove)
    : MenuGui(owner, controller, small, multiline != nullptr), desc_(desc), multiline_(multiline),
      header_(header), user_pointer_(user_pointer) {
    Fields fields = Desc();
    if (fields.itemhandler == nullptr) {
        // A static menu shows its table without the removed positions.
        std::vector<int> removed;
        // The first number is how many positions follow; it is limited to 1024, which bounds the
        // read. With 5 items and {2, 1, 3}, positions 1 and 3 are left out, shown_ becomes 0, 2, 4
        // and the count 3. Menus with an item handler skip this and keep the count they were
        // given.
        if (to_remove)
            for (int i = 1; i <= std::clamp(to_remove[0], 0, 1024); ++i)
                removed.push_back(to_remove[i]);
        for (int n = 0; n < std::max(count, 0); ++n)
            if (std::find(removed.begin(), removed.end(), n) == removed.end())
                shown_.push_back(n);
        count = static_cast<int>(shown_.size());
    }
    SetCount(count);
}

// Brings both record kinds to one form, the multiline one first. The record is read again on each
// call, so it must outlive the menu, and changes the program makes to it take effect. Without a
// record the fields are empty, which is why callers test them for null.
ProgramMenu::Fields ProgramMenu::Desc() const {
    if (multiline_)
        return Fields{multiline_->onkey,       multiline_->ghook,  multiline_->softkeys,
                      multiline_->softkeystab, multiline_->flags2, multiline_->itemhandler,
                      multiline_->items,       multiline_->procs};
    if (desc_)
        return Fields{desc_->onkey,  desc_->ghook,       desc_->softkeys, desc_->softkeystab,
                      desc_->flags2, desc_->itemhandler, desc_->items,    desc_->procs};
    return Fields{};
}

MenuGui::Row ProgramMenu::LoadRow(int n) {
    Fields fields = Desc();
    if (fields.itemhandler == nullptr) {
        Row row;
        // Row numbers count the shown items and must be mapped back to the table: with shown_ as
        // 0, 2, 4, row 1 reads items[2].
        int position = n < static_cast<int>(shown_.size()) ? shown_[static_cast<size_t>(n)] : -1;
        if (fields.items && position >= 0) {
            row.first = TextWord(fields.items[position].text);
            row.icon = IconPath(fields.items[position].icon);
        }
        return row;
    }
    // The old row is removed first, so a handler that sets no texts this time yields an empty row
    // and not a stale one. The handler's calls must fall between BeginItems and EndItems, which
    // bound the life of the drafts.
    loaded_.erase(n);
    BeginItems();
    controller().Call(*this, [&] { CallProgram(fields.itemhandler, handle(), n, user_pointer_); });
    EndItems();
    auto found = loaded_.find(n);
    return found == loaded_.end() ? Row{} : found->second;
}

MenuGui::Heading ProgramMenu::MenuHeader() const {
    Heading header{};
    if (header_) {
        header.area = look::FromCorners(header_->rc);
        // All zeros mean that no area was given. FromCorners would make them a single pixel, so
        // the area is emptied here and LayOut falls back to its default band.
        if (header_->rc.x == 0 && header_->rc.y == 0 && header_->rc.x2 == 0 && header_->rc.y2 == 0)
            header.area = Rect{};
        header.icon = IconPath(header_->icon);
        header.title = TextWord(header_->text);
        header.second = TextWord(header_->second_text);
    }
    return header;
}

const SOFTKEY_DESC *ProgramMenu::SoftKey(int position) const {
    Fields fields = Desc();
    const SOFTKEYSTAB *table = fields.softkeystab;
    if (table == nullptr || table->desc == nullptr)
        return nullptr;
    // The softkeys array, if present, maps a position (0 to 2 from the callers) to a table entry:
    // with {2, 0, 1} the left key uses desc[2]. A table count of 0 is read as 3, and an index
    // outside the table gives no soft key.
    int index = fields.softkeys ? fields.softkeys[position] : position;
    int count = table->count == 0 ? 3 : table->count;
    if (index < 0 || index >= count)
        return nullptr;
    return &table->desc[index];
}

bool ProgramMenu::ShowsIcons() const {
    return (Desc().flags2 & MENU_FLAG_ICONS) != 0;
}

int ProgramMenu::KeyHook(GUI_MSG &msg) {
    MENU_KEYHOOK onkey = Desc().onkey;
    if (onkey == nullptr)
        return 0;
    // Stays 0 unless the hook's answer replaces it; HandleKey then carries out the default action.
    int answer = 0;
    HandedKey handed(*msg.gbsmsg, msg.keys);
    controller().Call(*this, [&] { answer = CallProgram(onkey, handle(), handed.get()); });
    return answer;
}

// Only static menus act here. A menu with an item handler has no procedure to run, so its program
// learns of the choice through onkey, which HandleKey calls beforehand.
void ProgramMenu::Choose(int n) {
    Fields fields = Desc();
    if (fields.itemhandler != nullptr || fields.procs == nullptr ||
        n >= static_cast<int>(shown_.size()))
        return;
    // Looked up by table position, not by row, so that removed items do not shift the procedures.
    MENUPROCS_DESC procedure = fields.procs[shown_[static_cast<size_t>(n)]];
    if (procedure)
        controller().Call(*this, [&] { CallProgram(procedure, handle()); });
}

bool ProgramMenu::TellFocus(bool focused) {
    MENU_GHOOK ghook = Desc().ghook;
    if (ghook)
        controller().Call(*this, [&] {
            CallProgram(ghook, handle(), focused ? GUI_EVENT_FOCUS : GUI_EVENT_UNFOCUS);
        });
    return true;
}

void ProgramMenu::OnDestroy(bool call_program) {
    MENU_GHOOK ghook = Desc().ghook;
    if (call_program && ghook)
        CallProgram(ghook, handle(), GUI_EVENT_DESTROY);
}

// ---- DialogOptionsMenu
// -------------------------------------------------------------------------------

DialogOptionsMenu::DialogOptionsMenu(int owner, GuiController &controller, int dialog_id,
                                     USR_MENU_HANDLER handler, void *user_pointer, int extra_items)
    : MenuGui(owner, controller, true, false), dialog_id_(dialog_id), handler_(handler),
      user_pointer_(user_pointer), extra_items_(std::clamp(extra_items, 0, 64)) {
    // Without a handler nobody can name the extra items, so there are none. This must precede
    // SetCount, which adds one for the closing "Clear text" row: 3 extra items make rows 0 to 2,
    // and row 3 clears.
    if (handler_ == nullptr)
        extra_items_ = 0;
    SetCount(extra_items_ + 1);
}

MenuGui::Row DialogOptionsMenu::LoadRow(int n) {
    Row row;
    if (n >= extra_items_) {
        row.first = u"Clear text";
        return row;
    }
    WSHDR *ws = fw_ws_alloc(kOptionsItemLength);
    // The handler receives the item number and an allocated string to fill. The text is copied
    // into the row before the string is freed.
    ProgramCopy<USR_MENU_ITEM> item(USR_MENU_ITEM{user_pointer_, USR_MENU_ITEM_TEXT, n, ws});
    controller().Call(*this, [&] { CallProgram(handler_, item.get()); });
    row.first = WideStringText(ws);
    fw_ws_free(ws);
    return row;
}

MenuGui::Heading DialogOptionsMenu::MenuHeader() const {
    Heading header{};
    int width = controller().display().width();
    look::Sizes sizes = look::SizesOf(controller().text());
    header.area =
        Rect{3, sizes.header_height, width - 5, sizes.header_height + sizes.small_header_height};
    header.title = u"Options";
    return header;
}

const SOFTKEY_DESC *DialogOptionsMenu::SoftKey(int position) const {
    return position >= 0 && position < 3 ? &kOptionsSoftKeys[position] : nullptr;
}

void DialogOptionsMenu::Choose(int n) {
    if (n < extra_items_) {
        WSHDR *ws = fw_ws_alloc(kOptionsItemLength);
        ProgramCopy<USR_MENU_ITEM> item(USR_MENU_ITEM{user_pointer_, USR_MENU_ITEM_CHOSEN, n, ws});
        controller().Call(*this, [&] { CallProgram(handler_, item.get()); });
        fw_ws_free(ws);
    } else if (Gui *gui = controller().stack().Find(dialog_id_)) {
        if (InputDialog *dialog = gui->AsDialog())
            dialog->SetFocusedText(u"");
    }
    // Either kind of choice ends the menu, after the handler or the dialog has been served.
    controller().Close(id(), true);
}

} // namespace phone
