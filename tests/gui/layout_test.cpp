// Screens laid out once: looking at the screen runs no program code, and the picture and the text
// are read from the same layouts, also when programs draw over what is shown.
#include "tests/gui/test_programs.h"

#include "phone/gui/display.h"
#include "phone/gui/message_box.h"
#include "phone/screen/png_file.h"

#include <algorithm>
#include <functional>

namespace gui_testing {
namespace {

using Lines = std::vector<std::string>;

class LayoutTest : public GuiTest {
  protected:
    LayoutTest() {
        Calls().clear();
        ListScreen::Reset();
        UrlDialog::Reset();
    }
    // The framebuffer is what the layouts shown draw: drawn once more over it, they change no
    // pixel.
    ::testing::AssertionResult PictureIsTheLayouts() {
        const phone::Bitmap &framebuffer = phone().screen().framebuffer();
        phone::Bitmap fresh = framebuffer;
        phone().display().Render(fresh);
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x)
                if (fresh.At(x, y) != framebuffer.At(x, y))
                    return ::testing::AssertionFailure() << "first differs at " << x << "," << y;
        return ::testing::AssertionSuccess();
    }
    int Count(const std::string &line) {
        Lines dump = Screen();
        return static_cast<int>(std::count(dump.begin(), dump.end(), line));
    }
    void CloseTheTestsGuis() {
        AsProcess([&] {
            for (int id : phone().guis().IdsOf(process_.id))
                fw_close_gui(id, 1);
        });
    }
};

void DrawText(const char *text, int x, int y) {
    WSHDR *ws = fw_ws_alloc(64);
    fw_str_to_ws(ws, text, 63);
    fw_draw_text(ws, x, y, x + 120, y + 20, 1, 0, fw_palette_color(1), nullptr);
    fw_ws_free(ws);
}

TEST_F(LayoutTest, LookingAtTheScreenRunsNoProgramCode) {
    struct Case {
        const char *name;
        std::function<void()> show;
    } cases[] = {
        {"a list whose items come from its item handler", [] { ListScreen::Show(); }},
        {"a small menu over the list",
         [] {
             ListScreen::Show();
             OptionsMenu::Show();
         }},
        {"a dialog that replaces its soft keys as it is drawn", [] { UrlDialog::Show("http://"); }},
        {"a GUI its program draws", [] { OwnGui::Show(); }},
        {"an error box over the dialog",
         [] {
             UrlDialog::Show("http://");
             fw_show_message(1, "Enter URL, please!");
         }},
    };
    const std::string shot = root() + "/look.png";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AsProcess(c.show);
        Lines shown = Screen();
        ASSERT_FALSE(shown.empty());
        Calls().clear();
        ListScreen::items_asked = 0;

        ::testing::internal::CaptureStdout();
        EXPECT_EQ(Command("screen"), "");
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(Command("shot " + shot), "");
        EXPECT_EQ(Command("wait-until \"^" + shown.front() + "$\" 1"), "");

        EXPECT_EQ(Calls(), Lines{});
        EXPECT_EQ(ListScreen::items_asked, 0);
        std::string expected;
        for (const std::string &line : shown)
            expected += line + "\n";
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(phone().display().TextDump(), shown);
        // The picture and the shot are those of the same layouts.
        EXPECT_TRUE(PictureIsTheLayouts());
        std::string error;
        std::shared_ptr<phone::Bitmap> saved = phone::ReadPngFile(shot, error);
        ASSERT_NE(saved, nullptr) << error;
        const phone::Bitmap &framebuffer = phone().screen().framebuffer();
        for (int y = 0; y < framebuffer.height(); y += 7)
            for (int x = 0; x < framebuffer.width(); x += 7) {
                phone::Pixel p = framebuffer.At(x, y);
                ASSERT_EQ(saved->At(x, y),
                          phone::MakePixel(phone::RedOf(p), phone::GreenOf(p), phone::BlueOf(p)))
                    << x << "," << y;
            }
        CloseTheTestsGuis();
    }
}

