// The bookmarks screen: the listing of a folder under "$bookmarks\", walked into and back; a
// bookmark chosen puts its URL into the focused field of the dialog that opened the screen. Its
// options menu adds, edits, renames and deletes bookmarks and folders through a small dialog.
#pragma once

#include "common/bookmarks_list.h"
#include "common/lang_pack.h"
#include "platform/gui.h"
#include "ui/screen_records.h"

namespace pelkan {

enum EDIT_MODE : unsigned char {
    EDIT_BOOKMARK = 0,
    ADD_BOOKMARK = 1,
    RENAME_FOLDER = 2,
    ADD_FOLDER = 3,
};

class BookmarksMenu {
  public:
    BookmarksMenu();
    ~BookmarksMenu();
    // Opens the screen on "$bookmarks\" for the input dialog `dialog`; the object deletes itself
    // when its menu is destroyed.
    void Show(void *dialog);
    int onKey(void *gui, GUI_MSG *msg);
    void gHook(void *gui, int cmd);
    void ItemHandler(void *gui, int n);

    BookmarksList *list; // owned
    void *dialog;        // the calling dialog, not owned
};

class BookmarksOptions {
  public:
    BookmarksOptions();
    // Opens the options menu for the entry under the cursor (null when there is none).
    void Show(BookmarksList::ItemsList *item);
    void gHook(void *gui, int cmd);

    // The menu's procedures, by position.
    static void Edit(GUI *gui);
    static void AddBookmark(GUI *gui);
    static void AddFolder(GUI *gui);
    static void Delete(GUI *gui);

    int gui_id;
    BookmarksList::ItemsList *item;
};

class BookmarksInput {
  public:
    BookmarksInput();
    ~BookmarksInput();
    // Opens the dialog of `mode` for the entry (null for the adding modes); the object deletes
    // itself when its dialog is destroyed.
    void Show(EDIT_MODE mode, BookmarksList::ItemsList *item);
    int onKey(GUI *gui, GUI_MSG *msg);
    void gHook(GUI *gui, int cmd);
    // A new text: the current folder and the typed name, with room for an extension; null when
    // the name is empty or could not name an entry of the current folder, and then, when
    // `refusal` is given, the text that says which.
    char *extract_name(GUI *gui, LANG_TEXT_ID *refusal = nullptr);
    // A new text: the typed URL in UTF-8; null when it is empty.
    char *extract_link(GUI *gui);

    // A copy of the entry worked on, owned: the listing it came from is made again whenever the
    // bookmarks screen regains the focus.
    BookmarksList::ItemsList *item;
    EDIT_MODE mode;
    int gui_id;
    int name_item;
    int url_item;
    char *path; // owned: the last path built from the entered name

  private:
    // Sets `path` from the typed name; when there is none, says why and returns 0.
    int TakeName(GUI *gui);
    int SaveFolder(GUI *gui);
    int SaveBookmark(GUI *gui);
};

inline constexpr MENU_KEYHOOK bookmarks_menu_keyhook =
    MenuKeyHook<BookmarksMenu, &BookmarksMenu::onKey>;
inline constexpr MENU_GHOOK bookmarks_menu_ghook =
    MenuEventHook<BookmarksMenu, &BookmarksMenu::gHook>;
inline constexpr MENU_ITEMHANDLER bookmarks_menu_itemhndl =
    MenuItemHandler<BookmarksMenu, &BookmarksMenu::ItemHandler>;
inline constexpr MENU_GHOOK bookmarks_options_ghook =
    MenuEventHook<BookmarksOptions, &BookmarksOptions::gHook>;
inline constexpr INPUTDIA_ONKEY bookmarks_input_onkey =
    DialogKeyHook<BookmarksInput, &BookmarksInput::onKey>;
inline constexpr INPUTDIA_GHOOK bookmarks_input_ghook =
    DialogEventHook<BookmarksInput, &BookmarksInput::gHook>;

} // namespace pelkan
