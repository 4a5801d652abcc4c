// The folder chooser: the phone's drives and folders, walked into and back, starting where the
// focused field of the calling dialog points; the folder selected goes into that field.
#pragma once

#include "common/files_list.h"
#include "platform/gui.h"
#include "ui/screen_records.h"

namespace pelkan {

class FilesMenu {
  public:
    FilesMenu();
    ~FilesMenu();
    // Opens the chooser for the input dialog `dialog`, listing what `mode` asks for; the object
    // deletes itself when its menu is destroyed.
    void Show(void *dialog, FIND_TYPES mode);
    // Lists the drives there are; returns their number.
    int CreateRootMenu();
    int onKey(void *gui, GUI_MSG *msg);
    void gHook(void *gui, int cmd);
    void ItemHandler(void *gui, int n);

    FilesList *list; // owned
    FIND_TYPES mode;
    void *dialog; // the calling dialog, not owned
};

inline constexpr MENU_KEYHOOK fmenu_keyhook = MenuKeyHook<FilesMenu, &FilesMenu::onKey>;
inline constexpr MENU_GHOOK fmenu_ghook = MenuEventHook<FilesMenu, &FilesMenu::gHook>;
inline constexpr MENU_ITEMHANDLER fmenu_itemhndl =
    MenuItemHandler<FilesMenu, &FilesMenu::ItemHandler>;

} // namespace pelkan
