// Smooth shapes drawn by code: the firmware's own pictures and the idle screen's status bar.
// Edges are anti-aliased by sampling every pixel 4 x 4 times.
#pragma once

#include "phone/screen/bitmap.h"

#include <vector>

namespace phone {

struct Point {
    float x;
    float y;
};

// Coordinates are in pixels; pixel (x, y) covers [x, x + 1) x [y, y + 1).
void FillPolygon(Bitmap &target, const std::vector<Point> &corners, Pixel color);
void FillRoundedRect(Bitmap &target, float left, float top, float right, float bottom, float radius,
                     Pixel color);
void FillCircle(Bitmap &target, float center_x, float center_y, float radius, Pixel color);
void StrokeLine(Bitmap &target, Point from, Point to, float thickness, Pixel color);

} // namespace phone
