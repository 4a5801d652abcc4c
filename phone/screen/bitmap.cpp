/*
 * Fills, blends and copies pixels in a width by height buffer. The drawing methods cut their area
 * to the bounds first, so callers may pass areas partly or wholly outside. Blend, BlendArea and
 * Draw share the arithmetic of BlendPixel, while Fill and CopyArea overwrite pixels, alpha
 * included.
 */
#include "phone/screen/bitmap.h"

namespace phone {

// Negative sizes become 0 and give an empty bitmap. The pixel count reads width_ and height_, so
// both must stay declared before pixels_.
Bitmap::Bitmap(int width, int height, Pixel fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

// Coverage scales the alpha of `over`; values outside 0 to 255 are clamped.
Pixel BlendPixel(Pixel under, Pixel over, int coverage) {
    int source_alpha = AlphaOf(over) * std::clamp(coverage, 0, 255);
    // In 1/65025 steps, so that full coverage of a fully opaque colour replaces exactly.
    if (source_alpha == 0)
        return under;
    if (source_alpha == 255 * 255)
        return over;
    if (AlphaOf(under) == 255) {
        // Over an opaque pixel (the screen's own) the result is opaque and the divisor a
        // constant: the same arithmetic as below, without a division per channel.
        int under_weight = 255 * 255 - source_alpha;
        // The two weights add up to 65025, so a channel cannot leave 0 to 255; the added half
        // rounds to nearest. Opaque 255 over 0 at coverage 128 has source_alpha 32640 and gives
        // 128.
        auto channel = [&](int over_value, int under_value) {
            return (over_value * source_alpha + under_value * under_weight + 255 * 255 / 2) /
                   (255 * 255);
        };
        return MakePixel(channel(RedOf(over), RedOf(under)), channel(GreenOf(over), GreenOf(under)),
                         channel(BlueOf(over), BlueOf(under)), 255);
    }
    // The share of `under` that shows through, kept in the same 1/65025 steps. With source_alpha
    // 32640 and an under alpha of 128 it is 16256, so out_alpha is 48896 and the final alpha 192.
    int under_alpha = AlphaOf(under) * (255 * 255 - source_alpha) / 255;
    int out_alpha = source_alpha + under_alpha; // scaled by 255 * 255
    if (out_alpha == 0)
        return 0;
    // Colours are weighted by alpha and divided by the total, so a fully see-through `under` adds
    // none of its colour.
    auto channel = [&](int over_value, int under_value) {
        long long mixed = static_cast<long long>(over_value) * source_alpha +
                          static_cast<long long>(under_value) * under_alpha;
        return static_cast<int>((mixed + out_alpha / 2) / out_alpha);
    };
    return MakePixel(channel(RedOf(over), RedOf(under)), channel(GreenOf(over), GreenOf(under)),
                     channel(BlueOf(over), BlueOf(under)), (out_alpha + 127) / 255);
}

void Bitmap::Fill(const Rect &area, Pixel pixel) {
    Rect clipped = area.Intersect(bounds());
    if (clipped.empty())
        return;
    for (int y = clipped.top; y < clipped.bottom; ++y)
        std::fill(Row(y) + clipped.left, Row(y) + clipped.right, pixel);
}

void Bitmap::Blend(int x, int y, Pixel color, int coverage) {
    if (Inside(x, y))
        pixels_[Index(x, y)] = BlendPixel(pixels_[Index(x, y)], color, coverage);
}

void Bitmap::BlendArea(const Rect &area, Pixel color) {
    Rect clipped = area.Intersect(bounds());
    if (clipped.empty())
        return;
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        Pixel *row = Row(y);
        for (int x = clipped.left; x < clipped.right; ++x)
            row[x] = BlendPixel(row[x], color);
    }
}

// The picture's top left corner lands on (x, y), which may be negative: at x = -5 drawing starts
// at target column 0 with source column 5.
void Bitmap::Draw(const Bitmap &picture, int x, int y) {
    Rect placed{x, y, x + picture.width(), y + picture.height()};
    Rect clipped = placed.Intersect(bounds());
    if (clipped.empty())
        return;
    for (int row = clipped.top; row < clipped.bottom; ++row) {
        Pixel *target = Row(row);
        const Pixel *source = picture.Row(row - y);
        for (int column = clipped.left; column < clipped.right; ++column) {
            Pixel over = source[column - x];
            // What BlendPixel gives for these two, without the call: most of a picture is
            // either see-through or solid.
            if (AlphaOf(over) == 0)
                continue;
            target[column] = AlphaOf(over) == 255 ? over : BlendPixel(target[column], over);
        }
    }
}

// The area means the same place in both bitmaps. Sizes must match, since the clip against this
// one's bounds then also holds for `from`; otherwise nothing is copied.
void Bitmap::CopyArea(const Bitmap &from, const Rect &area) {
    if (from.width() != width_ || from.height() != height_)
        return;
    Rect clipped = area.Intersect(bounds());
    if (clipped.empty())
        return;
    for (int y = clipped.top; y < clipped.bottom; ++y)
        std::copy(from.Row(y) + clipped.left, from.Row(y) + clipped.right, Row(y) + clipped.left);
}

} // namespace phone
