// The rules of the bookmark files under "$bookmarks\": the names a user may give an entry, when
// two paths name one entry, and how a bookmark is written so that neither a failed write nor a
// kill in the middle of one leaves a bookmark half written, or an empty one beside it.
#pragma once

#include "common/url_file.h"

namespace pelkan {

// Whether a name the user typed names one entry of the folder shown: no backslash (a folder
// below), no colon (a drive), and something besides dots ("." is the folder itself, ".." its
// parent, and the file system holds no name of dots only). An empty name is none of these.
bool IsEntryName(const char *name);

// Whether two paths name one entry: equal but for the letter case of Latin letters, which every
// lookup of the file system ignores. (Other letters may fold differently in the file system than
// in the program's own stricmp, so the program never takes two such paths for one.)
bool SameEntry(const char *a, const char *b);

// Writes the file's URL over the bookmark at `path` so that the old one stays whole until the
// new one is: written beside it first, then moved over it in one step.
int ReplaceBookmark(URLFile &file, const char *path);
// Writes a new bookmark at `path`, where nothing was; what a failed write left there goes.
int WriteNewBookmark(URLFile &file, const char *path);

} // namespace pelkan
