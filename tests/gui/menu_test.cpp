// The GUI stack and menus: events, destruction, item handlers, cursor, counts, removal lists.
#include "tests/gui/test_programs.h"

#include "phone/gui/gui_controller.h"

namespace gui_testing {
namespace {

using Lines = std::vector<std::string>;

class MenuTest : public GuiTest {
  protected:
    MenuTest() {
        Calls().clear();
        ListScreen::Reset();
    }
    int ShowList() {
        int id = 0;
        AsProcess([&] { id = ListScreen::Show(); });
        kernel().RunUntilIdle();
        return id;
    }
};

TEST_F(MenuTest, ListShowsItsItemsFromTheItemHandler) {
    ShowList();
    EXPECT_EQ(Screen(), (Lines{"Pelkan", "> song.mp3 | {resume:yes} 345 Kb/1.50 Mb, 22%",
                               "  film.avi | {resume:no} Completed", "  notes.txt | Stopped",
                               "[Options] | [Close]"}));
    // The hook heard of the focus once, when the list came to the top.
    EXPECT_EQ(Calls(), (Lines{"list 10"}));
}

TEST_F(MenuTest, KeysReachTheHookWithTheCodeOfTheirSoftKeyRecord) {
    int list = ShowList();
    Calls().clear();
    ListScreen::key_answer = -1; // consumed: the menu does nothing of its own
    struct Case {
        const char *command;
        Lines calls;
    } cases[] = {
        {"key lsoft", {"key 0x193 0x1 keys 0x18", "key 0x194 0x1 keys 0x0"}},
        {"key enter", {"key 0x193 0x1A keys 0x3D", "key 0x194 0x1A keys 0x0"}},
        {"key rsoft", {"key 0x193 0x4 keys 0x1", "key 0x194 0x4 keys 0x0"}},
        {"key hash", {"key 0x193 0x23 keys 0x0", "key 0x194 0x23 keys 0x0"}},
        {"key 5 long",
         {"key 0x193 0x35 keys 0x0", "key 0x195 0x35 keys 0x0", "key 0x194 0x35 keys 0x0"}},
    };
    for (const Case &c : cases) {
        Calls().clear();
        ASSERT_EQ(Command(c.command), "");
        EXPECT_EQ(Calls(), c.calls) << c.command;
    }
    // Consumed keys left the list as it was: still on top, cursor still on the first item.
    EXPECT_EQ(TopId(), list);
    EXPECT_EQ(Screen()[1], "> song.mp3 | {resume:yes} 345 Kb/1.50 Mb, 22%");
}

TEST_F(MenuTest, CursorMovesWrapsAndFollowsTheItemCount) {
    int list = ShowList();
    GUI *gui = fw_top_gui();
    ASSERT_EQ(Command("key up"), ""); // from the first item to the last
    EXPECT_EQ(fw_menu_cursor(gui), 2);
    EXPECT_EQ(Screen()[3], "> notes.txt | Stopped");
    ASSERT_EQ(Command("key down"), "");
    EXPECT_EQ(fw_menu_cursor(gui), 0);

    // Fewer items: the cursor stays within them and the screen shows one item fewer at once.
    AsProcess([&] { fw_menu_set_cursor(gui, 2); });
    ListScreen::entries.pop_back();
    AsProcess([&] { fw_menu_set_item_count(gui, 1); });
    EXPECT_EQ(fw_menu_cursor(gui), 0);
    EXPECT_EQ(Screen(), (Lines{"Pelkan", "> song.mp3 | {resume:yes} 345 Kb/1.50 Mb, 22%",
                               "[Options] | [Close]"}));
    // None at all: the header, the "Empty" text the picture shows, and the soft keys.
    ListScreen::entries.clear();
    AsProcess([&] { fw_menu_set_item_count(gui, 0); });
    EXPECT_EQ(Screen(), (Lines{"Pelkan", "Empty", "[Options] | [Close]"}));
    EXPECT_EQ(fw_menu_cursor(gui), 0);
    EXPECT_EQ(TopId(), list);
}

TEST_F(MenuTest, AnItemTheHandlerLeavesUnsetIsEmpty) {
    ListScreen::entries.push_back({nullptr, nullptr, LOGO, 0});
    ShowList();
    EXPECT_EQ(Screen()[4], "   | ");
}

TEST_F(MenuTest, RightSoftKeyClosesTheListAndItsProcessHearsOfIt) {
    int list = ShowList();
    Calls().clear();
    ASSERT_EQ(Command("key rsoft"), "");
    EXPECT_EQ(phone().guis().Find(list), nullptr);
    EXPECT_EQ(Calls(), (Lines{"key 0x193 0x4 keys 0x1", "list 3"}));
    EXPECT_EQ(process_.Destroyed(), (std::vector<int>{list}));
}

TEST_F(MenuTest, KeyHookAnsweringOneClosesTheMenu) {
    int list = ShowList();
    ListScreen::key_answer = 1;
    ASSERT_EQ(Command("key 0"), "");
    EXPECT_EQ(phone().guis().Find(list), nullptr);
    EXPECT_EQ(process_.Destroyed(), (std::vector<int>{list}));
}

TEST_F(MenuTest, CoveringAndUncoveringTellTheHooks) {
    int list = ShowList();
    Calls().clear();
    int options = 0;
    AsProcess([&] { options = OptionsMenu::Show(); });
    kernel().RunUntilIdle();
    EXPECT_EQ(Calls(), (Lines{"list 9", "options 10 user 42"}));

    Calls().clear();
    AsProcess([&] { fw_close_gui(options, 1); });
    EXPECT_EQ(Calls(), (Lines{"options 3 user 42", "list 10"}));
    EXPECT_EQ(process_.Destroyed(), (std::vector<int>{options}));
    EXPECT_EQ(TopId(), list);

    // Closing without hooks (an owner freeing its screen) still tells the process.
    Calls().clear();
    AsProcess([&] { fw_close_gui(list, 0); });
    EXPECT_EQ(Calls(), Lines{});
    EXPECT_EQ(process_.Destroyed(), (std::vector<int>{options, list}));
    // A second close of the same GUI, or of one that never was, does nothing.
    AsProcess([&] {
        fw_close_gui(list, 1);
        fw_close_gui(9999, 1);
    });
    EXPECT_EQ(process_.Destroyed().size(), 2u);
}

TEST_F(MenuTest, ClosingTheProcessDestroysItsGuisWithTheirHooks) {
    ShowList();
    AsProcess([] { OptionsMenu::Show(); });
    Calls().clear();
    process_.Close();
    EXPECT_EQ(Calls(), (Lines{"options 3 user 42", "list 3"}));
    EXPECT_EQ(phone().guis().IdsOf(process_.id), std::vector<int>{});
}

TEST_F(MenuTest, OptionsMenuShowsItsItemsWithoutTheRemovedOnes) {
    ShowList();
    AsProcess([] { OptionsMenu::Show(); });
    EXPECT_EQ(Screen(), (Lines{"Options", "> New download", "  Start", "  Info", "  Traffic",
                               "  Delete", "  Settings", "  About", "[Select] | [Back]"}));
}

TEST_F(MenuTest, ChoosingRunsTheProcedureOfThatTablePosition) {
    struct Case {
        const char *keys;
        const char *procedure;
    } cases[] = {
        {"key enter", "procedure 0"},
        {"key down\nkey lsoft", "procedure 1"},
        // Past the removed "Stop": the third item shown is table position 3.
        {"key down\nkey down\nkey enter", "procedure 3"},
        {"key up\nkey enter", "procedure 8"},
    };
    ShowList();
    for (const Case &c : cases) {
        int options = 0;
        AsProcess([&] { options = OptionsMenu::Show(); });
        Calls().clear();
        std::string keys = c.keys;
        for (size_t start = 0; start < keys.size();) {
            size_t end = keys.find('\n', start);
            ASSERT_EQ(Command(keys.substr(start, end - start)), "");
            start = end == std::string::npos ? keys.size() : end + 1;
        }
        ASSERT_FALSE(Calls().empty()) << c.keys;
        EXPECT_EQ(Calls().front(), c.procedure) << c.keys;
        // The procedure closed the menu from inside its own callback.
        EXPECT_EQ(phone().guis().Find(options), nullptr) << c.keys;
    }
}

TEST_F(MenuTest, ServicesIgnoreHandlesThatAreNoMenus) {
    ShowList();
    int not_a_gui = 0;
    EXPECT_EQ(fw_menu_cursor(&not_a_gui), 0);
    EXPECT_EQ(fw_menu_user_pointer(&not_a_gui), nullptr);
    EXPECT_EQ(fw_menu_item_new(&not_a_gui), nullptr);
    EXPECT_EQ(fw_menu_string_new(nullptr, 10), nullptr);
    fw_menu_set_item_count(&not_a_gui, 5);
    fw_menu_item_set_texts(&not_a_gui, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(Screen().size(), 5u);
}

TEST_F(MenuTest, WithoutKeepingTheIdleScreenAwayThePhoneGoesBackToIt) {
    int list = ShowList(); // its hook does not ask to keep the idle screen away
    RunSeconds(phone::GuiController::kIdleReturnSeconds - 5);
    EXPECT_EQ(TopId(), list);
    RunSeconds(10);
    EXPECT_EQ(TopId(), phone().apps().idle().gui_id());
    EXPECT_EQ(Calls().back(), "list 9");

    // Brought back, a GUI that asks on every focus stays however long nothing happens.
    AsProcess([&] { phone().guis().RaiseProcess(process_.id); });
    AsProcess([] { fw_keep_idle_away(); });
    RunSeconds(3 * phone::GuiController::kIdleReturnSeconds);
    EXPECT_EQ(TopId(), list);
}

} // namespace
} // namespace gui_testing
