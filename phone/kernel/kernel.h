// The phone's kernel: processes made from descriptors, the message queue, the interface and helper
// tasks sharing one thread, timers, and the scheduler lock.
#pragma once

#include "phone/kernel/clock.h"
#include "phone/kernel/fifo.h"
#include "phone/memory/program_memory.h"
#include "platform/types.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace phone {

// Something outside the kernel that produces work: sockets, resolver threads, the window.
class EventSource {
  public:
    virtual ~EventSource() = default;
    // Waits at most `timeout_ms` (0: do not wait) for outside work and queues what arrived.
    // Returns true when it queued anything.
    virtual bool Poll(int timeout_ms) = 0;
    // True while the source waits for something real (a socket, a thread) that will arrive
    // without the clock moving, so a virtual clock must not jump ahead of it.
    virtual bool AwaitsOutsideWork() const = 0;
    // A descriptor that poll() finds readable when the source has work, so that the phone can
    // wait on every source at once; -1 when there is none (the source is then looked at after
    // each wait, and waits itself only when it is the first).
    virtual int WaitDescriptor() const { return -1; }
};

class Kernel {
  public:
    explicit Kernel(Clock &clock);
    ~Kernel();
    Kernel(const Kernel &) = delete;
    Kernel &operator=(const Kernel &) = delete;

    Clock &clock() { return clock_; }

    // Processes.
    int CreateProcess(const CSM_DESC *descriptor);
    void CloseProcess(int id);
    // The record of a process that is there and not closing, or null. Inline: a program looks
    // for its own process after every message, so the one found last is looked at first.
    CSM_RAM *FindProcess(int id) {
        Process *process =
            last_found_ != nullptr && last_found_->id == id ? last_found_ : LookUpProcess(id);
        return process != nullptr && !process->closing ? process->record : nullptr;
    }
    CSM_ROOT *ProcessRoot() { return &root_; }
    std::vector<int> ProcessIds() const;
    // The phone's own applications (the idle screen) register their process here.
    void SetIdleProcess(int id) { root_.idle_process_id = id; }
    // The process on whose behalf program code runs (its create, message or close handler, or a
    // callback of one of its GUIs); 0 outside them. GUIs belong to it.
    int ActingProcess() const { return acting_process_; }
    // For GUI callbacks: sets the acting process and returns the one to put back afterwards.
    int SetActingProcess(int id) {
        int before = acting_process_;
        acting_process_ = id;
        return before;
    }
    // Told the id of a process that is closing, before its close handler runs (its GUIs go).
    void SetCloseObserver(std::function<void(int)> observer) {
        close_observer_ = std::move(observer);
    }

    // Messages: to the interface task (every process) or to one process id.
    // Inline: every block of a download queues a message and a helper job.
    void SendMessage(int task, int msg, int submess, void *data0, void *data1) {
        GBS_MSG message{};
        message.pid_from = current_task_;
        message.msg = msg;
        message.submess = submess;
        message.data0 = data0;
        message.data1 = data1;
        interface_queue_.push_back(
            InterfaceItem{Envelope{message, task == MMI_TASK_ID ? 0 : task}, false});
    }
    // Work that runs in the interface task, in order with the messages.
    void PostToInterface(std::function<void()> work);

    // Tasks.
    int CurrentTask() const { return current_task_; }
    void RunInHelper(void (*job)(void *, void *), void *first, void *second) {
        helper_queue_.push_back(HelperJob{job, first, second});
    }
    // Runs after the job in progress has returned (used for unloading program images).
    void AfterCurrentJob(std::function<void()> work);

    // Timers.
    void StartTimer(GBSTMR *timer, uint64_t ticks, void (*callback)(GBSTMR *));
    void StopTimer(GBSTMR *timer);
    bool TimerRunning(GBSTMR *timer) const;
    // Drops every timer whose record or callback lies in [begin, end): an unloaded image's.
    int DropTimersWithin(uintptr_t begin, uintptr_t end);

    // The scheduler lock.
    void LockScheduler() { ++lock_depth_; }
    void UnlockScheduler();
    int LockDepth() const { return lock_depth_; }

    void AddEventSource(EventSource *source);
    void RemoveEventSource(EventSource *source);

    // Runs one unit of work: a message or interface job, then a helper job, then a due timer.
    // Returns false when nothing was ready.
    bool Step();
    // How many units of work have run: things that hold within one unit of work are keyed by it.
    uint64_t steps() const { return steps_; }
    // True while a unit of work runs (a service called from outside any, as a test does, is not).
    bool InJob() const { return in_job_; }
    // How many times the phone has rested: waited for outside work or for time, or been run
    // again by whoever runs it (a test, a script command). Between two rests it runs work back
    // to back, and nothing outside it could have been waited for: what holds while the phone is
    // busy is keyed by this.
    uint64_t rests() const { return rests_; }
    // Runs until nothing is ready without the clock moving.
    void RunUntilIdle();
    // Runs until the clock reaches `deadline`, waiting on the event sources (real clock) or
    // jumping to the next timer (virtual clock) when nothing is ready. A virtual clock does not
    // jump while a source awaits outside work: it waits for it, moving with real time.
    void RunUntil(uint64_t deadline);
    // Runs until `condition` holds or the clock reaches `deadline`; returns whether it held. The
    // condition is asked before every unit of work and whenever the phone rests, before it waits.
    bool RunUntilCondition(const std::function<bool()> &condition, uint64_t deadline);

