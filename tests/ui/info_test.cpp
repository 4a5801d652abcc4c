// The info and traffic screens: their size texts, what they show, and what "OK" changes.
#include "http/http_message.h"
#include "net/socket.h"
#include "tests/ui/screens_fixture.h"
#include "ui/info.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace {

using namespace pelkan;
using Lines = std::vector<std::string>;

// The tests drive the Info and traffic screens through key presses and compare the text dump of
// the display, while the size texts and Info::Apply are also called directly. A test usually adds
// a download, opens the list, and presses star to reach the Info screen of the entry under the
// cursor. What Apply or a key press changed is then read back from the same Download object. The
// two traffic totals are static members of Socket, so they outlive a single screen and are set
// back to zero after use. This helper turns a wide string into plain text, reading the length from
// wsbody[0] and the characters from index 1.
std::string Ascii(const WSHDR *ws) {
    std::string text;
    for (int i = 1; i <= ws->wsbody[0]; ++i)
        text.push_back(ws->wsbody[i] < 0x80 ? static_cast<char>(ws->wsbody[i]) : '?');
    return text;
}

using InfoSizeTextTest = testing_support::PhoneTest;

// Units and percentages are cut, not rounded: 1048575 of 1048576 gives 99%, and 3000000000 bytes
// give 2861 Mb and 2929687 Kb. For that last row loaded * 100 would not fit in 32 bits, so 75%
// proves that the percentage is worked out without wrapping. Below 1024 bytes there is no second
// unit, so 500 of 1000 reads "500 b (50%)". More loaded than the total, as in 2000 of 1000, stays
// at 100%.
TEST_F(InfoSizeTextTest, SizesNameBothUnitsAndPercentagesNeverOverflowOrPassAHundred) {
    struct Case {
        unsigned int loaded;
        unsigned int total; // 0: the one-size text
        const char *text;
    } cases[] = {
        {0, 0, "0 b"},
        {1023, 0, "1023 b"},
        {1024, 0, "1 Kb (1024 b)"},
        {2048, 0, "2 Kb (2048 b)"},
        {1048575, 0, "1023 Kb (1048575 b)"},
        {1048576, 0, "1 Mb (1024 Kb)"},
        {1572864, 0, "1 Mb (1536 Kb)"},
        {4294967295u, 0, "4095 Mb (4194303 Kb)"},
        {500, 1000, "500 b (50%)"},
        {1572864, 1572864, "1 Mb (1536 Kb, 100%)"},
        {30000000, 40000000, "28 Mb (29296 Kb, 75%)"},
        {1048575, 1048576, "1023 Kb (1048575 b, 99%)"},
        {3000000000u, 4000000000u, "2861 Mb (2929687 Kb, 75%)"},
        {4294967295u, 4294967295u, "4095 Mb (4194303 Kb, 100%)"},
        {4294967295u, 1, "4095 Mb (4194303 Kb, 100%)"},
        {2000, 1000, "1 Kb (2000 b, 100%)"},
    };
    for (const Case &c : cases) {
        WSHDR *ws = fw_ws_alloc(64);
        // A total of 0 picks the overload with one size, so no row passes a zero total to the
        // overload that works out a percentage.
        if (c.total == 0)
            Info::wsprintf_bytes(ws, c.loaded);
        else
            Info::wsprintf_bytes(ws, c.loaded, c.total);
        EXPECT_EQ(Ascii(ws), c.text) << c.loaded << " of " << c.total;
        fw_ws_free(ws);
    }
}

class InfoTest : public testing_support::ScreensTest {
  protected:
    // The text dump without its header and soft keys, and without the captions' indent.
    Lines Body() {
        Lines screen = Screen();
        // The dump must hold at least the header and the soft key line, or this range would run
        // backwards.
        Lines body(screen.begin() + 1, screen.end() - 1);
        // Each line starts with two characters for the cursor or the indent, and both are cut
        // here. The body therefore doesn't tell which line is selected, though a "|" still marks
        // the cursor inside a text field. A line shorter than two characters would make substr
        // throw.
        for (std::string &line : body)
            line = line.substr(2);
        return body;
    }
};

