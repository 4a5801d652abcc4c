#include "phone/kernel/kernel.h"

#include "phone/cpu/program_call.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace phone {

namespace {
// How many units of work run between two looks at the event sources while work is ready.
constexpr int kStepsBetweenPolls = 32;
} // namespace

Kernel::Kernel(Clock &clock) : clock_(clock) {
    // ProcessRoot hands out `root_`, and the list of process records is reached from there.
    root_.csm_q = &queue_;
}

Kernel::~Kernel() = default;

int Kernel::CreateProcess(const CSM_DESC *descriptor) {
    auto process = std::make_unique<Process>();
    process->id = next_id_++;
    process->descriptor = descriptor;
    size_t size = std::max(sizeof(CSM_RAM), static_cast<size_t>(std::max(descriptor->datasize, 0)));
    process->record_storage = ProgramBytes(size);
    process->record = reinterpret_cast<CSM_RAM *>(process->record_storage.get());
    process->record->constr = descriptor;
    process->record->id = process->id;
    LinkRecord(*process, queue_.current_msg_processing_csm);
    int id = process->id;
    processes_[id] = std::move(process);
    // The create handler runs once this call has returned, ahead of every queued message, so the
    // creator knows the id before the process announces itself.
    pending_creates_.push_back(id);
    return id;
}

void Kernel::LinkRecord(Process &process, CSM_RAM *above) {
    CSM_RAM *record = process.record;
    auto below = std::find_if(order_.begin(), order_.end(),
                              [above](const Process *p) { return p->record == above; });
    if (above == nullptr || below == order_.end()) {
        order_.push_back(&process);
        record->prev = queue_.last;
        record->next = nullptr;
        if (queue_.last)
            queue_.last->next = record;
        else
            queue_.first = record;
        queue_.last = record;
        return;
    }
    order_.insert(below + 1, &process);
    record->prev = above;
    record->next = above->next;
    if (above->next)
        above->next->prev = record;
    else
        queue_.last = record;
    above->next = record;
}

void Kernel::UnlinkRecord(Process &process) {
    order_.erase(std::find(order_.begin(), order_.end(), &process));
    CSM_RAM *record = process.record;
    if (record->prev)
        record->prev->next = record->next;
    else
        queue_.first = record->next;
    if (record->next)
        record->next->prev = record->prev;
    else
        queue_.last = record->prev;
    if (queue_.current_msg_processing_csm == record)
        queue_.current_msg_processing_csm = nullptr;
    record->next = record->prev = nullptr;
}

// Only marks the process and queues its id; FinishClose does the rest in a later step. From here
// on FindProcess and Deliver treat it as gone, and the mark keeps a second call from queueing the
// id twice.
void Kernel::CloseProcess(int id) {
    auto found = processes_.find(id);
    if (found == processes_.end() || found->second->closing)
        return;
    found->second->closing = true;
    pending_closes_.push_back(id);
}

Kernel::Process *Kernel::LookUpProcess(int id) {
    auto found = processes_.find(id);
    if (found == processes_.end())
        return nullptr;
    last_found_ = found->second.get();
    return last_found_;
}

// Goes from bottom to top and includes processes that are marked as closing but not yet taken out.
std::vector<int> Kernel::ProcessIds() const {
    std::vector<int> ids;
    for (CSM_RAM *record = queue_.first; record; record = record->next)
        ids.push_back(record->id);
    return ids;
}

void Kernel::PostToInterface(std::function<void()> work) {
    interface_work_.push_back(std::move(work));
    interface_queue_.push_back(InterfaceItem{Envelope{}, true});
}

// Part of Deliver's loop rather than a call: it runs once per process for every message.
[[gnu::always_inline]] inline void Kernel::DeliverTo(Process &process, const GBS_MSG &message) {
    CSM_RAM *record = process.record;
    queue_.current_msg_processing_csm = record;
    int acting_before = SetActingProcess(process.id);
    ProgramCopy<GBS_MSG> handed(message);
    CallProgram(process.descriptor->onMessage, record, handed.get());
    SetActingProcess(acting_before);
    if (queue_.current_msg_processing_csm == record)
        queue_.current_msg_processing_csm = nullptr;
    if (record->state == CSM_STATE_CLOSE)
        CloseProcess(process.id);
}

