/*
 * Shows one download's state, URL, folder and sizes in an input dialog, or the traffic counters,
 * and writes an edited URL or folder back into the download. Show fills the controls and chains
 * the object into Open; from then on the dialog's hooks drive it, with onKey handing the typed
 * texts to Apply and gHook deleting the object. When a download goes away, screens_let_go clears
 * the pointers to it kept here and closes its info screens. The dialog records are shared by both
 * modes, so Show sets them again at each opening.
 */
#include "ui/info.h"

#include "common/lang_pack.h"
#include "common/text_helpers.h"
#include "download/download.h"
#include "http/http_message.h"
#include "net/socket.h"
#include "platform/platform.h"
#include "ui/log_widget.h"
#include "ui/placing.h"
#include "ui/screen_records.h"
#include "ui/url_input.h"

#include <string.h>

namespace pelkan {

// Objects enter in Show and leave in the destructor; LetGo walks the chain to find the screens
// that hold a given download.
constinit Info::OpenScreens Info::Open;

namespace {

// The length limit of the URL and folder fields; the string buffer in Show is one larger, 512.
constexpr int FIELD_LENGTH = 511;

constinit DialogRecords info_records(info_onkey, info_ghook);

// A caption or a read-only value, as long as its text.
int AddText(void *queue, WSHDR *ws, int type, const char *text) {
    ascii2ws(ws, text);
    return add_control(queue, type, ws, fw_ws_length(ws));
}

// A read-only value already in `ws`.
int AddValue(void *queue, WSHDR *ws) {
    return add_control(queue, EDIT_TYPE_VALUE, ws, fw_ws_length(ws));
}

// A state not named here reads as waiting, the same fallback the list uses for its rows.
const char *StateText(int state) {
    switch (state) {
    case DOWNLOAD_ERROR:
        return lang_text(LANG_ERROR);
    case DOWNLOAD_CONNECTING:
        return lang_text(LANG_CONNECTING);
    case DOWNLOAD_GETTING_INFO:
        return lang_text(LANG_GETTING_INFO);
    case DOWNLOAD_DOWNLOADING:
        return lang_text(LANG_DOWNLOADING);
    case DOWNLOAD_COMPLETED:
        return lang_text(LANG_COMPLETED);
    case DOWNLOAD_STOPPED:
        return lang_text(LANG_STOPPED);
    default:
        return lang_text(LANG_WAITING);
    }
}

// loaded x 100 / total, truncated, in 64 bits so that no 32-bit size overflows it; a count past
// the total (a file that grew on the server) is a whole file, not more.
int Percentage(unsigned int loaded, unsigned int total) {
    // Without a total there is nothing to divide by, so the share is 0. For 50,000,000 of
    // 80,000,000 bytes the product is 5,000,000,000, past the 32-bit limit of 4,294,967,295, and
    // the result is 62.
    if (total == 0)
        return 0;
    unsigned long long share = static_cast<unsigned long long>(loaded) * 100 / total;
    return share > 100 ? 100 : static_cast<int>(share);
}

// Whether the text differs from the download's field (none counts as empty).
bool Differs(const char *field, const char *text) {
    return strcmp(field ? field : "", text) != 0;
}

} // namespace

Info::Info()
    : mode(INFO_MODE_INFO), gui_id(0), url_item(0), folder_item(0), open_item(-1),
      download(nullptr), next_open(nullptr) {}

// Leaving the chain here keeps LetGo from reaching an object that no longer exists.
Info::~Info() {
    Open.Remove(this);
}

void Info::Show(Download *d, InfoMode shown_mode) {
    mode = shown_mode;
    download = d;
    open_item = -1;
    // One buffer serves the controls in turn: each text overwrites the one before it, once that
    // one's control has been added.
    WSHDR *ws = fw_ws_alloc(512);
    void *queue = fw_control_queue_new(fw_malloc_address(), fw_free_address());
    if (mode == INFO_MODE_INFO) {
        AddText(queue, ws, EDIT_TYPE_CAPTION, lang_text(LANG_DOWNLOAD_STATE));
        AddText(queue, ws, EDIT_TYPE_VALUE, StateText(d->state));
        AddText(queue, ws, EDIT_TYPE_CAPTION, "URL:");
        // The URL is converted from UTF-8 and the folder with fw_str_to_ws; onKey reads them back
        // with control_utf8 and control_text. Each pair has to match, or Apply could find a
        // difference where the user edited nothing and stop the download.
        fw_utf8_to_ws(ws, d->url ? d->url : "", FIELD_LENGTH);
        url_item = add_control(queue, EDIT_TYPE_TEXT, ws, FIELD_LENGTH);
        AddText(queue, ws, EDIT_TYPE_CAPTION, lang_text(LANG_DOWNLOAD_TO));
        fw_str_to_ws(ws, d->save_to ? d->save_to : "", FIELD_LENGTH);
        folder_item = add_control(queue, EDIT_TYPE_TEXT, ws, FIELD_LENGTH);
        AddText(queue, ws, EDIT_TYPE_CAPTION, lang_text(LANG_FILE_SIZE));
        // A size of 0 is shown as unknown, and the loaded bytes further down then go without a
        // percentage.
        if (d->size == 0)
            ascii2ws(ws, lang_text(LANG_UNKNOWN));
        else
            wsprintf_bytes(ws, d->size);
        AddValue(queue, ws);
        AddText(queue, ws, EDIT_TYPE_CAPTION, lang_text(LANG_LOADED_SIZE));
        if (d->size != 0)
            wsprintf_bytes(ws, d->downloaded, d->size);
        else
            wsprintf_bytes(ws, d->downloaded);
        AddValue(queue, ws);
        if (d->state == DOWNLOAD_COMPLETED) {
            ascii2ws(ws, lang_text(LANG_OPEN_FILE));
            open_item = add_control(queue, EDIT_TYPE_ENTRY, ws, fw_ws_length(ws));
        }
    } else {
        // The options menu can open this mode with no entry under the cursor; only the program's
        // totals are then shown.
        if (d) {
            AddText(queue, ws, EDIT_TYPE_CAPTION, lang_text(LANG_SENT));
            wsprintf_bytes(ws, d->sent);
            AddValue(queue, ws);
            AddText(queue, ws, EDIT_TYPE_CAPTION, lang_text(LANG_RECEIVED));
            wsprintf_bytes(ws, d->received);
            AddValue(queue, ws);
        }
        AddText(queue, ws, EDIT_TYPE_CAPTION, lang_text(LANG_TOTAL_SENT));
        wsprintf_bytes(ws, Socket::GlobalTx);
        AddValue(queue, ws);
        AddText(queue, ws, EDIT_TYPE_CAPTION, lang_text(LANG_TOTAL_RECEIVED));
        wsprintf_bytes(ws, Socket::GlobalRx);
        AddValue(queue, ws);
    }
    fw_ws_free(ws);
    if (mode == INFO_MODE_INFO)
        patch_header(&info_records.header, menu_icon(ICON_GET_INFO),
                     text_word(lang_text(LANG_INFO)));
    else
        patch_header(&info_records.header, menu_icon(ICON_TRAFFIC),
                     text_word(lang_text(LANG_TRAFFIC)));
    patch_input(&info_records.desc);
    info_records.softkeys.Label(lang_text(LANG_CANCEL), kOkLabel);
    info_records.ok.label = text_word(kOkLabel);
    // Chained while gui_id is still 0; LetGo tests for that and closes only a dialog that already
    // has its id.
    Open.PushFront(this);
    gui_id = fw_create_input_dialog(&info_records.desc, &info_records.header, queue,
                                    DIALOG_FREES_QUEUE, this);
}

// Returns 1 for Cancel and for an accepted OK, -1 for an Enter used up by the field options or by
// "Open file", and 0 otherwise, which includes an OK refused because a field is empty.
int Info::onKey(GUI *gui, GUI_MSG *msg) {
    if (mode == INFO_MODE_TRAFFIC)
        return 0;
    // The download went away while the screen was closing: nothing is left to change.
    if (download == nullptr)
        return msg->keys == SOFTKEY_CANCEL || msg->keys == SOFTKEY_OK ? 1 : 0;
    if (msg->keys == SOFTKEY_CANCEL)
        return 1;
    if (msg->keys == SOFTKEY_OK) {
        char *new_url = control_utf8(gui, url_item);
        if (new_url == nullptr) {
            fw_show_message(MESSAGE_AS_ERROR, lang_text(LANG_ENTER_URL));
            return 0;
        }
        // new_url is owned from here on, so a refusal has to free it; once both texts exist, Apply
        // takes them over.
        char *new_folder = control_text(gui, folder_item);
        if (new_folder == nullptr) {
            fw_show_message(MESSAGE_AS_ERROR, lang_text(LANG_ENTER_DOWNLOADS_FOLDER));
            fw_free(new_url);
            return 0;
        }
        Apply(new_url, new_folder);
        return 1;
    }
    if (msg->gbsmsg->msg == KEY_PRESS && msg->gbsmsg->submess == KEY_ENTER) {
        int focused = fw_dialog_focused_position(gui);
        if (offer_field_options(gui, focused, url_item, folder_item))
            return -1;
        if (open_item != -1 && focused == open_item) {
            if (download->full_name)
                OpenFile(download->full_name);
            return -1;
        }
    }
    return 0;
}

// The differences are taken first, because the later steps replace the old values they are
// measured against. Each incoming text ends up either held by the download or freed. With only the
// folder changed, the old folder and the new URL text are freed and Retarget runs once; with
// nothing changed, both new texts are freed and the download is left as it was.
void Info::Apply(char *new_url, char *new_folder) {
    Download *d = download;
    bool folder_changed = Differs(d->save_to, new_folder);
    bool url_changed = Differs(d->url, new_url);
    // Whatever it was, the download now holds nothing of what it names: it is stopped, with no
    // sizes, until it is started again; an entry still "Completed" or "Error" would speak of a
    // file it no longer names. The stop also saves the queue with the new values.
    if (folder_changed || url_changed)
        d->StopDownload();
    if (folder_changed) {
        fw_free(d->save_to);
        d->save_to = new_folder;
    } else {
        fw_free(new_folder);
    }
    if (url_changed) {
        d->TakeURL(new_url);
    } else {
        fw_free(new_url);
    }
    if (folder_changed || url_changed)
        d->Retarget();
}

void Info::gHook(GUI *gui, int cmd) {
    if (cmd == GUI_EVENT_FOCUS)
        fw_keep_idle_away();
    if (cmd == GUI_EVENT_DESTROY) {
        // The object is gone after this, so the branch returns before `mode` can be read below.
        delete this;
        return;
    }
    if (cmd == GUI_EVENT_REDRAW && mode == INFO_MODE_INFO) {
        if (info_records.cancel.label == TEXT_NONE)
            info_records.cancel.label = text_word(lang_text(LANG_CANCEL));
        int focused = fw_dialog_focused_position(gui);
        // ClearStays is asked only while one of the two editable fields has the focus; on the
        // other controls the argument is false.
        info_records.PutOkCancel(gui, (focused == url_item || focused == folder_item) &&
                                          ClearStays(gui));
    }
}

// The unit follows n, truncated, with the next smaller unit in brackets: 1536 gives "1 Kb (1536
// b)" and 5767168 gives "5 Mb (5632 Kb)".
void Info::wsprintf_bytes(WSHDR *ws, unsigned int n) {
    if (n < 1024)
        fw_ws_printf(ws, "%u b", n);
    else if (n < 1048576)
        fw_ws_printf(ws, "%u Kb (%u b)", n / 1024, n);
    else
        fw_ws_printf(ws, "%u Mb (%u Kb)", n / 1048576, n / 1024);
}

// The unit follows the loaded bytes, not the total: 1536 of 3072 gives "1 Kb (1536 b, 50%)".
void Info::wsprintf_bytes(WSHDR *ws, unsigned int loaded, unsigned int total) {
    int percentage = Percentage(loaded, total);
    if (loaded < 1024)
        fw_ws_printf(ws, "%u b (%d%%)", loaded, percentage);
    else if (loaded < 1048576)
        fw_ws_printf(ws, "%u Kb (%u b, %d%%)", loaded / 1024, loaded, percentage);
    else
        fw_ws_printf(ws, "%u Mb (%u Kb, %d%%)", loaded / 1048576, loaded / 1024, percentage);
}

// Compares addresses only, so `object` is not dereferenced and may belong to something other than
// a download. Several screens can show the same download, so the walk goes on after a match.
void Info::LetGo(const void *object) {
    for (Info *info = Open.First(); info; info = Open.Next(info)) {
        if (info->download == nullptr || info->download != object)
            continue;
        // Cleared before the close is requested, so that a key arriving in between finds no
        // download in onKey.
        info->download = nullptr;
        // The info screen would write into the download; the traffic screen shows a snapshot
        // and needs nothing of it any more.
        if (info->mode == INFO_MODE_INFO && info->gui_id != 0)
            fw_close_gui(info->gui_id, GUI_CLOSE_AS_USER);
    }
}

// The caller need not say which kind of object is going: the address is offered to the info
// screens and to the open log alike.
void screens_let_go(const void *object) {
    Info::LetGo(object);
    if (LogWidget::Active)
        LogWidget::Active->LetGo(object);
}

} // namespace pelkan