TEST_F(InfoTest, ACompletedDownloadShowsItsSizesAndOpensItsFile) {
    WriteHostFile(HostFile(4, "ZBin/Pelkan/Downloads/song.txt"), "la la la");
    Add("song.txt", DOWNLOAD_COMPLETED, 1572864, 1572864);
    OpenList();
    ASSERT_EQ(Command("key star"), "");
    EXPECT_EQ(Screen().front(), "Info");
    EXPECT_EQ(Body(), (Lines{"Download state:", "Completed", "URL:", "http://127.0.0.1/song.txt|",
                             "Download to:", "4:\\ZBin\\Pelkan\\Downloads\\",
                             "File size:", "1 Mb (1536 Kb)", "Loaded size:", "1 Mb (1536 Kb, 100%)",
                             "Open file"}));
    // Down to "Open file", past the folder; Enter hands the file to the phone's opener.
    ASSERT_EQ(Command("key down\nkey down\nkey enter"), "");
    // The opener's trace proves which path was handed over and as what type, which the viewer's
    // screen alone would not show.
    EXPECT_EQ(phone().trace().Lines("opener"),
              Lines{"open 4:\\ZBin\\Pelkan\\Downloads\\song.txt as text"});
    EXPECT_EQ(Screen(), (Lines{"song.txt", "la la la", "[] | [Close]"}));
    ASSERT_EQ(Command("key rsoft"), "");
    EXPECT_EQ(Screen().front(), "Info");
}

// "Completed" is left out because its extra "Open file" line would break the fixed count of ten.
// In the body captions and values alternate, so index 1 is the state, 7 the file size and 9 the
// loaded size. A size of 0 reads "Unknown", and the loaded size then carries no percentage. The
// bare 9 reads as "Waiting".
TEST_F(InfoTest, EachStateHasItsTextAndAnUnknownSizeSaysSo) {
    struct Case {
        int state;
        const char *text;
    } cases[] = {
        {DOWNLOAD_WAITING, "Waiting"},
        {DOWNLOAD_ERROR, "Error"},
        {DOWNLOAD_CONNECTING, "Connecting"},
        {DOWNLOAD_GETTING_INFO, "Getting info"},
        {DOWNLOAD_DOWNLOADING, "Downloading"},
        {DOWNLOAD_STOPPED, "Stopped"},
        {9, "Waiting"},
    };
    Download *d = Add("x.bin", DOWNLOAD_STOPPED, 2048, 0);
    OpenList();
    for (const Case &c : cases) {
        // The state is set before star is pressed, so the Info screen opened in this pass is the
        // one that shows it.
        d->state = static_cast<DOWNLOAD_STATE>(c.state);
        ASSERT_EQ(Command("key star"), "");
        Lines body = Body();
        // Only a completed download has "Open file".
        ASSERT_EQ(body.size(), 10u) << testing::PrintToString(body);
        EXPECT_EQ(body[1], c.text);
        EXPECT_EQ(body[7], "Unknown");
        EXPECT_EQ(body[9], "2 Kb (2048 b)");
        // Cancel: the right soft key once the field's cursor stands at its start.
        ASSERT_EQ(Command("key red"), "");
        // The pass ends with the download at rest, so neither the list nor the teardown meets the
        // state under test.
        d->state = DOWNLOAD_STOPPED;
    }
}

