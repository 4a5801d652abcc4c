// The C library functions of the device images, run on the host beside the host's own: the
// formatter, the number parsers and the memory and string functions must give what the host's
// give, also where the host's char is signed and the device's is not.
#include "device/libc/libc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns a variable argument list into the va_list that the device formatter takes. The count
// returned is the length of the whole text without its terminator, even when the buffer was too
// small to hold it.
int Ours(char *buffer, size_t size, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int count = device_libc::format(buffer, size, format, arguments);
    va_end(arguments);
    return count;
}

// The text and the count, for every buffer size from none to one more than the text needs, are
// those of the host's snprintf.
#define EXPECT_FORMATS_AS_HOST(literal, ...)                                                       \
    do {                                                                                           \
        /* Not a literal, so that the compiler lets every combination of flags through. */         \
        const char *format = literal;                                                              \
        int wanted = std::snprintf(nullptr, 0, format, __VA_ARGS__);                               \
        ASSERT_GE(wanted, 0) << format;                                                            \
        EXPECT_EQ(Ours(nullptr, 0, format, __VA_ARGS__), wanted) << format;                        \
        for (size_t size = 1; size <= static_cast<size_t>(wanted) + 1; ++size) {                   \
            std::vector<char> theirs(size + 1, '#'), ours(size + 1, '#');                          \
            std::snprintf(theirs.data(), size, format, __VA_ARGS__);                               \
            EXPECT_EQ(Ours(ours.data(), size, format, __VA_ARGS__), wanted) << format;             \
            EXPECT_EQ(std::string(ours.data(), size + 1), std::string(theirs.data(), size + 1))    \
                << format << " into " << size;                                                     \
        }                                                                                          \
    } while (0)

TEST(DeviceFormat, IntegerConversionsWithEveryFlagWidthAndPrecision) {
    EXPECT_FORMATS_AS_HOST("%d|%i|%d|%d", 0, 42, INT_MIN, INT_MAX);
    // The sign counts towards the width, so -42 in "%05d" gives "-0042". With '-' present the zero
    // flag is dropped and 42 is padded with spaces on the right.
    EXPECT_FORMATS_AS_HOST("%5d|%-5d|%05d|%-05d|", 42, 42, -42, 42);
    // '+' wins over the space flag in either order: 5 gives "+5" for "%+ d".
    EXPECT_FORMATS_AS_HOST("%+d|% d|%+ d|% +d|%+d", 5, 5, 5, -5, 0);
    // A precision sets the least number of digits and switches zero padding off: 7 in "%08.3d"
    // gives five spaces and "007". Zero with precision 0 has no digits at all, so "%.0d" is empty
    // and "%5.0d" is five spaces.
    EXPECT_FORMATS_AS_HOST("%.0d|%.3d|%8.3d|%-8.3d|%08.3d|%.0x|%5.0d|", 0, 7, -7, 7, 7, 0, 0);
    EXPECT_FORMATS_AS_HOST("%u|%x|%X|%o|%u", UINT_MAX, 0xBEEFu, 0xBEEFu, 8u, 0u);
    // The 0x prefix is left out for zero and counts towards the width, so 255 in "%#08x" gives
    // "0x0000ff". For octal, 8 in "%#.3o" is already "010" through the precision and gets no
    // second leading zero.
    EXPECT_FORMATS_AS_HOST("%#x|%#X|%#o|%#o|%#x|%#.3o|%#08x|%#-8x|", 255u, 255u, 8u, 0u, 0u, 8u,
                           255u, 255u);
    EXPECT_FORMATS_AS_HOST("%+u|% x|%+o|%+ 5d", 5u, 5u, 5u, 5);
    EXPECT_FORMATS_AS_HOST("%02d.%02d.%02d %02d:%02d:%02d", 1, 2, 26, 9, 5, 0);
}

