// A whole download on the scripted network: the server answers with any bytes, split into blocks
// of any sizes, and ends the connection at any point. However it answers, the file never holds
// more than the body the answer announces, the download counts what the file holds, and a download
// whose body stopped short never ends "Completed".
#include "download/download.h"
#include "fuzz/targets/fuzz_check.h"
#include "fuzz/targets/fuzz_files.h"
#include "fuzz/targets/fuzz_phone.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/net.h"
#include "platform/process.h"

#include <cstdint>
#include <cstring>
#include <functional>

namespace {

const char kFile[] = "4:\\ZBin\\Pelkan\\Downloads\\f.bin";

char *Text(const char *text) {
    size_t length = std::strlen(text) + 1;
    char *copy = static_cast<char *>(fw_malloc(length));
    std::memcpy(copy, text, length);
    return copy;
}

// Runs `work` in the helper task, as the daemon runs every network event, and what follows it.
void InHelper(phone::Phone &phone, std::function<void()> work) {
    fw_run_in_helper([](void *job, void *) { (*static_cast<std::function<void()> *>(job))(); },
                     &work, nullptr);
    phone.kernel().RunUntilIdle();
}

uint32_t FileSize() {
    FSTATS stats;
    unsigned int err = 0;
    return fw_file_stats(kFile, &stats, &err) == -1 ? 0 : stats.size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3)
        return 0;
    phone::Phone &phone = fuzzing::FuzzPhone();
    auto &net = static_cast<phone::ScriptedNetwork &>(phone.network());
    uint32_t seed = static_cast<uint32_t>(data[0]) << 8 | data[1];
    // Where the server closes: after that many of its bytes (all of them for 255).
    size_t close_at = data[2] == 255 ? size : (size - 3) * data[2] / 255;
    const char *stream = reinterpret_cast<const char *>(data + 3);
    size_t total = size - 3;
    if (close_at > total)
        close_at = total;
    fuzzing::RemovePhoneFile(kFile);

    auto *d = new pelkan::Download();
    d->url = Text("http://10.0.0.2/f.bin");
    d->save_to = Text("4:\\ZBin\\Pelkan\\Downloads\\");
    InHelper(phone, [d] { d->StartDownload(); });
    InHelper(phone, [d] {
        if (d->handle >= 0)
            d->onConnected();
    });

    size_t offset = 0;
    while (offset < close_at && d->handle >= 0) {
        seed = seed * 1103515245u + 12345u;
        size_t block = 1 + (seed >> 16) % 1500;
        if (block > close_at - offset)
            block = close_at - offset;
        net.Deliver(d->handle, std::string(stream + offset, block));
        offset += block;
        // The phone raises "data" once per socket until it is read; a block may need several reads.
        for (int reads = 0; reads < 4 && d->handle >= 0; ++reads)
            InHelper(phone, [d] { d->onDataRead(); });
    }
    // The server's end, as the daemon hands it on: remote close, then the socket's close.
    InHelper(phone, [d, &net] {
        if (d->handle < 0)
            return;
        net.PeerClose(d->handle);
        d->onRemoteClose();
        d->handle = -1;
        d->onClose();
    });

    uint32_t held = FileSize();
    // The file holds what the download counted, and never more than was sent after a head.
    FUZZ_CHECK(d->file == -1 || d->state != pelkan::DOWNLOAD_COMPLETED);
    FUZZ_CHECK(held <= offset);
    if (d->state == pelkan::DOWNLOAD_COMPLETED) {
        FUZZ_CHECK(d->downloaded == held);
        if (d->length_announced)
            FUZZ_CHECK(held == d->size);
        if (d->chunked)
            FUZZ_CHECK(d->decoder.Finished());
    }
    if (d->length_announced)
        FUZZ_CHECK(held <= d->size);
    InHelper(phone, [d] { delete d; });
    return 0;
}
