/*
 * Lays a framed text over the screen and takes it away again on a key press or when its time is
 * up. ShowMessageBox builds the box, gives it to the controller and only then starts the timer,
 * which later closes the box by its id. Key and timer both end in the controller's Close, and the
 * destructor withdraws the timer from the kernel. LayOut works out the picture afresh from the
 * text, the flags and the display size, and keeps nothing between calls.
 */
#include "phone/gui/message_box.h"

#include "phone/gui/display.h"
#include "phone/gui/gui_controller.h"
#include "phone/kernel/kernel.h"
#include "phone/screen/firmware_text.h"

#include <algorithm>

namespace phone {

namespace {
constexpr int kTextFont = 1;
constexpr int kTitleFont = 5;
} // namespace

MessageBox::MessageBox(int owner, GuiController &controller, int flags, std::u16string text)
    : Gui(owner, controller), kernel_(controller.kernel()), flags_(flags), text_(std::move(text)) {
    timer_.owner = this;
}

MessageBox::~MessageBox() {
    // The timer record is a member of this object and the kernel holds its address, so it has to
    // be withdrawn before the memory goes. For a box that stays, or whose timer has already fired,
    // StopTimer finds nothing and returns.
    kernel_.StopTimer(&timer_.timer);
}

void MessageBox::StartTimer() {
    // The time is 3 * 216 = 648 ticks.
    if ((flags_ & MSGBOX_STAYS) == 0)
        kernel_.StartTimer(&timer_.timer, static_cast<uint64_t>(kShownSeconds) * kTicksPerSecond,
                           OnTimer);
}

void MessageBox::OnTimer(GBSTMR *timer) {
    // The cast back from the record to the struct around it holds only while `timer` is the first
    // member of Timer.
    MessageBox *self = reinterpret_cast<Timer *>(timer)->owner;
    self->controller().Close(self->id(), true);
}

void MessageBox::HandleKey(const GBS_MSG &key) {
    if (key.msg == KEY_PRESS)
        controller().Close(id(), true);
}

bool MessageBox::LayOut(Layout &layout) {
    FirmwareText &text = controller().text();
    const int width = controller().display().width();
    const int height = controller().display().height();
    const int bottom_limit = height - look::SizesOf(text).soft_key_bar_height;
    layout.Add(layout::Shade{Rect{0, 0, width, height}, look::kShade});

    const std::u16string title = error() ? u"Error" : u"Message";
    // A display 176 wide gives a box of 152 with 128 for the text; from 244 upwards the box stays
    // at 220.
    const int box_width = std::min(width - 24, 220);
    const int inner = box_width - 24;
    std::vector<std::u16string> lines = text.Wrap(text_, kTextFont, inner);
    const int line = text.LineHeight(kTextFont);
    const int title_height = text.LineHeight(kTitleFont) + 10;
    // With a bottom limit of 300, a title height of 30 and lines of 20, (300 - 40 - 30) / 20
    // leaves 11 lines. Further lines are cut off, but one is kept however low the display is.
    const int max_lines = std::max(1, (bottom_limit - 40 - title_height) / line);
    if (static_cast<int>(lines.size()) > max_lines)
        lines.resize(static_cast<size_t>(max_lines));
    const int box_height = title_height + static_cast<int>(lines.size()) * line + 20;
    const int left = (width - box_width) / 2;
    const int top = std::max(8, (bottom_limit - box_height) / 2);

    const Pixel stripe = error() ? look::kError : look::kSelection;
    layout.Add(layout::RoundedBox{left - 1.0f, top - 1.0f, left + box_width + 1.0f,
                                  top + box_height + 1.0f, 9, MakePixel(0, 0, 0, 90)});
    layout.Add(layout::RoundedBox{static_cast<float>(left), static_cast<float>(top),
                                  static_cast<float>(left + box_width),
                                  static_cast<float>(top + box_height), 8, look::kFieldPaper});
    layout.Add(layout::RoundedBox{static_cast<float>(left), static_cast<float>(top),
                                  static_cast<float>(left + box_width),
                                  static_cast<float>(top + title_height), 8, stripe});
    // Squares off the rounded lower corners of the stripe, so that it meets the paper in a
    // straight edge.
    layout.Add(layout::Fill{
        Rect{left, top + title_height - 8, left + box_width, top + title_height}, stripe});
    Rect box{left, top, left + box_width, top + box_height};
    layout.Add(layout::Label{left + 12, top + 5, title, kTitleFont, look::kHeaderInk, box,
                             DumpLine{DumpPart::Head, text.Dump(title)}});
    // The dump is made from the whole text, so it does not depend on the wrapping or on lines cut
    // off above.
    layout::MessageText message{{}, TextDumpLines(text, text_)};
    int y = top + title_height + 10;
    for (const std::u16string &piece : lines) {
        int x = left + (box_width - text.Width(piece, kTextFont)) / 2;
        message.lines.push_back(
            layout::Label{x, y, piece, kTextFont, look::kInk, box, std::nullopt});
        y += line;
    }
    layout.Add(std::move(message));

    SoftKeyLabels labels;
    labels.left = u"OK";
    layout.Add(layout::SoftKeys{labels});
    return true;
}

int ShowMessageBox(GuiController &guis, int flags, const std::u16string &text) {
    auto box = std::make_unique<MessageBox>(guis.ActingProcess(), guis, flags, text);
    // Taken before the move, which leaves `box` empty.
    MessageBox *shown = box.get();
    int id = guis.Add(std::move(box));
    shown->StartTimer();
    return id;
}

} // namespace phone
