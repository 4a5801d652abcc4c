// The folder chooser: the phone's drives and folders, walked into and back, starting where the
// focused field of the calling dialog points; the folder selected goes into that field.
#pragma once

#include "common/files_list.h"
#include "platform/gui.h"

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
    void ItemHandler(void *gui, int n);

    FilesList *list; // owned
    FIND_TYPES mode;
    void *dialog; // the calling dialog, not owned
};

int fmenu_keyhook(void *gui, GUI_MSG *msg);
void fmenu_ghook(void *gui, int cmd);
void fmenu_itemhndl(void *gui, int n, void *user_pointer);

} // namespace pelkan
