// Files on the fuzz phone, written and removed through the firmware's own services.
#pragma once

#include "common/paths.h"
#include "platform/files.h"

#include <cstddef>

namespace fuzzing {

inline void WritePhoneFile(const char *path, const void *data, size_t size) {
    pelkan::make_dirs(path);
    unsigned int err = 0;
    int file = fw_open(path, FILE_BINARY | FILE_CREATE | FILE_TRUNCATE | FILE_ACCESS_WRITE,
                       FILE_PERMISSION_READ | FILE_PERMISSION_WRITE, &err);
    if (file == -1)
        return;
    fw_write(file, data, static_cast<int>(size), &err);
    fw_close(file, &err);
}

inline void RemovePhoneFile(const char *path) {
    unsigned int err = 0;
    fw_unlink(path, &err);
}

} // namespace fuzzing
