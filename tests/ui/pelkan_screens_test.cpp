// Pelkan's own screens as people see them, compared with the reference pictures in tests/golden/.
#include "net/socket.h"
#include "tests/support/golden.h"
#include "tests/ui/screens_fixture.h"

#include <string>

namespace {

using namespace pelkan;

// SetUp fills the registry, each test goes to its screen by script commands, and Shot hands the
// finished picture to the comparison. The pictures depend on the downloads, the bookmarks and the
// order of the keys, so a change to any of these changes what is compared.
class PelkanScreensTest : public testing_support::ScreensTest {
  protected:
    // The size has to be known when the phone is made, so it is passed up through the
    // constructors; the tests for other sizes supply their own.
    PelkanScreensTest(int screen_width = 240, int screen_height = 320)
        : ScreensTest(phone::NetKind::Local, screen_width, screen_height) {}
    // The base SetUp comes first because the commands need a phone. Newest comes first, so
    // notes.txt is number 0 under the cursor, song.mp3 is number 1 and film.avi is number 2.
    void SetUp() override {
        ScreensTest::SetUp();
        // Nothing on these screens depends on the time of day.
        Run("time 2024-05-01 12:00");
        Add("film.avi", DOWNLOAD_COMPLETED, 734003200, 734003200, 0);
        Add("song.mp3", DOWNLOAD_DOWNLOADING, 353280, 1572864, 1);
        Add("notes.txt", DOWNLOAD_STOPPED, 20480, 0, -1);
    }
    // The path is taken relative to the bookmarks folder, so "Music/radio.url" lies in a folder of
    // its own. The file's content is just the address.
    void PutBookmark(const std::string &relative, const std::string &url) {
        WriteHostFile(HostFile(4, "ZBin/Pelkan/Bookmarks/" + relative), url);
    }
    // The bookmarks of a person who has used them a while, and the new-download dialog open.
    void OpenDialogWithBookmarks() {
        PutBookmark("Music/radio.url", "http://127.0.0.1:8080/radio.mp3");
        PutBookmark("Work/report.url", "http://127.0.0.1:8080/report.pdf");
        PutBookmark("Daily news.url", "http://127.0.0.1:8080/news.html");
        PutBookmark("Phone firmware.url", "http://127.0.0.1:8080/firmware.bin");
        PutBookmark("archive.url", "http://127.0.0.1:8080/archive.zip");
        Run("ipc PelkanD 0");
        Run("key green");
    }
    // Waits until the kernel is idle so that no paint is still pending. The result is a reference,
    // not a copy, so it is to be compared before any further key is pressed.
    const phone::Bitmap &Shot() {
        kernel().RunUntilIdle();
        return phone().screen().framebuffer();
    }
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

TEST_F(PelkanScreensTest, TheInfoScreenOfADownloadOnItsWay) {
    Run("ipc PelkanD 0");
    Run("key down");
    Run("key star");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_info"));
}

TEST_F(PelkanScreensTest, TheTrafficScreen) {
    Run("ipc PelkanD 0");
    Run("key down");
    // Number 1 is song.mp3, the same download that the key above moved the cursor to.
    Download *d = DownloadHandler::Top->GetDownloadbyN(1);
    d->sent = 181;
    d->received = 353560;
    // These totals belong to the class and not to a phone, so they outlast the test and are set
    // back to 0 at its end. The picture is checked with EXPECT, which lets the reset run even when
    // the comparison fails.
    Socket::GlobalTx = 724;
    Socket::GlobalRx = 734362880;
    Run("key lsoft");
    // Three steps lead from "New download" past "Stop" and "Info" to "Traffic".
    Run("key down");
    Run("key down");
    Run("key down");
    Run("key lsoft");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_traffic"));
    Socket::GlobalTx = 0;
    Socket::GlobalRx = 0;
}

TEST_F(PelkanScreensTest, TheLogViewerInTheLinesColours) {
    Download *d = DownloadHandler::Top->GetDownloadbyN(0);
    // The lines have to be in the log before the viewer opens, because a viewer opened on an empty
    // log goes on saying that there is none. The pointer is captured by value since the posted
    // work runs later.
    kernel().PostToInterface([d] {
        // Besides the different colours, the lines include some that end in a line break and one
        // too wide for the screen.
        const struct {
            const char *text;
            CLR_ID color;
        } lines[] = {
            {"Download started", CLR_DOWNLOAD},
            {"Resolving host...", CLR_PROGRESS},
            {"GET /notes.txt HTTP/1.1\r\n", CLR_REQUEST},
            {"Host: downloads.example.org\r\n", CLR_REQUEST},
            {"Connecting to IP 127.0.0.1, port 8080", CLR_PROGRESS},
            {"Socket connected", CLR_SOCKET},
            {"HTTP Parser returned 154 b (data size 1514 b)", CLR_PROGRESS},
            {"Got response code: 404", CLR_PROGRESS},
            {"Got response reason: \"Not Found\"", CLR_PROGRESS},
            {"Content-Length: 1360", CLR_HEADER},
            {"X-Served-By: a very long header line that runs past the screen's edge",
             CLR_UNKNOWN_HEADER},
            {"Socket remote closed", CLR_SOCKET},
            {"Socket connect error!", CLR_ERROR},
        };
        for (const auto &line : lines)
            d->log->Print(line.text, line.color);
    });
    Run("ipc PelkanD 0");
    Run("key enter");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_log"));
}

TEST_F(PelkanScreensTest, TheNewDownloadDialog) {
    // With addresses in the message the dialog opens at once, without the green key.
    Run("ipc PelkanD 0 http://127.0.0.1:8080/files/report%202024.pdf http://127.0.0.1/page");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_dialog"));
}

TEST_F(PelkanScreensTest, TheBookmarksScreen) {
    OpenDialogWithBookmarks();
    // Enter and then the left soft key lead from the dialog's URL field to the bookmarks.
    Run("key enter");
    Run("key lsoft");
    Run("key down");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_bookmarks"));
}

TEST_F(PelkanScreensTest, TheOptionsMenuOfABookmark) {
    OpenDialogWithBookmarks();
    Run("key enter");
    Run("key lsoft");
    Run("key down");
    Run("key down");
    Run("key lsoft");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_bookmark_options"));
}

TEST_F(PelkanScreensTest, TheAddBookmarkDialog) {
    OpenDialogWithBookmarks();
    Run("key enter");
    Run("key lsoft");
    // This opens the options menu, the next two keys choose its second item, and the text typed
    // then goes into the new dialog's fields.
    Run("key lsoft");
    Run("key down");
    Run("key lsoft");
    Run("type Game patch");
    Run("key down");
    Run("type http://127.0.0.1:8080/patch-1.2.zip");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_add_bookmark"));
}

TEST_F(PelkanScreensTest, TheFolderChooser) {
    WriteHostFile(HostFile(4, "ZBin/Pelkan/Downloads/film.avi"), "film");
    // The empty file is there so that the Music folder exists for the chooser to show.
    WriteHostFile(HostFile(4, "ZBin/Pelkan/Music/.keep"), "");
    Run("ipc PelkanD 0");
    Run("key green");
    Run("key down");
    Run("key enter");
    Run("key lsoft");
    Run("key down");
    Run("key down");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_folder_chooser"));
}

struct ScreenSize {
    int width;
    int height;
};

// The result is part of both the picture's name and the test's name: 132 by 176 gives
// "pelkan_list_132x176" and "Screen132x176". A change of format would need the pictures renamed.
std::string SizeName(const ScreenSize &size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The same screens on the phone's smaller and larger screens: every text whole or ending in an
// ellipsis, the fonts and bars sized for the screen.
class PelkanScreenSizesTest : public PelkanScreensTest,
                              public testing::WithParamInterface<ScreenSize> {
  protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam can be used here
    // already.
    PelkanScreenSizesTest() : PelkanScreensTest(GetParam().width, GetParam().height) {}
};

TEST_P(PelkanScreenSizesTest, TheListOfDownloads) {
    // A name too long for any of these screens.
    Add("Holiday pictures from the summer of 2023.zip", DOWNLOAD_WAITING);
    Run("ipc PelkanD 0");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_list_" + SizeName(GetParam())));
}

TEST_P(PelkanScreenSizesTest, TheNewDownloadDialog) {
    Run("ipc PelkanD 0 http://127.0.0.1:8080/files/report%202024.pdf http://127.0.0.1/page");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "pelkan_dialog_" + SizeName(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PelkanScreenSizesTest,
                         testing::Values(ScreenSize{132, 176}, ScreenSize{176, 220},
                                         ScreenSize{240, 320}),
                         [](const testing::TestParamInfo<ScreenSize> &shown) {
                             return "Screen" + SizeName(shown.param);
                         });

} // namespace
