// A growable byte buffer: the request text, the response head as it arrives, the queue file.
#pragma once

namespace pelkan {

class Buffer {
  public:
    Buffer();
    ~Buffer();

    // Appends `count` bytes; at least 16 allocated bytes always follow the data, so a reader
    // may terminate it in place.
    void Write(const char *bytes, int count);

    int size;     // bytes held
    char *data;   // the bytes, from the firmware allocator
    int capacity; // bytes allocated

  private:
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
};

} // namespace pelkan
