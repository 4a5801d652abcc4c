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
    // The block is read from the file's start: a longer file gives its first bytes.
    if (size >= sizeof(pelkan::ConfigBlock)) {
        FUZZ_CHECK(result == 0);
        FUZZ_CHECK(std::memcmp(&pelkan::config_block, data, sizeof(pelkan::ConfigBlock)) == 0);
    } else {
        FUZZ_CHECK(std::memcmp(&pelkan::config_block, &pelkan::default_config_block,
                               sizeof(pelkan::ConfigBlock)) == 0);
    }
    // The configured folder may hold no terminator: its readers stop at its end.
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
