// The weather program's parser on any answer: it reads nothing past the answer's terminator and
// writes nothing past the town or the periods, and the town name ends within its field.
#include "fuzz/targets/fuzz_check.h"
#include "weather/parser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // As the program holds it: the bytes received and a terminator, here in a block of exactly
    // that size, so that any read past the terminator is seen.
    char *text = static_cast<char *>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';

    // Exactly sized too, so that a write past either is seen.
    auto *town = static_cast<weather::TOWN_INFO *>(std::malloc(sizeof(weather::TOWN_INFO)));
    auto *weath = static_cast<weather::WEATH_PERIOD *>(
        std::malloc(sizeof(weather::WEATH_PERIOD) * weather::kPeriods));
    weather::ParseAnswer(text, town, weath);
    FUZZ_CHECK(std::memchr(town->name, '\0', sizeof town->name) != nullptr);
    // Every byte of the name comes from an escape of the answer.
    size_t escapes = 0;
    for (const char *p = text; *p; ++p)
        escapes += *p == '%';
    FUZZ_CHECK(std::strlen(town->name) <= escapes);

    // The decoder alone, into room of every size up to a few bytes more than the text needs.
    size_t length = std::strlen(text);
    for (size_t room = 1; room <= 4 && room <= length + 1; ++room) {
        char *dest = static_cast<char *>(std::malloc(room));
        weather::url_decode(dest, text, room);
        FUZZ_CHECK(std::strlen(dest) < room);
        std::free(dest);
    }
    (void)weather::read_number(text);

    std::free(weath);
    std::free(town);
    std::free(text);
    return 0;
}
