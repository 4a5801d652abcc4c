/*
 * Reads one bookmark folder from the file system into a chain of entries and finds them again by
 * screen position. FindFilesInFolder replaces the current folder and the chain together: it frees
 * the old entries, adds the way up, then turns the sub-folders and ".url" files that the search
 * finds into entries through AddItemToList. The chain mixes the types, so FindItemByN goes through
 * it type by type.
 */
#include "common/bookmarks_list.h"

#include "common/listing.h"
#include "common/paths.h"
#include "common/text_helpers.h"
#include "platform/files.h"
#include "platform/memory.h"

#include <string.h>

namespace pelkan {

BookmarksList *BookmarksList::Top = nullptr;

namespace {

const char kUpName[] = "...";

} // namespace

BookmarksList::BookmarksList() : current_folder(nullptr) {
    Top = this;
}

BookmarksList::~BookmarksList() {
    FreeList();
    fw_free(current_folder);
    // Top may already point to a list constructed later, which then stays current.
    if (Top == this)
        Top = nullptr;
}

int BookmarksList::FindFilesInFolder(const char *folder) {
    // Copied first: `folder` may be the current folder, which is replaced next.
    char path[BOOKMARK_PATH_SIZE];
    size_t length = strlen(folder);
    // Up to 255 characters fit. A longer path leaves the chain and the current folder as they
    // were, and the count returned is that of the old entries.
    if (length >= sizeof path)
        return items.Count();
    memcpy(path, folder, length + 1);
    fw_free(current_folder);
    current_folder = copy_text(path);
    FreeList();

    char *root = getSymbolicPath("$bookmarks\\");
    if (strcmp(path, root) != 0) {
        char parent[BOOKMARK_PATH_SIZE];
        memcpy(parent, path, length + 1);
        if (cut_to_parent(parent))
            AddItemToList(parent, kUpName, ITEM_UP);
    }
    fw_free(root);

    // The mask is the folder and "*"; entries whose path would not fit are left out.
    if (length + 1 >= sizeof path)
        return items.Count();
    char mask[BOOKMARK_PATH_SIZE];
    memcpy(mask, path, length);
    mask[length] = '*';
    mask[length + 1] = '\0';
    DIR_ENTRY entry;
    unsigned int err;
    for (int more = fw_find_first(&entry, mask, &err); more; more = fw_find_next(&entry, &err)) {
        bool is_folder = (entry.file_attr & FILE_ATTRIBUTE_FOLDER) != 0;
        if (!is_folder && !is_file(entry.file_name, "url"))
            continue;
        char found[BOOKMARK_PATH_SIZE];
        size_t folder_length = strlen(entry.folder_name);
        size_t name_length = strlen(entry.file_name);
        // The sum leaves out the terminator, hence ">=": folder and name together may take 254
        // characters for a bookmark but 253 for a folder, which gets a second backslash.
        if (folder_length + 1 + name_length + (is_folder ? 1 : 0) >= sizeof found)
            continue;
        memcpy(found, entry.folder_name, folder_length);
        found[folder_length] = '\\';
        memcpy(found + folder_length + 1, entry.file_name, name_length + 1);
        if (is_folder) {
            found[folder_length + 1 + name_length] = '\\';
            found[folder_length + 2 + name_length] = '\0';
            AddItemToList(found, entry.file_name, ITEM_FOLDER);
        } else {
            char name[sizeof entry.file_name];
            memcpy(name, entry.file_name, name_length + 1);
            del_ext(name);
            AddItemToList(found, name, ITEM_BOOKMARK);
        }
    }
    fw_find_close(&entry, &err);
    return items.Count();
}

BookmarksList::ItemsList *BookmarksList::AddItemToList(const char *path, const char *name,
                                                       ItemType type) {
    return AddListed<ItemsList>(items, path, name, type);
}

void BookmarksList::FreeList() {
    FreeListed(items);
}

BookmarksList::ItemsList *BookmarksList::FindItemByNS(int *n, ItemType type) {
    return FindListed<ItemsList>(items, n, type);
}

// `n` carries over from one type to the next. With the way up, two folders and three bookmarks, n
// = 4 drops to 3 after the way up and to 1 after the folders, so the second bookmark is returned.
BookmarksList::ItemsList *BookmarksList::FindItemByN(int n) {
    if (n < 0)
        return nullptr;
    static const ItemType kScreenOrder[] = {ITEM_UP, ITEM_FOLDER, ITEM_BOOKMARK};
    for (ItemType type : kScreenOrder)
        if (ItemsList *item = FindItemByNS(&n, type))
            return item;
    return nullptr;
}

} // namespace pelkan
