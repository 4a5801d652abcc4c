/*
 * Shows a settings file as nested menus and lets one value at a time be changed. OpenConfigScreen
 * loads the file into one shared ConfigFile, which each menu and value screen opened from there
 * also holds, so a value stored by one is what the others show next. Rows and screens name an item
 * by its position in the file's list, so that list may only be replaced by one with the same items
 * in the same places. New values go to ConfigEditor::Store as typed text, and its refusals come
 * back as message boxes.
 */
#include "phone/apps/config_editor_screen.h"

#include "phone/gui/display.h"
#include "phone/gui/gui_controller.h"
#include "phone/gui/look.h"
#include "phone/gui/message_box.h"
#include "phone/kernel/trace.h"
#include "phone/screen/firmware_text.h"
#include "phone/text/charset.h"

#include <algorithm>

namespace phone {

namespace {

const char kOpenLabel[] = "Open";
const char kChangeLabel[] = "Change";
const char kEditLabel[] = "Edit";
const char kSaveLabel[] = "Save";
const char kBackLabel[] = "Back";
const char kCloseLabel[] = "Close";
const char kClearLabel[] = "Clear";

// The second member carries either a label's address as an integer or a picture number, as in
// kCentreKey. The labels are static arrays, so their addresses stay valid as long as the program
// runs.
const SOFTKEY_DESC kOpenKey = {0x18, reinterpret_cast<intptr_t>(kOpenLabel)};
const SOFTKEY_DESC kChangeKey = {0x18, reinterpret_cast<intptr_t>(kChangeLabel)};
const SOFTKEY_DESC kEditKey = {0x18, reinterpret_cast<intptr_t>(kEditLabel)};
const SOFTKEY_DESC kSaveKey = {0x18, reinterpret_cast<intptr_t>(kSaveLabel)};
const SOFTKEY_DESC kBackKey = {0x01, reinterpret_cast<intptr_t>(kBackLabel)};
const SOFTKEY_DESC kCloseKey = {0x01, reinterpret_cast<intptr_t>(kCloseLabel)};
const SOFTKEY_DESC kClearKey = {0x01, reinterpret_cast<intptr_t>(kClearLabel)};
const SOFTKEY_DESC kCentreKey = {0x3D, PICTURE_SOFTKEY_STANDARD};

constexpr int kCaptionFont = 7; // as an input dialog's captions
constexpr int kMargin = 6;
// The longest number a 32-bit value has, and a coordinate with its sign.
constexpr size_t kLongestNumber = 10;
constexpr size_t kLongestCoordinate = 11;

// Widens byte by byte, so it suits only plain ASCII such as the digits of std::to_string; titles
// and paths go through CharsetToUtf16 instead.
std::u16string Ascii(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

// A path such as a:\sets\my.bcfg gives my.bcfg; one without a backslash is taken whole.
std::u16string FileName(const std::string &path) {
    size_t slash = path.rfind('\\');
    return CharsetToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

// ---- ConfigMenu
// ------------------------------------------------------------------------------------

bool OpenConfigScreen(ConfigEditor &editor, const std::string &path) {
    auto file = std::make_shared<ConfigFile>();
    std::string error;
    if (!editor.Load(path, *file, error)) {
        editor.trace().Add("config", "cannot edit " + CharsetToUtf8(path) + ": " + error);
        ShowMessageBox(editor.guis(), MSGBOX_ERROR, Utf8ToUtf16(error));
        return false;
    }
    editor.guis().Add(
        std::make_unique<ConfigMenu>(editor.guis(), editor, std::move(file), std::nullopt));
    return true;
}

ConfigMenu::ConfigMenu(GuiController &controller, ConfigEditor &editor,
                       std::shared_ptr<ConfigFile> file, std::optional<size_t> group)
    : MenuGui(0, controller, false, true), editor_(editor), file_(std::move(file)), group_(group) {
    // Positions in the file's list, worked out once. With a number at 0, a group opened at 1, a
    // text at 2 and the closing record at 3, the top level gets positions 0 and 1, and the group's
    // menu gets 2. The member file_ is read because the parameter has been moved from.
    rows_ = group_ ? ConfigGroupItems(file_->items, *group_)
                   : ConfigLevel(file_->items, 0, file_->items.size());
    SetCount(static_cast<int>(rows_.size()));
}

bool ConfigMenu::TellFocus(bool focused) {
    if (!focused)
        return true;
    // The person is editing: the phone does not go back to the idle screen under them.
    keeps_idle_away = true;
    // Another writer may have changed values while a different screen had the focus, and LoadRow
    // takes its text from file_.
    Refresh();
    return true;
}

void ConfigMenu::Refresh() {
    // What the file holds now, when another writer changed only values; a file whose items
    // moved stays as it was read.
    ConfigFile now;
    std::string error;
    // The sizes are compared first because std::equal reads as many items from the second list as
    // the first one has. A failed load is dropped silently and the last good copy stays.
    if (editor_.Load(file_->path, now, error) && now.items.size() == file_->items.size() &&
        std::equal(now.items.begin(), now.items.end(), file_->items.begin(),
                   [](const ConfigItem &a, const ConfigItem &b) {
                       // Limits are not compared, so a file in which only they or the values
                       // differ is taken over. It is moved into the shared object: other screens
                       // see it too, and references to the old items end here.
                       return a.type == b.type && a.title == b.title &&
                              a.value_offset == b.value_offset;
                   }))
        *file_ = std::move(now);
}

MenuGui::Row ConfigMenu::LoadRow(int n) {
    Row row;
    if (n < 0 || n >= static_cast<int>(rows_.size()))
        return row;
    size_t index = rows_[static_cast<size_t>(n)];
    const ConfigItem &item = file_->items[index];
    row.first = CharsetToUtf16(item.title);
    if (OpensConfigGroup(item)) {
        // Counts one level only: a group nested inside adds one, whatever it holds.
        size_t inside = ConfigGroupItems(file_->items, index).size();
        row.second = Ascii(std::to_string(inside)) + (inside == 1 ? u" item" : u" items");
    } else {
        row.second = ConfigValueText(item, file_->bytes);
    }
    return row;
}

MenuGui::Heading ConfigMenu::MenuHeader() const {
    Heading header{};
    header.title = group_ ? CharsetToUtf16(file_->items[*group_].title) : FileName(file_->path);
    return header;
}

const SOFTKEY_DESC *ConfigMenu::SoftKey(int position) const {
    if (position == 1)
        return group_ ? &kBackKey : &kCloseKey;
    if (position == 2)
        return &kCentreKey;
    // An empty level has no row under the cursor, so the lookup below would read past the end of
    // rows_.
    if (rows_.empty())
        return nullptr;
    const ConfigItem &item = file_->items[rows_[static_cast<size_t>(cursor())]];
    if (OpensConfigGroup(item))
        return &kOpenKey;
    return item.type == kConfigSwitch ? &kChangeKey : &kEditKey;
}

void ConfigMenu::Choose(int n) {
    if (n < 0 || n >= static_cast<int>(rows_.size()))
        return;
    // A value is edited, or switched, from what the file holds now.
    Refresh();
    // Looked up only after Refresh, which may replace the item list and would leave an earlier
    // reference dangling.
    size_t index = rows_[static_cast<size_t>(n)];
    const ConfigItem &item = file_->items[index];
    GuiController &guis = controller();
    if (OpensConfigGroup(item)) {
        // The next level shares file_ and gets the opening record's position, from which it finds
        // its own rows.
        guis.Add(std::make_unique<ConfigMenu>(guis, editor_, file_, index));
        return;
    }
    if (item.type != kConfigSwitch) {
        guis.Add(std::make_unique<ConfigValueScreen>(guis, editor_, file_, index));
        return;
    }
    // Any text but "on" switches to "on". Store updates the shared copy, so LoadRow then gives the
    // new value without another load.
    std::string value = ConfigValueText(item, file_->bytes) == u"on" ? "off" : "on";
    std::string error;
    if (!editor_.Store(*file_, index, value, error))
        ShowMessageBox(guis, MSGBOX_ERROR, Utf8ToUtf16(error));
}

// ---- ConfigValueScreen
// -----------------------------------------------------------------------------

ConfigValueScreen::ConfigValueScreen(GuiController &controller, ConfigEditor &editor,
                                     std::shared_ptr<ConfigFile> file, size_t index)
    : Gui(0, controller), editor_(editor), file_(std::move(file)), index_(index) {
    // item() needs file_ and index_, which the initialisers have set; the parameter `file` is
    // empty by now.
    const ConfigItem &shown = item();
    std::u16string value = ConfigValueText(shown, file_->bytes);
    auto add = [&](std::u16string caption, std::u16string text, size_t longest) {
        Field field{std::move(caption), std::move(text), 0, longest};
        field.cursor = static_cast<int>(field.text.size());
        fields_.push_back(std::move(field));
    };
    switch (shown.type) {
    case kConfigNumber:
        // The limits are only shown here: a number outside them can be typed, and is refused when
        // Store checks it.
        add(u"From " + Ascii(std::to_string(shown.first_limit)) + u" to " +
                Ascii(std::to_string(shown.second_limit)),
            value, kLongestNumber);
        break;
    case kConfigPosition: {
        size_t comma = value.find(u',');
        // "120,45" fills X with 120 and Y with 45. Without a comma, substr takes the whole text
        // for X and Y starts empty.
        add(u"X:", value.substr(0, comma), kLongestCoordinate);
        add(u"Y:", comma == std::u16string::npos ? u"" : value.substr(comma + 1),
            kLongestCoordinate);
        break;
    }
    default: {
        // A second limit of 20 allows 20 characters, one of 200 only 127, and the caption names
        // the reduced figure.
        size_t longest = std::min<size_t>(shown.second_limit, kConfigTextSize - 1);
        add(Ascii(std::to_string(shown.first_limit)) + u" to " + Ascii(std::to_string(longest)) +
                u" characters",
            value, longest);
        break;
    }
    }
}

bool ConfigValueScreen::TellFocus(bool focused) {
    if (focused)
        keeps_idle_away = true;
    return true;
}

bool ConfigValueScreen::LayOut(Layout &layout) {
    GuiController &guis = controller();
    FirmwareText &text = guis.text();
    const int width = guis.display().width();
    const look::Sizes sizes = look::SizesOf(text);
    const int bottom_limit = guis.display().height() - sizes.soft_key_bar_height;
    const Rect band{0, 0, width, sizes.header_height + 1};
    const Rect area{0, band.bottom, width, bottom_limit};
    // Keeps the wrapping width positive on a very narrow display; a width of 176 gives 164.
    const int inner = std::max(10, width - 2 * kMargin);
    const int field_inner = inner - 2 * look::kFieldPadding;

    layout.Add(layout::Fill{Rect{0, 0, width, bottom_limit}, look::kPaper});
    int y = area.top + 4;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const Field &field = fields_[i];
        std::vector<std::u16string> caption = text.Wrap(field.caption, kCaptionFont, inner);
        int caption_height = 1;
        for (const std::u16string &line : caption)
            caption_height += text.LineHeight(line, kCaptionFont);
        layout.Add(layout::DialogField{Rect{kMargin, y, width - kMargin, y + caption_height}, area,
                                       EDIT_TYPE_CAPTION, false, false, 0, kCaptionFont, inner,
                                       std::move(caption), field.caption, 0,
                                       DialogFieldDump(text, field.caption, false, false, 0)});
        y += caption_height + 2;

        bool has_focus = i == focus_;
        // The wrapped lines are moved into the layout below, so their heights have to be summed
        // before that.
        std::vector<std::u16string> lines = text.Wrap(field.text, look::kItemFont, field_inner);
        int height = 2 * look::kFieldPadding;
        for (const std::u16string &line : lines)
            height += text.LineHeight(line, look::kItemFont);
        layout.Add(layout::DialogField{
            Rect{kMargin, y, width - kMargin, y + height}, area, EDIT_TYPE_TEXT, has_focus, true, 0,
            look::kItemFont, field_inner, std::move(lines), field.text, field.cursor,
            DialogFieldDump(text, field.text, has_focus, true, field.cursor)});
        y += height + 5;
    }
    std::u16string title = CharsetToUtf16(item().title);
    layout.Add(
        layout::Header{band, false, nullptr, title, u"", look::kHeaderFont, text.Dump(title)});
    // The same test as in HandleKey, so that the label names what the key will do.
    const SOFTKEY_DESC *right = fields_[focus_].cursor > 0 ? &kClearKey : &kBackKey;
    layout.Add(layout::SoftKeys{LabelsOf(&kSaveKey, right, &kCentreKey)});
    return true;
}

int ConfigValueScreen::Type(const std::u16string &typed) {
    Field &field = focused();
    // Text from the file may already be longer than the field allows; the unsigned subtraction
    // would then wrap to a huge room. With 8 of 10 characters used, typing 5 takes the first 2 and
    // returns 2. Characters are not checked here, only by Store.
    size_t room = field.longest > field.text.size() ? field.longest - field.text.size() : 0;
    std::u16string taken = typed.substr(0, std::min(room, typed.size()));
    field.text.insert(static_cast<size_t>(field.cursor), taken);
    field.cursor += static_cast<int>(taken.size());
    return static_cast<int>(taken.size());
}

void ConfigValueScreen::DeleteBeforeCursor() {
    Field &field = focused();
    if (field.cursor <= 0)
        return;
    field.text.erase(static_cast<size_t>(field.cursor - 1), 1);
    --field.cursor;
}

// Works on the start of the text wherever the cursor stands, and moves the cursor along with its
// character: "45" with the cursor at 1 becomes "-45" with the cursor at 2. A full field takes no
// minus.
void ConfigValueScreen::ToggleMinus() {
    Field &field = focused();
    if (!field.text.empty() && field.text[0] == u'-') {
        field.text.erase(0, 1);
        field.cursor = std::max(0, field.cursor - 1);
    } else if (field.text.size() < field.longest) {
        field.text.insert(0, u"-");
        ++field.cursor;
    }
}

void ConfigValueScreen::Save() {
    std::string value = Utf16ToUtf8(fields_[0].text);
    // Joins the two fields in the form Store expects of a position: -5 and 10 become "-5,10".
    if (item().type == kConfigPosition)
        value += "," + Utf16ToUtf8(fields_[1].text);
    std::string error;
    // After a refusal the screen stays open with the typed text, so it can be corrected.
    if (editor_.Store(*file_, index_, value, error))
        controller().Close(id(), true);
    else
        ShowMessageBox(controller(), MSGBOX_ERROR, Utf8ToUtf16(error));
}

void ConfigValueScreen::HandleKey(const GBS_MSG &key) {
    if (key.msg != KEY_PRESS)
        return;
    int code = key.submess;
    Field &field = focused();
    switch (code) {
    case KEY_SOFT_LEFT:
    case KEY_ENTER:
        Save();
        return;
    case KEY_SOFT_RIGHT:
        // One key does both: it deletes until the cursor reaches the start, then leaves without
        // saving.
        if (field.cursor > 0)
            DeleteBeforeCursor();
        else
            controller().Close(id(), true);
        return;
    case KEY_RED:
        controller().Close(id(), true);
        return;
    case KEY_NAV_UP:
    case KEY_NAV_DOWN:
        // The focus stops at the first and last field, which keeps focus_ a valid index; a screen
        // with one field stays at 0.
        if (code == KEY_NAV_UP && focus_ > 0)
            --focus_;
        else if (code == KEY_NAV_DOWN && focus_ + 1 < fields_.size())
            ++focus_;
        return;
    case KEY_NAV_LEFT:
        field.cursor = std::max(0, field.cursor - 1);
        return;
    case KEY_NAV_RIGHT:
        field.cursor = std::min(static_cast<int>(field.text.size()), field.cursor + 1);
        return;
    default:
        break;
    }
    // Key codes of digits, star and hash are used directly as characters. A number takes digits
    // only, a position also the star for its sign, and a text both star and hash; other characters
    // arrive through Type.
    bool digit = code >= KEY_DIGIT_0 && code <= KEY_DIGIT_0 + 9;
    if (digit) {
        Type(std::u16string(1, static_cast<char16_t>(code)));
    } else if (code == KEY_STAR && item().type == kConfigPosition) {
        ToggleMinus();
    } else if ((code == KEY_STAR || code == KEY_HASH) && item().type == kConfigText) {
        Type(std::u16string(1, static_cast<char16_t>(code)));
    }
}

} // namespace phone
