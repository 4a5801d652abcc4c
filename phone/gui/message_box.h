// Message boxes: a text over the screen below, gone at any key press or, unless it is to stay,
// after a few seconds.
#pragma once

#include "phone/gui/gui.h"
#include "platform/gui.h"

#include <string>

namespace phone {

class Kernel;

class MessageBox : public Gui {
  public:
    static constexpr int kShownSeconds = 3;

    MessageBox(int owner, GuiController &controller, int flags, std::u16string text);
    ~MessageBox() override;

    bool IsPopup() const override { return true; }
    bool LayOut(Layout &layout) override;
    void HandleKey(const GBS_MSG &key) override;
    // Starts the time after which the box goes by itself (once it is on the stack).
    void StartTimer();

    const std::u16string &text() const { return text_; }
    bool error() const { return (flags_ & MSGBOX_ERROR) != 0; }

  private:
    struct Timer {
        GBSTMR timer; // first: the kernel hands this address back
        MessageBox *owner;
    };
    static void OnTimer(GBSTMR *timer);

    // The kernel outlives every GUI (the controller does not, at the phone's end).
    Kernel &kernel_;
    int flags_;
    std::u16string text_;
    Timer timer_{};
};

// Shows a message box for the acting process; returns its id.
int ShowMessageBox(GuiController &guis, int flags, const std::u16string &text);

} // namespace phone
