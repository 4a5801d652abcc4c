// The log viewer as a person uses it: rows of the log's lines, scrolling by line and page,
// sideways shift, lines that arrive while it is open, the "View log" dialog, and a log that is
// reused or destroyed under it.
#include "tests/ui/screens_fixture.h"
#include "ui/log_widget.h"

#include <string>

namespace {

using namespace pelkan;
using Lines = std::vector<std::string>;

class LogWidgetTest : public testing_support::ScreensTest {
  protected:
    // A download whose log holds `count` lines "line 0", "line 1", ..., its viewer open.
    Download *OpenViewerOn(int count) {
        Download *d = Add("x.bin", DOWNLOAD_STOPPED);
        Print(d, 0, count);
        OpenList();
        EXPECT_EQ(Command("key enter"), "");
        EXPECT_NE(LogWidget::Active, nullptr);
        return d;
    }
    void Print(Download *d, int from, int to) {
        kernel().PostToInterface([=] {
            for (int i = from; i < to; ++i)
                d->log->Print(("line " + std::to_string(i)).c_str(),
                              i % 2 ? CLR_PROGRESS : CLR_REQUEST);
        });
        kernel().RunUntilIdle();
    }
    // The rows "line A" to "line B", as the viewer shows them.
    static Lines Rows(int a, int b) {
        Lines rows;
        for (int i = a; i <= b; ++i)
            rows.push_back("line " + std::to_string(i));
        return rows;
    }
    int Page() { return LogWidget::Active->page_lines; }
    // The picture's pixel at the scrollbar's thumb column / its line's column, at row y.
    phone::Pixel At(int x, int y) {
        kernel().RunUntilIdle();
        return phone().screen().framebuffer().At(x, y);
    }
};

TEST_F(LogWidgetTest, AHundredLinesScrollByLineAndByPageWithinTheLog) {
    OpenViewerOn(100);
    const int page = Page();
    ASSERT_GT(page, 5);
    ASSERT_LT(page, 50);
    EXPECT_EQ(Screen(), Rows(0, page - 1));
    struct Step {
        const char *keys;
        int first; // the first row shown after the keys
    } steps[] = {
        {"key 6", page},
        {"key 4", 0},
        {"key 4", 0}, // the first page has nothing above it
        {"key down", 1},
        {"key 8", 2},
        {"key up", 1},
        {"key 2", 0},
        {"key up", 0},
        // A long press: the press moves a line, the holding a page.
        {"key down long", 1 + page},
        {"key up long", 0},
        {"key 6\nkey 6\nkey 6\nkey 6\nkey 6\nkey 6\nkey 6\nkey 6", 100 - page},
        {"key down", 100 - page}, // the last line is on the screen already
    };
    for (const Step &step : steps) {
        ASSERT_EQ(Command(step.keys), "");
        EXPECT_EQ(Screen(), Rows(step.first, step.first + page - 1)) << step.keys;
    }
}

TEST_F(LogWidgetTest, LeftAndRightShiftTheTextSidewaysNeverLeftOfItsStart) {
    OpenViewerOn(3);
    ASSERT_EQ(Command("key left"), "");
    EXPECT_EQ(LogWidget::Active->x_offset, 0);
    ASSERT_EQ(Command("key right\nkey right\nkey right"), "");
    EXPECT_EQ(LogWidget::Active->x_offset, 150);
    ASSERT_EQ(Command("key left"), "");
    EXPECT_EQ(LogWidget::Active->x_offset, 100);
    // The rows are the same lines, only shifted.
    EXPECT_EQ(Screen(), Rows(0, 2));
}

TEST_F(LogWidgetTest, ThumbShowsOnlyWhenTheLogHasMoreThanOneLine) {
    const int x2 = phone().screen().width() - 1;
    const phone::Pixel white = phone::MakePixel(255, 255, 255);
    OpenViewerOn(1);
    EXPECT_EQ(Screen(), Rows(0, 0));
    // The scrollbar's line, but no thumb beside it.
    EXPECT_EQ(At(x2 - 2, 100), white);
    EXPECT_NE(At(x2 - 3, 100), white);
    ASSERT_EQ(Command("key rsoft"), "");
    EXPECT_EQ(LogWidget::Active, nullptr);
    EXPECT_EQ(Screen().front(), "Pelkan");
}

TEST_F(LogWidgetTest, NewLinesFillThePageFromBelowAndThenWaitForScrolling) {
    Download *d = OpenViewerOn(2);
    const int page = Page();
    Print(d, 2, page);
    EXPECT_EQ(Screen(), Rows(0, page - 1));
    Print(d, page, page + 3);
    EXPECT_EQ(Screen(), Rows(0, page - 1));
    ASSERT_EQ(Command("key down"), "");
    EXPECT_EQ(Screen(), Rows(1, page));
}

TEST_F(LogWidgetTest, ViewerOpenedOnAnEmptyLogSaysSoEvenWhenLinesArrive) {
    Download *d = OpenViewerOn(0);
    EXPECT_EQ(Screen(), Lines{"No log..."});
    Print(d, 0, 2);
    EXPECT_EQ(Screen(), Lines{"No log..."});
    ASSERT_EQ(Command("key down\nkey enter"), "");
    EXPECT_EQ(Screen(), Lines{"No log..."});
}

TEST_F(LogWidgetTest, EnterShowsThePageInFullAndEitherSoftKeyComesBack) {
    OpenViewerOn(40);
    const int page = Page();
    ASSERT_EQ(Command("key down\nkey enter"), "");
    Lines screen = Screen();
    ASSERT_EQ(screen.front(), "View log");
    Lines expected = {"View log", "> line 1"};
    for (const std::string &row : Rows(2, page))
        expected.push_back("  " + row);
    expected.push_back("  |");
    expected.push_back("[OK] | []");
    EXPECT_EQ(screen, expected);
    for (const char *key : {"key lsoft", "key rsoft"}) {
        ASSERT_EQ(Command(key), "");
        EXPECT_EQ(Screen(), Rows(1, page)) << key;
        ASSERT_EQ(Command("key enter"), "");
    }
}

// A full log keeps its first lines and reuses those after them: the viewer shows a row where
// lines were dropped, and a page whose own lines were reused moves to the oldest line that is
// left of the reused ones.
TEST_F(LogWidgetTest, AFullLogShowsWhereLinesWereDroppedAndReusedPagesMoveOn) {
    Download *d = OpenViewerOn(LOG_MAX_LINES);
    const int page = Page();
    const int kept = LOG_KEPT_LINES;
    EXPECT_EQ(Screen(), Rows(0, page - 1));
    // The first lines are never reused: the page stays.
    Print(d, LOG_MAX_LINES, LOG_MAX_LINES + 5);
    EXPECT_EQ(Screen(), Rows(0, page - 1));
    // Down to the last kept lines: then the row of the dropped lines, then the lines left.
    std::string keys;
    for (int i = 0; i < (kept - 2) / page; ++i)
        keys += "key 6\n";
    for (int i = 0; i < (kept - 2) % page; ++i)
        keys += "key down\n";
    ASSERT_EQ(Command(keys), "");
    auto gap_page = [&](int dropped) {
        Lines rows = Rows(kept - 2, kept - 1);
        rows.push_back("... " + std::to_string(dropped) + " lines dropped ...");
        Lines after = Rows(kept + dropped, kept + dropped + page - 4);
        rows.insert(rows.end(), after.begin(), after.end());
        return rows;
    };
    EXPECT_EQ(Screen(), gap_page(5));
    // The page's middle lines are reused under it: the row says how many are gone now.
    Print(d, LOG_MAX_LINES + 5, LOG_MAX_LINES + 8);
    EXPECT_EQ(Screen(), gap_page(8));
    // The whole page in full shows the row too.
    ASSERT_EQ(Command("key enter"), "");
    Lines full = Screen();
    ASSERT_EQ(full.front(), "View log");
    EXPECT_EQ(full[3], "  ... 8 lines dropped ...");
    ASSERT_EQ(Command("key lsoft"), "");
    // A page whose first line is reused moves to the oldest line after the kept ones.
    ASSERT_EQ(Command("key down\nkey down"), "");
    EXPECT_EQ(Screen(), Rows(kept + 8, kept + 8 + page - 1));
    Print(d, LOG_MAX_LINES + 8, LOG_MAX_LINES + 9);
    EXPECT_EQ(Screen(), Rows(kept + 9, kept + 9 + page - 1));
    // Paging to the end stops at the newest line.
    for (int i = 0; i < LOG_MAX_LINES / page + 1; ++i)
        ASSERT_EQ(Command("key 6"), "");
    EXPECT_EQ(Screen(), Rows(LOG_MAX_LINES + 9 - page, LOG_MAX_LINES + 8));
}

// The thumb stands where the page is among the lines held: the lines dropped are not there to
// scroll through, so the first line after the kept ones is near the top, not near the end.
TEST_F(LogWidgetTest, TheThumbCountsTheLinesHeldNotTheLinesDropped) {
    Download *d = OpenViewerOn(LOG_MAX_LINES);
    const int page = Page();
    Print(d, LOG_MAX_LINES, 5 * LOG_MAX_LINES);
    std::string keys;
    for (int i = 0; i < LOG_KEPT_LINES / page; ++i)
        keys += "key 6\n";
    for (int i = 0; i < LOG_KEPT_LINES % page; ++i)
        keys += "key down\n";
    ASSERT_EQ(Command(keys), "");
    ASSERT_EQ(Screen().front(), "line " + std::to_string(4 * LOG_MAX_LINES + LOG_KEPT_LINES));
    const RECT canvas = LogWidget::Active->canvas;
    const long long h = canvas.y2 - canvas.y - 2;
    const int thumb_top = canvas.y + static_cast<int>(h * LOG_KEPT_LINES / (LOG_MAX_LINES - 1)) + 2;
    const phone::Pixel white = phone::MakePixel(255, 255, 255);
    EXPECT_EQ(At(canvas.x2 - 3, thumb_top), white);
    EXPECT_NE(At(canvas.x2 - 3, canvas.y + static_cast<int>(h * 4 / 5)), white);
}

TEST_F(LogWidgetTest, ALogDestroyedUnderTheViewerLeavesNoLog) {
    Download *d = OpenViewerOn(5);
    ASSERT_EQ(Screen(), Rows(0, 4));
    kernel().PostToInterface([&] { d->Discard(); });
    EXPECT_EQ(Screen(), Lines{"No log..."});
    ASSERT_EQ(Command("key down\nkey 6\nkey enter"), "");
    EXPECT_EQ(Screen(), Lines{"No log..."});
    ASSERT_EQ(Command("key red"), "");
    EXPECT_EQ(LogWidget::Active, nullptr);
}

} // namespace
