// The phone's screen: one framebuffer that every GUI and every program draws into, the canvases
// whose backgrounds programs may repaint, the pictures drawn by path, and the text renderer.
#pragma once

#include "phone/screen/bitmap.h"
#include "phone/screen/inline_pictures.h"
#include "phone/screen/picture_cache.h"
#include "phone/screen/text_renderer.h"

#include <set>
#include <string>
#include <vector>

namespace phone {

class FileSystem;
class Kernel;

// A GUI's drawing area with the background its GUI painted there. Programs hold a canvas by
// pointer (the idle screen's item 2 data) and repaint its background over a rectangle, to clear
// what they drew before drawing again.
class Canvas {
  public:
    Canvas(int width, int height) : background_(width, height, MakePixel(0, 0, 0)) {}
    Bitmap &background() { return background_; }
    const Bitmap &background() const { return background_; }

  private:
    Bitmap background_;
};

// A picture a program drew by path, as the text dump lists it.
struct DrawnPicture {
    std::string path; // the phone path, 8-bit
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool readable = false;
};

class Screen {
  public:
    Screen(int width, int height, FileSystem &files, const Kernel &kernel);

    int width() const { return framebuffer_.width(); }
    int height() const { return framebuffer_.height(); }
    Bitmap &framebuffer() { return framebuffer_; }
    const Bitmap &framebuffer() const { return framebuffer_; }
    TextRenderer &text() { return text_; }
    PictureCache &pictures() { return pictures_; }
    InlinePictures &inline_pictures() { return inline_pictures_; }

    // Canvases that programs may name; a pointer that is not one of them is ignored.
    void AddCanvas(Canvas *canvas) { canvases_.insert(canvas); }
    void RemoveCanvas(Canvas *canvas) { canvases_.erase(canvas); }
    Canvas *FindCanvas(const void *pointer) const;

    // Puts a canvas's whole background on the screen: what programs drew is gone.
    void ShowCanvas(const Canvas &canvas);
    // Puts the canvas's background back over the rectangle, corners included; the pictures
    // drawn entirely inside it are gone.
    void RepaintCanvas(const Canvas &canvas, int x1, int y1, int x2, int y2);

    // The picture at a phone path, decoded (cached); null with the reason.
    std::shared_ptr<const Bitmap> Picture(const std::string &phone_path, std::string &error);
    // Draws the picture at a phone path with its top left corner at (x, y), by its alpha, and
    // notes it for the text dump (also when it cannot be read). False when it cannot be read.
    bool DrawPicture(const std::string &phone_path, int x, int y);
    // What programs drew by path since the last ShowCanvas, oldest first.
    const std::vector<DrawnPicture> &drawn() const { return drawn_; }

    // Writes the screen to a PNG file at a host path.
    bool WriteShot(const std::string &host_path, std::string &error) const;

  private:
    FileSystem &files_;
    const Kernel &kernel_;
    Bitmap framebuffer_;
    PictureCache pictures_;
    InlinePictures inline_pictures_;
    TextRenderer text_;
    std::set<Canvas *> canvases_;
    std::vector<DrawnPicture> drawn_;
};

} // namespace phone
