// What a GUI shows, laid out once after its program's hooks have run: the shapes, texts and
// pictures in drawing order, each with what the text dump says of it. The framebuffer is drawn
// from layouts and the text dump is read from them, so the two never differ, and neither drawing
// nor reading them calls program code. What the dump says of a text is written as the text is
// laid out (FirmwareText::Dump, which names the pictures a program installed for inline text),
// so that reading it later touches nothing of the program's.
#pragma once

#include "phone/gui/look.h"
#include "phone/screen/bitmap.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace phone {

class FirmwareText;

// Where a line stands in the text dump: the header, a line per visible thing, the soft keys.
enum class DumpPart { Head, Body, Foot };

struct DumpLine {
    DumpPart part;
    std::string text;
    bool operator==(const DumpLine &) const = default;
};

// What drawing needs besides the layout: the pixels and the fonts.
struct Painter {
    Bitmap &target;
    FirmwareText &text;
};

namespace layout {

// ---- shapes and texts of the firmware's own GUIs

struct Fill {
    Rect area;
    Pixel color;
    bool operator==(const Fill &) const = default;
};

// A colour laid over the area by its alpha (the shade under a popup).
struct Shade {
    Rect area;
    Pixel color;
    bool operator==(const Shade &) const = default;
};

struct Gradient {
    Rect area;
    Pixel top;
    Pixel bottom;
    bool operator==(const Gradient &) const = default;
};

struct RoundedBox {
    float left;
    float top;
    float right;
    float bottom;
    float radius;
    Pixel color;
    bool operator==(const RoundedBox &) const = default;
};

// One line of text with its top at `top`, clipped; in the dump only when it has a `dump` line.
struct Label {
    int x;
    int top;
    std::u16string text;
    int font;
    Pixel color;
    Rect clip;
    std::optional<DumpLine> dump;
    bool operator==(const Label &) const = default;
};

// A header band; the dump's first line is its title.
struct Header {
    Rect area;
    bool has_icon;
    std::shared_ptr<const Bitmap> icon;
    std::u16string title;
    std::u16string second;
    int font;
    std::string dump;
    bool operator==(const Header &) const = default;
};

struct SoftKeys {
    SoftKeyLabels labels;
    bool operator==(const SoftKeys &) const = default;
};

// A menu item: one or two lines, an icon when the menu shows them, the cursor's band.
struct MenuRow {
    Rect area;
    bool selected;
    bool shows_icon;
    std::shared_ptr<const Bitmap> icon;
    bool two_lines;
    int font;
    std::u16string first;
    std::u16string second;
    std::string dump; // "> first | second", the cursor's row marked
    bool operator==(const MenuRow &) const = default;
};

// A control of an input dialog: its box (for texts and entries), its lines as they break, and
// the cursor when it is the focused editable text.
struct DialogField {
    Rect field;
    Rect clip;
    int type;
    bool focused;
    bool editable;
    int alignment;
    int font;
    int inner_width; // what the lines break at, for the cursor
    std::vector<std::u16string> lines;
    std::u16string text;
    int cursor;
    std::vector<std::string> dump; // see DialogFieldDump
    bool operator==(const DialogField &) const = default;
};

// A message box's text: the lines that fit in the box; the dump holds the whole text.
struct MessageText {
    std::vector<Label> lines;
    std::vector<std::string> dump;
    bool operator==(const MessageText &) const = default;
};

// A whole screen of pixels made beforehand (the idle screen's picture), with what it shows.
struct Pixels {
    std::shared_ptr<const Bitmap> picture;
    std::vector<DumpLine> shows;
    bool operator==(const Pixels &) const = default;
};

// ---- what programs draw (see the drawing services)

// The path is shared with the screen's answer for it (see Screen::LookUpPicture): a program
// drawing its icon after every message copies no text.
struct Picture {
    std::shared_ptr<const std::string> path; // 8-bit phone path, never null
    int x;
    int y;
    std::shared_ptr<const Bitmap> picture; // null: it could not be read
    bool operator==(const Picture &other) const;
};
inline bool SamePicture(const Picture &drawn, const std::shared_ptr<const std::string> &path, int x,
                        int y, const std::shared_ptr<const Bitmap> &picture) {
    return drawn.x == x && drawn.y == y && drawn.picture == picture &&
           (drawn.path == path || *drawn.path == *path);
}
inline bool Picture::operator==(const Picture &other) const {
    return SamePicture(*this, other.path, other.x, other.y, other.picture);
}

// A canvas's background put back over the area (already inside the screen).
struct CanvasArea {
    std::shared_ptr<const Bitmap> background;
    Rect area;
    bool operator==(const CanvasArea &) const = default;
};

struct DrawnRect {
    Rect area;
    std::optional<Pixel> pen;
    std::optional<Pixel> brush;
    bool operator==(const DrawnRect &) const = default;
};

struct DrawnLine {
    int x;
    int y;
    int x2;
    int y2;
    Pixel pen;
    bool operator==(const DrawnLine &) const = default;
};

struct DrawnFrame {
    Rect area;
    float radius; // above 0
    std::optional<Pixel> pen;
    std::optional<Pixel> brush;
    bool operator==(const DrawnFrame &) const = default;
};

// A text broken into lines within the area; attribute 2 centres, 4 aligns right.
struct DrawnText {
    std::u16string text;
    Rect area;
    int font;
    int attribute;
    Pixel ink;
    std::optional<Pixel> brush;
    std::vector<std::string> dump;
    bool operator==(const DrawnText &) const = default;
};

// A text on one line within the area, shifted left by `shift` pixels.
struct DrawnTextLine {
    std::u16string text;
    Rect area;
    int shift;
    int font;
    Pixel ink;
    std::optional<Pixel> brush;
    std::vector<std::string> dump;
    bool operator==(const DrawnTextLine &) const = default;
};

} // namespace layout

