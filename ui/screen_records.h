// The firmware records every screen of the program fills alike: the soft-key codes and tables,
// the header, the input-dialog descriptor, and the callbacks that lead from a GUI's user pointer
// to the screen object's method of the same role. A screen names only what it chooses: its
// hooks, its texts and icons.
//
// The records are static, as the firmware keeps them by address for the life of their GUI. Text
// addresses go into them when the screen opens, never in their initialisers: the phone's loader
// calls main and runs no static constructors, so every record here is constant-initialised.
#pragma once

#include "platform/gui.h"

#include <stdint.h>

namespace pelkan {

// The codes a key hook receives in GUI_MSG.keys for the records of a screen's soft-key table:
// the left key, the right key and the centre key.
constexpr int SOFTKEY_LEFT = 0x18;
constexpr int SOFTKEY_RIGHT = 0x01;
constexpr int SOFTKEY_CENTRE = 0x3D;
// The codes of the records an input dialog puts over its table's at every redraw, so that its
// left key says "OK" and its right key "Cancel" while no text is being cleared.
constexpr int SOFTKEY_OK = 0xFFF;
constexpr int SOFTKEY_CANCEL = 0xFF0;

// The label of the dialogs' "OK", the same in every language.
inline constexpr char kOkLabel[] = "OK";

// Which record of the table each soft key shows (left, right, centre): the table's own order.
inline constexpr int kSoftKeyOrder[] = {0, 1, 2};

// A screen's three soft-key records (left, right, centre with the firmware's standard picture)
// and the table that lists them.
struct SoftKeys {
    SOFTKEY_DESC keys[3] = {{SOFTKEY_LEFT, TEXT_NONE},
                            {SOFTKEY_RIGHT, TEXT_NONE},
                            {SOFTKEY_CENTRE, PICTURE_SOFTKEY_STANDARD}};
    SOFTKEYSTAB table = {keys, 0};

    constexpr SoftKeys() = default;
    // The table points into the object itself.
    SoftKeys(const SoftKeys &) = delete;
    SoftKeys &operator=(const SoftKeys &) = delete;

    // Puts the labels on the left and right keys.
    void Label(const char *left, const char *right) {
        keys[0].label = reinterpret_cast<intptr_t>(left);
        keys[1].label = reinterpret_cast<intptr_t>(right);
    }
};

// A header with no band, icon or text yet: patch_header or patch_header_small fill it.
constexpr HEADER_DESC EmptyHeader() {
    return {{0, 0, 0, 0}, nullptr, TEXT_NONE, TEXT_NONE};
}

// The input dialogs' "locret" callback: the program has nothing to do there.
inline void dialog_locret() {}

// The values of an input-dialog descriptor that no screen of the program chooses.
constexpr int INPUTDIA_FLAGS = 1;
constexpr int INPUTDIA_FONT = 4;
constexpr int INPUTDIA_RESERVED_100 = 100;
constexpr int INPUTDIA_RESERVED_101 = 101;
constexpr int INPUTDIA_EDIT = 0x40000000;

// An input-dialog descriptor from what a screen chooses: its key hook, its event hook and its
// soft-key table. The area is left for patch_input.
constexpr INPUTDIA_DESC InputDialogDesc(INPUTDIA_ONKEY onkey, INPUTDIA_GHOOK ghook,
                                        const SOFTKEYSTAB *softkeys) {
    return {INPUTDIA_FLAGS,
            onkey,
            ghook,
            dialog_locret,
            0,
            softkeys,
            {0, 0, 0, 0},
            INPUTDIA_FONT,
            INPUTDIA_RESERVED_100,
            INPUTDIA_RESERVED_101,
            0,
            0,
            INPUTDIA_EDIT};
}

// Everything an input dialog of the program keeps: its soft keys, the "OK" and "Cancel" records
// its redraw puts over them, its header and its descriptor.
struct DialogRecords {
    SoftKeys softkeys;
    SOFTKEY_DESC ok = {SOFTKEY_OK, TEXT_NONE};
    SOFTKEY_DESC cancel = {SOFTKEY_CANCEL, TEXT_NONE};
    HEADER_DESC header = EmptyHeader();
    INPUTDIA_DESC desc;

    constexpr DialogRecords(INPUTDIA_ONKEY onkey, INPUTDIA_GHOOK ghook)
        : desc(InputDialogDesc(onkey, ghook, &softkeys.table)) {}
    DialogRecords(const DialogRecords &) = delete;
    DialogRecords &operator=(const DialogRecords &) = delete;

    // At a redraw: "OK" on the left key and "Cancel" on the right, unless the editor's "Clear"
    // stays there while a text is being edited (`clear_stays`, see ClearStays).
    void PutOkCancel(void *gui, bool clear_stays);
};

// Whether the editor's "Clear" keeps the right soft key: the focused control is an editable text
// with text before its cursor.
bool ClearStays(void *gui);

// A menu's soft keys and header.
struct MenuRecords {
    SoftKeys softkeys;
    HEADER_DESC header = EmptyHeader();

    constexpr MenuRecords() = default;
    MenuRecords(const MenuRecords &) = delete;
    MenuRecords &operator=(const MenuRecords &) = delete;
};

// ---- callbacks
// ----------------------------------------------------------------------------------

// The callbacks of a screen's records: each takes the screen object from the GUI's user pointer
// and calls its method of the same role. A GUI without an object (one whose screen has let go of
// it while it closes) asks nothing of it: a key goes on to the firmware.

template <typename Screen, int (Screen::*Method)(GUI *, GUI_MSG *)>
int DialogKeyHook(GUI *gui, GUI_MSG *msg) {
    auto *screen = static_cast<Screen *>(fw_dialog_user_pointer(gui));
    return screen ? (screen->*Method)(gui, msg) : 0;
}

template <typename Screen, void (Screen::*Method)(GUI *, int)>
void DialogEventHook(GUI *gui, int cmd) {
    if (auto *screen = static_cast<Screen *>(fw_dialog_user_pointer(gui)))
        (screen->*Method)(gui, cmd);
}

template <typename Screen, int (Screen::*Method)(void *, GUI_MSG *)>
int MenuKeyHook(void *gui, GUI_MSG *msg) {
    auto *screen = static_cast<Screen *>(fw_menu_user_pointer(gui));
    return screen ? (screen->*Method)(gui, msg) : 0;
}

template <typename Screen, void (Screen::*Method)(void *, int)>
void MenuEventHook(void *gui, int cmd) {
    if (auto *screen = static_cast<Screen *>(fw_menu_user_pointer(gui)))
        (screen->*Method)(gui, cmd);
}

template <typename Screen, void (Screen::*Method)(void *, int)>
void MenuItemHandler(void *gui, int n, void *) {
    if (auto *screen = static_cast<Screen *>(fw_menu_user_pointer(gui)))
        (screen->*Method)(gui, n);
}

} // namespace pelkan
