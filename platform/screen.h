// Screens as far as the idle screen and the icon bar need them: the GUI on top, a GUI's item
// data, pictures and the canvas. Pictures are PNG files named by path, or the firmware's own
// pictures named by number.
#pragma once

#include "types.h"

// A GUI as the firmware keeps it (gui.h). Programs look at no field of a GUI the firmware made:
// only at the records of GUIs they draw themselves.
struct GUI;

// The data of a full-screen GUI's item 2 (the idle screen's): the canvas programs draw on.
struct GUI_ITEM_DATA {
    uint32_t reserved[6];
    void *canvas;
};

#ifdef __cplusplus
extern "C" {
#endif

// 0x135: 1 when the GUI with that id is the topmost, else 0.
int fw_gui_is_top(int gui_id);
// 0x14D: the topmost GUI, or null when there is none.
GUI *fw_top_gui(void);
// 0x14F: the data of item `item` of a GUI, or null when it has none.
void *fw_gui_item_data(GUI *gui, int item);
// 0x22: width in pixels of the PNG file at `path`; 0 when it cannot be read.
int fw_image_width(const char *path);
// 0x21: height in pixels of the PNG file at `path`; 0 when it cannot be read.
int fw_image_height(const char *path);
// 0x25: repaints the canvas's own background over the rectangle (x1, y1)-(x2, y2), both corners
// included; `flag` CANVAS_SHOW_AT_ONCE asks for the rectangle to be shown at once. A pointer that
// is not a canvas is ignored.
#define CANVAS_LATER 0
#define CANVAS_SHOW_AT_ONCE 1
void fw_draw_canvas(void *canvas, int x1, int y1, int x2, int y2, int flag);
// 0x23: draws the PNG file at `path` with its top left corner at (x, y) on the screen, blended by
// its alpha; nothing when it cannot be read.
void fw_draw_image(int x, int y, const char *path);
// 0x27: adds the firmware picture `picture` to the icon bar being built; `icon_bar` is the
// pointer the firmware passed to the icon-bar hook, valid only while the hook runs. Numbers
// outside 0 to 32767 are ignored; the firmware draws 2500 and 2501, others are empty slots.
void fw_add_iconbar_icon(short *icon_bar, int picture);

#ifdef __cplusplus
}
#endif
