/*
 * Draws the tray pictures on a fixed 16 pixel square and returns pointers to two shared copies.
 */
#include "phone/screen/firmware_pictures.h"

#include "phone/screen/shapes.h"

namespace phone {

namespace {

Bitmap DrawTray(Pixel arrow, float arrow_width) {
    Bitmap picture(kFirmwarePictureSide, kFirmwarePictureSide);
    const Pixel tray = MakePixel(235, 235, 235);
    StrokeLine(picture, {2.5f, 9.5f}, {2.5f, 13.5f}, 1.6f, tray);
    StrokeLine(picture, {2.5f, 13.5f}, {13.5f, 13.5f}, 1.6f, tray);
    StrokeLine(picture, {13.5f, 13.5f}, {13.5f, 9.5f}, 1.6f, tray);
    // The shaft ends at y 7.5, below the head's upper edge at 6.8, so the two overlap without a
    // gap.
    StrokeLine(picture, {8.0f, 1.5f}, {8.0f, 7.5f}, arrow_width, arrow);
    FillPolygon(picture, {{3.8f, 6.8f}, {12.2f, 6.8f}, {8.0f, 11.6f}}, arrow);
    return picture;
}

} // namespace

const Bitmap *FirmwarePicture(int number) {
    // Both are drawn on the first call, whatever the number; callers borrow the pointer and must
    // not free it.
    static const Bitmap idle = DrawTray(MakePixel(170, 176, 186), 2.2f);
    static const Bitmap downloading = DrawTray(MakePixel(70, 220, 90), 3.0f);
    switch (number) {
    case kPictureTrayIdle:
        return &idle;
    case kPictureTrayDownloading:
        return &downloading;
    default:
        return nullptr;
    }
}

} // namespace phone
