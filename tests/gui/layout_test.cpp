// Screens laid out once: looking at the screen runs no program code, and the picture and the text
// are read from the same layouts, also when programs draw over what is shown.
#include "tests/gui/test_programs.h"

#include "phone/gui/display.h"
#include "phone/gui/message_box.h"
#include "phone/screen/png_file.h"

#include <algorithm>
#include <functional>
#include <map>

namespace gui_testing {
namespace {

using Lines = std::vector<std::string>;

// The test programs note what ran in shared state such as Calls() and ListScreen::items_asked,
// which would carry over from one test to the next, so the constructor empties it. GuiTest's
// constructor has run by then, so the test's process is already up.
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
        // Unlike Screen(), this does not run queued work itself, so callers let the phone go idle
        // first, through AsProcess, Screen() or RunSeconds.
        const phone::Bitmap &framebuffer = phone().screen().framebuffer();
        // Starting from a copy of the screen instead of a blank bitmap means a pixel that no
        // layout paints compares equal. The check catches layouts that disagree with the screen,
        // not layouts that leave part of it uncovered.
        phone::Bitmap fresh = framebuffer;
        phone().display().Render(fresh);
        // Rows are walked top to bottom, so the place reported is the topmost difference, and the
        // leftmost one in its row.
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x)
                if (fresh.At(x, y) != framebuffer.At(x, y))
                    return ::testing::AssertionFailure() << "first differs at " << x << "," << y;
        return ::testing::AssertionSuccess();
    }
    // Counts dump lines equal to the whole text, so a line that merely contains it does not count.
    // Screen() runs queued work first, and a line that is absent gives 0.
    int Count(const std::string &line) {
        Lines dump = Screen();
        return static_cast<int>(std::count(dump.begin(), dump.end(), line));
    }
    void CloseTheTestsGuis() {
        // Goes by the owner's id, so the idle screen, which belongs to another process, stays up
        // as the ground for the next case.
        AsProcess([&] {
            for (int id : phone().guis().IdsOf(process_.id))
                fw_close_gui(id, 1);
        });
    }
};

// Draws in a box reaching 120 to the right and 20 down, with at most 63 characters in a string
// made for 64. The string is freed as soon as it is drawn, yet the tests read the text from later
// dumps, so a layout has to hold the text on its own and not point into this string.
void DrawText(const char *text, int x, int y) {
    WSHDR *ws = fw_ws_alloc(64);
    fw_str_to_ws(ws, text, 63);
    fw_draw_text(ws, x, y, x + 120, y + 20, 1, 0, fw_palette_color(1), nullptr);
    fw_ws_free(ws);
}

// Each case shows its GUIs, lets them settle, empties the call log, looks at the screen through
// three script commands and only then checks the log. Anything found in it was therefore caused by
// looking.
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
    // One file serves all cases. Each case writes its shot before reading it back, so the picture
    // compared is its own.
    const std::string shot = root() + "/look.png";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AsProcess(c.show);
        // Screen() runs what is queued before it dumps, so the handler calls that showing the GUI
        // brings about are over before the log is emptied below. Emptying it earlier would blame
        // them on the looking.
        Lines shown = Screen();
        ASSERT_FALSE(shown.empty());
        Calls().clear();
        ListScreen::items_asked = 0;

        ::testing::internal::CaptureStdout();
        // The capture spans just this command, so nothing the later commands might print gets into
        // the comparison with the dump.
        EXPECT_EQ(Command("screen"), "");
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(Command("shot " + shot), "");
        // The anchors make the pattern cover the whole line. The line goes in as it stands, so the
        // front line of a case added here must match itself when read as a pattern and must hold
        // no quote.
        EXPECT_EQ(Command("wait-until \"^" + shown.front() + "$\" 1"), "");

        EXPECT_EQ(Calls(), Lines{});
        // Kept apart from Calls() because a list asking for its items is counted, not logged. Both
        // have to stay untouched.
        EXPECT_EQ(ListScreen::items_asked, 0);
        std::string expected;
        // The command prints each dump line followed by a newline, the last one included.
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
        // Sampling every seventh pixel both ways checks about one in 49, which is enough to tell
        // one screen from another without decoding the whole picture.
        for (int y = 0; y < framebuffer.height(); y += 7)
            for (int x = 0; x < framebuffer.width(); x += 7) {
                // The expected pixel is rebuilt from red, green and blue alone, so whatever alpha
                // the framebuffer holds does not count: the shot is expected to be opaque.
                phone::Pixel p = framebuffer.At(x, y);
                ASSERT_EQ(saved->At(x, y),
                          phone::MakePixel(phone::RedOf(p), phone::GreenOf(p), phone::BlueOf(p)))
                    << x << "," << y;
            }
        CloseTheTestsGuis();
    }
}

