// Pelkan's own screens as people see them, compared with the reference pictures in tests/golden/.
#include "core/dialog.h"
#include "phone/tool/script.h"
#include "tests/support/golden.h"
#include "tests/support/program_fixture.h"

#include <string>

namespace {

using namespace pelkan;

class PelkanScreensTest : public testing_support::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // Nothing on these screens depends on the time of day.
        Run("time 2024-05-01 12:00");
        AddDownload("film.avi", DOWNLOAD_COMPLETED, 734003200, 734003200, 0);
        AddDownload("song.mp3", DOWNLOAD_DOWNLOADING, 1572864, 353280, 1);
        AddDownload("notes.txt", DOWNLOAD_STOPPED, 0, 20480, -1);
    }
    void TearDown() override {
        // The list's process goes before the daemon, as a person closes the list.
        if (PelkanDialog::Active && PelkanDialog::Active->id != 0) {
            PelkanDialog::Active->Close();
            kernel().RunUntilIdle();
        }
        ProgramTest::TearDown();
    }
    void Run(const std::string &line) {
        std::string error;
        EXPECT_TRUE(runner_.RunLine(line, error)) << line << ": " << error;
        kernel().RunUntilIdle();
    }
    void AddDownload(const char *name, DOWNLOAD_STATE state, unsigned size, unsigned downloaded,
                     int accept_ranges) {
        Download *d = new Download();
        d->file_name = Text(name);
        d->save_to = Text(CFG_DOWNLOADS_FOLDER);
        d->full_name = Text(std::string(CFG_DOWNLOADS_FOLDER) + name);
        d->url = Text(std::string("http://127.0.0.1/") + name);
        d->state = state;
        d->size = size;
        d->downloaded = downloaded;
        d->accept_ranges = accept_ranges;
    }
    const phone::Bitmap &Shot() {
        kernel().RunUntilIdle();
        return phone().screen().framebuffer();
    }

  private:
    phone::ScriptRunner runner_{phone()};
};

TEST_F(PelkanScreensTest, TheListOfDownloads) {
    Run("ipc PelkanD 0");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_list"));
}

TEST_F(PelkanScreensTest, TheOptionsMenuOfADownload) {
    Run("ipc PelkanD 0");
    Run("key down");
    Run("key lsoft");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_options"));
}

TEST_F(PelkanScreensTest, TheNewDownloadDialog) {
    Run("ipc PelkanD 0 http://127.0.0.1:8080/files/report%202024.pdf http://127.0.0.1/page");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_dialog"));
}

} // namespace