TEST_F(LayoutTest, WhatProgramsDrawOverTheScreenIsInThePictureAndInTheText) {
    const std::string logo = kIconPaths[LOGO];
    const std::string image_line = "image 0,35 24x24 " + logo;
    struct Step {
        const char *name;
        std::function<void()> act;
        Lines has;
        Lines lacks;
    } steps[] = {
        {"a picture on the idle screen",
         [&] { fw_draw_image(0, 35, logo.c_str()); },
         {"Idle", image_line},
         {}},
        {"a text beside it", [] { DrawText("Hello", 60, 100); }, {image_line, "Hello"}, {}},
        {"the same picture again at the same place",
         [&] { fw_draw_image(0, 35, logo.c_str()); },
         {image_line},
         {}},
        {"the background put back over the picture",
         [] {
             auto *data = static_cast<GUI_ITEM_DATA *>(fw_gui_item_data(fw_top_gui(), 2));
             fw_draw_canvas(data->canvas, 0, 35, 23, 58, 1);
         },
         {"Hello"},
         {image_line}},
        {"the icon painted again over its patch, as after every message",
         [&] {
             auto *data = static_cast<GUI_ITEM_DATA *>(fw_gui_item_data(fw_top_gui(), 2));
             for (int i = 0; i < 3; ++i) {
                 fw_draw_canvas(data->canvas, 0, 35, 24, 59, 1);
                 fw_draw_image(0, 35, logo.c_str());
             }
         },
         {image_line, "Hello"},
         {}},
        {"a box over the idle screen, the text still under it",
         [] { fw_show_message(0, "over it"); },
         {"Message", "over it"},
         {"Hello"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        AsProcess(step.act);
        for (const std::string &line : step.has)
            EXPECT_EQ(Count(line), 1) << line;
        for (const std::string &line : step.lacks)
            EXPECT_EQ(Count(line), 0) << line;
        EXPECT_TRUE(PictureIsTheLayouts());
    }
    // Gone with the box: the idle screen draws afresh, and what programs drew on it is gone.
    RunSeconds(phone::MessageBox::kShownSeconds + 1);
    EXPECT_EQ(Screen().front(), "Idle");
    EXPECT_EQ(Count("Hello"), 0);
    EXPECT_TRUE(PictureIsTheLayouts());
}

TEST_F(LayoutTest, AProgramThatKeepsDrawingOverItsGuiIsShownAndToldAsItDrew) {
    AsProcess([] { OwnGui::Show(); });
    // Drawn from outside its redraw, many times over, as from a timer of its own.
    AsProcess([] {
        for (int i = 0; i < 1000; ++i)
            fw_draw_rect(i % 200, 40, i % 200 + 30, 60, 0, fw_palette_color(2), nullptr);
        DrawText("tick", 10, 200);
    });
    Lines dump = Screen();
    EXPECT_EQ(dump, (Lines{"No log...", "tick"}));
    EXPECT_TRUE(PictureIsTheLayouts());
    // The layout stays small: what it keeps drawing becomes one picture of itself.
    EXPECT_LT(phone().display().shown().back()->size(), 300u);
    // Its next redraw lays it out afresh.
    AsProcess([] { fw_redraw_screen(); });
    EXPECT_EQ(Screen(), (Lines{"No log..."}));
    EXPECT_TRUE(PictureIsTheLayouts());
}

TEST_F(LayoutTest, TheScreenChangesOnlyWhenWhatItShowsDoes) {
    ASSERT_EQ(Command("time 2024-05-01 12:00:00"), "");
    RunSeconds(1.5);
    const phone::Display &display = phone().display();
    // The idle screen redraws every second; within a minute it shows the same.
    uint64_t idle = display.generation();
    RunSeconds(3);
    EXPECT_EQ(display.generation(), idle);
    RunSeconds(60);
    EXPECT_NE(display.generation(), idle);

    AsProcess([] { ListScreen::Show(); });
    uint64_t list = display.generation();
    ASSERT_EQ(Command("key 0"), ""); // the list ignores it
    EXPECT_EQ(display.generation(), list);
    ASSERT_EQ(Command("key down"), "");
    EXPECT_NE(display.generation(), list);
}

TEST_F(LayoutTest, WithNoGuiLeftTheScreenIsBlackAndSaysSo) {
    fw_close_process(phone().apps().idle().id());
    kernel().RunUntilIdle();
    EXPECT_EQ(phone().guis().Top(), nullptr);
    EXPECT_EQ(Screen(), Lines{"No GUI"});
    const phone::Bitmap &framebuffer = phone().screen().framebuffer();
    EXPECT_TRUE(std::all_of(framebuffer.pixels().begin(), framebuffer.pixels().end(),
                            [](phone::Pixel p) { return p == phone::MakePixel(0, 0, 0); }));
}

// A patch of background drops what lies wholly beneath it and goes on top, also when the same
// patch is there already with what a program drew over it since (its icon, drawn again after
// every message).
TEST(LayoutPatchTest, APatchDropsWhatItHidesAndLiesOnTop) {
    namespace layout = phone::layout;
    using Elements = std::vector<phone::LayoutElement>;
    const phone::Rect screen{0, 0, 240, 320};
    auto background = std::make_shared<const phone::Bitmap>(240, 320, phone::MakePixel(1, 2, 3));
    auto icon = std::make_shared<const phone::Bitmap>(24, 24, phone::MakePixel(9, 9, 9));
    auto path = std::make_shared<const std::string>("4:\\icon.png");
    const layout::Pixels idle{background, {{phone::DumpPart::Head, "Idle"}}};
    const layout::CanvasArea patch{background, phone::Rect{0, 35, 25, 60}};
    const layout::CanvasArea wider{background, phone::Rect{0, 30, 60, 70}};
    const layout::Picture picture{path, 0, 35, icon};
    // Reaches past the patch, so it stays.
    const layout::DrawnRect past{phone::Rect{10, 40, 100, 50}, phone::MakePixel(5, 5, 5), {}};
    struct Case {
        const char *name;
        Elements before;
        phone::LayoutElement drawn;
        Elements after;
    } cases[] = {
        {"the icon drawn again", {idle, patch, picture}, patch, {idle, patch}},
        {"the patch alone again", {idle, patch}, patch, {idle, patch}},
        {"something beside the icon stays under the patch",
         {idle, patch, picture, past},
         patch,
         {idle, past, patch}},
        {"laid out beneath the patch before it", {idle, picture, patch}, patch, {idle, patch}},
        {"a wider patch", {idle, patch, picture}, wider, {idle, wider}},
        {"a picture goes on top", {idle, patch}, picture, {idle, patch, picture}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        phone::Layout drawn_over;
        for (const phone::LayoutElement &element : c.before)
            drawn_over.Add(element);
        phone::LayoutElement drawn = c.drawn;
        drawn_over.AddOver(std::move(drawn), screen);
        EXPECT_TRUE(drawn_over.elements() == c.after);
    }
}

} // namespace
} // namespace gui_testing
