/*
 * Turns the words found in programs' GUI records into texts and paths, and draws the parts that
 * several screens have in common. A record word is either an id or an address, so each reader
 * sorts it out before following it. LabelsOf collects the soft-key texts into a plain value that
 * PaintSoftKeys draws and SoftKeyDumpLine prints. The painters take their measures from SizesOf,
 * so bands and icons grow with the fonts, and they keep no state between calls.
 */
#include "phone/gui/look.h"

#include "phone/screen/firmware_glyphs.h"
#include "phone/screen/firmware_text.h"
#include "phone/text/charset.h"

#include <algorithm>
#include <cstring>

namespace phone {

namespace {

// Values below this are firmware text numbers, never addresses: no program text lives there.
constexpr uintptr_t kLowestAddress = 0x10000;

// Tells ids from addresses by range alone. Zero falls in the low range, so a null word counts as
// an id and is never followed as a pointer.
bool IsFirmwareId(intptr_t word) {
    // As an address: where pointers are 32 bits wide, texts from 0x80000000 up are negative words.
    auto value = static_cast<uintptr_t>(word);
    return value < kLowestAddress || (value >= 0x7FFF0000 && value <= 0x7FFFFFFF);
}

} // namespace

// An id, and so also a zero word, gives an empty text. Any other word is taken as the address of a
// zero-terminated 8-bit text that must still be readable at this moment.
std::u16string TextWord(intptr_t word) {
    if (IsFirmwareId(word))
        return {};
    return CharsetToUtf16(reinterpret_cast<const char *>(word));
}

std::string IconPath(const void *icon) {
    if (icon == nullptr)
        return {};
    // The icon pointer leads to a word which in turn holds the path's address, hence two steps.
    // Copying the bytes puts no alignment demand on the program's pointer.
    intptr_t word = 0;
    std::memcpy(&word, icon, sizeof word);
    if (IsFirmwareId(word))
        return {};
    return reinterpret_cast<const char *>(word);
}

SoftKeyLabels LabelsOf(const SOFTKEY_DESC *left, const SOFTKEY_DESC *right,
                       const SOFTKEY_DESC *centre) {
    SoftKeyLabels labels;
    if (left)
        labels.left = TextWord(left->label);
    if (right)
        labels.right = TextWord(right->label);
    if (centre) {
        // The flag is taken from the raw word, before TextWord turns it into a text. PaintSoftKeys
        // tests the flag first, so the centre text does not matter when it is set.
        labels.centre_picture = centre->label == PICTURE_SOFTKEY_STANDARD;
        labels.centre = TextWord(centre->label);
    }
    return labels;
}

// The centre label is left out of the line, so a change in the centre alone does not show in the
// dump.
std::string SoftKeyDumpLine(const SoftKeyLabels &labels) {
    return "[" + DumpText(labels.left) + "] | [" + DumpText(labels.right) + "]";
}

namespace look {

Sizes SizesOf(const FirmwareText &text) {
    // The values are matched to the fields of Sizes by position, and all are ints: a changed order
    // here or in the struct would still compile and mix up the sizes.
    return Sizes{text.Scaled(kHeaderHeight), text.Scaled(kSoftKeyBarHeight),
                 text.Scaled(kIconSide),     text.Scaled(kSmallHeaderHeight),
                 text.Scaled(kOneLineRow),   text.Scaled(kTwoLineRow),
                 text.Scaled(kSmallRow)};
}

// Takes the corners in either order and adds one, because Rect excludes its right and bottom edges
// while the record includes them. Corners 0 and 239 give 0 to 240, a width of 240. All-zero
// corners give a 1 by 1 area, not an empty one.
Rect FromCorners(const RECT &rc) {
    return Rect{std::min(rc.x, rc.x2), std::min(rc.y, rc.y2), std::max(rc.x, rc.x2) + 1,
                std::max(rc.y, rc.y2) + 1};
}

void Gradient(Bitmap &target, const Rect &area, Pixel top, Pixel bottom) {
    Rect clipped = area.Intersect(target.bounds());
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        // The share runs from 0 on the first row to 256 on the last and is measured on the whole
        // area, so clipping does not shift the colours. With a height of 29, row 14 gets 14 * 256
        // / 28 = 128, halfway. A single row takes the top colour and avoids dividing by zero.
        int share = area.height() > 1 ? (y - area.top) * 256 / (area.height() - 1) : 0;
        auto mix = [share](int a, int b) { return a + (b - a) * share / 256; };
        Pixel color = MakePixel(mix(RedOf(top), RedOf(bottom)), mix(GreenOf(top), GreenOf(bottom)),
                                mix(BlueOf(top), BlueOf(bottom)));
        target.Fill(Rect{clipped.left, y, clipped.right, y + 1}, color);
    }
}

void PaintIcon(Bitmap &target, const Bitmap *picture, int x, int y, int side) {
    if (picture == nullptr || picture->width() == 0 || picture->height() == 0)
        return;
    if (picture->width() <= side && picture->height() <= side) {
        target.Draw(*picture, x + (side - picture->width()) / 2,
                    y + (side - picture->height()) / 2);
        return;
    }
    // Larger pictures are shrunk by averaging the source pixels each target pixel covers.
    int larger = std::max(picture->width(), picture->height());
    // The longer side becomes `side` and the other keeps the proportion: 48 by 96 in a box of 24
    // becomes 12 by 24. The minimum of 1 keeps a very thin picture from vanishing.
    int width = std::max(1, picture->width() * side / larger);
    int height = std::max(1, picture->height() * side / larger);
    Bitmap small(width, height);
    for (int ty = 0; ty < height; ++ty)
        for (int tx = 0; tx < width; ++tx) {
            int x0 = tx * picture->width() / width, x1 = (tx + 1) * picture->width() / width;
            int y0 = ty * picture->height() / height, y1 = (ty + 1) * picture->height() / height;
            long sum[4] = {0, 0, 0, 0};
            long count = 0;
            // The upper bounds guarantee at least one source pixel per target pixel, so count is
            // not zero below.
            for (int sy = y0; sy < std::max(y1, y0 + 1); ++sy)
                for (int sx = x0; sx < std::max(x1, x0 + 1); ++sx) {
                    Pixel p = picture->At(sx, sy);
                    // Colours are weighted by alpha so that the hidden colour of transparent
                    // pixels does not bleed into the edges. A pixel of alpha 255 beside one of
                    // alpha 0 keeps its own colour and ends with alpha 127.
                    int a = AlphaOf(p);
                    sum[0] += RedOf(p) * a;
                    sum[1] += GreenOf(p) * a;
                    sum[2] += BlueOf(p) * a;
                    sum[3] += a;
                    ++count;
                }
            // A block with no visible pixel has no colour to average, and dividing by its alpha
            // sum would fail.
            if (sum[3] == 0)
                continue;
            small.Set(
                tx, ty,
                MakePixel(static_cast<int>(sum[0] / sum[3]), static_cast<int>(sum[1] / sum[3]),
                          static_cast<int>(sum[2] / sum[3]), static_cast<int>(sum[3] / count)));
        }
    target.Draw(small, x + (side - width) / 2, y + (side - height) / 2);
}

void PaintHeader(Bitmap &target, FirmwareText &text, const Rect &area, bool has_icon,
                 const Bitmap *icon, const std::u16string &title, const std::u16string &second,
                 int font) {
    Gradient(target, area, kHeaderTop, kHeaderBottom);
    target.Fill(Rect{area.left, area.bottom - 1, area.right, area.bottom}, MakePixel(12, 30, 64));
    int x = area.left + 6;
    // A low band shrinks the icon; at 4 pixels or less it is dropped together with its room, and
    // the title starts at the left margin.
    int side = std::min(SizesOf(text).icon_side, area.height() - 2);
    if (has_icon && side > 4) {
        PaintIcon(target, icon, x, area.top + (area.height() - side) / 2, side);
        x += side + 5;
    }
    int line = text.LineHeight(font);
    int top = area.top + (area.height() - line) / 2;
    int right = area.right - 6;
    if (!second.empty()) {
        // The second text takes at most half of the band's room.
        std::u16string shown = text.Fit(second, kSecondLineFont, std::max(0, (right - x) / 2));
        int width = text.Width(shown, kSecondLineFont);
        int second_top = area.top + (area.height() - text.LineHeight(kSecondLineFont)) / 2;
        text.DrawLine(target, right - width, second_top, shown, kSecondLineFont, kHeaderInk, area);
        right -= width + 6;
    }
    std::u16string shown = text.Fit(title, font, std::max(0, right - x));
    text.DrawLine(target, x, top, shown, font, kHeaderInk,
                  Rect{area.left, area.top, right, area.bottom});
}

Rect SoftKeyBar(const Rect &screen, const FirmwareText &text) {
    return Rect{screen.left, screen.bottom - SizesOf(text).soft_key_bar_height, screen.right,
                screen.bottom};
}

void PaintSoftKeys(Bitmap &target, FirmwareText &text, const SoftKeyLabels &labels) {
    Rect bar = SoftKeyBar(target.bounds(), text);
    Gradient(target, bar, kBarTop, kBarBottom);
    target.Fill(Rect{bar.left, bar.top, bar.right, bar.top + 1}, MakePixel(90, 98, 112));
    int line = text.LineHeight(kSoftKeyFont);
    int top = bar.top + (bar.height() - line) / 2;
    int third = bar.width() / 3;
    // The centre first: the side labels take the room left beside it.
    std::u16string centre;
    int centre_width = 0;
    if (labels.centre_picture) {
        centre_width = bar.height() - 8;
    } else if (!labels.centre.empty()) {
        centre = text.Fit(labels.centre, kSoftKeyFont, third - 8);
        centre_width = text.Width(centre, kSoftKeyFont);
    }
    int centre_left = bar.left + (bar.width() - centre_width) / 2;
    // Leaves a margin of 6 at the edge and a gap of 3 before the centre. On a 240 wide bar a
    // centre text of 72 starts at 84, so each side gets min(90, 75) = 75 and ends at 81. Without a
    // centre, each side gets 120 - 9 = 111.
    int side_room = centre_width > 0 ? std::min(third + 10, centre_left - bar.left - 6 - 3)
                                     : bar.width() / 2 - 6 - 3;
    side_room = std::max(0, side_room);
    std::u16string left = text.Fit(labels.left, kSoftKeyFont, side_room);
    std::u16string right = text.Fit(labels.right, kSoftKeyFont, side_room);
    text.DrawLine(target, bar.left + 6, top, left, kSoftKeyFont, kBarInk, bar);
    int right_width = text.Width(right, kSoftKeyFont);
    text.DrawLine(target, bar.right - 6 - right_width, top, right, kSoftKeyFont, kBarInk, bar);
    if (labels.centre_picture)
        target.Draw(SoftkeyStandardPicture(centre_width), centre_left, bar.top + 4);
    else if (!centre.empty())
        text.DrawLine(target, centre_left, top, centre, kSoftKeyFont, kBarInk, bar);
}

} // namespace look

} // namespace phone