TEST_F(InfoTest, OkChangesOnlyWhatDiffersAndStopsOnlyWhatMustStart) {
    // The first download's file is on the card, with bytes of what its URL named.
    WriteHostFile(HostFile(4, "ZBin/Pelkan/Downloads/x.bin"), std::string(1000, 'x'));
    struct Case {
        int state;
        const char *url;
        const char *folder;
        int state_after;
        bool reset;                     // sizes 0 and request released
        const char *name;               // the name the next start writes
        const char *kept_url = nullptr; // the URL kept, when it is not the one typed
    } cases[] = {
        // Only the folder of a running download: stopped, afresh, the URL kept.
        {DOWNLOAD_DOWNLOADING, "http://127.0.0.1/x.bin", "4:\\Other\\", DOWNLOAD_STOPPED, true,
         "x.bin"},
        // No change at all: not even a running download notices.
        {DOWNLOAD_DOWNLOADING, "http://127.0.0.1/x.bin", "4:\\ZBin\\Pelkan\\Downloads\\",
         DOWNLOAD_DOWNLOADING, false, "x.bin"},
        {DOWNLOAD_WAITING, "http://127.0.0.1/y.bin", "4:\\ZBin\\Pelkan\\Downloads\\",
         DOWNLOAD_STOPPED, true, "y.bin"},
        // A download at rest is stopped as well: "Completed" with no sizes would not be true.
        {DOWNLOAD_COMPLETED, "http://127.0.0.1/y.bin", "4:\\ZBin\\Pelkan\\Downloads\\",
         DOWNLOAD_STOPPED, true, "y.bin"},
        {DOWNLOAD_COMPLETED, "http://127.0.0.1/x.bin", "4:\\Other\\", DOWNLOAD_STOPPED, true,
         "x.bin"},
        {DOWNLOAD_ERROR, "http://127.0.0.1/x.bin", "4:\\Other\\", DOWNLOAD_STOPPED, true, "x.bin"},
        {DOWNLOAD_STOPPED, "http://127.0.0.1/y.bin", "4:\\ZBin\\Pelkan\\Downloads\\",
         DOWNLOAD_STOPPED, true, "y.bin"},
        // Another resource of the same name: the file on the card is not its to resume.
        {DOWNLOAD_COMPLETED, "http://127.0.0.1/other/x.bin", "4:\\ZBin\\Pelkan\\Downloads\\",
         DOWNLOAD_STOPPED, true, "x(1).bin"},
        // Line ends typed into the field are kept as their escapes, as from any other source.
        {DOWNLOAD_STOPPED, "http://127.0.0.1/z\r\nState=5.bin", "4:\\ZBin\\Pelkan\\Downloads\\",
         DOWNLOAD_STOPPED, true, "z%0D%0AState=5.bin", "http://127.0.0.1/z%0D%0AState=5.bin"},
    };
    for (const Case &c : cases) {
        Download *d = Add("x.bin", c.state, 1000, 4000);
        HTTP_Request *request = new HTTP_Request();
        d->request = request;
        kernel().PostToInterface([&] {
            Info info;
            info.download = d;
            info.Apply(Text(c.url), Text(c.folder));
        });
        kernel().RunUntilIdle();
        EXPECT_EQ(d->state, c.state_after) << c.url << " " << c.folder;
        const char *kept_url = c.kept_url ? c.kept_url : c.url;
        EXPECT_STREQ(d->url, kept_url);
        EXPECT_STREQ(d->save_to, c.folder);
        EXPECT_STREQ(d->file_name, c.name);
        EXPECT_EQ(std::string(d->full_name), std::string(c.folder) + c.name);
        EXPECT_EQ(d->size, c.reset ? 0u : 4000u);
        EXPECT_EQ(d->downloaded, c.reset ? 0u : 1000u);
        EXPECT_EQ(d->request, c.reset ? nullptr : request);
        if (c.reset) {
            // The change is in the queue file at once: a restart keeps it.
            std::string queue = ReadHostFile(HostFile(4, "ZBin/Pelkan/List.txt"));
            EXPECT_THAT(queue, testing::HasSubstr(std::string("URL=") + kept_url + "\r\n"));
            EXPECT_THAT(queue, testing::HasSubstr(std::string("SaveTo=") + c.folder + "\r\n"));
            EXPECT_THAT(queue, testing::HasSubstr(std::string("FileName=") + c.name + "\r\n"));
            EXPECT_THAT(queue, testing::HasSubstr("State=6\r\n"));
        }
        // The file already on the card stays as it was.
        EXPECT_EQ(ReadHostFile(HostFile(4, "ZBin/Pelkan/Downloads/x.bin")), std::string(1000, 'x'));
        kernel().PostToInterface([&] { d->Discard(); });
        kernel().RunUntilIdle();
    }
}

TEST_F(InfoTest, OkOnTheScreenAsksForWhatIsMissingAndOtherwiseCloses) {
    Download *d = Add("x.bin", DOWNLOAD_DOWNLOADING, 1000, 4000);
    OpenList();
    ASSERT_EQ(Command("key star\nkey lsoft"), "");
    // Nothing changed: the screen closed and the download runs on.
    EXPECT_EQ(Screen().front(), "Pelkan");
    EXPECT_EQ(d->state, DOWNLOAD_DOWNLOADING);
    EXPECT_EQ(d->downloaded, 1000u);
    // An emptied URL field is refused and changes nothing.
    ASSERT_EQ(Command("key star"), "");
    // Each press of the right soft key removes one character before the cursor. The screen edits
    // its own text, so d->url keeps its 22 characters and the loop bound doesn't shrink. One press
    // more, with the cursor at the start, would cancel the screen.
    for (size_t i = 0; i < strlen(d->url); ++i)
        ASSERT_EQ(Command("key rsoft"), "");
    ASSERT_EQ(Command("key lsoft"), "");
    EXPECT_EQ(Screen(), (Lines{"Error", "Enter URL, please!", "[OK] | []"}));
    // The first key takes the error box away and the red key then leaves the Info screen without
    // applying the emptied field.
    ASSERT_EQ(Command("key 0\nkey red"), "");
    EXPECT_STREQ(d->url, "http://127.0.0.1/x.bin");
    EXPECT_EQ(d->state, DOWNLOAD_DOWNLOADING);
}

