// Pictures, canvases, the GUI services and the idle screen with its icon bar.
#include "phone/screen/firmware_pictures.h"
#include "phone/screen/firmware_text.h"
#include "phone/screen/png_file.h"
#include "phone/screen/text_renderer.h"
#include "phone/tool_messages.h"
#include "platform/platform.h"
#include "tests/support/golden.h"
#include "tests/support/phone_fixture.h"
#include "tests/support/probe_gui.h"
#include "tests/support/test_process.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using phone::Bitmap;
using phone::MakePixel;
using phone::Pixel;

using testing_support::TestProcess;

// Paints an icon on the idle screen the way a program's daemon does, through services only.
void PaintIdleIcon(const char *icon, int x, int y) {
    auto *idle = reinterpret_cast<IDLE_CSM *>(fw_find_process(fw_process_root()->idle_process_id));
    if (idle == nullptr || !fw_gui_is_top(idle->gui_id))
        return;
    GUI *top = fw_top_gui();
    auto *data = top ? static_cast<GUI_ITEM_DATA *>(fw_gui_item_data(top, 2)) : nullptr;
    if (data == nullptr)
        return;
    int width = fw_image_width(icon);
    int height = fw_image_height(icon);
    fw_draw_canvas(data->canvas, x, y, x + width, y + height, 1);
    fw_draw_image(x, y, icon);
}

// Another GUI, to take the focus from the idle screen.
std::unique_ptr<phone::Gui> Probe(phone::Phone &phone, int owner) {
    return std::make_unique<testing_support::ProbeGui>(owner, phone.gui_controller(), "Probe");
}

class ScreenTest : public testing_support::PhoneTest {
  protected:
    void SetUp() override { kernel().RunUntilIdle(); }

