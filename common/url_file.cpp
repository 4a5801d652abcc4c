#include "common/url_file.h"

#include "platform/files.h"
#include "platform/memory.h"

#include <string.h>

namespace pelkan {

namespace {

// Every field a URL goes into holds at most 511 characters, 4 bytes each at most in UTF-8: more
// of a file is never shown, and a file of gigabytes must not become an allocation of its size.
constexpr unsigned int kMaximumURLBytes = 4096;

bool IsSurrounding(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

URLFile::URLFile() : url(nullptr) {}

URLFile::~URLFile() {
    fw_free(url);
}

int URLFile::Read(const char *path) {
    FSTATS stats;
    unsigned int err;
    if (fw_file_stats(path, &stats, &err) == -1 || (stats.attributes & FILE_ATTRIBUTE_FOLDER))
        return 0;
    int handle = fw_open(path, FILE_ACCESS_READ | FILE_BINARY, FILE_PERMISSION_READ, &err);
    if (handle == -1)
        return 0;
    unsigned int size = stats.size < kMaximumURLBytes ? stats.size : kMaximumURLBytes;
    char *text = static_cast<char *>(fw_malloc(size + 1));
    // A read may stop short of the size asked for; the file ends where a read gives nothing.
    unsigned int length = 0;
    while (length < size) {
        int got = fw_read(handle, text + length, static_cast<int>(size - length), &err);
        if (got == -1) {
            fw_close(handle, &err);
            fw_free(text);
            return 0;
        }
        if (got == 0)
            break;
        length += static_cast<unsigned int>(got);
    }
    fw_close(handle, &err);
    // The URL is what lies between the blanks and line ends around it: an editor's final line
    // end is no part of it.
    unsigned int start = 0;
    while (start < length && IsSurrounding(text[start]))
        ++start;
    while (length > start && IsSurrounding(text[length - 1]))
        --length;
    memmove(text, text + start, length - start);
    text[length - start] = '\0';
    fw_free(url);
    url = text;
    return 1;
}

int URLFile::Write(const char *path) {
    if (url == nullptr)
        return 0;
    unsigned int err;
    int handle = fw_open(path, FILE_ACCESS_WRITE | FILE_CREATE | FILE_TRUNCATE | FILE_BINARY,
                         FILE_PERMISSION_WRITE, &err);
    if (handle == -1)
        return 0;
    int length = static_cast<int>(strlen(url));
    int written = fw_write(handle, url, length, &err);
    int closed = fw_close(handle, &err);
    return written == length && closed == 0 ? 1 : 0;
}

} // namespace pelkan
