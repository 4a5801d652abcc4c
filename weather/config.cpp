#include "weather/config.h"

#include "platform/files.h"
#include "platform/memory.h"
#include "weather/cp1251.h"

#include <stddef.h>
#include <string.h>

namespace weather {

namespace {

// Copies at most 31 characters, so the last byte of `name` stays zero and ends the text.
constexpr CFG_HDR Header(uint32_t type, const char *name, uint32_t min, uint32_t max) {
    CFG_HDR header{type, {}, min, max};
    for (int i = 0; i < 31 && name[i]; ++i)
        header.name[i] = name[i];
    return header;
}

constexpr WeatherConfig kDefaults = {
    Header(CFG_TYPE_NUMBER, "ID города"_1251, 0, 0xFFFFFFFF),
    0,
    Header(CFG_TYPE_TEXT, "Путь к папке с графикой"_1251, 3, 127),
    "0:\\ZBin\\Weather\\",
};

// Two headers of 44 bytes, the 4-byte id and the 128-byte path: 44 + 4 + 44 + 128 = 220.
constexpr int kBlockSize = 220;

// The stored file is this record byte for byte: its layout must not move.
static_assert(sizeof(CFG_HDR) == 44);
static_assert(offsetof(CFG_HDR, type) == 0);
static_assert(offsetof(CFG_HDR, name) == 4);
static_assert(offsetof(CFG_HDR, min) == 36);
static_assert(offsetof(CFG_HDR, max) == 40);
static_assert(sizeof(WeatherConfig) == kBlockSize);
static_assert(offsetof(WeatherConfig, cfghdr0) == 0);
static_assert(offsetof(WeatherConfig, TID) == 44);
static_assert(offsetof(WeatherConfig, cfghdr1) == 48);
static_assert(offsetof(WeatherConfig, ICON_PATH) == 92);

// The block comes from a file anyone may have written (or erased flash, all 0xFF): every text in
// it, each header's name and the picture folder, ends within its field once loaded, whatever the
// file held, so that a reader of any of them stops inside the block.
template <size_t N> void EndText(char (&text)[N]) {
    text[N - 1] = '\0';
}

void EndEveryText(WeatherConfig &block) {
    // The two header records, the town id and the folder make the whole block.
    static_assert(2 * sizeof(CFG_HDR) + sizeof(int32_t) + sizeof block.ICON_PATH ==
                  sizeof(WeatherConfig));
    EndText(block.cfghdr0.name);
    EndText(block.cfghdr1.name);
    EndText(block.ICON_PATH);
}

const char kCardConfigPath[] = "4:\\ZBin\\etc\\weath.bcfg";
const char kFlashConfigPath[] = "0:\\ZBin\\etc\\weath.bcfg";

} // namespace

WeatherConfig config_block = kDefaults;
const WeatherConfig default_config_block = kDefaults;

int LoadConfigData(const char *path) {
    char *buffer = static_cast<char *>(fw_malloc(kBlockSize));
    if (buffer == nullptr)
        return -1;
    unsigned int err = 0;
    int result = -1;
    int handle = fw_open(path, FILE_BINARY, FILE_PERMISSION_READ, &err);
    if (handle != -1) {
        if (fw_read(handle, buffer, kBlockSize, &err) == kBlockSize) {
            memcpy(&config_block, buffer, kBlockSize);
            EndEveryText(config_block);
            result = 0;
        }
        fw_close(handle, &err);
    }
    if (result != 0) {
        handle = fw_open(path, FILE_ACCESS_READ_WRITE | FILE_CREATE | FILE_TRUNCATE,
                         FILE_PERMISSION_READ | FILE_PERMISSION_WRITE, &err);
        if (handle != -1) {
            int written = fw_write(handle, &config_block, kBlockSize, &err);
            fw_close(handle, &err);
            if (written == kBlockSize)
                result = 0;
        }
    }
    fw_free(buffer);
    return result;
}

int InitConfig() {
    // The flash is tried when the card's file could be neither read nor written.
    if (LoadConfigData(kCardConfigPath) == -1)
        return LoadConfigData(kFlashConfigPath);
    return 0;
}

} // namespace weather
