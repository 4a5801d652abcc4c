#include "core/dialog.h"

#include "common/hooks.h"
#include "common/text_helpers.h"
#include "core/ipc.h"
#include "platform/platform.h"
#include "ui/list.h"
#include "ui/url_input.h"

#include <string.h>

namespace pelkan {

// Set when a process is created and cleared only by the destructor, so it can be non-null with no
// process running. Users therefore rely on the checks of id and gui_id.
PelkanDialog *PelkanDialog::Active = nullptr;

namespace {
const char kTaskManagerName[] = "XTask";
} // namespace

namespace {

void RefreshActiveList() {
    if (PelkanDialog::Active)
        PelkanDialog::Active->RefreshList();
}

void CloseActiveDialog() {
    if (PelkanDialog::Active)
        PelkanDialog::Active->Close();
}

} // namespace

PelkanDialog::PelkanDialog() : url(nullptr), referer(nullptr) {
    list = new List();
    downloads_changed_hook = RefreshActiveList;
    close_dialog_hook = CloseActiveDialog;
    memset(&raise_ipc, 0, sizeof raise_ipc);
    memset(&refresh_ipc, 0, sizeof refresh_ipc);
    memset(&open_ipc, 0, sizeof open_ipc);
}

PelkanDialog::~PelkanDialog() {
    fw_free(url);
    fw_free(referer);
    delete list;
    if (Active == this)
        Active = nullptr;
    downloads_changed_hook = nullptr;
    close_dialog_hook = nullptr;
}

void PelkanDialog::Show(char *new_url) {
    if (id != 0) {
        raise_ipc.name_to = kTaskManagerName;
        raise_ipc.name_from = PELKAN_IPC_NAME;
        // The process id itself travels in the pointer field, not an address.
        raise_ipc.data = reinterpret_cast<void *>(static_cast<intptr_t>(id));
        fw_send_message(MMI_TASK_ID, MSG_IPC, IPC_RAISE, &raise_ipc, nullptr);
    } else {
        Create();
    }
    if (new_url == nullptr)
        return;
    // A URL still waiting is replaced by the newer one. The argument must not be the stored url,
    // which is freed before the copy is made.
    fw_free(url);
    fw_free(referer);
    url = nullptr;
    referer = nullptr;
    size_t length = strlen(new_url);
    url = static_cast<char *>(fw_malloc(length + 1));
    memcpy(url, new_url, length + 1);
    // The referer follows the URL's terminator; the comparison stops at the first byte that
    // differs, so a sender that ends its texts with a second NUL is never read past.
    const char *after = new_url + length + 1;
    if (strncmp(after, "http", 4) == 0)
        referer = copy_text(after);
    // The process opens the dialog on a message of its own, to it alone: no other message need
    // ever come. A process just created handles it after its create handler has shown the list.
    open_ipc.name_to = PELKAN_IPC_NAME;
    open_ipc.name_from = PELKAN_IPC_NAME;
    open_ipc.data = nullptr;
    fw_send_message(id, MSG_IPC, IPC_OPEN_URL, &open_ipc, nullptr);
}

void PelkanDialog::Close() {
    if (id != 0)
        fw_close_process(id);
}

void PelkanDialog::onCreate() {
    Active = this;
    SetName(const_cast<char *>("Pelkan"));
    list->Show();
}

namespace {

// The message type is tested before the request is read, because in other messages data0 may be a
// plain number, such as a GUI id.
bool AddressedToPelkan(const GBS_MSG *msg) {
    const IPC_REQ *request = static_cast<const IPC_REQ *>(msg->data0);
    return msg->msg == MSG_IPC && request != nullptr && request->name_to != nullptr &&
           stricmp(request->name_to, PELKAN_IPC_NAME) == 0;
}

} // namespace

int PelkanDialog::onMessage(GBS_MSG *msg) {
    if (msg->msg == MSG_GUI_DESTROYED &&
        static_cast<int>(reinterpret_cast<intptr_t>(msg->data0)) == list->gui_id &&
        list->gui_id != 0) {
        record->state = CSM_STATE_CLOSE;
        // Cleared at once, so that RefreshList and the refresh branch below leave the vanished
        // list alone.
        list->gui_id = 0;
        fw_close_process(id);
    }
    if (msg->submess == IPC_REFRESH_LIST && AddressedToPelkan(msg) && list->gui_id != 0 &&
        fw_gui_is_top(list->gui_id))
        fw_redraw_screen();
    if (msg->submess == IPC_OPEN_URL && AddressedToPelkan(msg) && url != nullptr) {
        URLInput *input = new URLInput();
        input->Show(url, referer);
        // Both texts go right after Show, so the input screen must not hold on to these pointers.
        // With url null, a second queued IPC_OPEN_URL does nothing.
        fw_free(url);
        fw_free(referer);
        url = nullptr;
        referer = nullptr;
    }
    return 1;
}

void PelkanDialog::onClose() {}

void PelkanDialog::RefreshList() {
    if (list->gui_id == 0 || !fw_gui_is_top(list->gui_id))
        return;
    // The redraw is left to the dialog's own message handler, which checks again that the list is
    // on top, since that may change before the message arrives.
    refresh_ipc.name_to = PELKAN_IPC_NAME;
    refresh_ipc.name_from = PELKAN_IPC_NAME;
    refresh_ipc.data = nullptr;
    fw_send_message(MMI_TASK_ID, MSG_IPC, IPC_REFRESH_LIST, &refresh_ipc, nullptr);
}

} // namespace pelkan
