// The chunked decoder on any bytes split into blocks of any sizes: it decodes the same bytes with
// the same outcome whatever the split, never more than it was given, and a malformed or finished
// coding stays so.
#include "download/chunked_decoder.h"
#include "fuzz/targets/fuzz_check.h"

#include <cstdint>
#include <string>

namespace {

int Collect(void *out, char *bytes, int count) {
    static_cast<std::string *>(out)->append(bytes, static_cast<size_t>(count));
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    uint32_t seed = data[0];
    std::string input(reinterpret_cast<const char *>(data + 1), size - 1);

    pelkan::ChunkedDecoder whole;
    std::string whole_out;
    int whole_ok = whole.Feed(input.data(), static_cast<int>(input.size()), Collect, &whole_out);

    pelkan::ChunkedDecoder split;
    std::string split_out;
    int ok = 1;
    size_t offset = 0;
    while (offset < input.size()) {
        seed = seed * 1103515245u + 12345u;
        size_t block = 1 + (seed >> 16) % 16;
        if (block > input.size() - offset)
            block = input.size() - offset;
        int was_finished = split.Finished();
        int result =
            split.Feed(input.data() + offset, static_cast<int>(block), Collect, &split_out);
        // Once broken it stays broken; once finished it stays finished.
        FUZZ_CHECK(ok || !result);
        FUZZ_CHECK(!was_finished || split.Finished());
        ok = ok && result;
        offset += block;
    }
    FUZZ_CHECK(ok == whole_ok);
    FUZZ_CHECK(split.Finished() == whole.Finished());
    FUZZ_CHECK(split_out == whole_out);
    FUZZ_CHECK(split_out.size() <= input.size());
    return 0;
}
