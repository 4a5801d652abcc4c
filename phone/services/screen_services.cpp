// Pictures by path, pictures inline in text, canvases and the icon bar.
#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "platform/gui.h"
#include "platform/screen.h"

#include <algorithm>
#include <string>

using phone::CurrentPhone;

namespace {

// Coordinates come from programs (and their settings files) unchecked; far off the screen they
// are all the same, and kept this small no sum of a coordinate and a size can overflow.
constexpr int kFarthest = 1 << 20;
int Bounded(int coordinate) {
    return std::clamp(coordinate, -kFarthest, kFarthest);
}

// The pixels from `a` to `b` on one axis, both included and in either order, that lie on a
// screen `size` pixels long: [from, to), empty when to <= from. No sum can overflow: one is added
// only to a coordinate below the screen's size.
void OnScreen(int a, int b, int size, int &from, int &to) {
    from = std::max(std::min(a, b), 0);
    int last = std::max(a, b);
    to = last < size ? last + 1 : size;
}

} // namespace

extern "C" {

int fw_image_width(const char *path) {
    if (path == nullptr)
        return 0;
    const auto &picture = CurrentPhone().screen().LookUpPicture(path).picture;
    return picture ? picture->width() : 0;
}

int fw_image_height(const char *path) {
    if (path == nullptr)
        return 0;
    const auto &picture = CurrentPhone().screen().LookUpPicture(path).picture;
    return picture ? picture->height() : 0;
}

void fw_draw_canvas(void *canvas, int x1, int y1, int x2, int y2, int) {
    phone::Phone &phone = CurrentPhone();
    phone::Canvas *found = phone.screen().FindCanvas(canvas);
    if (found == nullptr)
        return;
    phone::Rect area;
    OnScreen(x1, x2, phone.screen().width(), area.left, area.right);
    OnScreen(y1, y2, phone.screen().height(), area.top, area.bottom);
    if (area.empty())
        return;
    phone.display().PutBack(found->background(), area);
}

void fw_draw_image(int x, int y, const char *path) {
    if (path == nullptr)
        return;
    phone::Phone &phone = CurrentPhone();
    const phone::Screen::PictureAnswer &answer = phone.screen().LookUpPicture(path);
    phone.display().DrawPicture(answer.path, Bounded(x), Bounded(y), answer.picture);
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