using LayoutElement =
    std::variant<layout::Fill, layout::Shade, layout::Gradient, layout::RoundedBox, layout::Label,
                 layout::Header, layout::SoftKeys, layout::MenuRow, layout::DialogField,
                 layout::MessageText, layout::Pixels, layout::Picture, layout::CanvasArea,
                 layout::DrawnRect, layout::DrawnLine, layout::DrawnFrame, layout::DrawnText,
                 layout::DrawnTextLine>;

class Layout {
  public:
    Layout() = default;
    Layout(const Layout &) = default;
    Layout &operator=(const Layout &) = default;
    // A layout moved from is empty, with nothing dropped or checked.
    Layout(Layout &&other) noexcept;
    Layout &operator=(Layout &&other) noexcept;

    void Add(LayoutElement element) { Append(std::move(element)); }
    // Adds what a program drew over the layout once it was shown on a screen of that size. A
    // patch of background drops what programs drew entirely beneath it: its pixels are gone, and
    // so is its line in the dump.
    void AddOver(LayoutElement &&element, const Rect &screen);
    // A program that puts the same patch back to draw its icon again after every message finds
    // it there, with only what it hides drawn after it. Dropping what it hides then leaves the
    // layout as adding the patch over it would, without taking it apart and making it anew: done
    // and true, unless something before it lies beneath it too (laid out, not drawn over).
    // Inline: the patch found where it was last time, with nothing added after it since that was
    // not looked at (what lies around it is as it was then), costs only this check.
    bool PutBackAgain(const std::shared_ptr<const Bitmap> &background, const Rect &area,
                      const Rect &screen) {
        size_t checked = checked_patch_;
        if (checked < size() && size() <= checked_end_ && checked_screen_ == screen &&
            SamePatch(elements_[checked], background, area)) {
            dropped_ = elements_.size() - (checked + 1);
            return true;
        }
        return PutBackLooking(background, area, screen);
    }
    // Adds layout::Picture{path, x, y, picture} over the layout, as AddOver does; the icon that
    // the patch put back again dropped comes back as it was, without a copy of it. Inline: the
    // icon comes back after every message.
    void AddPictureOver(const std::shared_ptr<const std::string> &path, int x, int y,
                        const std::shared_ptr<const Bitmap> &picture) {
        if (!PictureComesBack(path, x, y, picture))
            PushPicture(path, x, y, picture);
    }
    // Replaces everything by one picture of it, keeping what the dump says: for a layout that
    // programs keep drawing over without ever laying it out again.
    void Flatten(std::shared_ptr<const Bitmap> picture);

