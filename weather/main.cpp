// The program's entry and its one process: the wait screen and the connection start with the
// process, the network events drive the connection, and the parsed answer opens the dialog.
#include "platform/gui.h"
#include "platform/memory.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/text.h"
#include "weather/config.h"
#include "weather/connection.h"
#include "weather/forecast.h"
#include "weather/parser.h"
#include "weather/wait_screen.h"

#include <string.h>

// The linker places the image's ELF header at its first address: freeing it unloads the image.
extern "C" char __ehdr_start[];

namespace weather {

namespace {

// The process record: the firmware's, then the wait screen's GUI id.
struct MAIN_CSM {
    CSM_RAM csm;
    int gui_id;
};
// On the phone, the 44 bytes the descriptor asks the firmware for.
static_assert(sizeof(void *) != 4 || sizeof(MAIN_CSM) == 44);

const int minus11 = -11;
uint16_t maincsm_name_body[140];

void maincsm_oncreate(CSM_RAM *data);
int maincsm_onmessage(CSM_RAM *data, GBS_MSG *msg);
void maincsm_onclose(CSM_RAM *data);

CSM_DESC MAINCSM = {
    maincsm_onmessage,
    maincsm_oncreate,
    {0, 0, 0, 0},
    maincsm_onclose,
    sizeof(MAIN_CSM),
    1,
    &minus11,
    {maincsm_name_body, WSHDR_MARKER1, WSHDR_MARKER2, 0, 139, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    nullptr,
    nullptr,
};

void UpdateCSMname() {
    fw_ws_printf(&MAINCSM.name, "Weather Forecast");
}

void ElfKiller(void *, void *) {
    kill_data(__ehdr_start, fw_free_address());
}

void Parsing() {
    AddToLog("Parsing\n");
    fw_repaint();
    // The text ends after the last byte received, whatever an earlier attempt left behind it.
    buf[pbuf] = '\0';
    weath_count = ParseAnswer(buf, &town, weath);
    ShowWeather();
}

void maincsm_oncreate(CSM_RAM *data) {
    MAIN_CSM *csm = reinterpret_cast<MAIN_CSM *>(data);
    auto *gui = static_cast<GUI *>(fw_malloc(sizeof(GUI)));
    memset(gui, 0, sizeof *gui);
    fw_store_rect(&Canvas, 0, 0, fw_screen_width() - 1, fw_screen_height() - 1);
    gui->canvas = &Canvas;
    gui->methods = &gui_methods;
    gui->item_list_free = fw_free_address();
    csm->gui_id = fw_create_gui(gui);
    csm->csm.state = 0;
    csm->csm.unk1 = 0;
    fw_run_in_helper(create_connect, nullptr, nullptr);
    ews = fw_ws_alloc(16384);
}

void OnNetworkEvent(int event) {
    CONNECT_STATE s = connect_state;
    switch (event) {
    case NET_EVENT_CONNECTED:
        if (s == CONNECT_CONNECTING) {
            AddToLog("Connected\n");
            fw_repaint();
            fw_run_in_helper(send_req, nullptr, nullptr);
        } else {
            AddToLog("Error, try again..\n");
            fw_run_in_helper(create_connect, nullptr, nullptr);
        }
        fw_repaint();
        break;
    case NET_EVENT_DATA:
        if (s == CONNECT_RECEIVING) {
            AddToLog("Reading\n");
            fw_repaint();
            fw_run_in_helper(get_answer, nullptr, nullptr);
        } else {
            AddToLog("Error, try again..\n");
            fw_run_in_helper(create_connect, nullptr, nullptr);
        }
        fw_repaint();
        break;
    case NET_EVENT_REMOTE_CLOSED:
        if (s != CONNECT_NONE)
            fw_run_in_helper(end_socket, nullptr, nullptr);
        break;
    case NET_EVENT_CLOSED:
        if (s != CONNECT_NONE)
            fw_run_in_helper(end_socket, nullptr, nullptr);
        AddToLog("Receiving\n");
        fw_repaint();
        connect_state = CONNECT_PARSED;
        Parsing();
        sock = -1;
        break;
    }
}

int maincsm_onmessage(CSM_RAM *data, GBS_MSG *msg) {
    MAIN_CSM *csm = reinterpret_cast<MAIN_CSM *>(data);
    if (msg->msg == MSG_GUI_DESTROYED &&
        static_cast<int>(reinterpret_cast<intptr_t>(msg->data0)) == csm->gui_id)
        csm->csm.state = CSM_STATE_CLOSE;
    if (msg->msg == MSG_NETWORK_EVENT && sock >= 0 &&
        static_cast<int>(reinterpret_cast<intptr_t>(msg->data1)) == sock)
        OnNetworkEvent(static_cast<int>(reinterpret_cast<intptr_t>(msg->data0)));
    return 1;
}

void maincsm_onclose(CSM_RAM *) {
    free_ICONS();
    fw_ws_free(ews);
    ews = nullptr;
    // Leaving while the answer is still coming: its socket closes before the image goes.
    if (sock >= 0)
        fw_run_in_helper(end_socket, nullptr, nullptr);
    fw_run_in_helper(ElfKiller, nullptr, nullptr);
}

} // namespace

} // namespace weather

extern "C" __attribute__((visibility("default"))) int main() {
    using namespace weather;
    InitConfig();
    if (TID == 0) {
        fw_lock_scheduler();
        fw_message_box(MSGBOX_ERROR, "Please setup Town ID!");
        fw_unlock_scheduler();
        return 0;
    }
    setup_ICONS();
    UpdateCSMname();
    unsigned char scratch[44];
    memset(scratch, 0, sizeof scratch);
    fw_lock_scheduler();
    MAINCSM_ID = fw_create_process(&MAINCSM, scratch, 0);
    fw_unlock_scheduler();
    return 0;
}
