// Input dialogs: controls, focus, typing, soft keys replaced on redraw, the options menu.
#include "tests/gui/test_programs.h"

namespace gui_testing {
namespace {

using Lines = std::vector<std::string>;

class DialogTest : public GuiTest {
  protected:
    DialogTest() {
        Calls().clear();
        UrlDialog::Reset();
    }
    int Show(const char *url, int name_length = 256) {
        int id = 0;
        AsProcess([&] { id = UrlDialog::Show(url, name_length); });
        kernel().RunUntilIdle();
        return id;
    }
    std::string Text(int position) {
        EDITCONTROL control{};
        if (!fw_dialog_get_control(fw_top_gui(), position, &control))
            return "(none)";
        std::string text;
        for (int i = 1; i <= control.text->wsbody[0]; ++i)
            text.push_back(static_cast<char>(control.text->wsbody[i]));
        return text;
    }
};

TEST_F(DialogTest, ShowsItsControlsWithTheFocusOnTheFirstField) {
    Show("http://");
    EXPECT_EQ(Screen(), (Lines{"New download", "  URL:", "> http://|", "  Download to:",
                               "  4:\\ZBin\\Pelkan\\Downloads\\", "  File name:", "  ",
                               "  State:", "  Waiting", "  Open file", "[OK] | [Clear]"}));
    GUI *gui = fw_top_gui();
    EXPECT_EQ(fw_dialog_focused_position(gui), UrlDialog::url_item);
    EXPECT_EQ(fw_dialog_cursor_position(gui), 8);
    EXPECT_EQ(Text(UrlDialog::url_item), "http://");
    EDITCONTROL control{};
    ASSERT_EQ(fw_dialog_get_control(gui, UrlDialog::url_item, &control), 1);
    EXPECT_EQ(control.max_length, 511);
    EXPECT_EQ(control.type, EDIT_TYPE_TEXT);
    EXPECT_EQ(fw_dialog_get_control(gui, 10, &control), 0);
    EXPECT_EQ(fw_dialog_get_control(gui, 0, &control), 0);
    // The hook heard of the focus, then of every paint.
    ASSERT_GE(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], "dialog 10");
    EXPECT_EQ(Calls()[1], "dialog 7");
}

TEST_F(DialogTest, UpAndDownMoveTheFocusOverTheFieldsAndTheEntryOnly) {
    Show("http://");
    struct Step {
        const char *key;
        int focused; // the control's position in the queue
    } steps[] = {{"key up", 2},   {"key down", 4}, {"key down", 6},
                 {"key down", 9}, {"key down", 9}, {"key up", 6}};
    for (const Step &step : steps) {
        ASSERT_EQ(Command(step.key), "");
        EXPECT_EQ(fw_dialog_focused_position(fw_top_gui()), step.focused) << step.key;
    }
    // On the entry no text has the focus.
    ASSERT_EQ(Command("key down"), "");
    EDITCONTROL control{};
    EXPECT_EQ(fw_dialog_focused_edit(fw_top_gui(), &control), 0);
    EXPECT_EQ(fw_dialog_cursor_position(fw_top_gui()), 0);
    EXPECT_EQ(Screen()[9], "> Open file");
    EXPECT_NE(Command("type x"), "");
}

TEST_F(DialogTest, TypingStopsAtTheMaximumLength) {
    Show("http://", 5);
    ASSERT_EQ(Command("key down"), "");
    ASSERT_EQ(Command("key down"), "");
    ASSERT_EQ(Command("type abc"), "");
    EXPECT_EQ(Command("type defg"), "the field is full: 2 of 4 characters were typed");
    EXPECT_EQ(Text(UrlDialog::name_item), "abcde");
    // Keys type digits, '*' and '#' where the cursor is; left and right move it.
    ASSERT_EQ(Command("key up"), "");
    ASSERT_EQ(Command("key left"), "");
    ASSERT_EQ(Command("key left"), "");
    ASSERT_EQ(Command("key 1"), "");
    ASSERT_EQ(Command("key hash"), "");
    EXPECT_EQ(Text(4), "4:\\ZBin\\Pelkan\\Download1#s\\");
    EXPECT_EQ(fw_dialog_cursor_position(fw_top_gui()), 26);
}

TEST_F(DialogTest, RedrawHookReplacesTheSoftKeys) {
    Show("ab");
    // Text before the cursor: the editor's own "Clear" stays on the right.
    EXPECT_EQ(Screen().back(), "[OK] | [Clear]");
    Calls().clear();
    ASSERT_EQ(Command("key rsoft"), "");
    EXPECT_EQ(Text(UrlDialog::url_item), "a");
    EXPECT_EQ(Calls().front(), "dialog key 0x4 keys 0x0");
    ASSERT_EQ(Command("key left"), ""); // the cursor before the first character
    EXPECT_EQ(fw_dialog_cursor_position(fw_top_gui()), 1);
    EXPECT_EQ(Screen().back(), "[OK] | [Cancel]");
    // An empty field shows "Cancel" too; the program's records carry their codes.
    ASSERT_EQ(Command("key down"), "");
    ASSERT_EQ(Command("key down"), "");
    EXPECT_EQ(Screen().back(), "[OK] | [Cancel]");
    Calls().clear();
    UrlDialog::key_answer = 0; // "OK" refused: the dialog stays
    ASSERT_EQ(Command("key lsoft"), "");
    EXPECT_EQ(Calls().front(), "dialog key 0x1 keys 0xFFF");
    EXPECT_EQ(TopId(), UrlDialog::gui_id);
    ASSERT_EQ(Command("key rsoft"), ""); // "Cancel": the hook answers 1
    EXPECT_EQ(phone().guis().Find(UrlDialog::gui_id), nullptr);
    EXPECT_EQ(Calls().back(), "dialog 3");
    EXPECT_EQ(process_.Destroyed(), (std::vector<int>{UrlDialog::gui_id}));
}

TEST_F(DialogTest, OptionsMenuOffersTheProgramsItemAndPutsItsChoiceIntoTheField) {
    int dialog = Show("http://");
    ASSERT_EQ(Command("key enter"), "");
    EXPECT_EQ(Screen(), (Lines{"Options", "> Bookmarks", "  Clear text", "[Select] | [Back]"}));
    ASSERT_EQ(Command("key lsoft"), "");
    EXPECT_EQ(TopId(), dialog);
    EXPECT_EQ(Calls().back().rfind("dialog", 0), 0u);
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "bookmarks chosen"), Calls().end());
    EXPECT_EQ(Text(UrlDialog::url_item), UrlDialog::chosen_url);
    EXPECT_EQ(fw_dialog_cursor_position(fw_top_gui()), 28);

    // A choice longer than the field is cut to its maximum length.
    ASSERT_EQ(Command("key down"), "");
    ASSERT_EQ(Command("key down"), "");
    EDITCONTROL name{};
    ASSERT_EQ(fw_dialog_focused_edit(fw_top_gui(), &name), UrlDialog::name_item);
    WSHDR *ws = fw_ws_alloc(600);
    fw_str_to_ws(ws, std::string(600, 'x').c_str(), 600);
    AsProcess([&] { fw_dialog_set_focused_text(fw_top_gui(), ws); });
    fw_ws_free(ws);
    EXPECT_EQ(Text(UrlDialog::name_item), std::string(256, 'x'));

    // "Clear text", the firmware's own item, empties the focused field.
    ASSERT_EQ(Command("key up"), "");
    ASSERT_EQ(Command("key up"), "");
    UrlDialog::key_answer = 0;
    ASSERT_EQ(Command("key enter"), "");
    ASSERT_EQ(Command("key down"), "");
    ASSERT_EQ(Command("key enter"), "");
    EXPECT_EQ(TopId(), dialog);
    EXPECT_EQ(Text(UrlDialog::url_item), "");
}

