// The downloads list on the phone's screen: its size texts, items, options menu and keys.
#include "download/download_state.h"
#include "tests/ui/screens_fixture.h"
#include "ui/list.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace pelkan;
using Lines = std::vector<std::string>;

// The first element of wsbody holds the length, so the characters run from index 1 up to and
// including that length. A character of 0x80 or above becomes '?', which keeps one byte per
// character and makes an unexpected one visible in a failed comparison.
std::string Ascii(const WSHDR *ws) {
    std::string text;
    for (int i = 1; i <= ws->wsbody[0]; ++i)
        text.push_back(ws->wsbody[i] < 0x80 ? static_cast<char>(ws->wsbody[i]) : '?');
    return text;
}

// Gives the text for a bare byte count, such as "345 Kb" for 353280. Ascii copies the characters
// out before the phone's string is freed, so the result does not depend on it.
std::string Bytes(unsigned int n) {
    WSHDR *ws = fw_ws_alloc(32);
    List::wsprintf_bytes(ws, n);
    std::string text = Ascii(ws);
    fw_ws_free(ws);
    return text;
}

// Uses the overload with a total, which writes only the part from the slash on, such as "/1.50 Mb,
// 22%". The loaded count shows up there just as the percentage, so a whole progress line is
// Bytes(loaded) followed by Share(loaded, total).
std::string Share(unsigned int loaded, unsigned int total) {
    WSHDR *ws = fw_ws_alloc(32);
    List::wsprintf_bytes(ws, loaded, total);
    std::string text = Ascii(ws);
    fw_ws_free(ws);
    return text;
}

// Whether the text has the shape: 'A' a capital, 'a' a small letter, '9' a digit, '#' a digit or
// a space; anything else stands for itself.
bool Shaped(const std::string &text, const std::string &shape) {
    // The loop indexes the shape by the text's positions, so unequal lengths have to be turned
    // away first.
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool digit = c >= '0' && c <= '9';
        bool fits = shape[i] == 'A'   ? (c >= 'A' && c <= 'Z')
                    : shape[i] == 'a' ? (c >= 'a' && c <= 'z')
                    : shape[i] == '9' ? digit
                    : shape[i] == '#' ? (digit || c == ' ')
                                      : c == shape[i];
        if (!fits)
            return false;
    }
    return true;
}

using SizeTextTest = testing_support::PhoneTest;

