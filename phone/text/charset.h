// The firmware's 8-bit character set: ASCII below 0x80, Windows-1251 above, with the firmware's
// own substitutions for the punctuation and rare letters it does not draw.
#pragma once

#include <cstdint>
#include <string>

namespace phone {

uint16_t CharsetToUnicode(uint8_t byte);
// The byte for a character, or -1 when the set cannot hold it.
int UnicodeToCharset(uint32_t character);

// Conversions of whole texts. Characters the 8-bit set cannot hold become "_"; invalid UTF-8
// bytes become U+FFFD on the way to UTF-16.
std::u16string CharsetToUtf16(const std::string &text);
std::string Utf16ToCharset(const std::u16string &text);
std::string CharsetToUtf8(const std::string &text);
std::string Utf8ToCharset(const std::string &text);
std::u16string Utf8ToUtf16(const std::string &text);
std::string Utf16ToUtf8(const std::u16string &text);

// Letter-case folding of one character as the file system and the menus compare names.
uint32_t FoldCase(uint32_t character);

} // namespace phone
