// The GUI services: menus, input dialogs, message boxes, GUIs a program draws itself, drawing,
// fonts, the palette and pictures inline in text.
//
// Every GUI belongs to the process that created it and sits on the GUI stack; the topmost has the
// focus. Event hooks receive GUI_EVENT_FOCUS (10) when their GUI comes to the top,
// GUI_EVENT_UNFOCUS (9) when it is covered, GUI_EVENT_REDRAW (7, input dialogs) before every paint
// and GUI_EVENT_DESTROY (3) when it is destroyed; then its process gets MSG_GUI_DESTROYED (0x640E)
// with the GUI's id as the first data word. Focus events and paints run in the interface task
// after the service that caused them has returned, never inside it.
//
// Descriptors, headers, soft-key records and item tables are kept by address and read again at
// every paint: they live as long as their GUI (static records, as the programs keep them).
//
// Key hooks receive a GUI_MSG and return 1 to close the GUI, 0 to let the firmware's own handling
// go on, -1 when they consumed the key. The firmware's own handling, on key presses only:
//   menus:   up/down move the cursor (wrapping); the left soft key and Enter run the procedure of
//            the item under the cursor (static menus); the right soft key and the red key close.
//   dialogs: up/down move the focus among the editable texts and entries; left/right move the
//            cursor; digits, '*' and '#' are typed into an editable text; a soft key that shows
//            a record of the descriptor's own table closes the dialog, the editor's "Clear" key
//            (code SOFTKEY_CODE_CLEAR) deletes the character before the cursor; the red key
//            closes; records a program put on a soft key (0x168) do nothing beyond its hook.
//   message boxes: any key press closes them.
//
// Screen layout (240x320 by default): a header band at the top (fw_header_height), the soft-key
// bar at the bottom (fw_softkey_bar_height). Fonts by number (FreeType, DejaVu Sans, pixel size):
// 0 20, 1 14, 2 14 bold, 3 18 bold, 4 15, 5 15 bold, 6 12, 7 12 bold, 8 16, 9 16 bold, 10 13,
// 11 12, 12 11; other numbers draw as font 1.
#pragma once

#include "memory.h"
#include "screen.h"
#include "types.h"

// ---- key messages
// ---------------------------------------------------------------------------------

// GBS_MSG.msg of a key event; GBS_MSG.submess holds the key code.
#define KEY_PRESS 0x193
#define KEY_RELEASE 0x194
#define KEY_LONG_PRESS 0x195 // sent between press and release of a key held down

// Key codes.
#define KEY_SOFT_LEFT 0x01
#define KEY_SOFT_RIGHT 0x04
#define KEY_GREEN 0x0B   // the call key
#define KEY_RED 0x0C     // the end key
#define KEY_ENTER 0x1A   // the joystick's press: the centre soft key
#define KEY_HASH 0x23    // '#'
#define KEY_STAR 0x2A    // '*'
#define KEY_DIGIT_0 0x30 // '0' to '9' are 0x30 to 0x39
#define KEY_NAV_UP 0x3B
#define KEY_NAV_DOWN 0x3C
#define KEY_NAV_LEFT 0x3D
#define KEY_NAV_RIGHT 0x3E

// ---- GUI events
// ----------------------------------------------------------------------------------

#define GUI_EVENT_DESTROY 3
#define GUI_EVENT_REDRAW 7
#define GUI_EVENT_UNFOCUS 9
#define GUI_EVENT_FOCUS 10

// ---- texts, pictures, rectangles
// -----------------------------------------------------------------

// A text word in a GUI record: the address of an 8-bit text, or one of the firmware's ids (from
// 0x7FFF0000 up). 0 and TEXT_NONE show nothing.
#define TEXT_NONE 0x7FFFFFFF
// The firmware's picture for the centre soft key, for a soft-key record's label.
#define PICTURE_SOFTKEY_STANDARD 0x7FFFC0FB

