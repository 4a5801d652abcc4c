// What the screen shows: the layouts of the GUIs in view, bottom to top (a popup over what lies
// below it). The framebuffer is drawn from them alone and the text dump is read from the top one,
// so the picture and the text never differ, and looking at either runs no program code.
#pragma once

#include "phone/gui/layout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace phone {

class Screen;

class Display {
  public:
    explicit Display(Screen &screen) : screen_(screen) {}
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    int width() const;
    int height() const;
    Screen &screen() { return screen_; }

    // Shows these layouts, bottom to top; the framebuffer is drawn again unless they show what
    // is on the screen already. True when the screen changed.
    bool Show(std::vector<std::shared_ptr<Layout>> layouts);
    const std::vector<std::shared_ptr<Layout>> &shown() const { return shown_; }

    // What a program draws: into the layout its GUI is laying out while it does (see
    // Recording), else over the screen as it stands, where it stays until the GUI on top is laid
    // out again.
    void Draw(LayoutElement element);

    // While one exists, what programs draw goes into `layout`.
    class Recording {
      public:
        Recording(Display &display, Layout &layout)
            : display_(display), before_(display.recording_) {
            display_.recording_ = &layout;
        }
        ~Recording() { display_.recording_ = before_; }
        Recording(const Recording &) = delete;
        Recording &operator=(const Recording &) = delete;

      private:
        Display &display_;
        Layout *before_;
    };

    // The text dump of the screen: that of the layout on top ("No GUI" when nothing is shown).
    const std::vector<std::string> &TextDump() const;
    // Grows whenever what the screen shows changes, so a look can tell that nothing did.
    uint64_t generation() const { return generation_; }
    // Draws the layouts shown over what `target` (of the screen's size) holds, as they are drawn
    // over the framebuffer.
    void Render(Bitmap &target) const;

  private:
    Screen &screen_;
    std::vector<std::shared_ptr<Layout>> shown_;
    Layout *recording_ = nullptr;
    uint64_t generation_ = 1;
    mutable uint64_t dumped_generation_ = 0;
    mutable std::vector<std::string> dump_;
};

} // namespace phone