TEST(DeviceFormat, LengthModifiersTakeTheirTypes) {
    // The arguments arrive as int and must be narrowed before printing: 300 becomes 300 - 256 = 44
    // as a char, and 70000 becomes 70000 - 65536 = 4464 as a short.
    EXPECT_FORMATS_AS_HOST("%hhd|%hhu|%hhx|%hd|%hu", 300, 300, -1, 70000, 70000);
    EXPECT_FORMATS_AS_HOST("%ld|%lu|%lx|%ld", LONG_MIN, ULONG_MAX, ULONG_MAX, LONG_MAX);
    EXPECT_FORMATS_AS_HOST("%lld|%llu|%llx|%llo", LLONG_MIN, ULLONG_MAX, 0x123456789ABCDEFull,
                           ULLONG_MAX);
    EXPECT_FORMATS_AS_HOST("%zu|%zx|%jd|%ju|%td", SIZE_MAX, size_t{4096}, INTMAX_MIN, UINTMAX_MAX,
                           ptrdiff_t{-3});
    // A 64-bit value after a 32-bit one: each takes its own slot of the arguments.
    EXPECT_FORMATS_AS_HOST("%d %lld %d", 1, -4294967296ll, 2);
}

TEST(DeviceFormat, TextsCharactersStarsAndPercents) {
    // The three high bytes are negative where char is signed, so this catches a formatter that
    // widens them with their sign. "%.3s" cuts right after them.
    static const char high[] = "\xC0\xE9\xFF text";
    EXPECT_FORMATS_AS_HOST("%s|%10s|%-10s|%.2s|%10.2s|%-10.2s|%.0s|", "abc", "abc", "abc", "abc",
                           "abc", "abc", "abc");
    EXPECT_FORMATS_AS_HOST("%s|%.3s|%c%c|%5c|%-3c|", high, high, 'a', 0xE9, 'b', 'c');
    // The closing "%s" is there because the macro puts a comma before its arguments and so needs
    // at least one.
    EXPECT_FORMATS_AS_HOST("%%|100%%|%5%|%s", "");
    // A negative width from '*' means '-' plus the width, so -6 with 1 gives "1" and five spaces.
    // A negative precision counts as none, so -1 with 5 gives plain "5". The last group, 7, 3 and
    // 9, gives four spaces and "009".
    EXPECT_FORMATS_AS_HOST("%*d|%-*d|%*d|%.*d|%.*s|%.*d|%*.*d", 6, 1, 6, 1, -6, 1, 4, 3, 2, "abc",
                           -1, 5, 7, 3, 9);
    int here = 0;
    EXPECT_FORMATS_AS_HOST("%p|%20p|", static_cast<void *>(&here), static_cast<void *>(&here));
    EXPECT_FORMATS_AS_HOST("Got response reason: \"%s\"", "Not Found");
}

// The expected texts are written out here because C does not define these formats, so the host's
// answer is no yardstick.
TEST(DeviceFormat, WhatTheHostLeavesOpenIsCopiedOrNamed) {
    struct Case {
        const char *format;
        const char *text;
    } cases[] = {
        {"a%yb|%s", "a%yb|x"},        // an unknown conversion is copied and takes no argument
        {"%f|%s", "%f|x"},            // so is floating point
        {"abc%", "abc%"},             // a "%" at the end
        {"abc%-5", "abc%-5"},         // a conversion cut off by the end
        {"%+u|% x", "5|5"},           // signs only for signed conversions
        {"%-05d|", "5    |"},         // '-' wins over '0'
        {"%05s|%05c", "    x|    x"}, // '0' pads numbers only
    };
    for (const Case &c : cases) {
        char out[32];
        const char *format = c.format; // not a literal: the compiler does not check it
        // The arguments must fit the format: a string comes first when it has a string conversion,
        // otherwise two ints. "%05s" needs its own search because it does not contain "%s". In
        // "a%yb|%s" the string reaches "%s" only if "%y" took no argument. Arguments left over are
        // ignored.
        int count = std::strstr(format, "%s") || std::strstr(format, "%05s")
                        ? Ours(out, sizeof out, format, "x", 'x')
                        : Ours(out, sizeof out, format, 5, 5);
        EXPECT_EQ(count, static_cast<int>(std::strlen(c.text))) << c.format;
        EXPECT_STREQ(out, c.text) << c.format;
    }
    char out[16];
    const char *null_text = nullptr;
    // The whole text is 1 + 6 + 1 + 7 + 1 = 16 characters, but the buffer holds 15 and the
    // terminator, so the closing bracket is counted and cut off.
    EXPECT_EQ(Ours(out, sizeof out, "[%s|%7s]", null_text, null_text), 16);
    EXPECT_STREQ(out, "[(null)| (null)");
}

