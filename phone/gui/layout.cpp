/*
 * Draws a list of screen elements and writes the text dump from the same list, picking the
 * overload of Draw or Describe by element type through std::visit. Extent and PaintedOver are
 * picked the same way and tell what a patch of background hides and what the layout itself covers.
 * Drawing over a shown layout enters through AddOver: a patch first tries PutBackAgain, which
 * merely marks the tail of elements_ as dropped, and otherwise erases what lies beneath it. These
 * methods share dropped_ and the checked_ fields, so code that erases or moves elements must keep
 * both in step with the vector.
 */
#include "phone/gui/layout.h"

#include "phone/screen/firmware_text.h"
#include "phone/screen/shapes.h"
#include "phone/text/charset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <tuple>

namespace phone {

namespace {

// Coordinates of what programs draw are bounded by the services; a line is walked at most this
// far in each direction.
constexpr int kFarthestDrawn = 1 << 16;

// Right and bottom are exclusive, hence the - 1. The side strips leave out the top and bottom
// rows, so in a box at least two pixels each way a translucent pen is blended once at the corners.
void Outline(Bitmap &target, const Rect &area, Pixel pen) {
    target.BlendArea(Rect{area.left, area.top, area.right, area.top + 1}, pen);
    target.BlendArea(Rect{area.left, area.bottom - 1, area.right, area.bottom}, pen);
    target.BlendArea(Rect{area.left, area.top + 1, area.left + 1, area.bottom - 1}, pen);
    target.BlendArea(Rect{area.right - 1, area.top + 1, area.right, area.bottom - 1}, pen);
}

void AddBody(const std::vector<std::string> &said, std::vector<DumpLine> &lines) {
    for (const std::string &line : said)
        lines.push_back(DumpLine{DumpPart::Body, line});
}

// ---- drawing

void Draw(const layout::Fill &e, Painter &p) {
    p.target.Fill(e.area, e.color);
}

void Draw(const layout::Shade &e, Painter &p) {
    p.target.BlendArea(e.area, e.color);
}

void Draw(const layout::Gradient &e, Painter &p) {
    look::Gradient(p.target, e.area, e.top, e.bottom);
}

void Draw(const layout::RoundedBox &e, Painter &p) {
    FillRoundedRect(p.target, e.left, e.top, e.right, e.bottom, e.radius, e.color);
}

void Draw(const layout::Label &e, Painter &p) {
    // The room runs from x to the clip's right edge; a label starting beyond that edge gets 0
    // instead of a negative width.
    std::u16string shown = p.text.Fit(e.text, e.font, std::max(0, e.clip.right - e.x));
    p.text.DrawLine(p.target, e.x, e.top, shown, e.font, e.color, e.clip);
}

void Draw(const layout::Header &e, Painter &p) {
    look::PaintHeader(p.target, p.text, e.area, e.has_icon, e.icon.get(), e.title, e.second,
                      e.font);
}

void Draw(const layout::SoftKeys &e, Painter &p) {
    look::PaintSoftKeys(p.target, p.text, e.labels);
}

void Draw(const layout::MenuRow &e, Painter &p) {
    Bitmap &target = p.target;
    FirmwareText &text = p.text;
    const Rect &area = e.area;
    const int top = area.top;
    const int row_height = area.height();
    if (e.selected)
        look::Gradient(target, area, MakePixel(64, 134, 216), look::kSelection);
    else
        target.Fill(Rect{area.left + 4, area.bottom - 1, area.right - 4, area.bottom},
                    look::kSeparator);
    int x = area.left + 5;
    if (e.shows_icon) {
        // Keeps at least two pixels free above and below: with an icon_side of 24, a row 20 high
        // gives a side of 16, placed 2 down.
        int side = std::min(look::SizesOf(text).icon_side, row_height - 4);
        look::PaintIcon(target, e.icon.get(), x, top + (row_height - side) / 2, side);
        // The text moves right even when the icon pointer is null, so the texts of a menu that
        // shows icons line up.
        x += side + 6;
    }
    Pixel ink = e.selected ? look::kSelectionInk : look::kInk;
    Pixel muted = e.selected ? MakePixel(220, 232, 248) : look::kMutedInk;
    int room = std::max(0, area.right - 4 - x);
    if (e.two_lines) {
        int first_height = text.LineHeight(e.font);
        int second_height = text.LineHeight(look::kSecondLineFont);
        // Centres the two lines as one block: in a row 40 high with lines of 18 and 14, the first
        // starts 4 down and the second 22 down.
        int first_top = top + (row_height - first_height - second_height) / 2;
        text.DrawLine(target, x, first_top, text.Fit(e.first, e.font, room), e.font, ink, area);
        text.DrawLine(target, x, first_top + first_height,
                      text.Fit(e.second, look::kSecondLineFont, room), look::kSecondLineFont, muted,
                      area);
    } else {
        int line_top = top + (row_height - text.LineHeight(e.font)) / 2;
        text.DrawLine(target, x, line_top, text.Fit(e.first, e.font, room), e.font, ink, area);
    }
}

void Draw(const layout::DialogField &e, Painter &p) {
    Bitmap &target = p.target;
    FirmwareText &text = p.text;
    const Rect &field = e.field;
    const Rect &area = e.clip;
    Pixel ink = e.type == EDIT_TYPE_CAPTION ? look::kMutedInk : look::kInk;
    int text_left = field.left;
    int text_top = field.top;
    if (e.type == EDIT_TYPE_TEXT || e.type == EDIT_TYPE_ENTRY) {
        Pixel border = e.focused ? look::kFieldFocus : look::kFieldBorder;
        Pixel paper = e.type == EDIT_TYPE_ENTRY
                          ? (e.focused ? MakePixel(222, 234, 250) : MakePixel(236, 240, 246))
                          : look::kFieldPaper;
        // The border is a full fill that the paper then covers but for the inset, so the order
        // matters; focus widens the visible edge from one pixel to two.
        target.Fill(field.Intersect(area), border);
        int inset = e.focused ? 2 : 1;
        target.Fill(
            Rect{field.left + inset, field.top + inset, field.right - inset, field.bottom - inset}
                .Intersect(area),
            paper);
        text_left += look::kFieldPadding;
        text_top += look::kFieldPadding;
        if (e.type == EDIT_TYPE_ENTRY)
            ink = look::kSelection;
    }
    // Must come before the lines are drawn, as it fills the whole field and would cover them.
    if (e.alignment == 3)
        target.Fill(field.Intersect(area), MakePixel(222, 230, 242));
    // Each line as tall as it is (pictures make it taller); line_tops[l] is where line l starts.
    std::vector<int> line_tops;
    int line_top = text_top;
    for (const std::u16string &piece : e.lines) {
        line_tops.push_back(line_top);
        int x = text_left;
        // Centring uses the full width of the field, not the padded width: a piece 60 wide in a
        // field 100 wide starts 20 from its left edge.
        if (e.alignment == 2 || e.alignment == 3)
            x = field.left + (field.width() - text.Width(piece, e.font)) / 2;
        text.DrawLine(target, x, line_top, piece, e.font, ink, area);
        line_top += text.LineHeight(piece, e.font);
    }
    if (e.focused && e.editable && !line_tops.empty()) {
        // The cursor: after the characters before it, as the lines break them.
        int cursor = std::clamp(e.cursor, 0, static_cast<int>(e.text.size()));
        // Wrapping just the text before the cursor finds its place: the number of lines gives the
        // row and the width of the last one the distance from the left. Both uses need Wrap to
        // return at least one line, even for an empty prefix.
        std::vector<std::u16string> before =
            text.Wrap(e.text.substr(0, static_cast<size_t>(cursor)), e.font, e.inner_width);
        // The prefix may break into more lines than the field holds; the cursor then stays on the
        // last line, which keeps the index inside line_tops and e.lines.
        size_t row = std::min(before.size(), line_tops.size()) - 1;
        int x = text_left + text.Width(before.back(), e.font);
        int row_top = line_tops[row];
        int row_bottom = row_top + text.LineHeight(e.lines[row], e.font);
        target.Fill(Rect{x, row_top + 1, x + 1, row_bottom - 1}.Intersect(area), look::kInk);
    }
}

void Draw(const layout::MessageText &e, Painter &p) {
    for (const layout::Label &line : e.lines)
        Draw(line, p);
}

void Draw(const layout::Pixels &e, Painter &p) {
    if (e.picture)
        p.target.CopyArea(*e.picture, p.target.bounds());
}

// A picture that could not be read draws nothing, yet Describe still lists it as unreadable.
void Draw(const layout::Picture &e, Painter &p) {
    if (e.picture)
        p.target.Draw(*e.picture, e.x, e.y);
}

void Draw(const layout::CanvasArea &e, Painter &p) {
    if (e.background)
        p.target.CopyArea(*e.background, e.area);
}

// The brush goes first over the whole area, edges included, so a translucent pen is blended on top
// of the brush colour.
void Draw(const layout::DrawnRect &e, Painter &p) {
    if (e.brush)
        p.target.BlendArea(e.area, *e.brush);
    if (e.pen)
        Outline(p.target, e.area, *e.pen);
}

void Draw(const layout::DrawnLine &e, Painter &p) {
    int x = e.x, y = e.y;
    // Bresenham: every pixel of the line once, both ends included.
    int dx = std::abs(e.x2 - x), sx = x < e.x2 ? 1 : -1;
    // dy is kept negative, so error can hold the balance of both axes in one number. From (0,0) to
    // (4,2), dx is 4, dy is -2 and error starts at 2; the pixels are (0,0), (1,1), (2,1), (3,2)
    // and (4,2).
    int dy = -std::abs(e.y2 - y), sy = y < e.y2 ? 1 : -1;
    int error = dx + dy;
    // With ends within kFarthestDrawn of zero, a line has at most 2 * 65536 + 1 pixels, which this
    // bound covers; farther ends are cut off instead of walked at length.
    for (int steps = 0; steps <= 2 * kFarthestDrawn + 2; ++steps) {
        p.target.Blend(x, y, e.pen);
        if (x == e.x2 && y == e.y2)
            break;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

void Draw(const layout::DrawnFrame &e, Painter &p) {
    Bitmap &target = p.target;
    const float radius = e.radius;
    float left = static_cast<float>(e.area.left), top = static_cast<float>(e.area.top);
    float right = static_cast<float>(e.area.right), bottom = static_cast<float>(e.area.bottom);
    if (e.pen && e.brush) {
        // The pen's shape is filled whole and the brush's shape, one pixel smaller on each side,
        // is laid on it. Its radius shrinks by one too, so the rim keeps an even width, and stops
        // at 0.
        FillRoundedRect(target, left, top, right, bottom, radius, *e.pen);
        FillRoundedRect(target, left + 1, top + 1, right - 1, bottom - 1,
                        std::max(radius - 1, 0.0f), *e.brush);
    } else if (e.brush) {
        FillRoundedRect(target, left, top, right, bottom, radius, *e.brush);
    } else if (e.pen) {
        // The outline alone: the straight edges and a quarter circle at each corner.
        Pixel color = *e.pen;
        // Strokes one pixel wide run through pixel centres: an area from 10 to 20 has its outer
        // columns centred at 10.5 and 19.5.
        float l = left + 0.5f, t = top + 0.5f, r = right - 0.5f, b = bottom - 0.5f;
        StrokeLine(target, {l + radius, t}, {r - radius, t}, 1, color);
        StrokeLine(target, {l + radius, b}, {r - radius, b}, 1, color);
        StrokeLine(target, {l, t + radius}, {l, b - radius}, 1, color);
        StrokeLine(target, {r, t + radius}, {r, b - radius}, 1, color);
        const Point centres[] = {{l + radius, t + radius},
                                 {r - radius, t + radius},
                                 {r - radius, b - radius},
                                 {l + radius, b - radius}};
        for (int corner = 0; corner < 4; ++corner)
            for (int step = 0; step < 6; ++step) {
                // Angles grow clockwise on the screen, as y points down. Corner 0 turns from pi
                // (left) to 1.5 pi (up), and each later corner starts where the one before it
                // ended, matching the order of centres. Six steps of 15 degrees make the quarter
                // circle.
                float a0 = 3.14159f * (1.0f + corner * 0.5f + step / 12.0f);
                float a1 = 3.14159f * (1.0f + corner * 0.5f + (step + 1) / 12.0f);
                Point c = centres[corner];
                StrokeLine(target, {c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)},
                           {c.x + radius * std::cos(a1), c.y + radius * std::sin(a1)}, 1, color);
            }
    }
}

void Draw(const layout::DrawnText &e, Painter &p) {
    int top = e.area.top;
    for (const std::u16string &piece : p.text.Wrap(e.text, e.font, e.area.width())) {
        // A line that starts inside the area but ends below it is still drawn, cut by the clip;
        // lines starting at or past the bottom are left out.
        if (top >= e.area.bottom)
            break;
        int line = p.text.LineHeight(piece, e.font);
        int width = p.text.Width(piece, e.font);
        int left = e.attribute == 2   ? e.area.left + (e.area.width() - width) / 2
                   : e.attribute == 4 ? e.area.right - width
                                      : e.area.left;
        // The brush covers just the width of this line, whereas DrawnTextLine paints its whole
        // area.
        if (e.brush)
            p.target.BlendArea(Rect{left, top, left + width, top + line}.Intersect(e.area),
                               *e.brush);
        p.text.DrawLine(p.target, left, top, piece, e.font, e.ink, e.area);
        top += line;
    }
}

void Draw(const layout::DrawnTextLine &e, Painter &p) {
    if (e.brush)
        p.target.BlendArea(e.area, *e.brush);
    p.text.DrawLine(p.target, e.area.left - e.shift, e.area.top, e.text, e.font, e.ink, e.area);
}

// ---- what the dump says

void Describe(const layout::Label &e, std::vector<DumpLine> &lines) {
    // An element type without its own Describe falls to the empty template below and compiles
    // without complaint, so a new type that should appear in the dump needs an overload here.
    if (e.dump)
        lines.push_back(*e.dump);
}

void Describe(const layout::Header &e, std::vector<DumpLine> &lines) {
    lines.push_back(DumpLine{DumpPart::Head, e.dump});
}

void Describe(const layout::SoftKeys &e, std::vector<DumpLine> &lines) {
    lines.push_back(DumpLine{DumpPart::Foot, SoftKeyDumpLine(e.labels)});
}

void Describe(const layout::MenuRow &e, std::vector<DumpLine> &lines) {
    lines.push_back(DumpLine{DumpPart::Body, e.dump});
}

void Describe(const layout::DialogField &e, std::vector<DumpLine> &lines) {
    AddBody(e.dump, lines);
}

void Describe(const layout::MessageText &e, std::vector<DumpLine> &lines) {
    AddBody(e.dump, lines);
}

void Describe(const layout::Pixels &e, std::vector<DumpLine> &lines) {
    lines.insert(lines.end(), e.shows.begin(), e.shows.end());
}

// Gives "image 3,4 16x16 path", or "image 3,4 unreadable path" when the picture is null. The path
// is dereferenced unchecked and must not be null.
void Describe(const layout::Picture &e, std::vector<DumpLine> &lines) {
    std::string line = "image ";
    line += std::to_string(e.x);
    line += ",";
    line += std::to_string(e.y);
    line += " ";
    if (e.picture) {
        line += std::to_string(e.picture->width());
        line += "x";
        line += std::to_string(e.picture->height());
    } else {
        line += "unreadable";
    }
    line += " ";
    line += CharsetToUtf8(*e.path);
    lines.push_back(DumpLine{DumpPart::Body, std::move(line)});
}

void Describe(const layout::DrawnText &e, std::vector<DumpLine> &lines) {
    AddBody(e.dump, lines);
}

void Describe(const layout::DrawnTextLine &e, std::vector<DumpLine> &lines) {
    AddBody(e.dump, lines);
}

// Shapes say nothing.
template <typename Element> void Describe(const Element &, std::vector<DumpLine> &) {}

// ---- where programs drew, for what a patch of background hides

Rect Extent(const layout::Picture &e) {
    // A picture that could not be read has an extent of no width and height at its position.
    int width = e.picture ? e.picture->width() : 0;
    int height = e.picture ? e.picture->height() : 0;
    return Rect{e.x, e.y, e.x + width, e.y + height};
}
Rect Extent(const layout::CanvasArea &e) {
    return e.area;
}
Rect Extent(const layout::DrawnRect &e) {
    return e.area;
}
// The ends may come in either order and are both drawn, hence the + 1 for the exclusive edges:
// (5,2) to (1,2) gives left 1, top 2, right 6, bottom 3.
Rect Extent(const layout::DrawnLine &e) {
    return Rect{std::min(e.x, e.x2), std::min(e.y, e.y2), std::max(e.x, e.x2) + 1,
                std::max(e.y, e.y2) + 1};
}
Rect Extent(const layout::DrawnFrame &e) {
    // Smoothed edges may reach a pixel past the corners.
    return Rect{e.area.left - 1, e.area.top - 1, e.area.right + 1, e.area.bottom + 1};
}
// Draw clips the text and the brush to the area, so the area bounds the pixels even when the text
// is longer.
Rect Extent(const layout::DrawnText &e) {
    return e.area;
}
Rect Extent(const layout::DrawnTextLine &e) {
    return e.area;
}
// The firmware's own elements are never dropped.
template <typename Element> std::optional<Rect> DrawnExtent(const Element &e) {
    // Whether a type has an Extent is settled at compile time, and its overload must be declared
    // above this template. Without one, the element silently counts as the firmware's own and
    // patches leave it in place.
    if constexpr (requires { Extent(e); })
        return Extent(e);
    else
        return std::nullopt;
}

} // namespace

// Returns at least one line: empty content gives one empty piece to dump, and a trailing line feed
// adds a last empty piece.
std::vector<std::string> TextDumpLines(FirmwareText &text, const std::u16string &content) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t end = content.find(u'\n', start);
        lines.push_back(text.Dump(content.substr(
            start, end == std::u16string::npos ? std::u16string::npos : end - start)));
        if (end == std::u16string::npos)
            return lines;
        start = end + 1;
    }
}

