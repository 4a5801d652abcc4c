// The info screen of one download (its state, editable URL and folder, sizes, "Open file") and
// the traffic screen (the download's bytes and the program's totals): one input dialog, two
// modes.
#pragma once

#include "common/chain.h"
#include "platform/gui.h"
#include "ui/screen_records.h"

namespace pelkan {

class Download;

enum InfoMode : unsigned char {
    INFO_MODE_INFO = 0,
    INFO_MODE_TRAFFIC = 1,
};

class Info {
  public:
    Info();
    ~Info();
    // Opens the screen; `d` must not be none on the info screen. The object deletes itself when
    // the dialog is destroyed.
    void Show(Download *d, InfoMode mode);
    int onKey(GUI *gui, GUI_MSG *msg);
    void gHook(GUI *gui, int cmd);
    // Puts a new URL and folder (both owned texts, taken over) into the download, as "OK" does:
    // each that differs stops an active download and makes its next start begin afresh.
    void Apply(char *new_url, char *new_folder);

    // The size texts.
    static void wsprintf_bytes(WSHDR *ws, unsigned int n);
    static void wsprintf_bytes(WSHDR *ws, unsigned int loaded, unsigned int total);

    // The download is being destroyed: the screens showing it close.
    static void LetGo(const void *object);

    InfoMode mode;
    int gui_id;
    int url_item;
    int folder_item;
    int open_item; // -1 without "Open file"
    Download *download;

    // The screens that are open, so that a download that goes away takes its screens along.
    Info *next_open;
    using OpenScreens = Chain<Info, &Info::next_open>;
    static OpenScreens Open;
};

inline constexpr INPUTDIA_ONKEY info_onkey = DialogKeyHook<Info, &Info::onKey>;
inline constexpr INPUTDIA_GHOOK info_ghook = DialogEventHook<Info, &Info::gHook>;

// A download or a log is going away: every screen showing it lets go.
void screens_let_go(const void *object);

} // namespace pelkan