// Part of RunMessage, its only caller.
[[gnu::always_inline]] inline void Kernel::Deliver(const Envelope &envelope) {
    if (envelope.target != 0) {
        auto found = processes_.find(envelope.target);
        if (found != processes_.end() && found->second->created && !found->second->closing)
            DeliverTo(*found->second, envelope.message);
        return;
    }
    // Every process, bottom to top, as they stand when delivery starts; one that closes on the
    // way is skipped. None is destroyed before the delivery ends (that is an interface item of
    // its own, FinishClose), so the pointers stay good. A phone runs a handful of processes, so
    // they fit on the stack.
    constexpr size_t kOnStack = 32;
    size_t count = order_.size();
    Process *on_stack[kOnStack];
    std::unique_ptr<Process *[]> on_heap;
    Process **processes = on_stack;
    if (count > kOnStack) {
        on_heap = std::make_unique<Process *[]>(count);
        processes = on_heap.get();
    }
    std::copy(order_.begin(), order_.end(), processes);
    for (size_t i = 0; i < count; ++i) {
        Process &process = *processes[i];
        if (process.created && !process.closing)
            DeliverTo(process, envelope.message);
    }
}

void Kernel::FinishClose(int id) {
    auto found = processes_.find(id);
    if (found == processes_.end())
        return;
    std::unique_ptr<Process> process = std::move(found->second);
    processes_.erase(found);
    if (last_found_ == process.get())
        last_found_ = nullptr;
    UnlinkRecord(*process);
    if (root_.idle_process_id == id)
        root_.idle_process_id = 0;
    if (close_observer_)
        close_observer_(id);
    // The program's close handler frees its descriptor copy: nothing here reads it afterwards.
    if (process->created) {
        int acting_before = SetActingProcess(id);
        CallProgram(process->descriptor->onClose, process->record);
        SetActingProcess(acting_before);
    }
}

// Called outside a job, this waits for the next step that runs something.
void Kernel::AfterCurrentJob(std::function<void()> work) {
    after_job_.push_back(std::move(work));
}

void Kernel::RunAfterJob() {
    while (!after_job_.empty()) {
        // The list is swapped out before it is walked, so an item may add further work without
        // disturbing the loop; the next round picks that up.
        std::vector<std::function<void()>> work;
        work.swap(after_job_);
        for (auto &item : work)
            item();
    }
}

// Starting a timer that is already running replaces its tick, its place among equal ticks and its
// callback; a record has one entry at most.
void Kernel::StartTimer(GBSTMR *timer, uint64_t ticks, void (*callback)(GBSTMR *)) {
    uint64_t due = clock_.Now() + ticks;
    auto found = timers_.find(timer);
    // A restarted timer that was the earliest one and now comes later moves the earliest tick.
    bool was_earliest = found != timers_.end() && found->second.due == earliest_due_;
    timers_[timer] = Timer{due, timer_sequence_++, callback};
    // With timers due at 100 and 200, moving the first to 300 must give 200; the plain minimum
    // would leave 100.
    if (was_earliest && due > earliest_due_)
        RecomputeEarliestDue();
    else
        earliest_due_ = std::min(earliest_due_, due);
}

void Kernel::StopTimer(GBSTMR *timer) {
    auto found = timers_.find(timer);
    if (found == timers_.end())
        return;
    bool was_earliest = found->second.due == earliest_due_;
    timers_.erase(found);
    if (was_earliest)
        RecomputeEarliestDue();
}

void Kernel::RecomputeEarliestDue() {
    earliest_due_ = kNoTimer;
    for (const auto &entry : timers_)
        earliest_due_ = std::min(earliest_due_, entry.second.due);
}

bool Kernel::TimerRunning(GBSTMR *timer) const {
    return timers_.count(timer) != 0;
}

