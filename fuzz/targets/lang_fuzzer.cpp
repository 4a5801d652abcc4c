// The language file loader on any "lang.txt": every text is there, and every text that the
// program hands to the formatter takes the built-in text's arguments, so formatting each with
// them reads nothing that is not given.
#include "common/lang_pack.h"
#include "fuzz/targets/fuzz_check.h"
#include "fuzz/targets/fuzz_files.h"
#include "fuzz/targets/fuzz_phone.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const char kLang[] = "4:\\ZBin\\Pelkan\\lang.txt";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzing::FuzzPhone();
    fuzzing::WritePhoneFile(kLang, data, size);
    {
        pelkan::LangPack pack;
        FUZZ_CHECK(pack.loaded == 1);
        for (int id = 0; id < pelkan::LANG_ALL_TEXTS; ++id) {
            FUZZ_CHECK(pack.texts[id] != nullptr);
            const char *model = pelkan::lang_builtin_texts[id];
            // The filler takes no arguments, which no caller minds.
            if (std::strchr(model, '%') && std::strcmp(pack.texts[id], pelkan::lang_filler_text))
                FUZZ_CHECK(pelkan::lang_format_matches(pack.texts[id], model));
        }
        // The callers' own arguments (Parts' texts 63, 65 to 68 and the later failure lines).
        char line[256];
        std::snprintf(line, sizeof line, pack.texts[63], 5);
        std::snprintf(line, sizeof line, pack.texts[65], 10, 0, 0, 1, 40000);
        std::snprintf(line, sizeof line, pack.texts[66], 10, 20);
        std::snprintf(line, sizeof line, pack.texts[67], 404);
        std::snprintf(line, sizeof line, pack.texts[68], "Not Found");
        std::snprintf(line, sizeof line, pack.texts[pelkan::LANG_HEAD_WITHOUT_END], 65536);
        std::snprintf(line, sizeof line, pack.texts[pelkan::LANG_HEAD_LINE_TOO_LONG], 8192);
        std::snprintf(line, sizeof line, pack.texts[pelkan::LANG_REQUEST_LINE_TOO_LONG], "Host",
                      600, 511);
        pack.Setup();
        FUZZ_CHECK(pack.texts[0] != nullptr);
    }
    fuzzing::RemovePhoneFile(kLang);
    return 0;
}
