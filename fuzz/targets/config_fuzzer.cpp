// The configuration block loader on any ".bcfg" file: a file of at least the block's size gives
// its first bytes, a shorter one leaves the block as it was (and is rewritten from it), and
// whatever the block holds then, the paths and packs built from it stay within their texts.
#include "common/config.h"
#include "common/lang_pack.h"
#include "common/paths.h"
#include "fuzz/targets/fuzz_check.h"
#include "fuzz/targets/fuzz_files.h"
#include "fuzz/targets/fuzz_phone.h"
#include "platform/memory.h"
#include "platform/text.h"

#include <cstdint>
#include <cstring>

namespace {

const char kConfig[] = "0:\\ZBin\\etc\\Pelkan.bcfg";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzing::FuzzPhone();
    pelkan::config_block = pelkan::default_config_block;
    fuzzing::WritePhoneFile(kConfig, data, size);
    int result = pelkan::LoadConfigData(kConfig);
    FUZZ_CHECK(result == 0 || result == -1);
    // The block is read from the file's start: a longer file gives its first bytes, but for the
    // terminators that end its texts.
    if (size >= sizeof(pelkan::ConfigBlock)) {
        FUZZ_CHECK(result == 0);
        const auto *block = reinterpret_cast<const uint8_t *>(&pelkan::config_block);
        for (size_t i = 0; i < sizeof(pelkan::ConfigBlock); ++i)
            FUZZ_CHECK(block[i] == data[i] || block[i] == 0);
    } else {
        FUZZ_CHECK(std::memcmp(&pelkan::config_block, &pelkan::default_config_block,
                               sizeof(pelkan::ConfigBlock)) == 0);
    }
    // Every text of the block ends within its field, and its readers stop there.
    const pelkan::CFG_HDR *headers[] = {
        &pelkan::config_block.cfghdr0,   &pelkan::config_block.cfghdr0_1,
        &pelkan::config_block.cfghdr0_2, &pelkan::config_block.cfghdr0_3,
        &pelkan::config_block.cfghdr1,   &pelkan::config_block.cfghdr1_1,
        &pelkan::config_block.cfghdr1_2, &pelkan::config_block.cfghdr1_3,
        &pelkan::config_block.cfghdr2,   &pelkan::config_block.cfghdr2_1,
        &pelkan::config_block.cfghdr2_2, &pelkan::config_block.cfghdr2_3,
        &pelkan::config_block.cfghdr3,   &pelkan::config_block.cfghdr3_1,
        &pelkan::config_block.cfghdr3_2, &pelkan::config_block.cfghdr3_3,
        &pelkan::config_block.cfghdr3_4, &pelkan::config_block.cfghdr3_5,
        &pelkan::config_block.cfghdr3_6, &pelkan::config_block.cfghdr4,
        &pelkan::config_block.cfghdr5,
    };
    for (const pelkan::CFG_HDR *header : headers)
        FUZZ_CHECK(std::strlen(header->title) < sizeof header->title);
    FUZZ_CHECK(std::strlen(pelkan::CFG_PELKAN_FOLDER) < sizeof pelkan::CFG_PELKAN_FOLDER);
    FUZZ_CHECK(std::strlen(pelkan::CFG_DOWNLOADS_FOLDER) < sizeof pelkan::CFG_DOWNLOADS_FOLDER);
    // The new-download dialog shows the downloads folder as its field's first text.
    WSHDR *ws = fw_ws_alloc(512);
    fw_str_to_ws(ws, pelkan::CFG_DOWNLOADS_FOLDER, 511);
    FUZZ_CHECK(fw_ws_length(ws) <= 127);
    fw_ws_free(ws);
    char *path = pelkan::getSymbolicPath("$pelkan\\$img\\$logs\\$sounds\\$bookmarks\\x");
    FUZZ_CHECK(std::strlen(path) <= 5 * sizeof pelkan::CFG_PELKAN_FOLDER + 64);
    fw_free(path);
    {
        pelkan::IconPack icons;
        FUZZ_CHECK(icons.paths[pelkan::ICON_COUNT - 1] != nullptr);
    }
    pelkan::config_block = pelkan::default_config_block;
    pelkan::successed_config_filename = "";
    fuzzing::RemovePhoneFile(kConfig);
    return 0;
}
