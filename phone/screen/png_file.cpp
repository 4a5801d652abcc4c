/*
 * Converts between PNG files and bitmaps through libpng's simplified png_image interface. Reading
 * goes in two steps, header first and pixels second, so that a picture can be refused by its size
 * before memory is taken for it. Writing packs the pixels into a byte buffer and hands it over in
 * one call. Both report failure through the error string, which is left alone on success.
 */
#include "phone/screen/png_file.h"

#include <png.h>

#include <sys/stat.h>
#include <vector>

namespace phone {

std::shared_ptr<Bitmap> ReadPngFile(const std::string &host_path, std::string &error) {
    struct stat status {};
    if (host_path.empty() || ::stat(host_path.c_str(), &status) != 0) {
        error = "no such file";
        return nullptr;
    }
    // A pipe or a device would block the phone or never end.
    if (!S_ISREG(status.st_mode)) {
        error = "not a file";
        return nullptr;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // This reads only the header, which fills in width and height; no pixels are decoded yet.
    if (!png_image_begin_read_from_file(&image, host_path.c_str())) {
        error = std::string("not a PNG picture: ") + image.message;
        png_image_free(&image);
        return nullptr;
    }
    if (image.width == 0 || image.height == 0 || image.width > kLargestPictureSide ||
        image.height > kLargestPictureSide) {
        error = "picture too large (" + std::to_string(image.width) + "x" +
                std::to_string(image.height) + ")";
        png_image_free(&image);
        return nullptr;
    }
    // Asks libpng to convert whatever the file holds to 8-bit RGBA. The format must be set before
    // PNG_IMAGE_SIZE, which computes from it: at most 4096 x 4096 x 4 bytes, or 64 MiB.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first, which the copy below relies on.
    // On success libpng releases its own state here.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        error = std::string("broken PNG picture: ") + image.message;
        png_image_free(&image);
        return nullptr;
    }
    int width = static_cast<int>(image.width);
    int height = static_cast<int>(image.height);
    auto bitmap = std::make_shared<Bitmap>(width, height);
    const png_byte *source = bytes.data();
    for (int y = 0; y < height; ++y) {
        Pixel *row = bitmap->Row(y);
        for (int x = 0; x < width; ++x, source += 4)
            row[x] = MakePixel(source[0], source[1], source[2], source[3]);
    }
    return bitmap;
}

bool WritePngFile(const Bitmap &bitmap, const std::string &host_path, std::string &error) {
    if (bitmap.width() == 0 || bitmap.height() == 0) {
        error = "nothing to write";
        return false;
    }
    // One pixel that is not fully opaque is enough to need the alpha channel, so the scan stops at
    // the first.
    bool translucent = false;
    for (int y = 0; y < bitmap.height() && !translucent; ++y)
        for (int x = 0; x < bitmap.width() && !translucent; ++x)
            translucent = AlphaOf(bitmap.Row(y)[x]) != 255;
    const int channels = translucent ? 4 : 3;
    std::vector<png_byte> bytes;
    // The exact final size: a 2 x 2 opaque picture takes 12 bytes, a translucent one 16.
    bytes.reserve(static_cast<size_t>(bitmap.width()) * static_cast<size_t>(bitmap.height()) *
                  static_cast<size_t>(channels));
    for (int y = 0; y < bitmap.height(); ++y) {
        const Pixel *row = bitmap.Row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            bytes.push_back(static_cast<png_byte>(RedOf(row[x])));
            bytes.push_back(static_cast<png_byte>(GreenOf(row[x])));
            bytes.push_back(static_cast<png_byte>(BlueOf(row[x])));
            if (translucent)
                bytes.push_back(static_cast<png_byte>(AlphaOf(row[x])));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width());
    image.height = static_cast<png_uint_32>(bitmap.height());
    image.format = translucent ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The first 0 says that no conversion to 8 bits is wanted, the second that rows are packed
    // without padding.
    if (!png_image_write_to_file(&image, host_path.c_str(), 0, bytes.data(), 0, nullptr)) {
        error = "cannot write " + host_path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    return true;
}

} // namespace phone
