// Pixels in memory: the framebuffer, decoded pictures and the canvases' backgrounds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace phone {

// 0xAARRGGBB with straight (not premultiplied) alpha.
using Pixel = uint32_t;

constexpr Pixel MakePixel(int red, int green, int blue, int alpha = 255) {
    return (static_cast<Pixel>(alpha & 0xFF) << 24) | (static_cast<Pixel>(red & 0xFF) << 16) |
           (static_cast<Pixel>(green & 0xFF) << 8) | static_cast<Pixel>(blue & 0xFF);
}
constexpr int AlphaOf(Pixel pixel) {
    return static_cast<int>(pixel >> 24);
}
constexpr int RedOf(Pixel pixel) {
    return static_cast<int>((pixel >> 16) & 0xFF);
}
constexpr int GreenOf(Pixel pixel) {
    return static_cast<int>((pixel >> 8) & 0xFF);
}
constexpr int BlueOf(Pixel pixel) {
    return static_cast<int>(pixel & 0xFF);
}

// A rectangle of pixels, right and bottom excluded.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    Rect Intersect(const Rect &other) const {
        return Rect{std::max(left, other.left), std::max(top, other.top),
                    std::min(right, other.right), std::min(bottom, other.bottom)};
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    Rect Union(const Rect &other) const {
        if (other.empty())
            return *this;
        if (empty())
            return other;
        return Rect{std::min(left, other.left), std::min(top, other.top),
                    std::max(right, other.right), std::max(bottom, other.bottom)};
    }
    bool Contains(const Rect &other) const {
        return other.left >= left && other.top >= top && other.right <= right &&
               other.bottom <= bottom;
    }
    // The four sides at once: rectangles are compared whenever a patch is put back again.
    bool operator==(const Rect &other) const {
        return std::memcmp(this, &other, sizeof(Rect)) == 0;
    }
};
// Nothing but the four sides, so that comparing the bytes compares them.
static_assert(std::has_unique_object_representations_v<Rect>);

class Bitmap {
  public:
    Bitmap() = default;
    Bitmap(int width, int height, Pixel fill = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    Rect bounds() const { return Rect{0, 0, width_, height_}; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Pixels outside read as 0 and are not written.
    Pixel At(int x, int y) const { return Inside(x, y) ? pixels_[Index(x, y)] : 0; }
    void Set(int x, int y, Pixel pixel) {
        if (Inside(x, y))
            pixels_[Index(x, y)] = pixel;
    }
    const std::vector<Pixel> &pixels() const { return pixels_; }
    const Pixel *Row(int y) const { return pixels_.data() + Index(0, y); }
    Pixel *Row(int y) { return pixels_.data() + Index(0, y); }

    // Replaces the pixels of the area.
    void Fill(const Rect &area, Pixel pixel);
    // Lays `color` over one pixel, its alpha scaled by `coverage` (0 to 255).
    void Blend(int x, int y, Pixel color, int coverage = 255);
    // Lays `color` over every pixel of the area.
    void BlendArea(const Rect &area, Pixel color);
    // Lays a picture over this one with its top left corner at (x, y), by the picture's alpha.
    void Draw(const Bitmap &picture, int x, int y);
    // Copies the pixels of `area` from a bitmap of the same size.
    void CopyArea(const Bitmap &from, const Rect &area);

  private:
    size_t Index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<Pixel> pixels_;
};

// `over` laid on `under` with the alpha of `over` scaled by `coverage` (0 to 255).
Pixel BlendPixel(Pixel under, Pixel over, int coverage = 255);

} // namespace phone
