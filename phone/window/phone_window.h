// The phone in a window (SDL2): its screen scaled up, the keypad beside it. It runs on the
// program's main thread while the phone runs on its own; the two meet only in a WindowLink.
//
// Keys of the computer: the arrows; Enter the centre key; F1 and F2 the soft keys; F3 the green
// key; F4 and Escape the red one; 0-9, * and #. A key held for a second is a long press; a click on
// a drawn key presses it for as long as the button is held. Closing the window stops the phone as
// `quit` does.
#pragma once

#include "phone/screen/bitmap.h"
#include "phone/screen/text_renderer.h"
#include "phone/window/keypad.h"
#include "phone/window/window_link.h"

#include <SDL.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace phone {

class PhoneWindow {
  public:
    // Opens the window for a screen of `width` x `height` shown at `scale` pixels a pixel; null,
    // with the reason, when there is no display to open it on.
    static std::unique_ptr<PhoneWindow> Open(int width, int height, int scale, std::string &why);
    ~PhoneWindow();
    PhoneWindow(const PhoneWindow &) = delete;
    PhoneWindow &operator=(const PhoneWindow &) = delete;

    // Gives the link the cue that wakes the window; to be done before the phone starts.
    void Attach(WindowLink &link);
    // Shows what the phone publishes and sends it the keys, until the phone has stopped.
    void Run(WindowLink &link);

  private:
    struct Held {
        int holders = 0; // a key of the computer and the mouse may hold the same phone key
        Uint64 since = 0;
        bool long_sent = false;
    };
    PhoneWindow(int width, int height, int scale);

    void Handle(const SDL_Event &event, WindowLink &link);
    void Press(int code, WindowLink &link);
    void Release(int code, WindowLink &link);
    void SendLongPresses(WindowLink &link);
    int MillisecondsToNextLongPress() const;
    void ShowFrame();
    void DrawKeypad();
    void Present();

    SDL_Window *window_ = nullptr;
    Uint32 cue_event_ = 0;
    int width_;
    int height_;
    int scale_;
    Keypad keypad_;
    TextRenderer text_;
    Bitmap picture_; // the whole window
    WindowFrame frame_;
    int vibration_ = 0;
    std::map<int, Held> held_;
    std::map<SDL_Scancode, int> keyboard_; // which phone key each held key of the computer holds
    int mouse_key_ = -1;
    bool closing_ = false;
};

} // namespace phone