std::vector<std::string> DialogFieldDump(FirmwareText &text, const std::u16string &content,
                                         bool focused, bool editable, int cursor) {
    // The cursor shows as a bar.
    std::u16string shown = content;
    // The bar goes in before the text is split, so it lands on the right line: "ab\ncd" with the
    // cursor at 3 gives "> ab" and "  |cd". The clamp keeps insert from throwing on a cursor
    // outside the text.
    if (focused && editable)
        shown.insert(static_cast<size_t>(std::clamp(cursor, 0, static_cast<int>(content.size()))),
                     u"|");
    std::vector<std::string> lines = TextDumpLines(text, shown);
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i] = (i == 0 && focused ? "> " : "  ") + lines[i];
    return lines;
}

// Stands outside the class because the member Layout::Draw would hide the free Draw overloads from
// an unqualified call.
void DrawElement(const LayoutElement &element, Painter &painter) {
    std::visit([&](const auto &e) { Draw(e, painter); }, element);
}

Layout::Layout(Layout &&other) noexcept
    : elements_(std::move(other.elements_)), dropped_(other.dropped_),
      checked_patch_(other.checked_patch_), checked_end_(other.checked_end_),
      checked_screen_(other.checked_screen_) {
    // The source must be reset as a whole: with an empty vector and a dropped_ still above 0,
    // size() would wrap around to a huge number. checked_end_ can stay, since it means nothing
    // while checked_patch_ is npos.
    other.elements_.clear();
    other.dropped_ = 0;
    other.checked_patch_ = std::string::npos;
}

