#include "ui/placing.h"

#include "common/text_helpers.h"
#include "platform/platform.h"

#include <string.h>

namespace pelkan {

void patch_header(HEADER_DESC *hdr, const void *icon, intptr_t text) {
    fw_store_rect(&hdr->rc, 0, 0, fw_screen_width() - 1, fw_header_height());
    hdr->icon = icon;
    hdr->text = text;
}

void patch_header_small(HEADER_DESC *hdr) {
    int top = fw_header_height();
    fw_store_rect(&hdr->rc, 3, top, fw_screen_width() - 6, top + 17);
}

// Corners are inclusive: on a screen 320 high with a 30-pixel soft-key bar the area ends at row
// 289, just above the bar.
void patch_input(INPUTDIA_DESC *desc) {
    fw_store_rect(&desc->rc, 0, fw_header_height() + 1, fw_screen_width() - 1,
                  fw_screen_height() - fw_softkey_bar_height() - 1);
}

int add_control(void *queue, int type, WSHDR *text, int max_length) {
    EDITCONTROL control;
    fw_control_prepare(&control);
    fw_control_construct(&control, type, EDIT_FLAG_DEFAULT, text, max_length);
    return fw_control_queue_add(queue, &control);
}

// Overwrites whatever `ws` held, so a caller reusing it must set the next text afterwards.
int add_caption(void *queue, WSHDR *ws, const char *text) {
    ascii2ws(ws, text);
    return add_control(queue, EDIT_TYPE_CAPTION, ws, static_cast<int>(strlen(text)));
}

char *control_text(void *gui, int position) {
    EDITCONTROL control;
    if (!fw_dialog_get_control(gui, position, &control) || fw_ws_length(control.text) == 0)
        return nullptr;
    char *text = static_cast<char *>(fw_malloc(static_cast<size_t>(control.max_length) + 1));
    fw_ws_to_str(control.text, text, control.max_length);
    return text;
}

char *control_utf8(void *gui, int position) {
    EDITCONTROL control;
    if (!fw_dialog_get_control(gui, position, &control) || fw_ws_length(control.text) == 0)
        return nullptr;
    int room = control.max_length * 3;
    char *utf8 = static_cast<char *>(fw_malloc(static_cast<size_t>(room) + 1));
    fw_ws_to_utf8(control.text, utf8, room);
    char *text = copy_text(utf8);
    fw_free(utf8);
    return text;
}

void OpenFile(const char *path) {
    int length = static_cast<int>(strlen(path));
    WSHDR *ws = fw_ws_alloc(length + 1);
    fw_str_to_ws(ws, path, length);
    fw_open_file(ws, nullptr, nullptr);
    fw_ws_free(ws);
}

} // namespace pelkan
