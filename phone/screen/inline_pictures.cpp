/*
 * Looks up the image a program's installed list gives for a character, and converts between
 * bitmaps and the image records such lists point to. A record is one block, the IMAGE_RECORD with
 * its null-terminated path directly behind it, plus a separate block of four bytes per pixel.
 * MakeRecord writes that layout; FileName and ToBitmap read it back and rely on it.
 */
#include "phone/screen/inline_pictures.h"

#include "platform/memory.h"

#include <cstring>

namespace phone {

namespace {

// The list lives in program memory: a walk that would never end (a list that loops) stops here.
constexpr int kLongestList = 1024;

const char *PathOf(const IMAGE_RECORD &image) {
    return reinterpret_cast<const char *>(&image + 1);
}

} // namespace

int InlinePictures::PictureNumber(char16_t character) {
    if (character < 0xE000 || character > 0xF8FF)
        return -1;
    // 0xE005, for example, gives PICTURE_NUMBER_FIRST + 5.
    return PICTURE_NUMBER_FIRST + (character - 0xE000);
}

const IMAGE_RECORD *InlinePictures::Find(char16_t character) const {
    int number = PictureNumber(character);
    if (number < 0)
        return nullptr;
    int walked = 0;
    // The first entry with both the number and an image wins; one without an image is passed over,
    // so a later duplicate can still match.
    for (const PICTURE_ENTRY *entry = anchor_->first; entry && walked < kLongestList;
         entry = entry->next, ++walked)
        if (entry->picture == number && entry->image != nullptr)
            return entry->image;
    return nullptr;
}

IMAGE_RECORD *InlinePictures::MakeRecord(const Bitmap &picture, const std::string &phone_path) {
    auto *record =
        static_cast<IMAGE_RECORD *>(fw_malloc(sizeof(IMAGE_RECORD) + phone_path.size() + 1));
    auto *pixels = static_cast<uint8_t *>(fw_malloc(static_cast<size_t>(picture.width()) *
                                                    static_cast<size_t>(picture.height()) * 4));
    // Either allocation may have succeeded alone, so both are given back.
    if (record == nullptr || pixels == nullptr) {
        fw_free(record);
        fw_free(pixels);
        return nullptr;
    }
    record->width = static_cast<uint16_t>(picture.width());
    record->height = static_cast<uint16_t>(picture.height());
    record->pixels = pixels;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            Pixel pixel = picture.At(x, y);
            // Rows follow each other without padding: at width 10, pixel (3, 2) starts at byte (2
            // * 10 + 3) * 4 = 92.
            uint8_t *out = pixels + (static_cast<size_t>(y) * picture.width() + x) * 4;
            out[0] = static_cast<uint8_t>(RedOf(pixel));
            out[1] = static_cast<uint8_t>(GreenOf(pixel));
            out[2] = static_cast<uint8_t>(BlueOf(pixel));
            out[3] = static_cast<uint8_t>(AlphaOf(pixel));
        }
    // The extra byte is the terminating null, where PathOf's readers stop.
    std::memcpy(reinterpret_cast<char *>(record + 1), phone_path.c_str(), phone_path.size() + 1);
    return record;
}

std::string InlinePictures::FileName(const IMAGE_RECORD &image) {
    std::string path = PathOf(image);
    // Either separator counts, whichever comes last; a path without one is returned whole.
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Bitmap InlinePictures::ToBitmap(const IMAGE_RECORD &image) {
    Bitmap picture(image.width, image.height);
    if (image.pixels == nullptr)
        return picture;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t *in = image.pixels + (static_cast<size_t>(y) * image.width + x) * 4;
            picture.Set(x, y, MakePixel(in[0], in[1], in[2], in[3]));
        }
    return picture;
}

} // namespace phone
