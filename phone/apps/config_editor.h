// The configuration editor for .bcfg files: a file is a sequence of 44-byte header records (type,
// 32-byte title, two limits), each followed by the value it describes; records of type 9 open
// and close groups of items. The editor shows the items on a screen of its own, grouped as the
// records group them (phone/apps/config_editor_screen.h, which is built on this file), or sets
// one by its title (the `config` command). It checks a new value against the header's limits,
// writes the file and tells every process with MSG_RECONFIGURE, whose first data word is the file's
// path.
#pragma once

#include "phone/memory/program_memory.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace phone {

class FileSystem;
class GuiController;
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

// A group record with a title and first limit 1 opens a group; any other closes one.
bool OpensConfigGroup(const ConfigItem &item);
// The positions of what one level shows between items `first` and `end`: its items, and each
// group inside by its opening record, whose own items are one level down (ConfigGroupItems).
std::vector<size_t> ConfigLevel(const std::vector<ConfigItem> &items, size_t first, size_t end);
// The items of the group opened at `open`: from after it to its closing record, or to the end.
std::vector<size_t> ConfigGroupItems(const std::vector<ConfigItem> &items, size_t open);

// The item's value as the editor shows it: the number, the text, "X,Y", "on" or "off".
std::u16string ConfigValueText(const ConfigItem &item, const std::string &bytes);

// Puts `value` (as a user types it: a number, a text, "X,Y", on/off or 1/0) into the item's bytes;
// false with the reason when it does not suit the item.
bool EncodeConfigValue(const ConfigItem &item, const std::string &value, std::string &bytes,
                       std::string &error);

// Why the file at `path` (8-bit phone path) cannot be opened when it is missing, as a message's
// tail (": ..."): a program's settings file is written when the program first starts. Empty
// when the file is there.
std::string MissingFileReason(FileSystem &files, const std::string &path);

// A .bcfg file as the editor's screen holds it while it is open.
struct ConfigFile {
    std::string path; // 8-bit phone path
    std::string bytes;
    std::vector<ConfigItem> items;
};

class ConfigEditor {
  public:
    ConfigEditor(FileSystem &files, Kernel &kernel, Trace &trace, GuiController &guis)
        : files_(files), kernel_(kernel), trace_(trace), guis_(guis) {}

    // Sets the item titled `title` (UTF-8) of the .bcfg file at `path` (8-bit phone path) to
    // `value` (UTF-8), writes the file and broadcasts MSG_RECONFIGURE. False with the reason.
    bool SetItem(const std::string &path, const std::string &title, const std::string &value,
                 std::string &error);

    // Reads and parses the file; false with the reason.
    bool Load(const std::string &path, ConfigFile &file, std::string &error);
    // Sets item `index` of the open file to `value` (UTF-8) in the file as it is on the drive
    // now, writes it and broadcasts MSG_RECONFIGURE; `file` then holds what the drive holds.
    // False with the reason when the value does not suit the item or the file cannot be
    // written (`file` holds the file as it is), or when the file's items are no longer where
    // they were (`file` unchanged: its positions no longer name the file's items).
    bool Store(ConfigFile &file, size_t index, const std::string &value, std::string &error);

    // Where the editor's screen shows itself and tells what it did.
    GuiController &guis() { return guis_; }
    Trace &trace() { return trace_; }

  private:
    bool Write(const std::string &path, const std::string &bytes, const std::string &title,
               const std::string &value, std::string &error);
    // The path text a reconfiguration message carries: every process may read it, so it stays
    // as long as the phone, in memory that programs see.
    const char *KeptPath(const std::string &path);

    FileSystem &files_;
    Kernel &kernel_;
    Trace &trace_;
    GuiController &guis_;
    std::deque<std::pair<std::string, ProgramBytes>> kept_paths_;
};

} // namespace phone
