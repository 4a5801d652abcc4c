// Screens as people see them, compared with the reference pictures in tests/golden/.
#include "tests/gui/test_programs.h"
#include "tests/support/golden.h"

namespace gui_testing {
namespace {

class ScreenshotTest : public GuiTest {
  protected:
    ScreenshotTest() {
        Calls().clear();
        ListScreen::Reset();
        UrlDialog::Reset();
        // The picture does not depend on the time of day: nothing shows the clock.
        EXPECT_EQ(Command("time 2024-05-01 12:00"), "");
    }
    const phone::Bitmap &Shot() {
        kernel().RunUntilIdle();
        return phone().screen().framebuffer();
    }
};

TEST_F(ScreenshotTest, List) {
    AsProcess([] { ListScreen::Show(); });
    ASSERT_EQ(Command("key down"), "");
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "list"));
}

TEST_F(ScreenshotTest, OptionsMenuOverTheList) {
    AsProcess([] {
        ListScreen::Show();
        OptionsMenu::Show();
    });
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "options_menu"));
}

TEST_F(ScreenshotTest, InputDialog) {
    AsProcess([] { UrlDialog::Show("http://example.org/some/long/path/to/a/file.zip"); });
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "input_dialog"));
}

TEST_F(ScreenshotTest, ErrorBoxOverTheDialog) {
    AsProcess([] {
        UrlDialog::Show("http://");
        fw_show_message(1, "Enter URL, please!");
    });
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "error_box"));
}

} // namespace
} // namespace gui_testing
