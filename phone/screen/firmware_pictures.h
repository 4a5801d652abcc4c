// The firmware's own pictures, named by number, drawn by code. Programs name them for the icon
// bar: 2500 a tray with a grey arrow (nothing going on), 2501 the same tray with a green arrow
// (a download running). Every other number is an empty slot.
#pragma once

#include "phone/screen/bitmap.h"

namespace phone {

constexpr int kFirmwarePictureSide = 16;
constexpr int kPictureTrayIdle = 2500;
constexpr int kPictureTrayDownloading = 2501;

// The picture with that number, or null when the firmware has none.
const Bitmap *FirmwarePicture(int number);

} // namespace phone
