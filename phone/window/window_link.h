// What the window and the phone hand each other across their two threads: keys and the request
// to stop one way, pictures of the screen the other. The window never touches the phone's own
// state and the phone never waits for the window: each side takes what the other left, under a
// lock held only for a copy.
#pragma once

#include "phone/kernel/kernel.h"
#include "phone/screen/bitmap.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace phone {

class Phone;

// The screen as the window shows it.
struct WindowFrame {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
    int vibration = 0; // the motor's power, 0 (still) to 100
};

// A key of the phone, or text typed on the computer's keyboard (code 0): what `type` types.
struct WindowKey {
    int code;  // KEY_SOFT_LEFT, KEY_DIGIT_0, ...
    int event; // KEY_PRESS, KEY_LONG_PRESS or KEY_RELEASE
    std::u16string text;
};

class WindowLink {
  public:
    WindowLink();
    ~WindowLink();
    WindowLink(const WindowLink &) = delete;
    WindowLink &operator=(const WindowLink &) = delete;

    // The window's side.
    void SendKey(int code, int event);
    // Text for the focused field, in order with the keys.
    void SendText(const std::u16string &text);
    void RequestStop();
    // Called on the phone's thread, without the lock, when a frame arrives while the last one is
    // still untaken, and once the phone has stopped: the window's cue to look (it must not block).
    void SetNotice(std::function<void()> notice);
    // The newest frame, when one came since the last call (the old pixels are reused).
    bool TakeFrame(WindowFrame &frame);
    bool phone_stopped();

    // The phone's side.
    void PublishFrame(const Bitmap &screen, int vibration);
    // Moves the keys sent so far into `keys`; true when a stop was requested.
    bool TakeKeys(std::vector<WindowKey> &keys);
    void PhoneStopped();
    // Readable while keys or a stop request wait to be taken.
    int wake_descriptor() const { return wake_fd_; }

  private:
    void Notify();

    int wake_fd_ = -1;
    std::function<void()> notice_;
    std::mutex mutex_;
    std::vector<WindowKey> keys_;
    bool stop_requested_ = false;
    WindowFrame frame_;
    bool frame_fresh_ = false;
    bool phone_stopped_ = false;
};

// The phone's half of the window, an event source of the phone's kernel: hands the keys to the
// GUI on top as the firmware would, and publishes the screen whenever it was drawn on (and the
// vibration motor whenever it changed), never on a timer.
class WindowFeed final : public EventSource {
  public:
    WindowFeed(Phone &phone, WindowLink &link);
    ~WindowFeed() override;
    WindowFeed(const WindowFeed &) = delete;
    WindowFeed &operator=(const WindowFeed &) = delete;

    bool Poll(int timeout_ms) override;
    bool AwaitsOutsideWork() const override { return false; }
    int WaitDescriptor() const override { return link_.wake_descriptor(); }

  private:
    void PublishIfChanged();

    Phone &phone_;
    WindowLink &link_;
    std::vector<WindowKey> keys_;
    uint64_t published_changes_ = 0;
    int published_vibration_ = 0;
};

} // namespace phone
