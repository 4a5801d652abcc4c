// Names of files that someone other than the user chose: a server (its "Content-Disposition", a
// redirect) or the URL itself. Such a name is made safe to create in a folder before it is used.
#pragma once

namespace pelkan {

// The longest name kept, in characters. With "(999)" and ".log" added it still fits the 255
// bytes that a name may take on the card's file system, at three bytes per character.
constexpr int FILE_NAME_MAX = 72;

// A new text: `name` (in the phone's character set) as a file name that stays in its folder.
// Separators, drive colons, control bytes and the other characters that a file name cannot hold
// become "_"; trailing blanks and dots go; a name longer than FILE_NAME_MAX is shortened with its
// extension kept. A name of nothing but dots and blanks ("", ".", "..") comes back empty: the
// caller falls back on a name of its own.
char *clean_file_name(const char *name);

// A new text: `name` with "(n)" before its extension, as "report(2).pdf" for "report.pdf" and
// n 2; shortened first, with its extension kept, so that for n up to 999 the result is at most
// FILE_NAME_MAX + 5 characters long.
char *numbered_file_name(const char *name, int n);

} // namespace pelkan
