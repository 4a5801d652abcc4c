// Screen metrics, closing and redrawing GUIs, message boxes, programs' own GUIs, the palette,
// fonts and drawing. What programs draw becomes part of a layout (see phone/gui/display.h).
#include "phone/gui/message_box.h"
#include "phone/gui/program_gui.h"
#include "phone/phone.h"
#include "phone/screen/palette.h"
#include "phone/services/current_phone.h"
#include "phone/text/charset.h"
#include "phone/text/wide_string.h"
#include "platform/gui.h"

#include <algorithm>
#include <optional>

using phone::CurrentPhone;
using phone::Pixel;
using phone::Rect;

namespace {

// Turns the C calls of programs into work on the running phone. Drawing calls check and convert
// their arguments, build one layout element and hand it to the display through Draw. GUI calls go
// to the GUI controller, and size queries read the current screen. No state is kept here: the
// phone is looked up afresh on each call, so one must be running.
phone::GuiController &CurrentGuis() {
    return CurrentPhone().gui_controller();
}

// Programs pass coordinates unchecked; far off the screen they are all the same.
constexpr int kFarthest = 1 << 16;
int Bounded(int coordinate) {
    return std::clamp(coordinate, -kFarthest, kFarthest);
}

// Corners included, in either order.
Rect Corners(int x, int y, int x2, int y2) {
    // Bounding comes before the + 1 below, so the addition cannot overflow. The result is
    // half-open: x = 10 and x2 = 5 give a left edge of 5 and a right edge of 11, six columns that
    // include both corners. Even two equal corners make a rectangle one pixel wide and high.
    x = Bounded(x);
    y = Bounded(y);
    x2 = Bounded(x2);
    y2 = Bounded(y2);
    return Rect{std::min(x, x2), std::min(y, y2), std::max(x, x2) + 1, std::max(y, y2) + 1};
}

std::optional<Pixel> ColorOrNone(const uint8_t *color) {
    // A null color is how a program asks for no outline or no fill; the empty optional carries
    // that into the layout element.
    if (color == nullptr)
        return std::nullopt;
    return phone::ColorToPixel(color);
}

void Draw(phone::LayoutElement element) {
    CurrentPhone().display().Draw(std::move(element));
}

} // namespace

