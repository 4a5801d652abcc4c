// The GUI services: which GUI is on top, its item data, and redrawing it.
#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "platform/gui.h"

using phone::CurrentPhone;

extern "C" {

int fw_gui_is_top(int gui_id) {
    phone::Gui *top = CurrentPhone().guis().Top();
    return top != nullptr && gui_id != 0 && top->id() == gui_id ? 1 : 0;
}

GUI *fw_top_gui(void) {
    phone::Gui *top = CurrentPhone().guis().Top();
    return top ? top->handle() : nullptr;
}

void *fw_gui_item_data(GUI *gui, int item) {
    phone::Gui *found = CurrentPhone().guis().FindByHandle(gui);
    return found ? found->ItemData(item) : nullptr;
}

void fw_redraw_screen(void) {
    if (phone::Gui *top = CurrentPhone().guis().Top()) {
        top->RedrawAsked();
        CurrentPhone().gui_controller().RequestPaint();
    }
}

} // extern "C"