    // Writes a picture into the phone's drive 4 and returns its phone path.
    std::string PutPicture(const std::string &relative, const Bitmap &picture) {
        std::string host = HostFile(4, relative);
        WriteHostFile(host, "");
        std::string error;
        EXPECT_TRUE(phone::WritePngFile(picture, host, error)) << error;
        std::string path = "4:\\" + relative;
        for (char &c : path)
            if (c == '/')
                c = '\\';
        return path;
    }
    GUI_ITEM_DATA *IdleItemData() {
        return static_cast<GUI_ITEM_DATA *>(fw_gui_item_data(fw_top_gui(), 2));
    }
    // The screen's text once what is queued has run (a GUI that came to the top is shown).
    std::vector<std::string> Dump() {
        kernel().RunUntilIdle();
        return phone().display().TextDump();
    }
    bool DumpHas(const std::string &line) {
        auto lines = Dump();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    Pixel ScreenAt(int x, int y) { return phone().screen().framebuffer().At(x, y); }
    void RunSeconds(double seconds) {
        kernel().RunUntil(phone().clock().Now() +
                          static_cast<uint64_t>(seconds * phone::kTicksPerSecond));
    }
};

void ExpectNear(Pixel actual, Pixel expected, const char *where) {
    EXPECT_NEAR(phone::RedOf(actual), phone::RedOf(expected), 1) << where;
    EXPECT_NEAR(phone::GreenOf(actual), phone::GreenOf(expected), 1) << where;
    EXPECT_NEAR(phone::BlueOf(actual), phone::BlueOf(expected), 1) << where;
}

TEST_F(ScreenTest, PictureIsDrawnWithItsAlphaAndTheShotHoldsIt) {
    // Left half opaque red, right half blue at half strength.
    Bitmap mark(6, 4, MakePixel(255, 0, 0));
    mark.Fill(phone::Rect{3, 0, 6, 4}, MakePixel(0, 0, 255, 128));
    std::string path = PutPicture("pics/mark.png", mark);
    WriteHostFile(HostFile(4, "pics/notes.png"), "this is text, not a picture");

    EXPECT_EQ(fw_image_width(path.c_str()), 6);
    EXPECT_EQ(fw_image_height(path.c_str()), 4);
    EXPECT_EQ(fw_image_width("4:\\PICS\\MARK.PNG"), 6); // names ignore letter case
    for (const char *unreadable : {"4:\\pics\\missing.png", "4:\\pics\\notes.png", "4:\\pics",
                                   "4:\\..\\..\\etc\\passwd", ""}) {
        EXPECT_EQ(fw_image_width(unreadable), 0) << unreadable;
        EXPECT_EQ(fw_image_height(unreadable), 0) << unreadable;
    }

    Pixel under = ScreenAt(23, 60);
    Pixel outside = ScreenAt(26, 60);
    fw_draw_image(20, 60, path.c_str());
    EXPECT_TRUE(DumpHas("image 20,60 6x4 4:\\pics\\mark.png"));

    std::string shot = root() + "/shot.png";
    std::string error;
    ASSERT_TRUE(phone().screen().WriteShot(shot, error)) << error;
    std::string bytes = ReadHostFile(shot);
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(bytes[25], 2) << "a screenshot is plain RGB";

    auto back = phone::ReadPngFile(shot, error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_EQ(back->width(), 240);
    ASSERT_EQ(back->height(), 320);
    EXPECT_EQ(back->At(20, 60), MakePixel(255, 0, 0));
    EXPECT_EQ(back->At(22, 63), MakePixel(255, 0, 0));
    auto half = [](int below, int above) { return (below * 127 + above * 128 + 127) / 255; };
    ExpectNear(back->At(23, 60),
               MakePixel(half(phone::RedOf(under), 0), half(phone::GreenOf(under), 0),
                         half(phone::BlueOf(under), 255)),
               "half-strength blue over the wallpaper");
    EXPECT_EQ(back->At(26, 60), outside);

    // Repainting the canvas over the picture's rectangle brings the wallpaper back.
    GUI_ITEM_DATA *data = IdleItemData();
    ASSERT_NE(data, nullptr);
    fw_draw_canvas(data->canvas, 20, 60, 26, 64, 1);
    EXPECT_EQ(ScreenAt(23, 60), under);
    EXPECT_FALSE(DumpHas("image 20,60 6x4 4:\\pics\\mark.png"));
}

TEST_F(ScreenTest, ARewrittenPictureIsReadAgain) {
    std::string path = PutPicture("pics/icon.png", Bitmap(6, 4, MakePixel(1, 2, 3)));
    EXPECT_EQ(fw_image_width(path.c_str()), 6);
    PutPicture("pics/icon.png", Bitmap(9, 2, MakePixel(1, 2, 3)));
    EXPECT_EQ(fw_image_width(path.c_str()), 9);
    EXPECT_EQ(fw_image_height(path.c_str()), 2);
    std::remove(HostFile(4, "pics/icon.png").c_str());
    EXPECT_EQ(fw_image_width(path.c_str()), 0);
}

// A painter asks for its icon after every message: while the phone is busy the answer is kept
// without asking the host, yet whatever the phone itself does to the file shows at once, and
// what happened behind its back shows once it has rested.
TEST_F(ScreenTest, APictureIsKeptWhileTheFileStandsStill) {
    std::string path = PutPicture("pics/icon.png", Bitmap(6, 4, MakePixel(1, 2, 3)));
    std::string host = HostFile(4, "pics/icon.png");
    std::string png;
    {
        std::string wide = root() + "/wide.png";
        std::string error;
        ASSERT_TRUE(phone::WritePngFile(Bitmap(9, 2, MakePixel(1, 2, 3)), wide, error)) << error;
        png = ReadHostFile(wide);
    }
    // Each piece of work is a message of its own, all in one busy spell of the phone.
    auto busy = [&](const std::vector<std::function<void()>> &works) {
        for (const auto &work : works)
            kernel().PostToInterface(work);
        kernel().RunUntilIdle();
    };
    std::vector<int> widths;
    auto width = [&] { widths.push_back(fw_image_width(path.c_str())); };

    busy({width, [&] { std::remove(host.c_str()); }, width}); // behind the phone's back
    EXPECT_EQ(widths, (std::vector<int>{6, 6}));
    width(); // from outside the phone's work, the host is asked
    EXPECT_EQ(widths.back(), 0);

    PutPicture("pics/icon.png", Bitmap(6, 4, MakePixel(1, 2, 3)));
    widths.clear();
    // The phone writes the file: while it is open every look reads it, and the close and the
    // removal count too.
    unsigned err = 0;
    int handle = -1;
    auto write = [&](size_t from, size_t to) {
        fw_write(handle, png.data() + from, static_cast<int>(to - from), &err);
    };
    busy({width,
          [&] { handle = fw_open(path.c_str(), FILE_ACCESS_WRITE | FILE_TRUNCATE, 0, &err); },
          [&] { write(0, png.size() / 2); }, width, [&] { write(png.size() / 2, png.size()); },
          width, [&] { fw_close(handle, &err); }, width, [&] { fw_unlink(path.c_str(), &err); },
          width});
    EXPECT_EQ(widths, (std::vector<int>{6, 0, 9, 9, 0}));
}

// The answer kept for the last path is given for the program's text as it is now, wherever it
// lies: the same address may hold another path, a shorter or a longer one.
TEST_F(ScreenTest, APictureIsAskedForByTheTextNotItsAddress) {
    PutPicture("pics/icon.png", Bitmap(6, 4, MakePixel(1, 2, 3)));
    PutPicture("pics/wide.png", Bitmap(9, 2, MakePixel(1, 2, 3)));
    const std::string icon = "4:\\pics\\icon.png";
    char text[64] = {};
    struct Ask {
        std::function<void()> before;
        std::string path;
        int width;
    } asks[] = {
        {nullptr, icon, 6},
        {nullptr, "4:\\pics\\wide.png", 9},
        {nullptr, icon, 6},
        {nullptr, icon.substr(0, icon.size() - 1), 0},
        {nullptr, icon + "x", 0},
        {nullptr, icon, 6},
        // Kept last, a path with a null inside is not the program's text that ends there.
        {[&] {
             phone().screen().LookUpPicture(
                 std::string_view(icon + std::string(1, '\0') + "\\..\\wide.png"));
         },
         icon, 6},
    };
    std::vector<int> widths, expected;
    for (const Ask &ask : asks) {
        kernel().PostToInterface([&] {
            if (ask.before)
                ask.before();
            std::snprintf(text, sizeof text, "%s", ask.path.c_str());
            widths.push_back(fw_image_width(text));
        });
        expected.push_back(ask.width);
    }
    // One busy spell of the phone: the answers are kept throughout.
    kernel().RunUntilIdle();
    EXPECT_EQ(widths, expected);
}

TEST_F(ScreenTest, GuiServicesAnswerForTheIdleScreenAndRefuseStrangers) {
    CSM_ROOT *root = fw_process_root();
    auto *idle = reinterpret_cast<IDLE_CSM *>(fw_find_process(root->idle_process_id));
    ASSERT_NE(idle, nullptr);
    // The record is long enough for the idle screen's own words.
    EXPECT_GE(idle->csm.constr->datasize, static_cast<int>(sizeof(IDLE_CSM)));
    EXPECT_NE(idle->gui_id, 0);
    EXPECT_EQ(fw_gui_is_top(idle->gui_id), 1);
    EXPECT_EQ(fw_gui_is_top(idle->gui_id + 1), 0);
    EXPECT_EQ(fw_gui_is_top(0), 0);
    GUI *top = fw_top_gui();
    ASSERT_NE(top, nullptr);
    auto *data = static_cast<GUI_ITEM_DATA *>(fw_gui_item_data(top, 2));
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->canvas, nullptr);
    EXPECT_EQ(fw_gui_item_data(top, 1), nullptr);
    EXPECT_EQ(fw_gui_item_data(nullptr, 2), nullptr);
    int not_a_gui = 0;
    EXPECT_EQ(fw_gui_item_data(reinterpret_cast<GUI *>(&not_a_gui), 2), nullptr);

    // Drawing on a pointer that is not a canvas changes nothing.
    PutPicture("pics/red.png", Bitmap(4, 4, MakePixel(255, 0, 0)));
    fw_draw_image(10, 100, "4:\\pics\\red.png");
    fw_draw_canvas(&not_a_gui, 0, 0, 239, 319, 1);
    EXPECT_EQ(ScreenAt(11, 101), MakePixel(255, 0, 0));
    // Redrawing the screen puts the idle screen's own picture back, at the next paint.
    fw_redraw_screen();
    kernel().RunUntilIdle();
    EXPECT_NE(ScreenAt(11, 101), MakePixel(255, 0, 0));
    fw_draw_image(10, 100, "4:\\pics\\red.png");
    // Coordinates far off the screen, as a settings file may hold them, draw nothing and repaint
    // everything.
    fw_draw_image(INT_MAX, INT_MIN, "4:\\pics\\red.png");
    fw_draw_canvas(data->canvas, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1);
    EXPECT_NE(ScreenAt(11, 101), MakePixel(255, 0, 0));

    // Another GUI on top: the idle screen no longer has the focus.
    int probe = phone().guis().Add(Probe(phone(), idle->csm.id));
    EXPECT_EQ(fw_gui_is_top(idle->gui_id), 0);
    EXPECT_EQ(fw_gui_is_top(probe), 1);
    EXPECT_EQ(fw_gui_item_data(fw_top_gui(), 2), nullptr);
    EXPECT_EQ(Dump(), std::vector<std::string>{"Probe"});
}

// The icon-bar hook has no argument for its owner: the test's hooks read these.
std::vector<int> hook_pictures;
short *kept_list = nullptr;
bool hook_uses_own_list = false;
void TestHook(short *list) {
    kept_list = list;
    short own[4] = {};
    for (int picture : hook_pictures)
        fw_add_iconbar_icon(hook_uses_own_list ? own : list, picture);
}

bool GreenArrowInIconBar(const phone::Bitmap &screen) {
    // The slots lie left of the battery; the battery's own green is outside this area.
    for (int y = 0; y < 20; ++y)
        for (int x = 150; x < 212; ++x) {
            Pixel p = screen.At(x, y);
            if (phone::GreenOf(p) > 180 && phone::RedOf(p) < 120 && phone::BlueOf(p) < 140)
                return true;
        }
    return false;
}

// A program names a canvas by pointer: only one the screen holds now is drawn on, however often
// it was added, and a removed one no longer is.
TEST_F(ScreenTest, ACanvasIsNamedWhileTheScreenHoldsIt) {
    phone::Screen &screen = phone().screen();
    phone::Canvas *idle = static_cast<phone::Canvas *>(IdleItemData()->canvas);
    ASSERT_EQ(screen.FindCanvas(idle), idle);
    phone::Canvas a(4, 4), b(4, 4);
    int stranger = 0;
    struct Step {
        const char *name;
        std::function<void()> change;
        bool a_found, b_found;
    } steps[] = {
        {"none added", [] {}, false, false},
        {"a added twice",
         [&] {
             screen.AddCanvas(&a);
             screen.AddCanvas(&a);
         },
         true, false},
        {"b added", [&] { screen.AddCanvas(&b); }, true, true},
        {"a removed once", [&] { screen.RemoveCanvas(&a); }, false, true},
        {"a removed again", [&] { screen.RemoveCanvas(&a); }, false, true},
        {"b removed", [&] { screen.RemoveCanvas(&b); }, false, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(screen.FindCanvas(&a), step.a_found ? &a : nullptr);
        EXPECT_EQ(screen.FindCanvas(&b), step.b_found ? &b : nullptr);
        EXPECT_EQ(screen.FindCanvas(&stranger), nullptr);
        EXPECT_EQ(screen.FindCanvas(idle), idle);
    }
}

// A program's corners, in either order and anywhere (a settings file may hold any), name the
// pixels between them, both included, that lie on the screen; none there, nothing is put back.
TEST_F(ScreenTest, ACanvasIsPutBackBetweenItsCornersOnTheScreenOnly) {
    void *canvas = IdleItemData()->canvas;
    ASSERT_EQ(phone().screen().width(), 240);
    ASSERT_EQ(phone().screen().height(), 320);
    struct Case {
        int x1, y1, x2, y2;
        std::optional<phone::Rect> area;
    } cases[] = {
        {0, 35, 23, 58, phone::Rect{0, 35, 24, 59}},
        {23, 58, 0, 35, phone::Rect{0, 35, 24, 59}},
        {5, 6, 5, 6, phone::Rect{5, 6, 6, 7}},
        {-5, -7, 3, 2, phone::Rect{0, 0, 4, 3}},
        {230, 310, 300, 400, phone::Rect{230, 310, 240, 320}},
        {239, 319, 239, 319, phone::Rect{239, 319, 240, 320}},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, phone::Rect{0, 0, 240, 320}},
        {INT_MAX, 10, 200, INT_MIN, phone::Rect{200, 0, 240, 11}},
        {240, 0, 250, 10, std::nullopt},
        {0, 320, 10, 320, std::nullopt},
        {-1, 0, -3, 10, std::nullopt},
        {INT_MIN, 0, INT_MIN + 1, 10, std::nullopt},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
        const phone::Layout &top = *phone().display().shown().back();
        phone::Layout before = top;
        fw_draw_canvas(canvas, c.x1, c.y1, c.x2, c.y2, 1);
        if (!c.area) {
            EXPECT_TRUE(top == before);
            continue;
        }
        ASSERT_FALSE(top.empty());
        const auto *patch = std::get_if<phone::layout::CanvasArea>(&top.elements().back());
        ASSERT_NE(patch, nullptr);
        EXPECT_EQ(patch->area, *c.area);
    }
}

TEST_F(ScreenTest, IconBarIsBuiltFromEveryProcessHook) {
    struct Case {
        const char *name;
        const char *signature;
        bool hook;
        bool own_list;
        std::vector<int> adds;
        std::vector<int> shown;
    } cases[] = {
        {"one picture", "IconBar", true, false, {2500}, {2500}},
        {"two pictures in order", "IconBar", true, false, {2500, 2501}, {2500, 2501}},
        {"an unknown number is an empty slot", "IconBar", true, false, {77}, {77}},
        {"signature in another case", "Iconbar", true, false, {2500}, {}},
        {"no signature", "", true, false, {2500}, {}},
        {"signature without a hook", "IconBar", false, false, {2500}, {}},
        {"numbers no short holds", "IconBar", true, false, {-1, 40000}, {}},
        {"a list of the hook's own", "IconBar", true, true, {2501}, {}},
        {"a full bar", "IconBar", true, false, std::vector<int>(40, 2500),
         std::vector<int>(16, 2500)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestProcess process;
        std::snprintf(process.descriptor.iconbar_signature, 8, "%s", c.signature);
        process.descriptor.iconbar_hook = c.hook ? TestHook : nullptr;
        hook_pictures = c.adds;
        hook_uses_own_list = c.own_list;
        process.Start();
        kernel().RunUntilIdle();
        phone().apps().idle().Redraw();
        EXPECT_EQ(phone().apps().idle().icon_bar(), c.shown);
        std::vector<std::string> dump = Dump();
        EXPECT_EQ(
            std::count_if(dump.begin(), dump.end(),
                          [](const std::string &line) { return line.rfind("iconbar ", 0) == 0; }),
            static_cast<long>(c.shown.size()));
        bool downloading = std::find(c.shown.begin(), c.shown.end(), 2501) != c.shown.end();
        EXPECT_EQ(GreenArrowInIconBar(phone().screen().framebuffer()), downloading);
        fw_close_process(process.id);
        kernel().RunUntilIdle();
    }
    // A hook that kept the list pointer cannot add to a later bar.
    TestProcess process;
    std::snprintf(process.descriptor.iconbar_signature, 8, "IconBar");
    process.descriptor.iconbar_hook = TestHook;
    hook_pictures = {2500};
    hook_uses_own_list = false;
    process.Start();
    kernel().RunUntilIdle();
    phone().apps().idle().Redraw();
    fw_add_iconbar_icon(kept_list, 2501);
    fw_add_iconbar_icon(nullptr, 2501);
    phone().apps().idle().Redraw();
    EXPECT_EQ(phone().apps().idle().icon_bar(), std::vector<int>{2500});
}

TEST_F(ScreenTest, FirmwarePicturesAreDrawnAndOtherNumbersAreEmpty) {
    for (int number : {phone::kPictureTrayIdle, phone::kPictureTrayDownloading}) {
        const Bitmap *picture = phone::FirmwarePicture(number);
        ASSERT_NE(picture, nullptr) << number;
        EXPECT_EQ(picture->width(), phone::kFirmwarePictureSide);
        int opaque = 0;
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x)
                opaque += phone::AlphaOf(picture->At(x, y)) > 128;
        EXPECT_GT(opaque, 20) << number;
    }
    EXPECT_NE(phone::FirmwarePicture(2500)->At(8, 4), phone::FirmwarePicture(2501)->At(8, 4));
    EXPECT_EQ(phone::FirmwarePicture(0), nullptr);
    EXPECT_EQ(phone::FirmwarePicture(2502), nullptr);
}

TEST_F(ScreenTest, ProgramsRepaintTheirIconAfterEveryIdleRedraw) {
    Bitmap magenta(8, 8, MakePixel(255, 0, 255));
    std::string icon = PutPicture("ZBin/Test/img/logo.png", magenta);
    TestProcess painter;
    painter.on_message = [&](const GBS_MSG &) { PaintIdleIcon(icon.c_str(), 0, 35); };
    painter.Start();
    kernel().RunUntilIdle();
    EXPECT_EQ(painter.Count(MSG_IDLE_REDRAWN), 0) << "nothing is announced without a redraw";

    RunSeconds(3.2);
    EXPECT_GE(painter.Count(MSG_IDLE_REDRAWN), 3);
    EXPECT_EQ(ScreenAt(4, 39), MakePixel(255, 0, 255));
    EXPECT_TRUE(DumpHas("image 0,35 8x8 4:\\ZBin\\Test\\img\\logo.png"));
    EXPECT_EQ(Dump().front(), "Idle");

    // Covered by another GUI, the idle screen neither redraws nor sends anything.
    int probe = phone().guis().Add(Probe(phone(), painter.id));
    int redraws = painter.Count(MSG_IDLE_REDRAWN);
    RunSeconds(3);
    EXPECT_EQ(painter.Count(MSG_IDLE_REDRAWN), redraws);

    // Back on top it redraws at once, and the program paints again over the fresh picture.
    phone().guis().Destroy(probe);
    kernel().RunUntilIdle();
    EXPECT_EQ(painter.Count(MSG_IDLE_REDRAWN), redraws + 1);
    EXPECT_EQ(ScreenAt(4, 39), MakePixel(255, 0, 255));
}

// A daemon paints its icon after every message: the same picture at the same place again costs
// no drawing, and what did change is drawn once, when the screen is looked at.
TEST_F(ScreenTest, AnIconPaintedAgainCostsNoDrawing) {
    const Pixel magenta = MakePixel(255, 0, 255);
    std::string icon = PutPicture("pics/icon.png", Bitmap(8, 8, magenta));
    const phone::Screen &screen = phone().screen();
    PaintIdleIcon(icon.c_str(), 0, 35);
    EXPECT_EQ(ScreenAt(4, 39), magenta);
    uint64_t drawn = screen.changes();
    for (int again = 0; again < 50; ++again)
        PaintIdleIcon(icon.c_str(), 0, 35);
    EXPECT_EQ(screen.changes(), drawn);
    EXPECT_EQ(ScreenAt(4, 39), magenta);

    Pixel wallpaper = ScreenAt(104, 104);
    for (int again = 0; again < 50; ++again) {
        PaintIdleIcon(icon.c_str(), 100, 100);
        PaintIdleIcon(icon.c_str(), 0, 35);
    }
    EXPECT_EQ(ScreenAt(104, 104), magenta);
    EXPECT_EQ(screen.changes(), drawn + 1);
    std::vector<std::string> lines = Dump();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"image 100,100 8x8 4:\\pics\\icon.png",
                                        "image 0,35 8x8 4:\\pics\\icon.png"}));

    // Cleared and not looked at, then covered by a GUI that leaves most of the screen alone:
    // there the screen shows what it held when that GUI came, without the icon.
    GUI_ITEM_DATA *data = IdleItemData();
    ASSERT_NE(data, nullptr);
    fw_draw_canvas(data->canvas, 100, 100, 108, 108, 1);
    phone().guis().Add(Probe(phone(), 0));
    kernel().RunUntilIdle();
    EXPECT_EQ(Dump().front(), "Probe");
    EXPECT_EQ(ScreenAt(104, 104), wallpaper);
    EXPECT_EQ(ScreenAt(4, 39), magenta);
}

