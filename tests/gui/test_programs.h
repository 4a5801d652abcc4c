// Screens built the way the programs build theirs, through the services only: a list (a
// two-line menu whose items come from an item handler), an options menu (a small static menu with
// procedures and a removal list) and an input dialog with soft keys replaced on redraw.
#pragma once

#include "tests/gui/gui_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace gui_testing {

// What the programs' callbacks saw, one text per call.
inline std::vector<std::string> &Calls() {
    // The list lives inside an inline function, so every source file that includes this header
    // shares one instance. It only grows: neither Reset below empties it, so a test that compares
    // the whole list has to clear it first.
    static std::vector<std::string> calls;
    return calls;
}

// The cast to unsigned makes a negative value print as its two's complement, so with a 32-bit int
// -1 gives "0xFFFFFFFF". That is ten characters and the terminator, which fit the 16-byte buffer.
inline std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// ---- the list ----------------------------------------------------------------------------------

struct ListEntry {
    const char *name; // null: the item handler sets no text for it
    const char *second;
    Icon icon;
    int glyph; // 0 for none
};

// All state is static because the hooks are plain functions without an object to refer to. Only
// one such list can therefore be described at a time, and entries has to be filled before Show,
// which takes the item count from it.
struct ListScreen {
    static inline std::vector<ListEntry> entries;
    static inline int key_answer = 0;
    static inline int gui_id = 0;
    // How often the item handler was asked for an item.
    static inline int items_asked = 0;

    static int KeyHook(void *, GUI_MSG *msg) {
        Calls().push_back("key " + Hex(msg->gbsmsg->msg) + " " + Hex(msg->gbsmsg->submess) +
                          " keys " + Hex(msg->keys));
        return key_answer;
    }
    static void GHook(void *gui, int cmd) {
        Calls().push_back("list " + std::to_string(cmd));
        // The count given at creation is a snapshot of entries. Taking it again on focus lets a
        // test change entries while the list is covered and see the new length when it comes back.
        if (cmd == GUI_EVENT_FOCUS)
            fw_menu_set_item_count(gui, static_cast<int>(entries.size()));
    }
    static void ItemHandler(void *gui, int n, void *) {
        // Counted before the checks below, so requests for an index out of range or for an entry
        // with a null name are included.
        ++items_asked;
        // The range tests must come first, since the last one reads entries[n]. An entry with a
        // null name leaves here before any item or text is made.
        if (n < 0 || n >= static_cast<int>(entries.size()) || entries[n].name == nullptr)
            return;
        const ListEntry &entry = entries[static_cast<size_t>(n)];
        void *item = fw_menu_multiline_item_new(gui);
        int length = static_cast<int>(std::strlen(entry.name));
        // Room is asked for one more than the characters copied: "song.mp3" has 8, so the string
        // is made for 9. The second line instead has a fixed 32 and is cut at 31 characters.
        WSHDR *first = fw_menu_string_new(gui, length + 1);
        fw_str_to_ws(first, entry.name, length);
        WSHDR *second = fw_menu_string_new(gui, 32);
        fw_str_to_ws(second, entry.second, 31);
        if (entry.glyph) {
            // Both characters go in at position 1, so the one inserted last stands first. For the
            // first default entry the line becomes 0xE41F, a space, then "345 Kb/1.50 Mb, 22%".
            // Swapping the two calls would put the space in front of the glyph.
            fw_ws_insert_char(second, ' ', 1);
            fw_ws_insert_char(second, entry.glyph, 1);
        }
        fw_menu_item_set_icon(gui, item, IconWord(entry.icon));
        fw_menu_item_set_texts(gui, item, first, second, n);
    }

    static inline const SOFTKEY_DESC soft_keys[] = {
        {0x18, Text("Options")}, {0x01, Text("Close")}, {0x3D, PICTURE_SOFTKEY_STANDARD}};
    static inline const SOFTKEYSTAB soft_key_table = {soft_keys, 0};
    static inline const int order[] = {0, 1, 2};
    static inline const ML_MENU_DESC desc = {8,       KeyHook,         GHook, nullptr,
                                             order,   &soft_key_table, 0x211, ItemHandler,
                                             nullptr, nullptr,         0,     1};
    // Static because its address is handed to the menu and has to stay valid after Show returns;
    // Show fills it anew each time.
    static inline HEADER_DESC header{};

