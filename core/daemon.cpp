#include "core/daemon.h"

#include "common/config.h"
#include "common/hooks.h"
#include "common/lang_pack.h"
#include "common/log.h"
#include "common/notify.h"
#include "common/text_helpers.h"
#include "core/dialog.h"
#include "core/image.h"
#include "download/download.h"
#include "download/download_handler.h"
#include "net/dnr.h"
#include "platform/platform.h"
#include "ui/info.h"
#include "ui/log_widget.h"

#include <stdio.h>
#include <string.h>

namespace pelkan {

PelkanDaemon *daemon = nullptr;

namespace {

void kill_data(void *image, fw_free_function free_function) {
    free_function(image);
}

// The null checks come first because requests meant for others pass through here too. The
// comparison folds case, so "pelkand" also matches.
bool AddressedToUs(const IPC_REQ *request) {
    return request != nullptr && request->name_to != nullptr &&
           stricmp(request->name_to, PELKAN_IPC_NAME) == 0;
}

} // namespace

PelkanDaemon::PelkanDaemon() {
    repaint_log_hook = repaint_log_viewer;
    object_gone_hook = screens_let_go;
    lang = new LangPack();
    icons = new IconPack();
    downloads = new DownloadHandler();
    resolvers = new DNRHandler();
    // This makes only the object; its process is created by the first Show.
    dialog = new PelkanDialog();
    memset(&ipc, 0, sizeof ipc);
    instance.instance_id = 0;
    instance.instance_flag = 0;
}

PelkanDaemon::~PelkanDaemon() {
    // No vibration callback may run once the program is gone.
    fw_delete_timer(&VibraTimer);
    delete lang;
    delete icons;
    delete dialog;
    delete resolvers;
    delete downloads;
    // The hooks stay set while the members are deleted, and are cleared before the image holding
    // their targets is freed.
    repaint_log_hook = nullptr;
    object_gone_hook = nullptr;
    // Nulling the pointer makes MessageToHelper drop events that were queued for this object.
    if (daemon == this)
        daemon = nullptr;
    // Must stay the last step, as it schedules the freeing of the code that is running here.
    fw_run_in_helper(Killer, nullptr, nullptr);
}

void PelkanDaemon::SendInstanceMessage(INSTANCE_FLAG flag) {
    ipc.name_to = PELKAN_IPC_NAME;
    ipc.name_from = PELKAN_IPC_NAME;
    // The message points at ipc, which points at instance, so both are members: locals would
    // vanish when this returns. A later send overwrites both.
    ipc.data = &instance;
    instance.instance_id = id;
    instance.instance_flag = flag;
    fw_send_message(MMI_TASK_ID, MSG_IPC, IPC_SINGLE_INSTANCE, &ipc, nullptr);
}

void PelkanDaemon::onCreate() {
    SetName(const_cast<char *>(PELKAN_IPC_NAME));
    SendInstanceMessage(INSTANCE_ANNOUNCE);
}

int PelkanDaemon::onMessage(GBS_MSG *msg) {
    if (msg->msg == MSG_IPC) {
        const IPC_REQ *request = static_cast<const IPC_REQ *>(msg->data0);
        if (AddressedToUs(request))
            ProcessIPC(request->name_from, msg->submess, request->data);
    }
    if (msg->msg == MSG_NETWORK_EVENT) {
        // The helper works after this handler has returned, so it gets its own copy. A shallow
        // copy is enough, as a network event carries plain numbers in data0 and data1.
        GBS_MSG *copy = static_cast<GBS_MSG *>(fw_malloc(sizeof(GBS_MSG)));
        memcpy(copy, msg, sizeof(GBS_MSG));
        fw_run_in_helper(MessageToHelper, this, copy);
    }
    // Here data0 is the path of the changed configuration; only the one this program loaded
    // counts. The configuration is read again before the icons are set up from it.
    if (msg->msg == MSG_RECONFIGURE && msg->data0 != nullptr &&
        stricmp(static_cast<const char *>(msg->data0), successed_config_filename) == 0) {
        InitConfig();
        icons->Setup();
    }
    DrawIdleIcon();
    return 1;
}

// Nothing may use the object after the delete; csm_onclose goes on with the descriptor alone.
void PelkanDaemon::onClose() {
    dialog->Close();
    delete this;
}

// Suppose instance 100 runs and 200 starts. 200 announces itself; 100 sees a foreign id, replies
// with 100 and shows its list; 200 gets that reply and closes.
void PelkanDaemon::ProcessIPC(char const *, int submess, void *data) {
    if (submess == IPC_SINGLE_INSTANCE) {
        if (data == nullptr)
            return;
        const INSTANCE_PAYLOAD *payload = static_cast<const INSTANCE_PAYLOAD *>(data);
        // A sender also receives its own message; without this check an instance would answer its
        // own announcement or close on its own reply.
        if (payload->instance_id == id)
            return;
        if (payload->instance_flag == INSTANCE_ANNOUNCE) {
            SendInstanceMessage(INSTANCE_REPLY);
            dialog->Show(nullptr);
        } else if (payload->instance_flag == INSTANCE_REPLY) {
            Close();
        }
        return;
    }
    if (submess == IPC_URL_HANDOVER)
        dialog->Show(static_cast<char *>(data));
}

void MessageToHelper(void *daemon_object, void *message_copy) {
    GBS_MSG *msg = static_cast<GBS_MSG *>(message_copy);
    // An event queued before the daemon went has nobody left to reach.
    if (daemon_object == daemon)
        static_cast<PelkanDaemon *>(daemon_object)->onMessageHelper(msg);
    // Freed on both paths, since onMessage gave the copy away.
    fw_free(msg);
}

void PelkanDaemon::onMessageHelper(GBS_MSG *msg) {
    int event = static_cast<int>(reinterpret_cast<intptr_t>(msg->data0));
    // For a finished name lookup this is the request id; for other events it is the socket handle.
    int value = static_cast<int>(reinterpret_cast<intptr_t>(msg->data1));
    if (event == NET_EVENT_DNR_READY)
        ProcessDNR(value);
    else
        ProcessSocket(value, event);
}

void PelkanDaemon::ProcessSocket(int handle, int event) {
    Download *download = downloads->GetDownloadbyID(handle);
    // An event may arrive for a socket that no download holds any more; it is ignored.
    if (download == nullptr)
        return;
    switch (event) {
    case NET_EVENT_BUFFER_FREE:
    case NET_EVENT_BUFFER_FREE_ALT:
        download->log->Print("Socket buffer free", CLR_SOCKET);
        download->Send(nullptr, 0);
        break;
    case NET_EVENT_DATA:
        download->onDataRead();
        break;
    case NET_EVENT_CONNECTED:
        download->log->Print(lang_text(LANG_SOCKET_CONNECTED), CLR_SOCKET);
        download->onConnected();
        break;
    case NET_EVENT_CLOSED:
        download->log->Print(lang_text(LANG_SOCKET_CLOSED), CLR_SOCKET);
        // Dropped before onClose, so that handler already finds the download without a socket. A
        // remote close leaves the handle as it is.
        download->handle = -1;
        download->onClose();
        break;
    case NET_EVENT_REMOTE_CLOSED:
        download->log->Print(lang_text(LANG_SOCKET_REMOTE_CLOSED), CLR_SOCKET);
        download->onRemoteClose();
        break;
    default: {
        char line[64];
        // Unknown events are only logged: event 0x12 on socket 5 gives "Socket 5: [0x12]".
        snprintf(line, sizeof line, "Socket %d: [0x%X]", handle, static_cast<unsigned>(event));
        download->log->Print(line, CLR_SOCKET);
        break;
    }
    }
}

void PelkanDaemon::ProcessDNR(int request_id) {
    DNR *request = resolvers->GetDNR(request_id);
    if (request)
        request->SendReq();
}

void PelkanDaemon::DrawIdleIcon() {
    if (CFG_SHOW_IDLE_ICON == 0)
        return;
    // The idle screen's record is longer than a program's: its GUI follows the common part.
    auto *idle = reinterpret_cast<IDLE_CSM *>(fw_find_process(fw_process_root()->idle_process_id));
    if (idle == nullptr)
        return;
    // Without this check the icon would be painted over whatever screen covers the idle one.
    if (!fw_gui_is_top(idle->gui_id))
        return;
    GUI *top = fw_top_gui();
    if (top == nullptr)
        return;
    GUI_ITEM_DATA *data = static_cast<GUI_ITEM_DATA *>(fw_gui_item_data(top, 2));
    if (data == nullptr)
        return;
    const char *icon =
        downloads->IsAnyDownloadActive() ? icon_path(ICON_DOWNLOADING) : icon_path(ICON_LOGO);
    int x = CFG_IDLE_ICON_X;
    int y = CFG_IDLE_ICON_Y;
    int width = fw_image_width(icon);
    int height = fw_image_height(icon);
    // The background is repainted first so that the previous icon does not show through. At
    // position 10, 20 a 16 by 16 icon covers the area up to 26, 36.
    fw_draw_canvas(data->canvas, x, y, x + width, y + height, CANVAS_SHOW_AT_ONCE);
    fw_draw_image(x, y, icon);
}

void Killer(void *, void *) {
    kill_data(ELF_BEGIN, fw_free_address());
}

void addIconBar(short *icons) {
    if (CFG_SHOW_TRAY_ICON == 0)
        return;
    // The daemon pointer is null once the daemon is destroyed; the tray then gets the inactive
    // icon.
    bool active = daemon != nullptr && daemon->downloads->IsAnyDownloadActive();
    fw_add_iconbar_icon(icons, active ? TRAY_ICON_ON : TRAY_ICON_OFF);
}

} // namespace pelkan
