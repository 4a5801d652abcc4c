// Text as the firmware draws it: fonts by number (the table below), the picture characters of
// the phone's font, the pictures of the installed picture list inline (a line with pictures is
// as tall as its tallest picture, its text centred beside them), clipping, breaking into lines.
// The text dump shows the font's picture characters by name, "{resume:yes}", the installed list's
// pictures by their file names, "{a.png}", and other private-use characters as "{U+E12A}".
#pragma once

#include "phone/screen/bitmap.h"
#include "phone/screen/inline_pictures.h"
#include "phone/screen/text_renderer.h"

#include <string>
#include <vector>

namespace phone {

struct FontStyle {
    int pixel_size;
    FontWeight weight;
};

// Fonts by number on the 240x320 screen: 0 20, 1 14, 2 14 bold, 3 18 bold, 4 15, 5 15 bold, 6 12,
// 7 12 bold, 8 16, 9 16 bold, 10 13, 11 12, 12 11 pixels; any other number is font 1.
FontStyle FirmwareFont(int number);

// How much larger than on the 240x320 screen the firmware's fonts and its own GUIs' sizes are on
// a screen of this size: 1 there. Smaller screens get smaller fonts, but by the square root of
// how much smaller the screen is, so that text stays legible where lines are short.
double ScreenScale(int width, int height);
// The smallest font the firmware draws, in pixels.
constexpr int kSmallestFontPixels = 8;

// How the text dump writes a text of the screen: UTF-8; the font's picture characters as
// {name}, those of the installed picture list (when given) as {file name}, other characters of
// the private-use area as {U+XXXX}; control characters left out.
std::string DumpText(const std::u16string &text, const InlinePictures *pictures = nullptr);

class FirmwareText {
  public:
    // Fonts sized for a screen of this size (see ScreenScale).
    FirmwareText(TextRenderer &renderer, const InlinePictures &pictures, int screen_width,
                 int screen_height)
        : renderer_(renderer), pictures_(pictures),
          scale_(ScreenScale(screen_width, screen_height)) {}

    // The font of that number on this screen.
    FontStyle Font(int number) const;
    // A size of the 240x320 screen (a row, a bar) on this one.
    int Scaled(int pixels) const;

    // DumpText with the installed picture list.
    std::string Dump(const std::u16string &text) const { return DumpText(text, &pictures_); }
    // The height of a line of the font, and of one line of text in it: taller when the line holds
    // pictures.
    int LineHeight(int font);
    int LineHeight(const std::u16string &line, int font);
    int Ascent(int font);
    int Width(const std::u16string &text, int font);
    // Draws one line (line feeds and other control characters are skipped) with the top of the
    // line at `top`, clipped to `clip`; returns the width.
    int DrawLine(Bitmap &target, int x, int top, const std::u16string &text, int font, Pixel color,
                 const Rect &clip);
    // The text broken into lines no wider than `width`: at line feeds, between words, and
    // within a word that is wider than a line.
    std::vector<std::u16string> Wrap(const std::u16string &text, int font, int width);
    // The text as it fits in `width`: whole, or cut and ending in an ellipsis. The cut falls
    // between words when a word before it fits with the ellipsis; only a first word that is too
    // wide by itself is cut inside.
    std::u16string Fit(const std::u16string &text, int font, int width);

  private:
    int GlyphSide(int font);
    // Whether text[begin, end) is no wider than `width`; a long text is measured only as far as
    // it can fit.
    bool FitsIn(const std::u16string &text, size_t begin, size_t end, int font, int width);

    TextRenderer &renderer_;
    const InlinePictures &pictures_;
    double scale_;
};

} // namespace phone
