// Pictures inline in text: PNG files loaded into image records, picture numbers for private-use
// characters, and the picture-list anchor that every text drawing and the text dump read.
#include "phone/screen/png_file.h"
#include "tests/gui/gui_fixture.h"

#include <cstring>

namespace gui_testing {
namespace {

using phone::Bitmap;
using phone::MakePixel;
using phone::Pixel;

constexpr Pixel kRed = MakePixel(220, 20, 30);

class InlinePicturesTest : public GuiTest {
  protected:
    // A picture in drive 4, as its phone path.
    std::string PutPicture(const std::string &name, const Bitmap &picture) {
        std::string host = HostFile(4, "pictures/" + name);
        WriteHostFile(host, "");
        std::string error;
        EXPECT_TRUE(phone::WritePngFile(picture, host, error)) << error;
        return "4:\\pictures\\" + name;
    }
    // A list of one entry: the picture for `character`, installed while `installed`.
    void Install(PICTURE_ENTRY &entry, IMAGE_RECORD *image, int character) {
        entry.next = nullptr;
        entry.picture = fw_picture_number(character);
        entry.image = image;
        fw_picture_anchor()->first = &entry;
    }
    void TearDown() override {
        fw_picture_anchor()->first = nullptr;
        for (IMAGE_RECORD *image : loaded_) {
            fw_free(image->pixels);
            fw_free(image);
        }
    }
    IMAGE_RECORD *Load(const std::string &path) {
        IMAGE_RECORD *image = fw_load_picture(path.c_str(), 0);
        if (image)
            loaded_.push_back(image);
        return image;
    }
    const Bitmap &Framebuffer() { return phone().screen().framebuffer(); }
    // Pixels of the rectangle (right and bottom excluded) that are not `color`.
    int OtherThan(const phone::Rect &area, Pixel color) {
        int count = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                count += Framebuffer().At(x, y) != color;
        return count;
    }
    int Count(const phone::Rect &area, Pixel color) {
        return area.width() * area.height() - OtherThan(area, color);
    }

