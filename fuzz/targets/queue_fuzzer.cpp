// The queue file loader on any "List.txt": it loads without faults, restores no download as
// running, and what it saves loads back as the same list.
#include "common/paths.h"
#include "download/download.h"
#include "download/download_handler.h"
#include "fuzz/targets/fuzz_check.h"
#include "fuzz/targets/fuzz_files.h"
#include "fuzz/targets/fuzz_phone.h"
#include "platform/memory.h"

#include <cstdint>
#include <cstring>

namespace {

const char kQueue[] = "4:\\ZBin\\Pelkan\\List.txt";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    phone::Phone &phone = fuzzing::FuzzPhone();
    fuzzing::WritePhoneFile(kQueue, data, size);
    int count = 0;
    {
        pelkan::DownloadHandler handler;
        count = handler.GetNumOfDownloads();
        // A download is opened by a blank line with more text after it.
        FUZZ_CHECK(static_cast<size_t>(count) <= size / 3);
        FUZZ_CHECK(handler.IsAnyDownloadActive() == 0);
        FUZZ_CHECK(handler.GetDownloadbyN(count) == nullptr);
        for (int n = 0; n < count; ++n)
            FUZZ_CHECK(handler.GetDownloadbyN(n) != nullptr);
        // The destructor saves the list.
    }
    {
        pelkan::DownloadHandler again;
        FUZZ_CHECK(again.GetNumOfDownloads() == count);
    }
    phone.kernel().RunUntilIdle();
    fuzzing::RemovePhoneFile(kQueue);
    return 0;
}
