/*
 * Shows one file as a full-screen layout: a centred picture, wrapped text, or a few lines of facts
 * about it. LayOut rebuilds everything from the stored path, text and picture, and while doing so
 * measures how many lines exist and how many fit. HandleKey scrolls with these measurements, so a
 * layout must have run before keys can move the text.
 */
#include "phone/apps/file_viewer.h"

#include "phone/gui/display.h"
#include "phone/gui/gui_controller.h"
#include "phone/screen/firmware_text.h"
#include "phone/text/charset.h"

#include <algorithm>

namespace phone {

namespace {

constexpr int kTextFont = 1;
constexpr int kMargin = 4;

// Takes what follows the last backslash; a path without one is used whole, and one that ends in a
// backslash gives an empty name.
std::u16string NameOf(const std::string &path) {
    size_t slash = path.rfind('\\');
    return CharsetToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

FileViewer::FileViewer(GuiController &controller, FileKind kind, std::string path,
                       std::u16string text, std::shared_ptr<const Bitmap> picture, uint32_t size)
    // The phone's own screen: no process owns it, so none is told when it goes.
    : Gui(0, controller), kind_(kind), path_(std::move(path)), text_(std::move(text)),
      picture_(std::move(picture)), size_(size) {}

bool FileViewer::LayOut(Layout &layout) {
    GuiController &guis = controller();
    FirmwareText &text = guis.text();
    const int width = guis.display().width();
    const int bottom_limit = guis.display().height() - look::kSoftKeyBarHeight;
    const Rect band{0, 0, width, look::kHeaderHeight + 1};
    const Rect area{0, band.bottom, width, bottom_limit};
    const std::u16string name = NameOf(path_);

    if (kind_ == FileKind::Picture) {
        layout.Add(layout::Fill{area, MakePixel(0, 0, 0)});
        // Centred when it fits, else from the area's top left corner, cut at its edges.
        int x = std::max(0, (area.width() - picture_->width()) / 2);
        // A picture 200 high in an area 260 high starts 30 below the area's top; one 300 high
        // would give -20, which is raised to 0.
        int y = area.top + std::max(0, (area.height() - picture_->height()) / 2);
        layout.Add(layout::Picture{std::make_shared<const std::string>(path_), x, y, picture_});
    } else {
        layout.Add(layout::Fill{area, look::kPaper});
        std::vector<std::u16string> lines;
        if (kind_ == FileKind::Text) {
            lines = text.Wrap(text_, kTextFont, area.width() - 2 * kMargin);
        } else {
            lines = {name, CharsetToUtf16(std::to_string(size_) + " bytes"), u"",
                     u"No application for this file"};
        }
        const int line = text.LineHeight(kTextFont);
        line_count_ = static_cast<int>(lines.size());
        // Only whole lines count: an area 250 high with lines of 20 gives 242 / 20 = 12. At least
        // 1 keeps a long press moving.
        lines_shown_ = std::max(1, (area.height() - 2 * kMargin) / line);
        // With 30 lines and 12 shown, the first line can be at most 18. When all lines fit, the
        // limit is 0.
        first_line_ = std::clamp(first_line_, 0, std::max(0, line_count_ - lines_shown_));
        int y = area.top + kMargin;
        for (int i = first_line_; i < line_count_ && i < first_line_ + lines_shown_; ++i) {
            const std::u16string &piece = lines[static_cast<size_t>(i)];
            layout.Add(layout::Label{kMargin, y, piece, kTextFont, look::kInk, area,
                                     DumpLine{DumpPart::Body, text.Dump(piece)}});
            y += line;
        }
    }
    // The header last, over a picture taller than the area.
    layout.Add(layout::Header{band, false, nullptr, name, u"", look::kHeaderFont, text.Dump(name)});
    SoftKeyLabels labels;
    labels.right = u"Close";
    layout.Add(layout::SoftKeys{labels});
    return true;
}

void FileViewer::HandleKey(const GBS_MSG &key) {
    if (key.msg != KEY_PRESS && key.msg != KEY_LONG_PRESS)
        return;
    int code = key.submess;
    // Only a short press closes. The return follows at once, so no member is used after Close.
    if (key.msg == KEY_PRESS && (code == KEY_SOFT_RIGHT || code == KEY_RED)) {
        controller().Close(id(), true);
        return;
    }
    // A long press moves by a whole page. Pictures leave line_count_ at 0, so the first line stays
    // 0 for them.
    int step = key.msg == KEY_LONG_PRESS ? lines_shown_ : 1;
    if (code == KEY_NAV_UP)
        first_line_ = std::max(0, first_line_ - step);
    else if (code == KEY_NAV_DOWN)
        first_line_ = std::min(std::max(0, line_count_ - lines_shown_), first_line_ + step);
}

} // namespace phone
