#include "phone/gui/gui_controller.h"

#include "phone/gui/display.h"
#include "phone/gui/gui_stack.h"
#include "phone/kernel/kernel.h"
#include "phone/kernel/trace.h"
#include "phone/screen/screen.h"
#include "phone/tool_messages.h"

#include <algorithm>

namespace phone {

GuiController::GuiController(Kernel &kernel, GuiStack &stack, Display &display, Trace &trace)
    : kernel_(kernel), stack_(stack), display_(display), trace_(trace) {
    idle_timer_.owner = this;
    paint_timer_.owner = this;
    kernel_.SetCloseObserver([this](int id) { CloseProcessGuis(id); });
    // What others change on the stack (the task manager's raise, the idle screen's own GUI) moves
    // the focus and is painted as the controller's own changes are.
    stack_.SetChangeObserver([this] {
        if (changing_stack_)
            return;
        FocusChanged();
        PaintAtOnce();
    });
}

GuiController::~GuiController() {
    *alive_ = false;
    stack_.SetChangeObserver(nullptr);
    kernel_.SetCloseObserver(nullptr);
    kernel_.StopTimer(&idle_timer_.timer);
    kernel_.StopTimer(&paint_timer_.timer);
}

Screen &GuiController::screen() {
    return display_.screen();
}

FirmwareText &GuiController::text() {
    return display_.screen().firmware_text();
}

std::shared_ptr<const Bitmap> GuiController::Picture(const std::string &phone_path) {
    if (phone_path.empty())
        return nullptr;
    std::string error;
    return display_.screen().Picture(phone_path, error);
}

int GuiController::ActingProcess() const {
    return kernel_.ActingProcess();
}

int GuiController::Add(std::unique_ptr<Gui> gui) {
    changing_stack_ = true;
    int id = stack_.Add(std::move(gui));
    changing_stack_ = false;
    FocusChanged();
    PaintAtOnce();
    return id;
}

GuiController::Scope::Scope(GuiController &controller, int acting_process)
    : controller_(controller), acting_before_(controller.kernel_.SetActingProcess(acting_process)) {
    ++controller_.depth_;
}

GuiController::Scope::~Scope() {
    controller_.kernel_.SetActingProcess(acting_before_);
    if (--controller_.depth_ == 0 && !controller_.pending_closes_.empty())
        controller_.RunCloses();
}

bool GuiController::Close(int id, bool call_program) {
    Gui *gui = stack_.Find(id);
    if (gui == nullptr || !gui->Closable() || gui->closing)
        return false;
    bool queued = std::any_of(pending_closes_.begin(), pending_closes_.end(),
                              [id](const auto &pending) { return pending.first == id; });
    if (!call_program) {
        // The owner is freeing what the GUI points at: nothing may call back into it from now.
        gui->closing = true;
        for (auto &pending : pending_closes_)
            if (pending.first == id)
                pending.second = false;
    }
    if (!queued)
        pending_closes_.emplace_back(id, call_program);
    if (depth_ > 0 || running_closes_)
        return true;
    // Outside every callback (a process's message handler): at the next step of the interface
    // task, so that the caller finishes with the GUI first.
    if (!closes_posted_) {
        closes_posted_ = true;
        std::weak_ptr<bool> alive = alive_;
        kernel_.PostToInterface([this, alive] {
            if (alive.expired())
                return;
            closes_posted_ = false;
            RunCloses();
        });
    }
    return true;
}

void GuiController::RunCloses() {
    if (running_closes_)
        return;
    running_closes_ = true;
    while (!pending_closes_.empty()) {
        auto [id, call_program] = pending_closes_.front();
        pending_closes_.erase(pending_closes_.begin());
        Destroy(id, call_program, true);
    }
    running_closes_ = false;
}

void GuiController::Destroy(int id, bool call_program, bool tell_owner) {
    Gui *gui = stack_.Find(id);
    if (gui == nullptr)
        return;
    int owner = gui->owner();
    bool hooks = call_program && !gui->closing;
    gui->closing = true;
    {
        // The destroy hook may close other GUIs: they wait until it has returned.
        Scope scope(*this, owner);
        gui->OnDestroy(hooks);
    }
    changing_stack_ = true;
    stack_.Destroy(id);
    changing_stack_ = false;
    // A GUI made outside every process (by the phone itself) has nobody to tell.
    if (tell_owner && owner != 0)
        kernel_.SendMessage(owner, MSG_GUI_DESTROYED, 0,
                            reinterpret_cast<void *>(static_cast<intptr_t>(id)), nullptr);
    FocusChanged();
    PaintAtOnce();
}

void GuiController::CloseProcessGuis(int process_id) {
    std::vector<int> ids = stack_.IdsOf(process_id);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        std::erase_if(pending_closes_, [&](const auto &pending) { return pending.first == *it; });
        Destroy(*it, true, false);
    }
}

