/*
 * Compares, converts and trims zero-terminated 8-bit texts. Comparison folds letter case byte by
 * byte, while conversion to wide strings maps each byte through the substitutions first and the
 * code page after them. Some helpers edit the caller's text in place; those that return a new text
 * allocate it with fw_malloc, and the caller must release it with fw_free. No state is kept
 * between calls.
 */
#include "common/text_helpers.h"

#include "platform/memory.h"

#include <string.h>

namespace pelkan {

namespace {

struct CharSubstitution {
    unsigned char byte;
    unsigned short character;
};

// Bytes that the phone's fonts cannot show as the code page has them; every other upper byte maps
// as in Windows-1251.
const CharSubstitution kSubstitutions[] = {
    {0x80, '_'},   {0x81, '_'},    {0x83, '_'},    {0x88, '_'},    {0x8A, '_'},    {0x8C, '_'},
    {0x8D, '_'},   {0x8E, '_'},    {0x8F, '_'},    {0x90, '_'},    {0x98, '_'},    {0x9A, '_'},
    {0x9C, '_'},   {0x9D, '_'},    {0x9E, '_'},    {0x9F, '_'},    {0xA3, '_'},    {0xBC, '_'},
    {0xBD, '_'},   {0xBE, '_'},    {0x82, '\''},   {0x91, '\''},   {0x92, '\''},   {0x84, '"'},
    {0x93, '"'},   {0x94, '"'},    {0x85, ':'},    {0x86, '+'},    {0x87, '+'},    {0xB1, '+'},
    {0x89, '%'},   {0x8B, '<'},    {0xAB, '<'},    {0x9B, '>'},    {0xBB, '>'},    {0x96, '-'},
    {0x97, '-'},   {0xAD, '-'},    {0x99, 'T'},    {0xA9, 'c'},    {0xAE, 'R'},    {0xB2, 'I'},
    {0xB3, 'i'},   {0x95, 0x0007}, {0xA7, 0x0015}, {0xB6, 0x0014}, {0xA5, 0x0413}, {0xB4, 0x0433},
    {0xB5, 0x0447}};

// Windows-1251 from 0x80 to 0xBF; 0xC0 to 0xFF are the 64 letters from U+0410 on.
const unsigned short kCodePage1251[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

const char kBadFileNameChars[] = {'?', '*', '"', ':', '<', '>', '/', '\\', '|', '\n', '\r', ','};

} // namespace

// Expects a byte value from 0 to 255. A signed char holding 0x90 would arrive as -112 and miss the
// second range, so callers cast to unsigned char first.
int tolower(int c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0x90 && c <= 0xAF))
        return c + 0x20;
    return c;
}

int stricmp(const char *a, const char *b) {
    for (;; ++a, ++b) {
        int ca = tolower(static_cast<unsigned char>(*a)) & 0xFF;
        int cb = tolower(static_cast<unsigned char>(*b)) & 0xFF;
        if (ca != cb)
            return ca - cb;
        // Reached only when both bytes are equal, so a zero here ends both texts. A shorter text
        // sorts first: "ab" against "abc" gives 0 - 99.
        if (ca == 0)
            return 0;
    }
}

int char8to16(int c) {
    c &= 0xFF;
    if (c < 0x80)
        return c;
    // Looked up before the code page, because these bytes have entries there too: 0x85 must give
    // ':' and not 0x2026.
    for (const CharSubstitution &substitution : kSubstitutions)
        if (substitution.byte == c)
            return substitution.character;
    // 0xC0 gives 0x0410 and 0xFF gives 0x044F.
    if (c >= 0xC0)
        return 0x0410 + (c - 0xC0);
    return kCodePage1251[c - 0x80];
}

void ascii2ws(WSHDR *ws, const char *text) {
    fw_ws_truncate(ws, 0);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        fw_ws_append_char(ws, char8to16(*p));
}

char *utf82filename(char *text) {
    // A UTF-8 character takes at least one byte, so the byte count is enough room for the
    // characters.
    int n = static_cast<int>(strlen(text)) + 16;
    WSHDR *ws = fw_ws_alloc(n);
    fw_utf8_to_ws(ws, text, n);
    char *result = static_cast<char *>(fw_malloc(static_cast<size_t>(n) + 1));
    fw_ws_to_str(ws, result, n);
    fw_ws_free(ws);
    return result;
}

// Only the last extension goes: "a.tar.gz" becomes "a.tar". A name without a dot stays as it is.
void del_ext(char *name) {
    char *dot = strrchr(name, '.');
    if (dot)
        *dot = '\0';
}

// Splits at forward slashes, not backslashes. A path ending in a slash gives an empty text, not
// null.
char *get_fname_from_path(char *path) {
    const char *slash = strrchr(path, '/');
    return copy_text(slash ? slash + 1 : path);
}

// Takes a bare name: in a full path the separators and the drive's colon would become '_' too. The
// length never changes.
void remove_bad_chars(char *text) {
    for (char *p = text; *p; ++p)
        for (char bad : kBadFileNameChars)
            if (*p == bad) {
                *p = '_';
                break;
            }
}

char *find_eol(char *p) {
    while (*p && *p != '\r' && p[1] != '\n')
        ++p;
    // For "ab\r\n" this points at the '\r'; a text without a line end gives its terminator, never
    // null.
    return p;
}

char *copy_text(const char *text) {
    size_t length = strlen(text);
    char *copy = static_cast<char *>(fw_malloc(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

} // namespace pelkan
