// PNG files through libpng: pictures in, screenshots out.
#pragma once

#include "phone/screen/bitmap.h"

#include <memory>
#include <string>

namespace phone {

// Larger pictures are refused rather than decoded: no phone screen needs them, and a crafted
// header must not make the phone allocate gigabytes.
constexpr int kLargestPictureSide = 4096;

// Decodes the PNG file at a host path into straight-alpha pixels; null with the reason when it
// cannot be read.
std::shared_ptr<Bitmap> ReadPngFile(const std::string &host_path, std::string &error);
// Writes the bitmap as an 8-bit PNG: RGB when every pixel is opaque (a screenshot), RGBA with
// straight alpha otherwise. False with the reason on failure.
bool WritePngFile(const Bitmap &bitmap, const std::string &host_path, std::string &error);

} // namespace phone
