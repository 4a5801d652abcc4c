// The C library functions the programs call, for the device's images, which import nothing.
// Written in a namespace so that the host's tests can run them beside the host's own; libc.cpp
// gives them their C names inside the images.
//
// What they cover: the C library functions the firmware offers (scripts/check-imports lists them):
// the memory and string functions, strtoul, strtol and atoi in the C locale, and snprintf's and
// sprintf's integer, character and text conversions with every flag, width, precision and length
// modifier. There is no floating point; an unknown conversion is copied to
// the output as it stands and takes no argument. Nothing here sets errno.
#pragma once

#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// The compiler would otherwise recognise these loops as the functions they implement and call
// those: memcpy calling itself.
#define DEVICE_LIBC_FUNCTION inline __attribute__((optimize("no-tree-loop-distribute-patterns")))

namespace device_libc {

typedef uint32_t __attribute__((may_alias)) Word;

DEVICE_LIBC_FUNCTION void *memory_copy(void *destination, const void *source, size_t count) {
    auto *to = static_cast<unsigned char *>(destination);
    auto *from = static_cast<const unsigned char *>(source);
    if (((reinterpret_cast<uintptr_t>(to) | reinterpret_cast<uintptr_t>(from)) & 3) == 0) {
        for (; count >= 4; count -= 4, to += 4, from += 4)
            *reinterpret_cast<Word *>(to) = *reinterpret_cast<const Word *>(from);
    }
    while (count-- > 0)
        *to++ = *from++;
    return destination;
}

DEVICE_LIBC_FUNCTION void *memory_move(void *destination, const void *source, size_t count) {
    auto *to = static_cast<unsigned char *>(destination);
    auto *from = static_cast<const unsigned char *>(source);
    if (to == from || count == 0)
        return destination;
    // Front to back unless the destination starts inside the source.
    if (to < from || to >= from + count)
        return memory_copy(destination, source, count);
    while (count-- > 0)
        to[count] = from[count];
    return destination;
}

DEVICE_LIBC_FUNCTION void *memory_set(void *destination, int value, size_t count) {
    auto *to = static_cast<unsigned char *>(destination);
    auto byte = static_cast<unsigned char>(value);
    while (count-- > 0)
        *to++ = byte;
    return destination;
}

DEVICE_LIBC_FUNCTION void *memory_find(const void *memory, int value, size_t count) {
    auto *p = static_cast<const unsigned char *>(memory);
    auto byte = static_cast<unsigned char>(value);
    for (; count > 0; --count, ++p) {
        if (*p == byte)
            return const_cast<unsigned char *>(p);
    }
    return nullptr;
}

DEVICE_LIBC_FUNCTION int memory_compare(const void *first, const void *second, size_t count) {
    auto *a = static_cast<const unsigned char *>(first);
    auto *b = static_cast<const unsigned char *>(second);
    for (; count > 0; --count, ++a, ++b) {
        if (*a != *b)
            return *a - *b;
    }
    return 0;
}

DEVICE_LIBC_FUNCTION size_t string_length(const char *text) {
    const char *end = text;
    while (*end != '\0')
        ++end;
    return static_cast<size_t>(end - text);
}

DEVICE_LIBC_FUNCTION char *string_copy(char *destination, const char *source) {
    char *to = destination;
    while ((*to++ = *source++) != '\0') {
    }
    return destination;
}

// Copies at most `count` characters and fills the rest of the `count` with terminators; a source
// of `count` characters or more leaves the destination unterminated.
DEVICE_LIBC_FUNCTION char *string_copy_n(char *destination, const char *source, size_t count) {
    size_t i = 0;
    for (; i < count && source[i] != '\0'; ++i)
        destination[i] = source[i];
    for (; i < count; ++i)
        destination[i] = '\0';
    return destination;
}

DEVICE_LIBC_FUNCTION char *string_append(char *destination, const char *source) {
    string_copy(destination + string_length(destination), source);
    return destination;
}

// Appends at most `count` characters, then always a terminator.
DEVICE_LIBC_FUNCTION char *string_append_n(char *destination, const char *source, size_t count) {
    char *to = destination + string_length(destination);
    for (; count > 0 && *source != '\0'; --count)
        *to++ = *source++;
    *to = '\0';
    return destination;
}

// Bytes compare as unsigned char, whatever the signedness of char.
DEVICE_LIBC_FUNCTION int string_compare_n(const char *first, const char *second, size_t count) {
    auto *a = reinterpret_cast<const unsigned char *>(first);
    auto *b = reinterpret_cast<const unsigned char *>(second);
    for (; count > 0; --count, ++a, ++b) {
        if (*a != *b)
            return *a - *b;
        if (*a == '\0')
            break;
    }
    return 0;
}

DEVICE_LIBC_FUNCTION int string_compare(const char *first, const char *second) {
    return string_compare_n(first, second, SIZE_MAX);
}

// The terminator counts as part of the text: looking for '\0' finds it.
DEVICE_LIBC_FUNCTION char *string_find_char(const char *text, int character) {
    auto wanted = static_cast<char>(character);
    for (;; ++text) {
        if (*text == wanted)
            return const_cast<char *>(text);
        if (*text == '\0')
            return nullptr;
    }
}

DEVICE_LIBC_FUNCTION char *string_find_last_char(const char *text, int character) {
    auto wanted = static_cast<char>(character);
    const char *found = nullptr;
    for (;; ++text) {
        if (*text == wanted)
            found = text;
        if (*text == '\0')
            return const_cast<char *>(found);
    }
}

DEVICE_LIBC_FUNCTION char *string_find(const char *text, const char *wanted) {
    size_t length = string_length(wanted);
    if (length == 0)
        return const_cast<char *>(text);
    for (; *text != '\0'; ++text) {
        if (string_compare_n(text, wanted, length) == 0)
            return const_cast<char *>(text);
    }
    return nullptr;
}

// ---- numbers from texts -------------------------------------------------------------------------

DEVICE_LIBC_FUNCTION bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

DEVICE_LIBC_FUNCTION int digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// The common part of strtoul and strtol: the magnitude, cut at `limit`, and the sign.
struct Parsed {
    unsigned long magnitude;
    bool negative;
    bool overflow;
};

DEVICE_LIBC_FUNCTION Parsed parse_number(const char *text, char **end, int base,
                                         unsigned long limit) {
    Parsed parsed{0, false, false};
    const char *p = text;
    while (is_space(*p))
        ++p;
    if (*p == '+' || *p == '-')
        parsed.negative = *p++ == '-';
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        digit_value(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    if (base < 2 || base > 36) {
        if (end != nullptr)
            *end = const_cast<char *>(text);
        return Parsed{0, false, false};
    }
    const char *digits = p;
    for (int digit; (digit = digit_value(*p)) < base; ++p) {
        auto value = static_cast<unsigned long>(digit);
        auto radix = static_cast<unsigned long>(base);
        if (parsed.overflow || parsed.magnitude > (limit - value) / radix)
            parsed.overflow = true;
        else
            parsed.magnitude = parsed.magnitude * radix + value;
    }
    if (end != nullptr)
        *end = const_cast<char *>(p == digits ? text : p);
    if (p == digits)
        parsed = Parsed{0, false, false};
    return parsed;
}

DEVICE_LIBC_FUNCTION unsigned long string_to_unsigned_long(const char *text, char **end, int base) {
    Parsed parsed = parse_number(text, end, base, ULONG_MAX);
    if (parsed.overflow)
        return ULONG_MAX;
    return parsed.negative ? 0ul - parsed.magnitude : parsed.magnitude;
}

DEVICE_LIBC_FUNCTION long string_to_long(const char *text, char **end, int base) {
    // The magnitude of LONG_MIN is one more than LONG_MAX.
    Parsed parsed = parse_number(text, end, base, static_cast<unsigned long>(LONG_MAX) + 1);
    if (parsed.negative)
        return parsed.overflow ? LONG_MIN : static_cast<long>(0ul - parsed.magnitude);
    if (parsed.overflow || parsed.magnitude > static_cast<unsigned long>(LONG_MAX))
        return LONG_MAX;
    return static_cast<long>(parsed.magnitude);
}

// ---- the formatter ------------------------------------------------------------------------------

// Writes what fits into the buffer, always terminated when it has room for anything, and counts
// every character the whole text would have.
struct Output {
    char *buffer;
    size_t size;
    size_t count;

    void Put(char c) {
        if (count + 1 < size)
            buffer[count] = c;
        ++count;
    }
    // Once the buffer is full, only the count grows: a wide padding costs no time.
    void Repeat(char c, int times) {
        for (; times > 0 && count + 1 < size; --times)
            buffer[count++] = c;
        count += times > 0 ? static_cast<size_t>(times) : 0;
    }
    void Write(const char *text, size_t length) {
        size_t written = 0;
        for (; written < length && count + 1 < size; ++written)
            buffer[count++] = text[written];
        count += length - written;
    }
    void Terminate() {
        if (size > 0)
            buffer[count < size ? count : size - 1] = '\0';
    }
};

struct Conversion {
    bool left = false;      // '-'
    bool plus = false;      // '+'
    bool space = false;     // ' '
    bool alternate = false; // '#'
    bool zero = false;      // '0'
    int width = 0;
    int precision = -1; // -1: none given
};

// Reads a run of decimal digits, saturating rather than overflowing.
DEVICE_LIBC_FUNCTION int read_count(const char *&p) {
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value > (INT_MAX - 9) / 10 ? INT_MAX : value * 10 + (*p - '0');
    return value;
}

DEVICE_LIBC_FUNCTION void put_padded(Output &out, const Conversion &directive, const char *prefix,
                                     size_t prefix_length, int zeros, const char *body,
                                     size_t body_length) {
    long long used =
        static_cast<long long>(prefix_length) + zeros + static_cast<long long>(body_length);
    int padding = directive.width > used ? directive.width - static_cast<int>(used) : 0;
    if (!directive.left)
        out.Repeat(' ', padding);
    out.Write(prefix, prefix_length);
    out.Repeat('0', zeros);
    out.Write(body, body_length);
    if (directive.left)
        out.Repeat(' ', padding);
}

DEVICE_LIBC_FUNCTION void put_integer(Output &out, Conversion directive,
                                      unsigned long long magnitude, bool negative,
                                      char conversion) {
    unsigned base = 10;
    if (conversion == 'o')
        base = 8;
    else if (conversion == 'x' || conversion == 'X' || conversion == 'p')
        base = 16;
    const char *digit_set = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24]; // 22 octal digits hold 64 bits
    size_t length = 0;
    // 32-bit values divide without the 64-bit helper, which is slow on the phone's CPU.
    if (magnitude <= UINT32_MAX) {
        for (auto value = static_cast<uint32_t>(magnitude); value != 0; value /= base)
            digits[sizeof digits - ++length] = digit_set[value % base];
    } else {
        for (unsigned long long value = magnitude; value != 0; value /= base)
            digits[sizeof digits - ++length] = digit_set[value % base];
    }
    const char *body = digits + sizeof digits - length;

    char prefix[2];
    size_t prefix_length = 0;
    if (conversion == 'd' || conversion == 'i') {
        if (negative)
            prefix[prefix_length++] = '-';
        else if (directive.plus)
            prefix[prefix_length++] = '+';
        else if (directive.space)
            prefix[prefix_length++] = ' ';
    } else if ((directive.alternate && (conversion == 'x' || conversion == 'X') &&
                magnitude != 0) ||
               conversion == 'p') {
        prefix[prefix_length++] = '0';
        prefix[prefix_length++] = conversion == 'X' ? 'X' : 'x';
    }

    int zeros = 0;
    if (directive.precision >= 0) {
        if (static_cast<size_t>(directive.precision) > length)
            zeros = directive.precision - static_cast<int>(length);
    } else {
        // Zero is written as one digit unless a precision says otherwise.
        if (length == 0)
            zeros = 1;
        if (directive.zero && !directive.left) {
            long long room = static_cast<long long>(directive.width) -
                             static_cast<long long>(prefix_length) - static_cast<long long>(length);
            if (room > zeros)
                zeros = static_cast<int>(room);
        }
    }
    // '#' with 'o' makes the first digit a zero.
    if (conversion == 'o' && directive.alternate && zeros == 0 && (length == 0 || body[0] != '0'))
        zeros = 1;
    put_padded(out, directive, prefix, prefix_length, zeros, body, length);
}

enum class Length { Int, Char, Short, Long, LongLong, Size, Max, Difference };

DEVICE_LIBC_FUNCTION Length read_length(const char *&p) {
    struct Modifier {
        const char *text;
        Length length;
    };
    // The two-letter ones first.
    static const Modifier modifiers[] = {{"hh", Length::Char},     {"ll", Length::LongLong},
                                         {"h", Length::Short},     {"l", Length::Long},
                                         {"z", Length::Size},      {"j", Length::Max},
                                         {"t", Length::Difference}};
    for (const Modifier &modifier : modifiers) {
        size_t n = string_length(modifier.text);
        if (string_compare_n(p, modifier.text, n) == 0) {
            p += n;
            return modifier.length;
        }
    }
    return Length::Int;
}

// The arguments are read through a pointer to a va_list of the caller's own: a va_list parameter
// may be an array that has decayed to a pointer.
DEVICE_LIBC_FUNCTION long long read_signed(va_list *arguments, Length length) {
    switch (length) {
    case Length::Char:
        return static_cast<signed char>(va_arg(*arguments, int));
    case Length::Short:
        return static_cast<short>(va_arg(*arguments, int));
    case Length::Long:
        return va_arg(*arguments, long);
    case Length::LongLong:
        return va_arg(*arguments, long long);
    case Length::Size:
        return static_cast<long long>(va_arg(*arguments, size_t));
    case Length::Max:
        return va_arg(*arguments, intmax_t);
    case Length::Difference:
        return va_arg(*arguments, ptrdiff_t);
    default:
        return va_arg(*arguments, int);
    }
}

DEVICE_LIBC_FUNCTION unsigned long long read_unsigned(va_list *arguments, Length length) {
    switch (length) {
    case Length::Char:
        return static_cast<unsigned char>(va_arg(*arguments, unsigned));
    case Length::Short:
        return static_cast<unsigned short>(va_arg(*arguments, unsigned));
    case Length::Long:
        return va_arg(*arguments, unsigned long);
    case Length::LongLong:
        return va_arg(*arguments, unsigned long long);
    case Length::Size:
        return va_arg(*arguments, size_t);
    case Length::Max:
        return va_arg(*arguments, uintmax_t);
    case Length::Difference:
        return static_cast<unsigned long long>(va_arg(*arguments, ptrdiff_t));
    default:
        return va_arg(*arguments, unsigned);
    }
}

// Flags, width and precision; '*' takes them from the arguments.
DEVICE_LIBC_FUNCTION Conversion read_conversion(const char *&p, va_list *arguments) {
    Conversion directive;
    for (;; ++p) {
        if (*p == '-')
            directive.left = true;
        else if (*p == '+')
            directive.plus = true;
        else if (*p == ' ')
            directive.space = true;
        else if (*p == '#')
            directive.alternate = true;
        else if (*p == '0')
            directive.zero = true;
        else
            break;
    }
    if (*p == '*') {
        ++p;
        int width = va_arg(*arguments, int);
        // A negative width is the '-' flag and its magnitude.
        if (width < 0) {
            directive.left = true;
            width = width == INT_MIN ? INT_MAX : -width;
        }
        directive.width = width;
    } else {
        directive.width = read_count(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            int precision = va_arg(*arguments, int);
            directive.precision = precision < 0 ? -1 : precision;
        } else {
            directive.precision = read_count(p);
        }
    }
    return directive;
}

DEVICE_LIBC_FUNCTION int format(char *buffer, size_t size, const char *text, va_list given) {
    va_list arguments;
    va_copy(arguments, given);
    Output out{buffer, size, 0};
    const char *p = text;
    while (*p != '\0') {
        if (*p != '%') {
            out.Put(*p++);
            continue;
        }
        const char *start = p++;
        Conversion directive = read_conversion(p, &arguments);
        Length length = read_length(p);
        char conversion = *p;
        if (conversion == '\0') {
            out.Write(start, static_cast<size_t>(p - start));
            break;
        }
        ++p;
        switch (conversion) {
        case '%':
            out.Put('%');
            break;
        case 'c': {
            char c = static_cast<char>(va_arg(arguments, int));
            put_padded(out, directive, nullptr, 0, 0, &c, 1);
            break;
        }
        case 's': {
            const char *string = va_arg(arguments, const char *);
            if (string == nullptr)
                string = "(null)";
            size_t shown = 0;
            while ((directive.precision < 0 || shown < static_cast<size_t>(directive.precision)) &&
                   string[shown] != '\0')
                ++shown;
            put_padded(out, directive, nullptr, 0, 0, string, shown);
            break;
        }
        case 'd':
        case 'i': {
            long long value = read_signed(&arguments, length);
            // The magnitude of the most negative value does not fit the signed type.
            unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                                     : static_cast<unsigned long long>(value);
            put_integer(out, directive, magnitude, value < 0, conversion);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            put_integer(out, directive, read_unsigned(&arguments, length), false, conversion);
            break;
        case 'p':
            directive.precision = -1;
            put_integer(out, directive, reinterpret_cast<uintptr_t>(va_arg(arguments, void *)),
                        false, 'p');
            break;
        default:
            out.Write(start, static_cast<size_t>(p - start));
            break;
        }
    }
    va_end(arguments);
    out.Terminate();
    return out.count > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(out.count);
}

} // namespace device_libc
