// The configuration editor for .bcfg files: a file is a sequence of 44-byte header records (type,
// 32-byte title, two limits), each followed by the value it describes. The editor finds an item
// by its title, checks the new value against the header's limits, writes the file and tells every
// process with MSG_RECONFIGURE, whose first data word is the file's path.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace phone {

class FileSystem;
class Kernel;
class Trace;

enum ConfigItemType : uint32_t {
    kConfigNumber = 1,
    kConfigText = 2,
    kConfigPosition = 7,
    kConfigGroup = 9,
    kConfigSwitch = 11,
};

constexpr size_t kConfigHeaderSize = 44;
constexpr size_t kConfigTitleSize = 32;
constexpr size_t kConfigTextSize = 128;

struct ConfigItem {
    uint32_t type = 0;
    std::string title; // 8-bit, up to its NUL
    uint32_t first_limit = 0;
    uint32_t second_limit = 0;
    size_t value_offset = 0;
    size_t value_size = 0;
};

// The items of a .bcfg file, up to the item titled `stop_at` if given; false with the reason when
// a record cannot be read (an unknown type, a value cut off by the end of the file).
bool ReadConfigItems(const std::string &bytes, std::vector<ConfigItem> &items, std::string &error,
                     const std::string *stop_at = nullptr);

// Puts `value` (as a user types it: a number, a text, "X,Y", on/off or 1/0) into the item's bytes;
// false with the reason when it does not suit the item.
bool EncodeConfigValue(const ConfigItem &item, const std::string &value, std::string &bytes,
                       std::string &error);

class ConfigEditor {
  public:
    ConfigEditor(FileSystem &files, Kernel &kernel, Trace &trace)
        : files_(files), kernel_(kernel), trace_(trace) {}

    // Sets the item titled `title` (UTF-8) of the .bcfg file at `path` (8-bit phone path) to
    // `value` (UTF-8), writes the file and broadcasts MSG_RECONFIGURE. False with the reason.
    bool SetItem(const std::string &path, const std::string &title, const std::string &value,
                 std::string &error);

  private:
    // The path text a reconfiguration message carries: every process may read it, so it stays
    // as long as the phone.
    const char *KeptPath(const std::string &path);

    FileSystem &files_;
    Kernel &kernel_;
    Trace &trace_;
    std::deque<std::string> kept_paths_;
};

} // namespace phone
