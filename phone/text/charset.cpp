/*
 * Converts text between the phone's 8-bit bytes, UTF-16 and UTF-8, with UTF-16 as the middle step
 * between the other two. One table, built at compile time, holds the characters of bytes 0x80 to
 * 0xFF: reading a byte indexes it, and the way back searches it. Several bytes share a substitute,
 * so not every byte survives a round trip: 0x93 reads as a double quote, which is written back as
 * 0x22. Input that is malformed or has no counterpart is replaced, not reported.
 */
#include "phone/text/charset.h"

#include <array>

namespace phone {

namespace {

// Entry n is the character of byte 0x80 + n. The initializer gives the first 64 entries and the
// loop the rest; the substitutions must come last because they overwrite entries set before them.
constexpr std::array<uint16_t, 128> kUpperHalf = [] {
    std::array<uint16_t, 128> table{// 0x80
                                    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
                                    // 0x90
                                    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
                                    // 0xA0
                                    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
                                    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
                                    // 0xB0
                                    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
                                    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    // Bytes 0xC0 to 0xFF are the 64 letters U+0410 to U+044F in order, so 0xC3 gives 0x0410 + 3 =
    // U+0413.
    for (int i = 0x40; i < 0x80; ++i)
        table[i] = static_cast<uint16_t>(0x0410 + (i - 0x40));
    struct Substitution {
        uint8_t byte;
        uint16_t character;
    };
    constexpr Substitution substitutions[] = {
        {0x80, '_'},    {0x81, '_'},    {0x83, '_'},    {0x88, '_'},    {0x8A, '_'},
        {0x8C, '_'},    {0x8D, '_'},    {0x8E, '_'},    {0x8F, '_'},    {0x90, '_'},
        {0x98, '_'},    {0x9A, '_'},    {0x9C, '_'},    {0x9D, '_'},    {0x9E, '_'},
        {0x9F, '_'},    {0xA3, '_'},    {0xBC, '_'},    {0xBD, '_'},    {0xBE, '_'},
        {0x82, '\''},   {0x91, '\''},   {0x92, '\''},   {0x84, '"'},    {0x93, '"'},
        {0x94, '"'},    {0x85, ':'},    {0x86, '+'},    {0x87, '+'},    {0xB1, '+'},
        {0x89, '%'},    {0x8B, '<'},    {0xAB, '<'},    {0x9B, '>'},    {0xBB, '>'},
        {0x96, '-'},    {0x97, '-'},    {0xAD, '-'},    {0x99, 'T'},    {0xA9, 'c'},
        {0xAE, 'R'},    {0xB2, 'I'},    {0xB3, 'i'},    {0x95, 0x0007}, {0xA7, 0x0015},
        {0xB6, 0x0014}, {0xA5, 0x0413}, {0xB4, 0x0433}, {0xB5, 0x0447}};
    // A character overwritten here can no longer be found by UnicodeToCharset: once 0x99 holds T,
    // U+2122 has no byte and yields -1.
    for (const auto &substitution : substitutions)
        table[substitution.byte - 0x80] = substitution.character;
    return table;
}();

} // namespace

uint16_t CharsetToUnicode(uint8_t byte) {
    return byte < 0x80 ? byte : kUpperHalf[byte - 0x80];
}

// ASCII is settled before the table is searched, so an underscore gives 0x5F and not one of the
// upper bytes that also read as one.
int UnicodeToCharset(uint32_t character) {
    if (character < 0x80)
        return static_cast<int>(character);
    // The letters first: a letter that a substitution also produces (U+0413 from 0xA5) belongs
    // to its own byte (0xC3), so that names keep their bytes through a wide string and back.
    for (int i = 0x40; i < 0x80; ++i)
        if (kUpperHalf[i] == character)
            return 0x80 + i;
    for (int i = 0; i < 0x40; ++i)
        if (kUpperHalf[i] == character)
            return 0x80 + i;
    return -1;
}

std::u16string CharsetToUtf16(const std::string &text) {
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char byte : text)
        out.push_back(static_cast<char16_t>(CharsetToUnicode(byte)));
    return out;
}

std::string Utf16ToCharset(const std::u16string &text) {
    std::string out;
    out.reserve(text.size());
    // Each UTF-16 unit gives one byte, so a character above U+FFFF, being a surrogate pair,
    // becomes two underscores.
    for (char16_t character : text) {
        int byte = UnicodeToCharset(character);
        out.push_back(static_cast<char>(byte < 0 ? '_' : byte));
    }
    return out;
}

// A stray byte or a cut-off sequence costs one byte and gives one U+FFFD, and decoding resumes at
// the next byte: E2 82 at the end of the text gives two of them.
std::u16string Utf8ToUtf16(const std::string &text) {
    std::u16string out;
    size_t i = 0;
    auto continuation = [&](size_t at) {
        return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        uint32_t code = 0xFFFD;
        size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0 && continuation(i + 1)) {
            code = ((lead & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            length = 2;
            // Overlong forms are refused: C0 80 would decode to 0. Both bytes are consumed and
            // give a single U+FFFD.
            if (code < 0x80)
                code = 0xFFFD;
        } else if ((lead & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
            // For E2 82 AC this is 0x2000 | 0x80 | 0x2C = U+20AC.
            code = ((lead & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            length = 3;
            // Three bytes may encode neither what fits in two nor half of a surrogate pair.
            if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))
                code = 0xFFFD;
        } else if ((lead & 0xF8) == 0xF0 && continuation(i + 1) && continuation(i + 2) &&
                   continuation(i + 3)) {
            code = ((lead & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) |
                   ((text[i + 2] & 0x3Fu) << 6) | (text[i + 3] & 0x3Fu);
            length = 4;
            if (code < 0x10000 || code > 0x10FFFF)
                code = 0xFFFD;
        }
        // UTF-16 needs a surrogate pair here: U+1F600 leaves 0xF600, which splits into D83D and
        // DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        // A high surrogate counts only with a low one right after it, and then both units are
        // consumed: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. Either half alone becomes
        // U+FFFD.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

std::string CharsetToUtf8(const std::string &text) {
    return Utf16ToUtf8(CharsetToUtf16(text));
}

std::string Utf8ToCharset(const std::string &text) {
    return Utf16ToCharset(Utf8ToUtf16(text));
}

// Maps capitals to small letters by their fixed distance in Unicode: U+0410 becomes U+0430, and
// U+0401 becomes U+0451. U+0490 lies outside both ranges and has its own case; other characters
// come back unchanged.
uint32_t FoldCase(uint32_t character) {
    if (character >= 'A' && character <= 'Z')
        return character + 0x20;
    if (character >= 0x0410 && character <= 0x042F)
        return character + 0x20;
    if (character >= 0x0400 && character <= 0x040F)
        return character + 0x50;
    if (character == 0x0490)
        return 0x0491;
    return character;
}

} // namespace phone