TEST(DeviceFormat, UnboundedFormattingWritesTheWholeText) {
    char ours[64], theirs[64];
    std::memset(ours, '#', sizeof ours);
    std::memset(theirs, '#', sizeof theirs);
    const char *format = "%s %d.%02d.%04d %-6s|%x"; // as a variable, like the firmware's callers
    // SIZE_MAX stands for no limit, as in sprintf. The text takes 24 characters, and comparing all
    // 64 bytes afterwards shows that the '#' filling behind the terminator was left alone.
    int count = Ours(ours, SIZE_MAX, format, "Date", 1, 2, 2026, "ok", 255u);
    EXPECT_EQ(count, std::sprintf(theirs, format, "Date", 1, 2, 2026, "ok", 255u));
    EXPECT_EQ(std::string(ours, sizeof ours), std::string(theirs, sizeof theirs));
}

TEST(DeviceFormat, AHugeWidthIsCountedNotWritten) {
    char out[8];
    // The padded number is 999999999 characters and the bar makes it 1000000000, which still fits
    // an int. Only seven spaces and the terminator go into the eight bytes.
    EXPECT_EQ(Ours(out, sizeof out, "%999999999d|", 5), 1000000000);
    EXPECT_STREQ(out, "       ");
}

TEST(DeviceNumbers, ParseAsTheHostDoes) {
    const char *texts[] = {"42",
                           " \t\n-17x",
                           "+7",
                           "0x1F",
                           "0X",
                           "0x",
                           "0xg",
                           "077",
                           "08",
                           "z",
                           "Zz",
                           "",
                           "   ",
                           "-",
                           "+-1",
                           "4294967295",
                           "4294967296",
                           "18446744073709551615",
                           "18446744073709551616",
                           "-4294967296",
                           "9223372036854775807",
                           "9223372036854775808",
                           "-9223372036854775808",
                           "-9223372036854775809",
                           "2147483647",
                           "2147483648",
                           "-2147483648",
                           "-2147483649",
                           "123456789012345678901234567890"};
    // Base 0 chooses by prefix: "0x1F" is 31, "077" is 63, and "08" is 0 with the end at the 8.
    // Base 36 takes letters of either case as digits, so "Zz" is 35 * 36 + 35 = 1295.
    const int bases[] = {0, 2, 8, 10, 16, 36};
    for (const char *text : texts) {
        for (int base : bases) {
            char *their_end = nullptr;
            char *our_end = nullptr;
            // A minus sign is accepted here too and wraps the value round, while a number too
            // large gives ULONG_MAX. The end pointer is compared as well: for "0xg" in base 16 it
            // stands after the 0, and with no digits, as in "-", it returns to the start of the
            // text.
            EXPECT_EQ(device_libc::string_to_unsigned_long(text, &our_end, base),
                      std::strtoul(text, &their_end, base))
                << '"' << text << "\" base " << base;
            EXPECT_EQ(our_end, their_end) << '"' << text << "\" base " << base;
            EXPECT_EQ(device_libc::string_to_long(text, &our_end, base),
                      std::strtol(text, &their_end, base))
                << '"' << text << "\" base " << base;
            EXPECT_EQ(our_end, their_end) << '"' << text << "\" base " << base;
        }
        // A null end pointer must be accepted. The cast to int repeats the narrowing on both
        // sides: where long has 64 bits, "4294967296" becomes 0.
        EXPECT_EQ(static_cast<int>(device_libc::string_to_long(text, nullptr, 10)),
                  static_cast<int>(std::strtol(text, nullptr, 10)))
            << text;
    }
    // A base outside 2 to 36 reads nothing.
    char *end = nullptr;
    const char *text = "12";
    // Checked against fixed values rather than the host: the result is 0 and the end pointer is
    // still set, to the start of the text.
    EXPECT_EQ(device_libc::string_to_unsigned_long(text, &end, 1), 0ul);
    EXPECT_EQ(end, text);
    EXPECT_EQ(device_libc::string_to_long(text, &end, 37), 0l);
    EXPECT_EQ(end, text);
}

