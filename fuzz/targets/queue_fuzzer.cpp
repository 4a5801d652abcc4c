// The queue file loader on any "List.txt": it loads without faults, restores no download as
// running, every loaded download stands every action of the list (one whose URL names no host
// leaves it when started, as any start of such a download does), and what it saves loads back
// as the same list.
#include "common/lang_pack.h"
#include "common/paths.h"
#include "download/download.h"
#include "download/download_handler.h"
#include "fuzz/targets/fuzz_check.h"
#include "fuzz/targets/fuzz_files.h"
#include "fuzz/targets/fuzz_phone.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "ui/info.h"
#include "ui/list.h"
#include "ui/log_widget.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const char kQueue[] = "4:\\ZBin\\Pelkan\\List.txt";

// A damaged file is kept beside the list under the first free one of these names.
void RemoveKeptCopies() {
    fuzzing::RemovePhoneFile("4:\\ZBin\\Pelkan\\List.bad");
    for (int n = 1; n < 100; ++n) {
        char name[64];
        snprintf(name, sizeof name, "4:\\ZBin\\Pelkan\\List(%d).bad", n);
        fuzzing::RemovePhoneFile(name);
    }
}

// The message boxes a damaged file brings and the screens an action opens go at once: painting
// them would take the fuzzer's time.
void CloseScreens(phone::Phone &phone) {
    for (int id : phone.guis().Ids())
        phone.gui_controller().Close(id, true);
    phone.kernel().RunUntilIdle();
}

bool Listed(pelkan::DownloadHandler &handler, const pelkan::Download *d) {
    for (int n = 0; n < handler.GetNumOfDownloads(); ++n)
        if (handler.GetDownloadbyN(n) == d)
            return true;
    return false;
}

// What the list does to the download under its cursor: start, stop, open its file, show its
// info, traffic and log screens (deleting it comes last, on the list loaded again). A download
// whose URL names no host leaves the list when it is started: false then, and it is gone.
bool EveryListAction(phone::Phone &phone, pelkan::DownloadHandler &handler, pelkan::Download *d) {
    phone.kernel().PostToInterface([d] {
        (new pelkan::Info())->Show(d, pelkan::INFO_MODE_INFO);
        (new pelkan::Info())->Show(d, pelkan::INFO_MODE_TRAFFIC);
        (new pelkan::LogWidget(d->log))->Create();
    });
    phone.kernel().RunUntilIdle();
    CloseScreens(phone);
    phone.kernel().PostToInterface(
        [d] { fw_run_in_helper(pelkan::_start_download, d, d->SerialWord()); });
    phone.kernel().RunUntilIdle();
    if (!Listed(handler, d))
        return false;
    phone.kernel().PostToInterface([d] { d->StopDownload(); });
    phone.kernel().RunUntilIdle();
    FUZZ_CHECK(d->url != nullptr);
    if (d->state == pelkan::DOWNLOAD_COMPLETED) {
        FUZZ_CHECK(d->full_name != nullptr);
        // Key 5 hands the file to the phone's file opener, as the list does.
        phone.kernel().PostToInterface([d] {
            int length = static_cast<int>(std::strlen(d->full_name));
            WSHDR *ws = fw_ws_alloc(length + 1);
            fw_str_to_ws(ws, d->full_name, length);
            fw_open_file(ws, nullptr, nullptr);
            fw_ws_free(ws);
        });
        phone.kernel().RunUntilIdle();
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    phone::Phone &phone = fuzzing::FuzzPhone();
    fuzzing::WritePhoneFile(kQueue, data, size);
    // The screens take their texts and icons from the packs the daemon holds.
    pelkan::LangPack texts;
    pelkan::IconPack icons;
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
        CloseScreens(phone);
        for (int n = 0; n < count;) {
            if (EveryListAction(phone, handler, handler.GetDownloadbyN(n)))
                ++n;
            else
                --count;
        }
        CloseScreens(phone);
        FUZZ_CHECK(handler.GetNumOfDownloads() == count);
        // The destructor saves the list.
    }
    {
        pelkan::DownloadHandler again;
        FUZZ_CHECK(again.GetNumOfDownloads() == count);
        while (pelkan::Download *d = again.GetDownloadbyN(0)) {
            phone.kernel().PostToInterface([d] { pelkan::discard_download(d); });
            phone.kernel().RunUntilIdle();
            FUZZ_CHECK(again.GetNumOfDownloads() == --count);
        }
    }
    phone.kernel().RunUntilIdle();
    fuzzing::RemovePhoneFile(kQueue);
    RemoveKeptCopies();
    return 0;
}
