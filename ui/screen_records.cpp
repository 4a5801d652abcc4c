#include "ui/screen_records.h"

#include "platform/platform.h"

namespace pelkan {

void DialogRecords::PutOkCancel(void *gui, bool clear_stays) {
    fw_dialog_set_softkey(gui, &ok, SOFTKEY_POSITION_LEFT);
    if (!clear_stays)
        fw_dialog_set_softkey(gui, &cancel, SOFTKEY_POSITION_RIGHT);
}

bool ClearStays(void *gui) {
    EDITCONTROL control;
    return fw_dialog_focused_edit(gui, &control) && fw_ws_length(control.text) != 0 &&
           fw_dialog_cursor_position(gui) != 1;
}

} // namespace pelkan
