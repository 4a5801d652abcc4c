/*
 * Lists one folder of a drive into a chain of entries and finds them by screen position. FindFiles
 * empties the chain, puts in the way up, then adds what the search finds, leaving out plain files
 * when only folders are wanted. Entries go in through AddFileToList and are freed together by
 * Free_FLIST, so pointers to them are good only until the next listing.
 */
#include "common/files_list.h"

#include "common/listing.h"
#include "common/paths.h"
#include "common/text_helpers.h"
#include "platform/files.h"
#include "platform/memory.h"

#include <string.h>

namespace pelkan {

const char FLIST_ROOT_PATH[] = "ROOT";

namespace {

const char kUpName[] = "...";

} // namespace

FilesList::FilesList(FIND_TYPES type) : find_type(type) {}

FilesList::~FilesList() {
    Free_FLIST();
}

int FilesList::FindFiles(const char *folder) {
    // Copied first: `folder` may be the path of an entry of this listing, which is freed next.
    char path[FLIST_PATH_SIZE];
    size_t length = strlen(folder);
    // Room for the mask's "*" too.
    bool fits = length + 1 < sizeof path;
    if (fits)
        memcpy(path, folder, length + 1);
    // The old entries go even when the new path does not fit, so the chain is then empty and
    // agrees with the 0 returned.
    Free_FLIST();
    if (!fits)
        return 0;

    char parent[FLIST_PATH_SIZE];
    memcpy(parent, path, length + 1);
    // Added before the search, so a folder with nothing in it still gives a count of 1.
    AddFileToList(cut_to_parent(parent) ? parent : FLIST_ROOT_PATH, kUpName, FT_UP);

    char mask[FLIST_PATH_SIZE];
    memcpy(mask, path, length);
    mask[length] = '*';
    mask[length + 1] = '\0';
    DIR_ENTRY entry;
    unsigned int err;
    for (int more = fw_find_first(&entry, mask, &err); more; more = fw_find_next(&entry, &err)) {
        bool is_folder = (entry.file_attr & FILE_ATTRIBUTE_FOLDER) != 0;
        if (!is_folder && find_type == FIND_FOLDERS)
            continue;
        char found[FLIST_PATH_SIZE];
        size_t folder_length = strlen(entry.folder_name);
        size_t name_length = strlen(entry.file_name);
        // A folder needs one byte more than a file, for its closing backslash.
        if (folder_length + 1 + name_length + (is_folder ? 1 : 0) >= sizeof found)
            continue;
        memcpy(found, entry.folder_name, folder_length);
        found[folder_length] = '\\';
        memcpy(found + folder_length + 1, entry.file_name, name_length + 1);
        if (is_folder) {
            found[folder_length + 1 + name_length] = '\\';
            found[folder_length + 2 + name_length] = '\0';
        }
        AddFileToList(found, entry.file_name, is_folder ? FT_FOLDER : FT_FILE);
    }
    fw_find_close(&entry, &err);
    return entries.Count();
}

FLIST *FilesList::AddFileToList(const char *path, const char *name, FILE_TYPES type) {
    return AddListed<FLIST>(entries, path, name, type);
}

void FilesList::Free_FLIST() {
    FreeListed(entries);
}

FLIST *FilesList::FindFileByNS(int *n, FILE_TYPES type) {
    return FindListed<FLIST>(entries, n, type);
}

// Each pass lowers `n` by the entries of its type. With the way up and three folders, n = 2
// becomes 1 after the way up and so picks the second folder.
FLIST *FilesList::FindFileByN(int n) {
    if (n < 0)
        return nullptr;
    static const FILE_TYPES kScreenOrder[] = {FT_UP, FT_FOLDER, FT_FILE};
    for (FILE_TYPES type : kScreenOrder)
        if (FLIST *entry = FindFileByNS(&n, type))
            return entry;
    return nullptr;
}

} // namespace pelkan
