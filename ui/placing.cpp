#include "ui/placing.h"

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

void patch_input(INPUTDIA_DESC *desc) {
    fw_store_rect(&desc->rc, 0, fw_header_height() + 1, fw_screen_width() - 1,
                  fw_screen_height() - fw_softkey_bar_height() - 1);
}

// FIXME: the bookmarks and the folder chooser come later; until then their entries say so.
void show_not_available() {
    fw_message_box(0, "Not available yet");
}

} // namespace pelkan