Layout &Layout::operator=(Layout &&other) noexcept {
    // Without this test, assigning a layout to itself would end in clearing its own elements.
    if (this != &other) {
        elements_ = std::move(other.elements_);
        dropped_ = other.dropped_;
        checked_patch_ = other.checked_patch_;
        checked_end_ = other.checked_end_;
        checked_screen_ = other.checked_screen_;
        other.elements_.clear();
        other.dropped_ = 0;
        other.checked_patch_ = std::string::npos;
    }
    return *this;
}

// Bitmaps compare by pointer, so two layouts holding separate copies of the same pixels are
// unequal; picture paths compare by their text.
bool Layout::operator==(const Layout &other) const {
    return std::ranges::equal(elements(), other.elements());
}

void Layout::Draw(Painter &painter) const {
    for (const LayoutElement &element : elements())
        DrawElement(element, painter);
}

void Layout::EraseDropped() {
    // With five elements, two dropped and checked_end_ at 5, three stay and checked_end_ falls to
    // 3. The next one added makes size() 4, so PutBackAgain looks again instead of trusting the
    // old range.
    elements_.erase(elements_.end() - static_cast<std::ptrdiff_t>(dropped_), elements_.end());
    dropped_ = 0;
    // What is added from here on was not looked at.
    checked_end_ = std::min(checked_end_, elements_.size());
    if (checked_patch_ != std::string::npos && checked_patch_ >= elements_.size())
        checked_patch_ = std::string::npos;
}