void GuiController::FocusChanged() {
    if (focus_posted_)
        return;
    focus_posted_ = true;
    std::weak_ptr<bool> alive = alive_;
    kernel_.PostToInterface([this, alive] {
        if (alive.expired())
            return;
        focus_posted_ = false;
        SyncFocus();
    });
}

void GuiController::SyncFocus() {
    Gui *top = stack_.Top();
    // First the GUIs that lost the focus, then the one that has it, as the firmware tells them.
    for (int id : stack_.Ids()) {
        Gui *gui = stack_.Find(id);
        if (gui == nullptr || gui == top || !gui->told_focus || gui->closing)
            continue;
        gui->told_focus = false;
        Call(*gui, [&] { gui->TellFocus(false); });
    }
    top = stack_.Top();
    if (top && !top->told_focus && !top->closing) {
        top->told_focus = true;
        top->keeps_idle_away = false;
        bool told = false;
        Call(*top, [&] { told = top->TellFocus(true); });
        if (told) {
            PaintAtOnce();
            // Processes act on what reaches them as messages; a screen coming to the front is
            // one, so that work waiting for "the next message" gets it.
            kernel_.SendMessage(MMI_TASK_ID, MSG_GUI_FOCUSED, 0,
                                reinterpret_cast<void *>(static_cast<intptr_t>(top->id())),
                                nullptr);
        }
    }
    RestartIdleTimer();
}

void GuiController::OnPaintTimer(GBSTMR *timer) {
    auto *self = reinterpret_cast<IdleTimer *>(timer)->owner;
    self->paint_timer_running_ = false;
    self->PostPaint();
}

void GuiController::RequestPaint() {
    if (paint_posted_ || painting_ || paint_timer_running_)
        return;
    // On a virtual clock time stands still while work runs, so every request paints there.
    uint64_t now = kernel_.clock().Now();
    if (painted_once_ && !kernel_.clock().IsVirtual() && now < last_paint_tick_ + kPaintTicks) {
        paint_timer_running_ = true;
        kernel_.StartTimer(&paint_timer_.timer, last_paint_tick_ + kPaintTicks - now, OnPaintTimer);
        return;
    }
    PostPaint();
}

void GuiController::PaintAtOnce() {
    if (paint_timer_running_) {
        kernel_.StopTimer(&paint_timer_.timer);
        paint_timer_running_ = false;
    }
    PostPaint();
}

void GuiController::PostPaint() {
    if (paint_posted_ || painting_)
        return;
    paint_posted_ = true;
    std::weak_ptr<bool> alive = alive_;
    kernel_.PostToInterface([this, alive] {
        if (alive.expired())
            return;
        paint_posted_ = false;
        Paint();
    });
}

std::vector<Gui *> GuiController::InView() const {
    std::vector<Gui *> in_view;
    for (Gui *gui = stack_.Top(); gui != nullptr; gui = stack_.Below(gui)) {
        in_view.push_back(gui);
        if (!gui->IsPopup())
            break;
    }
    std::reverse(in_view.begin(), in_view.end());
    return in_view;
}

