/*
 * Draws filled shapes and lines with smooth edges. Each public function works out a bounding box
 * and a test telling whether a point lies inside the shape, and passes both to Cover. Cover
 * samples the pixels of the box, counts the samples the test accepts and blends the colour in by
 * that share. A new shape therefore needs only a box that encloses it and a test.
 */
#include "phone/screen/shapes.h"

#include <cmath>
#include <functional>

namespace phone {

namespace {

// Samples along each side of a pixel, so 16 for the whole pixel.
constexpr int kSamples = 4;

// Blends `color` over the pixels of the box by the share of samples `inside` accepts.
void Cover(Bitmap &target, float left, float top, float right, float bottom, Pixel color,
           const std::function<bool(float, float)> &inside) {
    // The box is rounded outwards so that partly covered edge pixels are sampled, then cut to the
    // bitmap; a shape wholly outside leaves the loops empty.
    int x0 = std::max(0, static_cast<int>(std::floor(left)));
    int y0 = std::max(0, static_cast<int>(std::floor(top)));
    int x1 = std::min(target.width(), static_cast<int>(std::ceil(right)));
    int y1 = std::min(target.height(), static_cast<int>(std::ceil(bottom)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            int hits = 0;
            // Samples sit at the centres of a 4 x 4 grid, at 0.125, 0.375, 0.625 and 0.875 across
            // the pixel. With 8 of 16 inside, the blend gets 8 * 255 / 16 = 127; with all 16 it
            // gets 255.
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    hits += inside(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples);
            if (hits > 0)
                target.Blend(x, y, color, hits * 255 / (kSamples * kSamples));
        }
    }
}

} // namespace

void FillPolygon(Bitmap &target, const std::vector<Point> &corners, Pixel color) {
    if (corners.size() < 3)
        return;
    float left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (const Point &p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    Cover(target, left, top, right, bottom, color, [&](float x, float y) {
        // Even-odd rule: each edge crossed to the right of the point flips the answer, so the
        // corners may run in either direction and doubly enclosed areas become holes.
        bool inside = false;
        for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
            const Point &a = corners[i];
            const Point &b = corners[j];
            // The first condition also rules out horizontal edges, which keeps the division from
            // having a zero divisor.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        return inside;
    });
}

void FillRoundedRect(Bitmap &target, float left, float top, float right, float bottom, float radius,
                     Pixel color) {
    Cover(target, left, top, right, bottom, color, [&](float x, float y) {
        if (x < left || x >= right || y < top || y >= bottom)
            return false;
        // The nearest point of the rectangle shrunk by the radius. From 0 to 20 with radius 5, x =
        // 2 gives 5 and x = 10 stays 10, so only the corners are rounded. The radius must be at
        // most half of either side, because std::clamp needs its lower bound not above its upper.
        float cx = std::clamp(x, left + radius, right - radius);
        float cy = std::clamp(y, top + radius, bottom - radius);
        float dx = x - cx, dy = y - cy;
        return dx * dx + dy * dy <= radius * radius;
    });
}

void FillCircle(Bitmap &target, float center_x, float center_y, float radius, Pixel color) {
    Cover(target, center_x - radius, center_y - radius, center_x + radius, center_y + radius, color,
          [&](float x, float y) {
              float dx = x - center_x, dy = y - center_y;
              return dx * dx + dy * dy <= radius * radius;
          });
}

void StrokeLine(Bitmap &target, Point from, Point to, float thickness, Pixel color) {
    float half = thickness / 2;
    float length_squared = (to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y);
    Cover(target, std::min(from.x, to.x) - half, std::min(from.y, to.y) - half,
          std::max(from.x, to.x) + half, std::max(from.y, to.y) + half, color,
          [&](float x, float y) {
              // How far along the line the nearest point lies, 0 at the start and 1 at the end. A
              // line of no length uses 0 and becomes a dot.
              float t = length_squared == 0
                            ? 0
                            : ((x - from.x) * (to.x - from.x) + (y - from.y) * (to.y - from.y)) /
                                  length_squared;
              // Clamping measures points past an end from that end, which gives round caps.
              t = std::clamp(t, 0.0f, 1.0f);
              float dx = x - (from.x + t * (to.x - from.x));
              float dy = y - (from.y + t * (to.y - from.y));
              return dx * dx + dy * dy <= half * half;
          });
}

} // namespace phone
