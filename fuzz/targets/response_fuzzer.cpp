// The response parser fed as the connection feeds it: the bytes arrive in blocks of arbitrary
// sizes, each is appended to the collected head and the whole is parsed again. Whatever the
// split, the answers go 0, 0, ... and then stay at one result: the head's length (the same for
// every longer collection) or the rejection.
#include "common/log.h"
#include "fuzz/targets/fuzz_check.h"
#include "fuzz/targets/fuzz_phone.h"
#include "http/buffer.h"
#include "http/http_message.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes seed the block sizes; the rest is what the server sent.
    uint32_t seed = static_cast<uint32_t>(data[0]) << 8 | data[1];
    const char *stream = reinterpret_cast<const char *>(data + 2);
    int total = static_cast<int>(size - 2);

    fuzzing::FuzzPhone();
    pelkan::Log log;
    long logged_before = fuzzing::HeaderLines(log);
    pelkan::HTTP_Response response(&log);
    pelkan::Buffer collected;
    int settled = 0;
    int offset = 0;
    while (offset < total) {
        seed = seed * 1103515245u + 12345u;
        int block = 1 + static_cast<int>((seed >> 16) % 64);
        if (block > total - offset)
            block = total - offset;
        collected.Write(stream + offset, block);
        offset += block;

        int n = response.Parse(collected.data, collected.size);
        FUZZ_CHECK(n == pelkan::HTTP_HEAD_REJECTED || (n >= 0 && n <= collected.size));
        FUZZ_CHECK(n <= pelkan::HTTP_MAX_HEAD);
        if (settled != 0) {
            FUZZ_CHECK(n == settled);
        } else if (n != 0) {
            settled = n;
            if (n > 0) {
                // The head ends with its line end, and no strict prefix of it is complete.
                char last = collected.data[n - 1];
                FUZZ_CHECK(last == '\r' || last == '\n');
                pelkan::Log scratch;
                pelkan::HTTP_Response fresh(&scratch);
                FUZZ_CHECK(fresh.Parse(collected.data, n - 1) == 0);
            }
        }
        if (n > 0) {
            FUZZ_CHECK(response.headers != nullptr);
            response.headers->GetValue("Location");
            response.headers->GetValue("Content-Disposition");
            // What the download reads of the head: a valid range lies within its total.
            unsigned int length = 0;
            pelkan::HTTP_FIELD length_field = response.ContentLength(&length);
            FUZZ_CHECK(length_field >= pelkan::HTTP_FIELD_INVALID &&
                       length_field <= pelkan::HTTP_FIELD_VALID);
            pelkan::HTTP_Content_Range range{};
            if (response.ContentRange(&range) == pelkan::HTTP_FIELD_VALID) {
                FUZZ_CHECK(range.has_range || range.has_total);
                if (range.has_range)
                    FUZZ_CHECK(range.first <= range.last);
                if (range.has_range && range.has_total)
                    FUZZ_CHECK(range.last < range.total);
            }
            FUZZ_CHECK(response.IsChunked() == 0 || response.IsChunked() == 1);
            FUZZ_CHECK(response.AcceptsRanges() == 0 || response.AcceptsRanges() == 1);
        }
    }

    // A fresh parser given everything at once agrees with the one fed block by block, and the
    // blocks made no header line appear twice in the log.
    long logged_by_blocks = fuzzing::HeaderLines(log) - logged_before;
    pelkan::Log whole_log;
    pelkan::HTTP_Response whole(&whole_log);
    FUZZ_CHECK(whole.Parse(stream, total) == settled);
    FUZZ_CHECK(fuzzing::HeaderLines(whole_log) == logged_by_blocks);
    return 0;
}
