// Small text helpers that the whole program stands on. Texts are 8-bit, NUL-terminated, in the
// phone's character set; a function that returns a text returns a new block that the caller frees.
#pragma once

#include "platform/text.h"

namespace pelkan {

// Folds "A" to "Z" and the bytes 0x90 to 0xAF by adding 0x20; other values come back unchanged.
int tolower(int c);
// 0 when equal after folding both; else the difference of the first folded bytes that differ.
int stricmp(const char *a, const char *b);
// The wide character for an 8-bit character (0 to 255).
int char8to16(int c);
// Replaces the contents of `ws` by `text`, character by character through char8to16.
void ascii2ws(WSHDR *ws, const char *text);
// A new 8-bit text holding the UTF-8 text converted to the phone's character set.
char *utf82filename(char *text);
// Cuts the name in place at its last ".".
void del_ext(char *name);
// A new text: what follows the last "/" of the path, or the whole path when it has none.
char *get_fname_from_path(char *path);
// Replaces, in place, each character that a file name cannot hold by "_".
void remove_bad_chars(char *text);
// The end of the line that starts at `p`: the terminator, a CR, or the character before an LF.
char *find_eol(char *p);

// A new copy of a text from the program allocator.
char *copy_text(const char *text);

} // namespace pelkan