    static int Show() {
        header = FullHeader(LOGO, "Pelkan");
        // The id is stored only once the create call has returned, so a hook that runs during
        // creation still sees the previous value.
        gui_id =
            fw_create_multiline_menu(&desc, &header, 0, static_cast<int>(entries.size()), nullptr);
        return gui_id;
    }

    // Restores the three default entries, two with a glyph and one without. Recorded calls and the
    // header are left alone, and a null name has to be set up by the test that wants one.
    static void Reset() {
        entries = {
            {"song.mp3", "345 Kb/1.50 Mb, 22%", DOWNLOADING, 0xE41F},
            {"film.avi", "Completed", COMPLETE, 0xE43D},
            {"notes.txt", "Stopped", PAUSE, 0},
        };
        key_answer = 0;
        gui_id = 0;
        items_asked = 0;
    }
};

// ---- the options menu --------------------------------------------------------------------------

struct OptionsMenu {
    static inline int gui_id = 0;
    // The menu gets this variable's address, and GHook reads the number back through the menu's
    // user pointer. A recorded "user 42" thus shows that the pointer arrived unchanged.
    static inline int user_data = 42;

    static void GHook(void *gui, int cmd) {
        Calls().push_back("options " + std::to_string(cmd) + " user " +
                          std::to_string(*static_cast<int *>(fw_menu_user_pointer(gui))));
    }
    // A procedure receives only the GUI, not which item was chosen. Making one function per index
    // lets the record tell them apart: Procedure<3> notes "procedure 3". It closes the menu
    // through the id that Show stored.
    template <int N> static void Procedure(GUI *gui) {
        Calls().push_back("procedure " + std::to_string(N));
        fw_close_gui(gui_id, 1);
        (void)gui;
    }

    static inline const SOFTKEY_DESC soft_keys[] = {
        {0x18, Text("Select")}, {0x01, Text("Back")}, {0x3D, PICTURE_SOFTKEY_STANDARD}};
    static inline const SOFTKEYSTAB soft_key_table = {soft_keys, 0};
    static inline const int order[] = {0, 1, 2};
    static inline const MENUITEM_DESC items[] = {
        {IconWord(NEW), Text("New download"), 0},     {IconWord(START), Text("Start"), 0},
        {IconWord(PAUSE), Text("Stop"), 0},           {IconWord(INFO), Text("Info"), 0},
        {IconWord(TRAFFIC), Text("Traffic"), 0},      {IconWord(DEL), Text("Delete"), 0},
        {IconWord(DEL), Text("Delete succesful"), 0}, {IconWord(SETTINGS), Text("Settings"), 0},
        {IconWord(ABOUT), Text("About"), 0},
    };
    // The procedures stand in the order of items, so N is the item's index there: Procedure<1>
    // goes with "Start". A new item needs an entry in both tables, and the 9 in desc and in Show
    // raised with them.
    static inline const MENUPROCS_DESC procs[] = {
        Procedure<0>, Procedure<1>, Procedure<2>, Procedure<3>, Procedure<4>,
        Procedure<5>, Procedure<6>, Procedure<7>, Procedure<8>,
    };
    static inline const MENU_DESC desc = {8,    nullptr, GHook, nullptr, order, &soft_key_table,
                                          0x11, nullptr, items, procs,   9};
    static inline HEADER_DESC header{};

    // A stopped download is selected and none is completed: no "Stop", no "Delete succesful".
    static inline const int to_remove[] = {2, 2, 6};

    static int Show() {
        header = SmallHeader("Options");
        // The count stays 9, the full table, although two items are taken out. In to_remove the
        // leading 2 is the number of indices that follow, and 2 and 6 are the places of "Stop" and
        // "Delete succesful" in items.
        gui_id = fw_create_menu(1, &desc, &header, 0, 9, &user_data, to_remove);
        return gui_id;
    }
};

// ---- the input dialog --------------------------------------------------------------------------

struct UrlDialog {
    static inline int gui_id = 0;
    static inline int url_item = 0;
    static inline int name_item = 0;
    static inline int key_answer = 0;
    static inline const char *chosen_url = "http://example.org/file.zip";

