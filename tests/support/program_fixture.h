// Pelkan running inside a phone in the test process: the configuration loaded, the daemon and its
// process created, on a virtual clock with the loopback-only network.
#pragma once

#include "common/config.h"
#include "common/lang_pack.h"
#include "core/daemon.h"
#include "download/download.h"
#include "download/download_handler.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace testing_support {

// A queue file with the time of its writing replaced by "DATE", so that it compares as text.
inline std::string WithoutSaveTime(std::string text) {
    const std::string key = "GeneratedDateTime=";
    size_t start = text.find(key);
    if (start != std::string::npos) {
        start += key.size();
        size_t end = text.find("\r\n", start);
        text.replace(start, end - start, "DATE");
    }
    return text;
}

class ProgramTest : public PhoneTest {
  protected:
    explicit ProgramTest(phone::NetKind net = phone::NetKind::Local, int screen_width = 240,
                         int screen_height = 320)
        : PhoneTest(net, screen_width, screen_height) {}
    void SetUp() override {
        pelkan::config_block = pelkan::default_config_block;
        pelkan::successed_config_filename = "";
        InstallAssets();
        BeforeStart();
        pelkan::InitConfig();
        pelkan::daemon = new pelkan::PelkanDaemon();
        pelkan::daemon->Create();
        kernel().RunUntilIdle();
    }
    void TearDown() override {
        if (pelkan::daemon)
            pelkan::daemon->Close();
        kernel().RunUntilIdle();
        pelkan::config_block = pelkan::default_config_block;
    }
    // Runs before the program starts: files to put on the phone, settings.
    virtual void BeforeStart() {}

    static char *Text(const std::string &text) {
        char *copy = static_cast<char *>(fw_malloc(text.size() + 1));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    }

    // A new download of `url` into the downloads folder, started from the interface task as the
    // new-download dialog starts it. `typed_name` is the name the user typed, if any.
    pelkan::Download *StartDownload(const std::string &url, const char *typed_name = nullptr) {
        pelkan::Download *download = nullptr;
        kernel().PostToInterface([&] {
            download = new pelkan::Download();
            download->url = Text(url);
            download->save_to = Text(pelkan::CFG_DOWNLOADS_FOLDER);
            if (typed_name) {
                download->file_name = Text(typed_name);
                download->name_given = 1;
            }
            download->StartDownload();
        });
        kernel().RunUntilIdle();
        return download;
    }

    static bool Ended(const pelkan::Download *download) {
        return download->state == pelkan::DOWNLOAD_COMPLETED ||
               download->state == pelkan::DOWNLOAD_ERROR ||
               download->state == pelkan::DOWNLOAD_STOPPED;
    }

    // Lets the phone run until the download has ended, or `seconds` of phone time have passed.
    bool RunUntilEnded(pelkan::Download *download, double seconds = 200) {
        uint64_t deadline =
            phone().clock().Now() + static_cast<uint64_t>(seconds * phone::kTicksPerSecond);
        bool ended = kernel().RunUntilCondition([&] { return Ended(download); }, deadline);
        // The saves and redraws queued by the end run too.
        kernel().RunUntilIdle();
        return ended;
    }

    // The download's log, one text per line, without line ends.
    static std::vector<std::string> LogLines(const pelkan::Download *download);
};

inline std::vector<std::string> ProgramTest::LogLines(const pelkan::Download *download) {
    std::vector<std::string> lines;
    pelkan::Log::LogLine *first = download->log->lines.First();
    if (first == nullptr)
        return lines;
    pelkan::Log::LogLine *line = first;
    do {
        std::string text;
        for (int i = 1; i <= line->text->wsbody[0]; ++i) {
            uint16_t c = line->text->wsbody[i];
            if (c != '\n' && c != '\r')
                text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        lines.push_back(text);
        line = line->next;
    } while (line != first);
    return lines;
}

} // namespace testing_support