    std::span<const LayoutElement> elements() const { return {elements_.data(), size()}; }
    size_t size() const { return elements_.size() - dropped_; }
    bool empty() const { return size() == 0; }

    void Draw(Painter &painter) const;
    // Adds the areas that drawing the layout paints over whatever lay there, on a screen of that
    // size: those of the firmware's own shapes, which nothing drawn over the layout drops.
    void AddPaintedOver(const Rect &screen, const FirmwareText &text,
                        std::vector<Rect> &areas) const;
    // The text dump: the header lines, then a line per visible thing, then the soft keys.
    std::vector<std::string> Dump() const;
    std::vector<DumpLine> DumpLines() const;

    // By what the layout holds; what it dropped or has checked already is no part of it.
    bool operator==(const Layout &other) const;

  private:
    // Adds at the end: the element dropped first comes back when it is the same, else what was
    // dropped goes for good.
    void Append(LayoutElement &&element);
    // What was dropped goes for good.
    void EraseDropped();
    static bool SamePatch(const LayoutElement &element,
                          const std::shared_ptr<const Bitmap> &background, const Rect &area) {
        const auto *patch = std::get_if<layout::CanvasArea>(&element);
        return patch != nullptr && patch->background == background && patch->area == area;
    }
    // The part of AddPictureOver that brings the icon back: true when it did.
    bool PictureComesBack(const std::shared_ptr<const std::string> &path, int x, int y,
                          const std::shared_ptr<const Bitmap> &picture) {
        if (dropped_ == 0)
            return false;
        auto *dropped = std::get_if<layout::Picture>(&elements_[size()]);
        if (dropped == nullptr || !layout::SamePicture(*dropped, path, x, y, picture))
            return false;
        // The same text kept anew (the screen looked the path up afresh): shared from now on, so
        // that the next time compares no text.
        if (dropped->path != path)
            dropped->path = path;
        --dropped_;
        return true;
    }
    // The rest of it: what was dropped goes, the picture is added.
    void PushPicture(const std::shared_ptr<const std::string> &path, int x, int y,
                     const std::shared_ptr<const Bitmap> &picture);
    // PutBackAgain when what lies around the patch must be looked at.
    bool PutBackLooking(const std::shared_ptr<const Bitmap> &background, const Rect &area,
                        const Rect &screen);

    // The layout is elements_ but the last `dropped_`: what a patch put back again dropped, kept
    // until something else is added, so that the same drawn again over the patch (the icon
    // after every message) comes back without being made anew.
    std::vector<LayoutElement> elements_;
    size_t dropped_ = 0;
    // What PutBackAgain found of a patch, on `checked_screen_`: nothing before the patch at
    // index `checked_patch_` (npos: none) lies beneath it, and everything after it up to
    // `checked_end_` does, none of it a patch of the same background and area. It holds while
    // those elements stay as they are: elements are only added at the end, or erased.
    size_t checked_patch_ = std::string::npos;
    size_t checked_end_ = 0;
    Rect checked_screen_{};
};

// Draws one element, as a layout draws it.
void DrawElement(const LayoutElement &element, Painter &painter);

// What the dump says of a text: a line per line feed.
std::vector<std::string> TextDumpLines(FirmwareText &text, const std::u16string &content);
// What the dump says of a dialog's control: a line per line of its text, the first marked when
// the control has the focus, the cursor a bar in a focused editable text.
std::vector<std::string> DialogFieldDump(FirmwareText &text, const std::u16string &content,
                                         bool focused, bool editable, int cursor);

} // namespace phone