    std::vector<IMAGE_RECORD *> loaded_;
};

TEST_F(InlinePicturesTest, APngFileLoadsIntoARecordTheProgramFrees) {
    Bitmap picture(3, 2);
    picture.Set(0, 0, MakePixel(10, 20, 30));
    picture.Set(2, 1, MakePixel(200, 100, 50, 128));
    std::string path = PutPicture("small.png", picture);
    IMAGE_RECORD *image = Load(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    const uint8_t first[4] = {10, 20, 30, 255};
    const uint8_t last[4] = {200, 100, 50, 128};
    EXPECT_EQ(std::memcmp(image->pixels, first, 4), 0);
    EXPECT_EQ(std::memcmp(image->pixels + (1 * 3 + 2) * 4, last, 4), 0);
    EXPECT_EQ(phone::InlinePictures::FileName(*image), "small.png");

    WriteHostFile(HostFile(4, "pictures/broken.png"), "not a picture");
    EXPECT_EQ(Load("4:\\pictures\\broken.png"), nullptr);
    EXPECT_EQ(Load("4:\\pictures\\missing.png"), nullptr);
    EXPECT_EQ(fw_load_picture(nullptr, 0), nullptr);
}

TEST_F(InlinePicturesTest, PrivateUseCharactersHavePictureNumbers) {
    struct Case {
        int character;
        int number;
    } cases[] = {{0xE000, PICTURE_NUMBER_FIRST},
                 {0xE12A, PICTURE_NUMBER_FIRST + 0x12A},
                 {0xF8FF, PICTURE_NUMBER_FIRST + 0x18FF},
                 {'A', -1},
                 {0xDFFF, -1},
                 {0xF900, -1},
                 {0x1E12A, -1},
                 {-1, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(fw_picture_number(c.character), c.number) << std::hex << c.character;
    // One anchor for every process.
    EXPECT_EQ(fw_picture_anchor(), fw_picture_anchor());
}

// A text "<picture>\nWgy" drawn from the top of the screen: with the list installed the picture
// stands whole on a line of its own height and the text comes below it; without, the character
// is nothing but a code.
TEST_F(InlinePicturesTest, TextDrawingShowsTheInstalledPictureOnALineAsTallAsIt) {
    Bitmap tall(10, 30, kRed);
    IMAGE_RECORD *image = Load(PutPicture("tall.png", tall));
    ASSERT_NE(image, nullptr);
    WSHDR *ws = fw_ws_alloc(16);
    fw_ws_append_char(ws, 0xE12A);
    fw_ws_append_char(ws, '\n');
    for (char c : std::string("Wgy"))
        fw_ws_append_char(ws, c);
    const Pixel paper = MakePixel(255, 255, 255);
    const phone::Rect screen{0, 0, fw_screen_width(), fw_screen_height()};
    const uint8_t white[4] = {255, 255, 255, 100};

    PICTURE_ENTRY entry;
    Install(entry, image, 0xE12A);
    fw_draw_rect(0, 0, screen.right - 1, screen.bottom - 1, 0, nullptr, white);
    fw_draw_text(ws, 0, 0, screen.right - 1, screen.bottom - 1, 1, 0, fw_palette_color(0), nullptr);
    // The line is the picture's height and a pixel above and below it.
    EXPECT_EQ(Count(phone::Rect{0, 1, 10, 31}, kRed), 300);
    EXPECT_EQ(Count(screen, kRed), 300);
    EXPECT_EQ(OtherThan(phone::Rect{0, 31, screen.right, 32}, paper), 0);
    EXPECT_GT(OtherThan(phone::Rect{0, 32, screen.right, 52}, paper), 0);

    fw_picture_anchor()->first = nullptr;
    fw_draw_rect(0, 0, screen.right - 1, screen.bottom - 1, 0, nullptr, white);
    fw_draw_text(ws, 0, 0, screen.right - 1, screen.bottom - 1, 1, 0, fw_palette_color(0), nullptr);
    EXPECT_EQ(Count(screen, kRed), 0);
    // The text's line follows a line of the font's own height.
    EXPECT_GT(OtherThan(phone::Rect{0, 17, screen.right, 31}, paper), 0);
    fw_ws_free(ws);
}

// An input dialog shows the pictures where they stand in its text, and its dump names them by
// their files; once the list is gone, the dump shows the codes again.
TEST_F(InlinePicturesTest, TheDumpNamesEachInstalledPictureWhereItStands) {
    IMAGE_RECORD *sun = Load(PutPicture("sun.png", Bitmap(12, 12, kRed)));
    IMAGE_RECORD *rain = Load(PutPicture("rain.png", Bitmap(12, 12, MakePixel(20, 40, 220))));
    ASSERT_TRUE(sun && rain);
    PICTURE_ENTRY entries[2];
    entries[0] = {&entries[1], fw_picture_number(0xE12A), sun};
    entries[1] = {nullptr, fw_picture_number(0xE12B), rain};
    fw_picture_anchor()->first = &entries[0];

    static const SOFTKEY_DESC keys[] = {{1, Text("Close")}, {4, Text("Back")}, {0, 0}};
    static const SOFTKEYSTAB table = {keys, 3};
    static INPUTDIA_DESC desc = {1, nullptr, nullptr, nullptr, 0, &table, {}, 1, 100, 101, 0, 0, 2};
    static HEADER_DESC header{};
    AsProcess([&] {
        desc.rc = InputArea();
        header = FullHeader(LOGO, "Forecast");
        WSHDR *ws = fw_ws_alloc(64);
        for (int c : {0xE12A, int{' '}, 0xE12B, 0xE12C, int{'\n'}, int{'o'}, int{'k'}})
            fw_ws_append_char(ws, c);
        void *queue = fw_control_queue_new(fw_malloc_address(), fw_free_address());
        EDITCONTROL control;
        fw_control_prepare(&control);
        fw_control_construct(&control, EDIT_TYPE_VALUE, EDIT_FLAG_DEFAULT, ws, fw_ws_length(ws));
        fw_control_queue_add(queue, &control);
        fw_ws_free(ws);
        fw_create_input_dialog(&desc, &header, queue, 1, nullptr);
    });
    std::vector<std::string> lines = Screen();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "  {sun.png} {rain.png}{U+E12C}");
    EXPECT_EQ(lines[2], "  ok");
    EXPECT_EQ(Count(phone::Rect{0, 0, fw_screen_width(), fw_screen_height()}, kRed), 144);

    // The program takes its list away and has the screen drawn again.
    fw_picture_anchor()->first = nullptr;
    AsProcess([] { fw_redraw_screen(); });
    lines = Screen();
    EXPECT_EQ(lines[1], "  {U+E12A} {U+E12B}{U+E12C}");
    EXPECT_EQ(Count(phone::Rect{0, 0, fw_screen_width(), fw_screen_height()}, kRed), 0);
}

} // namespace
} // namespace gui_testing