// The steps build on one another: each draws over what the ones before it left, so their order
// matters. "Hello" from the second step must still be there in the fifth, and only the box in the
// last one takes it out of the dump.
TEST_F(LayoutTest, WhatProgramsDrawOverTheScreenIsInThePictureAndInTheText) {
    const std::string logo = kIconPaths[LOGO];
    // The dump names a drawn picture by its left and top, its size and its file. The icon is 24 by
    // 24, so at 0,35 it covers columns 0 to 23 and rows 35 to 58.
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
             // The corners given to the canvas are included in the area, so 0,35 to 23,58 is
             // exactly the 24 by 24 of the icon. Covered completely, the picture has to leave the
             // dump as well as the screen.
             auto *data = static_cast<GUI_ITEM_DATA *>(fw_gui_item_data(fw_top_gui(), 2));
             fw_draw_canvas(data->canvas, 0, 35, 23, 58, 1);
         },
         {"Hello"},
         {image_line}},
        {"the icon painted again over its patch, as after every message",
         [&] {
             auto *data = static_cast<GUI_ITEM_DATA *>(fw_gui_item_data(fw_top_gui(), 2));
             // The patch is a pixel wider and higher than the icon here. After three rounds the
             // image line must still count 1: the rounds replace one another and do not pile up.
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
    // Lines are counted and not just looked for, so something drawn twice at one place fails if
    // the dump tells of it twice.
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
    // One second beyond the box's own time leaves room for it to close and for the idle screen to
    // be laid out again.
    EXPECT_EQ(Screen().front(), "Idle");
    EXPECT_EQ(Count("Hello"), 0);
    EXPECT_TRUE(PictureIsTheLayouts());
}

// Drawing outside a redraw adds to the layout shown, and nothing clears it until the next redraw.
// The test checks that this growth is held in check without losing a text or a pixel.
TEST_F(LayoutTest, AProgramThatKeepsDrawingOverItsGuiIsShownAndToldAsItDrew) {
    AsProcess([] { OwnGui::Show(); });
    // Drawn from outside its redraw, many times over, as from a timer of its own.
    AsProcess([] {
        // The bar is 30 wide and its left edge runs from 0 to 199, five times over. Each bar
        // overlaps the last without covering it, so dropping hidden elements alone would not keep
        // the layout short.
        for (int i = 0; i < 1000; ++i)
            fw_draw_rect(i % 200, 40, i % 200 + 30, 60, 0, fw_palette_color(2), nullptr);
        DrawText("tick", 10, 200);
    });
    Lines dump = Screen();
    // "No log..." came from the redraw before the thousand bars and "tick" after them. Both must
    // be told, so folding the layout into a picture may not drop the text it held.
    EXPECT_EQ(dump, (Lines{"No log...", "tick"}));
    EXPECT_TRUE(PictureIsTheLayouts());
    // The layout stays small: what it keeps drawing becomes one picture of itself.
    EXPECT_LT(phone().display().shown().back()->size(), 300u);
    // Its next redraw lays it out afresh.
    AsProcess([] { fw_redraw_screen(); });
    // "tick" was drawn outside the redraw handler, so a redraw does not bring it back.
    EXPECT_EQ(Screen(), (Lines{"No log..."}));
    EXPECT_TRUE(PictureIsTheLayouts());
}

TEST_F(LayoutTest, TheScreenChangesOnlyWhenWhatItShowsDoes) {
    // Starting on a full minute fixes where the next one falls. The first reading is at
    // 12:00:01.5, the second at 12:00:04.5 in the same minute, and the third at 12:01:04.5, past
    // the change.
    ASSERT_EQ(Command("time 2024-05-01 12:00:00"), "");
    RunSeconds(1.5);
    // Held by reference, so each generation() below reads the current count and not the one at
    // this point.
    const phone::Display &display = phone().display();
    // The idle screen redraws every second; within a minute it shows the same.
    uint64_t idle = display.generation();
    RunSeconds(3);
    EXPECT_EQ(display.generation(), idle);
    RunSeconds(60);
    EXPECT_NE(display.generation(), idle);

    AsProcess([] { ListScreen::Show(); });
    // AsProcess has run the phone until idle, so the changes from showing the list are already in
    // this number.
    uint64_t list = display.generation();
    ASSERT_EQ(Command("key 0"), ""); // the list ignores it
    EXPECT_EQ(display.generation(), list);
    ASSERT_EQ(Command("key down"), "");
    EXPECT_NE(display.generation(), list);
}

TEST_F(LayoutTest, WithNoGuiLeftTheScreenIsBlackAndSaysSo) {
    // The idle screen's GUI belongs to a process of its own. Closing that process leaves the stack
    // of GUIs empty, a state in which Top() gives null and the dump still has one line.
    fw_close_process(phone().apps().idle().id());
    kernel().RunUntilIdle();
    EXPECT_EQ(phone().guis().Top(), nullptr);
    EXPECT_EQ(Screen(), Lines{"No GUI"});
    const phone::Bitmap &framebuffer = phone().screen().framebuffer();
    EXPECT_TRUE(std::all_of(framebuffer.pixels().begin(), framebuffer.pixels().end(),
                            [](phone::Pixel p) { return p == phone::MakePixel(0, 0, 0); }));
}

// Layouts that paint over all of the screen are drawn only when somebody looks, and keep nothing
// of the screen below. At every look the picture must still be what showing each layout in turn
// over the screen as it stood draws: also where a layout leaves a row, a column or a blended
// shade to what lay below, right after one that was never drawn.
TEST_F(LayoutTest, EveryLookShowsTheLayoutsInTurnOverTheScreenAsItStood) {
    namespace layout = phone::layout;
    phone::Display &display = phone().display();
    const int w = display.width(), h = display.height();
    // The bar's top is worked out from the screen and its font, so the fill of "dialog" ends
    // exactly where the soft keys begin and the two together cover the screen.
    const int bar =
        phone::look::SoftKeyBar(phone().screen().bounds(), phone().screen().firmware_text()).top;
    // Numbers next to each other give colours far apart, such as 40,225,17 for 1 and 80,195,34 for
    // 2, so a row left over from another layout shows up.
    auto pixel = [](int i) { return phone::MakePixel(40 * i, 255 - 30 * i, 17 * i); };
    auto fill = [&](int i, phone::Rect area) { return layout::Fill{area, pixel(i)}; };
    using Elements = std::vector<phone::LayoutElement>;
    const phone::Rect all{0, 0, w, h};
    // The layouts come in near pairs: one that covers the screen and one that just fails to.
    // "halves a row apart" leaves row h/2 - 1, "dialog a row short" leaves row bar - 1, and "all
    // but the last column" and "smaller picture" leave column w - 1. "shade" touches every pixel
    // but is translucent, so it still needs what lay below.
    std::map<std::string, Elements> layouts = {
        {"full", {fill(1, all)}},
        {"halves", {fill(2, {0, h / 2, w, h}), fill(3, {0, 0, w, h / 2})}},
        {"halves a row apart", {fill(4, {0, 0, w, h / 2 - 1}), fill(5, {0, h / 2, w, h})}},
        {"all but the last column", {fill(6, {0, 0, w - 1, h})}},
        {"dialog", {fill(7, {0, 0, w, bar}), layout::SoftKeys{}}},
        {"dialog without its soft keys", {fill(7, {0, 0, w, bar})}},
        {"dialog a row short", {fill(7, {0, 0, w, bar - 1}), layout::SoftKeys{}}},
        {"shade", {layout::Shade{all, phone::MakePixel(0, 0, 200, 100)}}},
        {"idle picture",
         {layout::Pixels{std::make_shared<const phone::Bitmap>(w, h, pixel(2)), {}}}},
        {"smaller picture",
         {layout::Pixels{std::make_shared<const phone::Bitmap>(w - 1, h, pixel(3)), {}}}},
        {"header and the rest",
         {layout::Header{{0, 0, w, 30}, false, nullptr, u"T", u"", 1, "T"},
          fill(1, {0, 30, w, h})}},
        {"beyond the screen", {fill(6, {-5, -5, w + 5, h + 5})}},
    };
    // Each step shows the layouts named, bottom to top (none: a program draws over the top one
    // what `drawn` holds), and looks at the screen when asked.
    struct Step {
        std::vector<std::string> shown;
        bool look;
        // Drawn before the layouts of the same step are shown. The cases below use one or the
        // other in a step, not both.
        Elements drawn = {};
    };
    // It takes in the last column, which "all but the last column" leaves to older pixels, and it
    // is translucent. Drawn three times it must blend three times, so a drawing lost or repeated
    // changes the shade.
    const layout::DrawnRect blended{
        {w - 10, 10, w, 60}, std::nullopt, phone::MakePixel(250, 0, 0, 90)};
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"a gap a row high after a full screen unseen",
         {{{"full"}, false}, {{"halves a row apart"}, true}}},
        {"a column after a dialog unseen",
         {{{"dialog"}, false}, {{"all but the last column"}, true}}},
        {"a shade after two halves unseen", {{{"halves"}, false}, {{"shade"}, true}}},
        {"a shade popup over a full screen", {{{"halves"}, true}, {{"full", "shade"}, true}}},
        {"three unseen, then what leaves room",
         {{{"idle picture"}, false},
          {{"dialog"}, false},
          {{"header and the rest"}, false},
          {{"all but the last column"}, false},
          {{"shade"}, true}}},
        {"a dialog a row short of its soft keys",
         {{{"idle picture"}, false}, {{"dialog a row short"}, true}}},
        {"drawn over what leaves a column, seen and unseen",
         {{{"full"}, true},
          {{"all but the last column"}, true},
          {{}, true, {blended}},
          {{}, false, {blended}},
          {{}, true, {blended}}}},
        {"drawn over a full screen unseen",
         {{{"halves"}, true}, {{"dialog"}, false}, {{}, false, {blended}}, {{"shade"}, true}}},
        {"a dialog without soft keys shows the bar below",
         {{{"idle picture"}, false}, {{"dialog without its soft keys"}, true}}},
        {"a smaller picture shows what lay below",
         {{{"beyond the screen"}, false}, {{"smaller picture"}, true}}},
        {"seen, unseen and seen again",
         {{{"full"}, true}, {{"halves"}, false}, {{"full"}, true}, {{"shade"}, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What the screen must show: each layout drawn over a copy of the screen as it stood.
        phone::Bitmap expected = phone().screen().framebuffer();
        // Two screens advance side by side: the display, which may put off drawing, and
        // `expected`, on which each step is painted at once. They have to agree whenever the
        // display is looked at.
        for (const Step &step : c.steps) {
            phone::Painter painter{expected, phone().screen().firmware_text()};
            for (const phone::LayoutElement &element : step.drawn) {
                // Draw() is handed the element to keep, while the same element is still needed for
                // the expected picture, so the display gets a copy.
                phone::LayoutElement copy = element;
                display.Draw(std::move(copy));
                phone::DrawElement(element, painter);
            }
            std::vector<std::shared_ptr<phone::Layout>> shown;
            for (const std::string &name : step.shown) {
                // Layouts are built anew in each step, so one shown twice in a case is a different
                // object the second time and nothing remembered about the first can help.
                auto made = std::make_shared<phone::Layout>();
                for (const phone::LayoutElement &element : layouts.at(name))
                    made->Add(element);
                shown.push_back(made);
            }
            // A step that only draws names no layouts. Showing an empty list would replace the
            // very layout it draws on.
            if (!shown.empty())
                display.Show(shown);
            for (const auto &made : shown)
                made->Draw(painter);
            // The framebuffer is not even asked for in an unseen step, because asking is the look
            // that makes the display draw. Moving the fetch above this line would make every step
            // a seen one.
            if (!step.look)
                continue;
            const phone::Bitmap &framebuffer = phone().screen().framebuffer();
            EXPECT_TRUE(framebuffer.pixels() == expected.pixels())
                << "after " << (shown.empty() ? "drawing" : step.shown.front());
        }
    }
}

// A patch of background drops what lies wholly beneath it and goes on top, also when the same
// patch is there already with what a program drew over it since (its icon, drawn again after
// every message).
TEST(LayoutPatchTest, APatchDropsWhatItHidesAndLiesOnTop) {
    namespace layout = phone::layout;
    using Elements = std::vector<phone::LayoutElement>;
    // Right and bottom are excluded here, unlike in the firmware's drawing calls.
    const phone::Rect screen{0, 0, 240, 320};
    auto background = std::make_shared<const phone::Bitmap>(240, 320, phone::MakePixel(1, 2, 3));
    auto icon = std::make_shared<const phone::Bitmap>(24, 24, phone::MakePixel(9, 9, 9));
    auto path = std::make_shared<const std::string>("4:\\icon.png");
    const layout::Pixels idle{background, {{phone::DumpPart::Head, "Idle"}}};
    // Holds the icon with a pixel to spare: columns 0 to 24 against 0 to 23, rows 35 to 59 against
    // 35 to 58. Moved to x 10, the icon reaches column 33 and no longer lies beneath it.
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
        {"an icon reaching past the patch stays under it",
         {idle, patch, layout::Picture{path, 10, 35, icon}},
         patch,
         {idle, layout::Picture{path, 10, 35, icon}, patch}},
        {"a picture goes on top", {idle, patch}, picture, {idle, patch, picture}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        phone::Layout drawn_over;
        // Add() lays elements down without dropping any, which is how a case can begin with a
        // picture already hidden beneath a patch.
        for (const phone::LayoutElement &element : c.before)
            drawn_over.Add(element);
        phone::LayoutElement drawn = c.drawn;
        drawn_over.AddOver(std::move(drawn), screen);
        // Compares the elements in order, since the order decides what lies on top.
        EXPECT_TRUE(std::ranges::equal(drawn_over.elements(), c.after));
    }
}

// What a patch put back again drops is kept for the icon drawn again, and what lies before the
// patch is checked once: the layout that results, what it draws and what its dump says are those
// of a layout made afresh from the same elements, whatever comes after.
TEST(LayoutPatchTest, WhatAPatchDropsComesBackOnlyAsItWas) {
    namespace layout = phone::layout;
    using Elements = std::vector<phone::LayoutElement>;
    auto background = std::make_shared<const phone::Bitmap>(240, 320, phone::MakePixel(1, 2, 3));
    auto icon = std::make_shared<const phone::Bitmap>(24, 24, phone::MakePixel(9, 9, 9));
    // Same size as the other icon but another colour, so a match by place and size alone would
    // bring back the wrong picture.
    auto other_icon = std::make_shared<const phone::Bitmap>(24, 24, phone::MakePixel(8, 8, 8));
    auto path = std::make_shared<const std::string>("4:\\icon.png");
    // The same text in another string: a picture is the same by its path's text.
    auto same_path = std::make_shared<const std::string>(*path);
    auto other_path = std::make_shared<const std::string>("4:\\logo.png");
    const layout::Pixels idle{background, {{phone::DumpPart::Head, "Idle"}}};
    const layout::CanvasArea patch{background, phone::Rect{0, 35, 25, 60}};
    const layout::CanvasArea wider{background, phone::Rect{0, 30, 60, 70}};
    const layout::Picture picture{path, 0, 35, icon};
    // Lies within the patch and across the icon, so the patch drops both, and which of the two is
    // drawn last afterwards shows in the picture.
    const layout::DrawnRect box{phone::Rect{2, 40, 20, 50}, phone::MakePixel(5, 5, 5), {}};
    // Reaches past the wider patch.
    const layout::DrawnRect beside{phone::Rect{10, 40, 100, 50}, phone::MakePixel(7, 7, 7), {}};
    // Off the left edge: beneath the patch on the screen, not on a screen reaching further left.
    const layout::DrawnRect off_left{phone::Rect{-10, 40, 20, 50}, phone::MakePixel(6, 6, 6), {}};
    using Step = std::function<void(phone::Layout &)>;
    // `on` is the screen by which hiding is judged. On one starting at x -20, `off_left` sticks
    // out of the patch from -10 to 0 and stays; on the usual one that part is off the screen, so
    // the same patch drops it. A check made for one screen must not be reused for another.
    auto over = [&](phone::LayoutElement element, phone::Rect on = phone::Rect{0, 0, 240, 320}) {
        return Step([element, on](phone::Layout &l) {
            phone::LayoutElement drawn = element;
            l.AddOver(std::move(drawn), on);
        });
    };
    // Goes through AddPictureOver, which takes path and bitmap separately. At x 1 the icon covers
    // columns 1 to 24, still within the patch, so that case differs from the dropped icon in its
    // place alone.
    auto icon_at = [&](int x, std::shared_ptr<const phone::Bitmap> bitmap,
                       std::shared_ptr<const std::string> named) {
        return Step([=](phone::Layout &l) { l.AddPictureOver(named, x, 35, bitmap); });
    };
    // Lays the element out plainly, as a redraw would, which has to work in the middle of drawing
    // over too.
    auto added = [](phone::LayoutElement element) {
        return Step([element](phone::Layout &l) { l.Add(element); });
    };
    struct Case {
        const char *name;
        Elements before;
        std::vector<Step> steps;
        Elements after;
    } cases[] = {
        {"the icon drawn again, twice",
         {idle, patch, picture},
         {over(patch), icon_at(0, icon, path), over(patch), icon_at(0, icon, same_path)},
         {idle, patch, picture}},
        {"the patch alone: the icon stays gone",
         {idle, patch, picture},
         {over(patch)},
         {idle, patch}},
        {"another icon",
         {idle, patch, picture},
         {over(patch), icon_at(0, other_icon, path)},
         {idle, patch, layout::Picture{path, 0, 35, other_icon}}},
        {"another path at the same place",
         {idle, patch, picture},
         {over(patch), icon_at(0, icon, other_path)},
         {idle, patch, layout::Picture{other_path, 0, 35, icon}}},
        {"the icon elsewhere",
         {idle, patch, picture},
         {over(patch), icon_at(1, icon, path)},
         {idle, patch, layout::Picture{path, 1, 35, icon}}},
        {"something else drawn after the patch",
         {idle, patch, picture},
         {over(patch), over(box), icon_at(0, icon, path)},
         {idle, patch, box, picture}},
        {"what it dropped, drawn in its order",
         {idle, patch, picture, box},
         {over(patch), icon_at(0, icon, path), over(box)},
         {idle, patch, picture, box}},
        {"what it dropped, drawn in another order",
         {idle, patch, picture, box},
         {over(patch), over(box), icon_at(0, icon, path)},
         {idle, patch, box, picture}},
        {"drawn beside the patch after it dropped the icon",
         {idle, patch, picture},
         {over(patch), over(beside), over(patch)},
         {idle, beside, patch}},
        {"laid out after the patch was dropped",
         {idle, patch, picture},
         {over(patch), added(picture)},
         {idle, patch, picture}},
        {"a wider patch over what came back",
         {idle, patch, picture},
         {over(patch), icon_at(0, icon, path), over(wider)},
         {idle, wider}},
        {"checked on another screen",
         {idle, off_left, patch, picture},
         {over(patch, phone::Rect{-20, 0, 240, 320}), icon_at(0, icon, path), over(patch)},
         {idle, patch}},
        {"laid out anew after it was flattened",
         {idle, beside, wider},
         {over(wider), [&](phone::Layout &l) { l.Flatten(background); }, added(box), added(wider),
          over(wider)},
         {layout::Pixels{background, {{phone::DumpPart::Head, "Idle"}}}, wider}},
        {"laid out anew after it was moved from",
         {idle, beside, wider},
         {over(wider),
          [&](phone::Layout &l) {
              // The first step checked what lies before the wider patch and kept `beside`, which
              // reaches past it. Moving the layout away must discard that knowledge too: `box` now
              // stands in the same place in the order and is hidden, so the last step has to drop
              // it.
              phone::Layout moved = std::move(l);
              EXPECT_TRUE(l.empty());
              l.Add(idle);
              l.Add(box);
              l.Add(wider);
          },
          over(wider)},
         {idle, wider}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        phone::Layout drawn_over;
        for (const phone::LayoutElement &element : c.before)
            drawn_over.Add(element);
        // All steps act on one layout, so what it remembers from one is there to mislead the next.
        for (const Step &step : c.steps)
            step(drawn_over);
        EXPECT_TRUE(std::ranges::equal(drawn_over.elements(), c.after));
        // Built with Add() alone, this layout has never dropped or checked anything. Equality with
        // it shows that what the other remembers does not count as content.
        phone::Layout fresh;
        for (const phone::LayoutElement &element : c.after)
            fresh.Add(element);
        EXPECT_TRUE(drawn_over == fresh);
        // Elements could match while text kept beside them went stale, so the dump is compared
        // separately.
        EXPECT_EQ(drawn_over.DumpLines(), fresh.DumpLines());
        // Copies hold the same, also what they drop next.
        phone::Layout copy = drawn_over;
        EXPECT_TRUE(copy == fresh);
    }
}

} // namespace
} // namespace gui_testing