void Layout::Append(LayoutElement &&element) {
    // elements_[size()] is the first dropped element, which is why dropped_ must be above 0 before
    // it is read. Lowering dropped_ restores it in place and keeps those after it ready, so a
    // sequence drawn again in the same order comes back piece by piece; the first difference
    // discards the rest.
    if (dropped_ > 0 && elements_[size()] == element) {
        --dropped_;
        return;
    }
    EraseDropped();
    elements_.push_back(std::move(element));
}

namespace {
// What an element paints over whatever lay there, as its Draw above does; nothing for the rest.
std::optional<Rect> PaintedOver(const layout::Fill &e, const Rect &, const FirmwareText &) {
    // Shade and RoundedBox have no overload of their own, as one blends with what lies below and
    // the other leaves its corners bare.
    return e.area;
}
std::optional<Rect> PaintedOver(const layout::Gradient &e, const Rect &, const FirmwareText &) {
    return e.area;
}
std::optional<Rect> PaintedOver(const layout::Header &e, const Rect &, const FirmwareText &) {
    return e.area;
}
std::optional<Rect> PaintedOver(const layout::SoftKeys &, const Rect &screen,
                                const FirmwareText &text) {
    // The element holds no area, so the bar is worked out from the screen and the fonts.
    return look::SoftKeyBar(screen, text);
}
std::optional<Rect> PaintedOver(const layout::Pixels &e, const Rect &screen, const FirmwareText &) {
    // Bitmap::CopyArea copies nothing from a picture of another size.
    if (e.picture && e.picture->bounds() == screen)
        return screen;
    return std::nullopt;
}
template <typename Element>
std::optional<Rect> PaintedOver(const Element &, const Rect &, const FirmwareText &) {
    // CanvasArea also ends here although it copies pixels: a later patch can drop it, so its cover
    // may not last.
    return std::nullopt;
}
} // namespace

