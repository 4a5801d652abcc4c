/*
 * Carries keys, text and a stop request from the window's thread to the phone's, and pictures of
 * the screen the other way. One mutex guards both directions in WindowLink: what the window sends
 * also raises an eventfd that WindowFeed::Poll sleeps on, while a new frame or the phone's end
 * calls the notice that wakes the window. WindowFeed is the phone's side, an event source of the
 * kernel that drains the link, posts the input to the interface and publishes the screen when it
 * has changed.
 */
#include "phone/window/window_link.h"

#include "phone/gui/key_names.h"
#include "phone/phone.h"
#include "phone/text/charset.h"
#include "platform/gui.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace phone {

// Non-blocking because TakeKeys reads it on every poll with the mutex held: with nothing sent, a
// blocking read would stall both threads.
WindowLink::WindowLink() : wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WindowLink::~WindowLink() {
    if (wake_fd_ >= 0)
        ::close(wake_fd_);
}

void WindowLink::SendKey(int code, int event) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.push_back(WindowKey{code, event, {}});
    uint64_t one = 1;
    ssize_t written = ::write(wake_fd_, &one, sizeof one);
    (void)written; // a full counter is readable already
}

// Text shares the queue with the keys, marked by code 0, so both arrive in the order they were
// typed.
void WindowLink::SendText(const std::u16string &text) {
    if (text.empty())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.push_back(WindowKey{0, 0, text});
    uint64_t one = 1;
    ssize_t written = ::write(wake_fd_, &one, sizeof one);
    (void)written;
}

void WindowLink::RequestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_requested_ = true;
    uint64_t one = 1;
    ssize_t written = ::write(wake_fd_, &one, sizeof one);
    (void)written;
}

void WindowLink::SetNotice(std::function<void()> notice) {
    std::lock_guard<std::mutex> lock(mutex_);
    notice_ = std::move(notice);
}

bool WindowLink::TakeFrame(WindowFrame &frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!frame_fresh_)
        return false;
    // The caller's old buffer comes back in exchange, for PublishFrame to overwrite: no pixels are
    // copied here.
    std::swap(frame, frame_);
    frame_fresh_ = false;
    return true;
}

bool WindowLink::phone_stopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return phone_stopped_;
}

// Three frames published before the window takes one give a single cue, and the window gets the
// third.
void WindowLink::PublishFrame(const Bitmap &screen, int vibration) {
    bool tell;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_.width = screen.width();
        frame_.height = screen.height();
        frame_.pixels.assign(screen.pixels().begin(), screen.pixels().end());
        frame_.vibration = vibration;
        // One cue per frame the window has not taken: it takes only the newest anyway.
        tell = !frame_fresh_;
        frame_fresh_ = true;
    }
    // Outside the block above, since Notify locks the same mutex.
    if (tell)
        Notify();
}

bool WindowLink::TakeKeys(std::vector<WindowKey> &keys) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t count = 0;
    // One read resets the counter however many sends raised it: after three keys it yields 3, and
    // the queue is emptied under the same lock.
    ssize_t got = ::read(wake_fd_, &count, sizeof count);
    (void)got; // nothing to read: nothing was sent
    keys.insert(keys.end(), keys_.begin(), keys_.end());
    keys_.clear();
    return stop_requested_;
}

void WindowLink::PhoneStopped() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        phone_stopped_ = true;
    }
    Notify();
}

void WindowLink::Notify() {
    // Called from a copy with the lock released, so the notice may itself use the link.
    std::function<void()> notice;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notice = notice_;
    }
    if (notice)
        notice();
}

WindowFeed::WindowFeed(Phone &phone, WindowLink &link) : phone_(phone), link_(link) {
    phone_.kernel().AddEventSource(this);
    // The window shows the screen from the start, before anything is drawn on it.
    const Screen &screen = phone_.screen();
    published_changes_ = screen.changes();
    published_vibration_ = phone_.state().vibration_power();
    link_.PublishFrame(screen.framebuffer(), published_vibration_);
}

WindowFeed::~WindowFeed() {
    phone_.kernel().RemoveEventSource(this);
}

bool WindowFeed::Poll(int timeout_ms) {
    // A timeout of zero or less only collects what is already there.
    if (timeout_ms > 0) {
        pollfd ready{link_.wake_descriptor(), POLLIN, 0};
        ::poll(&ready, 1, timeout_ms);
    }
    keys_.clear();
    bool stop = link_.TakeKeys(keys_);
    if (stop)
        phone_.kernel().RequestStop();
    GuiController &guis = phone_.gui_controller();
    for (const WindowKey &key : keys_) {
        if (key.code == 0) {
            // Typed where nothing takes text, it is dropped, as the phone's keyboard would.
            phone_.kernel().PostToInterface([&guis, key] { guis.Type(key.text); });
            phone_.trace().Add("type", Utf16ToUtf8(key.text));
            continue;
        }
        // The key is captured by value because keys_ is cleared on the next poll.
        phone_.kernel().PostToInterface([&guis, key] { guis.Key(key.code, key.event); });
        if (key.event != KEY_RELEASE)
            phone_.trace().Add("key",
                               KeyName(key.code) + (key.event == KEY_LONG_PRESS ? " long" : ""));
    }
    PublishIfChanged();
    // A stop is news too: the loop that polled looks at it before it waits again.
    return !keys_.empty() || stop;
}

// Vibration is compared separately, as it can change with nothing drawn.
void WindowFeed::PublishIfChanged() {
    // The const view of the framebuffer: looking must not count as drawing.
    const Screen &screen = phone_.screen();
    int vibration = phone_.state().vibration_power();
    if (screen.changes() == published_changes_ && vibration == published_vibration_)
        return;
    published_changes_ = screen.changes();
    published_vibration_ = vibration;
    link_.PublishFrame(screen.framebuffer(), vibration);
}

} // namespace phone
