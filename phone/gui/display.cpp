#include "phone/gui/display.h"

#include "phone/screen/screen.h"

#include <algorithm>

namespace phone {

namespace {
// Whether the areas together cover all of `whole`: band by band between their edges, the
// areas spanning the band must leave no gap across it.
bool CoverAll(const std::vector<Rect> &areas, const Rect &whole) {
    std::vector<int> edges{whole.top, whole.bottom};
    for (const Rect &area : areas) {
        edges.push_back(std::clamp(area.top, whole.top, whole.bottom));
        edges.push_back(std::clamp(area.bottom, whole.top, whole.bottom));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::pair<int, int>> spans;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        spans.clear();
        for (const Rect &area : areas)
            if (area.top <= edges[i] && area.bottom >= edges[i + 1] && !area.empty())
                spans.emplace_back(area.left, area.right);
        std::sort(spans.begin(), spans.end());
        int reached = whole.left;
        for (const auto &[left, right] : spans) {
            if (left > reached)
                break;
            reached = std::max(reached, right);
        }
        if (reached < whole.right)
            return false;
    }
    return !whole.empty();
}
} // namespace

Display::Display(Screen &screen) : screen_(screen) {
    screen_.SetKeeper(this);
}

Display::~Display() {
    screen_.SetKeeper(nullptr);
}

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
    if (same) {
        // Kept even when they show the same: what programs draw next goes into these.
        shown_ = std::move(layouts);
        return false;
    }
    ++generation_;
    if (HideAllBelow(layouts)) {
        // Nothing of the screen as it stands shows through them: the framebuffer is drawn
        // from them alone, when somebody looks.
        shown_ = std::move(layouts);
        hide_below_ = true;
        unpainted_ = true;
        return true;
    }
    // The new layouts go over the screen as it stands, with what programs drew on it.
    BringUpToDate();
    shown_ = std::move(layouts);
    hide_below_ = false;
    // As on the firmware, a GUI that leaves some of the screen alone shows there what was on
    // the screen before it; with no GUI at all the screen is dark.
    Bitmap &framebuffer = screen_.framebuffer_;
    if (shown_.empty())
        framebuffer.Fill(framebuffer.bounds(), MakePixel(0, 0, 0));
    below_ = framebuffer;
    DrawShown();
    return true;
}

bool Display::HideAllBelow(const std::vector<std::shared_ptr<Layout>> &layouts) const {
    // What a layout paints over stays painted over while it is shown: the firmware's own
    // shapes are never dropped by what programs draw over it.
    std::vector<Rect> areas;
    for (const std::shared_ptr<Layout> &layout : layouts)
        layout->AddPaintedOver(screen_.bounds(), screen_.firmware_text(), areas);
    return CoverAll(areas, screen_.bounds());
}

void Display::Render(Bitmap &target) const {
    Painter painter{target, screen_.firmware_text()};
    for (const std::shared_ptr<Layout> &layout : shown_)
        layout->Draw(painter);
}

void Display::Repaint() {
    // Layouts that paint over all of it leave nothing of what lay below to put back first.
    if (!hide_below_)
        screen_.framebuffer_ = below_;
    DrawShown();
}

void Display::DrawShown() {
    Render(screen_.framebuffer_);
    drawn_.clear();
    for (const std::shared_ptr<Layout> &layout : shown_)
        drawn_.push_back(*layout);
    behind_ = false;
    unpainted_ = false;
    ++screen_.changes_;
}

void Display::BringUpToDate() {
    if (unpainted_) {
        Repaint();
        return;
    }
    if (!behind_)
        return;
    behind_ = false;
    bool same =
        drawn_.size() == shown_.size() &&
        std::equal(drawn_.begin(), drawn_.end(), shown_.begin(),
                   [](const Layout &a, const std::shared_ptr<Layout> &b) { return a == *b; });
    if (!same)
        Repaint();
}

void Display::ShowEmpty() {
    BringUpToDate();
    below_ = screen_.framebuffer_;
    shown_.push_back(std::make_shared<Layout>());
    hide_below_ = false;
    drawn_.assign(1, Layout{});
}

void Display::FlattenTop(Layout &top) {
    BringUpToDate();
    top.Flatten(std::make_shared<const Bitmap>(screen_.framebuffer_));
    drawn_.back() = top;
}

void Display::Draw(LayoutElement &&element) {
    if (recording_) {
        recording_->Add(std::move(element));
        return;
    }
    Layout &top = DrawnOver();
    top.AddOver(std::move(element), screen_.bounds());
    DrewOver(top);
}

void Display::DrawPatch(const std::shared_ptr<const Bitmap> &background, const Rect &area) {
    Draw(layout::CanvasArea{background, area});
}

void Display::RecordPicture(const std::shared_ptr<const std::string> &path, int x, int y,
                            const std::shared_ptr<const Bitmap> &picture) {
    recording_->Add(layout::Picture{path, x, y, picture});
}

const std::vector<std::string> &Display::TextDump() const {
    if (dumped_generation_ != generation_) {
        dump_ = shown_.empty() ? std::vector<std::string>{"No GUI"} : shown_.back()->Dump();
        dumped_generation_ = generation_;
    }
    return dump_;
}

} // namespace phone
