// Stand-ins for the firmware allocator and the download log, so that the fuzz targets run
// without a phone. The allocator is the host's, where the address sanitizer watches every block.
#include "common/log.h"
#include "fuzz/targets/fuzz_check.h"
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
