#include "phone/window/phone_window.h"
#include "phone/window/sdl_library.h"

#include "phone/text/charset.h"
#include "platform/gui.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace phone {

namespace {

constexpr Uint64 kLongPressMilliseconds = 1000;

// The phone's key for a key of the computer; -1 for none. * and # come shifted on many layouts,
// from the numeric keypad or from keys of their own.
int PhoneKeyFor(const SDL_Keysym &key) {
    bool shift = (key.mod & KMOD_SHIFT) != 0;
    switch (key.sym) {
    case SDLK_UP:
        return KEY_NAV_UP;
    case SDLK_DOWN:
        return KEY_NAV_DOWN;
    case SDLK_LEFT:
        return KEY_NAV_LEFT;
    case SDLK_RIGHT:
        return KEY_NAV_RIGHT;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KEY_ENTER;
    case SDLK_F1:
        return KEY_SOFT_LEFT;
    case SDLK_F2:
        return KEY_SOFT_RIGHT;
    case SDLK_F3:
        return KEY_GREEN;
    case SDLK_F4:
    case SDLK_ESCAPE:
        return KEY_RED;
    case SDLK_ASTERISK:
    case SDLK_KP_MULTIPLY:
        return KEY_STAR;
    case SDLK_HASH:
    case SDLK_KP_HASH:
        return KEY_HASH;
    case SDLK_8:
        return shift ? KEY_STAR : KEY_DIGIT_0 + 8;
    case SDLK_3:
        return shift ? KEY_HASH : KEY_DIGIT_0 + 3;
    case SDLK_KP_0:
        return KEY_DIGIT_0;
    default:
        break;
    }
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9)
        return KEY_DIGIT_0 + (key.sym - SDLK_0);
    if (key.sym >= SDLK_KP_1 && key.sym <= SDLK_KP_9)
        return KEY_DIGIT_0 + 1 + (key.sym - SDLK_KP_1);
    return -1;
}

} // namespace

std::unique_ptr<PhoneWindow> PhoneWindow::Open(int width, int height, int scale, std::string &why) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("SDL_VIDEODRIVER") == nullptr) {
        why = "no display (DISPLAY is not set)";
        return nullptr;
    }
    if (OpenSdl(why) == nullptr)
        return nullptr;
    // phonesim answers interrupts itself, and a phone on the desk keeps no screensaver away.
    Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    Sdl().SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The picture goes to the window as it is, through the windowing system's own framebuffer:
    // no OpenGL (and none of its threads) for a few hundred thousand pixels a change.
    Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no display (") + Sdl().GetError() + ")";
        return nullptr;
    }
    std::unique_ptr<PhoneWindow> window(new PhoneWindow(width, height, scale));
    window->window_ = Sdl().CreateWindow("phonesim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         window->width_, window->height_, SDL_WINDOW_SHOWN);
    window->cue_event_ = Sdl().RegisterEvents(1);
    if (window->window_ == nullptr || window->cue_event_ == static_cast<Uint32>(-1)) {
        why = std::string("cannot open a window (") + Sdl().GetError() + ")";
        return nullptr;
    }
    // Keys are the phone's keys; what else the keyboard types (letters, signs) is text for the
    // focused field, as `type` types it.
    Sdl().StartTextInput();
    window->DrawKeypad();
    window->Present();
    return window;
}

PhoneWindow::PhoneWindow(int width, int height, int scale)
    : width_(width * scale), height_(height * scale), scale_(scale),
      keypad_(width * scale, height * scale, scale) {
    height_ = std::max(height_, keypad_.height());
    width_ += keypad_.width();
    picture_ = Bitmap(width_, height_, kKeypadPanel);
}

PhoneWindow::~PhoneWindow() {
    if (window_)
        Sdl().DestroyWindow(window_);
    Sdl().QuitSubSystem(SDL_INIT_VIDEO);
}

void PhoneWindow::Attach(WindowLink &link) {
    Uint32 type = cue_event_;
    link.SetNotice([type] {
        SDL_Event cue{};
        cue.type = type;
        Sdl().PushEvent(&cue);
    });
}

void PhoneWindow::Run(WindowLink &link) {
    if (link.TakeFrame(frame_))
        ShowFrame();
    while (!link.phone_stopped()) {
        SDL_Event event;
        int wait = MillisecondsToNextLongPress();
        int got = wait < 0 ? Sdl().WaitEvent(&event) : Sdl().WaitEventTimeout(&event, wait);
        if (got)
            Handle(event, link);
        else if (wait < 0)
            Sdl().Delay(10); // an error of the event queue: do not spin on it
        SendLongPresses(link);
    }
}

