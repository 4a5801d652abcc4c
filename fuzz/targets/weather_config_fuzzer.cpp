// The weather program's configuration loader on any "weath.bcfg": a file of at least the block's
// size gives its first bytes, a shorter one leaves the block as it was, and whatever the block
// holds then, every text ends within its field and the pictures' paths made from the folder stay
// within it.
#include "fuzz/targets/fuzz_check.h"
#include "fuzz/targets/fuzz_root.h"
#include "platform/platform.h"
#include "weather/config.h"
#include "weather/forecast.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char kConfig[] = "4:\\ZBin\\etc\\weath.bcfg";

// A phone of the target's own: the weather program shares no code with Pelkan, nor its phone.
void MakePhone() {
    static phone::Phone *made = [] {
        phone::Phone *phone = fuzzing::NewFuzzPhone("fuzz-weather");
        unsigned int err = 0;
        fw_mkdir("4:\\ZBin\\", &err);
        fw_mkdir("4:\\ZBin\\etc\\", &err);
        return phone;
    }();
    (void)made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MakePhone();
    weather::config_block = weather::default_config_block;
    unsigned int err = 0;
    int file = fw_open(kConfig, FILE_BINARY | FILE_CREATE | FILE_TRUNCATE | FILE_ACCESS_WRITE,
                       FILE_PERMISSION_READ | FILE_PERMISSION_WRITE, &err);
    FUZZ_CHECK(file != -1);
    fw_write(file, data, static_cast<int>(size), &err);
    fw_close(file, &err);

    FUZZ_CHECK(weather::LoadConfigData(kConfig) == 0);
    const auto *block = reinterpret_cast<const uint8_t *>(&weather::config_block);
    if (size >= sizeof(weather::WeatherConfig)) {
        // The file's bytes, but for the terminators that end its texts.
        for (size_t i = 0; i < sizeof(weather::WeatherConfig); ++i)
            FUZZ_CHECK(block[i] == data[i] || block[i] == 0);
    } else {
        FUZZ_CHECK(std::memcmp(block, &weather::default_config_block,
                               sizeof(weather::WeatherConfig)) == 0);
    }
    const weather::WeatherConfig &config = weather::config_block;
    FUZZ_CHECK(std::strlen(config.cfghdr0.name) < sizeof config.cfghdr0.name);
    FUZZ_CHECK(std::strlen(config.cfghdr1.name) < sizeof config.cfghdr1.name);
    FUZZ_CHECK(std::strlen(config.ICON_PATH) < sizeof config.ICON_PATH);
    // The town id goes into the request as a number; the folder into every picture's path.
    char request[64];
    std::snprintf(request, sizeof request, "GET /xml/%i_1.xml HTTP/1.0", config.TID);
    weather::setup_ICONS();
    for (char *path : weather::S_ICONS)
        FUZZ_CHECK(path != nullptr && std::strlen(path) < sizeof config.ICON_PATH + 16);
    weather::free_ICONS();
    weather::config_block = weather::default_config_block;
    return 0;
}
