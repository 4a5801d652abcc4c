// Symbolic paths under the program folder, and the few questions the program asks the file
// system. Paths are 8-bit texts "N:\folder\name"; a folder path ends with a backslash.
#pragma once

namespace pelkan {

// A new text: `path` with every symbolic name ("$pelkan", "$img", "$logs", "$sounds",
// "$bookmarks") replaced under CFG_PELKAN_FOLDER. The folders on the way are created.
char *getSymbolicPath(const char *path);
// 1 when `name` ends with "." followed by `extension` (given without its dot), whatever the
// letter case; else 0.
int is_file(const char *name, const char *extension);
// 1 when the file-information service knows `path`, else 0.
int is_file_exists(const char *path);
// The size in bytes of the file at `path`; 0 when it is missing (or empty).
unsigned int get_file_size(const char *path);
// Cuts `path` in place just after its last backslash that is followed by more text, which makes
// a folder's path (4:\a\b\ or 4:\a\b) its parent's (4:\a\); 1, or 0 (and `path` unchanged)
// when there is no such backslash, as at the top of a drive (4:\).
int cut_to_parent(char *path);
// The rules for where a download may write, the same for a download added now and for one read
// back from the queue file. A folder is a drive ("N:\\") and folder names, none of them empty,
// "." or "..", with no control byte and no "/" or ":" after the drive; the backslash after the
// last name may be left out. A file name is one name: not empty, not "." or "..", no control
// byte, no "\\", "/" or ":".
int is_download_folder(const char *folder);
int is_plain_file_name(const char *name);
// A new text, `folder` followed by `name`: the file a download of that name in that folder
// writes; none when either breaks the rules above.
char *download_path(const char *folder, const char *name);
// Creates, from left to right, every folder named by a prefix of `path` that ends at a backslash.
// Only the first 255 characters of the path are looked at.
void make_dirs(const char *path);

} // namespace pelkan