TEST_F(InfoTest, TheUrlAndTheFolderTakeABookmarkAndAFolderChosenFromTheDownloadsFolder) {
    WriteHostFile(HostFile(4, "ZBin/Pelkan/Bookmarks/mirror.url"),
                  "http://127.0.0.1:8080/mirror/x.bin");
    std::filesystem::create_directories(HostFile(4, "Music/Rock"));
    Download *d = Add("x.bin", DOWNLOAD_STOPPED);
    // The old folder is freed before the pointer is replaced, since the download holds it as a
    // heap string.
    fw_free(d->save_to);
    d->save_to = Text("4:\\Music\\");
    OpenList();
    // Enter on the URL field: its options, then the bookmarks; the bookmark fills the field.
    ASSERT_EQ(Command("key star\nkey enter"), "");
    EXPECT_EQ(Screen()[1], "> Bookmarks");
    ASSERT_EQ(Command("key lsoft"), "");
    EXPECT_EQ(Screen(), (Lines{"Bookmarks", "> mirror", "[Options] | [Back]"}));
    ASSERT_EQ(Command("key enter"), "");
    Lines screen = Screen();
    ASSERT_GE(screen.size(), 7u);
    // Index 4 is the URL and index 6 the folder, because this dump still has the header that
    // Body() cuts off.
    EXPECT_EQ(screen[4], "> http://127.0.0.1:8080/mirror/x.bin|");
    // The folder field's chooser starts above the download's folder, which is among the entries.
    ASSERT_EQ(Command("key down\nkey enter"), "");
    EXPECT_EQ(Screen()[1], "> Select folder");
    ASSERT_EQ(Command("key lsoft"), "");
    EXPECT_EQ(Screen(),
              (Lines{"Select folder", "> ...", "  Music", "  ZBin", "[Select] | [Back]"}));
    // The first "down" reaches Music and Enter walks into it; the second "down" passes the way up
    // to Rock, which the left soft key selects.
    ASSERT_EQ(Command("key down\nkey enter\nkey down\nkey lsoft"), "");
    screen = Screen();
    ASSERT_GE(screen.size(), 7u);
    EXPECT_EQ(screen[0], "Info");
    EXPECT_EQ(screen[4], "  http://127.0.0.1:8080/mirror/x.bin");
    EXPECT_EQ(screen[6], "> 4:\\Music\\Rock\\|");
    // OK applies both to the download.
    ASSERT_EQ(Command("key lsoft"), "");
    EXPECT_EQ(Screen().front(), "Pelkan");
    EXPECT_STREQ(d->url, "http://127.0.0.1:8080/mirror/x.bin");
    EXPECT_STREQ(d->save_to, "4:\\Music\\Rock\\");
}

TEST_F(InfoTest, TrafficShowsTheDownloadsBytesAndTheTotalsOrOnlyTheTotals) {
    // These totals are set by hand, so the expected texts don't depend on any real transfer.
    Socket::GlobalTx = 2048;
    Socket::GlobalRx = 1572864;
    OpenList();
    ASSERT_EQ(Command("key lsoft\nkey down\nkey lsoft"), ""); // "Traffic", second of four
    EXPECT_EQ(Screen().front(), "Traffic");
    EXPECT_EQ(Body(),
              (Lines{"Total sended:", "2 Kb (2048 b)", "Total received:", "1 Mb (1536 Kb)"}));
    EXPECT_EQ(Screen().back(), "[Cancel] | [OK]");
    ASSERT_EQ(Command("key rsoft"), "");
    EXPECT_EQ(Screen().front(), "Pelkan");

    Download *d = Add("x.bin", DOWNLOAD_COMPLETED);
    d->sent = 181;
    d->received = 300738;
    // With a download under the cursor the menu also has "Start" and "Info" before "Traffic", so
    // it takes three steps down instead of one.
    ASSERT_EQ(Command("key lsoft\nkey down\nkey down\nkey down\nkey lsoft"), "");
    // The download's own counters come first and the totals follow unchanged: 300738 / 1024 is cut
    // to 293 Kb.
    EXPECT_EQ(Body(), (Lines{"Sended:", "181 b", "Received:", "293 Kb (300738 b)", "Total sended:",
                             "2 Kb (2048 b)", "Total received:", "1 Mb (1536 Kb)"}));
    ASSERT_EQ(Command("key lsoft"), "");
    EXPECT_EQ(Screen().front(), "Pelkan");
    Socket::GlobalTx = 0;
    Socket::GlobalRx = 0;
}

// Discarding the download from the interface task must take its Info screen along, or the screen
// would keep pointing at a destroyed object. Info::Open being empty shows that no screen is left
// registered, beyond what the display shows.
TEST_F(InfoTest, ADownloadDestroyedUnderItsInfoScreenClosesIt) {
    Download *d = Add("x.bin", DOWNLOAD_STOPPED);
    OpenList();
    ASSERT_EQ(Command("key star"), "");
    ASSERT_EQ(Screen().front(), "Info");
    kernel().PostToInterface([&] { d->Discard(); });
    EXPECT_EQ(Screen().front(), "Pelkan");
    EXPECT_TRUE(Info::Open.IsEmpty());
}

} // namespace
