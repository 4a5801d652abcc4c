#include "common/file_names.h"

#include "common/text_helpers.h"
#include "platform/memory.h"

#include <stdio.h>
#include <string.h>

namespace pelkan {

namespace {

// An extension longer than this is not kept when a name is shortened: it is more name than
// extension.
constexpr size_t kLongestExtension = 16;

bool Unwanted(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool TrailingJunk(char c) {
    return c == ' ' || c == '.';
}

// Where the extension starts (its dot), or the end of the name when it has none worth keeping.
size_t ExtensionStart(const char *name, size_t length) {
    const char *dot = strrchr(name, '.');
    if (dot == nullptr || dot == name)
        return length;
    size_t start = static_cast<size_t>(dot - name);
    return length - start <= kLongestExtension ? start : length;
}

// Cuts `name` in place to at most `limit` characters, keeping its extension.
void Shorten(char *name, size_t limit) {
    size_t length = strlen(name);
    if (length <= limit)
        return;
    size_t extension = ExtensionStart(name, length);
    size_t extension_length = length - extension;
    if (extension_length >= limit) {
        name[limit] = '\0';
        return;
    }
    size_t base = limit - extension_length;
    // The cut may leave blanks or dots at the end of the stem, which would end the name badly
    // once the extension has gone (and the file system may drop them).
    while (base > 0 && TrailingJunk(name[base - 1]))
        --base;
    memmove(name + base, name + extension, extension_length + 1);
}

} // namespace

char *clean_file_name(const char *name) {
    char *clean = copy_text(name);
    remove_bad_chars(clean);
    for (char *p = clean; *p; ++p)
        if (Unwanted(static_cast<unsigned char>(*p)))
            *p = '_';
    size_t length = strlen(clean);
    while (length > 0 && TrailingJunk(clean[length - 1]))
        clean[--length] = '\0';
    Shorten(clean, FILE_NAME_MAX);
    // The shortened name ends in its extension or in a character kept above, never in a blank
    // or a dot; one that was nothing but those is empty now.
    length = strlen(clean);
    while (length > 0 && TrailingJunk(clean[length - 1]))
        clean[--length] = '\0';
    return clean;
}

char *numbered_file_name(const char *name, int n) {
    char *stem = copy_text(name);
    Shorten(stem, FILE_NAME_MAX);
    size_t length = strlen(stem);
    size_t extension = ExtensionStart(stem, length);
    size_t size = length + 16;
    char *numbered = static_cast<char *>(fw_malloc(size));
    snprintf(numbered, size, "%.*s(%d)%s", static_cast<int>(extension), stem, n, stem + extension);
    fw_free(stem);
    return numbered;
}

} // namespace pelkan
