// The part of the firmware that runs the GUIs: creates them on the stack for the acting process,
// calls their program callbacks, closes them once no callback is in progress (with the destroy
// hook and 0x640E to the owner), tells them focus changes, paints the GUI on top (with the popups
// over what lies below), routes keys and typed text, and returns to the idle screen after a time
// without keys unless the GUI on top asked to keep it away.
#pragma once

#include "phone/gui/firmware_gui.h"
#include "phone/screen/firmware_text.h"
#include "platform/types.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace phone {

class Phone;
class MenuGui;
class InputDialog;

class GuiController {
  public:
    // How long the phone waits without a key before it shows the idle screen again.
    static constexpr int kIdleReturnSeconds = 120;

    explicit GuiController(Phone &phone);
    ~GuiController();
    GuiController(const GuiController &) = delete;
    GuiController &operator=(const GuiController &) = delete;

    Phone &phone() { return phone_; }
    FirmwareText &text() { return text_; }

    // Puts a new GUI on top for the acting process; returns its id.
    int Add(std::unique_ptr<FirmwareGui> gui);
    // The acting process: the owner of GUIs created now.
    int ActingProcess() const;

    // Runs program code on behalf of the GUI's owner. Closes asked for meanwhile wait until the
    // outermost callback has returned.
    template <typename Work> void Call(FirmwareGui &gui, Work work) {
        Scope scope(*this, gui.owner());
        work();
    }
    // Holds closes back (while a GUI's own code may still use itself).
    class Scope {
      public:
        Scope(GuiController &controller, int acting_process);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

      private:
        GuiController &controller_;
        int acting_before_;
    };

    // Closes the GUI once no callback is in progress (0x13D). `call_program` false: no hook
    // runs. False when there is no such GUI or it is closing already.
    bool Close(int id, bool call_program);
    // Destroys every firmware GUI of a process that is closing, hooks included, no 0x640E.
    void CloseProcessGuis(int process_id);

    // The GUI on top changed: tell the programs, in the interface task.
    void FocusChanged();
    // Paint the GUI on top, in the interface task (once, however often it is asked).
    void RequestPaint();
    // Paints now (for tests and the tool, which look at the screen right away).
    void PaintNow();
    // Paints at once when the paint limit is holding a paint back.
    void PaintIfHeldBack();
    bool painting() const { return painting_; }
    // Texts that a program's own GUI draws while it paints become its text dump.
    std::vector<std::string> *text_capture = nullptr;

    // A key event for the GUI on top (KEY_PRESS, KEY_RELEASE or KEY_LONG_PRESS).
    void Key(int code, int event);
    // Types into the focused editable text of the dialog on top; the number of characters that
    // fitted, or -1 when nothing there takes text.
    int Type(const std::u16string &text);
    // 0x17F: the GUI on top keeps the idle screen away.
    void KeepIdleAway();

    // Firmware GUIs by the handle programs hold.
    FirmwareGui *Find(const void *handle) const;
    MenuGui *FindMenu(const void *handle) const;
    InputDialog *FindDialog(const void *handle) const;
    // Control queues made with 0x163 and not yet taken by a dialog.
    std::set<void *> control_queues;

  private:
    struct IdleTimer {
        GBSTMR timer; // first: the kernel hands this address back
        GuiController *owner;
    };
    static void OnPaintTimer(GBSTMR *timer);

    void RunCloses();
    void Destroy(int id, bool call_program, bool tell_owner);
    void SyncFocus();
    void Paint(FirmwareGui &gui, Bitmap &target);
    void RestartIdleTimer();
    static void OnIdleTimer(GBSTMR *timer);

    Phone &phone_;
    FirmwareText text_;
    int depth_ = 0;
    std::vector<std::pair<int, bool>> pending_closes_;
    bool closes_posted_ = false;
    bool running_closes_ = false;
    bool focus_posted_ = false;
    bool paint_posted_ = false;
    bool painting_ = false;
    int pressed_gui_ = 0;
    IdleTimer idle_timer_{};
    // Paints follow each other at most every kPaintTicks: a list redrawn after every block of a
    // download would otherwise spend the phone's time drawing.
    IdleTimer paint_timer_{};
    bool paint_timer_running_ = false;
    uint64_t last_paint_tick_ = 0;
    bool painted_once_ = false;
    // Checked by work queued in the kernel, which may outlive the controller.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace phone
