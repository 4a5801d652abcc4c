// What the file opener shows for a file: a PNG as its picture, a text file as text (scrolled by
// up and down), any other file as its name, its size and "No application for this file". The
// right soft key and the red key close it.
#pragma once

#include "phone/gui/gui.h"
#include "phone/screen/bitmap.h"

#include <memory>
#include <string>
#include <vector>

namespace phone {

enum class FileKind { Picture, Text, Other };

class FileViewer : public Gui {
  public:
    // The most of a text file that is shown: a phone's reader keeps a page of memory, not a file.
    static constexpr size_t kMaxTextBytes = 64 * 1024;

    // `path` is the file's 8-bit phone path; `text` its first bytes as text (Text), `picture`
    // its picture (Picture), `size` its size in bytes.
    FileViewer(GuiController &controller, FileKind kind, std::string path, std::u16string text,
               std::shared_ptr<const Bitmap> picture, uint32_t size);

    bool LayOut(Layout &layout) override;
    void HandleKey(const GBS_MSG &key) override;
    bool TellFocus(bool) override { return false; }

    FileKind kind() const { return kind_; }

  private:
    FileKind kind_;
    std::string path_;
    std::u16string text_;
    std::shared_ptr<const Bitmap> picture_;
    uint32_t size_;
    // The first text line shown, and how many there are (set by each layout).
    int first_line_ = 0;
    int line_count_ = 0;
    int lines_shown_ = 0;
};

} // namespace phone
