// URL::Parse on any text, and the two escape functions with the properties the download relies
// on: a re-encoded text needs no further escaping, and decodes as the original does.
#include "fuzz/targets/fuzz_check.h"
#include "fuzz/targets/fuzz_phone.h"
#include "http/url.h"
#include "platform/memory.h"

#include <cstdint>
#include <cstring>

namespace {

size_t Length(const char *text) {
    return text ? std::strlen(text) : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzing::FuzzPhone();
    // An exactly sized text, so that any read past its terminator is seen.
    char *text = static_cast<char *>(fw_malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';
    size_t length = std::strlen(text);

    {
        pelkan::URL url;
        FUZZ_CHECK(url.Parse(text) == 1);
        FUZZ_CHECK(url.scheme != nullptr && url.host != nullptr);
        FUZZ_CHECK(url.port != 0);
        FUZZ_CHECK(Length(url.scheme) + Length(url.host) + Length(url.path) + Length(url.param) +
                       Length(url.anchor) <=
                   length + 4);
        // A second parse into the same object replaces what it sets and frees what it replaces.
        FUZZ_CHECK(url.Parse(text + length / 2) == 1);
    }

    char *reencoded = pelkan::URL_reencode_escapes(text);
    size_t escapes = 0;
    for (const char *p = text; *p; ++p)
        escapes += static_cast<size_t>(pelkan::CharNeedsEscaping(p));
    FUZZ_CHECK(std::strlen(reencoded) == length + 2 * escapes);
    for (const char *p = reencoded; *p; ++p)
        FUZZ_CHECK(pelkan::CharNeedsEscaping(p) == 0);

    char *decoded = static_cast<char *>(fw_malloc(length + 1));
    std::memcpy(decoded, text, length + 1);
    pelkan::URL_unescape(decoded);
    FUZZ_CHECK(std::strlen(decoded) <= length);
    pelkan::URL_unescape(reencoded);
    // Re-encoded and decoded, as a download keeps its URL: no control byte, whatever the text
    // held; and without control bytes of its own the text decodes to the same either way.
    bool raw_control = false;
    for (const char *p = text; *p; ++p)
        raw_control = raw_control || static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F;
    for (const char *p = reencoded; *p; ++p)
        FUZZ_CHECK(static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F);
    if (!raw_control)
        FUZZ_CHECK(std::strcmp(reencoded, decoded) == 0);

    fw_free(decoded);
    fw_free(reencoded);
    fw_free(text);
    return 0;
}
