// Pictures by path, pictures inline in text, canvases and the icon bar.
#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "platform/gui.h"
#include "platform/screen.h"

#include <string>

using phone::CurrentPhone;

extern "C" {

int fw_image_width(const char *path) {
    if (path == nullptr)
        return 0;
    std::string error;
    auto picture = CurrentPhone().screen().Picture(path, error);
    return picture ? picture->width() : 0;
}

int fw_image_height(const char *path) {
    if (path == nullptr)
        return 0;
    std::string error;
    auto picture = CurrentPhone().screen().Picture(path, error);
    return picture ? picture->height() : 0;
}

void fw_draw_canvas(void *canvas, int x1, int y1, int x2, int y2, int) {
    auto &screen = CurrentPhone().screen();
    if (phone::Canvas *found = screen.FindCanvas(canvas))
        screen.RepaintCanvas(*found, x1, y1, x2, y2);
}

void fw_draw_image(int x, int y, const char *path) {
    if (path != nullptr)
        CurrentPhone().screen().DrawPicture(path, x, y);
}

void fw_add_iconbar_icon(short *icon_bar, int picture) {
    CurrentPhone().apps().idle().AddIconBarIcon(icon_bar, picture);
}

IMAGE_RECORD *fw_load_picture(const char *path, int) {
    if (path == nullptr)
        return nullptr;
    std::string error;
    auto picture = CurrentPhone().screen().Picture(path, error);
    return picture ? phone::InlinePictures::MakeRecord(*picture, path) : nullptr;
}

int fw_picture_number(int character) {
    if (character < 0 || character > 0xFFFF)
        return -1;
    return phone::InlinePictures::PictureNumber(static_cast<char16_t>(character));
}

PICTURE_ANCHOR *fw_picture_anchor(void) {
    return CurrentPhone().screen().inline_pictures().anchor();
}

} // extern "C"
