// Screen metrics, closing and redrawing GUIs, message boxes, programs' own GUIs, the palette,
// fonts and drawing.
#include "phone/gui/gui_controller.h"
#include "phone/gui/message_box.h"
#include "phone/gui/program_gui.h"
#include "phone/phone.h"
#include "phone/screen/firmware_text.h"
#include "phone/screen/palette.h"
#include "phone/screen/shapes.h"
#include "phone/services/current_phone.h"
#include "phone/text/charset.h"
#include "phone/text/wide_string.h"
#include "platform/gui.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using phone::CurrentPhone;
using phone::Pixel;
using phone::Rect;

namespace {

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
    x = Bounded(x);
    y = Bounded(y);
    x2 = Bounded(x2);
    y2 = Bounded(y2);
    return Rect{std::min(x, x2), std::min(y, y2), std::max(x, x2) + 1, std::max(y, y2) + 1};
}

phone::Bitmap &Framebuffer() {
    return CurrentPhone().screen().framebuffer();
}

void Outline(phone::Bitmap &target, const Rect &area, Pixel pen) {
    target.BlendArea(Rect{area.left, area.top, area.right, area.top + 1}, pen);
    target.BlendArea(Rect{area.left, area.bottom - 1, area.right, area.bottom}, pen);
    target.BlendArea(Rect{area.left, area.top + 1, area.left + 1, area.bottom - 1}, pen);
    target.BlendArea(Rect{area.right - 1, area.top + 1, area.right, area.bottom - 1}, pen);
}

void Capture(const std::u16string &text) {
    std::vector<std::string> *capture = CurrentGuis().text_capture;
    if (capture == nullptr)
        return;
    size_t start = 0;
    while (true) {
        size_t end = text.find(u'\n', start);
        capture->push_back(CurrentGuis().text().Dump(
            text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start)));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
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
    return phone::look::kHeaderHeight;
}

int fw_softkey_bar_height(void) {
    return phone::look::kSoftKeyBarHeight;
}

void fw_store_rect(RECT *rc, int x, int y, int x2, int y2) {
    if (rc == nullptr)
        return;
    rc->x = static_cast<int16_t>(std::clamp(x, -32768, 32767));
    rc->y = static_cast<int16_t>(std::clamp(y, -32768, 32767));
    rc->x2 = static_cast<int16_t>(std::clamp(x2, -32768, 32767));
    rc->y2 = static_cast<int16_t>(std::clamp(y2, -32768, 32767));
}

void fw_close_gui(int gui_id, int flag) {
    CurrentGuis().Close(gui_id, flag != 0);
}

void fw_repaint(void) {
    fw_redraw_screen();
}

void fw_redraw_now(void) {
    fw_redraw_screen();
}

void fw_keep_idle_away(void) {
    CurrentGuis().KeepIdleAway();
}

int fw_message_box(int flags, const char *text) {
    std::string bytes = text ? text : "";
    CurrentPhone().trace().Add("message", "box " + phone::CharsetToUtf8(bytes));
    return phone::ShowMessageBox(CurrentGuis(), flags, phone::CharsetToUtf16(bytes));
}

int fw_create_gui(GUI *gui) {
    if (gui == nullptr || CurrentGuis().Find(gui) != nullptr)
        return 0;
    phone::GuiController &guis = CurrentGuis();
    auto made = std::make_unique<phone::ProgramGui>(guis.ActingProcess(), guis, gui);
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
    phone::Bitmap &target = Framebuffer();
    Rect area = Corners(x, y, x2, y2);
    if (brush)
        target.BlendArea(area, phone::ColorToPixel(brush));
    if (pen)
        Outline(target, area, phone::ColorToPixel(pen));
}

