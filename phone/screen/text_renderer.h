// Text on the screen: a DejaVu font through FreeType at a pixel size. Without the font file the
// phone still runs; texts are then left out of the picture (the text dump still has them).
#pragma once

#include "phone/screen/bitmap.h"

#include <memory>
#include <string>

namespace phone {

enum class FontWeight { Regular, Bold };

class TextRenderer {
  public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer &) = delete;
    TextRenderer &operator=(const TextRenderer &) = delete;

    // False when no font could be loaded.
    bool available(FontWeight weight = FontWeight::Regular);
    // Distance from a line's top to its baseline, and from one line's top to the next, in pixels
    // at that size (0 without a font).
    int Ascent(int pixel_size, FontWeight weight = FontWeight::Regular);
    int LineHeight(int pixel_size, FontWeight weight = FontWeight::Regular);
    // Width in pixels of the text at that size.
    int Measure(const std::u16string &text, int pixel_size,
                FontWeight weight = FontWeight::Regular);
    // The pixels that Draw with the same arguments would touch (empty when none); `width`, when
    // given, gets the width Draw would return.
    Rect Ink(int x, int baseline, const std::u16string &text, int pixel_size,
             FontWeight weight = FontWeight::Regular, int *width = nullptr);
    // Draws the text with its baseline at `baseline` and its left edge at `x`; returns the width.
    int Draw(Bitmap &target, int x, int baseline, const std::u16string &text, int pixel_size,
             Pixel color, FontWeight weight = FontWeight::Regular);

  private:
    struct Fonts;
    struct Glyph;
    // The shape of one character at one size, rendered once: the hinting interpreter is by far
    // the dearest part of a paint, and screens show the same few characters again and again.
    const Glyph *Shape(FontWeight weight, int pixel_size, char16_t c);
    std::unique_ptr<Fonts> fonts_;
};

} // namespace phone