// Asked by a program, the idle screen redraws at the next paint, as every screen does: however
// often it was asked meanwhile, that is one redraw.
TEST_F(ScreenTest, RedrawsThatProgramsAskForAreOnePaint) {
    constexpr int kAsk = 0x7701;
    TestProcess asker;
    asker.on_message = [](const GBS_MSG &message) {
        if (message.msg == kAsk)
            for (int i = 0; i < 20; ++i)
                fw_redraw_screen();
    };
    asker.Start();
    kernel().RunUntilIdle();
    int redraws = asker.Count(MSG_IDLE_REDRAWN);
    fw_send_message(MMI_TASK_ID, kAsk, 0, nullptr, nullptr);
    kernel().RunUntilIdle();
    EXPECT_EQ(asker.Count(MSG_IDLE_REDRAWN), redraws + 1);
    EXPECT_EQ(Dump().front(), "Idle");

    // Covered before the paint ran: coming back to the top is the one redraw.
    int probe = 0;
    kernel().PostToInterface([&] {
        fw_redraw_screen();
        probe = phone().guis().Add(Probe(phone(), asker.id));
    });
    kernel().RunUntilIdle();
    EXPECT_EQ(Dump().front(), "Probe");
    phone().guis().Destroy(probe);
    kernel().RunUntilIdle();
    EXPECT_EQ(asker.Count(MSG_IDLE_REDRAWN), redraws + 2);
}

