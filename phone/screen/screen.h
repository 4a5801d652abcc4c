// The phone's screen: the framebuffer (drawn by the display from what the GUIs laid out), the
// canvases whose backgrounds programs may put back, the pictures drawn by path, the fonts.
#pragma once

#include "phone/fs/file_system.h"
#include "phone/screen/bitmap.h"
#include "phone/screen/firmware_text.h"
#include "phone/screen/inline_pictures.h"
#include "phone/screen/picture_cache.h"
#include "phone/screen/text_renderer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace phone {

class Display;

// A GUI's drawing area with the background its GUI painted there. Programs hold a canvas by
// pointer (the idle screen's item 2 data) and put its background back over a rectangle, to clear
// what they drew before drawing again. A background, once set, never changes: a new picture is
// a new background.
class Canvas {
  public:
    Canvas(int width, int height)
        : background_(std::make_shared<const Bitmap>(width, height, MakePixel(0, 0, 0))) {}
    const std::shared_ptr<const Bitmap> &background() const { return background_; }
    void SetBackground(std::shared_ptr<const Bitmap> background) {
        background_ = std::move(background);
    }

  private:
    std::shared_ptr<const Bitmap> background_;
};

// Whoever draws the framebuffer may owe it work (what programs drew since it last drew): it is
// asked to settle that before anybody looks, so the picture is always what is shown.
class FramebufferKeeper {
  public:
    virtual void BringUpToDate() = 0;

  protected:
    ~FramebufferKeeper() = default;
};

class Screen {
  public:
    Screen(int width, int height, FileSystem &files);

    int width() const { return framebuffer_.width(); }
    int height() const { return framebuffer_.height(); }
    Rect bounds() const { return framebuffer_.bounds(); }
    // The picture on the screen, up to date.
    const Bitmap &framebuffer() const;
    // Counts the display's drawing, so that a viewer (the window) can tell whether the picture
    // may have changed since it last looked.
    uint64_t changes() const;
    // Set by the display, which draws the framebuffer; null when it goes.
    void SetKeeper(FramebufferKeeper *keeper) { keeper_ = keeper; }
    TextRenderer &text() { return text_; }
    FirmwareText &firmware_text() { return firmware_text_; }
    PictureCache &pictures() { return pictures_; }
    InlinePictures &inline_pictures() { return inline_pictures_; }

    // Canvases that programs may name; a pointer that is not one of them is ignored. They are
    // few (one per idle screen), and one is named after every message: a look along a short list.
    void AddCanvas(Canvas *canvas) {
        if (FindCanvas(canvas) == nullptr)
            canvases_.push_back(canvas);
    }
    void RemoveCanvas(Canvas *canvas) { std::erase(canvases_, canvas); }
    Canvas *FindCanvas(const void *pointer) const {
        for (Canvas *canvas : canvases_)
            if (canvas == pointer)
                return canvas;
        return nullptr;
    }

    // What a phone path shows: the path as asked, the picture decoded (cached), or null with the
    // reason. The path is shared, so that whoever keeps the answer (a layout drawing the picture)
    // copies no text.
    struct PictureAnswer {
        std::shared_ptr<const std::string> path;
        std::shared_ptr<const Bitmap> picture;
        std::string error;
    };
    // A painter asks for its icon's width, height and pixels after every message: the answer for
    // a path is kept while the file system's lookups hold (see FileSystem::LookupGeneration), so
    // that asking again costs the host nothing while the phone is busy and the file stands
    // still. The answer stays as it is until the next call.
    const PictureAnswer &LookUpPicture(std::string_view phone_path);
    // The same for a program's own text, which ends at its null. Inline, as the icon is asked for
    // three times a message: the text is compared with the path given last in one pass, which
    // stops at the first difference or at the text's null, and nothing else is looked at while
    // the file system's lookups hold.
    const PictureAnswer &LookUpPicture(const char *phone_path) {
        // Read before the lookup: a lookup that moves the generation leaves its answer unkept.
        uint64_t generation = files_.LookupGeneration();
        if (generation == answers_generation_ && last_text_ != nullptr &&
            std::strncmp(last_text_, phone_path, last_text_size_ + 1) == 0)
            return last_answer_->second;
        return Answer(phone_path, generation);
    }
    std::shared_ptr<const Bitmap> Picture(std::string_view phone_path, std::string &error);

    // Writes the screen to a PNG file at a host path.
    bool WriteShot(const std::string &host_path, std::string &error) const;

  private:
    // Only the display draws the framebuffer, from the layouts it shows.
    friend class Display;

    // Paths are looked up as the program passed them, without a copy.
    struct PathHash {
        using is_transparent = void;
        size_t operator()(std::string_view path) const {
            return std::hash<std::string_view>{}(path);
        }
    };

    FileSystem &files_;
    FramebufferKeeper *keeper_ = nullptr;
    Bitmap framebuffer_;
    uint64_t changes_ = 0;
    PictureCache pictures_;
    // Answers by phone path, good while the file system's generation is this one.
    std::unordered_map<std::string, PictureAnswer, PathHash, std::equal_to<>> answers_;
    // The one of them given last, or null: what is asked next is mostly the same.
    const std::pair<const std::string, PictureAnswer> *last_answer_ = nullptr;
    // Its path's text, when it holds no null (so that a program's text that matches it up to the
    // text's null is it), else null; and its length.
    const char *last_text_ = nullptr;
    size_t last_text_size_ = 0;
    void SetLast(const std::pair<const std::string, PictureAnswer> *answer);
    // The answer for a file the phone is writing, which is not kept.
    PictureAnswer unkept_;
    void ForgetAnswers();
    // The answer found or made, the answers of another generation forgotten first.
    const PictureAnswer &Answer(std::string_view phone_path, uint64_t generation);
    uint64_t answers_generation_ = 0;
    InlinePictures inline_pictures_;
    TextRenderer text_;
    FirmwareText firmware_text_;
    std::vector<Canvas *> canvases_;
};

} // namespace phone
