// The phone's half of the window: keys from the window reach the GUI on top, the screen goes to
// the window when it was drawn on and only then, and a closed window stops the phone.
#include "phone/window/keypad.h"
#include "phone/window/window_link.h"
#include "tests/gui/test_programs.h"

namespace gui_testing {
namespace {

using Lines = std::vector<std::string>;

class WindowLinkTest : public GuiTest {
  protected:
    WindowLinkTest() {
        Calls().clear();
        ListScreen::Reset();
        link_.SetNotice([this] { ++notices_; });
    }
    void ShowList() {
        AsProcess([&] { ListScreen::Show(); });
        kernel().RunUntilIdle();
    }
    // The frame the window would take now; false when nothing new came.
    bool Take() { return link_.TakeFrame(frame_); }
    bool FrameIsTheScreen() {
        // Looked at through the const view, which does not count as drawing.
        const phone::Screen &shown = phone().screen();
        const phone::Bitmap &screen = shown.framebuffer();
        return frame_.width == screen.width() && frame_.height == screen.height() &&
               frame_.pixels == screen.pixels();
    }

    phone::WindowLink link_;
    phone::WindowFrame frame_;
    int notices_ = 0;
};

TEST_F(WindowLinkTest, TheScreenGoesToTheWindowAtOnceThenWheneverItWasDrawnOnAndOnlyThen) {
    ShowList();
    phone::WindowFeed feed(phone(), link_);
    ASSERT_TRUE(Take());
    EXPECT_TRUE(FrameIsTheScreen());
    // Nothing draws: however long the phone runs, no frame follows.
    RunSeconds(30);
    EXPECT_FALSE(Take());
    EXPECT_EQ(notices_, 1);

    // A key from the window moves the list's cursor; the new picture follows, once however many
    // frames came before the window looked.
    link_.SendKey(KEY_NAV_DOWN, KEY_PRESS);
    link_.SendKey(KEY_NAV_DOWN, KEY_RELEASE);
    kernel().RunUntilIdle();
    link_.SendKey(KEY_NAV_DOWN, KEY_PRESS);
    link_.SendKey(KEY_NAV_DOWN, KEY_RELEASE);
    RunSeconds(1);
    EXPECT_EQ(Screen()[3], "> notes.txt | Stopped");
    EXPECT_EQ(notices_, 2);
    ASSERT_TRUE(Take());
    EXPECT_TRUE(FrameIsTheScreen());
    EXPECT_EQ(frame_.vibration, 0);

    // The vibration motor alone is news for the window too.
    fw_set_vibration(40);
    RunSeconds(1);
    ASSERT_TRUE(Take());
    EXPECT_EQ(frame_.vibration, 40);
    EXPECT_TRUE(FrameIsTheScreen());
}

TEST_F(WindowLinkTest, KeysReachTheGuiOnTopInTheirOrderAndTheTraceAsTheKeyCommandsWriteIt) {
    ShowList();
    phone::WindowFeed feed(phone(), link_);
    ListScreen::key_answer = -1;
    Calls().clear();
    phone().trace().Clear();
    for (int event : {KEY_PRESS, KEY_LONG_PRESS, KEY_RELEASE})
        link_.SendKey(KEY_DIGIT_0 + 5, event);
    link_.SendKey(KEY_SOFT_RIGHT, KEY_PRESS);
    link_.SendKey(KEY_SOFT_RIGHT, KEY_RELEASE);
    kernel().RunUntilIdle();
    EXPECT_EQ(Calls(), (Lines{"key 0x193 0x35 keys 0x0", "key 0x195 0x35 keys 0x0",
                              "key 0x194 0x35 keys 0x0", "key 0x193 0x4 keys 0x1",
                              "key 0x194 0x4 keys 0x0"}));
    EXPECT_EQ(phone().trace().Lines("key"), (Lines{"5", "5 long", "rsoft"}));
}

TEST_F(WindowLinkTest, TextFromTheKeyboardIsTypedIntoTheFocusedFieldInOrderWithTheKeys) {
    AsProcess([] { UrlDialog::Show("http://"); });
    kernel().RunUntilIdle();
    phone::WindowFeed feed(phone(), link_);
    phone().trace().Clear();
    link_.SendText(u"ex");
    link_.SendKey(KEY_DIGIT_0 + 4, KEY_PRESS);
    link_.SendKey(KEY_DIGIT_0 + 4, KEY_RELEASE);
    link_.SendText(u".org/\u00e9");
    kernel().RunUntilIdle();
    EXPECT_EQ(Screen()[2], "> http://ex4.org/\u00e9|");
    EXPECT_EQ(phone().trace().Lines("type"), (Lines{"ex", ".org/\u00e9"}));
    // Where nothing takes text it is dropped.
    AsProcess([] { fw_close_gui(UrlDialog::gui_id, 1); });
    kernel().RunUntilIdle();
    link_.SendText(u"abc");
    kernel().RunUntilIdle();
    EXPECT_EQ(kernel().faults().size(), 0u);
}

TEST_F(WindowLinkTest, AClosedWindowStopsThePhoneWhereverItRuns) {
    phone::WindowFeed feed(phone(), link_);
    link_.RequestStop();
    uint64_t before = phone().clock().Now();
    RunSeconds(60);
    EXPECT_TRUE(kernel().stop_requested());
    EXPECT_EQ(phone().clock().Now(), before);
    EXPECT_EQ(Command("wait 10"), "");
    EXPECT_EQ(phone().clock().Now(), before);
    // The window learns when the phone is done, with a last cue to look.
    int cues = notices_;
    EXPECT_FALSE(link_.phone_stopped());
    link_.PhoneStopped();
    EXPECT_TRUE(link_.phone_stopped());
    EXPECT_EQ(notices_, cues + 1);
}

TEST(KeypadTest, EveryKeyOfThePhoneIsDrawnOnceAndAClickFindsTheKeyUnderIt) {
    struct Case {
        int width, height, scale;
    };
    for (Case c : {Case{240, 320, 1}, Case{240, 320, 2}, Case{240, 320, 3}, Case{132, 176, 2},
                   Case{176, 220, 2}, Case{132, 176, 1}}) {
        int left = c.width * c.scale;
        phone::Keypad keypad(left, c.height * c.scale, c.scale);
        // Beside every screen a person works with it is no taller than the screen; beside a tiny
        // one it keeps the size it has at one pixel a pixel, to stay legible.
        if (c.height * c.scale >= 320)
            EXPECT_EQ(keypad.height(), c.height * c.scale) << c.width << "x" << c.height;
        else
            EXPECT_GT(keypad.height(), c.height * c.scale);
        std::set<int> codes;
        for (const phone::KeypadKey &key : keypad.keys()) {
            EXPECT_TRUE(codes.insert(key.code).second) << key.code;
            EXPECT_GE(key.area.left, left);
            EXPECT_LE(key.area.right, left + keypad.width());
            EXPECT_LE(key.area.bottom, keypad.height());
            // Centre, corners in, and just outside.
            int cx = (key.area.left + key.area.right) / 2,
                cy = (key.area.top + key.area.bottom) / 2;
            EXPECT_EQ(keypad.KeyAt(cx, cy), key.code);
            EXPECT_EQ(keypad.KeyAt(key.area.left, key.area.top), key.code);
            EXPECT_EQ(keypad.KeyAt(key.area.right - 1, key.area.bottom - 1), key.code);
            EXPECT_NE(keypad.KeyAt(key.area.right, cy), key.code);
            EXPECT_NE(keypad.KeyAt(cx, key.area.top - 1), key.code);
        }
        std::set<int> phone_keys = {KEY_SOFT_LEFT, KEY_SOFT_RIGHT, KEY_GREEN,    KEY_RED,
                                    KEY_ENTER,     KEY_NAV_UP,     KEY_NAV_DOWN, KEY_NAV_LEFT,
                                    KEY_NAV_RIGHT, KEY_STAR,       KEY_HASH};
        for (int digit = 0; digit <= 9; ++digit)
            phone_keys.insert(KEY_DIGIT_0 + digit);
        EXPECT_EQ(codes, phone_keys);
        // The screen and the gaps between keys press nothing.
        EXPECT_EQ(keypad.KeyAt(left / 2, 100), -1);
        EXPECT_EQ(keypad.KeyAt(left + 1, 1), -1);
    }
}

} // namespace
} // namespace gui_testing
