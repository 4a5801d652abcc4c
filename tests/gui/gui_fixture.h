// A phone with one process of the test's own that makes GUIs through the services, as a program
// does, and the script commands to drive them.
#pragma once

#include "phone/tool/script.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"
#include "tests/support/test_process.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gui_testing {

using testing_support::TestProcess;

class GuiTest : public testing_support::PhoneTest {
  protected:
    GuiTest() : script_(phone()) {
        process_.Start();
        kernel().RunUntilIdle();
        // The program's own icons, where its icon pack finds them.
        std::filesystem::path source = std::string(BINARY_DIR) + "/bin/assets/pelkan/img";
        for (const auto &entry : std::filesystem::directory_iterator(source))
            phone().files().CopyIn(entry.path().string(),
                                   "4:\\ZBin\\Pelkan\\img\\" + entry.path().filename().string());
    }

    // Runs the work in the interface task on behalf of the test's process, as its handlers run.
    void AsProcess(const std::function<void()> &work) {
        kernel().PostToInterface([&] {
            int before = kernel().SetActingProcess(process_.id);
            work();
            kernel().SetActingProcess(before);
        });
        kernel().RunUntilIdle();
    }
    // The text dump of the screen, after what is queued has run.
    std::vector<std::string> Screen() {
        kernel().RunUntilIdle();
        return phone().display().TextDump();
    }
    // A script command; the reason when it failed, empty when it worked.
    std::string Command(const std::string &line) {
        std::string error;
        return script_.RunLine(line, error) ? std::string() : error;
    }
    // Runs the phone for that many seconds of its (virtual) time.
    void RunSeconds(double seconds) {
        kernel().RunUntil(phone().clock().Now() +
                          static_cast<uint64_t>(seconds * phone::kTicksPerSecond));
    }
    int TopId() {
        phone::Gui *top = phone().guis().Top();
        return top ? top->id() : 0;
    }

    TestProcess process_;

  private:
    phone::ScriptRunner script_;
};

// Icon words as a program's icon pack holds them: addresses of 8-bit paths.
inline const char *const kIconPaths[] = {
    "4:\\ZBin\\Pelkan\\img\\logo.png",     "4:\\ZBin\\Pelkan\\img\\downloading.png",
    "4:\\ZBin\\Pelkan\\img\\complete.png", "4:\\ZBin\\Pelkan\\img\\error.png",
    "4:\\ZBin\\Pelkan\\img\\pause.png",    "4:\\ZBin\\Pelkan\\img\\new.png",
    "4:\\ZBin\\Pelkan\\img\\start.png",    "4:\\ZBin\\Pelkan\\img\\get_info.png",
    "4:\\ZBin\\Pelkan\\img\\traffic.png",  "4:\\ZBin\\Pelkan\\img\\delete.png",
    "4:\\ZBin\\Pelkan\\img\\settings.png", "4:\\ZBin\\Pelkan\\img\\about.png",
};
enum Icon {
    LOGO,
    DOWNLOADING,
    COMPLETE,
    FAILED,
    PAUSE,
    NEW,
    START,
    INFO,
    TRAFFIC,
    DEL,
    SETTINGS,
    ABOUT
};
inline const void *IconWord(Icon icon) {
    return &kIconPaths[icon];
}

inline intptr_t Text(const char *text) {
    return reinterpret_cast<intptr_t>(text);
}

// A header placed as the programs place theirs.
inline HEADER_DESC FullHeader(Icon icon, const char *title) {
    HEADER_DESC header{};
    fw_store_rect(&header.rc, 0, 0, fw_screen_width() - 1, fw_header_height());
    header.icon = IconWord(icon);
    header.text = Text(title);
    header.second_text = TEXT_NONE;
    return header;
}

inline HEADER_DESC SmallHeader(const char *title) {
    HEADER_DESC header{};
    fw_store_rect(&header.rc, 3, fw_header_height(), fw_screen_width() - 6,
                  fw_header_height() + 17);
    header.text = Text(title);
    header.second_text = TEXT_NONE;
    return header;
}

inline RECT InputArea() {
    RECT rc{};
    fw_store_rect(&rc, 0, fw_header_height() + 1, fw_screen_width() - 1,
                  fw_screen_height() - fw_softkey_bar_height() - 1);
    return rc;
}

} // namespace gui_testing
