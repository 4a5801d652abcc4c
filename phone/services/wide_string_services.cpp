// Wide-string services: allocation, editing, and conversions between the 8-bit set, UTF-8 and
// wide strings.
#include "phone/cpu/service_call.h"
#include "phone/memory/program_memory.h"
#include "phone/text/charset.h"
#include "phone/text/wide_string.h"
#include "platform/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace phone {

namespace {

// Formats one conversion of the C library into a std::string.
template <typename Value> std::string FormatOne(const std::string &directive, Value value) {
    // snprintf returns the length it needed without the terminator, so 127 characters fit here
    // while 128 go to the second pass, which formats into 129 bytes.
    char small[128];
    int needed = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (needed < 0)
        return {};
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed));
    std::string big(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(big.data(), big.size(), directive.c_str(), value);
    big.resize(static_cast<size_t>(needed));
    return big;
}

// The variable arguments of a call from a host image: the C library's list.
class HostArguments {
  public:
    // The list is held by reference: Next moves the caller's own va_list on, and the caller does
    // va_start before and va_end after.
    explicit HostArguments(va_list &list) : list_(list) {}
    template <typename T> T Next() { return va_arg(list_, T); }

  private:
    va_list &list_;
};

#if PHONE_ARM_CPU
// The variable arguments of a call from an ARM image: the words after the fixed ones, r0-r3 and
// then the stack; a 64-bit value takes an even-numbered pair, as the device's convention asks.
class GuestArguments {
  public:
    GuestArguments(const uint32_t *words, size_t first) : words_(words), next_(first) {}
    template <typename T> T Next() {
        if constexpr (sizeof(T) == 8) {
            // Rounds an odd index up to the next even one. After the fixed words 0 and 1, a `%d`
            // takes word 2; a `%f` next finds index 3, skips it and reads words 4 and 5, low half
            // first.
            next_ += next_ & 1;
            uint64_t bits = words_[next_] | (uint64_t{words_[next_ + 1]} << 32);
            next_ += 2;
            T value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        } else {
            return FromGuestWord<T>(words_[next_++]);
        }
    }

  private:
    const uint32_t *words_;
    size_t next_;
};
#endif

// Walks the format once, widening plain text byte by byte and handing most directives to snprintf
// with one argument of the type that the letter and length ask for. Taking the wrong type would
// shift the arguments after it, so a new conversion needs a case that consumes exactly what the
// caller passed.
template <typename Arguments> std::u16string FormatWide(const char *format, Arguments &&arguments) {
    std::u16string out;
    const char *p = format;
    while (*p) {
        if (*p != '%') {
            out.push_back(static_cast<char16_t>(CharsetToUnicode(static_cast<uint8_t>(*p++))));
            continue;
        }
        const char *start = p++;
        if (*p == '%') {
            out.push_back(u'%');
            ++p;
            continue;
        }
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        int longs = 0;
        bool half = false;
        while (*p == 'l' || *p == 'h') {
            if (*p == 'l')
                ++longs;
            else
                half = true;
            ++p;
        }
        char conversion = *p;
        // A format that ends inside a directive, such as `50%` or `%-5l`, stops here; the
        // unfinished part is left out.
        if (conversion == '\0')
            break;
        ++p;
        std::string directive(start, static_cast<size_t>(p - start));
        switch (conversion) {
        case 'd':
        case 'i':
            // The type read must agree with the `l` count still in the directive. An `h` needs no
            // case, because a short is passed as an int.
            if (longs >= 2)
                out += CharsetToUtf16(FormatOne(directive, arguments.template Next<long long>()));
            else if (longs == 1)
                out += CharsetToUtf16(FormatOne(directive, arguments.template Next<long>()));
            else
                out += CharsetToUtf16(FormatOne(directive, arguments.template Next<int>()));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (longs >= 2)
                out += CharsetToUtf16(
                    FormatOne(directive, arguments.template Next<unsigned long long>()));
            else if (longs == 1)
                out +=
                    CharsetToUtf16(FormatOne(directive, arguments.template Next<unsigned long>()));
            else
                out += CharsetToUtf16(FormatOne(directive, arguments.template Next<unsigned>()));
            break;
        case 'f':
        case 'g':
        case 'e':
            out += CharsetToUtf16(FormatOne(directive, arguments.template Next<double>()));
            break;
        case 'c':
            out.push_back(static_cast<char16_t>(arguments.template Next<int>()));
            break;
        case 'p':
            out += CharsetToUtf16(FormatOne(directive, arguments.template Next<void *>()));
            break;
        case 's': {
            const char *text = arguments.template Next<const char *>();
            // Width and precision apply to the 8-bit text before it is widened.
            out += CharsetToUtf16(FormatOne(directive, text ? text : "(null)"));
            break;
        }
        case 'w': {
            const WSHDR *ws = arguments.template Next<const WSHDR *>();
            out += WideStringText(ws);
            break;
        }
        default:
            // An unknown conversion is shown as it stands and takes no argument.
            out += CharsetToUtf16(directive);
            break;
        }
        (void)half;
    }
    return out;
}

} // namespace

} // namespace phone

