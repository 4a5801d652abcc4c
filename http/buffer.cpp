/*
 * Appends bytes to one heap block that grows by doubling, so a pointer into the data may dangle
 * after a later append.
 */
#include "http/buffer.h"

#include "platform/memory.h"

#include <string.h>

namespace pelkan {

namespace {

constexpr int kInitialCapacity = 1024;
constexpr int kSlack = 16;

} // namespace

Buffer::Buffer()
    : size(0), data(static_cast<char *>(fw_malloc(kInitialCapacity))), capacity(kInitialCapacity) {}

Buffer::~Buffer() {
    fw_free(data);
}

void Buffer::Write(const char *bytes, int count) {
    if (count <= 0)
        return;
    int new_capacity = capacity;
    // With 1000 bytes held, 8 more still fit in 1024, but 9 double the block to 2048.
    while (new_capacity - kSlack < size + count)
        new_capacity *= 2;
    if (new_capacity != capacity) {
        data = static_cast<char *>(fw_realloc(data, static_cast<size_t>(new_capacity)));
        capacity = new_capacity;
    }
    memcpy(data + size, bytes, static_cast<size_t>(count));
    size += count;
}

} // namespace pelkan
