#include "ui/url_input.h"

#include "common/config.h"
#include "common/hooks.h"
#include "common/lang_pack.h"
#include "common/text_helpers.h"
#include "download/download.h"
#include "http/url.h"
#include "platform/platform.h"
#include "ui/bookmarks.h"
#include "ui/files_menu.h"
#include "ui/placing.h"
#include "ui/screen_records.h"

#include <string.h>

namespace pelkan {

namespace {

constinit DialogRecords urlinput_records(urlinput_onkey, urlinput_ghook);

} // namespace

URLInput::URLInput() : url_item(0), folder_item(0), name_item(0), referer_item(0), cookie_item(0) {}

URLInput::~URLInput() {}

void URLInput::Show(char *url, char *referer) {
    WSHDR *ws = fw_ws_alloc(512);
    void *queue = fw_control_queue_new(fw_malloc_address(), fw_free_address());
    add_caption(queue, ws, "URL:");
    URL_unescape(url);
    fw_utf8_to_ws(ws, url, 511);
    url_item = add_control(queue, EDIT_TYPE_TEXT, ws, 511);
    add_caption(queue, ws, lang_text(LANG_DOWNLOAD_TO));
    fw_str_to_ws(ws, CFG_DOWNLOADS_FOLDER, 511);
    folder_item = add_control(queue, EDIT_TYPE_TEXT, ws, 511);
    add_caption(queue, ws, lang_text(LANG_FILE_NAME));
    fw_ws_truncate(ws, 0);
    name_item = add_control(queue, EDIT_TYPE_TEXT, ws, 256);
    add_caption(queue, ws, "Referer:");
    ascii2ws(ws, referer ? referer : "");
    referer_item = add_control(queue, EDIT_TYPE_TEXT, ws, 256);
    add_caption(queue, ws, "Cookies:");
    fw_ws_truncate(ws, 0);
    cookie_item = add_control(queue, EDIT_TYPE_TEXT, ws, 1024);
    fw_ws_free(ws);
    DialogRecords &records = urlinput_records;
    patch_header(&records.header, menu_icon(ICON_NEW), text_word(lang_text(LANG_NEW_DOWNLOAD)));
    patch_input(&records.desc);
    records.softkeys.Label(lang_text(LANG_CANCEL), kOkLabel);
    records.ok.label = text_word(kOkLabel);
    fw_create_input_dialog(&records.desc, &records.header, queue, DIALOG_FREES_QUEUE, this);
}

int URLInput::onKey(GUI *gui, GUI_MSG *msg) {
    if (msg->keys == SOFTKEY_CANCEL)
        return 1;
    if (msg->keys == SOFTKEY_OK) {
        char *url = control_utf8(gui, url_item);
        if (url == nullptr || strlen(url) < 8) {
            fw_show_message(MESSAGE_AS_ERROR, lang_text(LANG_ENTER_URL));
            fw_free(url);
            return 0;
        }
        char *folder = control_text(gui, folder_item);
        if (folder == nullptr) {
            fw_show_message(MESSAGE_AS_ERROR, lang_text(LANG_ENTER_DOWNLOADS_FOLDER));
            fw_free(url);
            return 0;
        }
        Download *d = new Download();
        d->TakeURL(url);
        d->save_to = folder;
        if (char *name = control_text(gui, name_item)) {
            d->file_name = name;
            d->name_given = 1;
        }
        d->referer = control_text(gui, referer_item);
        d->cookie = control_text(gui, cookie_item);
        d->StartDownload();
        if (!CFG_CLOSE_GUI)
            return 1;
        close_dialog();
        return 0;
    }
    if (msg->gbsmsg->msg == KEY_PRESS && msg->gbsmsg->submess == KEY_ENTER &&
        offer_field_options(gui, fw_dialog_focused_position(gui), url_item, folder_item))
        return -1;
    return 0;
}

int offer_field_options(GUI *gui, int focused, int url_item, int folder_item) {
    if (focused == url_item)
        fw_dialog_options_menu(gui, input_options_select_bookmark, gui, 1);
    else if (focused == folder_item)
        fw_dialog_options_menu(gui, input_options_select_folder, gui, 1);
    else
        return 0;
    return 1;
}

void URLInput::gHook(GUI *gui, int cmd) {
    if (cmd == GUI_EVENT_FOCUS)
        fw_keep_idle_away();
    if (cmd == GUI_EVENT_DESTROY) {
        delete this;
        return;
    }
    if (cmd == GUI_EVENT_REDRAW) {
        DialogRecords &records = urlinput_records;
        if (records.cancel.label == TEXT_NONE)
            records.cancel.label = text_word(lang_text(LANG_CANCEL));
        records.PutOkCancel(gui, ClearStays(gui));
    }
}

// Called once to name the item and again when it is chosen. The user pointer is the dialog that
// onKey passed in, so the bookmarks menu knows where to work.
void input_options_select_bookmark(USR_MENU_ITEM *item) {
    if (item->cur_item != 0)
        return;
    if (item->type == USR_MENU_ITEM_TEXT)
        ascii2ws(item->ws, lang_text(LANG_BOOKMARKS));
    else if (item->type == USR_MENU_ITEM_CHOSEN)
        (new BookmarksMenu())->Show(item->user_pointer);
}

void input_options_select_folder(USR_MENU_ITEM *item) {
    if (item->cur_item != 0)
        return;
    if (item->type == USR_MENU_ITEM_TEXT)
        ascii2ws(item->ws, lang_text(LANG_SELECT_FOLDER));
    else if (item->type == USR_MENU_ITEM_CHOSEN)
        (new FilesMenu())->Show(item->user_pointer, FIND_FOLDERS);
}

} // namespace pelkan