TEST_F(ScreenTest, IdleScreenShowsThePhoneTime) {
    phone::DateTime start;
    ASSERT_TRUE(phone::ParseDateTime("2024-05-06", "12:29:58", start));
    phone().state().SetTime(start, phone().clock().Now());
    RunSeconds(3);
    EXPECT_TRUE(DumpHas("clock 12:30 06.05.2024"));
    // The wallpaper's gradient and glow, the status bar, the clock and the date, as people see
    // them.
    EXPECT_TRUE(testing_support::MatchesGolden(phone().screen().framebuffer(), "idle_screen"));
}

// Shapes are kept per character, size and weight: a mix-up would draw one for another, and a
// full cache starting again must not change a picture.
TEST(TextRendererTest, EachSizeAndWeightDrawsItsOwnShapeAndTheInkHoldsEveryPixel) {
    phone::TextRenderer renderer;
    if (!renderer.available())
        GTEST_SKIP() << "no font on this machine";
    struct Style {
        int size;
        phone::FontWeight weight;
    };
    const Style styles[] = {{14, phone::FontWeight::Regular},
                            {14, phone::FontWeight::Bold},
                            {20, phone::FontWeight::Regular}};
    const std::u16string text = u"Wg\u0416y 1.5";
    auto draw = [&](const Style &style) {
        Bitmap picture(120, 40);
        int width =
            renderer.Draw(picture, 3, 28, text, style.size, MakePixel(0, 0, 0), style.weight);
        EXPECT_EQ(width, renderer.Measure(text, style.size, style.weight));
        // Every pixel drawn lies in the ink box, and the box is hardly larger than what was drawn.
        phone::Rect ink = renderer.Ink(3, 28, text, style.size, style.weight);
        phone::Rect drawn;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.At(x, y) != 0)
                    drawn = drawn.Union(phone::Rect{x, y, x + 1, y + 1});
        EXPECT_FALSE(drawn.empty());
        EXPECT_TRUE(ink.Contains(drawn));
        phone::Rect around{drawn.left - 1, drawn.top - 1, drawn.right + 1, drawn.bottom + 1};
        EXPECT_TRUE(around.Contains(ink));
        return picture;
    };
    std::vector<Bitmap> first;
    for (const Style &style : styles)
        first.push_back(draw(style));
    EXPECT_NE(first[0].pixels(), first[1].pixels()) << "bold drawn as regular";
    EXPECT_NE(first[0].pixels(), first[2].pixels()) << "one size drawn as another";
    // Thousands of other shapes later the same texts come out the same.
    Bitmap scratch(8, 8);
    for (char16_t c = 0x4E00; c < 0x4E00 + 5000; ++c)
        renderer.Draw(scratch, 0, 6, std::u16string(1, c), 9, MakePixel(0, 0, 0));
    for (size_t i = 0; i < std::size(styles); ++i)
        EXPECT_EQ(draw(styles[i]).pixels(), first[i].pixels()) << i;
}

