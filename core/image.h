// The program's own image: its first code address is what frees it.
#pragma once

// The linker places the image's ELF header at its first address.
extern "C" char __ehdr_start[];

#define ELF_BEGIN (static_cast<void *>(__ehdr_start))
