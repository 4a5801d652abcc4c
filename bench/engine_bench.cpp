// The download engine and the phone in one process, without screens: one download of a URL (or a
// queue file of N downloads saved and loaded), for profiling the path a download takes.
// Usage: see kUsage below.
#include "common/config.h"
#include "common/lang_pack.h"
#include "core/daemon.h"
#include "download/download.h"
#include "download/download_handler.h"
#include "phone/phone.h"
#include "platform/platform.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

char *Text(const std::string &text) {
    char *copy = static_cast<char *>(fw_malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void StartProgram() {
    pelkan::InitConfig();
    pelkan::daemon = new pelkan::PelkanDaemon();
    pelkan::daemon->Create();
}

} // namespace

constexpr char kUsage[] =
    "usage: engine_bench download ROOT URL    one download of URL into a phone at ROOT\n"
    "       engine_bench queue ROOT COUNT     a queue file of COUNT downloads saved and loaded,\n"
    "                                         in a ROOT that holds no queue file yet\n";

int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // What was asked must be what runs: a count that is not one would time a queue of nothing.
    char *end = nullptr;
    bool usage =
        argc != 4 || (std::strcmp(argv[1], "download") != 0 && std::strcmp(argv[1], "queue") != 0);
    if (!usage && std::strcmp(argv[1], "queue") == 0) {
        long asked = std::strtol(argv[3], &end, 10);
        usage = end == argv[3] || *end != '\0' || asked < 1 || asked > 10000000;
    }
    if (usage) {
        std::fprintf(stderr, "engine_bench: ");
        for (int i = 1; i < argc; ++i)
            std::fprintf(stderr, "%s%s", i > 1 ? " " : "", argv[i]);
        std::fprintf(stderr, "%s: not a command it knows\n%s", argc > 1 ? "" : "(nothing)", kUsage);
        return 2;
    }
    std::string mode = argv[1];
    phone::PhoneOptions options;
    options.root = argv[2];
    options.clock = phone::ClockKind::Real;
    phone::Phone phone(options);
    StartProgram();
    phone.kernel().RunUntilIdle();
    auto start = std::chrono::steady_clock::now();
    double cpu_start = CpuSeconds();
    if (mode == "download") {
        pelkan::Download *download = nullptr;
        phone.kernel().PostToInterface([&] {
            download = new pelkan::Download();
            download->url = Text(argv[3]);
            download->save_to = Text(pelkan::CFG_DOWNLOADS_FOLDER);
            download->StartDownload();
        });
        bool ended = phone.kernel().RunUntilCondition(
            [&] {
                return download && (download->state == pelkan::DOWNLOAD_COMPLETED ||
                                    download->state == pelkan::DOWNLOAD_ERROR);
            },
            phone.clock().Now() + 3600 * phone::kTicksPerSecond);
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "download %s: %s, %u bytes, wall %.3f s, cpu %.3f s, peak rss %ld KiB\n", argv[3],
            ended && download->state == pelkan::DOWNLOAD_COMPLETED ? "completed" : "failed",
            download ? download->downloaded : 0, wall, CpuSeconds() - cpu_start, PeakKilobytes());
        return ended ? 0 : 1;
    }
    int count = std::atoi(argv[3]);
    // The program has loaded whatever queue the root held; saved with it, the file would hold
    // more than was asked for.
    if (int present = pelkan::DownloadHandler::Top->GetNumOfDownloads(); present != 0) {
        std::fprintf(stderr,
                     "engine_bench: %s already holds a queue of %d downloads; give a new ROOT\n",
                     argv[2], present);
        std::_Exit(2);
    }
    // The program's code runs in units of the kernel's work, as it does in the phone: the file
    // system keeps what its lookups found for the length of the phone's busy spell.
    auto in_job = [&phone](const std::function<void()> &work) {
        phone.kernel().PostToInterface(work);
        phone.kernel().RunUntilIdle();
    };
    in_job([count] {
        for (int i = 0; i < count; ++i) {
            auto *d = new pelkan::Download();
            std::string name = "file" + std::to_string(i) + ".bin";
            d->url = Text("http://127.0.0.1:8080/" + name);
            d->file_name = Text(name);
            d->save_to = Text(pelkan::CFG_DOWNLOADS_FOLDER);
            d->full_name = Text(std::string(pelkan::CFG_DOWNLOADS_FOLDER) + name);
            d->state = pelkan::DOWNLOAD_STOPPED;
        }
    });
    double save = 0;
    in_job([&save] {
        auto save_start = std::chrono::steady_clock::now();
        pelkan::DownloadHandler::Top->SaveQueue();
        save = std::chrono::duration<double>(std::chrono::steady_clock::now() - save_start).count();
    });
    double load = 0;
    pelkan::DownloadHandler *loaded = nullptr;
    in_job([&load, &loaded] {
        auto load_start = std::chrono::steady_clock::now();
        loaded = new pelkan::DownloadHandler();
        load = std::chrono::duration<double>(std::chrono::steady_clock::now() - load_start).count();
    });
    std::printf("queue of %d: save %.4f s, load %.4f s (%d loaded)\n", count, save, load,
                loaded->GetNumOfDownloads());
    std::fflush(stdout);
    // Two registries now share the program's globals; tearing them down is not what is measured.
    std::_Exit(0);
}