// Either address is enough: a record in the range would be read after it is gone, and a callback
// in the range would be jumped to. Returns how many timers were dropped.
int Kernel::DropTimersWithin(uintptr_t begin, uintptr_t end) {
    int dropped = 0;
    for (auto it = timers_.begin(); it != timers_.end();) {
        auto record = reinterpret_cast<uintptr_t>(it->first);
        auto code = reinterpret_cast<uintptr_t>(it->second.callback);
        if ((record >= begin && record < end) || (code >= begin && code < end)) {
            it = timers_.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    RecomputeEarliestDue();
    return dropped;
}

void Kernel::UnlockScheduler() {
    // The depth does not go below zero; an unlock too many is recorded as a fault and otherwise
    // ignored.
    if (lock_depth_ == 0) {
        ReportFault("scheduler unlocked while not locked");
        return;
    }
    --lock_depth_;
}

void Kernel::ReportFault(std::string text) {
    faults_.push_back(std::move(text));
}

void Kernel::AddEventSource(EventSource *source) {
    sources_.push_back(source);
}

void Kernel::RemoveEventSource(EventSource *source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void Kernel::RunPendingItem() {
    if (!pending_creates_.empty())
        RunPendingCreate();
    else
        RunPendingClose();
}

void Kernel::RunMessage() {
    // Taken out before it runs: what it queues goes behind it.
    Envelope envelope = interface_queue_.front().envelope;
    interface_queue_.pop_front();
    Deliver(envelope);
}

void Kernel::RunPendingCreate() {
    int id = pending_creates_.front();
    pending_creates_.pop_front();
    auto found = processes_.find(id);
    if (found == processes_.end() || found->second->closing)
        return;
    Process &process = *found->second;
    process.created = true;
    process.record->state = 0;
    int acting_before = SetActingProcess(id);
    CallProgram(process.descriptor->onCreate, process.record);
    SetActingProcess(acting_before);
    // Still there: a process goes only by an interface item of its own (FinishClose).
    if (process.record->state == CSM_STATE_CLOSE)
        CloseProcess(id);
}

void Kernel::RunPendingClose() {
    int id = pending_closes_.front();
    pending_closes_.pop_front();
    FinishClose(id);
}

void Kernel::RunInterfaceWork() {
    // Taken out before it runs: what it queues goes behind it.
    std::function<void()> work = std::move(interface_work_.front());
    interface_work_.pop_front();
    interface_queue_.pop_front();
    work();
}

bool Kernel::RunDueTimer() {
    if (earliest_due_ == kNoTimer)
        return false;
    uint64_t now = clock_now_;
    if (earliest_due_ > now)
        return false;
    auto best = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due > now)
            continue;
        if (best == timers_.end() || it->second.due < best->second.due ||
            (it->second.due == best->second.due && it->second.sequence < best->second.sequence))
            best = it;
    }
    if (best == timers_.end()) {
        RecomputeEarliestDue();
        return false;
    }
    GBSTMR *record = best->first;
    auto callback = best->second.callback;
    bool was_earliest = best->second.due == earliest_due_;
    timers_.erase(best);
    if (was_earliest)
        RecomputeEarliestDue();
    current_task_ = MMI_TASK_ID;
    CallProgram(callback, record);
    return true;
}

// Inside the running loops rather than a call: they take a step for every unit of work.
[[gnu::always_inline]] inline bool Kernel::StepInline() {
    if (!running_) {
        ++rests_; // whoever calls may have done anything since the last step
        LookAtClock();
    }
    in_job_ = true;
    // A timer whose tick has come goes first, so that a busy task cannot hold it back. One not
    // due yet costs this comparison (none at all: kNoTimer, later than any tick).
    bool ran = earliest_due_ <= clock_now_ && RunDueTimer();
    if (!ran) {
        // Creates and closes go ahead of the queued messages and work.
        bool pending = !pending_creates_.empty() || !pending_closes_.empty();
        bool interface_ready = pending || !interface_queue_.empty();
        bool helper_ready = !helper_queue_.empty();
        // The two tasks take turns so that neither starves the other.
        if (interface_ready && (!helper_ready || !helper_turn_)) {
            helper_turn_ = true;
            current_task_ = MMI_TASK_ID;
            // A message is what nearly every item is, and it pays for no frame of the rare ones.
            if (pending)
                RunPendingItem();
            else if (interface_queue_.front().work)
                RunInterfaceWork();
            else
                RunMessage();
            ran = true;
        } else if (helper_ready) {
            helper_turn_ = false;
            // Taken out before it runs: what it queues goes behind it.
            HelperJob job = helper_queue_.front();
            helper_queue_.pop_front();
            current_task_ = HELPER_TASK_ID;
            CallProgram(job.job, job.first, job.second);
            ran = true;
        }
    }
    current_task_ = MMI_TASK_ID;
    in_job_ = false;
    if (ran) {
        ++steps_;
        if (!after_job_.empty())
            RunAfterJob();
        if (lock_depth_ != 0) {
            ReportFault("scheduler lock still held after a job returned");
            lock_depth_ = 0;
        }
    }
    return ran;
}

bool Kernel::Step() {
    return StepInline();
}

bool Kernel::PollSources(int timeout_ms) {
    // Several sources: the wait is for whichever has work first, then each is looked at.
    if (timeout_ms > 0 && sources_.size() > 1) {
        std::vector<pollfd> &descriptors = wait_descriptors_;
        descriptors.clear();
        for (EventSource *source : sources_)
            if (int fd = source->WaitDescriptor(); fd >= 0)
                descriptors.push_back(pollfd{fd, POLLIN, 0});
        if (!descriptors.empty()) {
            ::poll(descriptors.data(), descriptors.size(), timeout_ms);
            timeout_ms = 0;
        }
    }
    bool any = false;
    for (size_t i = 0; i < sources_.size(); ++i) {
        // Only the first source may wait; the rest are looked at without waiting.
        any = sources_[i]->Poll(any || i > 0 ? 0 : timeout_ms) || any;
    }
    LookAtClock();
    return any;
}

bool Kernel::AwaitsOutsideWork() const {
    return std::any_of(sources_.begin(), sources_.end(),
                       [](EventSource *source) { return source->AwaitsOutsideWork(); });
}

// With no timer this is the largest possible tick, so taking the minimum with a deadline gives the
// deadline.
uint64_t Kernel::NextTimerDue() const {
    return earliest_due_;
}

void Kernel::RunUntilIdle() {
    Running running(*this);
    int steps = 0;
    while (!stop_requested()) {
        if (++steps % kStepsBetweenPolls == 0)
            PollSources(0);
        if (StepInline())
            continue;
        if (!PollSources(0))
            return;
    }
}

bool Kernel::RunUntilCondition(const std::function<bool()> &condition, uint64_t deadline) {
    Running running(*this);
    int steps = 0;
    for (;;) {
        if (condition && condition())
            return true;
        if (stop_requested())
            return false;
        if (++steps % kStepsBetweenPolls == 0)
            PollSources(0);
        if (StepInline())
            continue;
        if (PollSources(0))
            continue;
        // Nothing to run: the phone rests. The condition is asked once more before it waits, so
        // that one that looks only now and then while work runs (it may be costly) is answered
        // on time rather than after the wait.
        ++rests_;
        if (condition && condition())
            return true;
        uint64_t now = clock_.Now();
        if (now >= deadline)
            return false;
        uint64_t next = std::min(NextTimerDue(), deadline);
        uint64_t wait_ticks = next > now ? next - now : 0;
        int wait_ms =
            static_cast<int>(std::min<uint64_t>(wait_ticks * 1000 / kTicksPerSecond + 1, 100));
        if (clock_.IsVirtual()) {
            if (!AwaitsOutsideWork()) {
                clock_.AdvanceTo(next);
                LookAtClock();
                continue;
            }
            // Real work is on its way (a connection, bytes, a name): the clock moves no faster
            // than real time until it comes, so that a time-out of the phone or a retry of the
            // program fires only when it would have on a real clock.
            auto waited_from = std::chrono::steady_clock::now();
            PollSources(wait_ms);
            clock_.Follow(std::chrono::steady_clock::now() - waited_from, next);
            LookAtClock();
            continue;
        }
        if (sources_.empty()) {
            struct timespec pause {
                0, static_cast<long>(wait_ms) * 1000000L
            };
            nanosleep(&pause, nullptr);
            LookAtClock();
        } else {
            PollSources(wait_ms);
        }
    }
}

void Kernel::Shutdown() {
    // The ids are copied and closed from the top down; the closings are queued in that order, so
    // the close handlers run in it too.
    std::vector<int> ids = ProcessIds();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        CloseProcess(*it);
    timers_.clear();
    earliest_due_ = kNoTimer;
    // Bounded: a program that keeps queueing work must not keep the phone from switching off.
    for (int steps = 0; steps < 100000 && Step(); ++steps) {
        // Cleared after each step as well, since a close handler may start a timer and Step would
        // run it once due.
        timers_.clear();
        earliest_due_ = kNoTimer;
    }
}

void Kernel::RunUntil(uint64_t deadline) {
    // Without a condition, only the deadline or a stop request ends the run.
    RunUntilCondition(nullptr, deadline);
}

} // namespace phone
