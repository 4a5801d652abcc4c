// Where a screen's header and input area go, from the firmware's screen metrics.
#pragma once

#include "common/lang_pack.h"
#include "platform/gui.h"

namespace pelkan {

// The header band across the top, with its icon (the address of an icon pack entry) and text.
void patch_header(HEADER_DESC *hdr, const void *icon, intptr_t text);
// The header of a small menu, under the screen's own header.
void patch_header_small(HEADER_DESC *hdr);
// An input dialog's area, between the header and the soft-key bar.
void patch_input(INPUTDIA_DESC *desc);

// Icon `id` as GUI records and menu items take an icon: the address of the pack's entry, so
// that a pack rebuilt with a new configuration is followed.
inline const void *menu_icon(ICON_ID id) {
    return &IconPack::Active->paths[id];
}

// A text word for a GUI record from an 8-bit text.
inline intptr_t text_word(const char *text) {
    return reinterpret_cast<intptr_t>(text);
}

// Appends a control of that type holding `text` (copied) to an input dialog's queue, with the
// flags every control of the program carries; returns its position.
int add_control(void *queue, int type, WSHDR *text, int max_length);
// Appends a caption of `text`, which `ws` holds afterwards; returns its position.
int add_caption(void *queue, WSHDR *ws, const char *text);

// The text of the dialog's control at `position`, in a new text: as 8-bit text (names, folders),
// or in UTF-8 with room for every character, so that a long address is never cut. None when the
// control is missing or empty.
char *control_text(void *gui, int position);
char *control_utf8(void *gui, int position);

// Hands the file at `path` (an 8-bit phone path) to the phone's file opener, as "Open file" and
// "Settings" do.
void OpenFile(const char *path);

} // namespace pelkan
