#include "phone/gui/gui_controller.h"
#include "phone/tool_messages.h"

#include "phone/gui/input_dialog.h"
#include "phone/gui/menu.h"
#include "phone/phone.h"

#include <algorithm>

namespace phone {

GuiController::GuiController(Phone &phone)
    : phone_(phone), text_(phone.screen().text(), phone.screen().inline_pictures()) {
    idle_timer_.owner = this;
    phone_.kernel().SetCloseObserver([this](int id) { CloseProcessGuis(id); });
}

GuiController::~GuiController() {
    *alive_ = false;
    phone_.kernel().SetCloseObserver(nullptr);
    phone_.kernel().StopTimer(&idle_timer_.timer);
}

int GuiController::ActingProcess() const {
    return phone_.kernel().ActingProcess();
}

int GuiController::Add(std::unique_ptr<FirmwareGui> gui) {
    int id = phone_.guis().Add(std::move(gui));
    FocusChanged();
    RequestPaint();
    return id;
}

GuiController::Scope::Scope(GuiController &controller, int acting_process)
    : controller_(controller),
      acting_before_(controller.phone_.kernel().SetActingProcess(acting_process)) {
    ++controller_.depth_;
}

GuiController::Scope::~Scope() {
    controller_.phone_.kernel().SetActingProcess(acting_before_);
    if (--controller_.depth_ == 0 && !controller_.pending_closes_.empty())
        controller_.RunCloses();
}

bool GuiController::Close(int id, bool call_program) {
    Gui *gui = phone_.guis().Find(id);
    if (gui == nullptr)
        return false;
    auto *firmware = gui->kind() == GuiKind::Idle || gui->kind() == GuiKind::Custom
                         ? nullptr
                         : static_cast<FirmwareGui *>(gui);
    if (firmware == nullptr || firmware->closing)
        return false;
    bool queued = std::any_of(pending_closes_.begin(), pending_closes_.end(),
                              [id](const auto &pending) { return pending.first == id; });
    if (!call_program) {
        // The owner is freeing what the GUI points at: nothing may call back into it from now.
        firmware->closing = true;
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
        phone_.kernel().PostToInterface([this, alive] {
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
    Gui *gui = phone_.guis().Find(id);
    if (gui == nullptr || gui->kind() == GuiKind::Idle || gui->kind() == GuiKind::Custom)
        return;
    auto *firmware = static_cast<FirmwareGui *>(gui);
    int owner = firmware->owner();
    bool hooks = call_program && !firmware->closing;
    firmware->closing = true;
    {
        // The destroy hook may close other GUIs: they wait until it has returned.
        Scope scope(*this, owner);
        firmware->OnDestroy(hooks);
    }
    phone_.guis().Destroy(id);
    // A GUI made outside every process (by the phone itself) has nobody to tell.
    if (tell_owner && owner != 0)
        phone_.kernel().SendMessage(owner, MSG_GUI_DESTROYED, 0,
                                    reinterpret_cast<void *>(static_cast<intptr_t>(id)), nullptr);
    FocusChanged();
    RequestPaint();
}

void GuiController::CloseProcessGuis(int process_id) {
    std::vector<int> ids = phone_.guis().IdsOf(process_id);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        Gui *gui = phone_.guis().Find(*it);
        if (gui && gui->kind() != GuiKind::Idle && gui->kind() != GuiKind::Custom) {
            std::erase_if(pending_closes_,
                          [&](const auto &pending) { return pending.first == *it; });
            Destroy(*it, true, false);
        }
    }
}

void GuiController::FocusChanged() {
    if (focus_posted_)
        return;
    focus_posted_ = true;
    std::weak_ptr<bool> alive = alive_;
    phone_.kernel().PostToInterface([this, alive] {
        if (alive.expired())
            return;
        focus_posted_ = false;
        SyncFocus();
    });
}

void GuiController::SyncFocus() {
    Gui *top = phone_.guis().Top();
    // First the GUIs that lost the focus, then the one that has it, as the firmware tells them.
    for (int id : phone_.guis().Ids()) {
        Gui *gui = phone_.guis().Find(id);
        if (gui == nullptr || gui == top || gui->kind() == GuiKind::Idle ||
            gui->kind() == GuiKind::Custom)
            continue;
        auto *firmware = static_cast<FirmwareGui *>(gui);
        if (!firmware->told_focus || firmware->closing)
            continue;
        firmware->told_focus = false;
        Call(*firmware, [&] { firmware->SendEvent(GUI_EVENT_UNFOCUS); });
    }
    top = phone_.guis().Top();
    if (top && top->kind() != GuiKind::Idle && top->kind() != GuiKind::Custom) {
        auto *firmware = static_cast<FirmwareGui *>(top);
        if (!firmware->told_focus && !firmware->closing) {
            firmware->told_focus = true;
            firmware->keeps_idle_away = false;
            Call(*firmware, [&] { firmware->SendEvent(GUI_EVENT_FOCUS); });
            RequestPaint();
            // Processes act on what reaches them as messages; a screen coming to the front is
            // one, so that work waiting for "the next message" gets it.
            phone_.kernel().SendMessage(MMI_TASK_ID, MSG_GUI_FOCUSED, 0,
                                        reinterpret_cast<void *>(static_cast<intptr_t>(top->id())),
                                        nullptr);
        }
    }
    RestartIdleTimer();
}

namespace {
// A tenth of a second: fast enough for a person, slow enough not to matter to the work.
constexpr uint64_t kPaintTicks = 22;
} // namespace

void GuiController::OnPaintTimer(GBSTMR *timer) {
    auto *self = reinterpret_cast<IdleTimer *>(timer)->owner;
    self->paint_timer_running_ = false;
    self->RequestPaint();
}

void GuiController::PaintIfHeldBack() {
    if (!paint_timer_running_)
        return;
    phone_.kernel().StopTimer(&paint_timer_.timer);
    paint_timer_running_ = false;
    PaintNow();
}

void GuiController::RequestPaint() {
    if (paint_posted_ || painting_ || paint_timer_running_)
        return;
    // On a virtual clock time stands still while work runs, so every request paints there.
    uint64_t now = phone_.kernel().clock().Now();
    if (painted_once_ && !phone_.kernel().clock().IsVirtual() &&
        now < last_paint_tick_ + kPaintTicks) {
        paint_timer_.owner = this;
        paint_timer_running_ = true;
        phone_.kernel().StartTimer(&paint_timer_.timer, last_paint_tick_ + kPaintTicks - now,
                                   OnPaintTimer);
        return;
    }
    paint_posted_ = true;
    std::weak_ptr<bool> alive = alive_;
    phone_.kernel().PostToInterface([this, alive] {
        if (alive.expired())
            return;
        paint_posted_ = false;
        PaintNow();
    });
}

void GuiController::PaintNow() {
    Gui *top = phone_.guis().Top();
    if (top == nullptr || painting_)
        return;
    // The idle screen and the phone's other screens paint themselves when they come to the top.
    if (top->kind() == GuiKind::Idle || top->kind() == GuiKind::Custom)
        return;
    painting_ = true;
    {
        Scope scope(*this, top->owner());
        Paint(*static_cast<FirmwareGui *>(top), phone_.screen().framebuffer());
    }
    painting_ = false;
    painted_once_ = true;
    last_paint_tick_ = phone_.kernel().clock().Now();
}

void GuiController::Paint(FirmwareGui &gui, Bitmap &target) {
    if (gui.IsPopup()) {
        std::vector<int> ids = phone_.guis().Ids();
        auto self = std::find(ids.begin(), ids.end(), gui.id());
        Gui *below =
            self != ids.begin() && self != ids.end() ? phone_.guis().Find(*(self - 1)) : nullptr;
        if (below && below->kind() != GuiKind::Idle && below->kind() != GuiKind::Custom &&
            !static_cast<FirmwareGui *>(below)->closing) {
            Paint(*static_cast<FirmwareGui *>(below), target);
        } else {
            // What lies below cannot paint itself again: keep the picture it left.
            if (!gui.backdrop)
                gui.backdrop = std::make_unique<Bitmap>(target);
            else
                target.CopyArea(*gui.backdrop, target.bounds());
        }
    }
    gui.Paint(target);
}

void GuiController::Key(int code, int event) {
    if (event == KEY_PRESS)
        RestartIdleTimer();
    Gui *top = phone_.guis().Top();
    if (top == nullptr || top->kind() == GuiKind::Idle || top->kind() == GuiKind::Custom)
        return;
    auto *firmware = static_cast<FirmwareGui *>(top);
    // A key's long press and release belong to the GUI that got its press: a box that a press
    // closed does not hand the rest of that key to the screen below.
    if (event == KEY_PRESS)
        pressed_gui_ = firmware->id();
    else if (pressed_gui_ != firmware->id())
        return;
    if (firmware->closing)
        return;
    GBS_MSG message{};
    message.pid_from = MMI_TASK_ID;
    message.msg = event;
    message.submess = code;
    Scope scope(*this, firmware->owner());
    firmware->HandleKey(message);
    RequestPaint();
}

int GuiController::Type(const std::u16string &text) {
    Gui *top = phone_.guis().Top();
    if (top == nullptr || top->kind() != GuiKind::Dialog)
        return -1;
    auto *dialog = static_cast<InputDialog *>(top);
    if (dialog->closing)
        return -1;
    RestartIdleTimer();
    int typed = dialog->Type(text);
    RequestPaint();
    return typed;
}

void GuiController::KeepIdleAway() {
    Gui *top = phone_.guis().Top();
    if (top && top->kind() != GuiKind::Idle && top->kind() != GuiKind::Custom)
        static_cast<FirmwareGui *>(top)->keeps_idle_away = true;
    phone_.trace().Add("gui", "keep idle away");
}

void GuiController::RestartIdleTimer() {
    phone_.kernel().StartTimer(&idle_timer_.timer,
                               static_cast<uint64_t>(kIdleReturnSeconds) * kTicksPerSecond,
                               OnIdleTimer);
}

void GuiController::OnIdleTimer(GBSTMR *timer) {
    GuiController *self = reinterpret_cast<IdleTimer *>(timer)->owner;
    Gui *top = self->phone_.guis().Top();
    int idle = self->phone_.kernel().ProcessRoot()->idle_process_id;
    if (top == nullptr || idle == 0 || top->kind() == GuiKind::Idle ||
        top->kind() == GuiKind::Custom)
        return;
    if (static_cast<FirmwareGui *>(top)->keeps_idle_away) {
        self->RestartIdleTimer();
        return;
    }
    self->phone_.trace().Add("gui", "back to the idle screen");
    self->phone_.guis().RaiseProcess(idle);
}

FirmwareGui *GuiController::Find(const void *handle) const {
    if (handle == nullptr)
        return nullptr;
    Gui *gui = phone_.guis().FindByHandle(static_cast<const GUI *>(handle));
    if (gui == nullptr || gui->kind() == GuiKind::Idle || gui->kind() == GuiKind::Custom)
        return nullptr;
    return static_cast<FirmwareGui *>(gui);
}

MenuGui *GuiController::FindMenu(const void *handle) const {
    FirmwareGui *gui = Find(handle);
    return gui && gui->kind() == GuiKind::Menu ? static_cast<MenuGui *>(gui) : nullptr;
}

InputDialog *GuiController::FindDialog(const void *handle) const {
    FirmwareGui *gui = Find(handle);
    return gui && gui->kind() == GuiKind::Dialog ? static_cast<InputDialog *>(gui) : nullptr;
}

} // namespace phone