void Layout::AddPaintedOver(const Rect &screen, const FirmwareText &text,
                            std::vector<Rect> &areas) const {
    for (const LayoutElement &element : elements()) {
        std::optional<Rect> area =
            std::visit([&](const auto &e) { return PaintedOver(e, screen, text); }, element);
        // Areas are cut to the screen and added to what the caller's vector already holds;
        // overlapping ones are not merged.
        if (area && !area->Intersect(screen).empty())
            areas.push_back(area->Intersect(screen));
    }
}

namespace {
// Whether what a program drew lies wholly beneath the area, on a screen of that size.
bool Beneath(const LayoutElement &earlier, const Rect &hidden, const Rect &screen) {
    // The icon over its patch, asked about after every message: without the visit.
    if (const auto *picture = std::get_if<layout::Picture>(&earlier))
        return hidden.Contains(Extent(*picture).Intersect(screen));
    // The firmware's own elements have no extent, so they are not beneath any patch.
    std::optional<Rect> extent = std::visit([](const auto &e) { return DrawnExtent(e); }, earlier);
    return extent && hidden.Contains(extent->Intersect(screen));
}
} // namespace

bool Layout::PutBackLooking(const std::shared_ptr<const Bitmap> &background, const Rect &area,
                            const Rect &screen) {
    auto same_patch = [&](size_t i) { return SamePatch(elements_[i], background, area); };
    auto beneath = [&](const LayoutElement &earlier) { return Beneath(earlier, area, screen); };
    // Walks back from the end to the latest equal patch. With header, patch and icon, the icon is
    // beneath, the patch is found at index 1, and dropped_ becomes 1. An element that sticks out
    // on the way ends the search, since dropping the tail would lose it.
    for (size_t i = size(); i-- > 0;) {
        if (same_patch(i)) {
            // What lies before the patch is looked at once for as long as it stays.
            if (checked_patch_ != i || !(checked_screen_ == screen)) {
                auto kept = elements_.begin() + static_cast<std::ptrdiff_t>(i);
                // An element hidden before the patch would have to be taken out of the middle,
                // which marking a tail as dropped cannot do; false sends AddOver to its erasing
                // path.
                if (std::any_of(elements_.begin(), kept, beneath))
                    return false;
                checked_patch_ = i;
                checked_screen_ = screen;
            }
            // Has to come before dropped_ changes, because size() depends on it: the range covers
            // the elements just looked at, including those about to be dropped.
            checked_end_ = size();
            // Counts from the full vector, so elements dropped earlier stay in the tail: with five
            // elements, one already dropped and the patch at index 1, dropped_ becomes 3.
            dropped_ = elements_.size() - (i + 1);
            return true;
        }
        if (!beneath(elements_[i]))
            return false;
    }
    return false;
}

