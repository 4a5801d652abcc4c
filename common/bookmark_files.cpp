#include "common/bookmark_files.h"

#include "common/text_helpers.h"
#include "platform/files.h"
#include "platform/memory.h"

#include <string.h>

namespace pelkan {

namespace {

// Beside the bookmark it replaces, and never listed: its extension is not ".url".
const char kReplacementExtension[] = ".new";

} // namespace

bool IsEntryName(const char *name) {
    bool only_dots = true;
    for (const char *p = name; *p; ++p) {
        if (*p == '\\' || *p == ':')
            return false;
        if (*p != '.')
            only_dots = false;
    }
    return !only_dots;
}

bool SameEntry(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        int ca = static_cast<unsigned char>(*a);
        int cb = static_cast<unsigned char>(*b);
        // Only Latin letters fold here: they are below 0x80, where tolower folds nothing else.
        if (ca < 0x80 && cb < 0x80) {
            ca = tolower(ca);
            cb = tolower(cb);
        }
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

int ReplaceBookmark(URLFile &file, const char *path) {
    size_t length = strlen(path);
    char *beside = static_cast<char *>(fw_malloc(length + sizeof kReplacementExtension));
    memcpy(beside, path, length);
    memcpy(beside + length, kReplacementExtension, sizeof kReplacementExtension);
    unsigned int err;
    int written = file.Write(beside) && fw_move(beside, path, &err) == 0;
    if (!written)
        fw_unlink(beside, &err);
    fw_free(beside);
    return written;
}

} // namespace pelkan
