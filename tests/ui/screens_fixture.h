// Pelkan's screens driven as a person drives them: downloads put into the registry, the list
// opened as another application opens it, keys through the script commands, the text dump read.
#pragma once

#include "core/dialog.h"
#include "phone/tool/script.h"
#include "tests/support/program_fixture.h"

#include <string>
#include <vector>

namespace testing_support {

class ScreensTest : public ProgramTest {
  protected:
    using Lines = std::vector<std::string>;
    using ProgramTest::ProgramTest;

    void TearDown() override {
        // The list and the screens over it close before the daemon does, as a person closes
        // them (see the daemon's tests for why).
        if (pelkan::daemon)
            CloseScreens();
        ProgramTest::TearDown();
    }
    // Closes the dialog process with every screen it shows.
    void CloseScreens() {
        kernel().PostToInterface([] { pelkan::daemon->dialog->Close(); });
        kernel().RunUntilIdle();
    }
    // A download in the registry, newest first, that never talks to the network; without a
    // name it has no name, file or URL.
    pelkan::Download *Add(const char *file_name, int state, unsigned int downloaded = 0,
                          unsigned int size = 0, int accept_ranges = -1) {
        pelkan::Download *d = nullptr;
        kernel().PostToInterface([&] {
            d = new pelkan::Download();
            d->save_to = Text(pelkan::CFG_DOWNLOADS_FOLDER);
            if (file_name) {
                d->file_name = Text(file_name);
                d->full_name = Text(std::string(pelkan::CFG_DOWNLOADS_FOLDER) + file_name);
                d->url = Text(std::string("http://127.0.0.1/") + file_name);
            }
            d->state = static_cast<pelkan::DOWNLOAD_STATE>(state);
            d->accept_ranges = accept_ranges;
            d->downloaded = downloaded;
            d->size = size;
        });
        kernel().RunUntilIdle();
        return d;
    }
    // Opens the list as another application does, with no URL.
    void OpenList() {
        IPC_REQ request{"PelkanD", "Test", nullptr};
        fw_send_message(MMI_TASK_ID, MSG_IPC, 0, &request, nullptr);
        kernel().RunUntilIdle();
        ASSERT_NE(pelkan::daemon->dialog->id, 0);
    }
    Lines Screen() {
        kernel().RunUntilIdle();
        return phone().display().TextDump();
    }
    // Runs a script command, which must succeed.
    void Run(const std::string &line) {
        std::string error;
        ASSERT_TRUE(script_.RunLine(line, error)) << line << ": " << error;
    }
    // Presses the keys, by their script names, one after another.
    void Keys(const Lines &keys) {
        for (const std::string &key : keys)
            Run("key " + key);
    }
    // Runs script commands, one a line; the first failure's reason, or "".
    std::string Command(const std::string &lines) {
        size_t start = 0;
        while (start < lines.size()) {
            size_t end = lines.find('\n', start);
            std::string line = lines.substr(start, end == std::string::npos ? end : end - start);
            std::string error;
            if (!line.empty() && !script_.RunLine(line, error))
                return line + ": " + error;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return "";
    }

  private:
    phone::ScriptRunner script_{phone()};
};

} // namespace testing_support
