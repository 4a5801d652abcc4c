// The look the firmware's own GUI kinds share (header band, soft-key bar, icons, colours and
// fonts), and how they read the texts and pictures that programs' records name.
#pragma once

#include "phone/screen/bitmap.h"
#include "platform/gui.h"

#include <cstdint>
#include <string>

namespace phone {

class FirmwareText;

// A text word of a GUI record (an 8-bit text's address, or a firmware id) as a text.
std::u16string TextWord(intptr_t word);
// The picture an icon word points at (see platform/gui.h); empty for none.
std::string IconPath(const void *icon);

// The soft keys as shown: labels, and whether the centre shows the standard picture.
struct SoftKeyLabels {
    std::u16string left;
    std::u16string right;
    std::u16string centre;
    bool centre_picture = false;
    bool operator==(const SoftKeyLabels &) const = default;
};
SoftKeyLabels LabelsOf(const SOFTKEY_DESC *left, const SOFTKEY_DESC *right,
                       const SOFTKEY_DESC *centre);
// The dump's soft-key line: "[left] | [right]".
std::string SoftKeyDumpLine(const SoftKeyLabels &labels);

namespace look {
constexpr Pixel kPaper = MakePixel(244, 246, 250);
constexpr Pixel kInk = MakePixel(28, 32, 40);
constexpr Pixel kMutedInk = MakePixel(96, 104, 118);
constexpr Pixel kHeaderTop = MakePixel(38, 78, 140);
constexpr Pixel kHeaderBottom = MakePixel(22, 50, 98);
constexpr Pixel kHeaderInk = MakePixel(255, 255, 255);
constexpr Pixel kSelection = MakePixel(48, 116, 200);
constexpr Pixel kSelectionInk = MakePixel(255, 255, 255);
constexpr Pixel kSeparator = MakePixel(214, 219, 228);
constexpr Pixel kBarTop = MakePixel(52, 58, 70);
constexpr Pixel kBarBottom = MakePixel(22, 25, 32);
constexpr Pixel kBarInk = MakePixel(240, 242, 246);
constexpr Pixel kFieldBorder = MakePixel(160, 170, 186);
constexpr Pixel kFieldFocus = MakePixel(48, 116, 200);
constexpr Pixel kFieldPaper = MakePixel(255, 255, 255);
constexpr Pixel kShade = MakePixel(0, 0, 0, 110);
constexpr Pixel kError = MakePixel(200, 50, 45);

constexpr int kHeaderFont = 9;      // 16 bold
constexpr int kSmallHeaderFont = 7; // 12 bold
constexpr int kSoftKeyFont = 2;     // 14 bold
constexpr int kItemFont = 4;        // 15
constexpr int kSecondLineFont = 6;  // 12
// Sizes on the 240x320 screen; Sizes gives them on the screen at hand.
constexpr int kHeaderHeight = 28; // rows 0 to 28 inclusive: the header band
constexpr int kSoftKeyBarHeight = 26;
constexpr int kIconSide = 24;
constexpr int kSmallHeaderHeight = 18; // a small menu's header band
constexpr int kOneLineRow = 30;
constexpr int kTwoLineRow = 42;
constexpr int kSmallRow = 26;
constexpr int kFieldPadding = 4; // inside the box of an editable text or an entry

// The sizes above on the screen the text is drawn on, scaled as its fonts are.
struct Sizes {
    int header_height;
    int soft_key_bar_height;
    int icon_side;
    int small_header_height;
    int one_line_row;
    int two_line_row;
    int small_row;
};
Sizes SizesOf(const FirmwareText &text);

// A vertical gradient over the area.
void Gradient(Bitmap &target, const Rect &area, Pixel top, Pixel bottom);
// The header band in `area`, with the icon at the left and the text after it. `has_icon` keeps
// the icon's room even when its picture cannot be read.
void PaintHeader(Bitmap &target, FirmwareText &text, const Rect &area, bool has_icon,
                 const Bitmap *icon, const std::u16string &title, const std::u16string &second,
                 int font);
// Where the soft-key bar lies on a screen of that size: all of it is painted over.
Rect SoftKeyBar(const Rect &screen, const FirmwareText &text);
// The soft-key bar at the bottom of the screen.
void PaintSoftKeys(Bitmap &target, FirmwareText &text, const SoftKeyLabels &labels);
// A picture scaled into a square box of `side` pixels (kept as it is when it fits); nothing
// for no picture.
void PaintIcon(Bitmap &target, const Bitmap *picture, int x, int y, int side);
// A rectangle given with corners included, as the programs' records give it.
Rect FromCorners(const RECT &rc);
} // namespace look

} // namespace phone
