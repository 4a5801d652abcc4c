// The phone shows the program's Russian texts from Windows-1251 bytes. The sources keep them
// readable: "Ветер:"_1251 is the literal turned into those bytes when the program is compiled,
// and a character that Windows-1251 cannot hold stops the build.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace weather {

// Declared and never defined: reaching it while compiling a literal is the build error.
void character_not_in_windows_1251();

template <size_t N> struct Utf8Literal {
    char bytes[N];
    consteval Utf8Literal(const char (&text)[N]) {
        for (size_t i = 0; i < N; ++i)
            bytes[i] = text[i];
    }
};

consteval unsigned char Cp1251Byte(uint32_t code) {
    if (code < 0x80)
        return static_cast<unsigned char>(code);
    if (code >= 0x410 && code <= 0x44F) // А to я
        return static_cast<unsigned char>(code - 0x410 + 0xC0);
    if (code == 0x401) // Ё
        return 0xA8;
    if (code == 0x451) // ё
        return 0xB8;
    if (code == 0xB0) // the degree sign
        return 0xB0;
    character_not_in_windows_1251();
    return 0;
}

// At most one byte per UTF-8 sequence, so the result never needs more room than the literal.
template <size_t N> struct Cp1251Text {
    char text[N] = {};
};

template <size_t N> consteval Cp1251Text<N> ToCp1251(const Utf8Literal<N> &literal) {
    Cp1251Text<N> out;
    size_t to = 0;
    for (size_t i = 0; i + 1 < N;) {
        auto byte = static_cast<unsigned char>(literal.bytes[i]);
        uint32_t code = byte;
        size_t length = 1;
        if (byte >= 0xF0) {
            code = byte & 0x07;
            length = 4;
        } else if (byte >= 0xE0) {
            code = byte & 0x0F;
            length = 3;
        } else if (byte >= 0xC0) {
            code = byte & 0x1F;
            length = 2;
        }
        for (size_t k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(literal.bytes[i + k]) & 0x3F);
        out.text[to++] = static_cast<char>(Cp1251Byte(code));
        i += length;
    }
    return out;
}

template <Utf8Literal S> struct Cp1251Constant {
    static constexpr Cp1251Text<sizeof S.bytes> value = ToCp1251(S);
};

template <Utf8Literal S> constexpr const char *operator""_1251() {
    return Cp1251Constant<S>::value.text;
}

} // namespace weather
