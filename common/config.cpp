/*
 * Builds the default configuration at compile time and keeps the live block in step with a file on
 * the card or in flash. The defaults seed the block in memory; loading then either replaces that
 * block whole from a complete file or writes it out to make one. The card path is tried first and
 * the flash path only if the card can be neither read nor written. Since other code reads the
 * values in place through references into the block, loading copies into the same object and never
 * swaps it for another.
 */
#include "common/config.h"

#include "platform/files.h"
#include "platform/memory.h"

#include <stddef.h>
#include <string.h>

namespace pelkan {

namespace {

constexpr CFG_HDR Header(uint32_t type, const char *title, uint32_t min, uint32_t max) {
    CFG_HDR header{type, {}, min, max};
    // At most 31 characters are copied into the zeroed 32-byte title, so its last byte stays 0
    // however long the text is.
    for (int i = 0; i < 31 && title[i]; ++i)
        header.title[i] = title[i];
    return header;
}

// A group's two ends share one type and differ in min: 1 opens it, 0 closes it.
constexpr CFG_HDR OpenGroup(const char *title) {
    return Header(CFG_TYPE_GROUP, title, 1, 0);
}
constexpr CFG_HDR CloseGroup() {
    return Header(CFG_TYPE_GROUP, "", 0, 0);
}
// 127 characters and the terminator fill the 128-byte text field that follows such a header.
constexpr CFG_HDR TextItem(const char *title) {
    return Header(CFG_TYPE_TEXT, title, 3, 127);
}
constexpr CFG_HDR NumberItem(const char *title, uint32_t min, uint32_t max) {
    return Header(CFG_TYPE_NUMBER, title, min, max);
}
constexpr CFG_HDR SwitchItem(const char *title) {
    return Header(CFG_TYPE_SWITCH, title, 0, 3);
}
// Two values follow this one header, x then y, where the other items have one.
constexpr CFG_HDR PositionItem(const char *title) {
    return Header(CFG_TYPE_POSITION, title, 0, 0);
}

// The initializers are matched to the fields by position alone, so an item added or moved here
// needs the same change in ConfigBlock.
constexpr ConfigBlock kDefaults = {
    OpenGroup("Paths setup"),
    TextItem("Pelkan folder"),
    "4:\\ZBin\\Pelkan\\",
    TextItem("Downloads folder"),
    "4:\\ZBin\\Pelkan\\Downloads\\",
    CloseGroup(),
    OpenGroup("Notify setup"),
    NumberItem("Sound volume", 0, 6),
    6,
    NumberItem("Vibra power", 0, 100),
    10,
    CloseGroup(),
    OpenGroup("Logs setup"),
    SwitchItem("Save logs to files"),
    0,
    SwitchItem("Log date/time"),
    1,
    CloseGroup(),
    OpenGroup("Icon setup"),
    SwitchItem("Show icon on IDLE"),
    1,
    PositionItem("IDLE icon position"),
    0,
    35,
    SwitchItem("Show icon in iconbar"),
    0,
    NumberItem("Normal icon", 0, 10000),
    2500,
    NumberItem("Download icon", 0, 10000),
    2501,
    CloseGroup(),
    SwitchItem("Close GUI after add"),
    1,
    SwitchItem("Realtime write"),
    0,
};

constexpr int kBlockSize = 1228;

// The stored file is this record byte for byte: its layout must not move.
static_assert(sizeof(CFG_HDR) == 44);
static_assert(sizeof(ConfigBlock) == kBlockSize);
// Each offset is the sum of what lies before it: two headers of 44 bytes give 88, the 128-byte
// text ends at 216, and one more header gives 260.
static_assert(offsetof(ConfigBlock, CFG_PELKAN_FOLDER) == 88);
static_assert(offsetof(ConfigBlock, cfghdr0_2) == 216);
static_assert(offsetof(ConfigBlock, CFG_DOWNLOADS_FOLDER) == 260);
static_assert(offsetof(ConfigBlock, cfghdr0_3) == 388);
static_assert(offsetof(ConfigBlock, cfghdr1) == 432);
static_assert(offsetof(ConfigBlock, CFG_SOUNDS_VOLUME) == 520);
static_assert(offsetof(ConfigBlock, CFG_VIBRA_POWER) == 568);
static_assert(offsetof(ConfigBlock, cfghdr2) == 616);
static_assert(offsetof(ConfigBlock, CFG_LOG_TO_FILE) == 704);
static_assert(offsetof(ConfigBlock, CFG_LOG_DATE_TIME) == 752);
static_assert(offsetof(ConfigBlock, cfghdr3) == 800);
static_assert(offsetof(ConfigBlock, CFG_SHOW_IDLE_ICON) == 888);
static_assert(offsetof(ConfigBlock, CFG_IDLE_ICON_X) == 936);
static_assert(offsetof(ConfigBlock, CFG_IDLE_ICON_Y) == 940);
static_assert(offsetof(ConfigBlock, CFG_SHOW_TRAY_ICON) == 988);
static_assert(offsetof(ConfigBlock, TRAY_ICON_OFF) == 1036);
static_assert(offsetof(ConfigBlock, TRAY_ICON_ON) == 1084);
static_assert(offsetof(ConfigBlock, cfghdr3_6) == 1088);
static_assert(offsetof(ConfigBlock, cfghdr4) == 1132);
static_assert(offsetof(ConfigBlock, CFG_CLOSE_GUI) == 1176);
static_assert(offsetof(ConfigBlock, cfghdr5) == 1180);
static_assert(offsetof(ConfigBlock, CFG_FFLUSH) == 1224);

// The block comes from a file anyone may have written (or erased flash, all 0xFF): every text in
// it, each header's title and each text value, ends within its field once loaded, whatever the
// file held, so that a reader of any of them stops inside the block.
template <size_t N> void EndText(char (&text)[N]) {
    text[N - 1] = '\0';
}

void EndEveryText(ConfigBlock &block) {
    CFG_HDR *headers[] = {
        &block.cfghdr0,   &block.cfghdr0_1, &block.cfghdr0_2, &block.cfghdr0_3, &block.cfghdr1,
        &block.cfghdr1_1, &block.cfghdr1_2, &block.cfghdr1_3, &block.cfghdr2,   &block.cfghdr2_1,
        &block.cfghdr2_2, &block.cfghdr2_3, &block.cfghdr3,   &block.cfghdr3_1, &block.cfghdr3_2,
        &block.cfghdr3_3, &block.cfghdr3_4, &block.cfghdr3_5, &block.cfghdr3_6, &block.cfghdr4,
        &block.cfghdr5,
    };
    // Every header record of the block is in the list: their count times their size and the
    // values' sizes make the whole block.
    static_assert(sizeof headers / sizeof headers[0] * sizeof(CFG_HDR) + 2 * 128 + 12 * 4 ==
                  sizeof(ConfigBlock));
    // 21 headers of 44 bytes, 256 bytes of text and 48 of numbers make up the 1228.
    for (CFG_HDR *header : headers)
        EndText(header->title);
    EndText(block.CFG_PELKAN_FOLDER);
    EndText(block.CFG_DOWNLOADS_FOLDER);
}

const char kCardConfigPath[] = "4:\\ZBin\\etc\\Pelkan.bcfg";
const char kFlashConfigPath[] = "0:\\ZBin\\etc\\Pelkan.bcfg";

} // namespace

// Initialized from a constant, so the values are in place before any constructor of a global could
// read them.
ConfigBlock config_block = kDefaults;
const ConfigBlock default_config_block = kDefaults;
const char *successed_config_filename = "";

int LoadConfigData(const char *path) {
    char *buffer = static_cast<char *>(fw_malloc(kBlockSize));
    if (buffer == nullptr)
        return -1;
    unsigned int err = 0;
    bool success = false;
    int handle = fw_open(path, FILE_BINARY, FILE_PERMISSION_READ, &err);
    if (handle != -1) {
        // Read into a separate buffer, so that a short read leaves the block in memory untouched
        // and fit to be written below.
        int count = fw_read(handle, buffer, kBlockSize, &err);
        if (count == kBlockSize) {
            memcpy(&config_block, buffer, kBlockSize);
            EndEveryText(config_block);
            success = true;
        }
        fw_close(handle, &err);
    }
    // A file that is missing or short is created or cut to nothing, then filled from memory.
    if (!success) {
        handle = fw_open(path, FILE_ACCESS_READ_WRITE | FILE_CREATE | FILE_TRUNCATE,
                         FILE_PERMISSION_READ | FILE_PERMISSION_WRITE, &err);
        if (handle != -1) {
            int written = fw_write(handle, &config_block, kBlockSize, &err);
            fw_close(handle, &err);
            // A partial write counts as failure; the short file it leaves is written anew by the
            // next load that finds it.
            success = written == kBlockSize;
        }
    }
    fw_free(buffer);
    if (!success)
        return -1;
    // Only the pointer is kept, and a failed load leaves the earlier one standing.
    successed_config_filename = path;
    return 0;
}

int InitConfig() {
    // A failed card attempt has not changed the block, so the flash attempt starts from the same
    // values.
    if (LoadConfigData(kCardConfigPath) < 0)
        return LoadConfigData(kFlashConfigPath);
    return 0;
}

} // namespace pelkan
