#include "phone/screen/screen.h"

#include "phone/fs/file_system.h"
#include "phone/kernel/kernel.h"
#include "phone/screen/png_file.h"

namespace phone {

Screen::Screen(int width, int height, FileSystem &files, const Kernel &kernel)
    : files_(files), kernel_(kernel), framebuffer_(width, height, MakePixel(0, 0, 0)),
      firmware_text_(text_, inline_pictures_, width, height) {}

Canvas *Screen::FindCanvas(const void *pointer) const {
    for (Canvas *canvas : canvases_)
        if (canvas == pointer)
            return canvas;
    return nullptr;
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

bool Screen::WriteShot(const std::string &host_path, std::string &error) const {
    return WritePngFile(framebuffer_, host_path, error);
}

} // namespace phone