void Layout::AddOver(LayoutElement &&element, const Rect &screen) {
    const auto *patch = std::get_if<layout::CanvasArea>(&element);
    if (patch == nullptr) {
        Append(std::move(element));
        return;
    }
    if (PutBackAgain(patch->background, patch->area, screen))
        return;
    // Goes before the erasing below, which may remove any of the elements and would leave dropped_
    // counting the wrong ones.
    EraseDropped();
    // This refers into element itself, so element may be moved from only after the last use of
    // hidden.
    const Rect &hidden = patch->area;
    std::erase_if(elements_,
                  [&](const LayoutElement &earlier) { return Beneath(earlier, hidden, screen); });
    // Erasing from the middle shifts the indices, so the remembered patch no longer holds; the
    // next PutBackAgain looks once and remembers the new place.
    checked_patch_ = std::string::npos;
    elements_.push_back(std::move(element));
}

void Layout::PushPicture(const std::shared_ptr<const std::string> &path, int x, int y,
                         const std::shared_ptr<const Bitmap> &picture) {
    // Reached when the picture is not the first dropped element, so the dropped tail must go
    // before anything is added behind it.
    EraseDropped();
    elements_.push_back(layout::Picture{path, x, y, picture});
}

void Layout::Flatten(std::shared_ptr<const Bitmap> picture) {
    // Has to be read before the elements are cleared. A later patch cannot drop a Pixels element,
    // so the lines kept in it stay in the dump.
    std::vector<DumpLine> shows = DumpLines();
    elements_.clear();
    dropped_ = 0;
    checked_patch_ = std::string::npos;
    elements_.push_back(layout::Pixels{std::move(picture), std::move(shows)});
}