// Characters of the phone's font that draw as pictures: the server resumes a download / it does
// not.
#define GLYPH_RESUMES 0xE41F
#define GLYPH_NO_RESUME 0xE43D

// An icon is given as `const void *`: the address of a pointer-wide word that holds the address of
// the 8-bit path of a PNG file (so the address of an entry of a table of paths), or null for none.

// Corners included.
struct RECT {
    int16_t x;
    int16_t y;
    int16_t x2;
    int16_t y2;
};

// A screen's header: its band, icon, text and second text (TEXT_NONE for none).
struct HEADER_DESC {
    RECT rc;
    const void *icon;
    intptr_t text;
    intptr_t second_text;
};

// ---- soft keys
// -----------------------------------------------------------------------------------

// One soft-key record: the code handed to key hooks in GUI_MSG.keys when the soft key that shows
// it is pressed, and its label (a text word, or PICTURE_SOFTKEY_STANDARD).
struct SOFTKEY_DESC {
    int code;
    intptr_t label;
};

// The code of the editor's own "Clear" key on a dialog's right soft key.
#define SOFTKEY_CODE_CLEAR 0

// A table of soft-key records; `count` 0 means the usual three: left, right, centre.
struct SOFTKEYSTAB {
    const SOFTKEY_DESC *desc;
    int count;
};

// What a key hook receives: the key event, and the code of the soft-key record shown on the key
// when the event is the press of a soft key or of Enter (0 otherwise).
struct GUI_MSG {
    const GBS_MSG *gbsmsg;
    int keys;
};

// ---- menus
// ---------------------------------------------------------------------------------------

typedef int (*MENU_KEYHOOK)(void *gui, GUI_MSG *msg);
typedef void (*MENU_GHOOK)(void *gui, int cmd);
// Asked for item n whenever the menu draws it; `user_pointer` is the menu's.
typedef void (*MENU_ITEMHANDLER)(void *gui, int n, void *user_pointer);
// A static item's procedure, run when the item is chosen.
typedef void (*MENUPROCS_DESC)(GUI *gui);

// A static menu item.
struct MENUITEM_DESC {
    const void *icon; // see "An icon" above
    intptr_t text;
    int flags; // 0
};

// Menu flags (MENU_DESC.flags2).
#define MENU_FLAG_ICONS 0x10      // items show their icons
#define MENU_FLAG_TWO_LINES 0x200 // as multi-line menus (0x217) carry it; they show two lines

// A menu. With an item handler the items are asked for when drawn; otherwise they are the table.
struct MENU_DESC {
    int flags1; // 8
    MENU_KEYHOOK onkey;
    MENU_GHOOK ghook;
    void *reserved;
    const int *softkeys; // for left, right, centre: the index of the record in the table
    const SOFTKEYSTAB *softkeystab;
    int flags2;
    MENU_ITEMHANDLER itemhandler;
    const MENUITEM_DESC *items;
    const MENUPROCS_DESC *procs;
    int n_items;
};

// A menu of two-line items: a MENU_DESC followed by the number of lines per item.
struct ML_MENU_DESC {
    int flags1;
    MENU_KEYHOOK onkey;
    MENU_GHOOK ghook;
    void *reserved;
    const int *softkeys;
    const SOFTKEYSTAB *softkeystab;
    int flags2;
    MENU_ITEMHANDLER itemhandler;
    const MENUITEM_DESC *items;
    const MENUPROCS_DESC *procs;
    int n_items;
    int n_lines; // 1 as the programs pass; items always show two lines
};

// ---- input dialogs
// -------------------------------------------------------------------------------

// Control types.
#define EDIT_TYPE_VALUE 0   // a read-only value
#define EDIT_TYPE_CAPTION 1 // a caption; never takes the focus
#define EDIT_TYPE_TEXT 3    // an editable text with a cursor
#define EDIT_TYPE_ENTRY 9   // a selectable entry ("Open file")
// The flag every control of the programs carries.
#define EDIT_FLAG_DEFAULT 0x40

