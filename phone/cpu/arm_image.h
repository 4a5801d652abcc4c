// An ARM program image loaded as the phone's firmware loads one: its loadable segments placed
// together at a page-aligned address of the phone's memory, its relocations applied, its bss
// cleared, and nothing run. `main` is the one entry; the caller runs it on the ARM CPU.
#pragma once

#include "phone/cpu/arm_cpu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace phone {

// True when the bytes are an ELF file for the ARM CPU (the loader then takes this road).
bool IsArmImage(const std::vector<char> &bytes);

struct LoadedArmImage {
    GuestImage image; // its memory and symbols, for the CPU
    uintptr_t entry = 0;
};

// Loads the image into fresh memory; false with the reason in `error`.
bool LoadArmImage(const std::vector<char> &bytes, const std::string &path, LoadedArmImage &loaded,
                  std::string &error);
// Frees the memory of a loaded image (once the CPU no longer maps it).
void FreeArmImage(const GuestImage &image);

} // namespace phone
