// A program built for Thumb state, as the toolchain builds code with -mthumb: its main and its
// callbacks are Thumb code, the firmware's entries it calls are ARM code, so every service call
// and every callback the firmware makes crosses between the two states.
#include "platform/gui.h"
#include "platform/memory.h"

#include <stddef.h>

namespace {

int allocations = 0;
int value = 40;
// Read through a volatile, so that the word stays in the data for the loader to relocate.
int *volatile pointer = &value;
alignas(8) char pool[4096];
size_t used = 0;

// Handed to the firmware as an allocator: it runs inside the service that asked for memory.
void *pool_allocate(size_t size) {
    ++allocations;
    size = (size + 7) & ~size_t{7};
    if (used + size > sizeof pool)
        return nullptr;
    void *block = pool + used;
    used += size;
    return block;
}

void pool_free(void *) {}

} // namespace

extern "C" __attribute__((visibility("default"))) int main() {
    // A service from Thumb code, and the firmware calling Thumb code back from inside one.
    void *queue = fw_control_queue_new(pool_allocate, pool_free);
    char *block = static_cast<char *>(fw_malloc(16));
    if (queue == nullptr || block == nullptr)
        return -1;
    block[0] = 2;
    int result = *pointer + block[0] + (allocations > 0 ? 1 : 0);
    fw_free(block);
    return result;
}
