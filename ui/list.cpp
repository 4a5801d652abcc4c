/*
 * Shows the downloads as a two-line menu, with keys for some actions and an options menu for more.
 * Rows are not stored: ItemHandler asks DownloadHandler::Top for the download at a position
 * whenever the menu wants that row, so the item count has to be set again when the registry
 * changes. The list's menu carries no user pointer and reaches its object through List::Active,
 * while the options menu carries its ListOptions. That object keeps the download under the cursor
 * at opening for the chosen procedure to act on, and is deleted with its menu.
 */
#include "ui/list.h"

#include "common/config.h"
#include "common/lang_pack.h"
#include "common/text_helpers.h"
#include "download/download.h"
#include "download/download_handler.h"
#include "platform/platform.h"
#include "ui/info.h"
#include "ui/log_widget.h"
#include "ui/placing.h"
#include "ui/screen_records.h"
#include "ui/url_input.h"

#include <string.h>

namespace pelkan {

List *List::Active = nullptr;

namespace {

constinit MenuRecords list_records;
// There are no item or procedure tables here: the rows come from list_itemhndl, and their number
// from the count given at creation and on focus.
const ML_MENU_DESC list_menu = {8,
                                list_keyhook,
                                list_ghook,
                                nullptr,
                                kSoftKeyOrder,
                                &list_records.softkeys.table,
                                0x211,
                                list_itemhndl,
                                nullptr,
                                nullptr,
                                0,
                                1};

constinit MenuRecords options_records;
// Filled from kOptionItems at each opening, since icons and texts are looked up at run time.
MENUITEM_DESC options_items[9];
// Position ties this table to kOptionItems and to the numbers ListOptions::Show puts into its list
// of hidden items. An entry added or moved means changing all three, and an added one the counts
// of 9 too.
const MENUPROCS_DESC options_procs[9] = {
    list_options_new_download,       list_options_start_selected,   list_options_stop_selected,
    list_options_info_selected,      list_options_traffic_selected, list_options_delete_selected,
    list_options_delete_successfull, list_options_edit_config,      list_options_show_about};
const MENU_DESC options_menu = {8,
                                nullptr,
                                list_options_ghook,
                                nullptr,
                                kSoftKeyOrder,
                                &options_records.softkeys.table,
                                0x11,
                                nullptr,
                                options_items,
                                options_procs,
                                9};

// Icon and language text of each options item, by position.
struct OptionItem {
    ICON_ID icon;
    LANG_TEXT_ID text;
};
const OptionItem kOptionItems[9] = {
    {ICON_NEW, LANG_NEW_DOWNLOAD},
    {ICON_START, LANG_START},
    {ICON_PAUSE, LANG_STOP},
    {ICON_GET_INFO, LANG_INFO},
    {ICON_TRAFFIC, LANG_TRAFFIC},
    {ICON_DELETE, LANG_DELETE},
    {ICON_DELETE_SUCCESSFUL, LANG_DELETE_SUCCESSFUL},
    {ICON_SETTINGS, LANG_SETTINGS},
    {ICON_ABOUT, LANG_ABOUT},
};

// Needs a registry, which List::onKey checks before it calls this. The result may be null, so
// callers test it or pass it to something that accepts null.
Download *DownloadUnderCursor(void *gui) {
    return DownloadHandler::Top->GetDownloadbyN(fw_menu_cursor(gui));
}

void OpenNewDownloadDialog() {
    URLInput *input = new URLInput();
    char url[] = "http://";
    input->Show(url, nullptr);
}

// The pointer is the `this` that ListOptions::Show gave to fw_create_menu.
ListOptions *OptionsOf(GUI *gui) {
    return static_cast<ListOptions *>(fw_menu_user_pointer(gui));
}

// Destroying the menu deletes the options object, so this has to be the last use of `options` in
// each procedure.
void CloseOptions(ListOptions *options) {
    fw_close_gui(options->gui_id, GUI_CLOSE_AS_USER);
}

} // namespace

List::List() : gui_id(0) {
    Active = this;
}

List::~List() {
    // Active names the newest list; an older one destroyed later must not disconnect it.
    if (Active == this)
        Active = nullptr;
}

void List::Show() {
    patch_header(&list_records.header, menu_icon(ICON_LOGO), text_word("Pelkan"));
    list_records.softkeys.Label(lang_text(LANG_OPTIONS), lang_text(LANG_CLOSE));
    int count = DownloadHandler::Top ? DownloadHandler::Top->GetNumOfDownloads() : 0;
    // The null is the user pointer: the callbacks below go through Active instead, which can be
    // tested after the list object is gone.
    gui_id = fw_create_multiline_menu(&list_menu, &list_records.header, 0, count, nullptr);
}

// The list object may be gone while its menu is still being closed (the daemon ending with the
// list on screen); the callbacks then have nothing to do.
int list_keyhook(void *gui, GUI_MSG *msg) {
    return List::Active ? List::Active->onKey(gui, msg) : 0;
}
void list_ghook(void *gui, int cmd) {
    if (List::Active)
        List::Active->gHook(gui, cmd);
}
void list_itemhndl(void *gui, int n, void *) {
    if (List::Active)
        List::Active->ItemHandler(gui, n);
}

// The soft keys and the plain key presses are tested separately, and the result is 0 whatever was
// done. Without a registry no key does anything, which lets the rest use it unchecked.
int List::onKey(void *gui, GUI_MSG *msg) {
    DownloadHandler *registry = DownloadHandler::Top;
    if (registry == nullptr)
        return 0;
    if (msg->keys == SOFTKEY_CENTRE) {
        if (Download *d = DownloadUnderCursor(gui))
            (new LogWidget(d->log))->Create();
    }
    if (msg->keys == SOFTKEY_LEFT) {
        ListOptions *options = new ListOptions();
        options->Show(DownloadUnderCursor(gui));
    }
    if (msg->gbsmsg->msg == KEY_PRESS) {
        Download *d = DownloadUnderCursor(gui);
        switch (msg->gbsmsg->submess) {
        case KEY_GREEN:
            OpenNewDownloadDialog();
            break;
        case KEY_HASH:
            if (d) {
                // The entry leaves the registry, so `d` is not touched again. The count is set
                // before the redraw so that the menu does not ask for a row that is no longer
                // there.
                discard_download(d);
                fw_menu_set_item_count(gui, registry->GetNumOfDownloads());
                fw_redraw_screen();
            }
            break;
        case KEY_STAR:
            if (d)
                (new Info())->Show(d, INFO_MODE_INFO);
            break;
        case KEY_DIGIT_0 + 5:
            // A file is opened only once its download is complete and its full name is known;
            // otherwise the key does nothing.
            if (d && d->state == DOWNLOAD_COMPLETED && d->full_name)
                OpenFile(d->full_name);
            break;
        default:
            break;
        }
    }
    return 0;
}

void List::gHook(void *gui, int cmd) {
    if (cmd == GUI_EVENT_FOCUS) {
        fw_keep_idle_away();
        // Downloads may have been added or deleted from the dialogs and menus opened over the
        // list, so the count is taken again when it is back in front.
        if (DownloadHandler::Top)
            fw_menu_set_item_count(gui, DownloadHandler::Top->GetNumOfDownloads());
    }
}

// Copes with a position that has no download, or with no registry at all: the row then reads "No
// name" and waiting, without a resume mark.
void List::ItemHandler(void *gui, int n) {
    void *item = fw_menu_multiline_item_new(gui);
    Download *d = DownloadHandler::Top ? DownloadHandler::Top->GetDownloadbyN(n) : nullptr;
    WSHDR *first;
    if (d && d->file_name) {
        int length = static_cast<int>(strlen(d->file_name));
        first = fw_menu_string_new(gui, length + 1);
        fw_str_to_ws(first, d->file_name, length + 1);
    } else {
        first = fw_menu_string_new(gui, 32);
        fw_str_to_ws(first, "No name", 32);
    }
    WSHDR *second = fw_menu_string_new(gui, 32);
    ICON_ID icon = ICON_IDLE;
    int state = d ? d->state : DOWNLOAD_WAITING;
    switch (state) {
    case DOWNLOAD_ERROR:
        ascii2ws(second, lang_text(LANG_ERROR));
        icon = ICON_ERROR;
        break;
    case DOWNLOAD_CONNECTING:
        ascii2ws(second, lang_text(LANG_CONNECTING));
        icon = ICON_START;
        break;
    case DOWNLOAD_GETTING_INFO:
        ascii2ws(second, lang_text(LANG_GETTING_INFO));
        icon = ICON_GET_INFO;
        break;
    case DOWNLOAD_DOWNLOADING:
        // The line is joined from two parts: 1048576 of 2097152 bytes gives "1.00 Mb" and then
        // "/2.00 Mb, 50%". With no known size only the first part is shown.
        wsprintf_bytes(second, d->downloaded);
        if (d->size != 0) {
            WSHDR *total = fw_ws_alloc(16);
            wsprintf_bytes(total, d->downloaded, d->size);
            // The characters lie at wsbody[1] to wsbody[length], hence the start at 1 and the
            // inclusive end.
            for (int i = 1; i <= fw_ws_length(total); ++i)
                fw_ws_append_char(second, total->wsbody[i]);
            fw_ws_free(total);
        }
        icon = ICON_DOWNLOADING;
        break;
    case DOWNLOAD_COMPLETED:
        ascii2ws(second, lang_text(LANG_COMPLETED));
        icon = ICON_COMPLETE;
        break;
    case DOWNLOAD_STOPPED:
        ascii2ws(second, lang_text(LANG_STOPPED));
        icon = ICON_PAUSE;
        break;
    default:
        ascii2ws(second, lang_text(LANG_WAITING));
        icon = ICON_IDLE;
        break;
    }
    fw_menu_item_set_icon(gui, item, menu_icon(icon));
    // While accept_ranges is -1 no mark is shown; 1 gives the resuming glyph and any other value
    // the opposite one.
    if (d && d->accept_ranges != -1) {
        // Both go in at position 1, so the later one ends up in front: the glyph, the space, then
        // the state text.
        fw_ws_insert_char(second, ' ', 1);
        fw_ws_insert_char(second, d->accept_ranges == 1 ? GLYPH_RESUMES : GLYPH_NO_RESUME, 1);
    }
    fw_menu_item_set_texts(gui, item, first, second, n);
}

// Megabytes get two decimals, truncated and padded with a zero: 1100000 leaves a remainder of
// 51424, and 51424 x 100 / 1048576 is 4, so the text is "1.04 Mb".
void List::wsprintf_bytes(WSHDR *ws, unsigned int n) {
    if (n < 1024)
        fw_ws_printf(ws, "%u b", n);
    else if (n < 1048576)
        fw_ws_printf(ws, "%u Kb", n / 1024);
    else
        fw_ws_printf(ws, "%d.%02d Mb", static_cast<int>(n / 1048576),
                     static_cast<int>((n % 1048576) * 100ull / 1048576));
}

// Here the unit follows the total, and the loaded bytes enter only through the percentage, as the
// caller has already written them in front. The product is taken in 64 bits, because loaded x 100
// passes 32 bits from about 43 million bytes on.
void List::wsprintf_bytes(WSHDR *ws, unsigned int loaded, unsigned int total) {
    int percentage =
        total ? static_cast<int>(static_cast<unsigned long long>(loaded) * 100 / total) : 0;
    if (total < 1024)
        fw_ws_printf(ws, "/%u b, %d%%", total, percentage);
    else if (total < 1048576)
        fw_ws_printf(ws, "/%u Kb, %d%%", total / 1024, percentage);
    else
        fw_ws_printf(ws, "/%d.%02d Mb, %d%%", static_cast<int>(total / 1048576),
                     static_cast<int>((total % 1048576) * 100ull / 1048576), percentage);
}

void discard_download(Download *d) {
    d->Discard();
}

ListOptions::ListOptions() : gui_id(0), download(nullptr) {}

// `d` may be null, but with a download given the registry must exist, as it is asked for completed
// entries.
void ListOptions::Show(Download *d) {
    download = d;
    patch_header_small(&options_records.header);
    options_records.header.text = text_word(lang_text(LANG_OPTIONS));
    // The items not to show: a count, then their positions.
    int to_remove[6];
    // With no download, Start, Stop, Info, Delete and "Delete successful" are hidden. New
    // download, Traffic, Settings and About remain, and Traffic then shows just the totals.
    if (d == nullptr) {
        const int none[6] = {5, 1, 2, 3, 5, 6};
        memcpy(to_remove, none, sizeof none);
    } else {
        // Start is hidden for an active download and Stop for any other. A stopped download with
        // no completed one in the registry gives {2, 2, 6}: two items hidden, Stop and "Delete
        // successful".
        to_remove[0] = 1;
        to_remove[1] = IsActiveState(d->state) ? 1 : 2;
        if (DownloadHandler::Top->GetNumOfDownloadsByState(DOWNLOAD_COMPLETED) == 0) {
            to_remove[0] = 2;
            to_remove[2] = 6;
        }
    }
    for (int i = 0; i < 9; ++i) {
        options_items[i].icon = menu_icon(kOptionItems[i].icon);
        options_items[i].text = text_word(lang_text(kOptionItems[i].text));
        options_items[i].flags = 0;
    }
    options_records.softkeys.Label(lang_text(LANG_SELECT), lang_text(LANG_BACK));
    gui_id =
        fw_create_menu(MENU_SMALL, &options_menu, &options_records.header, 0, 9, this, to_remove);
}

void ListOptions::gHook(void *, int cmd) {
    if (cmd == GUI_EVENT_FOCUS)
        fw_keep_idle_away();
    // The menu owns its object: each opening makes a new ListOptions, and this is where it ends.
    if (cmd == GUI_EVENT_DESTROY)
        delete this;
}

void list_options_new_download(GUI *gui) {
    ListOptions *options = OptionsOf(gui);
    OpenNewDownloadDialog();
    CloseOptions(options);
}

void list_options_start_selected(GUI *gui) {
    ListOptions *options = OptionsOf(gui);
    // Starting is handed to fw_run_in_helper with the download and its serial word, while stopping
    // is called directly from the menu procedure.
    if (options->download)
        fw_run_in_helper(_start_download, options->download, options->download->SerialWord());
    CloseOptions(options);
}

void list_options_stop_selected(GUI *gui) {
    ListOptions *options = OptionsOf(gui);
    if (options->download)
        options->download->StopDownload();
    CloseOptions(options);
}

void list_options_info_selected(GUI *gui) {
    ListOptions *options = OptionsOf(gui);
    if (options->download)
        (new Info())->Show(options->download, INFO_MODE_INFO);
    CloseOptions(options);
}

// No test for null here, unlike its neighbours: the item is also offered without a download, and
// Info accepts none in traffic mode.
void list_options_traffic_selected(GUI *gui) {
    ListOptions *options = OptionsOf(gui);
    (new Info())->Show(options->download, INFO_MODE_TRAFFIC);
    CloseOptions(options);
}

void list_options_delete_selected(GUI *gui) {
    ListOptions *options = OptionsOf(gui);
    if (options->download)
        discard_download(options->download);
    CloseOptions(options);
}

void list_options_delete_successfull(GUI *gui) {
    ListOptions *options = OptionsOf(gui);
    // The registry is searched afresh after each removal, so no position or pointer has to survive
    // a deletion. The loop ends only because a discarded download is no longer found as completed;
    // a discard that left it there would repeat forever.
    while (Download *d = DownloadHandler::Top->GetDownloadByState(DOWNLOAD_COMPLETED))
        discard_download(d);
    CloseOptions(options);
}

void list_options_edit_config(GUI *gui) {
    ListOptions *options = OptionsOf(gui);
    OpenFile(successed_config_filename);
    CloseOptions(options);
}

void list_options_show_about(GUI *gui) {
    ListOptions *options = OptionsOf(gui);
    fw_message_box(MSGBOX_STAYS, "Pelkan Downloader\nCompiled:\n" __DATE__ "\n" __TIME__);
    CloseOptions(options);
}

} // namespace pelkan
