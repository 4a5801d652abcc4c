// Memory services. Blocks come from the firmware allocator and go back to it.
#pragma once

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// 0x14: a block of `size` bytes, or null when the firmware has no room.
void *fw_malloc(size_t size);
// 0x15: returns a block to the allocator. Given the first code address of a loaded program image,
// it unloads that image once the job that is running has returned.
void fw_free(void *block);
// 0xBA: resizes a block, keeping its contents; null (and the old block intact) when it cannot.
void *fw_realloc(void *block, size_t size);
// 0x8014: the address of the allocation service, for records that hold an allocator.
typedef void *(*fw_malloc_function)(size_t);
fw_malloc_function fw_malloc_address(void);
// 0x8015: the address of the free service, for records that hold a free function.
typedef void (*fw_free_function)(void *);
fw_free_function fw_free_address(void);

#ifdef __cplusplus
}
#endif