TEST(TextRendererTest, TheLineMetricsOfASizeAreTheFontsWhateverWasAskedOrDrawnBefore) {
    if (!phone::TextRenderer().available())
        GTEST_SKIP() << "no font on this machine";
    struct Style {
        int size;
        phone::FontWeight weight;
    };
    const Style styles[] = {{8, phone::FontWeight::Regular},  {14, phone::FontWeight::Regular},
                            {14, phone::FontWeight::Bold},    {20, phone::FontWeight::Bold},
                            {33, phone::FontWeight::Regular}, {256, phone::FontWeight::Regular}};
    // What a renderer that has done nothing else says.
    std::vector<std::pair<int, int>> alone;
    for (const Style &style : styles) {
        phone::TextRenderer fresh;
        alone.emplace_back(fresh.Ascent(style.size, style.weight),
                           fresh.LineHeight(style.size, style.weight));
    }
    EXPECT_LT(alone[1].second, alone[3].second);
    EXPECT_LT(alone[3].first, alone[4].first);
    // One renderer asked in another order, asked of and drawing at other sizes in between, and
    // asked again.
    phone::TextRenderer renderer;
    Bitmap scratch(64, 64);
    for (int round = 0; round < 2; ++round)
        for (size_t i = std::size(styles); i-- > 0;) {
            renderer.Draw(scratch, 0, 40, u"Wg", styles[i].size + 3, MakePixel(0, 0, 0));
            renderer.LineHeight(styles[i].size - 1, styles[i].weight);
            renderer.Ascent(styles[i].size + 1, styles[i].weight);
            EXPECT_EQ(renderer.LineHeight(styles[i].size, styles[i].weight), alone[i].second)
                << styles[i].size;
            EXPECT_EQ(renderer.Ascent(styles[i].size, styles[i].weight), alone[i].first)
                << styles[i].size;
        }
    EXPECT_EQ(renderer.Ascent(0), 0);
    EXPECT_EQ(renderer.LineHeight(257), 0);
}

