// A phone for the fuzz targets: a temporary root, the virtual clock and the scripted network, made
// once per process, so that the program's real classes (log, paths, files) run on it.
#pragma once

#include "common/config.h"
#include "common/log.h"
#include "fuzz/targets/fuzz_root.h"

namespace fuzzing {

inline phone::Phone &FuzzPhone() {
    static phone::Phone *made = [] {
        pelkan::config_block = pelkan::default_config_block;
        return NewFuzzPhone("fuzz-phone");
    }();
    return *made;
}

// The header lines (known and unknown) among a log's lines; every line's colour is one the
// program writes.
inline long HeaderLines(const pelkan::Log &log) {
    long count = 0;
    const pelkan::Log::LogLine *line = log.lines.First();
    if (line == nullptr)
        return 0;
    do {
        switch (line->color) {
        case pelkan::CLR_HEADER:
        case pelkan::CLR_UNKNOWN_HEADER:
            ++count;
            break;
        case pelkan::CLR_ERROR:
        case pelkan::CLR_PROGRESS:
        case pelkan::CLR_REQUEST:
        case pelkan::CLR_DOWNLOAD:
        case pelkan::CLR_SOCKET:
            break;
        default:
            std::abort();
        }
        line = line->next;
    } while (line != log.lines.First());
    return count;
}

} // namespace fuzzing
