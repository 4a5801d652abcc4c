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

// Writes the file's URL as the bookmark at `path`, over the one there or where there was none:
// to a file beside it first, whose extension is not ".url" so that the listing never shows it,
// then moved into place in one step once it is whole. The old bookmark, or none, stays until the
// new one is complete: a write that fails, or a phone switched off in the middle of it, never
// leaves a bookmark empty or half written. 1, or 0 with nothing changed at `path` and the file
// beside it gone.
int ReplaceBookmark(URLFile &file, const char *path);

} // namespace pelkan
