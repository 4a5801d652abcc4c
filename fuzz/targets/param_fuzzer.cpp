// Get_Param_Value on any header value and name: the result, when there is one, is a piece of the
// value it was taken from.
#include "fuzz/targets/fuzz_check.h"
#include "fuzz/targets/fuzz_phone.h"
#include "http/url.h"
#include "platform/memory.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzing::FuzzPhone();
    if (size < 1)
        return 0;
    // The first byte chooses the separator and whether to unquote; the rest is "name\0text".
    pelkan::PARAM_QUOTES unquote = data[0] & 1 ? pelkan::PARAM_UNQUOTED : pelkan::PARAM_AS_WRITTEN;
    int separator = (data[0] & 2) ? ';' : data[0] >> 2;
    const uint8_t *rest = data + 1;
    size_t rest_size = size - 1;
    const uint8_t *zero = static_cast<const uint8_t *>(std::memchr(rest, 0, rest_size));
    size_t name_size = zero ? static_cast<size_t>(zero - rest) : 0;
    const uint8_t *text_start = zero ? zero + 1 : rest;
    size_t text_size = rest_size - static_cast<size_t>(text_start - rest);

    char *name = static_cast<char *>(fw_malloc(name_size + 1));
    std::memcpy(name, rest, name_size);
    name[name_size] = '\0';
    if (name_size == 0) {
        fw_free(name);
        name = static_cast<char *>(fw_malloc(9));
        std::memcpy(name, "filename", 9);
    }
    char *text = static_cast<char *>(fw_malloc(text_size + 1));
    std::memcpy(text, text_start, text_size);
    text[text_size] = '\0';

    char *value = pelkan::Get_Param_Value(text, name, unquote, separator);
    if (value) {
        FUZZ_CHECK(std::strlen(value) <= std::strlen(text));
        FUZZ_CHECK(std::strstr(text, value) != nullptr);
        FUZZ_CHECK(std::strstr(text, name) != nullptr);
        fw_free(value);
    }
    fw_free(text);
    fw_free(name);
    return 0;
}
