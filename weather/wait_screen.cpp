#include "weather/wait_screen.h"

#include "platform/process.h"
#include "platform/text.h"
#include "weather/connection.h"

namespace weather {

RECT Canvas;

namespace {

void DrawWait() {
    WSHDR *ws = fw_ws_alloc(kLogSize);
    fw_ws_printf(ws, "%s", logbuf);
    fw_draw_text(ws, 2, 5, fw_screen_width() - 1, fw_screen_height() - 1, 11, 0,
                 fw_palette_color(0), fw_palette_color(23));
    fw_ws_free(ws);
}

void OnRedraw(GUI *) {
    fw_draw_frame(1, 0, fw_screen_width() - 1, fw_screen_height() - 1, 0, 0, 0, fw_palette_color(0),
                  fw_palette_color(1));
    DrawWait();
}

void onCreate(GUI *gui, fw_malloc_function) {
    gui->state = 1;
}

void onClose(GUI *gui, fw_free_function) {
    gui->state = 0;
}

void onFocus(GUI *gui, fw_malloc_function, fw_free_function) {
    gui->state = 2;
    fw_keep_idle_away();
}

void onUnfocus(GUI *gui, fw_free_function) {
    if (gui->state == 2)
        gui->state = 1;
}

int OnKey(GUI *, GUI_MSG *msg) {
    fw_redraw_now();
    return msg->gbsmsg->msg == KEY_PRESS && msg->gbsmsg->submess == KEY_SOFT_RIGHT ? 1 : 0;
}

void onDestroy(GUI *gui, fw_free_function free_function) {
    kill_data(gui, free_function);
}

int method8() {
    return 0;
}

int method9() {
    return 0;
}

} // namespace

const GUI_METHODS gui_methods = {
    OnRedraw, onCreate,  onClose, onFocus, onUnfocus, OnKey,
    nullptr,  onDestroy, method8, method9, nullptr,
};

void kill_data(void *p, fw_free_function free_function) {
    free_function(p);
}

} // namespace weather