    // Asks the running loop, and every later one, to return at its next look (a closed window, an
    // interrupt): the caller then switches the phone off. Safe from any thread and from a signal
    // handler.
    void RequestStop() { stop_requested_.store(true, std::memory_order_relaxed); }
    bool stop_requested() const { return stop_requested_.load(std::memory_order_relaxed); }

    // Switching the phone off: closes every process, top to bottom, and lets the close handlers
    // and the work they queue run (timers no longer fire).
    void Shutdown();

    // Faults the kernel noticed in the programs (an unbalanced lock, a timer left in an unloaded
    // image); tests and phonesim report them.
    const std::vector<std::string> &faults() const { return faults_; }
    void ReportFault(std::string text);
    void ClearFaults() { faults_.clear(); }

  private:
    struct Process {
        int id;
        CSM_DESC const *descriptor;
        ProgramBytes record_storage; // programs read and write it
        CSM_RAM *record;
        bool created = false;
        bool closing = false;
    };
    struct Envelope {
        GBS_MSG message;
        int target; // 0: every process
    };
    // A message, or (when `work`) the next piece of kernel work of `interface_work_`: messages
    // are most of the traffic, and plain bytes are all they copy.
    struct InterfaceItem {
        Envelope envelope;
        bool work;
    };
    struct HelperJob {
        void (*job)(void *, void *);
        void *first;
        void *second;
    };
    struct Timer {
        uint64_t due;
        uint64_t sequence;
        void (*callback)(GBSTMR *);
    };
    static constexpr uint64_t kNoTimer = UINT64_MAX;

    // The process of `id`, closing or not, or null; it is then the one found last.
    Process *LookUpProcess(int id);
    void Deliver(const Envelope &envelope);
    void DeliverTo(Process &process, const GBS_MSG &message);
    void FinishClose(int id);
    void LinkRecord(Process &process, CSM_RAM *above);
    void UnlinkRecord(Process &process);
    // The interface task's items, by kind; Step picks the kind and runs the helper's jobs.
    void RunPendingItem();
    void RunPendingCreate();
    void RunPendingClose();
    void RunInterfaceWork();
    void RunMessage();
    bool RunDueTimer();
    void RunAfterJob();
    bool StepInline();
    bool PollSources(int timeout_ms);
    bool AwaitsOutsideWork() const;
    uint64_t NextTimerDue() const;
    // Timers are due by the clock as the kernel last looked at it: when a run begins, when a
    // step is asked for from outside a run, after every look at the event sources and after the
    // clock moved. A busy phone reads the clock once per look at the outside, not once per unit
    // of work; a timer whose tick has come waits at most until the next look, as outside work
    // does.
    void LookAtClock() { clock_now_ = clock_.Now(); }
    uint64_t clock_now_ = 0;

    Clock &clock_;
    // The process queue and its root, which programs walk.
    ProgramRecord<CSM_QUEUE> queue_record_;
    ProgramRecord<CSM_ROOT> root_record_;
    CSM_QUEUE &queue_ = *queue_record_;
    CSM_ROOT &root_ = *root_record_;
    std::map<int, std::unique_ptr<Process>> processes_;
    Process *last_found_ = nullptr; // one of processes_, or null; FinishClose forgets it
    // The same processes, bottom to top as their records are queued: a broadcast walks this and
    // looks nothing up. Kept by LinkRecord and UnlinkRecord alone.
    std::vector<Process *> order_;
    int next_id_ = 0x100;
    int current_task_ = MMI_TASK_ID;
    int lock_depth_ = 0;
    int acting_process_ = 0;
    std::function<void(int)> close_observer_;
    // Interface-task items: a message, or a piece of kernel work.
    std::deque<int> pending_creates_;
    std::deque<int> pending_closes_;
    Fifo<InterfaceItem> interface_queue_;
    // The work of the items that are work, in the same order.
    Fifo<std::function<void()>> interface_work_;
    Fifo<HelperJob> helper_queue_;
    std::map<GBSTMR *, Timer> timers_;
    uint64_t timer_sequence_ = 0;
    // The earliest due tick of `timers_`, so that a step looks at the clock only, not at every
    // timer; kNoTimer when there are none.
    uint64_t earliest_due_ = kNoTimer;
    void RecomputeEarliestDue();
    // For the length of a run: it is a rest to begin with, and the steps inside count none.
    class Running {
      public:
        explicit Running(Kernel &kernel) : kernel_(kernel), before_(kernel.running_) {
            ++kernel_.rests_;
            kernel_.running_ = true;
            kernel_.LookAtClock();
        }
        ~Running() { kernel_.running_ = before_; }
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

      private:
        Kernel &kernel_;
        bool before_;
    };
    std::vector<std::function<void()>> after_job_;
    std::vector<EventSource *> sources_;
    std::vector<pollfd> wait_descriptors_; // kept, so that a wait allocates nothing
    std::vector<std::string> faults_;
    bool helper_turn_ = false;
    uint64_t steps_ = 0;
    uint64_t rests_ = 0;
    bool in_job_ = false;
    // Inside RunUntilIdle or RunUntilCondition, which count their own rests.
    bool running_ = false;
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");
    std::atomic<bool> stop_requested_{false};
};

} // namespace phone
