#include "phone/gui/display.h"

#include "phone/screen/screen.h"

#include <algorithm>

namespace phone {

namespace {
// Programs drawing over a layout that is never laid out again (a program that draws on its GUI
// from a timer, never asking for a redraw) would grow it without end: past this many elements
// it becomes one picture of itself.
constexpr size_t kMostElements = 256;
} // namespace

int Display::width() const {
    return screen_.width();
}

int Display::height() const {
    return screen_.height();
}

bool Display::Show(std::vector<std::shared_ptr<Layout>> layouts) {
    bool same = layouts.size() == shown_.size() &&
                std::equal(layouts.begin(), layouts.end(), shown_.begin(),
                           [](const std::shared_ptr<Layout> &a, const std::shared_ptr<Layout> &b) {
                               return a == b || *a == *b;
                           });
    // Kept even when they show the same: what programs draw next goes into these.
    shown_ = std::move(layouts);
    if (same)
        return false;
    // As on the firmware, a GUI that leaves some of the screen alone shows there what was on
    // the screen before it; with no GUI at all the screen is dark.
    if (shown_.empty())
        screen_.framebuffer_.Fill(screen_.framebuffer_.bounds(), MakePixel(0, 0, 0));
    Render(screen_.framebuffer_);
    ++screen_.changes_;
    ++generation_;
    return true;
}

void Display::Render(Bitmap &target) const {
    Painter painter{target, screen_.firmware_text()};
    for (const std::shared_ptr<Layout> &layout : shown_)
        layout->Draw(painter);
}

void Display::Draw(LayoutElement element) {
    if (recording_) {
        recording_->Add(std::move(element));
        return;
    }
    if (shown_.empty())
        shown_.push_back(std::make_shared<Layout>());
    Layout &top = *shown_.back();
    Bitmap &framebuffer = screen_.framebuffer_;
    Painter painter{framebuffer, screen_.firmware_text()};
    DrawElement(element, painter);
    top.AddOver(std::move(element), framebuffer.bounds());
    if (top.size() > kMostElements)
        top.Flatten(std::make_shared<const Bitmap>(framebuffer));
    ++screen_.changes_;
    ++generation_;
}

const std::vector<std::string> &Display::TextDump() const {
    if (dumped_generation_ != generation_) {
        dump_ = shown_.empty() ? std::vector<std::string>{"No GUI"} : shown_.back()->Dump();
        dumped_generation_ = generation_;
    }
    return dump_;
}

} // namespace phone
