// The new-download dialog: URL, folder, file name, referer and cookie of a new download.
#pragma once

#include "platform/gui.h"
#include "ui/screen_records.h"

namespace pelkan {

class URLInput {
  public:
    URLInput();
    ~URLInput();
    // Opens the dialog pre-filled with the URL (its escapes decoded in place) and the referer
    // (none allowed); the object deletes itself when the dialog closes.
    void Show(char *url, char *referer);
    int onKey(GUI *gui, GUI_MSG *msg);
    void gHook(GUI *gui, int cmd);

    int url_item;
    int folder_item;
    int name_item;
    int referer_item;
    int cookie_item;
};

inline constexpr INPUTDIA_ONKEY urlinput_onkey = DialogKeyHook<URLInput, &URLInput::onKey>;
inline constexpr INPUTDIA_GHOOK urlinput_ghook = DialogEventHook<URLInput, &URLInput::gHook>;
void input_options_select_bookmark(USR_MENU_ITEM *item);
void input_options_select_folder(USR_MENU_ITEM *item);
// Enter on a dialog's URL field opens its options with "Bookmarks", on its folder field with
// "Select folder"; 1 when the focused control was one of them.
int offer_field_options(GUI *gui, int focused, int url_item, int folder_item);

} // namespace pelkan
