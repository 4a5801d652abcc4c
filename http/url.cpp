#include "http/url.h"

#include "platform/memory.h"

#include <string.h>

namespace pelkan {

namespace {

// The parser's states; 0 or a negative state ends the parse.
enum {
    URL_END = 0,
    URL_HOST = 1,
    URL_PORT = 2,
    URL_PATH = 3,
    URL_PARAM = 4,
    URL_ANCHOR = 5,
};

// Each state ends at one of its delimiters; the next state is the entry at the delimiter's
// position.
const char host_term[] = ":/?#";
// In "srv?x" the "?" is at position 2 of host_term, so host_st[2], URL_PARAM, comes next. A table
// must have as many entries as its delimiter string has characters, in the same order.
const int host_st[] = {URL_PORT, URL_PATH, URL_PARAM, URL_ANCHOR};
const char port_term[] = ":/?#";
// A second ":" after the port, as in "srv:80:90", gives -1 and ends the parse with port 80 kept
// and the rest unread.
const int port_st[] = {-1, URL_PATH, URL_PARAM, URL_ANCHOR};
const char path_term[] = "?#";
const int path_st[] = {URL_PARAM, URL_ANCHOR};
const char param_term[] = "#";
const int param_st[] = {URL_ANCHOR};

// The two flags are separate bits, so a character can carry both.
constexpr unsigned char URL_RESERVED = 1;
constexpr unsigned char URL_UNSAFE = 2;

struct CharClasses {
    unsigned char of[256];
};

// Bytes that no loop names keep the 0 of the initialisation and are never escaped. The loops
// assign instead of combining, so a character must be listed in one loop only.
constexpr CharClasses MakeUrlClasses() {
    CharClasses classes{};
    for (int c = 0; c <= 0x20; ++c)
        classes.of[c] = URL_UNSAFE;
    for (int c = 0x7F; c <= 0xFF; ++c)
        classes.of[c] = URL_UNSAFE;
    for (const char *p = "\"%<>\\^`{|}"; *p; ++p)
        classes.of[static_cast<unsigned char>(*p)] = URL_UNSAFE;
    for (const char *p = "$&+,/;=?"; *p; ++p)
        classes.of[static_cast<unsigned char>(*p)] = URL_RESERVED;
    for (const char *p = "#:@[]"; *p; ++p)
        classes.of[static_cast<unsigned char>(*p)] = URL_RESERVED | URL_UNSAFE;
    return classes;
}

constexpr CharClasses url_classes = MakeUrlClasses();

const char hex_digits[] = "0123456789ABCDEF";

bool IsHexDigit(char c) {
    return (_sch_istable[static_cast<unsigned char>(c)] & _sch_isxdigit) != 0;
}

// Valid only for a character that passed IsHexDigit. Letters are folded to upper case first: "b"
// becomes "B", 66, and 66 - 55 is 11.
int HexValue(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' ? _sch_toupper[u] - 55 : u - '0';
}

// The source piece need not be terminated; the extra byte holds the terminator added here. A
// length of 0 gives an empty text, not null.
char *CopyPiece(const char *start, size_t length) {
    char *piece = static_cast<char *>(fw_malloc(length + 1));
    memcpy(piece, start, length);
    piece[length] = '\0';
    return piece;
}

// Takes ownership of `value`. The field's earlier block is freed, so `value` must not point into
// it.
void Replace(char *&field, char *value) {
    fw_free(field);
    field = value;
}

} // namespace

// Only the hex-digit flag is set: "0" to "9", "A" to "F", "a" to "f".
constexpr unsigned short H = _sch_isxdigit;
const unsigned short _sch_istable[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, H, H, H, H, H, H, H, H, H, H, 0, 0, 0, 0, 0, 0,
    0, H, H, H, H, H, H, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, H, H, H, H, H, H, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// "a" to "z" become "A" to "Z"; every other byte maps onto itself.
const unsigned char _sch_toupper[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// Replace and the destructor pass these pointers to fw_free untested, so they must start out null,
// not indeterminate.
URL::URL()
    : scheme(nullptr), host(nullptr), port(0), path(nullptr), param(nullptr), anchor(nullptr) {}

URL::~URL() {
    fw_free(scheme);
    fw_free(host);
    fw_free(path);
    fw_free(param);
    fw_free(anchor);
}

int URL::Parse(const char *text) {
    const char *s = text;
    const char *separator = strstr(text, "://");
    if (separator) {
        Replace(scheme, CopyPiece(text, static_cast<size_t>(separator - text)));
        s = separator + 3;
    } else {
        Replace(scheme, CopyPiece("http", 4));
    }

    // By state: its delimiters, the next states, and the field that takes the piece.
    const char *const terms[] = {nullptr, host_term, port_term, path_term, param_term};
    // Indexed by the state's value, so the order must follow the enum. URL_ANCHOR has no entry
    // because the loop handles it before these tables are read.
    const int *const next[] = {nullptr, host_st, port_st, path_st, param_st};
    char **const fields[] = {nullptr, &host, nullptr, &path, &param};

    int state = URL_HOST;
    while (state > 0) {
        size_t i = 0;
        if (state == URL_ANCHOR) {
            Replace(anchor, CopyPiece(s, strlen(s)));
            break;
        }
        if (state == URL_PORT) {
            unsigned int number = 0;
            while (s[i] >= '0' && s[i] <= '9')
                number = number * 10 + static_cast<unsigned int>(s[i++] - '0');
            // The number is cut to its low 16 bits: 65616 becomes 80. A port above 32767 is
            // negative in the signed field, 40000 as -25536, with the same 16 bits.
            port = static_cast<short>(number & 0xFFFF);
            // A character that no port ends with (srv:80x/a) leaves the rest unread: guessing
            // where the path starts would ask the server for something else.
            if (s[i] == '\0' || !strchr(port_term, s[i]))
                break;
        } else {
            while (s[i] && !strchr(terms[state], s[i]))
                ++i;
            Replace(*fields[state], CopyPiece(s, i));
            // The end must be tested before the table lookup: strchr also finds the terminator of
            // the delimiter string, and that position lies one past the next-state table.
            if (s[i] == '\0')
                break;
        }
        state = next[state][strchr(terms[state], s[i]) - terms[state]];
        s += i + 1;
    }
    // "srv:/a", "srv:0" and "srv:65536" all arrive here with 0 and get the default too.
    if (port == 0)
        port = 80;
    return 1;
}

void URL_unescape(char *text) {
    char *read = text;
    char *write = text;
    while (*read) {
        if (read[0] == '%' && IsHexDigit(read[1]) && IsHexDigit(read[2])) {
            int byte = HexValue(read[1]) * 16 + HexValue(read[2]);
            // No decoded URL holds a control byte: "%00" would cut the text short, and a line end
            // or any other control byte would end or break the line of every file, log and
            // request it is written into. Their escapes stay as written.
            if (byte >= 0x20 && byte != 0x7F) {
                *write++ = static_cast<char>(byte);
                read += 3;
                continue;
            }
        }
        *write++ = *read++;
    }
    *write = '\0';
}

int CharNeedsEscaping(const char *p) {
    // The "%" of "%41" stays, while that of "100%" or "%zz" needs to become "%25".
    if (*p == '%')
        return IsHexDigit(p[1]) && IsHexDigit(p[2]) ? 0 : 1;
    unsigned char classes = url_classes.of[static_cast<unsigned char>(*p)];
    // A space is unsafe only and gives 1; "&" (reserved) and "#" (both flags) give 0, so
    // delimiters already in the text keep their meaning.
    return (classes & URL_UNSAFE) && !(classes & URL_RESERVED) ? 1 : 0;
}

char *URL_reencode_escapes(const char *text) {
    size_t count = 0;
    for (const char *p = text; *p; ++p)
        count += static_cast<size_t>(CharNeedsEscaping(p));
    size_t length = strlen(text);
    if (length == 0 || count == 0)
        return CopyPiece(text, length);

    // An escaped character grows from one byte to three: "a b" needs 3 + 2 + 1 = 6 bytes for
    // "a%20b" and its terminator.
    char *result = static_cast<char *>(fw_malloc(length + 2 * count + 1));
    char *out = result;
    for (const char *p = text; *p; ++p) {
        if (CharNeedsEscaping(p)) {
            unsigned char c = static_cast<unsigned char>(*p);
            *out++ = '%';
            *out++ = hex_digits[c / 16];
            *out++ = hex_digits[c % 16];
        } else {
            *out++ = *p;
        }
    }
    *out = '\0';
    return result;
}

char *Get_Param_Value(const char *text, const char *name, PARAM_QUOTES unquote, int separator) {
    const char *occurrence = strstr(text, name);
    if (occurrence == nullptr)
        return nullptr;
    const char *value = occurrence + strlen(name);
    if (*value != '=')
        return nullptr;
    ++value;
    // The separator is looked for from the value on: one that occurs in the name itself must
    // not end the value before it has begun.
    const char *end = strchr(value, separator);
    // The last parameter has no separator and runs to the end of the text. A `separator` of 0
    // gives the same, since strchr then finds the terminator.
    if (end == nullptr)
        end = value + strlen(value);
    size_t length = static_cast<size_t>(end - value);
    if (unquote == PARAM_UNQUOTED && length > 0 && *value == '"') {
        // A lone double quote leaves nothing between the quotes.
        if (length < 2)
            return CopyPiece(value, 0);
        // For "a.zip" in its quotes the length is 7 and 5 characters are copied. The test above
        // keeps this unsigned subtraction from wrapping.
        return CopyPiece(value + 1, length - 2);
    }
    return CopyPiece(value, length);
}

} // namespace pelkan
