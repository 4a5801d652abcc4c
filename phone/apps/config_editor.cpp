#include "phone/apps/config_editor.h"

#include "phone/fs/file_system.h"
#include "phone/kernel/kernel.h"
#include "phone/kernel/trace.h"
#include "phone/text/charset.h"
#include "platform/files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace phone {

namespace {

// Values are little-endian: the bytes 2C 01 00 00 read as 300. Going through uint8_t keeps bytes
// above 7F from being sign-extended. The caller makes sure that four bytes exist at the offset.
uint32_t Word32(const std::string &bytes, size_t offset) {
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
    return byte(offset) | byte(offset + 1) << 8 | byte(offset + 2) << 16 | byte(offset + 3) << 24;
}

void PutWord32(std::string &bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool ParseInteger(const std::string &text, long long &value) {
    if (text.empty())
        return false;
    // strtoll reports overflow only through errno, so an old value must be cleared first. The end
    // check refuses trailing characters: "12x" fails, while leading spaces and a sign are
    // accepted.
    errno = 0;
    char *end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

bool ValueSize(uint32_t type, size_t &size) {
    switch (type) {
    case kConfigGroup:
        size = 0;
        return true;
    case kConfigNumber:
    case kConfigSwitch:
        size = 4;
        return true;
    case kConfigPosition:
        size = 8;
        return true;
    case kConfigText:
        size = kConfigTextSize;
        return true;
    default:
        return false;
    }
}

bool ReadWholeFile(FileSystem &files, const std::string &path, std::string &bytes,
                   std::string &error) {
    unsigned err = 0;
    int handle = files.Open(path, FILE_ACCESS_READ | FILE_BINARY, &err);
    if (handle < 0) {
        error = "cannot open " + CharsetToUtf8(path) + MissingFileReason(files, path);
        return false;
    }
    bytes.clear();
    char buffer[4096];
    for (;;) {
        int got = files.Read(handle, buffer, sizeof buffer, &err);
        if (got < 0) {
            files.Close(handle, &err);
            error = "cannot read " + CharsetToUtf8(path);
            return false;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    files.Close(handle, &err);
    return true;
}

bool WriteWholeFile(FileSystem &files, const std::string &path, const std::string &bytes,
                    std::string &error) {
    unsigned err = 0;
    int handle = files.Open(path, FILE_ACCESS_WRITE | FILE_TRUNCATE | FILE_BINARY, &err);
    if (handle < 0) {
        error = "cannot write " + CharsetToUtf8(path);
        return false;
    }
    int written = files.Write(handle, bytes.data(), static_cast<int>(bytes.size()), &err);
    int closed = files.Close(handle, &err);
    // Success needs both the full byte count and a close without error.
    if (written != static_cast<int>(bytes.size()) || closed < 0) {
        error = "cannot write " + CharsetToUtf8(path) + " (drive full?)";
        return false;
    }
    return true;
}

} // namespace

std::string MissingFileReason(FileSystem &files, const std::string &path) {
    if (files.HostPath(path).empty())
        return ": its drive is not there";
    FSTATS stats{};
    unsigned err = 0;
    if (files.Stats(path, &stats, &err) >= 0)
        return "";
    // Before its program's first start, the settings file being missing is what a newcomer
    // meets, and starting the program is the way out.
    std::string extension = path.size() >= 5 ? path.substr(path.size() - 5) : "";
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".bcfg")
        return ": there is no such file yet (start the program once; it writes its settings)";
    return ": there is no such file";
}

bool ReadConfigItems(const std::string &bytes, std::vector<ConfigItem> &items, std::string &error,
                     const std::string *stop_at) {
    size_t offset = 0;
    // Each step moves past one header and its value: a number record at offset 0 has its value at
    // 44, and the next record starts at 48. Fewer than 44 bytes left at the end are ignored, and
    // an empty file gives no items. Items are appended, so after a failure the list still holds
    // those read before the bad record.
    while (offset + kConfigHeaderSize <= bytes.size()) {
        ConfigItem item;
        item.type = Word32(bytes, offset);
        const char *title = bytes.data() + offset + 4;
        // A title may fill all 32 bytes without a NUL, so its length is bounded by the field.
        item.title.assign(title, strnlen(title, kConfigTitleSize));
        item.first_limit = Word32(bytes, offset + 36);
        item.second_limit = Word32(bytes, offset + 40);
        item.value_offset = offset + kConfigHeaderSize;
        // The type alone tells how long the value is; with an unknown type the start of the next
        // record cannot be found, so parsing has to stop.
        if (!ValueSize(item.type, item.value_size)) {
            error = "unknown item type " + std::to_string(item.type) + " at offset " +
                    std::to_string(offset);
            return false;
        }
        if (item.value_offset + item.value_size > bytes.size()) {
            error = "the value of \"" + CharsetToUtf8(item.title) + "\" runs past the file's end";
            return false;
        }
        offset = item.value_offset + item.value_size;
        items.push_back(item);
        // Nothing behind the wanted item is parsed, so an unreadable record further on does not
        // prevent setting it. A group with the same title does not count as a match.
        if (stop_at && item.type != kConfigGroup && item.title == *stop_at)
            break;
    }
    return true;
}

bool EncodeConfigValue(const ConfigItem &item, const std::string &value, std::string &bytes,
                       std::string &error) {
    // Each case checks the whole value before it writes, so a refused value leaves the bytes
    // untouched.
    switch (item.type) {
    case kConfigNumber: {
        long long number = 0;
        if (!ParseInteger(value, number)) {
            error = "\"" + value + "\" is not a number";
            return false;
        }
        // The comparison is made in 64 bits, so a negative number is below even a first limit of
        // 0, and a number that passes fits the unsigned word.
        if (number < item.first_limit || number > item.second_limit) {
            error = std::to_string(number) + " is outside " + std::to_string(item.first_limit) +
                    " to " + std::to_string(item.second_limit);
            return false;
        }
        PutWord32(bytes, item.value_offset, static_cast<uint32_t>(number));
        return true;
    }
    case kConfigText: {
        std::u16string wide = Utf8ToUtf16(value);
        std::string text;
        for (char16_t c : wide) {
            int byte = UnicodeToCharset(c);
            // Zero is refused along with unmappable characters, because a zero byte would end the
            // text early when it is read back.
            if (byte <= 0) {
                error = "\"" + value + "\" has characters the phone cannot hold";
                return false;
            }
            text.push_back(static_cast<char>(byte));
        }
        // One of the 128 bytes is kept for the NUL: a second limit of 200 still allows only 127.
        // The limits count bytes in the phone's character set, not UTF-8 bytes.
        size_t longest = std::min<size_t>(item.second_limit, kConfigTextSize - 1);
        if (text.size() < item.first_limit || text.size() > longest) {
            error = "the text has " + std::to_string(text.size()) + " characters, not " +
                    std::to_string(item.first_limit) + " to " + std::to_string(longest);
            return false;
        }
        // The whole field is rewritten with zero padding, so nothing of a longer old text remains
        // behind a shorter new one.
        std::string field(kConfigTextSize, '\0');
        field.replace(0, text.size(), text);
        bytes.replace(item.value_offset, kConfigTextSize, field);
        return true;
    }
    case kConfigPosition: {
        // The text is split at the first comma: "12,-5" gives 12 and -5, while "1,2,3" fails
        // because "2,3" is not an integer.
        size_t comma = value.find(',');
        long long x = 0, y = 0;
        if (comma == std::string::npos || !ParseInteger(value.substr(0, comma), x) ||
            !ParseInteger(value.substr(comma + 1), y) || x < INT32_MIN || x > INT32_MAX ||
            y < INT32_MIN || y > INT32_MAX) {
            error = "\"" + value + "\" is not a position X,Y";
            return false;
        }
        // Negative coordinates are stored in two's complement, so -5 becomes FFFFFFFB;
        // ConfigValueText casts back to signed to show it.
        PutWord32(bytes, item.value_offset, static_cast<uint32_t>(static_cast<int32_t>(x)));
        PutWord32(bytes, item.value_offset + 4, static_cast<uint32_t>(static_cast<int32_t>(y)));
        return true;
    }
    case kConfigSwitch: {
        uint32_t on;
        if (value == "1" || value == "on")
            on = 1;
        else if (value == "0" || value == "off")
            on = 0;
        else {
            error = "\"" + value + "\" is not on/off (1/0)";
            return false;
        }
        PutWord32(bytes, item.value_offset, on);
        return true;
    }
    default:
        error = "\"" + CharsetToUtf8(item.title) + "\" has no value to set";
        return false;
    }
}

bool OpensConfigGroup(const ConfigItem &item) {
    return item.type == kConfigGroup && item.first_limit == 1 && !item.title.empty();
}

namespace {

// The position of the record that closes the group opened at `open`, or items.size().
size_t GroupEnd(const std::vector<ConfigItem> &items, size_t open) {
    // Depth counts the inner groups still open. With records open, number, open, text, close,
    // close at 0 to 5, the search from 0 reaches depth 1 at 2, drops to 0 at 4 and returns 5.
    int depth = 0;
    for (size_t i = open + 1; i < items.size(); ++i) {
        if (items[i].type != kConfigGroup)
            continue;
        if (OpensConfigGroup(items[i]))
            ++depth;
        else if (depth-- == 0)
            return i;
    }
    return items.size();
}

} // namespace

std::vector<size_t> ConfigLevel(const std::vector<ConfigItem> &items, size_t first, size_t end) {
    std::vector<size_t> shown;
    end = std::min(end, items.size());
    for (size_t i = first; i < end; ++i) {
        if (items[i].type != kConfigGroup) {
            shown.push_back(i);
        } else if (OpensConfigGroup(items[i])) {
            shown.push_back(i);
            // Jumping to the closing record hides the group's contents from this level, and the
            // loop then steps past it. For the six records above, the top level is just 0, and the
            // level inside that group is 1 and 2. A group that is never closed takes in everything
            // to the end.
            i = GroupEnd(items, i);
        }
        // A closing record with no group open is left out.
    }
    return shown;
}

std::vector<size_t> ConfigGroupItems(const std::vector<ConfigItem> &items, size_t open) {
    return ConfigLevel(items, open + 1, GroupEnd(items, open));
}

std::u16string ConfigValueText(const ConfigItem &item, const std::string &bytes) {
    // The item and the bytes are separate arguments, so the range is checked again; a value that
    // does not fit shows as empty text.
    if (item.value_offset + item.value_size > bytes.size())
        return {};
    // Widening char by char is right only for ASCII, which holds for the digits, minus signs and
    // commas passed here; text values go through CharsetToUtf16.
    auto ascii = [](const std::string &text) { return std::u16string(text.begin(), text.end()); };
    switch (item.type) {
    case kConfigNumber:
        return ascii(std::to_string(Word32(bytes, item.value_offset)));
    case kConfigSwitch:
        // Any nonzero word shows as on, although the editor itself writes only 1 or 0.
        return Word32(bytes, item.value_offset) != 0 ? u"on" : u"off";
    case kConfigPosition:
        return ascii(std::to_string(static_cast<int32_t>(Word32(bytes, item.value_offset))) + "," +
                     std::to_string(static_cast<int32_t>(Word32(bytes, item.value_offset + 4))));
    case kConfigText: {
        const char *text = bytes.data() + item.value_offset;
        return CharsetToUtf16(std::string(text, strnlen(text, kConfigTextSize)));
    }
    default:
        return {};
    }
}

bool ConfigEditor::Load(const std::string &path, ConfigFile &file, std::string &error) {
    // Everything is read into a local first, so the caller's file keeps its old contents when
    // reading or parsing fails.
    ConfigFile loaded;
    loaded.path = path;
    if (!ReadWholeFile(files_, path, loaded.bytes, error) ||
        !ReadConfigItems(loaded.bytes, loaded.items, error))
        return false;
    file = std::move(loaded);
    return true;
}

bool ConfigEditor::Store(ConfigFile &file, size_t index, const std::string &value,
                         std::string &error) {
    if (index >= file.items.size()) {
        error = "no such item";
        return false;
    }
    // This refers into `file`, so `file` may be replaced only after the last use of the item.
    const ConfigItem &item = file.items[index];
    // Another writer (the program itself, replacing a short file) may have written the file
    // since it was opened: the value goes into the file as it is now, where the item still is.
    ConfigFile now;
    if (!Load(file.path, now, error))
        return false;
    bool same = index < now.items.size() && now.items[index].type == item.type &&
                now.items[index].title == item.title &&
                now.items[index].value_offset == item.value_offset;
    if (!same) {
        error = CharsetToUtf8(file.path) + " has changed: \"" + CharsetToUtf8(item.title) +
                "\" is no longer where it was";
        return false;
    }
    // The value is encoded into a copy, so a refused value leaves `now` as it was read.
    std::string written = now.bytes;
    bool stored = EncodeConfigValue(item, value, written, error) &&
                  Write(file.path, written, CharsetToUtf8(item.title), value, error);
    // The parsed items stay valid without another parse, because encoding moves no offsets.
    if (stored)
        now.bytes = std::move(written);
    // Whether or not the value went in, the screen shows what the file holds now.
    file = std::move(now);
    return stored;
}

bool ConfigEditor::Write(const std::string &path, const std::string &bytes,
                         const std::string &title, const std::string &value, std::string &error) {
    if (!WriteWholeFile(files_, path, bytes, error))
        return false;
    trace_.Add("config", CharsetToUtf8(path) + ": " + title + " = " + value);
    // The message goes out after the file has been closed, so a process that rereads it on receipt
    // finds the new value.
    kernel_.SendMessage(MMI_TASK_ID, MSG_RECONFIGURE, 0, const_cast<char *>(KeptPath(path)),
                        nullptr);
    return true;
}

bool ConfigEditor::SetItem(const std::string &path, const std::string &title,
                           const std::string &value, std::string &error) {
    std::string bytes;
    if (!ReadWholeFile(files_, path, bytes, error))
        return false;
    // Titles are compared as bytes in the phone's character set, so the UTF-8 title is converted
    // first.
    std::string wanted = Utf8ToCharset(title);
    std::vector<ConfigItem> items;
    if (!ReadConfigItems(bytes, items, error, &wanted))
        return false;
    const ConfigItem *item = nullptr;
    // Parsing stopped at the first match, so at most one candidate fits; among items with equal
    // titles, the first in the file is set.
    for (const ConfigItem &candidate : items)
        if (candidate.type != kConfigGroup && candidate.title == wanted)
            item = &candidate;
    if (item == nullptr) {
        error = "no item \"" + title + "\" in " + CharsetToUtf8(path);
        return false;
    }
    if (!EncodeConfigValue(*item, value, bytes, error))
        return false;
    return Write(path, bytes, title, value, error);
}

const char *ConfigEditor::KeptPath(const std::string &path) {
    for (const auto &[kept, bytes] : kept_paths_)
        if (kept == path)
            return bytes.chars();
    kept_paths_.emplace_back(path, ProgramBytes::TextOf(path));
    return kept_paths_.back().second.chars();
}

} // namespace phone