using phone::SetWideStringText;
using phone::WideStringText;

extern "C" {

// The header and the body are two separate blocks. Unit 0 of the body holds the length and the
// characters start at unit 1, so room for 10 characters takes 11 units, 22 bytes. The zeroed body
// makes the new string empty. Null comes back when either block cannot be had.
WSHDR *fw_ws_alloc(int max_length) {
    if (max_length < 0)
        max_length = 0;
    // Both maxlen and the length in unit 0 are 16 bits wide.
    if (max_length > 0xFFFF)
        max_length = 0xFFFF;
    auto *ws = static_cast<WSHDR *>(phone::AllocateZeroedProgramMemory(sizeof(WSHDR)));
    if (ws == nullptr)
        return nullptr;
    ws->wsbody = static_cast<uint16_t *>(
        phone::AllocateZeroedProgramMemory((static_cast<size_t>(max_length) + 1) * 2));
    if (ws->wsbody == nullptr) {
        phone::FreeProgramMemory(ws);
        return nullptr;
    }
    ws->marker1 = WSHDR_MARKER1;
    ws->marker2 = WSHDR_MARKER2;
    ws->maxlen = static_cast<uint16_t>(max_length);
    return ws;
}

void fw_ws_free(WSHDR *ws) {
    if (ws == nullptr)
        return;
    // The body goes first, since its pointer is read from the header.
    phone::FreeProgramMemory(ws->wsbody);
    phone::FreeProgramMemory(ws);
}

// Only shortens: a length at or above the current one changes nothing. Just unit 0 is rewritten;
// the units past the new end keep their values.
void fw_ws_truncate(WSHDR *ws, int length) {
    if (ws == nullptr || ws->wsbody == nullptr || length < 0)
        return;
    if (length < ws->wsbody[0])
        ws->wsbody[0] = static_cast<uint16_t>(length);
}

// Returns the new length, or -1 when the string is missing or full. The check against maxlen also
// keeps length + 1 inside the body and within 16 bits.
int fw_ws_append_char(WSHDR *ws, int character) {
    if (ws == nullptr || ws->wsbody == nullptr || ws->wsbody[0] >= ws->maxlen)
        return -1;
    uint16_t length = ws->wsbody[0];
    ws->wsbody[length + 1] = static_cast<uint16_t>(character);
    ws->wsbody[0] = static_cast<uint16_t>(length + 1);
    return length + 1;
}

// Positions count from 1, matching the body's layout; below 1 means the front, and past the end
// means append.
int fw_ws_insert_char(WSHDR *ws, int character, int position) {
    if (ws == nullptr || ws->wsbody == nullptr || ws->wsbody[0] >= ws->maxlen)
        return -1;
    int length = ws->wsbody[0];
    if (position < 1)
        position = 1;
    if (position > length + 1)
        position = length + 1;
    // With length 3 and position 2, units 2 and 3 move to 3 and 4. The ranges overlap, hence
    // memmove; at position length + 1 nothing moves.
    std::memmove(ws->wsbody + position + 1, ws->wsbody + position,
                 static_cast<size_t>(length - position + 1) * 2);
    ws->wsbody[position] = static_cast<uint16_t>(character);
    ws->wsbody[0] = static_cast<uint16_t>(length + 1);
    return length + 1;
}

int fw_ws_length(const WSHDR *ws) {
    return ws == nullptr || ws->wsbody == nullptr ? 0 : ws->wsbody[0];
}

int fw_ws_append(WSHDR *ws, const WSHDR *from) {
    if (ws == nullptr || ws->wsbody == nullptr)
        return 0;
    // The joined text is built before ws is written, so a string can be appended to itself. The
    // result may be cut, so its length is read back.
    SetWideStringText(ws, WideStringText(ws) + WideStringText(from));
    return fw_ws_length(ws);
}

// A negative max_length means no limit; otherwise it counts bytes, which are characters in the
// 8-bit set. A null text is taken as an empty one.
int fw_str_to_ws(WSHDR *ws, const char *text, int max_length) {
    if (ws == nullptr)
        return 0;
    std::string bytes = text ? text : "";
    if (max_length >= 0 && bytes.size() > static_cast<size_t>(max_length))
        bytes.resize(static_cast<size_t>(max_length));
    SetWideStringText(ws, phone::CharsetToUtf16(bytes));
    return fw_ws_length(ws);
}

int fw_utf8_to_ws(WSHDR *ws, const char *utf8, int max_length) {
    if (ws == nullptr)
        return 0;
    std::u16string text = phone::Utf8ToUtf16(utf8 ? utf8 : "");
    // The limit counts UTF-16 units after decoding, not bytes of UTF-8: a two-byte Cyrillic letter
    // uses one.
    if (max_length >= 0 && text.size() > static_cast<size_t>(max_length))
        text.resize(static_cast<size_t>(max_length));
    SetWideStringText(ws, text);
    return fw_ws_length(ws);
}

// out needs max_length + 1 bytes, because the terminator comes on top of the limit. The returned
// count leaves it out.
int fw_ws_to_str(const WSHDR *ws, char *out, int max_length) {
    if (out == nullptr || max_length < 0)
        return 0;
    std::string bytes = phone::Utf16ToCharset(WideStringText(ws));
    if (bytes.size() > static_cast<size_t>(max_length))
        bytes.resize(static_cast<size_t>(max_length));
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = '\0';
    return static_cast<int>(bytes.size());
}

// Converts piece by piece so that the limit does not cut through a UTF-8 sequence. With max_bytes
// 4 and two three-byte characters, the second would make 6, so only the first is written and 3 is
// returned. As in fw_ws_to_str, the terminator needs one byte more.
int fw_ws_to_utf8(const WSHDR *ws, char *out, int max_bytes) {
    if (out == nullptr || max_bytes < 0)
        return 0;
    std::u16string text = WideStringText(ws);
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // A high surrogate is converted together with the unit after it, since half a pair is no
        // character by itself.
        size_t take = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        std::string piece = phone::Utf16ToUtf8(text.substr(i, take));
        if (bytes.size() + piece.size() > static_cast<size_t>(max_bytes))
            break;
        bytes += piece;
        i += take - 1;
    }
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = '\0';
    return static_cast<int>(bytes.size());
}

int fw_ws_printf(WSHDR *ws, const char *format, ...) {
    if (ws == nullptr || format == nullptr)
        return 0;
    va_list arguments;
    va_start(arguments, format);
    // Formatting finishes before ws is touched, so ws may itself be an argument of a `%w`.
    std::u16string text = phone::FormatWide(format, phone::HostArguments(arguments));
    va_end(arguments);
    SetWideStringText(ws, text);
    return fw_ws_length(ws);
}

} // extern "C"

#if PHONE_ARM_CPU
namespace phone {
// Does for a guest call what fw_ws_printf does for a host one, so the two change together. Words 0
// and 1 are ws and format; the variable arguments begin at index 2.
template <> uint32_t InvokeVariadic<&fw_ws_printf>(const uint32_t *words) {
    auto *ws = FromGuestWord<WSHDR *>(words[0]);
    auto *format = FromGuestWord<const char *>(words[1]);
    if (ws == nullptr || format == nullptr)
        return 0;
    SetWideStringText(ws, FormatWide(format, GuestArguments(words, 2)));
    return ToGuestWord(fw_ws_length(ws));
}
} // namespace phone
#endif
