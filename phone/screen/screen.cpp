#include "phone/screen/screen.h"

#include "phone/fs/file_system.h"
#include "phone/kernel/kernel.h"
#include "phone/screen/png_file.h"

#include <algorithm>

namespace phone {

namespace {
// A program that draws at ever new places without repainting must not grow the list forever.
constexpr size_t kMaximumDrawnPictures = 64;

// Coordinates come from programs (and their settings files) unchecked; far off the screen they
// are all the same, and kept this small no sum of a coordinate and a size can overflow.
constexpr int kFarthest = 1 << 20;
int Bounded(int coordinate) {
    return std::clamp(coordinate, -kFarthest, kFarthest);
}
} // namespace

Screen::Screen(int width, int height, FileSystem &files, const Kernel &kernel)
    : files_(files), kernel_(kernel), framebuffer_(width, height, MakePixel(0, 0, 0)) {}

Canvas *Screen::FindCanvas(const void *pointer) const {
    for (Canvas *canvas : canvases_)
        if (canvas == pointer)
            return canvas;
    return nullptr;
}

void Screen::ShowCanvas(const Canvas &canvas) {
    framebuffer_.CopyArea(canvas.background(), framebuffer_.bounds());
    drawn_.clear();
}

void Screen::RepaintCanvas(const Canvas &canvas, int x1, int y1, int x2, int y2) {
    x1 = Bounded(x1);
    y1 = Bounded(y1);
    x2 = Bounded(x2);
    y2 = Bounded(y2);
    Rect area{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
    area = area.Intersect(framebuffer_.bounds());
    if (area.empty())
        return;
    framebuffer_.CopyArea(canvas.background(), area);
    std::erase_if(drawn_, [&](const DrawnPicture &picture) {
        Rect placed{picture.x, picture.y, picture.x + picture.width, picture.y + picture.height};
        return area.Contains(placed.Intersect(framebuffer_.bounds()));
    });
}

std::shared_ptr<const Bitmap> Screen::Picture(const std::string &phone_path, std::string &error) {
    std::string host = files_.HostPath(phone_path);
    if (host.empty()) {
        error = "no such file";
        return nullptr;
    }
    if (!kernel_.InJob())
        return pictures_.Get(host, PictureCache::kNoMoment, error);
    return pictures_.Get(host, kernel_.steps(), error);
}

bool Screen::DrawPicture(const std::string &phone_path, int x, int y) {
    x = Bounded(x);
    y = Bounded(y);
    std::string error;
    std::shared_ptr<const Bitmap> picture = Picture(phone_path, error);
    DrawnPicture drawn{phone_path, x, y, 0, 0, picture != nullptr};
    if (picture) {
        framebuffer_.Draw(*picture, x, y);
        drawn.width = picture->width();
        drawn.height = picture->height();
    }
    // The same picture drawn again at the same place is still one picture on the screen.
    std::erase_if(drawn_, [&](const DrawnPicture &earlier) {
        return earlier.path == phone_path && earlier.x == x && earlier.y == y;
    });
    if (drawn_.size() >= kMaximumDrawnPictures)
        drawn_.erase(drawn_.begin());
    drawn_.push_back(std::move(drawn));
    return picture != nullptr;
}

bool Screen::WriteShot(const std::string &host_path, std::string &error) const {
    return WritePngFile(framebuffer_, host_path, error);
}

} // namespace phone