// Reduces a comparison result to -1, 0 or 1. C fixes only the sign of what strcmp and its
// relatives return, so the sizes may differ between the two libraries.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// "\xE9" against "a" tells the signs apart: 233 is above 97, but as a signed char it would be -23
// and sort below. The "same" pair differs only behind the terminator and must compare equal.
TEST(DeviceStrings, CompareAndSearchBytesAsUnsigned) {
    struct Pair {
        const char *a;
        const char *b;
    } pairs[] = {{"abc", "abc"}, {"abc", "abd"},     {"abc", "ab"},    {"", "a"},
                 {"\xE9", "a"},  {"a\xFF", "a\x01"}, {"\x80", "\x7F"}, {"same\0x", "same\0y"}};
    for (const Pair &p : pairs) {
        EXPECT_EQ(Sign(device_libc::string_compare(p.a, p.b)), Sign(std::strcmp(p.a, p.b)))
            << p.a << " " << p.b;
        // Limits from 0 to 4 cover nothing compared, a limit before the difference and one beyond
        // the end: "abc" and "ab" are equal for 2 and differ from 3 on.
        for (size_t n = 0; n < 5; ++n)
            EXPECT_EQ(Sign(device_libc::string_compare_n(p.a, p.b, n)),
                      Sign(std::strncmp(p.a, p.b, n)))
                << p.a << " " << p.b << " " << n;
        // One more than the shorter length takes in that text's terminator without reading past
        // either: three bytes for "abc" and "ab", where 'c' meets the zero.
        size_t length = std::min(std::strlen(p.a), std::strlen(p.b)) + 1;
        EXPECT_EQ(Sign(device_libc::memory_compare(p.a, p.b, length)),
                  Sign(std::memcmp(p.a, p.b, length)));
    }

    // The literal is split after each \xE9 because a following 'b' would be read as one more hex
    // digit of the escape.
    static const char text[] = "a\xE9"
                               "bca\xE9"
                               "b";
    // The searched value is converted to char first, so 0xE9 and its sign-extended form both find
    // index 1 from the front and index 5 from the back. Searching for 0 finds the terminator at
    // index 7.
    for (int c : {int{'a'}, int{'b'}, int{'z'}, 0, 0xE9, int{static_cast<char>(0xE9)}}) {
        EXPECT_EQ(device_libc::string_find_char(text, c), std::strchr(text, c)) << c;
        EXPECT_EQ(device_libc::string_find_last_char(text, c), std::strrchr(text, c)) << c;
    }
    // Repeated beginnings make the search start over after a partial match: "aab" fails at index 0
    // on its third letter and is found at 1, and "b ab" fails at 3 and is found at 7. An empty
    // needle gives the haystack itself, and one needle is a character longer than the haystack.
    const char *haystack = "aaab aab ab";
    for (const char *needle : {"", "a", "ab", "aab", "aaab", "b ab", "abc", "aaab aab ab!", " "})
        EXPECT_EQ(device_libc::string_find(haystack, needle), std::strstr(haystack, needle))
            << '"' << needle << '"';
    EXPECT_EQ(device_libc::string_find("", ""), std::strstr("", ""));
    EXPECT_EQ(device_libc::string_find("", "a"), nullptr);
    EXPECT_EQ(device_libc::string_length("\xE9\x80"), 2u);
    char copy[8];
    EXPECT_EQ(device_libc::string_copy(copy, "copy\xE9"), copy);
    EXPECT_STREQ(copy, "copy\xE9");
}

