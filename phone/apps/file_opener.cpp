// The file opener: hands a file to the application registered for its kind. The phone has few
// applications of its own, so what it opens is recorded in the trace, where a test or a person
// running a script sees it.
#include "phone/phone.h"
#include "phone/text/charset.h"
#include "phone/text/wide_string.h"
#include "platform/apps.h"

#include <algorithm>
#include <string>

namespace {

std::string LowerExtension(const std::string &path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('\\');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

extern "C" int fw_open_file(const WSHDR *path, const char *, void *) {
    phone::Phone &phone = phone::CurrentPhone();
    std::string text = phone::Utf16ToCharset(phone::WideStringText(path));
    // A terminator counted into the string's length is not part of the name.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    FSTATS stats{};
    unsigned err = 0;
    if (text.empty() || phone.files().Stats(text, &stats, &err) != 0) {
        phone.trace().Add("opener", "no file " + phone::CharsetToUtf8(text));
        return 0;
    }
    std::string handler = LowerExtension(text) == "bcfg" ? "configuration editor" : "viewer";
    phone.trace().Add("opener", "open " + phone::CharsetToUtf8(text) + " with the " + handler);
    return 1;
}