void fw_draw_line(int x, int y, int x2, int y2, int, const uint8_t *pen) {
    if (pen == nullptr)
        return;
    phone::Bitmap &target = Framebuffer();
    Pixel color = phone::ColorToPixel(pen);
    x = Bounded(x);
    y = Bounded(y);
    x2 = Bounded(x2);
    y2 = Bounded(y2);
    // Bresenham: every pixel of the line once, both ends included.
    int dx = std::abs(x2 - x), sx = x < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y), sy = y < y2 ? 1 : -1;
    int error = dx + dy;
    for (int steps = 0; steps <= 2 * kFarthest + 2; ++steps) {
        target.Blend(x, y, color);
        if (x == x2 && y == y2)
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

void fw_draw_frame(int x, int y, int x2, int y2, int round_x, int round_y, int, const uint8_t *pen,
                   const uint8_t *brush) {
    phone::Bitmap &target = Framebuffer();
    Rect area = Corners(x, y, x2, y2);
    float radius = static_cast<float>(
        std::clamp(std::min(round_x, round_y), 0, std::min(area.width(), area.height()) / 2));
    if (radius <= 0) {
        fw_draw_rect(x, y, x2, y2, 0, pen, brush);
        return;
    }
    float left = static_cast<float>(area.left), top = static_cast<float>(area.top);
    float right = static_cast<float>(area.right), bottom = static_cast<float>(area.bottom);
    if (pen && brush) {
        FillRoundedRect(target, left, top, right, bottom, radius, phone::ColorToPixel(pen));
        FillRoundedRect(target, left + 1, top + 1, right - 1, bottom - 1,
                        std::max(radius - 1, 0.0f), phone::ColorToPixel(brush));
    } else if (brush) {
        FillRoundedRect(target, left, top, right, bottom, radius, phone::ColorToPixel(brush));
    } else if (pen) {
        // The outline alone: the straight edges and a quarter circle at each corner.
        Pixel color = phone::ColorToPixel(pen);
        float l = left + 0.5f, t = top + 0.5f, r = right - 0.5f, b = bottom - 0.5f;
        StrokeLine(target, {l + radius, t}, {r - radius, t}, 1, color);
        StrokeLine(target, {l + radius, b}, {r - radius, b}, 1, color);
        StrokeLine(target, {l, t + radius}, {l, b - radius}, 1, color);
        StrokeLine(target, {r, t + radius}, {r, b - radius}, 1, color);
        const phone::Point centres[] = {{l + radius, t + radius},
                                        {r - radius, t + radius},
                                        {r - radius, b - radius},
                                        {l + radius, b - radius}};
        for (int corner = 0; corner < 4; ++corner)
            for (int step = 0; step < 6; ++step) {
                float a0 = 3.14159f * (1.0f + corner * 0.5f + step / 12.0f);
                float a1 = 3.14159f * (1.0f + corner * 0.5f + (step + 1) / 12.0f);
                phone::Point c = centres[corner];
                StrokeLine(target, {c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)},
                           {c.x + radius * std::cos(a1), c.y + radius * std::sin(a1)}, 1, color);
            }
    }
}

void fw_draw_text(const WSHDR *text, int x, int y, int x2, int y2, int font, int attribute,
                  const uint8_t *pen, const uint8_t *brush) {
    std::u16string content = phone::WideStringText(text);
    Capture(content);
    phone::FirmwareText &writer = CurrentGuis().text();
    phone::Bitmap &target = Framebuffer();
    Rect area = Corners(x, y, x2, y2);
    Pixel ink = phone::ColorToPixel(pen);
    int top = area.top;
    for (const std::u16string &piece : writer.Wrap(content, font, area.width())) {
        if (top >= area.bottom)
            break;
        int line = writer.LineHeight(piece, font);
        int width = writer.Width(piece, font);
        int left = attribute == 2   ? area.left + (area.width() - width) / 2
                   : attribute == 4 ? area.right - width
                                    : area.left;
        if (brush)
            target.BlendArea(Rect{left, top, left + width, top + line}.Intersect(area),
                             phone::ColorToPixel(brush));
        writer.DrawLine(target, left, top, piece, font, ink, area);
        top += line;
    }
}

void fw_draw_text_line(const WSHDR *text, int x, int y, int x2, int y2, int offset, int font, int,
                       const uint8_t *pen, const uint8_t *brush) {
    std::u16string content = phone::WideStringText(text);
    Capture(content);
    phone::FirmwareText &writer = CurrentGuis().text();
    phone::Bitmap &target = Framebuffer();
    Rect area = Corners(x, y, x2, y2);
    int shift = Bounded(offset) - 1;
    if (brush)
        target.BlendArea(area, phone::ColorToPixel(brush));
    writer.DrawLine(target, area.left - shift, area.top, content, font, phone::ColorToPixel(pen),
                    area);
}

} // extern "C"
