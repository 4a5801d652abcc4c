// The listing of one bookmark folder under "$bookmarks\": its sub-folders, its ".url" files and,
// below the top, the way up. The chain is held in case-insensitive name order; the screen shows
// the way up first, then the folders, then the bookmarks.
#pragma once

#include "common/chain.h"

namespace pelkan {

// Paths are built in buffers of this many bytes, the terminator included.
constexpr int BOOKMARK_PATH_SIZE = 256;

enum ItemType : unsigned char {
    ITEM_UP = 0,
    ITEM_FOLDER = 1,
    ITEM_BOOKMARK = 2,
};

class BookmarksList {
  public:
    // One entry, allocated as one block with its two texts behind it.
    struct ItemsList {
        ItemsList *next;
        ItemType type;
        // The way up: the parent folder; a folder: its path ending with a backslash; a bookmark:
        // its ".url" file.
        char *path;
        // "..." for the way up, the folder's name, or the file's name without its extension.
        char *name;
    };
    using Items = Chain<ItemsList, &ItemsList::next>;

    // Also makes this list the current one (Top).
    BookmarksList();
    ~BookmarksList();

    // Lists `folder` (ending with a backslash) afresh; returns the number of entries. A folder
    // whose path does not fit the path buffer lists nothing and is not made current.
    int FindFilesInFolder(const char *folder);
    ItemsList *AddItemToList(const char *path, const char *name, ItemType type);
    void FreeList();
    // The n-th entry in screen order, or null.
    ItemsList *FindItemByN(int n);
    // Counts `*n` down through the entries of one type; the entry where it is 0, or null.
    ItemsList *FindItemByNS(int *n, ItemType type);

    // The most recently constructed list.
    static BookmarksList *Top;

    Items items;
    char *current_folder; // owned, ends with a backslash; null before the first listing
};

} // namespace pelkan
