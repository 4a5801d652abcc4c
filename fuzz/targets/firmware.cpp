// Stand-ins for the firmware allocator, the download log and a phone without files, so that the
// fuzz targets run without a phone. The allocator is the host's, where the address sanitizer
// watches every block; the language texts are the built-in ones, as no language file exists.
#include "common/log.h"
#include "fuzz/targets/fuzz_check.h"
#include "platform/files.h"
#include "platform/memory.h"

#include <cstdlib>
#include <cstring>

extern "C" {

void *fw_malloc(size_t size) {
    return std::malloc(size == 0 ? 1 : size);
}

void fw_free(void *block) {
    std::free(block);
}

void *fw_realloc(void *block, size_t size) {
    return std::realloc(block, size == 0 ? 1 : size);
}

int fw_open(const char *, unsigned int, unsigned int, unsigned int *err) {
    if (err)
        *err = FILE_ERROR_NOT_FOUND;
    return -1;
}
int fw_read(int, void *, int, unsigned int *err) {
    if (err)
        *err = FILE_ERROR_BAD_HANDLE;
    return -1;
}
int fw_write(int, const void *, int, unsigned int *err) {
    if (err)
        *err = FILE_ERROR_BAD_HANDLE;
    return -1;
}
int fw_close(int, unsigned int *err) {
    if (err)
        *err = FILE_ERROR_BAD_HANDLE;
    return -1;
}
int fw_file_stats(const char *, FSTATS *, unsigned int *err) {
    if (err)
        *err = FILE_ERROR_NOT_FOUND;
    return -1;
}
int fw_mkdir(const char *, unsigned int *err) {
    if (err)
        *err = FILE_ERROR_NOT_FOUND;
    return -1;
}

} // extern "C"

long fuzz_header_lines_logged = 0;

namespace pelkan {

Log::Log() : lines(nullptr), file_path(nullptr), file_handle(-1) {}

Log::~Log() {}

// Reads every text it is given to its end, as the real log does, and checks the colour.
void Log::Print(const char *text, CLR_ID color) {
    volatile size_t length = std::strlen(text);
    (void)length;
    switch (color) {
    case CLR_HEADER:
    case CLR_UNKNOWN_HEADER:
        ++fuzz_header_lines_logged;
        break;
    case CLR_ERROR:
    case CLR_REQUEST:
        break;
    default:
        std::abort();
    }
}

} // namespace pelkan