TEST_F(DialogTest, ATableSoftKeyClosesTheDialogWhenTheProgramLeavesItAlone) {
    // Without a redraw hook the table's own records stay on the soft keys: "Cancel" and "OK"
    // both leave, as the traffic screen and the log text rely on.
    struct Case {
        const char *key;
    } cases[] = {{"key lsoft"}, {"key red"}};
    for (const Case &c : cases) {
        AsProcess([] {
            UrlDialog::Show("");
            UrlDialog::desc.ghook = nullptr;
        });
        int dialog = UrlDialog::gui_id;
        ASSERT_EQ(Screen().back(), "[Cancel] | [OK]") << c.key;
        ASSERT_EQ(Command(c.key), "");
        EXPECT_EQ(phone().guis().Find(dialog), nullptr) << c.key;
    }
}

TEST_F(DialogTest, TheQueueIsTheDialogsAndStaleHandlesAreRefused) {
    int bogus = 0;
    EDITCONTROL control{};
    fw_control_prepare(&control);
    EXPECT_EQ(fw_control_queue_add(&bogus, &control), 0);
    INPUTDIA_DESC desc{};
    EXPECT_EQ(fw_create_input_dialog(&desc, nullptr, &bogus, 1, nullptr), 0);
    int dialog = Show("x");
    GUI *gui = fw_top_gui();
    AsProcess([&] { fw_close_gui(dialog, 1); });
    // The dialog is gone: its handle reaches nothing.
    EXPECT_EQ(fw_dialog_get_control(gui, 1, &control), 0);
    EXPECT_EQ(fw_dialog_user_pointer(gui), nullptr);
    fw_dialog_set_focused_text(gui, nullptr);
    EXPECT_EQ(fw_dialog_options_menu(gui, nullptr, nullptr, 1), 0);
}

} // namespace
} // namespace gui_testing