extern "C" {

int fw_screen_width(void) {
    return CurrentPhone().screen().width();
}

int fw_screen_height(void) {
    return CurrentPhone().screen().height();
}

int fw_header_height(void) {
    // The height follows from the screen's firmware text, so it has to be asked for again if the
    // screen changes.
    return phone::look::SizesOf(CurrentPhone().screen().firmware_text()).header_height;
}

int fw_softkey_bar_height(void) {
    return phone::look::SizesOf(CurrentPhone().screen().firmware_text()).soft_key_bar_height;
}

void fw_store_rect(RECT *rc, int x, int y, int x2, int y2) {
    if (rc == nullptr)
        return;
    // Clamped because the fields hold 16 bits: 40000 is stored as 32767, where a bare cast would
    // wrap it to a negative number. Unlike Corners, this keeps the order of the corners and adds
    // nothing to them.
    rc->x = static_cast<int16_t>(std::clamp(x, -32768, 32767));
    rc->y = static_cast<int16_t>(std::clamp(y, -32768, 32767));
    rc->x2 = static_cast<int16_t>(std::clamp(x2, -32768, 32767));
    rc->y2 = static_cast<int16_t>(std::clamp(y2, -32768, 32767));
}

void fw_close_gui(int gui_id, int flag) {
    CurrentGuis().Close(gui_id, flag != 0);
}

void fw_repaint(void) {
    // Same path as fw_redraw_now: the top GUI is redrawn within this call, and without a top GUI
    // nothing happens.
    fw_redraw_screen();
}

void fw_redraw_now(void) {
    fw_redraw_screen();
}

void fw_keep_idle_away(void) {
    CurrentGuis().KeepIdleAway();
}

int fw_message_box(int flags, const char *text) {
    // Null text becomes an empty box. The bytes are converted twice, to UTF-8 for the trace and to
    // UTF-16 for the box.
    std::string bytes = text ? text : "";
    CurrentPhone().trace().Add("message", "box " + phone::CharsetToUtf8(bytes));
    return phone::ShowMessageBox(CurrentGuis(), flags, phone::CharsetToUtf16(bytes));
}

int fw_create_gui(GUI *gui) {
    // A GUI record can be registered once only; a null or already registered one gets 0 instead of
    // an id.
    if (gui == nullptr || CurrentGuis().Find(gui) != nullptr)
        return 0;
    phone::GuiController &guis = CurrentGuis();
    auto made = std::make_unique<phone::ProgramGui>(guis.ActingProcess(), guis, gui);
    // The plain pointer is taken before the move, which leaves made empty. Created comes after
    // Add, so the controller already holds the GUI when it runs.
    phone::ProgramGui *program = made.get();
    int id = guis.Add(std::move(made));
    program->Created();
    return id;
}

const uint8_t *fw_palette_color(int index) {
    return phone::PaletteEntry(index);
}

int fw_font_height(int font) {
    return CurrentGuis().text().LineHeight(font);
}

void fw_draw_rect(int x, int y, int x2, int y2, int, const uint8_t *pen, const uint8_t *brush) {
    if (pen || brush)
        Draw(phone::layout::DrawnRect{Corners(x, y, x2, y2), ColorOrNone(pen), ColorOrNone(brush)});
}

void fw_draw_line(int x, int y, int x2, int y2, int, const uint8_t *pen) {
    if (pen == nullptr)
        return;
    // The end points keep their order and get no + 1, because a line has a direction and Corners
    // would lose it.
    Draw(phone::layout::DrawnLine{Bounded(x), Bounded(y), Bounded(x2), Bounded(y2),
                                  phone::ColorToPixel(pen)});
}

void fw_draw_frame(int x, int y, int x2, int y2, int round_x, int round_y, int, const uint8_t *pen,
                   const uint8_t *brush) {
    Rect area = Corners(x, y, x2, y2);
    // The smaller rounding wins, limited to half the shorter side so that opposite corners cannot
    // overlap. Corners (0, 0) and (19, 9) make a 20 by 10 area with a limit of 5, so roundings of
    // 8 and 6 give a radius of 5.
    float radius = static_cast<float>(
        std::clamp(std::min(round_x, round_y), 0, std::min(area.width(), area.height()) / 2));
    if (radius <= 0) {
        // The original coordinates are passed on, not area, since fw_draw_rect calls Corners
        // itself and would otherwise widen the rectangle by another pixel.
        fw_draw_rect(x, y, x2, y2, 0, pen, brush);
        return;
    }
    if (pen || brush)
        Draw(phone::layout::DrawnFrame{area, radius, ColorOrNone(pen), ColorOrNone(brush)});
}

void fw_draw_text(const WSHDR *text, int x, int y, int x2, int y2, int font, int attribute,
                  const uint8_t *pen, const uint8_t *brush) {
    std::u16string content = phone::WideStringText(text);
    // The dump is made while content still holds the text; the next statement moves it away.
    std::vector<std::string> dump = phone::TextDumpLines(CurrentGuis().text(), content);
    Draw(phone::layout::DrawnText{std::move(content), Corners(x, y, x2, y2), font, attribute,
                                  phone::ColorToPixel(pen), ColorOrNone(brush), std::move(dump)});
}

void fw_draw_text_line(const WSHDR *text, int x, int y, int x2, int y2, int offset, int font, int,
                       const uint8_t *pen, const uint8_t *brush) {
    std::u16string content = phone::WideStringText(text);
    // One line drawn is one line of the dump: its line break (a log line's) is not a second.
    std::vector<std::string> dump{CurrentGuis().text().Dump(content)};
    // The offset is lowered by one on its way to the layout: 1 becomes 0. Bounding it first keeps
    // the subtraction from overflowing.
    Draw(phone::layout::DrawnTextLine{std::move(content), Corners(x, y, x2, y2),
                                      Bounded(offset) - 1, font, phone::ColorToPixel(pen),
                                      ColorOrNone(brush), std::move(dump)});
}

} // extern "C"
