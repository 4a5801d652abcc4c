// The image's own runtime: memory comes from the firmware allocator, as the firmware gives no
// other heap to a program.
#include "platform/memory.h"

#include <stddef.h>

void *operator new(size_t size) {
    return fw_malloc(size);
}
void *operator new[](size_t size) {
    return fw_malloc(size);
}
void operator delete(void *block) noexcept {
    fw_free(block);
}
void operator delete[](void *block) noexcept {
    fw_free(block);
}
void operator delete(void *block, size_t) noexcept {
    fw_free(block);
}
void operator delete[](void *block, size_t) noexcept {
    fw_free(block);
}

extern "C" void __cxa_pure_virtual() {
    // A pure virtual call is a fault of the program; stop before anything worse happens.
    __builtin_trap();
}