// A text that does not fit ends in an ellipsis, cut between words where a word before the cut
// fits with it; only a first word too wide by itself is cut inside.
TEST(FirmwareTextTest, TextsThatDoNotFitEndInAnEllipsisBetweenWords) {
    phone::TextRenderer renderer;
    if (!renderer.available())
        GTEST_SKIP() << "no font on this machine";
    phone::InlinePictures pictures;
    phone::FirmwareText text(renderer, pictures, 240, 320);
    const int font = 4;
    auto width = [&](const std::u16string &s) { return text.Width(s, font); };
    const std::u16string ellipsis = u"\u2026";
    struct Case {
        std::u16string text;
        int room;
        std::u16string shown;
    } cases[] = {
        {u"New download", width(u"New download"), u"New download"},
        {u"New download", width(u"New download") - 1, u"New" + ellipsis},
        {u"Show icon on IDLE", width(u"Show icon on" + ellipsis), u"Show icon on" + ellipsis},
        {u"Show icon on IDLE", width(u"Show icon on" + ellipsis) - 1, u"Show icon" + ellipsis},
        // One word: cut inside it, as much as fits.
        {u"Downloads", width(u"Downl" + ellipsis), u"Downl" + ellipsis},
        {u"Downloads folder", width(u"Downl" + ellipsis), u"Downl" + ellipsis},
        {u"Downloads", 0, ellipsis},
    };
    for (const Case &c : cases) {
        std::u16string shown = text.Fit(c.text, font, c.room);
        EXPECT_EQ(phone::DumpText(shown), phone::DumpText(c.shown))
            << phone::DumpText(c.text) << " in " << c.room;
        if (shown.size() > 1) {
            EXPECT_LE(width(shown), c.room);
        }
    }
}

