// The part of the firmware that runs the GUIs: creates them on the stack for the acting process,
// calls their program callbacks, closes them once no callback is in progress (with the destroy
// hook and 0x640E to the owner), tells them focus changes, lays out the GUIs in view (the one on
// top, and what lies below a popup) and shows them, routes keys and typed text, and returns to
// the idle screen after a time without keys unless the GUI on top asked to keep it away.
#pragma once

#include "phone/gui/gui.h"
#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace phone {

class Display;
class FirmwareText;
class GuiStack;
class Kernel;
class Screen;
class Trace;

class GuiController {
  public:
    // How long the phone waits without a key before it shows the idle screen again.
    static constexpr int kIdleReturnSeconds = 120;
    // Paints that programs ask for (a layout of the GUIs in view, and their picture) follow each
    // other at most every tenth of a second on a real clock: a list redrawn after every block of
    // a download would otherwise spend the phone's time drawing. Fast enough for a person.
    static constexpr uint64_t kPaintTicks = 22;

    GuiController(Kernel &kernel, GuiStack &stack, Display &display, Trace &trace);
    ~GuiController();
    GuiController(const GuiController &) = delete;
    GuiController &operator=(const GuiController &) = delete;

    Kernel &kernel() { return kernel_; }
    GuiStack &stack() { return stack_; }
    Display &display() { return display_; }
    Screen &screen();
    FirmwareText &text();
    Trace &trace() { return trace_; }
    // The picture at a phone path for a layout; null when there is none or it cannot be read.
    std::shared_ptr<const Bitmap> Picture(const std::string &phone_path);

    // Puts a new GUI on top for the acting process; returns its id.
    int Add(std::unique_ptr<Gui> gui);
    // The acting process: the owner of GUIs created now.
    int ActingProcess() const;

    // Runs program code on behalf of the GUI's owner. Closes asked for meanwhile wait until the
    // outermost callback has returned.
    template <typename Work> void Call(Gui &gui, Work work) {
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
    // runs. False when there is no such GUI, it is closing already or it is not the programs'.
    bool Close(int id, bool call_program);
    // Destroys every GUI of a process that is closing, hooks included, no 0x640E.
    void CloseProcessGuis(int process_id);

    // The GUI on top changed: tell the programs, in the interface task.
    void FocusChanged();
    // Lay out the GUIs in view and show them, in the interface task (once, however often it is
    // asked), within the paint limit: what programs ask for when their screens change.
    void RequestPaint();
    // The same at the next step of the interface task, whatever the limit: for what the person
    // at the phone caused or sees change at once (another GUI on top, a key, typing).
    void PaintAtOnce();
    // True while a paint is asked for and not done yet (queued, or held back by the limit).
    bool PaintPending() const { return paint_posted_ || paint_timer_running_; }
    // Shows what the GUIs in view laid out last, laying none out again (a GUI that lays itself
    // out, as the idle screen does, shows its new layout at once).
    void Show();

    // A key event for the GUI on top (KEY_PRESS, KEY_RELEASE or KEY_LONG_PRESS).
    void Key(int code, int event);
    // Types into the GUI on top; the number of characters that fitted, or -1 when nothing there
    // takes text.
    int Type(const std::u16string &text);
    // 0x17F: the GUI on top keeps the idle screen away.
    void KeepIdleAway();

    // A GUI by the handle programs hold; null for anything else.
    Gui *Find(const void *handle) const;
    // Control queues made with 0x163 and not yet taken by a dialog.
    std::set<void *> control_queues;

  private:
    struct IdleTimer {
        GBSTMR timer; // first: the kernel hands this address back
        GuiController *owner;
    };
    static void OnPaintTimer(GBSTMR *timer);

    void PostPaint();
    void Paint();
    // The GUIs the screen shows, bottom to top: the one on top and, below a popup, what it
    // covers.
    std::vector<Gui *> InView() const;
    bool LayOut(Gui &gui);
    void Show(const std::vector<Gui *> &in_view);
    void RunCloses();
    void Destroy(int id, bool call_program, bool tell_owner);
    void SyncFocus();
    void RestartIdleTimer();
    static void OnIdleTimer(GBSTMR *timer);

    Kernel &kernel_;
    GuiStack &stack_;
    Display &display_;
    Trace &trace_;
    int depth_ = 0;
    std::vector<std::pair<int, bool>> pending_closes_;
    bool closes_posted_ = false;
    bool running_closes_ = false;
    bool focus_posted_ = false;
    bool paint_posted_ = false;
    bool painting_ = false;
    // The controller's own changes of the stack ask for the focus and the paint themselves.
    bool changing_stack_ = false;
    int pressed_gui_ = 0;
    IdleTimer idle_timer_{};
    IdleTimer paint_timer_{};
    bool paint_timer_running_ = false;
    uint64_t last_paint_tick_ = 0;
    bool painted_once_ = false;
    // Checked by work queued in the kernel, which may outlive the controller.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace phone
