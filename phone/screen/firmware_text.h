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

// Fonts by number: 0 20, 1 14, 2 14 bold, 3 18 bold, 4 15, 5 15 bold, 6 12, 7 12 bold, 8 16,
// 9 16 bold, 10 13, 11 12, 12 11 pixels; any other number is font 1.
FontStyle FirmwareFont(int number);

// How the text dump writes a text of the screen: UTF-8; the font's picture characters as
// {name}, those of the installed picture list (when given) as {file name}, other characters of
// the private-use area as {U+XXXX}; control characters left out.
std::string DumpText(const std::u16string &text, const InlinePictures *pictures = nullptr);

class FirmwareText {
  public:
    FirmwareText(TextRenderer &renderer, const InlinePictures &pictures)
        : renderer_(renderer), pictures_(pictures) {}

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
    // The text cut to `width`, ending in an ellipsis when it had to be cut.
    std::u16string Fit(const std::u16string &text, int font, int width);

  private:
    int GlyphSide(int font);

    TextRenderer &renderer_;
    const InlinePictures &pictures_;
};

} // namespace phone