bool GuiController::LayOut(Gui &gui) {
    auto layout = std::make_shared<Layout>();
    bool laid_out = false;
    {
        // What the program draws while its hooks run belongs to this layout.
        Display::Recording recording(display_, *layout);
        laid_out = gui.LayOut(*layout);
    }
    if (!laid_out || gui.closing)
        return false;
    gui.SetLayout(std::move(layout));
    return true;
}

void GuiController::Paint() {
    if (painting_)
        return;
    if (stack_.Top() == nullptr) {
        display_.Show({});
        return;
    }
    painting_ = true;
    bool laid_out = false;
    {
        // Closes asked for by the hooks wait until every GUI in view is laid out and shown.
        Scope scope(*this, stack_.Top()->owner());
        // Bottom first: what lies below a popup is laid out before the popup over it. A GUI
        // that is closing shows what it laid out last. A GUI that the hooks made meanwhile
        // is shown by the paint it asked for.
        std::vector<Gui *> in_view = InView();
        for (Gui *gui : in_view)
            if (!gui->closing)
                laid_out = LayOut(*gui) || laid_out;
        Show(in_view);
    }
    painting_ = false;
    // Only paints that ran program hooks count for the limit: the phone's own screens cost
    // nothing to show again.
    if (laid_out) {
        painted_once_ = true;
        last_paint_tick_ = kernel_.clock().Now();
    }
}

void GuiController::Show() {
    Show(InView());
}

void GuiController::Show(const std::vector<Gui *> &in_view) {
    std::vector<std::shared_ptr<Layout>> layouts;
    for (Gui *gui : in_view)
        layouts.push_back(gui->layout());
    display_.Show(std::move(layouts));
}

void GuiController::Key(int code, int event) {
    if (event == KEY_PRESS)
        RestartIdleTimer();
    Gui *top = stack_.Top();
    if (top == nullptr)
        return;
    // A key's long press and release belong to the GUI that got its press: a box that a press
    // closed does not hand the rest of that key to the screen below.
    if (event == KEY_PRESS)
        pressed_gui_ = top->id();
    else if (pressed_gui_ != top->id())
        return;
    if (top->closing)
        return;
    GBS_MSG message{};
    message.pid_from = MMI_TASK_ID;
    message.msg = event;
    message.submess = code;
    Scope scope(*this, top->owner());
    top->HandleKey(message);
    PaintAtOnce();
}

int GuiController::Type(const std::u16string &text) {
    Gui *top = stack_.Top();
    if (top == nullptr || top->closing)
        return -1;
    int typed = top->Type(text);
    if (typed < 0)
        return -1;
    RestartIdleTimer();
    PaintAtOnce();
    return typed;
}

void GuiController::KeepIdleAway() {
    if (Gui *top = stack_.Top())
        top->keeps_idle_away = true;
    trace_.Add("gui", "keep idle away");
}

void GuiController::RestartIdleTimer() {
    kernel_.StartTimer(&idle_timer_.timer,
                       static_cast<uint64_t>(kIdleReturnSeconds) * kTicksPerSecond, OnIdleTimer);
}

void GuiController::OnIdleTimer(GBSTMR *timer) {
    GuiController *self = reinterpret_cast<IdleTimer *>(timer)->owner;
    Gui *top = self->stack_.Top();
    int idle = self->kernel_.ProcessRoot()->idle_process_id;
    // Nothing to go back to, or on the idle screen already.
    if (top == nullptr || idle == 0 || top->owner() == idle)
        return;
    if (top->keeps_idle_away) {
        self->RestartIdleTimer();
        return;
    }
    self->trace_.Add("gui", "back to the idle screen");
    self->stack_.RaiseProcess(idle);
}

Gui *GuiController::Find(const void *handle) const {
    if (handle == nullptr)
        return nullptr;
    return stack_.FindByHandle(static_cast<const GUI *>(handle));
}

} // namespace phone
