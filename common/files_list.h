// The listing of one folder of the phone's drives for the folder chooser: the way up, always, then
// its folders and, when asked for, its files. The chain is held in case-insensitive name order;
// the screen shows the way up first, then the folders, then the files.
#pragma once

#include "common/chain.h"

namespace pelkan {

enum FILE_TYPES : unsigned char {
    FT_UP = 0,
    FT_FOLDER = 1,
    FT_FILE = 2,
};

enum FIND_TYPES : unsigned char {
    FIND_FOLDERS = 0, // folders only, as the program lists them
    FIND_ALL = 1,     // files as well
};

// One entry, allocated as one block with its two texts behind it.
struct FLIST {
    FLIST *next;
    FILE_TYPES type;
    // A folder's path ends with a backslash; the way up holds the parent folder, or
    // FLIST_ROOT_PATH when the parent is the list of drives.
    char *path;
    // "..." for the way up, the file or folder name, or for a drive its path (4:\).
    char *name;
};

// The way up's path at the top of a drive: the list of drives lies above.
extern const char FLIST_ROOT_PATH[];
// Paths are built in buffers of this many bytes, the terminator included.
constexpr int FLIST_PATH_SIZE = 256;

class FilesList {
  public:
    using Entries = Chain<FLIST, &FLIST::next>;

    explicit FilesList(FIND_TYPES find_type);
    ~FilesList();

    // Lists `folder` (ending with a backslash) afresh; returns the number of entries, the way up
    // included. A folder whose path does not fit the path buffer lists nothing.
    int FindFiles(const char *folder);
    FLIST *AddFileToList(const char *path, const char *name, FILE_TYPES type);
    void Free_FLIST();
    // The n-th entry in screen order, or null.
    FLIST *FindFileByN(int n);
    // Counts `*n` down through the entries of one type; the entry where it is 0, or null.
    FLIST *FindFileByNS(int *n, FILE_TYPES type);

    Entries entries;
    FIND_TYPES find_type;
};

} // namespace pelkan