// The counts fall below, at and above the source length. For "abc" a bounded copy of 2 or 3 writes
// no terminator and one of 7 fills the rest with zeros, whereas a bounded append ends its text
// with a zero each time: "xy" plus one character is "xya".
TEST(DeviceStrings, BoundedCopiesAndAppendsFillAndTerminateAsTheHosts) {
    struct Case {
        const char *start;
        const char *source;
        size_t count;
    } cases[] = {{"", "abc", 0},   {"", "abc", 2}, {"", "abc", 3},          {"", "abc", 7},
                 {"xy", "abc", 1}, {"xy", "", 4},  {"x\xE9", "\xFF\x80", 5}};
    for (const Case &c : cases) {
        char ours[16], theirs[16];
        // The filling makes both a missing terminator and a byte written too far show up when all
        // 16 bytes are compared.
        std::memset(ours, '#', sizeof ours);
        std::memset(theirs, '#', sizeof theirs);
        EXPECT_EQ(device_libc::string_copy_n(ours, c.source, c.count), ours);
        std::strncpy(theirs, c.source, c.count);
        EXPECT_EQ(std::string(ours, sizeof ours), std::string(theirs, sizeof theirs))
            << "strncpy " << c.source << " " << c.count;

        // Only the start text is renewed; what the copy above left behind it is the same in both
        // buffers, so the full comparison still holds.
        std::strcpy(ours, c.start);
        std::strcpy(theirs, c.start);
        EXPECT_EQ(device_libc::string_append_n(ours, c.source, c.count), ours);
        std::strncat(theirs, c.source, c.count);
        EXPECT_EQ(std::string(ours, sizeof ours), std::string(theirs, sizeof theirs))
            << "strncat " << c.start << " " << c.source << " " << c.count;

        // Appends to the result of the bounded append. The longest outcome is six characters, well
        // inside the 16 bytes.
        EXPECT_EQ(device_libc::string_append(ours, c.source), ours);
        std::strcat(theirs, c.source);
        EXPECT_EQ(std::string(ours, sizeof ours), std::string(theirs, sizeof theirs))
            << "strcat " << c.start << " " << c.source;
    }
}

TEST(DeviceMemory, CopiesMovesAndFillsAtEveryAlignmentAndOverlap) {
    // Words where both ends are aligned, bytes elsewhere, and moves in both directions.
    alignas(4) unsigned char source[64];
    // Multiplying by 7 gives 64 different byte values, none of them 0, so a byte that is misplaced
    // or not copied stands out against the zeroed target.
    for (size_t i = 0; i < sizeof source; ++i)
        source[i] = static_cast<unsigned char>(i * 7 + 1);
    for (size_t from = 0; from < 8; ++from) {
        for (size_t to = 0; to < 8; ++to) {
            // Steps of 3 reach every remainder of a division by 4, so word copies are tried with
            // each length of tail. The furthest byte touched is 7 + 39 - 1 = 45, inside the 64.
            for (size_t count = 0; count < 40; count += 3) {
                alignas(4) unsigned char ours[64], theirs[64];
                std::memset(ours, 0, sizeof ours);
                std::memset(theirs, 0, sizeof theirs);
                EXPECT_EQ(device_libc::memory_copy(ours + to, source + from, count), ours + to);
                std::memcpy(theirs + to, source + from, count);
                ASSERT_EQ(std::memcmp(ours, theirs, sizeof ours), 0) << from << " " << to;

                // Source and target now lie in one buffer. Moving from 0 to 4 must not overwrite
                // bytes still to be read, which calls for the opposite direction to moving from 4
                // to 0.
                std::memcpy(ours, source, sizeof ours);
                std::memcpy(theirs, source, sizeof theirs);
                EXPECT_EQ(device_libc::memory_move(ours + to, ours + from, count), ours + to);
                std::memmove(theirs + to, theirs + from, count);
                ASSERT_EQ(std::memcmp(ours, theirs, sizeof ours), 0)
                    << "move " << from << " to " << to << ", " << count;
            }
        }
    }
    static const char bytes[] = "ab\xE9"
                                "c\0d\xE9";
    // Only the low byte of the value counts, so 0x1E9 finds the 0xE9 at index 2. The search runs
    // past the embedded zero: 'd' at index 5 is found with a count of 6 but not with 3, and a
    // count of 0 finds nothing.
    for (int c : {int{'a'}, int{'c'}, int{'d'}, 0, 0xE9, 0x1E9, int{'z'}})
        for (size_t count : {0, 1, 3, 6, 7})
            EXPECT_EQ(device_libc::memory_find(bytes, c, count), std::memchr(bytes, c, count))
                << c << " in " << count;

    unsigned char filled[9] = {};
    // Filling starts one byte in and stops one short, so the zeros at both ends show that nothing
    // outside the seven bytes was written.
    EXPECT_EQ(device_libc::memory_set(filled + 1, 0x1E9, 7), filled + 1);
    const unsigned char wanted[9] = {0, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0};
    EXPECT_EQ(std::memcmp(filled, wanted, sizeof filled), 0);
}

} // namespace
