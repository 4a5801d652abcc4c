/*
 * Connects a GUI object of the program to the firmware's callbacks. Create fills the record,
 * points it at the constant callback table and registers it. The callbacks then find the object
 * through AbstractGUI::Of and call its virtual methods. Those for create, close and focus changes
 * set the state byte first, so the virtual method already sees the new state.
 */
#include "ui/abstract_gui.h"

#include "platform/memory.h"

#include <string.h>

namespace pelkan {

namespace {

void gui_onredraw(GUI *gui) {
    AbstractGUI::Of(gui)->onRedraw();
}

void gui_oncreate(GUI *gui, fw_malloc_function) {
    gui->state = GUI_STATE_CREATED;
    AbstractGUI::Of(gui)->onCreate();
}

void gui_onclose(GUI *gui, fw_free_function) {
    // Written before the call because onClose deletes the object, and the record lies inside it.
    gui->state = GUI_STATE_CLOSED;
    AbstractGUI::Of(gui)->onClose();
}

void gui_onfocus(GUI *gui, fw_malloc_function, fw_free_function) {
    gui->state = GUI_STATE_FOCUSED;
    AbstractGUI::Of(gui)->onFocus();
}

void gui_onunfocus(GUI *gui, fw_free_function) {
    // Losing a focus that was not held changes nothing and is not reported.
    if (gui->state != GUI_STATE_FOCUSED)
        return;
    gui->state = GUI_STATE_CREATED;
    AbstractGUI::Of(gui)->onUnFocus();
}

int gui_onkey(GUI *gui, GUI_MSG *msg) {
    return AbstractGUI::Of(gui)->onKey(static_cast<char>(msg->gbsmsg->submess & 0xFF),
                                       msg->gbsmsg->msg, static_cast<short>(msg->keys));
}

// The object is gone by now: it deleted itself when it was closed.
void gui_ondestroy(GUI *, fw_free_function) {}

int gui_method8() {
    return 0;
}

int gui_method9() {
    return 0;
}

const GUI_METHODS gui_methods = {gui_onredraw,  gui_oncreate, gui_onclose, gui_onfocus,
                                 gui_onunfocus, gui_onkey,    nullptr,     gui_ondestroy,
                                 gui_method8,   gui_method9,  nullptr};

} // namespace

AbstractGUI::AbstractGUI() : gui_id(0) {
    memset(&gui, 0, sizeof gui);
    // The corners are inclusive: a screen 240 wide gives 0 to 239.
    fw_store_rect(&canvas, 0, 0, fw_screen_width() - 1, fw_screen_height() - 1);
}

AbstractGUI::~AbstractGUI() {
    if (gui_id != 0)
        Close();
}

void AbstractGUI::Create() {
    memset(&gui, 0, sizeof gui);
    gui.canvas = &canvas;
    gui.methods = &gui_methods;
    gui.item_list_free = fw_free_address();
    gui.flags = 0;
    gui_id = fw_create_gui(&gui);
}

void AbstractGUI::Close() {
    if (gui_id != 0)
        fw_close_gui(gui_id, GUI_CLOSE_QUIETLY);
}

} // namespace pelkan
