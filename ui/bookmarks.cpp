/*
 * Lists the bookmarks folder as a menu, puts the chosen bookmark's URL into the focused field of
 * the calling dialog, and lets the user add, edit, rename and delete entries. Control passes from
 * BookmarksMenu to BookmarksOptions to BookmarksInput. The options borrow an entry of the menu's
 * BookmarksList, the input dialog copies it, and saving finds the target folder through
 * BookmarksList::Top. No change is reported back: the menu lists its folder again on focus. Each
 * of the three objects deletes itself when its GUI is destroyed, so it must come from new. Show
 * patches the file-scope records before it creates the GUI.
 */
#include "ui/bookmarks.h"

#include "common/bookmark_files.h"
#include "common/lang_pack.h"
#include "common/paths.h"
#include "common/text_helpers.h"
#include "common/url_file.h"
#include "platform/platform.h"
#include "ui/placing.h"
#include "ui/screen_records.h"

#include <string.h>

namespace pelkan {

namespace {

using ItemsList = BookmarksList::ItemsList;

constexpr int NAME_LENGTH = 64;
constexpr int URL_LENGTH = 511;
// What extract_name leaves behind the name for an extension.
constexpr size_t EXTENSION_ROOM = 12;

char kUrlCaption[] = "URL:";
const char kUrlExtension[] = ".url";

// constinit rules out initialisation at run time, so the records are ready before any constructor
// runs. The header and the soft key labels are filled in by Show.
constinit MenuRecords menu_records;
// The item and procedure tables are null and the count is 0 because the rows vary with the folder:
// the handler supplies each row, and the number of rows goes to fw_create_menu.
const MENU_DESC menu_desc = {8,
                             bookmarks_menu_keyhook,
                             bookmarks_menu_ghook,
                             nullptr,
                             kSoftKeyOrder,
                             &menu_records.softkeys.table,
                             0x11,
                             bookmarks_menu_itemhndl,
                             nullptr,
                             nullptr,
                             0};

constinit MenuRecords options_records;
MENUITEM_DESC options_items[4];
// The order is shared with `looks` in BookmarksOptions::Show and with the positions in
// kWithoutEditAndDelete, where 0 is Edit and 3 is Delete. Moving one entry means changing all
// three.
const MENUPROCS_DESC options_procs[4] = {BookmarksOptions::Edit, BookmarksOptions::AddBookmark,
                                         BookmarksOptions::AddFolder, BookmarksOptions::Delete};
const MENU_DESC options_desc = {8,
                                nullptr,
                                bookmarks_options_ghook,
                                nullptr,
                                kSoftKeyOrder,
                                &options_records.softkeys.table,
                                0x10,
                                nullptr,
                                options_items,
                                options_procs,
                                4};
// Without an entry to edit or delete: a count, then the positions.
const int kWithoutEditAndDelete[] = {2, 0, 3};

constinit DialogRecords input_records(bookmarks_input_onkey, bookmarks_input_ghook);

// The header of each EDIT_MODE, by value.
struct ModeLook {
    LANG_TEXT_ID text;
    ICON_ID icon;
};
// Indexed directly by the mode, so the rows must keep the order of the enum.
const ModeLook kModeLooks[] = {
    {LANG_EDIT_BOOKMARK, ICON_BOOKMARK},
    {LANG_ADD_BOOKMARK, ICON_BOOKMARK},
    {LANG_RENAME_FOLDER, ICON_FOLDER},
    {LANG_ADD_FOLDER, ICON_FOLDER},
};

void ShowError(LANG_TEXT_ID text) {
    fw_show_message(MESSAGE_AS_ERROR, lang_text(text));
}

// A copy of the entry in a block of its own, laid out as the listing lays out its entries.
ItemsList *CopyItem(const ItemsList *item) {
    size_t path_size = strlen(item->path) + 1;
    size_t name_size = strlen(item->name) + 1;
    // One block holds the record, the path and the name, so a single fw_free releases them all.
    // With a path of 9 characters and a name of 3, 10 + 4 bytes follow the record and the name
    // starts at byte 10 of them.
    auto *copy = static_cast<ItemsList *>(fw_malloc(sizeof(ItemsList) + path_size + name_size));
    copy->next = nullptr;
    copy->type = item->type;
    copy->path = reinterpret_cast<char *>(copy + 1);
    memcpy(copy->path, item->path, path_size);
    copy->name = copy->path + path_size;
    memcpy(copy->name, item->name, name_size);
    return copy;
}

} // namespace

// ---- BookmarksMenu
// ---------------------------------------------------------------------------------

BookmarksMenu::BookmarksMenu() : list(new BookmarksList()), dialog(nullptr) {}

BookmarksMenu::~BookmarksMenu() {
    delete list;
}

// The dialog is kept because a chosen URL is written into its focused field later, so it has to
// outlive this menu. The root path is only needed for the listing and is freed right after it.
void BookmarksMenu::Show(void *calling_dialog) {
    dialog = calling_dialog;
    char *root = getSymbolicPath("$bookmarks\\");
    int count = list->FindFilesInFolder(root);
    fw_free(root);
    patch_header(&menu_records.header, menu_icon(ICON_BOOKMARK),
                 text_word(lang_text(LANG_BOOKMARKS)));
    menu_records.softkeys.Label(lang_text(LANG_OPTIONS), lang_text(LANG_BACK));
    fw_create_menu(MENU_FULL_SCREEN, &menu_desc, &menu_records.header, 0, count, this, nullptr);
}

void BookmarksMenu::ItemHandler(void *gui, int n) {
    void *item = fw_menu_item_new(gui);
    // No entry at this position gives a row with the error text, so the menu still gets an item
    // for every row it asks for.
    ItemsList *entry = list->FindItemByN(n);
    WSHDR *ws;
    if (entry) {
        int length = static_cast<int>(strlen(entry->name));
        ws = fw_menu_string_new(gui, length + 4);
        fw_str_to_ws(ws, entry->name, length + 4);
        fw_menu_item_set_icon(
            gui, item, menu_icon(entry->type == ITEM_BOOKMARK ? ICON_BOOKMARK : ICON_FOLDER));
    } else {
        const char *error = lang_text(LANG_ERROR);
        ws = fw_menu_string_new(gui, static_cast<int>(strlen(error)) + 4);
        ascii2ws(ws, error);
    }
    fw_menu_item_set_text(gui, item, ws, n);
}

// Only choosing a bookmark returns 1, and it does so even when the file could not be read, after
// the error is shown. Opening a folder stays in the same menu with a new item count.
int BookmarksMenu::onKey(void *gui, GUI_MSG *msg) {
    ItemsList *entry = list->FindItemByN(fw_menu_cursor(gui));
    if (msg->keys == SOFTKEY_CENTRE) {
        if (entry == nullptr)
            return -1;
        // This covers ITEM_UP as well as folders: both carry a path to list next.
        if (entry->type != ITEM_BOOKMARK) {
            // The listing copies the path before it frees the entry that holds it.
            fw_menu_set_item_count(gui, list->FindFilesInFolder(entry->path));
            fw_menu_set_cursor(gui, 0);
            fw_redraw_screen();
            return -1;
        }
        URLFile *file = new URLFile();
        if (file->Read(entry->path)) {
            EDITCONTROL control;
            if (fw_dialog_focused_edit(dialog, &control)) {
                // The string is allocated for the field's own max_length and the conversion gets
                // the same limit, so the field decides how much of a long URL is taken.
                WSHDR *ws = fw_ws_alloc(control.max_length);
                fw_utf8_to_ws(ws, file->url, control.max_length);
                fw_dialog_set_focused_text(dialog, ws);
                fw_ws_free(ws);
            }
        } else {
            ShowError(LANG_CANT_READ_BOOKMARK);
        }
        delete file;
        return 1;
    }
    // The entry may be null here, in an empty folder for example; the options then offer only the
    // two additions.
    if (msg->keys == SOFTKEY_LEFT)
        (new BookmarksOptions())->Show(entry);
    return 0;
}

void BookmarksMenu::gHook(void *gui, int cmd) {
    if (cmd == GUI_EVENT_FOCUS) {
        fw_keep_idle_away();
        // What the options changed shows at once.
        if (list->current_folder) {
            // The new listing may be shorter than the old one, so the count is set afresh and the
            // cursor goes back to the first row. Entry pointers taken before this point must not
            // be used after it.
            fw_menu_set_item_count(gui, list->FindFilesInFolder(list->current_folder));
            fw_menu_set_cursor(gui, 0);
        }
    }
    if (cmd == GUI_EVENT_DESTROY)
        delete this;
}

// ---- BookmarksOptions
// ------------------------------------------------------------------------------

namespace {

BookmarksOptions *OptionsOf(GUI *gui) {
    return static_cast<BookmarksOptions *>(fw_menu_user_pointer(gui));
}

// The options object deletes itself when its GUI is destroyed, so callers do this last and do not
// touch the object afterwards.
void CloseOptions(BookmarksOptions *options) {
    fw_close_gui(options->gui_id, GUI_CLOSE_AS_USER);
}

} // namespace

BookmarksOptions::BookmarksOptions() : gui_id(0), item(nullptr) {}

// The entry is borrowed from the menu's list, not copied: it is valid only until that list is made
// again.
void BookmarksOptions::Show(ItemsList *entry) {
    item = entry;
    // A null entry or ITEM_UP gets the folder wording at positions 0 and 3, but those are the rows
    // that `to_remove` takes out.
    bool bookmark = entry && entry->type == ITEM_BOOKMARK;
    const struct {
        ICON_ID icon;
        LANG_TEXT_ID text;
    } looks[4] = {
        {bookmark ? ICON_BOOKMARK : ICON_FOLDER,
         bookmark ? LANG_EDIT_BOOKMARK : LANG_RENAME_FOLDER},
        {ICON_BOOKMARK, LANG_ADD_BOOKMARK},
        {ICON_FOLDER, LANG_ADD_FOLDER},
        {ICON_DELETE, bookmark ? LANG_DELETE_BOOKMARK : LANG_DELETE_FOLDER},
    };
    for (int i = 0; i < 4; ++i) {
        options_items[i].icon = menu_icon(looks[i].icon);
        options_items[i].text = text_word(lang_text(looks[i].text));
        options_items[i].flags = 0;
    }
    patch_header_small(&options_records.header);
    options_records.header.text = text_word(lang_text(LANG_OPTIONS));
    options_records.softkeys.Label(lang_text(LANG_SELECT), lang_text(LANG_BACK));
    const int *to_remove =
        entry == nullptr || entry->type == ITEM_UP ? kWithoutEditAndDelete : nullptr;
    gui_id =
        fw_create_menu(MENU_SMALL, &options_desc, &options_records.header, 0, 4, this, to_remove);
}

void BookmarksOptions::gHook(void *, int cmd) {
    if (cmd == GUI_EVENT_FOCUS)
        fw_keep_idle_away();
    if (cmd == GUI_EVENT_DESTROY)
        delete this;
}

// The dialog is opened before the options close, while the borrowed entry is still there; its Show
// makes a copy and does not need the entry again.
void BookmarksOptions::Edit(GUI *gui) {
    BookmarksOptions *options = OptionsOf(gui);
    if (ItemsList *entry = options->item)
        (new BookmarksInput())
            ->Show(entry->type == ITEM_BOOKMARK ? EDIT_BOOKMARK : RENAME_FOLDER, entry);
    CloseOptions(options);
}

// No entry is passed: the folder for the new bookmark is taken from BookmarksList::Top when the
// user saves.
void BookmarksOptions::AddBookmark(GUI *gui) {
    BookmarksOptions *options = OptionsOf(gui);
    (new BookmarksInput())->Show(ADD_BOOKMARK, nullptr);
    CloseOptions(options);
}

void BookmarksOptions::AddFolder(GUI *gui) {
    BookmarksOptions *options = OptionsOf(gui);
    (new BookmarksInput())->Show(ADD_FOLDER, nullptr);
    CloseOptions(options);
}

// With no entry, or with ITEM_UP, neither branch applies and the options just close.
void BookmarksOptions::Delete(GUI *gui) {
    BookmarksOptions *options = OptionsOf(gui);
    ItemsList *entry = options->item;
    unsigned int err;
    if (entry && entry->type == ITEM_FOLDER) {
        if (fw_rmdir(entry->path, &err) == 0)
            ShowError(LANG_FOLDER_NOT_EMPTY);
    } else if (entry && entry->type == ITEM_BOOKMARK) {
        // The listing made again shows whether it went.
        fw_unlink(entry->path, &err);
    }
    CloseOptions(options);
}

// ---- BookmarksInput
// --------------------------------------------------------------------------------

BookmarksInput::BookmarksInput()
    : item(nullptr), mode(ADD_BOOKMARK), gui_id(0), name_item(0), url_item(0), path(nullptr) {}

// The dialog owns both blocks. The copied entry has its path and name inside its own block, so
// they are not freed separately.
BookmarksInput::~BookmarksInput() {
    fw_free(item);
    fw_free(path);
}

void BookmarksInput::Show(EDIT_MODE edit_mode, ItemsList *entry) {
    mode = edit_mode;
    fw_free(item);
    item = entry ? CopyItem(entry) : nullptr;
    fw_free(path);
    path = nullptr;
    bool editing = item && (mode == EDIT_BOOKMARK || mode == RENAME_FOLDER);
    bool with_url = mode == EDIT_BOOKMARK || mode == ADD_BOOKMARK;

    // One scratch string serves the captions and the fields in turn, so a field that starts empty
    // has to truncate it first. Its 512 units leave room for the 511 of the longest URL.
    WSHDR *ws = fw_ws_alloc(512);
    void *queue = fw_control_queue_new(fw_malloc_address(), fw_free_address());
    URLFile *file = nullptr;
    if (mode == EDIT_BOOKMARK && item) {
        file = new URLFile();
        // The result is not checked: the URL field is filled only if a URL was read, and otherwise
        // opens empty.
        file->Read(item->path);
    }
    add_caption(queue, ws, lang_text(LANG_NAME));
    if (editing)
        fw_str_to_ws(ws, item->name, NAME_LENGTH);
    else
        fw_ws_truncate(ws, 0);
    name_item = add_control(queue, EDIT_TYPE_TEXT, ws, NAME_LENGTH);
    // Zero stands for a dialog without a URL field, as for folders; extract_link tests for it.
    url_item = 0;
    if (with_url) {
        add_caption(queue, ws, kUrlCaption);
        if (file && file->url)
            fw_utf8_to_ws(ws, file->url, URL_LENGTH);
        else
            fw_ws_truncate(ws, 0);
        url_item = add_control(queue, EDIT_TYPE_TEXT, ws, URL_LENGTH);
    }
    fw_ws_free(ws);
    delete file;

    // A mode past the last one falls back to the look of ADD_BOOKMARK instead of reading beyond
    // the table.
    const ModeLook &look = kModeLooks[mode <= ADD_FOLDER ? mode : ADD_BOOKMARK];
    DialogRecords &records = input_records;
    patch_header(&records.header, menu_icon(look.icon), text_word(lang_text(look.text)));
    patch_input(&records.desc);
    records.softkeys.Label(kOkLabel, lang_text(LANG_CANCEL));
    records.ok.label = text_word(kOkLabel);
    records.cancel.label = text_word(lang_text(LANG_CANCEL));
    gui_id =
        fw_create_input_dialog(&records.desc, &records.header, queue, DIALOG_FREES_QUEUE, this);
}

// Returns the listed folder's path joined with the typed name, in a block the caller frees, or
// null with the reason in `refusal`. The reason is set first, so every early return leaves it
// defined. No separator is added, so current_folder must end in a backslash.
char *BookmarksInput::extract_name(GUI *gui, LANG_TEXT_ID *refusal) {
    if (refusal)
        *refusal = LANG_ENTER_NAME;
    EDITCONTROL control;
    if (!fw_dialog_get_control(gui, name_item, &control) || fw_ws_length(control.text) == 0)
        return nullptr;
    BookmarksList *top = BookmarksList::Top;
    if (top == nullptr || top->current_folder == nullptr)
        return nullptr;
    char *name = static_cast<char *>(fw_malloc(static_cast<size_t>(control.max_length) + 1));
    fw_ws_to_str(control.text, name, control.max_length);
    if (!IsEntryName(name)) {
        if (refusal)
            *refusal = LANG_BAD_ENTRY_NAME;
        fw_free(name);
        return nullptr;
    }
    size_t folder_length = strlen(top->current_folder);
    size_t name_length = strlen(name);
    // The spare room lets SaveBookmark append the extension in place. A folder of 20 characters
    // and a name of 5 get 20 + 5 + 12 + 1 = 38 bytes, and with \".url\" 30 are used.
    char *result = static_cast<char *>(fw_malloc(folder_length + name_length + EXTENSION_ROOM + 1));
    memcpy(result, top->current_folder, folder_length);
    memcpy(result + folder_length, name, name_length + 1);
    fw_free(name);
    return result;
}

char *BookmarksInput::extract_link(GUI *gui) {
    return url_item == 0 ? nullptr : control_utf8(gui, url_item);
}

// Returning 1 closes the dialog and 0 keeps it open. A refused save returns 0, so the user can
// correct the fields and press OK again.
int BookmarksInput::onKey(GUI *gui, GUI_MSG *msg) {
    if (msg->keys == SOFTKEY_CANCEL)
        return 1;
    if (msg->keys != SOFTKEY_OK)
        return 0;
    if (mode == RENAME_FOLDER || mode == ADD_FOLDER)
        return SaveFolder(gui);
    return SaveBookmark(gui);
}

// The path is built anew at each OK. After a refused save the old one may already end in the
// extension, and appending to it again would double it.
int BookmarksInput::TakeName(GUI *gui) {
    fw_free(path);
    LANG_TEXT_ID refusal;
    path = extract_name(gui, &refusal);
    if (path == nullptr)
        ShowError(refusal);
    return path != nullptr;
}

int BookmarksInput::SaveFolder(GUI *gui) {
    if (!TakeName(gui))
        return 0;
    unsigned int err;
    if (fw_is_folder(path, &err)) {
        ShowError(LANG_FOLDER_EXISTS);
        return 0;
    }
    // Listed, the folder's path carries a backslash more, and it must fit the path buffer.
    bool fits = strlen(path) + 1 < BOOKMARK_PATH_SIZE;
    // Stays false when the path does not fit, so a path that is too long and a failed file
    // operation end in the same message.
    bool made = false;
    if (fits && mode == ADD_FOLDER)
        made = fw_mkdir(path, &err) == 0;
    else if (fits && item)
        made = fw_move(item->path, path, &err) == 0;
    if (!made) {
        ShowError(LANG_CANT_WRITE_FOLDER);
        return 0;
    }
    return 1;
}

int BookmarksInput::SaveBookmark(GUI *gui) {
    if (!TakeName(gui))
        return 0;
    char *link = extract_link(gui);
    if (link == nullptr) {
        ShowError(LANG_ENTER_URL);
        return 0;
    }
    URLFile file;
    file.url = link;
    // This must follow TakeName, whose block has the room for it. The length test comes after, so
    // it counts the extension too, and the closing zero needs the last place in the buffer.
    strcat(path, kUrlExtension);
    if (strlen(path) >= BOOKMARK_PATH_SIZE) {
        ShowError(LANG_CANT_WRITE_BOOKMARK);
        return 0;
    }
    // Editing keeps the bookmark's own file under a name that differs only in letter case; any
    // other file of the new name belongs to another bookmark and is never overwritten.
    const char *old_path = mode == EDIT_BOOKMARK && item ? item->path : nullptr;
    // Adding has no old path, so `same` is false and an existing file of that name is refused.
    // Editing \"News\" into \"news\" is the same entry and passes.
    bool same = old_path && SameEntry(path, old_path);
    if (!same && is_file_exists(path)) {
        ShowError(LANG_FILE_EXISTS);
        return 0;
    }
    // The write comes before the old file is removed: if it fails under a new name, the method
    // returns with the old bookmark still in place.
    if (!ReplaceBookmark(file, same ? old_path : path)) {
        ShowError(LANG_CANT_WRITE_BOOKMARK);
        return 0;
    }
    unsigned int err;
    if (old_path && !same)
        fw_unlink(old_path, &err);
    else if (same && strcmp(path, old_path) != 0)
        fw_move(old_path, path, &err); // only its letter case changes
    return 1;
}

void BookmarksInput::gHook(GUI *gui, int cmd) {
    if (cmd == GUI_EVENT_FOCUS)
        fw_keep_idle_away();
    if (cmd == GUI_EVENT_DESTROY) {
        // Nothing may use the object after this, hence the return before the redraw test.
        delete this;
        return;
    }
    if (cmd == GUI_EVENT_REDRAW) {
        // Taken afresh at every paint: a new configuration may have brought a new language pack.
        DialogRecords &records = input_records;
        records.ok.label = text_word(kOkLabel);
        records.cancel.label = text_word(lang_text(LANG_CANCEL));
        records.PutOkCancel(gui, ClearStays(gui));
    }
}

} // namespace pelkan
