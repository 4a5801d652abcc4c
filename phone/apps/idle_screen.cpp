#include "phone/apps/idle_screen.h"
#include "phone/tool_messages.h"

#include "phone/cpu/program_call.h"
#include "phone/gui/gui_controller.h"
#include "phone/gui/gui_stack.h"
#include "phone/kernel/kernel.h"
#include "phone/screen/firmware_pictures.h"
#include "phone/screen/shapes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace phone {

namespace {

const char16_t *const kWeekdays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
const char16_t kOperatorName[] = u"Phone";

constexpr Pixel kWallpaperTop = MakePixel(16, 30, 54);
constexpr Pixel kWallpaperBottom = MakePixel(30, 92, 112);
constexpr Pixel kStatusBar = MakePixel(0, 0, 0, 120);
constexpr Pixel kStatusText = MakePixel(236, 240, 244);
constexpr Pixel kClockText = MakePixel(250, 252, 255);
constexpr Pixel kDateText = MakePixel(196, 214, 226);

int Mix(int from, int to, float share) {
    return static_cast<int>(std::lround(from + (to - from) * share));
}

std::u16string Ascii(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

class IdleScreen::IdleGui : public Gui {
  public:
    IdleGui(IdleScreen &owner, GuiController &controller, int width, int height)
        : Gui(owner.id(), controller), owner_(owner), canvas_(width, height) {
        item_data_->canvas = &canvas_;
    }
    Canvas &canvas() { return canvas_; }
    void *ItemData(int item) override { return item == 2 ? item_data_.get() : nullptr; }
    // It lays itself out when it redraws, on its own timer and whenever it comes to the top; in
    // a paint only when a program asked for the redraw.
    bool LayOut(Layout &layout) override {
        if (!asked_)
            return false;
        asked_ = false;
        return owner_.LayOut(layout);
    }
    // No program is told: the idle screen follows the focus itself.
    bool TellFocus(bool) override { return false; }
    // It stays until its own process closes.
    bool Closable() const override { return false; }
    // Coming to the top redraws it, whatever was asked before.
    void OnFocus() override {
        asked_ = false;
        owner_.Redraw();
    }
    // A redraw that programs ask for is a paint like any other screen's: it follows the paint
    // limit, and requests made before it runs are one.
    void RedrawAsked() override { asked_ = true; }
    void OnDestroy(bool) override { owner_.Forget(); }

  private:
    IdleScreen &owner_;
    Canvas canvas_;
    ProgramRecord<GUI_ITEM_DATA> item_data_; // programs read it
    bool asked_ = false;
};

IdleScreen::IdleScreen(Kernel &kernel, GuiController &guis, Screen &screen, const PhoneState &state)
    : PhoneProcess(kernel, u"Idle", sizeof(IDLE_CSM)), guis_(guis), screen_(screen), state_(state) {
    timer_.owner = this;
}

IdleScreen::~IdleScreen() {
    kernel().StopTimer(&timer_.timer);
    if (gui_) {
        screen_.RemoveCanvas(&gui_->canvas());
        guis_.stack().Destroy(gui_id_);
    }
}

void IdleScreen::OnCreate(CSM_RAM *record) {
    auto gui = std::make_unique<IdleGui>(*this, guis_, screen_.width(), screen_.height());
    gui_ = gui.get();
    screen_.AddCanvas(&gui_->canvas());
    // Gaining the focus draws the first picture. It is not announced: no program runs yet that
    // could have painted on the idle screen, and processes started with the phone get no message
    // they did not cause.
    creating_ = true;
    reinterpret_cast<IDLE_CSM *>(record)->gui_id = gui_id_ = guis_.stack().Add(std::move(gui));
    creating_ = false;
    kernel().StartTimer(&timer_.timer, kRedrawTicks, OnTimer);
}

void IdleScreen::OnClose() {
    kernel().StopTimer(&timer_.timer);
    if (gui_) {
        int id = gui_id_;
        Forget();
        guis_.stack().Destroy(id);
    }
}

void IdleScreen::Forget() {
    if (gui_)
        screen_.RemoveCanvas(&gui_->canvas());
    gui_ = nullptr;
    gui_id_ = 0;
}

void IdleScreen::OnTimer(GBSTMR *timer) {
    IdleScreen *self = reinterpret_cast<RedrawTimer *>(timer)->owner;
    self->Redraw();
    self->kernel().StartTimer(&self->timer_.timer, kRedrawTicks, OnTimer);
}

void IdleScreen::Redraw() {
    if (!gui_ || guis_.stack().Top() != gui_)
        return;
    auto layout = std::make_shared<Layout>();
    LayOut(*layout);
    gui_->SetLayout(std::move(layout));
    guis_.Show();
}

bool IdleScreen::LayOut(Layout &layout) {
    if (!gui_ || guis_.stack().Top() != gui_)
        return false;
    BuildIconBar();
    DateTime now = state_.Now(kernel().clock());
    char clock[16], date[32];
    std::snprintf(clock, sizeof clock, "%02d:%02d", now.hour, now.minute);
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", now.day, now.month, now.year);
    std::string clock_text = std::string(clock) + " " + date;
    // The picture changes with the minute and the icon bar; between, the last one is shown again.
    if (!painted_ || painted_clock_ != clock_text || painted_icon_bar_ != icon_bar_) {
        auto picture =
            std::make_shared<Bitmap>(screen_.width(), screen_.height(), MakePixel(0, 0, 0));
        Paint(*picture, now);
        gui_->canvas().SetBackground(std::move(picture));
        painted_ = true;
        painted_clock_ = clock_text;
        painted_icon_bar_ = icon_bar_;
    }
    // What programs drew on the last picture is gone with it.
    std::vector<DumpLine> shows = {{DumpPart::Head, "Idle"},
                                   {DumpPart::Body, "clock " + clock_text}};
    for (int picture : icon_bar_)
        shows.push_back({DumpPart::Body, "iconbar " + std::to_string(picture)});
    layout.Add(layout::Pixels{gui_->canvas().background(), std::move(shows)});
    // Queued: programs paint again once the new picture is shown.
    if (!creating_)
        kernel().SendMessage(MMI_TASK_ID, MSG_IDLE_REDRAWN, 0, nullptr, nullptr);
    return true;
}

void IdleScreen::BuildIconBar() {
    // A hook that redraws the idle screen would come back here; the bar being built stays as is.
    if (building_)
        return;
    building_ = true;
    std::memset(icon_list_, 0, kIconListBytes);
    icon_count_ = 0;
    for (int id : kernel().ProcessIds()) {
        CSM_RAM *record = kernel().FindProcess(id);
        const CSM_DESC *descriptor = record ? record->constr : nullptr;
        if (descriptor == nullptr || descriptor->iconbar_hook == nullptr ||
            std::memcmp(descriptor->iconbar_signature, "IconBar", 8) != 0)
            continue;
        CallProgram(descriptor->iconbar_hook, icon_list_);
    }
    building_ = false;
    icon_bar_.assign(icon_list_, icon_list_ + icon_count_);
}

void IdleScreen::AddIconBarIcon(short *list, int picture) {
    if (!building_ || list != icon_list_ || picture < 0 || picture > 32767 ||
        icon_count_ >= kIconBarCapacity)
        return;
    icon_list_[icon_count_++] = static_cast<short>(picture);
}

void IdleScreen::Paint(Bitmap &canvas, const DateTime &now) {
    const int width = canvas.width();
    const int height = canvas.height();
    const float scale = std::min(width / 240.0f, height / 320.0f);
    TextRenderer &text = screen_.text();

    // A vertical gradient, lit softly from behind the clock.
    const float glow_x = width / 2.0f, glow_y = height * 0.36f, glow_radius = width * 0.55f;
    for (int y = 0; y < height; ++y) {
        float share = height > 1 ? static_cast<float>(y) / static_cast<float>(height - 1) : 0;
        const int red = Mix(RedOf(kWallpaperTop), RedOf(kWallpaperBottom), share);
        const int green = Mix(GreenOf(kWallpaperTop), GreenOf(kWallpaperBottom), share);
        const int blue = Mix(BlueOf(kWallpaperTop), BlueOf(kWallpaperBottom), share);
        const float above = y - glow_y;
        // No pixel of a row a radius or more above or below the glow's centre is within it.
        const bool lit = std::fabs(above) < glow_radius;
        Pixel *row = canvas.Row(y);
        for (int x = 0; x < width; ++x) {
            float light = 0;
            if (lit) {
                float distance = std::hypot(x - glow_x, above) / glow_radius;
                light = distance < 1 ? (1 - distance) * (1 - distance) * 34 : 0;
            }
            row[x] = MakePixel(std::min(255, red + static_cast<int>(light * 0.7f)),
                               std::min(255, green + static_cast<int>(light)),
                               std::min(255, blue + static_cast<int>(light * 1.1f)));
        }
    }

    // Status bar: signal at the left, the battery at the right, the icon bar before it.
    const int bar = std::max(18, static_cast<int>(std::lround(20 * scale)));
    canvas.BlendArea(Rect{0, 0, width, bar}, kStatusBar);
    canvas.BlendArea(Rect{0, bar - 1, width, bar}, MakePixel(255, 255, 255, 40));
    for (int i = 0; i < 5; ++i) {
        float left = 3 + i * 4.0f;
        float top = bar - 4 - (i + 1) * (bar - 8) / 5.0f;
        FillRoundedRect(canvas, left, top, left + 3, bar - 4.0f, 0.8f, kStatusText);
    }
    float battery_right = width - 3.0f;
    float battery_left = battery_right - 20;
    float battery_top = (bar - 10) / 2.0f;
    FillRoundedRect(canvas, battery_left, battery_top, battery_right - 2, battery_top + 10, 1.5f,
                    kStatusText);
    FillRoundedRect(canvas, battery_left + 1.2f, battery_top + 1.2f, battery_right - 3.2f,
                    battery_top + 8.8f, 1, MakePixel(40, 46, 56));
    FillRoundedRect(canvas, battery_left + 2.4f, battery_top + 2.4f, battery_right - 6.0f,
                    battery_top + 7.6f, 0.6f, MakePixel(110, 220, 120));
    FillRoundedRect(canvas, battery_right - 2, battery_top + 3, battery_right, battery_top + 7,
                    0.5f, kStatusText);
    int slot_right = static_cast<int>(battery_left) - 4;
    int slot_top = (bar - kFirmwarePictureSide) / 2;
    for (auto it = icon_bar_.rbegin(); it != icon_bar_.rend(); ++it) {
        int left = slot_right - kFirmwarePictureSide;
        if (left < 26)
            break;
        if (const Bitmap *picture = FirmwarePicture(*it))
            canvas.Draw(*picture, left, slot_top);
        slot_right = left - 2;
    }

    char clock[16], date[32];
    std::snprintf(clock, sizeof clock, "%02d:%02d", now.hour, now.minute);
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", now.day, now.month, now.year);

    int operator_size = std::lround(14 * scale);
    int operator_width = text.Measure(kOperatorName, operator_size, FontWeight::Bold);
    text.Draw(canvas, (width - operator_width) / 2, bar + std::lround(20 * scale), kOperatorName,
              operator_size, kStatusText, FontWeight::Bold);

    int clock_size = std::lround(52 * scale);
    std::u16string clock_line = Ascii(clock);
    int clock_width = text.Measure(clock_line, clock_size, FontWeight::Bold);
    int clock_baseline = static_cast<int>(height * 0.36f + clock_size * 0.36f);
    text.Draw(canvas, (width - clock_width) / 2 + 1, clock_baseline + 2, clock_line, clock_size,
              MakePixel(0, 0, 0, 70), FontWeight::Bold);
    text.Draw(canvas, (width - clock_width) / 2, clock_baseline, clock_line, clock_size, kClockText,
              FontWeight::Bold);

    std::u16string date_line =
        std::u16string(kWeekdays[std::clamp(now.weekday, 0, 6)]) + u" " + Ascii(date);
    int date_size = std::lround(15 * scale);
    int date_width = text.Measure(date_line, date_size);
    text.Draw(canvas, (width - date_width) / 2, clock_baseline + std::lround(28 * scale), date_line,
              date_size, kDateText);
}

} // namespace phone
