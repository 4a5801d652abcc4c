// The forecast dialog: a read-only input dialog that shows one period at a time with up to two
// weather pictures inline in its text, and the pictures' files.
#pragma once

#include "platform/gui.h"
#include "weather/parser.h"

namespace weather {

constexpr int kIcons = 17;

// The picture files: ICON_PATH joined with each file name; null until setup_ICONS.
extern char *S_ICONS[kIcons];
// The period shown, 0 to 3.
extern int itemnum;
// The GUI id of the open forecast dialog.
extern int wd_id;
// The wide string in which the dialog's texts are built (16,384 characters).
extern WSHDR *ews;
// The process, which the dialog's soft keys close.
extern int MAINCSM_ID;

// A node of a dialog's picture list: the firmware's picture entry, then what the search needs.
struct PICTURE_NODE {
    PICTURE_ENTRY entry;
    char *file_name;
    int code;
};

// The first character code of the pictures of a list: the n-th picture gets this + n.
constexpr int kFirstPictureCode = 0xE12A;

void setup_ICONS();
void free_ICONS();
// A new text: `folder`, `separator` unless the folder already ends with it, then `name`.
char *MakeGlobalString(const char *folder, int separator, const char *name);

// The S_ICONS index of a period's cloud picture and of its precipitation picture; -1 for none.
int cloud_icon(const WEATH_PERIOD &period);
int precipitation_icon(const WEATH_PERIOD &period);

// The character code of the picture file in the list, added (and loaded) when missing; -1 when
// the file cannot be loaded.
int AddPicIfNotExist(PICTURE_NODE **list, const char *path);

// Opens the forecast dialog for period `itemnum`; returns its GUI id, also kept in `wd_id`.
int ShowWeather();
int edchat_onkey(GUI *gui, GUI_MSG *msg);
void edchat_ghook(GUI *gui, int cmd);
void edchat_locret();

} // namespace weather
