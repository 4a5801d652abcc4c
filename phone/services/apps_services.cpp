// The file opener's service.
#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "phone/text/charset.h"
#include "phone/text/wide_string.h"
#include "platform/apps.h"

#include <string>

extern "C" int fw_open_file(const WSHDR *path, const char *, void *) {
    std::string text = phone::Utf16ToCharset(phone::WideStringText(path));
    // A terminator counted into the string's length is not part of the name.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return phone::CurrentPhone().apps().file_opener().Open(text) ? 1 : 0;
}