// A control's look: font number and alignment (1 left, 2 centred, 3 centred heading); 0 keeps
// the dialog's.
struct EDITC_OPTIONS {
    int font;
    int alignment;
    int reserved[2];
};

// A control as the program builds it (0x164, 0x165, 0x1CE) and as it reads it back (0x169,
// 0x1C6). Read back, `text` is the dialog's own string, valid while the dialog exists.
struct EDITCONTROL {
    int type;
    int flags;
    WSHDR *text;
    int max_length;
    EDITC_OPTIONS options;
};

typedef int (*INPUTDIA_ONKEY)(GUI *gui, GUI_MSG *msg);
typedef void (*INPUTDIA_GHOOK)(GUI *gui, int cmd);
typedef void (*INPUTDIA_LOCRET)(void);

// An input dialog. Its soft keys start as the table's first three records (left, right,
// centre); the right one becomes the editor's "Clear" while the focused text has characters
// before its cursor; GUI_EVENT_REDRAW lets the hook replace either (0x168) before each paint.
struct INPUTDIA_DESC {
    int flags1; // 1
    INPUTDIA_ONKEY onkey;
    INPUTDIA_GHOOK ghook;
    INPUTDIA_LOCRET locret;
    int reserved1; // 0
    const SOFTKEYSTAB *softkeystab;
    RECT rc;       // the area of the controls
    int font;      // the controls' font unless a control's options say otherwise
    int reserved2; // 100
    int reserved3; // 101
    int reserved4; // 0
    int reserved5; // 0
    int flags2;    // 0x40000000 for an edit dialog, 2 for a text to read
};

// An item of an input dialog's options menu that the program provides (0x1E5).
#define USR_MENU_ITEM_TEXT 0   // the firmware asks for the item's text: write it into `ws`
#define USR_MENU_ITEM_CHOSEN 1 // the user chose the item
struct USR_MENU_ITEM {
    void *user_pointer; // as given to 0x1E5
    int type;           // USR_MENU_ITEM_TEXT or USR_MENU_ITEM_CHOSEN
    int cur_item;       // which of the program's items, from 0
    WSHDR *ws;          // for USR_MENU_ITEM_TEXT: the item's text, empty, room for 63 characters
};
typedef void (*USR_MENU_HANDLER)(USR_MENU_ITEM *item);

// ---- pictures inline in text
// --------------------------------------------------------------------

// A picture in memory, loaded from a PNG file (0x1E9): `pixels` holds width x height pixels, row
// after row, four bytes each: red, green, blue and opacity (0 to 255, not premultiplied). The
// record and its pixels are two blocks of the firmware allocator that the program frees, the
// pixels first; the firmware keeps the file's path behind the record, in the record's block.
struct IMAGE_RECORD {
    uint16_t width;
    uint16_t height;
    uint8_t *pixels;
};

// An entry of a picture list: text drawing draws the characters whose picture number (0x1E4) is
// `picture` as `image`. Programs make the entries, as the first fields of records of their own.
struct PICTURE_ENTRY {
    PICTURE_ENTRY *next;
    int picture;
    IMAGE_RECORD *image;
};

// The picture-list anchor (0x81B9). While `first` holds a list, every text drawn (by a program or
// by the firmware's own GUIs) shows the characters of the list's pictures as those pictures, on
// a line as tall as its tallest picture; null: none.
struct PICTURE_ANCHOR {
    void *reserved[2];
    PICTURE_ENTRY *first;
};

// The picture number of a private-use character (0xE000 to 0xF8FF): 0x4000 + (code - 0xE000).
#define PICTURE_NUMBER_FIRST 0x4000

// ---- GUIs a program draws itself ----------------------------------------------------------------

