// Message boxes, programs' own GUIs, and the script commands that wait for the screen.
#include "tests/gui/test_programs.h"

#include "phone/gui/message_box.h"
#include "phone/screen/palette.h"

namespace gui_testing {
namespace {

using Lines = std::vector<std::string>;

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
    AsProcess([&] {
        fw_show_message(1, "Enter URL, please!");
        box = TopId();
    });
    EXPECT_EQ(Screen(), (Lines{"Error", "Enter URL, please!", "[OK] | []"}));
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
    uint64_t waited = phone().clock().Now() - before;
    EXPECT_LE(waited,
              static_cast<uint64_t>(phone::MessageBox::kShownSeconds + 1) * phone::kTicksPerSecond);
    std::string failure = Command("wait-until Nothing 2");
    EXPECT_NE(failure.find("did not show /Nothing/ within 2 seconds"), std::string::npos);
    EXPECT_NE(failure.find("[Options] | [Close]"), std::string::npos) << failure;
    EXPECT_NE(Command("wait-until \"(\""), "");
    EXPECT_NE(Command("wait-until x soon"), "");
    EXPECT_NE(Command("key nowhere"), "");
    EXPECT_NE(Command("key 5 short"), "");
}

// A GUI drawn by its program: the method table runs in the firmware's order.
struct OwnGui {
    static inline GUI record{};
    static inline RECT canvas{};

    static void Redraw(GUI *) {
        Calls().push_back("redraw");
        fw_draw_rect(canvas.x, canvas.y, canvas.x2, canvas.y2, 0, nullptr, fw_palette_color(0));
        WSHDR *ws = fw_ws_alloc(32);
        fw_str_to_ws(ws, "No log...", 31);
        fw_draw_text(ws, canvas.x, canvas.y, canvas.x2, canvas.y2, 11, 0, fw_palette_color(1),
                     nullptr);
        fw_ws_free(ws);
    }
    static void Create(GUI *gui, fw_malloc_function) {
        gui->state = 1;
        Calls().push_back("create");
    }
    static void Close(GUI *gui, fw_free_function) {
        gui->state = 0;
        Calls().push_back("close");
    }
    static void Focus(GUI *gui, fw_malloc_function, fw_free_function) {
        gui->state = 2;
        Calls().push_back("focus");
    }
    static void Unfocus(GUI *gui, fw_free_function) {
        if (gui->state == 2)
            gui->state = 1;
        Calls().push_back("unfocus");
    }
    static int Key(GUI *, GUI_MSG *msg) {
        Calls().push_back("key " + Hex(msg->gbsmsg->msg) + " " + Hex(msg->gbsmsg->submess));
        return msg->gbsmsg->msg == KEY_PRESS && msg->gbsmsg->submess == KEY_SOFT_RIGHT ? 1 : 0;
    }
    static void Destroy(GUI *, fw_free_function) { Calls().push_back("destroy"); }
    static int Zero() { return 0; }
    static inline const GUI_METHODS methods = {Redraw,  Create,  Close, Focus, Unfocus, Key,
                                               nullptr, Destroy, Zero,  Zero,  nullptr};
};

TEST_F(MessageBoxTest, AProgramsOwnGuiGetsItsMethodsCalledInOrder) {
    int id = 0;
    AsProcess([&] {
        fw_store_rect(&OwnGui::canvas, 0, 0, fw_screen_width() - 1, fw_screen_height() - 1);
        OwnGui::record = GUI{};
        OwnGui::record.canvas = &OwnGui::canvas;
        OwnGui::record.methods = &OwnGui::methods;
        OwnGui::record.item_list_free = fw_free_address();
        id = fw_create_gui(&OwnGui::record);
    });
    EXPECT_EQ(Screen(), (Lines{"No log..."}));
    EXPECT_EQ(Calls(), (Lines{"create", "focus", "redraw"}));
    EXPECT_EQ(fw_top_gui(), &OwnGui::record);
    EXPECT_EQ(OwnGui::record.state, 2);
    // Its picture: the palette's black, the text in its white.
    phone::Pixel corner = phone().screen().framebuffer().At(200, 300);
    EXPECT_EQ(corner, phone::ColorToPixel(fw_palette_color(0)));

    Calls().clear();
    AsProcess([] { fw_show_message(0, "over it"); });
    EXPECT_EQ(Calls(), (Lines{"unfocus", "redraw"})); // drawn again beneath the box
    ASSERT_EQ(Command("key 0"), "");
    Calls().clear();
    ASSERT_EQ(Command("key rsoft"), "");
    EXPECT_EQ(Calls(), (Lines{"key 0x193 0x4", "close", "destroy"}));
    EXPECT_EQ(process_.Destroyed().back(), id);
}

TEST(Palette, GivesTheProgramsColoursAndEntryZeroOutsideIt) {
    const uint8_t *black = phone::PaletteEntry(0);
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
