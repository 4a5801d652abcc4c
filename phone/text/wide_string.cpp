/*
 * Copies text between the phone's own strings and a program's WSHDR, whose body holds the length
 * in its first unit and the characters after it.
 */
#include "phone/text/wide_string.h"

#include <algorithm>
#include <cstring>

namespace phone {

std::u16string WideStringText(const WSHDR *ws) {
    if (ws == nullptr || ws->wsbody == nullptr)
        return {};
    int length = ws->wsbody[0];
    return std::u16string(reinterpret_cast<const char16_t *>(ws->wsbody + 1),
                          static_cast<size_t>(length));
}

void SetWideStringText(WSHDR *ws, const std::u16string &text) {
    if (ws == nullptr || ws->wsbody == nullptr)
        return;
    // With maxlen 5, a text of 8 units is stored as its first 5.
    size_t length = std::min<size_t>(text.size(), ws->maxlen);
    std::memcpy(ws->wsbody + 1, text.data(), length * sizeof(char16_t));
    ws->wsbody[0] = static_cast<uint16_t>(length);
}

} // namespace phone
