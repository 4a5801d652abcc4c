// A phone on a temporary root of its own, on the virtual clock and the scripted network: what
// every fuzz target runs the program's real classes on, Pelkan's and weather's alike.
#pragma once

#include "phone/net/scripted_network.h"
#include "phone/phone.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

// A new phone whose root is a new folder named from `prefix` in the temporary folder.
inline phone::Phone *NewFuzzPhone(const char *prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    phone::PhoneOptions options;
    options.root = pattern;
    options.clock = phone::ClockKind::Virtual;
    options.net = phone::NetKind::Scripted;
    return new phone::Phone(options);
}

} // namespace fuzzing
