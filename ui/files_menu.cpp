#include "ui/files_menu.h"

#include "common/lang_pack.h"
#include "common/paths.h"
#include "common/text_helpers.h"
#include "platform/platform.h"
#include "ui/placing.h"
#include "ui/screen_records.h"

#include <string.h>

namespace pelkan {

namespace {

// The field's text is read into a buffer of this many bytes, the terminator included.
constexpr int START_FOLDER_SIZE = 128;
// The drives the phone may have: 0:\ to 4:\.
constexpr int DRIVE_COUNT = 5;

constinit MenuRecords fmenu_records;
const MENU_DESC fmenu_desc = {8,
                              fmenu_keyhook,
                              fmenu_ghook,
                              nullptr,
                              kSoftKeyOrder,
                              &fmenu_records.softkeys.table,
                              0x11,
                              fmenu_itemhndl,
                              nullptr,
                              nullptr,
                              0};

} // namespace

FilesMenu::FilesMenu() : list(new FilesList(FIND_FOLDERS)), mode(FIND_FOLDERS), dialog(nullptr) {}

FilesMenu::~FilesMenu() {
    delete list;
}

void FilesMenu::Show(void *calling_dialog, FIND_TYPES find_type) {
    mode = find_type;
    list->find_type = find_type;
    dialog = calling_dialog;
    // The chooser is offered on the dialog's folder field, which has the focus: in the new
    // download dialog its edit control 4, on the info screen the download's folder.
    char start[START_FOLDER_SIZE];
    start[0] = '\0';
    EDITCONTROL control;
    if (fw_dialog_focused_edit(dialog, &control))
        fw_ws_to_str(control.text, start, START_FOLDER_SIZE - 1);
    // The folder the field names is then one of the entries.
    int count = cut_to_parent(start) ? list->FindFiles(start) : CreateRootMenu();
    patch_header(&fmenu_records.header, menu_icon(ICON_FOLDER),
                 text_word(lang_text(LANG_SELECT_FOLDER)));
    fmenu_records.softkeys.Label(lang_text(LANG_SELECT), lang_text(LANG_BACK));
    fw_create_menu(MENU_FULL_SCREEN, &fmenu_desc, &fmenu_records.header, 0, count, this, nullptr);
}

int FilesMenu::CreateRootMenu() {
    list->Free_FLIST();
    // Absent drives are skipped, so a row number is not a drive number: with drives 0, 1 and 4
    // present, row 2 is 4:\. The same text serves as the name shown and as the path to open.
    for (int drive = 0; drive < DRIVE_COUNT; ++drive) {
        char path[] = {static_cast<char>('0' + drive), ':', '\\', '\0'};
        unsigned int err;
        if (fw_is_folder(path, &err))
            list->AddFileToList(path, path, FT_FOLDER);
    }
    return list->entries.Count();
}

void FilesMenu::gHook(void *, int cmd) {
    if (cmd == GUI_EVENT_FOCUS)
        fw_keep_idle_away();
    if (cmd == GUI_EVENT_DESTROY)
        delete this;
}

void FilesMenu::ItemHandler(void *gui, int n) {
    void *item = fw_menu_item_new(gui);
    // Rows and list entries share one numbering, so the count given to the menu has to be that of
    // the current list. A row without an entry still gets a text, the error word.
    FLIST *entry = list->FindFileByN(n);
    WSHDR *ws;
    if (entry) {
        int length = static_cast<int>(strlen(entry->name));
        ws = fw_menu_string_new(gui, length + 4);
        fw_str_to_ws(ws, entry->name, length + 4);
        // Tests for not being a file, so entry kinds other than FT_FOLDER get the folder icon as
        // well.
        if (entry->type != FT_FILE)
            fw_menu_item_set_icon(gui, item, menu_icon(ICON_FOLDER));
    } else {
        const char *error = lang_text(LANG_ERROR);
        ws = fw_menu_string_new(gui, static_cast<int>(strlen(error)) + 4);
        ascii2ws(ws, error);
    }
    fw_menu_item_set_text(gui, item, ws, n);
}

int FilesMenu::onKey(void *gui, GUI_MSG *msg) {
    FLIST *entry = list->FindFileByN(fw_menu_cursor(gui));
    if (msg->keys == SOFTKEY_CENTRE) {
        if (entry == nullptr)
            return -1;
        if (entry->type == FT_FILE)
            return 0;
        // The listing copies the path before it frees the entry that holds it.
        int count = strcmp(entry->path, FLIST_ROOT_PATH) == 0 ? CreateRootMenu()
                                                              : list->FindFiles(entry->path);
        fw_menu_set_item_count(gui, count);
        fw_menu_set_cursor(gui, 0);
        fw_redraw_screen();
        return -1;
    }
    if (msg->keys == SOFTKEY_LEFT) {
        if (entry == nullptr || entry->type != FT_FOLDER)
            return 0;
        EDITCONTROL control;
        if (fw_dialog_focused_edit(dialog, &control)) {
            WSHDR *ws = fw_ws_alloc(control.max_length);
            fw_str_to_ws(ws, entry->path, control.max_length);
            fw_dialog_set_focused_text(dialog, ws);
            fw_ws_free(ws);
        }
        return 1;
    }
    return 0;
}

} // namespace pelkan