    // Events other than a press return 0 unrecorded. A press is noted first, then sorted: 0xFF0,
    // the id in cancel_record, gives 1; Enter on the URL field opens the options menu and gives
    // -1; the rest gets key_answer.
    static int OnKey(GUI *gui, GUI_MSG *msg) {
        if (msg->gbsmsg->msg != KEY_PRESS)
            return 0;
        Calls().push_back("dialog key " + Hex(msg->gbsmsg->submess) + " keys " + Hex(msg->keys));
        if (msg->keys == 0xFF0)
            return 1;
        if (msg->gbsmsg->submess == KEY_ENTER && fw_dialog_focused_position(gui) == url_item) {
            // The dialog is passed a second time as the user pointer, which is how OptionsItem,
            // having no other access to it, finds the field to fill. The 1 matches the single
            // item, index 0, that OptionsItem handles.
            fw_dialog_options_menu(gui, OptionsItem, gui, 1);
            return -1;
        }
        return key_answer;
    }
    static void GHook(GUI *gui, int cmd) {
        Calls().push_back("dialog " + std::to_string(cmd));
        if (cmd != GUI_EVENT_REDRAW)
            return;
        // The replacement is repeated on each redraw. Position 0 gets OK every time, while
        // position 1 gets Cancel only when the focused text is empty or the cursor stands at 1.
        // With the cursor at 3 in "http" this hook leaves position 1 as it is.
        fw_dialog_set_softkey(gui, &ok_record, 0);
        EDITCONTROL focused{};
        int position = fw_dialog_focused_position(gui);
        fw_dialog_get_control(gui, position, &focused);
        if (fw_ws_length(focused.text) == 0 || fw_dialog_cursor_position(gui) == 1)
            fw_dialog_set_softkey(gui, &cancel_record, 1);
    }
    static void LocRet() {}
    // One function serves two purposes, told apart by type: supplying the item's label and acting
    // on its choice. The choice replaces the text of the focused control only if that control can
    // be edited.
    static void OptionsItem(USR_MENU_ITEM *item) {
        if (item->type == USR_MENU_ITEM_TEXT && item->cur_item == 0)
            fw_str_to_ws(item->ws, "Bookmarks", 63);
        if (item->type == USR_MENU_ITEM_CHOSEN && item->cur_item == 0) {
            Calls().push_back("bookmarks chosen");
            EDITCONTROL focused{};
            if (fw_dialog_focused_edit(item->user_pointer, &focused)) {
                // Sized and cut by the field's own limit, so the chosen URL cannot exceed what the
                // field takes. The default has 27 characters and fits the URL field's 511.
                WSHDR *ws = fw_ws_alloc(focused.max_length);
                fw_str_to_ws(ws, chosen_url, focused.max_length);
                fw_dialog_set_focused_text(item->user_pointer, ws);
                fw_ws_free(ws);
            }
        }
    }

    static inline const SOFTKEY_DESC soft_keys[] = {
        {0x18, Text("Cancel")}, {0x01, Text("OK")}, {0x3D, PICTURE_SOFTKEY_STANDARD}};
    static inline const SOFTKEYSTAB soft_key_table = {soft_keys, 0};
    static inline const SOFTKEY_DESC ok_record = {0xFFF, Text("OK")};
    static inline const SOFTKEY_DESC cancel_record = {0xFF0, Text("Cancel")};
    static inline INPUTDIA_DESC desc{};
    static inline HEADER_DESC header{};

    // Builds one control from an 8-bit text and returns its position in the queue. A negative
    // max_length means the length of the text itself, so the caption "File name:" gets 10. The
    // temporary string is released here, after the control has been queued.
    static int Add(void *queue, int type, const char *text, int max_length) {
        EDITCONTROL control;
        WSHDR *ws = fw_ws_alloc(512);
        fw_str_to_ws(ws, text, 511);
        fw_control_prepare(&control);
        fw_control_construct(&control, type, EDIT_FLAG_DEFAULT, ws,
                             max_length < 0 ? static_cast<int>(std::strlen(text)) : max_length);
        int position = fw_control_queue_add(queue, &control);
        fw_ws_free(ws);
        return position;
    }

