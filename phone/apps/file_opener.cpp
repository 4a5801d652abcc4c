/*
 * Picks a way to show a file from its extension and adds the matching screen. Open first makes
 * sure that the file exists, then hands a settings file to the editor or prepares a picture or
 * text for FileViewer. Text passes through ReadStart and AsText, which limit its size and settle
 * its encoding. A file that fits none of these still gets a viewer, but Open reports false.
 */
#include "phone/apps/file_opener.h"

#include "phone/apps/config_editor.h"
#include "phone/apps/config_editor_screen.h"
#include "phone/apps/file_viewer.h"
#include "phone/fs/file_system.h"
#include "phone/gui/gui_controller.h"
#include "phone/kernel/trace.h"
#include "phone/text/charset.h"
#include "platform/files.h"

#include <algorithm>

namespace phone {

namespace {

// A dot before the last backslash belongs to a folder, so a:\v1.2\readme has no extension, while
// a:\NOTE.TXT gives "txt".
std::string LowerExtension(const std::string &path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('\\');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot + 1);
    // Taken as unsigned char because std::tolower is undefined for negative values, which bytes
    // above 0x7F may be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Compares exactly, so the extension must already be in lower case.
bool IsTextExtension(const std::string &extension) {
    static const char *const kText[] = {"txt",  "log",  "ini", "csv", "xml", "htm",
                                        "html", "json", "url", "md",  "cfg"};
    return std::any_of(std::begin(kText), std::end(kText),
                       [&](const char *known) { return extension == known; });
}

// The file's first `limit` bytes; empty when it cannot be read.
std::string ReadStart(FileSystem &files, const std::string &path, size_t limit) {
    unsigned err = 0;
    int handle = files.Open(path, FILE_ACCESS_READ | FILE_BINARY, &err);
    if (handle < 0)
        return "";
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
        // The last read is cut down so the limit is not passed: 10000 bytes come as 4096, 4096 and
        // 1808.
        int wanted = static_cast<int>(std::min(sizeof buffer, limit - bytes.size()));
        int got = files.Read(handle, buffer, wanted, &err);
        // The end of the file and a read error both stop here, and what was read so far is kept.
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    files.Close(handle, &err);
    return bytes;
}

bool IsUtf8(const std::string &bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The lead byte tells how many bytes follow: 0xC3 one, 0xE2 two, 0xF0 three. The 9 marks a
        // byte that cannot start a character. In an 8-bit text, 0xE9 before a space fails below,
        // since 0x20 is no continuation byte.
        size_t follow = c < 0x80         ? 0
                        : (c >> 5) == 6  ? 1
                        : (c >> 4) == 14 ? 2
                        : (c >> 3) == 30 ? 3
                                         : 9;
        if (follow == 9)
            return false;
        // A character cut by the end of what was read still counts as text.
        for (size_t k = 1; k <= follow && i + k < bytes.size(); ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        i += follow + 1;
    }
    return true;
}

// UTF-8 when it is, else the phone's own 8-bit set; line ends as line feeds.
std::u16string AsText(const std::string &bytes) {
    std::u16string text = IsUtf8(bytes) ? Utf8ToUtf16(bytes) : CharsetToUtf16(bytes);
    // "a\r\nb\r\n" becomes "a\nb"; only one final line feed goes, so an empty last line is kept.
    std::erase(text, u'\r');
    // The line end of the last line starts no line of its own.
    if (!text.empty() && text.back() == u'\n')
        text.pop_back();
    return text;
}

} // namespace

bool FileOpener::Open(const std::string &path) {
    FSTATS stats{};
    unsigned err = 0;
    if (path.empty() || files_.Stats(path, &stats, &err) != 0) {
        trace_.Add("opener", "no file " + CharsetToUtf8(path));
        return false;
    }
    std::string extension = LowerExtension(path);
    if (extension == "bcfg") {
        trace_.Add("opener", "open " + CharsetToUtf8(path) + " with the configuration editor");
        return OpenConfigScreen(config_editor_, path);
    }
    FileKind kind = FileKind::Other;
    std::shared_ptr<const Bitmap> picture;
    std::u16string text;
    if (extension == "png") {
        picture = guis_.Picture(path);
        // Without a picture the kind stays Other, and the viewer opens without one.
        if (picture)
            kind = FileKind::Picture;
    } else if (IsTextExtension(extension)) {
        text = AsText(ReadStart(files_, path, FileViewer::kMaxTextBytes));
        // Set even when nothing could be read, so an empty text file counts as opened.
        kind = FileKind::Text;
    }
    const char *how = kind == FileKind::Picture ? " as a picture"
                      : kind == FileKind::Text  ? " as text"
                                                : " without an application";
    trace_.Add("opener", "open " + CharsetToUtf8(path) + how);
    guis_.Add(std::make_unique<FileViewer>(guis_, kind, path, std::move(text), std::move(picture),
                                           stats.size));
    // The viewer's notice is shown, but no application took the file.
    return kind != FileKind::Other;
}

} // namespace phone