std::vector<DumpLine> Layout::DumpLines() const {
    // The same picture drawn again at the same place is still one picture on the screen: it is
    // listed where it was drawn last.
    std::set<std::tuple<std::string, int, int>> later_pictures;
    std::vector<bool> listed(size(), true);
    // Going backwards, the first sight of a path and place is its last drawing: the same icon at
    // indices 2 and 7 is listed for 7, and emplace reports false for 2. The bitmap is not part of
    // the key.
    for (size_t i = size(); i-- > 0;)
        if (const auto *picture = std::get_if<layout::Picture>(&elements_[i]))
            listed[i] = later_pictures.emplace(*picture->path, picture->x, picture->y).second;
    std::vector<DumpLine> lines;
    for (size_t i = 0; i < size(); ++i)
        if (listed[i])
            std::visit([&](const auto &e) { Describe(e, lines); }, elements_[i]);
    return lines;
}

std::vector<std::string> Layout::Dump() const {
    std::vector<DumpLine> lines = DumpLines();
    std::vector<std::string> dump;
    dump.reserve(lines.size());
    // One pass per part puts the soft keys last even if they were laid out early, and keeps the
    // order within a part. A line belongs to one part, so its text is moved out just once.
    for (DumpPart part : {DumpPart::Head, DumpPart::Body, DumpPart::Foot})
        for (DumpLine &line : lines)
            if (line.part == part)
                dump.push_back(std::move(line.text));
    return dump;
}

} // namespace phone