// The firmware's method table of a program's own GUI (0x137); slots 6 and 10 are unused.
struct GUI_METHODS {
    void (*redraw)(GUI *gui);
    void (*create)(GUI *gui, fw_malloc_function malloc_function);
    void (*close)(GUI *gui, fw_free_function free_function);
    void (*focus)(GUI *gui, fw_malloc_function malloc_function, fw_free_function free_function);
    void (*unfocus)(GUI *gui, fw_free_function free_function);
    int (*key)(GUI *gui, GUI_MSG *msg); // 1 closes the GUI
    void *unused6;
    void (*destroy)(GUI *gui, fw_free_function free_function);
    int (*method8)(void);
    int (*method9)(void);
    void *unused10;
};

// The GUI record of a program's own GUI, owned by the program and kept at the same address until
// its close method has run. The state byte is the program's: 0 closed, 1 created, 2 in focus.
struct GUI {
    RECT *canvas;
    const GUI_METHODS *methods;
    void *definition;
    uint8_t state;
    uint8_t reserved_bytes[3];
    int color1;
    int color2;
    void *item_list;
    int reserved1;
    fw_free_function item_list_free;
    int reserved2[3];
    int flags;
};

#ifdef __cplusplus
extern "C" {
#endif

// ---- screen metrics
// ------------------------------------------------------------------------------

// 0x8188: the screen's width in pixels.
int fw_screen_width(void);
// 0x8189: the screen's height in pixels.
int fw_screen_height(void);
// 0x818A: the height of a screen's header band.
int fw_header_height(void);
// 0x818B: the height of the soft-key bar.
int fw_softkey_bar_height(void);
// 0x134: stores the four corners into the rectangle.
void fw_store_rect(RECT *rc, int x, int y, int x2, int y2);

// ---- every GUI
// -----------------------------------------------------------------------------------

// 0x13D: closes the GUI with that id once the callback in progress has returned. `flag`
// GUI_CLOSE_AS_USER: as the user would, its destroy hook (or close and destroy methods) run;
// GUI_CLOSE_QUIETLY: without calling back into it, for an owner that is freeing it. Either way
// its process then gets 0x640E. Unknown ids and GUIs already closing are ignored.
#define GUI_CLOSE_QUIETLY 0
#define GUI_CLOSE_AS_USER 1
void fw_close_gui(int gui_id, int flag);
// 0x196: redraws the GUI on top (menus ask for their items again) once the callback in progress
// has returned.
void fw_redraw_screen(void);
// 0x172: the same as 0x196, as GUIs that draw themselves ask for it.
void fw_repaint(void);
// 0x13F: the same as 0x196, asked for from a key method.
void fw_redraw_now(void);
// 0x17F: keeps the idle screen away while the GUI on top keeps the focus: without it the phone
// goes back to the idle screen after 120 seconds without a key press.
void fw_keep_idle_away(void);

// ---- menus
// ---------------------------------------------------------------------------------------

// 0x152: creates a menu from a static descriptor: `small` MENU_SMALL as a small menu over the
// screen below (header from the header's rectangle), MENU_FULL_SCREEN full screen; cursor on
// visible item `cursor`; `count` items; `to_remove` null or {count, positions...} of items not to
// show. Returns the GUI's id.
#define MENU_FULL_SCREEN 0
#define MENU_SMALL 1
int fw_create_menu(int small, const MENU_DESC *desc, const HEADER_DESC *header, int cursor,
                   int count, void *user_pointer, const int *to_remove);
// 0x217: creates a full-screen menu of two-line items, asked for through the item handler.
// Returns the GUI's id.
int fw_create_multiline_menu(const ML_MENU_DESC *desc, const HEADER_DESC *header, int cursor,
                             int count, void *user_pointer);
// 0x18F: the position of the item under the menu's cursor (0 when it has no items).
int fw_menu_cursor(void *gui);
// 0x1C4: puts the cursor on item `item` (kept within the items).
void fw_menu_set_cursor(void *gui, int item);
// 0x1E0: the menu's user pointer.
void *fw_menu_user_pointer(void *gui);
// 0x1E6: changes the number of items; the cursor stays within them. Redraws when on top.
void fw_menu_set_item_count(void *gui, int count);
// 0x197: a new one-line item for the item handler to fill; it lives until it is set (0x19A) or
// the handler returns.
void *fw_menu_item_new(void *gui);
// 0x219: a new two-line item, as 0x197.
void *fw_menu_multiline_item_new(void *gui);
// 0x198: a new empty wide string of `length` characters that the menu frees.
WSHDR *fw_menu_string_new(void *gui, int length);
// 0x199: gives an item its icon (see "An icon" above).
void fw_menu_item_set_icon(void *gui, void *item, const void *icon);
// 0x19A: sets a one-line item's text (a string from 0x198) and makes it item n.
void fw_menu_item_set_text(void *gui, void *item, WSHDR *text, int n);
// 0x218: sets a two-line item's texts (strings from 0x198) and makes it item n.
void fw_menu_item_set_texts(void *gui, void *item, WSHDR *first, WSHDR *second, int n);

// ---- input dialogs
// -------------------------------------------------------------------------------

// 0x163: a new, empty control queue whose memory comes from the given functions.
void *fw_control_queue_new(fw_malloc_function malloc_function, fw_free_function free_function);
// 0x164: clears a control record before it is constructed.
void fw_control_prepare(EDITCONTROL *control);
// 0x165: makes the record a control of that type and flags holding `text` (kept by address until
// 0x166 copies it), at most `max_length` characters.
void fw_control_construct(EDITCONTROL *control, int type, int flags, WSHDR *text, int max_length);
// 0x1C8: clears an options record.
void fw_control_options_prepare(EDITC_OPTIONS *options);
// 0x1CA: sets the font number in an options record.
void fw_control_options_set_font(EDITC_OPTIONS *options, int font);
// 0x1CC: sets the alignment in an options record.
void fw_control_options_set_alignment(EDITC_OPTIONS *options, int alignment);
// 0x1CE: copies an options record into a control.
void fw_control_set_options(EDITCONTROL *control, const EDITC_OPTIONS *options);
// 0x166: appends a copy of the control (its text copied) to the queue; returns its position,
// from 1.
int fw_control_queue_add(void *queue, const EDITCONTROL *control);
// 0x167: creates an input dialog showing the queue's controls; the dialog takes the queue and
// frees it when it is destroyed (`free_queue` DIALOG_FREES_QUEUE, as the programs pass). The
// first editable text or entry has the focus, its cursor at the end. Returns the GUI's id.
#define DIALOG_FREES_QUEUE 1
int fw_create_input_dialog(const INPUTDIA_DESC *desc, const HEADER_DESC *header, void *queue,
                           int free_queue, void *user_pointer);
// 0x1DF: the dialog's user pointer.
void *fw_dialog_user_pointer(void *gui);
// 0x168: shows the record on soft key `position` until the next paint; the record is kept by
// address.
#define SOFTKEY_POSITION_LEFT 0
#define SOFTKEY_POSITION_RIGHT 1
void fw_dialog_set_softkey(void *gui, const SOFTKEY_DESC *record, int position);
// 0x169: copies control `position` (from 1) into `out`; 1, or 0 when there is no such control.
int fw_dialog_get_control(void *gui, int position, EDITCONTROL *out);
// 0x182: the position of the focused control, 0 when none has the focus.
int fw_dialog_focused_position(void *gui);
// 0x1C6: copies the focused control into `out` and returns its position; 0 (and `out` left as
// it is) when no editable text has the focus.
int fw_dialog_focused_edit(void *gui, EDITCONTROL *out);
// 0x181: replaces the text of the focused editable text by a copy of `text`, cut at its maximum
// length; the cursor goes to its end.
void fw_dialog_set_focused_text(void *gui, const WSHDR *text);
// 0x1D3: the cursor of the focused control, 1 before its first character, length + 1 at its
// end; 0 when no editable text has the focus.
int fw_dialog_cursor_position(void *gui);
// 0x1E5: opens the dialog's options menu, a small menu: the program's `extra_items` items first
// (their texts asked from `handler`), then the firmware's own "Clear text". Choosing one of the
// program's items calls `handler` and closes the options menu. Returns the menu's GUI id.
int fw_dialog_options_menu(void *gui, USR_MENU_HANDLER handler, void *user_pointer,
                           int extra_items);

// ---- message boxes
// -------------------------------------------------------------------------------

// Message box flags (0x148).
#define MSGBOX_ERROR 1 // shown as an error
#define MSGBOX_STAYS 2 // stays until a key is pressed; otherwise it goes after 3 seconds
// 0x148: shows an 8-bit text (line feeds start new lines) in a message box over the screen.
// Returns the box's GUI id. (0x4E, fw_show_message, shows one too.)
int fw_message_box(int flags, const char *text);

// ---- GUIs a program draws itself, and drawing
// ------------------------------------------------------

// 0x137: puts the program's GUI record on top of the stack: its create method runs, then (in the
// interface task) focus, redraw, and later its key, unfocus, close and destroy methods. The
// record's canvas is where it draws. Returns the GUI's id.
int fw_create_gui(GUI *gui);
// 0x12E: the palette colour `index` (0 to 23): four bytes, red, green, blue and the opacity
// (0 to 100). Other indexes give colour 0.
const uint8_t *fw_palette_color(int index);
// 0x1C5: the height in pixels of a line of the font.
int fw_font_height(int font);
// 0x1B4: fills the rectangle (corners included) with `brush` and outlines it with `pen`; either
// may be null for none. `flags` 0.
void fw_draw_rect(int x, int y, int x2, int y2, int flags, const uint8_t *pen,
                  const uint8_t *brush);
// 0x1B3: draws a one-pixel line from (x, y) to (x2, y2), both included; `type` 0 solid.
void fw_draw_line(int x, int y, int x2, int y2, int type, const uint8_t *pen);
// 0x150: a frame with corners rounded by (round_x, round_y): outline `pen`, filling `brush`
// (either null for none); `flags` 0.
void fw_draw_frame(int x, int y, int x2, int y2, int round_x, int round_y, int flags,
                   const uint8_t *pen, const uint8_t *brush);
// 0x14C: draws the text inside the rectangle, from its top left, breaking lines at line feeds and
// where a word does not fit; the background `brush` (null: none) behind the text.
// `attribute` 0 left-aligned, 2 centred, 4 right-aligned.
void fw_draw_text(const WSHDR *text, int x, int y, int x2, int y2, int font, int attribute,
                  const uint8_t *pen, const uint8_t *brush);
// 0x207: draws the text as one line, clipped to the rectangle, its start `offset` - 1 pixels to
// the left of x (so 1 is no shift).
void fw_draw_text_line(const WSHDR *text, int x, int y, int x2, int y2, int offset, int font,
                       int attribute, const uint8_t *pen, const uint8_t *brush);

// ---- pictures inline in text
// --------------------------------------------------------------------

// 0x1E9: loads the PNG file at `path` (`flags` 0) into a new image record; null when the file
// cannot be read as a picture.
IMAGE_RECORD *fw_load_picture(const char *path, int flags);
// 0x1E4: the picture number that text drawing looks up for `character`: for a character of the
// private-use area, PICTURE_NUMBER_FIRST + (character - 0xE000); -1 for any other.
int fw_picture_number(int character);
// 0x81B9: the address of the picture-list anchor, the same for every process.
PICTURE_ANCHOR *fw_picture_anchor(void);

#ifdef __cplusplus
}
#endif