void PhoneWindow::Handle(const SDL_Event &event, WindowLink &link) {
    if (event.type == cue_event_) {
        if (link.TakeFrame(frame_))
            ShowFrame();
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED) {
            Present();
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Keys released while another window had the keyboard never come back as releases.
            while (!keyboard_.empty()) {
                int code = keyboard_.begin()->second;
                keyboard_.erase(keyboard_.begin());
                Release(code, link);
            }
        }
        if (event.window.event != SDL_WINDOWEVENT_CLOSE)
            return;
        break;
    case SDL_KEYDOWN: {
        int code = PhoneKeyFor(event.key.keysym);
        if (event.key.repeat || code < 0 || keyboard_.count(event.key.keysym.scancode))
            return;
        keyboard_[event.key.keysym.scancode] = code;
        Press(code, link);
        return;
    }
    case SDL_KEYUP: {
        // The key it pressed, whatever the modifiers are now.
        auto found = keyboard_.find(event.key.keysym.scancode);
        if (found == keyboard_.end())
            return;
        int code = found->second;
        keyboard_.erase(found);
        Release(code, link);
        return;
    }
    case SDL_TEXTINPUT: {
        // Digits, * and # are the phone's own keys, pressed already by their key events; the
        // rest of what the keyboard types goes to the focused field.
        std::u16string typed;
        for (char16_t c : Utf8ToUtf16(event.text.text))
            if (!((c >= u'0' && c <= u'9') || c == u'*' || c == u'#'))
                typed.push_back(c);
        link.SendText(typed);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && mouse_key_ < 0) {
            mouse_key_ = keypad_.KeyAt(event.button.x, event.button.y);
            if (mouse_key_ >= 0)
                Press(mouse_key_, link);
        }
        return;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && mouse_key_ >= 0) {
            Release(mouse_key_, link);
            mouse_key_ = -1;
        }
        return;
    default:
        return;
    }
    // Closed (the window's close button, or the last window of the program going).
    if (!closing_) {
        closing_ = true;
        Sdl().HideWindow(window_);
        link.RequestStop();
    }
}

void PhoneWindow::Press(int code, WindowLink &link) {
    Held &held = held_[code];
    if (held.holders++ > 0)
        return;
    held.since = Sdl().GetTicks64();
    held.long_sent = false;
    link.SendKey(code, KEY_PRESS);
    DrawKeypad();
    Present();
}

void PhoneWindow::Release(int code, WindowLink &link) {
    auto found = held_.find(code);
    if (found == held_.end() || --found->second.holders > 0)
        return;
    held_.erase(found);
    link.SendKey(code, KEY_RELEASE);
    DrawKeypad();
    Present();
}

int PhoneWindow::MillisecondsToNextLongPress() const {
    Uint64 now = Sdl().GetTicks64();
    int soonest = -1;
    for (const auto &[code, held] : held_) {
        if (held.long_sent)
            continue;
        Uint64 due = held.since + kLongPressMilliseconds;
        int wait = due > now ? static_cast<int>(due - now) : 0;
        if (soonest < 0 || wait < soonest)
            soonest = wait;
    }
    return soonest;
}

void PhoneWindow::SendLongPresses(WindowLink &link) {
    Uint64 now = Sdl().GetTicks64();
    for (auto &[code, held] : held_) {
        if (!held.long_sent && now >= held.since + kLongPressMilliseconds) {
            held.long_sent = true;
            link.SendKey(code, KEY_LONG_PRESS);
        }
    }
}

void PhoneWindow::ShowFrame() {
    // Every phone pixel becomes a square of scale x scale: nothing is smoothed, so the window
    // shows exactly what the phone drew.
    int rows = std::min(frame_.height, height_ / scale_);
    int columns = std::min(frame_.width, (width_ - keypad_.width()) / scale_);
    for (int y = 0; y < rows; ++y) {
        const Pixel *source = frame_.pixels.data() + static_cast<size_t>(y) * frame_.width;
        Pixel *target = picture_.Row(y * scale_);
        for (int x = 0; x < columns; ++x)
            std::fill_n(target + x * scale_, scale_, source[x]);
        for (int copy = 1; copy < scale_; ++copy)
            std::memcpy(picture_.Row(y * scale_ + copy), target,
                        static_cast<size_t>(columns) * scale_ * sizeof(Pixel));
    }
    if (frame_.vibration != vibration_) {
        vibration_ = frame_.vibration;
        DrawKeypad();
    }
    Present();
}

void PhoneWindow::DrawKeypad() {
    std::set<int> pressed;
    for (const auto &[code, held] : held_)
        pressed.insert(code);
    keypad_.Draw(picture_, text_, pressed, vibration_ > 0);
}

void PhoneWindow::Present() {
    SDL_Surface *target = Sdl().GetWindowSurface(window_);
    if (target == nullptr)
        return;
    SDL_Surface *source = Sdl().CreateRGBSurfaceWithFormatFrom(
        picture_.Row(0), width_, height_, 32, width_ * static_cast<int>(sizeof(Pixel)),
        SDL_PIXELFORMAT_ARGB8888);
    if (source == nullptr)
        return;
    Sdl().SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    Sdl().UpperBlit(source, nullptr, target, nullptr);
    Sdl().FreeSurface(source);
    Sdl().UpdateWindowSurface(window_);
}

} // namespace phone
