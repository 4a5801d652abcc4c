// Pictures by path, canvases and the icon bar.
#include "phone/phone.h"
#include "platform/screen.h"

#include <string>

using phone::CurrentPhone;

extern "C" {

// Gives 0 for a null path as well as for a picture that cannot be read; the reason is dropped,
// since the caller has no way to receive it.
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

// The program's pointer is only compared with the registered canvases and not followed until one
// matches, so an unknown one draws nothing.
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

} // extern "C"
