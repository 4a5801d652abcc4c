// What the screen shows: the layouts of the GUIs in view, bottom to top (a popup over what lies
// below it). The framebuffer is drawn from them alone and the text dump is read from the top one,
// so the picture and the text never differ, and looking at either runs no program code.
//
// The framebuffer is always what lay on the screen when the layouts were shown, with the layouts
// drawn over it. What programs draw over a layout shown (an icon on the idle screen, after every
// message) goes into the layout at once and reaches the framebuffer when somebody looks: then it
// is drawn only when the layouts differ from those it was last drawn from, so a program drawing
// the same picture at the same place again and again costs no drawing at all. Layouts that paint
// over all of the screen (a full screen, the idle screen's picture) are drawn only when somebody
// looks, too: nothing of what lay on the screen shows through them, so a dialog shown and closed
// again unseen costs no drawing.
#pragma once

#include "phone/gui/layout.h"
#include "phone/screen/screen.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace phone {

class Display : private FramebufferKeeper {
  public:
    explicit Display(Screen &screen);
    ~Display();
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    int width() const;
    int height() const;
    Screen &screen() { return screen_; }

    // Shows these layouts, bottom to top, over the screen as it stands; the framebuffer is drawn
    // again unless they show what is on the screen already. True when the screen changed.
    bool Show(std::vector<std::shared_ptr<Layout>> layouts);
    const std::vector<std::shared_ptr<Layout>> &shown() const { return shown_; }

    // What a program draws: into the layout its GUI is laying out while it does (see
    // Recording), else over the layout on top, where it stays until the GUI on top is laid out
    // again.
    void Draw(LayoutElement &&element);
    // Draws layout::CanvasArea{background, area}; the same patch put back again over what it
    // hides is found in place, without a copy of it. Inline, with DrawPicture: a program puts its
    // patch back and draws its icon over it after every message.
    void PutBack(const std::shared_ptr<const Bitmap> &background, const Rect &area) {
        if (recording_ == nullptr && !shown_.empty() &&
            shown_.back()->PutBackAgain(background, area, screen_.bounds())) {
            behind_ = true;
            ++generation_;
            return;
        }
        DrawPatch(background, area);
    }
    // Draws layout::Picture{path, x, y, picture}; the icon that such a patch put back again
    // dropped comes back as it was.
    void DrawPicture(const std::shared_ptr<const std::string> &path, int x, int y,
                     const std::shared_ptr<const Bitmap> &picture) {
        if (recording_) {
            RecordPicture(path, x, y, picture);
            return;
        }
        Layout &top = DrawnOver();
        top.AddPictureOver(path, x, y, picture);
        DrewOver(top);
    }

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
    // Draws what programs drew since the framebuffer was drawn, when the layouts now differ
    // from those it was drawn from.
    void BringUpToDate() override;
    // Draws the framebuffer afresh: the screen below, then the layouts shown.
    void Repaint();
    // Draws the layouts shown over the framebuffer as it holds.
    void DrawShown();
    // Whether the layouts paint over all of the screen, whatever lay on it.
    bool HideAllBelow(const std::vector<std::shared_ptr<Layout>> &layouts) const;
    // The layout on top, which programs draw over (an empty one over a screen with no GUI).
    Layout &DrawnOver() {
        if (shown_.empty())
            ShowEmpty();
        return *shown_.back();
    }
    // Over the dark screen of no GUI, an empty layout is shown to draw over.
    void ShowEmpty();
    // After a program drew over it.
    void DrewOver(Layout &top) {
        behind_ = true;
        if (top.size() > kMostElements)
            FlattenTop(top);
        ++generation_;
    }
    // Programs drawing over a layout that is never laid out again (a program that draws on its
    // GUI from a timer, never asking for a redraw) would grow it without end: past this many
    // elements it becomes one picture of itself.
    static constexpr size_t kMostElements = 256;
    // PutBack when the patch is not found in place: apart, so that finding it pays for no frame
    // of the element made here.
    void DrawPatch(const std::shared_ptr<const Bitmap> &background, const Rect &area);
    // DrawPicture while a GUI is laying out.
    void RecordPicture(const std::shared_ptr<const std::string> &path, int x, int y,
                       const std::shared_ptr<const Bitmap> &picture);
    // Past the most elements: the layout on top becomes one picture of itself.
    void FlattenTop(Layout &top);

    Screen &screen_;
    std::vector<std::shared_ptr<Layout>> shown_;
    // What lay on the screen when the layouts were shown: what a GUI leaves alone shows it.
    // Not kept when the layouts shown paint over all of it (hide_below_).
    Bitmap below_;
    bool hide_below_ = false;
    // The layouts were shown and not drawn yet: they are when somebody looks.
    bool unpainted_ = false;
    // Copies of the layouts the framebuffer was last drawn from, bottom to top.
    std::vector<Layout> drawn_;
    // Programs drew over the layouts since the framebuffer was drawn.
    bool behind_ = false;
    Layout *recording_ = nullptr;
    uint64_t generation_ = 1;
    mutable uint64_t dumped_generation_ = 0;
    mutable std::vector<std::string> dump_;
};

} // namespace phone
