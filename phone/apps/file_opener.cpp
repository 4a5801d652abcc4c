#include "phone/apps/file_opener.h"

#include "phone/fs/file_system.h"
#include "phone/kernel/trace.h"
#include "phone/text/charset.h"

#include <algorithm>

namespace phone {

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

bool FileOpener::Open(const std::string &path) {
    FSTATS stats{};
    unsigned err = 0;
    if (path.empty() || files_.Stats(path, &stats, &err) != 0) {
        trace_.Add("opener", "no file " + CharsetToUtf8(path));
        return false;
    }
    std::string handler = LowerExtension(path) == "bcfg" ? "configuration editor" : "viewer";
    trace_.Add("opener", "open " + CharsetToUtf8(path) + " with the " + handler);
    return true;
}

} // namespace phone