// A text of any length is fitted and wrapped by measuring what can show, not every prefix of it:
// a mebibyte line (a damaged language file, a server's file name) is ready in moments. The test
// runs under its own ctest time-out (tests/CMakeLists.txt), which is what fails when it is slow.
TEST(FirmwareTextWithinTimeout, AMebibyteLineIsFittedAndWrapped) {
    phone::TextRenderer renderer;
    if (!renderer.available())
        GTEST_SKIP() << "no font on this machine";
    phone::InlinePictures pictures;
    phone::FirmwareText text(renderer, pictures, 240, 320);
    const int font = 4;
    const int room = 200;
    const size_t mebibyte = 1 << 20;
    std::u16string word(mebibyte, u'w');
    std::u16string words;
    while (words.size() < mebibyte)
        words += u"Downloads folder ";
    for (const std::u16string &line : {word, words}) {
        // Only the beginning can show, so the whole line is shown as its beginning would be.
        std::u16string beginning = line.substr(0, 4000);
        EXPECT_EQ(phone::DumpText(text.Fit(line, font, room)),
                  phone::DumpText(text.Fit(beginning, font, room)));
        std::vector<std::u16string> lines = text.Wrap(line, font, room);
        std::vector<std::u16string> first = text.Wrap(beginning, font, room);
        ASSERT_GT(lines.size(), first.size());
        for (size_t i = 0; i + 1 < first.size(); ++i)
            EXPECT_EQ(phone::DumpText(lines[i]), phone::DumpText(first[i])) << i;
        size_t shown = 0;
        for (const std::u16string &piece : lines) {
            EXPECT_LE(text.Width(piece, font), room);
            shown += piece.size();
        }
        // Only the spaces where lines break are left out.
        EXPECT_LE(shown, line.size());
        EXPECT_GE(shown, line.size() - lines.size());
    }
}

// Fonts and the firmware's own sizes follow the screen: as they are on 240x320, smaller on
// smaller screens but never below the smallest font, larger on larger ones.
TEST(FirmwareTextTest, FontsFollowTheScreen) {
    phone::TextRenderer renderer;
    phone::InlinePictures pictures;
    struct Case {
        int width;
        int height;
        int item_font; // font 4, 15 pixels on 240x320
        int smallest;  // font 12, 11 pixels there
        int header;    // the header band, 28 rows there
    } cases[] = {
        {240, 320, 15, 11, 28},
        {176, 220, 12, 9, 23},
        {132, 176, 11, 8, 21},
        {480, 640, 21, 16, 40},
    };
    for (const Case &c : cases) {
        phone::FirmwareText text(renderer, pictures, c.width, c.height);
        EXPECT_EQ(text.Font(4).pixel_size, c.item_font) << c.width;
        EXPECT_EQ(text.Font(12).pixel_size, c.smallest) << c.width;
        EXPECT_EQ(text.Scaled(28), c.header) << c.width;
    }
    phone::FirmwareText tiny(renderer, pictures, 64, 64);
    EXPECT_EQ(tiny.Font(12).pixel_size, phone::kSmallestFontPixels);
}

} // namespace