    // The order of the Add calls is the order of the controls. The two positions needed later are
    // taken from the return values, so adding a control in front does not break the comparison in
    // OnKey.
    static int Show(const char *url, int name_length = 256) {
        void *queue = fw_control_queue_new(fw_malloc_address(), fw_free_address());
        Add(queue, EDIT_TYPE_CAPTION, "URL:", -1);
        url_item = Add(queue, EDIT_TYPE_TEXT, url, 511);
        Add(queue, EDIT_TYPE_CAPTION, "Download to:", -1);
        Add(queue, EDIT_TYPE_TEXT, "4:\\ZBin\\Pelkan\\Downloads\\", 511);
        Add(queue, EDIT_TYPE_CAPTION, "File name:", -1);
        name_item = Add(queue, EDIT_TYPE_TEXT, "", name_length);
        Add(queue, EDIT_TYPE_CAPTION, "State:", -1);
        Add(queue, EDIT_TYPE_VALUE, "Waiting", -1);
        Add(queue, EDIT_TYPE_ENTRY, "Open file", -1);
        header = FullHeader(NEW, "New download");
        desc = INPUTDIA_DESC{1, OnKey, GHook, LocRet, 0, &soft_key_table, InputArea(),
                             4, 100,   101,   0,      0, 0x40000000};
        gui_id = fw_create_input_dialog(&desc, &header, queue, 1, nullptr);
        return gui_id;
    }

    static void Reset() {
        gui_id = url_item = name_item = 0;
        key_answer = 0;
    }
};

// ---- a GUI drawn by its program ----------------------------------------------------------------

// Its method table notes each call; it draws a black page with one line of text.
struct OwnGui {
    static inline GUI record{};
    static inline RECT canvas{};

    static void Redraw(GUI *) {
        Calls().push_back("redraw");
        fw_draw_rect(canvas.x, canvas.y, canvas.x2, canvas.y2, 0, nullptr, fw_palette_color(0));
        WSHDR *ws = fw_ws_alloc(32);
        fw_str_to_ws(ws, "No log...", 31);
        fw_draw_text(ws, canvas.x, canvas.y, canvas.x2, canvas.y2, 11, 0, fw_palette_color(1),
                     nullptr);
        fw_ws_free(ws);
    }
    static void Create(GUI *gui, fw_malloc_function) {
        gui->state = 1;
        Calls().push_back("create");
    }
    static void Close(GUI *gui, fw_free_function) {
        gui->state = 0;
        Calls().push_back("close");
    }
    static void Focus(GUI *gui, fw_malloc_function, fw_free_function) {
        gui->state = 2;
        Calls().push_back("focus");
    }
    static void Unfocus(GUI *gui, fw_free_function) {
        // Only a focused GUI drops back to 1. Without the test, an unfocus arriving after Close
        // would turn state 0 into 1 again.
        if (gui->state == 2)
            gui->state = 1;
        Calls().push_back("unfocus");
    }
    // Answers 1 only for a press of the right soft key; its other key messages, such as a release,
    // are recorded but get 0.
    static int Key(GUI *, GUI_MSG *msg) {
        Calls().push_back("key " + Hex(msg->gbsmsg->msg) + " " + Hex(msg->gbsmsg->submess));
        return msg->gbsmsg->msg == KEY_PRESS && msg->gbsmsg->submess == KEY_SOFT_RIGHT ? 1 : 0;
    }
    // The record is a static object, so there is nothing to free here.
    static void Destroy(GUI *, fw_free_function) { Calls().push_back("destroy"); }
    static int Zero() { return 0; }
    // The initialisers are positional and must keep the member order of GUI_METHODS.
    static inline const GUI_METHODS methods = {Redraw,  Create,  Close, Focus, Unfocus, Key,
                                               nullptr, Destroy, Zero,  Zero,  nullptr};

    static int Show() {
        // The right and bottom edges are inclusive, hence the -1: a screen 240 wide gives x2 =
        // 239.
        fw_store_rect(&canvas, 0, 0, fw_screen_width() - 1, fw_screen_height() - 1);
        // Clears what an earlier Show left behind, including its state. It has to precede the
        // assignments below, which it would otherwise wipe out.
        record = GUI{};
        record.canvas = &canvas;
        record.methods = &methods;
        record.item_list_free = fw_free_address();
        return fw_create_gui(&record);
    }
};

} // namespace gui_testing