// The cases sit on both sides of each change of unit. Figures are cut, not rounded: 1048575 is
// just under 1024 Kb and reads "1023 Kb", and 10485759 is just under 10 Mb and reads "9.99 Mb".
// The last case is the largest 32-bit count.
TEST_F(SizeTextTest, SizesChangeUnitAtKilobyteAndMegabyteAndTruncate) {
    struct Case {
        unsigned int n;
        const char *text;
    } cases[] = {
        {0, "0 b"},
        {1023, "1023 b"},
        {1024, "1 Kb"},
        {2047, "1 Kb"},
        {524288, "512 Kb"},
        {1048575, "1023 Kb"},
        {1048576, "1.00 Mb"},
        {1572864, "1.50 Mb"},
        {10485759, "9.99 Mb"},
        {4294967295u, "4095.99 Mb"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Bytes(c.n), c.text) << c.n;
}

// The unit follows the total alone, so 512 of 2048 reads "/2 Kb, 25%". The percentage is cut as
// well: 353280 * 100 / 1572864 is 22.46 and gives 22, and one byte short of the total still gives
// 99. For the totals of some billions, loaded * 100 does not fit in 32 bits, so a plain 32-bit
// product would give a wrong figure.
TEST_F(SizeTextTest, TotalTakesTheUnitOfTheTotalAndAPercentageThatNeverOverflows) {
    struct Case {
        unsigned int loaded, total;
        const char *text;
    } cases[] = {
        {353280, 1572864, "/1.50 Mb, 22%"},
        {30000000, 40000000, "/38.14 Mb, 75%"},
        {500, 1000, "/1000 b, 50%"},
        {512, 2048, "/2 Kb, 25%"},
        {1048575, 1048576, "/1.00 Mb, 99%"},
        {3000000000u, 4000000000u, "/3814.69 Mb, 75%"},
        {2147483648u, 4294967295u, "/4095.99 Mb, 50%"},
        {4294967295u, 4294967295u, "/4095.99 Mb, 100%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Share(c.loaded, c.total), c.text) << c.loaded << " of " << c.total;
    // The second line of a download on its way, as the list puts it together.
    EXPECT_EQ(Bytes(353280) + Share(353280, 1572864), "345 Kb/1.50 Mb, 22%");
}

// A download tells the list of its progress only when the list's text of it changes: the
// download's figure of its bytes must change exactly where the list's text does.
TEST_F(SizeTextTest, ShownProgressChangesExactlyWhereTheTextDoes) {
    // With a total of 3145728 bytes, one percent is about 31457 bytes and a hundredth of a
    // megabyte about 10486.
    const unsigned int total = 3u << 20;
    auto text = [&](unsigned int n) { return Bytes(n) + Share(n, total); };
    std::vector<unsigned int> points;
    // The first range passes from bytes to kilobytes at 1024 and reaches the first percent at
    // 31458. The steps of this and the two ranges below are far smaller than 1024, so no kilobyte
    // figure is jumped over.
    for (unsigned int n = 0; n < 40000; n += 7)
        points.push_back(n);
    // This range straddles the change from "1023 Kb" to "1.00 Mb", after which the text changes
    // much more seldom. It also holds the steps to 33 and 34 percent.
    for (unsigned int n = 1048576 - 30000; n < 1048576 + 30000; n += 13)
        points.push_back(n);
    // Near the end the hundredths of a megabyte and the step to 99 percent are what change.
    for (unsigned int n = total - 40000; n <= total; n += 17)
        points.push_back(n);
    // Each point is compared with the one before it, so the large jumps between the three ranges
    // are checked too.
    for (size_t i = 1; i < points.size(); ++i) {
        unsigned int a = points[i - 1], b = points[i];
        bool text_changed = text(a) != text(b);
        bool shown_changed = !(ShowProgress(DOWNLOAD_DOWNLOADING, a, total) ==
                               ShowProgress(DOWNLOAD_DOWNLOADING, b, total));
        // The check works in both directions: a text that changes without the figure would leave
        // the list out of date, and a figure that changes without the text would announce nothing
        // new. It stops at the first pair that disagrees and prints both texts.
        ASSERT_EQ(shown_changed, text_changed)
            << a << " -> " << b << ": " << text(a) << " / " << text(b);
    }
}

// Tests here put downloads into the registry with Add, open the list, press keys through Command
// and compare the text dump from Screen. Command returns an empty string when every key was
// accepted, hence the comparisons with "".
class ListTest : public testing_support::ScreensTest {
  protected:
    // The trace keeps growing during a test, so an unchanged number of lines proves that a later
    // key opened nothing.
    Lines Opened() { return phone().trace().Lines("opener"); }
};

// The newest download comes first, so the rows appear in the reverse order of the Add calls. The
// last argument gives the resume mark: 1 shows yes, 0 shows no, and -1 shows no mark. A size of 0
// leaves only the loaded amount, as in "512 Kb" for film.avi.
TEST_F(ListTest, ItemsShowNameStateSizesAndWhetherTheServerResumes) {
    Add("notes.txt", DOWNLOAD_STOPPED);
    Add(nullptr, DOWNLOAD_ERROR, 0, 0, 0);
    Add("song.mp3", DOWNLOAD_DOWNLOADING, 353280, 1572864, 1);
    Add("film.avi", DOWNLOAD_DOWNLOADING, 524288, 0, -1);
    Add("a.bin", DOWNLOAD_COMPLETED, 0, 0, 1);
    OpenList();
    EXPECT_EQ(Screen(), (Lines{"Pelkan", "> a.bin | {resume:yes} Completed", "  film.avi | 512 Kb",
                               "  song.mp3 | {resume:yes} 345 Kb/1.50 Mb, 22%",
                               "  No name | {resume:no} Error", "  notes.txt | Stopped",
                               "[Options] | [Close]"}));
}

TEST_F(ListTest, EveryStateHasItsText) {
    struct Case {
        int state;
        const char *line;
    } cases[] = {
        {DOWNLOAD_WAITING, "> x | Waiting"},       {DOWNLOAD_ERROR, "> x | Error"},
        {DOWNLOAD_CONNECTING, "> x | Connecting"}, {DOWNLOAD_GETTING_INFO, "> x | Getting info"},
        {DOWNLOAD_COMPLETED, "> x | Completed"},   {DOWNLOAD_STOPPED, "> x | Stopped"},
        {DOWNLOAD_DOWNLOADING, "> x | 0 b"},       {9, "> x | Waiting"},
    };
    // One download serves all the cases; only its state field is changed between paints. The value
    // 9 matches none of the other cases and must read as "Waiting".
    Download *d = Add("x", DOWNLOAD_STOPPED);
    OpenList();
    for (const Case &c : cases) {
        d->state = static_cast<DOWNLOAD_STATE>(c.state);
        // Items are made again at every paint.
        kernel().PostToInterface([] { fw_redraw_screen(); });
        // Screen runs the kernel until it is idle before reading, so the repaint posted above has
        // been done by then.
        Lines screen = Screen();
        ASSERT_EQ(screen.size(), 3u);
        EXPECT_EQ(screen[1], c.line);
    }
    // The states were set by hand with no transfer behind them, so the download goes back to the
    // one it was added with before the screens close.
    d->state = DOWNLOAD_STOPPED;
}

// The state of the download under the cursor decides between "Start" and "Stop": waiting,
// connecting, getting info and downloading give "Stop", the rest "Start". "Delete succesful"
// depends on the whole list and appears when either download is completed. The second download's
// state is varied to keep the two rules apart.
TEST_F(ListTest, OptionsMenuOffersWhatFitsTheDownloadUnderTheCursor) {
    const Lines none = {"Options",    "> New download", "  Traffic",
                        "  Settings", "  About",        "[Select] | [Back]"};
    OpenList();
    ASSERT_EQ(Command("key lsoft"), "");
    EXPECT_EQ(Screen(), none);
    ASSERT_EQ(Command("key rsoft"), "");
    ASSERT_EQ(Screen().front(), "Pelkan");
    ASSERT_EQ(Command("key rsoft"), ""); // the list closes

    Download *other = Add("other", DOWNLOAD_STOPPED);
    // Added last, this one stands first in the list and so is under the cursor when the list
    // opens.
    Download *selected = Add("selected", DOWNLOAD_STOPPED);
    OpenList();
    struct Case {
        int selected, other;
        Lines items;
    } cases[] = {
        {DOWNLOAD_STOPPED,
         DOWNLOAD_STOPPED,
         {"New download", "Start", "Info", "Traffic", "Delete", "Settings", "About"}},
        {DOWNLOAD_ERROR,
         DOWNLOAD_WAITING,
         {"New download", "Start", "Info", "Traffic", "Delete", "Settings", "About"}},
        {9,
         DOWNLOAD_STOPPED,
         {"New download", "Start", "Info", "Traffic", "Delete", "Settings", "About"}},
        {DOWNLOAD_DOWNLOADING,
         DOWNLOAD_STOPPED,
         {"New download", "Stop", "Info", "Traffic", "Delete", "Settings", "About"}},
        {DOWNLOAD_WAITING,
         DOWNLOAD_ERROR,
         {"New download", "Stop", "Info", "Traffic", "Delete", "Settings", "About"}},
        {DOWNLOAD_CONNECTING,
         DOWNLOAD_COMPLETED,
         {"New download", "Stop", "Info", "Traffic", "Delete", "Delete succesful", "Settings",
          "About"}},
        {DOWNLOAD_GETTING_INFO,
         DOWNLOAD_STOPPED,
         {"New download", "Stop", "Info", "Traffic", "Delete", "Settings", "About"}},
        {DOWNLOAD_STOPPED,
         DOWNLOAD_COMPLETED,
         {"New download", "Start", "Info", "Traffic", "Delete", "Delete succesful", "Settings",
          "About"}},
        {DOWNLOAD_COMPLETED,
         DOWNLOAD_STOPPED,
         {"New download", "Start", "Info", "Traffic", "Delete", "Delete succesful", "Settings",
          "About"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        SCOPED_TRACE(c.other);
        selected->state = static_cast<DOWNLOAD_STATE>(c.selected);
        other->state = static_cast<DOWNLOAD_STATE>(c.other);
        ASSERT_EQ(Command("key lsoft"), "");
        // The cursor is on the first item of a newly opened menu; the other items carry two spaces
        // in its place.
        Lines expected = {"Options", "> " + c.items.front()};
        for (size_t i = 1; i < c.items.size(); ++i)
            expected.push_back("  " + c.items[i]);
        expected.push_back("[Select] | [Back]");
        EXPECT_EQ(Screen(), expected);
        // The menu is closed after each case so that the next one is built anew from the changed
        // states.
        ASSERT_EQ(Command("key rsoft"), "");
        ASSERT_EQ(Screen().front(), "Pelkan");
    }
    selected->state = DOWNLOAD_STOPPED;
    other->state = DOWNLOAD_STOPPED;
}

// The list shows c, b, a, so one step down puts the cursor on b.
TEST_F(ListTest, HashDeletesTheDownloadUnderTheCursorAtOnce) {
    Add("a", DOWNLOAD_STOPPED);
    Add("b", DOWNLOAD_COMPLETED);
    Add("c", DOWNLOAD_ERROR);
    OpenList();
    ASSERT_EQ(Command("key down"), "");
    ASSERT_EQ(Command("key hash"), "");
    // No question first: the entry is gone from the screen and the registry; the cursor stays
    // at its place, now on the next one.
    EXPECT_EQ(Screen(), (Lines{"Pelkan", "  c | Error", "> a | Stopped", "[Options] | [Close]"}));
    EXPECT_EQ(DownloadHandler::Top->GetNumOfDownloads(), 2);
    // The first of these two presses deletes a, the last row, so the cursor has to move up to c
    // for the second press to delete that one.
    ASSERT_EQ(Command("key hash"), "");
    ASSERT_EQ(Command("key hash"), "");
    EXPECT_EQ(Screen(), (Lines{"Pelkan", "Empty", "[Options] | [Close]"}));
    EXPECT_EQ(DownloadHandler::Top->GetNumOfDownloads(), 0);
    // On an empty list it does nothing.
    ASSERT_EQ(Command("key hash"), "");
    EXPECT_EQ(Screen(), (Lines{"Pelkan", "Empty", "[Options] | [Close]"}));
}

// The stopped download is added first, which leaves done.txt at the top under the cursor and
// half.txt one step below.
TEST_F(ListTest, FiveOpensTheFileOfACompletedDownloadOnly) {
    WriteHostFile(HostFile(4, "ZBin/Pelkan/Downloads/done.txt"), "done");
    WriteHostFile(HostFile(4, "ZBin/Pelkan/Downloads/half.txt"), "ha");
    Add("half.txt", DOWNLOAD_STOPPED);
    Add("done.txt", DOWNLOAD_COMPLETED);
    OpenList();
    ASSERT_EQ(Command("key 5"), "");
    EXPECT_EQ(Opened(), Lines{"open 4:\\ZBin\\Pelkan\\Downloads\\done.txt as text"});
    // The phone's viewer shows the text until the right soft key takes it away.
    EXPECT_EQ(Screen(), (Lines{"done.txt", "done", "[] | [Close]"}));
    ASSERT_EQ(Command("key rsoft"), "");
    ASSERT_EQ(Command("key down"), "");
    ASSERT_EQ(Command("key 5"), "");
    // There is still the one line from done.txt, although half.txt exists on the card as well.
    EXPECT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Screen()[2], "> half.txt | Stopped");
}

TEST_F(ListTest, AboutShowsTheProgramAndWhenItWasBuilt) {
    OpenList();
    ASSERT_EQ(Command("key lsoft"), "");
    ASSERT_EQ(Command("key up"), ""); // from the first item to the last, "About"
    ASSERT_EQ(Screen()[4], "> About");
    ASSERT_EQ(Command("key lsoft"), "");
    Lines screen = Screen();
    ASSERT_EQ(screen.size(), 6u) << testing::PrintToString(screen);
    EXPECT_EQ(screen[0], "Message");
    EXPECT_EQ(screen[1], "Pelkan Downloader");
    EXPECT_EQ(screen[2], "Compiled:");
    // Only the shape can be compared, since the date and time change with the build. The '#'
    // allows for a day below ten, which is padded with a space, as in "May  1 2024".
    EXPECT_TRUE(Shaped(screen[3], "Aaa #9 9999")) << screen[3];
    EXPECT_TRUE(Shaped(screen[4], "99:99:99")) << screen[4];
    // Any key takes the box away, back to the list.
    ASSERT_EQ(Command("key 0"), "");
    EXPECT_EQ(Screen().front(), "Pelkan");
}

// A configuration file whose downloads folder fills its field to the last byte.
class ListUnterminatedFolderTest : public ListTest {
  protected:
    // Starts from the default block so that the folder is the only field out of the ordinary,
    // fills that field without leaving room for a terminator, and writes the block's bytes out as
    // the configuration file.
    void BeforeStart() override {
        ConfigBlock block = default_config_block;
        std::memset(block.CFG_DOWNLOADS_FOLDER, 'a', sizeof block.CFG_DOWNLOADS_FOLDER);
        WriteHostFile(HostFile(4, "ZBin/etc/Pelkan.bcfg"),
                      std::string(reinterpret_cast<const char *>(&block), sizeof block));
    }
};

TEST_F(ListUnterminatedFolderTest, TheDialogShowsTheFolderAsFarAsItsFieldReaches) {
    OpenList();
    ASSERT_EQ(Command("key green"), "");
    Lines screen = Screen();
    ASSERT_GE(screen.size(), 5u);
    EXPECT_EQ(screen[3], "  Download to:");
    // The text has to end after 127 letters instead of running on into whatever follows the field
    // in the block.
    EXPECT_EQ(screen[4], "  " + std::string(127, 'a'));
}

TEST_F(ListTest, GreenKeyOpensAnEmptyNewDownloadThatAsksForTheUrl) {
    OpenList();
    ASSERT_EQ(Command("key green"), "");
    Lines screen = Screen();
    ASSERT_GE(screen.size(), 3u);
    EXPECT_EQ(screen[0], "New download");
    EXPECT_EQ(screen[1], "  URL:");
    EXPECT_EQ(screen[2], "> http://|");
    ASSERT_EQ(Command("key lsoft"), ""); // OK
    EXPECT_EQ(Screen(), (Lines{"Error", "Enter URL, please!", "[OK] | []"}));
    // Nothing was started.
    EXPECT_EQ(DownloadHandler::Top->GetNumOfDownloads(), 0);
}

} // namespace
