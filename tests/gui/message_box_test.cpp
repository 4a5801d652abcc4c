// Message boxes, programs' own GUIs, and the script commands that wait for the screen.
#include "tests/gui/test_programs.h"

#include "phone/gui/message_box.h"
#include "phone/screen/palette.h"

namespace gui_testing {
namespace {

using Lines = std::vector<std::string>;

// Covers boxes over a list or over a program's own GUI, and the palette. The tests read the screen
// for what is visible, Calls() for what the hooks heard and process_.Destroyed() for the GUIs that
// are gone.
class MessageBoxTest : public GuiTest {
  protected:
    MessageBoxTest() {
        Calls().clear();
        ListScreen::Reset();
    }
};

TEST_F(MessageBoxTest, ShortBoxesGoByThemselvesAndTellTheirProcess) {
    AsProcess([] { ListScreen::Show(); });
    int box = 0;
    // The box's number is taken in the same call that shows it, while the box is certain to be on
    // top.
    AsProcess([&] {
        fw_show_message(1, "Enter URL, please!");
        box = TopId();
    });
    EXPECT_EQ(Screen(), (Lines{"Error", "Enter URL, please!", "[OK] | []"}));
    // The two runs enclose the moment of closing: half a second before the limit the box is still
    // there, half a second after it the list is back.
    RunSeconds(phone::MessageBox::kShownSeconds - 0.5);
    EXPECT_EQ(TopId(), box);
    RunSeconds(1);
    EXPECT_EQ(Screen()[0], "Pelkan");
    EXPECT_EQ(process_.Destroyed(), (std::vector<int>{box}));
}

TEST_F(MessageBoxTest, BoxesThatStayGoAtAKeyWithoutReachingTheScreenBelow) {
    AsProcess([] { ListScreen::Show(); });
    int box = 0;
    AsProcess(
        [&] { box = fw_message_box(MSGBOX_STAYS, "Pelkan Downloader\nCompiled:\nMay  1 2024"); });
    EXPECT_EQ(Screen(),
              (Lines{"Message", "Pelkan Downloader", "Compiled:", "May  1 2024", "[OK] | []"}));
    RunSeconds(30);
    EXPECT_EQ(TopId(), box);
    Calls().clear();
    ASSERT_EQ(Command("key 5"), "");
    // The list's title is back on top. Its hook logs keys as well, so the single focus entry below
    // proves that neither the press nor the release got through to it.
    EXPECT_EQ(Screen()[0], "Pelkan");
    // The key closed the box and nothing else.
    EXPECT_EQ(Calls(), (Lines{"list 10"}));
}

TEST_F(MessageBoxTest, WaitUntilRunsThePhoneUntilTheScreenMatches) {
    AsProcess([] { ListScreen::Show(); });
    AsProcess([] { fw_show_message(0, "Download completed"); });
    EXPECT_EQ(Command("wait-until \"^Message$\" 1"), "");
    uint64_t before = phone().clock().Now();
    // The box goes after its time; the phone runs until then, and no longer.
    EXPECT_EQ(Command("wait-until \"^> song\\.mp3 \\| \" 10"), "");
    // Clock values are ticks, hence the factor in the bound. Staying within one second of the
    // box's time, instead of using up the 10 allowed, shows that waiting ends at the match.
    uint64_t waited = phone().clock().Now() - before;
    EXPECT_LE(waited,
              static_cast<uint64_t>(phone::MessageBox::kShownSeconds + 1) * phone::kTicksPerSecond);
    // A command answers with an empty string when it succeeds. On a timeout the answer holds the
    // pattern and the screen as it was, here the list's soft keys.
    std::string failure = Command("wait-until Nothing 2");
    EXPECT_NE(failure.find("did not show /Nothing/ within 2 seconds"), std::string::npos);
    EXPECT_NE(failure.find("[Options] | [Close]"), std::string::npos) << failure;
    EXPECT_NE(Command("wait-until \"(\""), "");
    EXPECT_NE(Command("wait-until x soon"), "");
    EXPECT_NE(Command("key nowhere"), "");
    EXPECT_NE(Command("key 5 short"), "");
}

TEST_F(MessageBoxTest, AProgramsOwnGuiGetsItsMethodsCalledInOrder) {
    int id = 0;
    AsProcess([&] { id = OwnGui::Show(); });
    EXPECT_EQ(Screen(), (Lines{"No log..."}));
    EXPECT_EQ(Calls(), (Lines{"create", "focus", "redraw"}));
    // The top GUI is the program's own record itself, not a copy, so its state can be read
    // directly.
    EXPECT_EQ(fw_top_gui(), &OwnGui::record);
    EXPECT_EQ(OwnGui::record.state, 2);
    // Its picture: the palette's black, the text in its white.
    phone::Pixel corner = phone().screen().framebuffer().At(200, 300);
    EXPECT_EQ(corner, phone::ColorToPixel(fw_palette_color(0)));

    Calls().clear();
    AsProcess([] { fw_show_message(0, "over it"); });
    EXPECT_EQ(Calls(), (Lines{"unfocus", "redraw"})); // drawn again beneath the box
    // This key only removes the box. The log is cleared after it, so that the calls made by
    // uncovering the GUI do not mix with those of closing it.
    ASSERT_EQ(Command("key 0"), "");
    Calls().clear();
    ASSERT_EQ(Command("key rsoft"), "");
    EXPECT_EQ(Calls(), (Lines{"key 0x193 0x4", "close", "destroy"}));
    // The box was destroyed earlier and comes first in the list, so only the last entry is
    // compared.
    EXPECT_EQ(process_.Destroyed().back(), id);
}

TEST(Palette, GivesTheProgramsColoursAndEntryZeroOutsideIt) {
    const uint8_t *black = phone::PaletteEntry(0);
    // Pointers are compared, not colours: the indexes just outside either end must give entry zero
    // itself.
    EXPECT_EQ(phone::PaletteEntry(-1), black);
    EXPECT_EQ(phone::PaletteEntry(phone::kPaletteSize), black);
    EXPECT_EQ(phone::PaletteEntry(23)[3], 0); // see-through
    // The log's colours are all readable on the log viewer's black.
    for (int index : {2, 3, 4, 6, 7, 9, 21}) {
        const uint8_t *c = phone::PaletteEntry(index);
        EXPECT_GT(c[0] + c[1] + c[2], 300) << index;
        EXPECT_EQ(c[3], 100) << index;
    }
}

} // namespace
} // namespace gui_testing
