#include "phone/tool/script.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A process that writes what happens to it into a shared journal.
struct Recorder {
    std::string label;
    std::vector<std::string> *journal;
    CSM_DESC descriptor{};
    int id_seen_in_create = 0;
    int close_on_submess = -1;

    Recorder(std::string name, std::vector<std::string> *shared)
        : label(std::move(name)), journal(shared) {
        descriptor.onCreate = [](CSM_RAM *record) {
            auto *self = static_cast<Recorder *>(record->constr->owner);
            self->id_seen_in_create = record->id;
            self->journal->push_back(self->label + " create");
        };
        descriptor.onMessage = [](CSM_RAM *record, GBS_MSG *msg) {
            auto *self = static_cast<Recorder *>(record->constr->owner);
            self->journal->push_back(self->label + " " + std::to_string(msg->submess) + " in " +
                                     std::to_string(fw_current_task()));
            if (msg->submess == self->close_on_submess)
                record->state = CSM_STATE_CLOSE;
            return 1;
        };
        descriptor.onClose = [](CSM_RAM *record) {
            auto *self = static_cast<Recorder *>(record->constr->owner);
            self->journal->push_back(self->label + " close");
        };
        descriptor.datasize = 40;
        descriptor.owner = this;
    }
};

using KernelTest = testing_support::PhoneTest;

TEST_F(KernelTest, CreateRunsBeforeAnyMessageAndKnowsTheId) {
    std::vector<std::string> journal;
    Recorder a("a", &journal);
    // Messages reach the processes that exist when they are delivered, and a new process's create
    // handler runs ahead of every queued message.
    fw_send_message(MMI_TASK_ID, 1, 1, nullptr, nullptr);
    int id = fw_create_process(&a.descriptor, nullptr, 0);
    fw_send_message(MMI_TASK_ID, 1, 2, nullptr, nullptr);
    kernel().RunUntilIdle();
    EXPECT_EQ(a.id_seen_in_create, id);
    std::string in_mmi = " in " + std::to_string(MMI_TASK_ID);
    EXPECT_EQ(journal, (std::vector<std::string>{"a create", "a 1" + in_mmi, "a 2" + in_mmi}));
    ASSERT_NE(fw_find_process(id), nullptr);
    EXPECT_EQ(fw_find_process(id)->constr, &a.descriptor);
    kernel().Shutdown();
    EXPECT_EQ(journal.back(), "a close");
}

// Work the phone queues for the interface task (a window's key, a GUI's paint) takes its turn
// among the messages, also what is queued while it runs.
TEST_F(KernelTest, InterfaceWorkRunsInTurnWithTheMessages) {
    std::vector<std::string> journal;
    Recorder a("a", &journal);
    fw_create_process(&a.descriptor, nullptr, 0);
    kernel().RunUntilIdle();
    journal.clear();
    fw_send_message(MMI_TASK_ID, 1, 1, nullptr, nullptr);
    kernel().PostToInterface([&] {
        journal.push_back("work 1");
        kernel().PostToInterface([&] { journal.push_back("work 3"); });
        fw_send_message(MMI_TASK_ID, 1, 4, nullptr, nullptr);
    });
    kernel().PostToInterface([&] { journal.push_back("work 2"); });
    fw_send_message(MMI_TASK_ID, 1, 2, nullptr, nullptr);
    kernel().RunUntilIdle();
    std::string t = " in " + std::to_string(MMI_TASK_ID);
    EXPECT_EQ(journal, (std::vector<std::string>{"a 1" + t, "work 1", "work 2", "a 2" + t, "work 3",
                                                 "a 4" + t}));
    kernel().Shutdown();
}

TEST_F(KernelTest, MessagesReachEveryProcessInOrderOrJustTheOneAddressed) {
    std::vector<std::string> journal;
    Recorder a("a", &journal), b("b", &journal);
    fw_create_process(&a.descriptor, nullptr, 0);
    int b_id = fw_create_process(&b.descriptor, nullptr, 0);
    kernel().RunUntilIdle();
    journal.clear();
    fw_send_message(MMI_TASK_ID, 1, 10, nullptr, nullptr);
    fw_send_message(b_id, 1, 11, nullptr, nullptr);
    fw_send_message(MMI_TASK_ID, 1, 12, nullptr, nullptr);
    kernel().RunUntilIdle();
    std::string t = " in " + std::to_string(MMI_TASK_ID);
    EXPECT_EQ(journal, (std::vector<std::string>{"a 10" + t, "b 10" + t, "b 11" + t, "a 12" + t,
                                                 "b 12" + t}));
    // Switching off closes the processes from the top.
    journal.clear();
    kernel().Shutdown();
    EXPECT_EQ(journal, (std::vector<std::string>{"b close", "a close"}));
}

TEST_F(KernelTest, AMessageToEveryProcessReachesEachOnceEvenWhenThereAreMany) {
    // More processes than a phone usually runs, and one that closes on the way.
    std::vector<std::string> journal;
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<std::string> expected;
    std::string t = " in " + std::to_string(MMI_TASK_ID);
    for (int i = 0; i < 45; ++i) {
        recorders.push_back(std::make_unique<Recorder>("p" + std::to_string(i), &journal));
        fw_create_process(&recorders.back()->descriptor, nullptr, 0);
        expected.push_back("p" + std::to_string(i) + " 7" + t);
    }
    kernel().RunUntilIdle();
    recorders[3]->close_on_submess = 7;
    journal.clear();
    fw_send_message(MMI_TASK_ID, 1, 7, nullptr, nullptr);
    fw_send_message(MMI_TASK_ID, 1, 8, nullptr, nullptr);
    kernel().RunUntilIdle();
    expected.push_back("p3 close");
    for (int i = 0; i < 45; ++i)
        if (i != 3)
            expected.push_back("p" + std::to_string(i) + " 8" + t);
    EXPECT_EQ(journal, expected);
    kernel().Shutdown();
}

// What a handler does to the other processes while a message goes to every process: one it closes
// is skipped if it had not been reached yet; one it creates lies just above it, gets nothing of
// this message and every later message in its place.
TEST_F(KernelTest, ProcessesClosedOrCreatedDuringABroadcastMissItAndKeepTheQueueOrder) {
    std::vector<std::string> journal;
    Recorder a("a", &journal), b("b", &journal), c("c", &journal), d("d", &journal);
    Recorder born("new", &journal);
    struct Plan {
        int close_id = 0;
        const CSM_DESC *create = nullptr;
    };
    static Plan plan;
    plan = Plan{};
    // b acts on message 5: it closes c (above it) and creates a process.
    CSM_DESC acting = b.descriptor;
    acting.onMessage = [](CSM_RAM *record, GBS_MSG *msg) {
        auto *self = static_cast<Recorder *>(record->constr->owner);
        self->journal->push_back(self->label + " " + std::to_string(msg->submess));
        if (msg->submess == 5) {
            fw_close_process(plan.close_id);
            fw_create_process(plan.create, nullptr, 0);
        }
        return 1;
    };
    born.descriptor.onMessage = [](CSM_RAM *record, GBS_MSG *msg) {
        auto *self = static_cast<Recorder *>(record->constr->owner);
        self->journal->push_back(self->label + " " + std::to_string(msg->submess));
        return 1;
    };
    for (Recorder *r : {&a, &c, &d})
        r->descriptor.onMessage = born.descriptor.onMessage;
    fw_create_process(&a.descriptor, nullptr, 0);
    int b_id = fw_create_process(&acting, nullptr, 0);
    plan.close_id = fw_create_process(&c.descriptor, nullptr, 0);
    fw_create_process(&d.descriptor, nullptr, 0);
    plan.create = &born.descriptor;
    kernel().RunUntilIdle();
    journal.clear();
    fw_send_message(MMI_TASK_ID, 1, 5, nullptr, nullptr);
    fw_send_message(MMI_TASK_ID, 1, 6, nullptr, nullptr);
    kernel().RunUntilIdle();
    EXPECT_EQ(journal, (std::vector<std::string>{"a 5", "b 5", "d 5", "new create", "c close",
                                                 "a 6", "b 6", "new 6", "d 6"}));
    // The queue programs walk says the same.
    CSM_RAM *above_b = fw_find_process(b_id)->next;
    ASSERT_NE(above_b, nullptr);
    EXPECT_EQ(above_b->constr, &born.descriptor);
    kernel().Shutdown();
}

TEST_F(KernelTest, ClosingByServiceOrByStateRunsTheCloseHandlerOnce) {
    std::vector<std::string> journal;
    Recorder a("a", &journal), b("b", &journal);
    int a_id = fw_create_process(&a.descriptor, nullptr, 0);
    int b_id = fw_create_process(&b.descriptor, nullptr, 0);
    b.close_on_submess = 7;
    kernel().RunUntilIdle();
    journal.clear();
    fw_close_process(a_id);
    fw_close_process(a_id);
    fw_send_message(MMI_TASK_ID, 1, 7, nullptr, nullptr);
    fw_send_message(MMI_TASK_ID, 1, 8, nullptr, nullptr);
    kernel().RunUntilIdle();
    std::string t = " in " + std::to_string(MMI_TASK_ID);
    // a closes before the messages are delivered; b closes after handling 7 and never sees 8.
    EXPECT_EQ(journal, (std::vector<std::string>{"a close", "b 7" + t, "b close"}));
    EXPECT_EQ(fw_find_process(a_id), nullptr);
    EXPECT_EQ(fw_find_process(b_id), nullptr);
    fw_close_process(a_id); // unknown by now: ignored
    kernel().RunUntilIdle();
    EXPECT_EQ(journal.size(), 3u);
}

// A program asks for its own process after every message, and the one found last is looked at
// first: whatever was asked for before, a process is found while it runs, and not once it is
// closing or gone, nor one that never was.
TEST_F(KernelTest, AProcessIsFoundUntilItClosesWhateverWasAskedForBefore) {
    std::vector<std::string> journal;
    Recorder a("a", &journal), b("b", &journal), c("c", &journal);
    int a_id = fw_create_process(&a.descriptor, nullptr, 0);
    int b_id = fw_create_process(&b.descriptor, nullptr, 0);
    int c_id = 0;
    kernel().RunUntilIdle();
    struct Step {
        const char *what;
        std::function<void()> before;
        const int *id;
        const CSM_DESC *found; // null: none
    };
    const int unknown = 0x7777;
    auto close = [](int id) { return [id] { fw_close_process(id); }; };
    auto close_and_run = [this](int id) {
        return [this, id] {
            fw_close_process(id);
            kernel().RunUntilIdle();
        };
    };
    const Step steps[] = {
        {"a", nullptr, &a_id, &a.descriptor},
        {"a again", nullptr, &a_id, &a.descriptor},
        {"b after a", nullptr, &b_id, &b.descriptor},
        {"a after b", nullptr, &a_id, &a.descriptor},
        {"one that never was", nullptr, &unknown, nullptr},
        {"a after one that never was", nullptr, &a_id, &a.descriptor},
        {"a closing, found last", close(a_id), &a_id, nullptr},
        {"a gone, found last", [&] { kernel().RunUntilIdle(); }, &a_id, nullptr},
        {"b after a went", nullptr, &b_id, &b.descriptor},
        {"one made after a went",
         [&] {
             c_id = fw_create_process(&c.descriptor, nullptr, 0);
             kernel().RunUntilIdle();
         },
         &c_id, &c.descriptor},
        {"b gone, c found last", close_and_run(b_id), &b_id, nullptr},
        {"c after b went", nullptr, &c_id, &c.descriptor},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.before)
            step.before();
        CSM_RAM *record = fw_find_process(*step.id);
        if (step.found == nullptr) {
            EXPECT_EQ(record, nullptr);
        } else {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->constr, step.found);
            EXPECT_EQ(record->id, *step.id);
        }
    }
    kernel().Shutdown();
}

std::vector<std::string> *helper_journal = nullptr;

void HelperJob(void *first, void *second) {
    helper_journal->push_back(std::string(static_cast<const char *>(first)) + " " +
                              std::to_string(reinterpret_cast<intptr_t>(second)) + " in " +
                              std::to_string(fw_current_task()));
}

void QueueingJob(void *, void *) {
    helper_journal->push_back("outer");
    fw_run_in_helper(HelperJob, const_cast<char *>("inner"), nullptr);
}

TEST_F(KernelTest, HelperJobsRunFirstInFirstOutInTheHelperTask) {
    std::vector<std::string> journal;
    helper_journal = &journal;
    EXPECT_EQ(fw_current_task(), MMI_TASK_ID);
    fw_run_in_helper(HelperJob, const_cast<char *>("one"), reinterpret_cast<void *>(1));
    fw_run_in_helper(QueueingJob, nullptr, nullptr);
    fw_run_in_helper(HelperJob, const_cast<char *>("two"), reinterpret_cast<void *>(2));
    kernel().RunUntilIdle();
    std::string h = " in " + std::to_string(HELPER_TASK_ID);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"one 1" + h, "outer", "two 2" + h, "inner 0" + h}));
    EXPECT_EQ(fw_current_task(), MMI_TASK_ID);
    helper_journal = nullptr;
}

struct TimerLog {
    static std::vector<std::pair<GBSTMR *, uint64_t>> fired;
    static phone::Clock *clock;
    static void Callback(GBSTMR *timer) { fired.emplace_back(timer, clock->Now()); }
};
std::vector<std::pair<GBSTMR *, uint64_t>> TimerLog::fired;
phone::Clock *TimerLog::clock = nullptr;

TEST_F(KernelTest, TimersFireOnTheVirtualClockAtTheirTick) {
    TimerLog::fired.clear();
    TimerLog::clock = &phone().clock();
    GBSTMR retry{}, pulse{}, stopped{}, restarted{};
    fw_start_timer(&retry, 1083, TimerLog::Callback);
    fw_start_timer(&pulse, 72, TimerLog::Callback);
    fw_start_timer(&stopped, 10, TimerLog::Callback);
    fw_start_timer(&restarted, 5, TimerLog::Callback);
    fw_start_timer(&restarted, 500, TimerLog::Callback); // a restart replaces the first period
    fw_stop_timer(&stopped);
    EXPECT_EQ(fw_timer_running(&retry), 1);
    EXPECT_EQ(fw_timer_running(&stopped), 0);
    kernel().RunUntil(phone().clock().Now() + 100 * phone::kTicksPerSecond);
    using Fired = std::vector<std::pair<GBSTMR *, uint64_t>>;
    EXPECT_EQ(TimerLog::fired, (Fired{{&pulse, 72}, {&restarted, 500}, {&retry, 1083}}));
    EXPECT_EQ(fw_timer_running(&retry), 0);
    EXPECT_EQ(phone().clock().Now(), 100 * phone::kTicksPerSecond);
}

TEST_F(KernelTest, TheEarliestTimerMovedLaterOrStoppedLetsTheOthersFireAtTheirTick) {
    TimerLog::fired.clear();
    TimerLog::clock = &phone().clock();
    GBSTMR first{}, second{}, third{}, fourth{};
    fw_start_timer(&first, 10, TimerLog::Callback);
    fw_start_timer(&second, 20, TimerLog::Callback);
    fw_start_timer(&third, 30, TimerLog::Callback);
    fw_start_timer(&first, 40, TimerLog::Callback); // the earliest, moved behind the others
    fw_stop_timer(&second);                         // then the earliest is stopped
    fw_start_timer(&fourth, 5, TimerLog::Callback); // a new earliest
    kernel().RunUntil(phone().clock().Now() + 100);
    using Fired = std::vector<std::pair<GBSTMR *, uint64_t>>;
    EXPECT_EQ(TimerLog::fired, (Fired{{&fourth, 5}, {&third, 30}, {&first, 40}}));
}

// Outside work (a socket's bytes, a resolver's answer) that arrives at a moment of real time.
class LateWork final : public phone::EventSource {
  public:
    LateWork(phone::Kernel &kernel, std::chrono::milliseconds after)
        : kernel_(kernel), due_(std::chrono::steady_clock::now() + after) {
        kernel_.AddEventSource(this);
    }
    ~LateWork() override { kernel_.RemoveEventSource(this); }
    bool Poll(int timeout_ms) override {
        if (arrived_)
            return false;
        std::this_thread::sleep_until(std::min(due_, std::chrono::steady_clock::now() +
                                                         std::chrono::milliseconds(timeout_ms)));
        if (std::chrono::steady_clock::now() < due_)
            return false;
        arrived_ = true;
        kernel_.PostToInterface([this] { handled_ = true; });
        return true;
    }
    bool AwaitsOutsideWork() const override { return !arrived_; }
    bool handled() const { return handled_; }

  private:
    phone::Kernel &kernel_;
    std::chrono::steady_clock::time_point due_;
    bool arrived_ = false;
    bool handled_ = false;
};

TEST_F(KernelTest, WhileOutsideWorkIsOnItsWayTheVirtualClockMovesOnlyWithRealTime) {
    TimerLog::fired.clear();
    TimerLog::clock = &phone().clock();
    using std::chrono::milliseconds;
    {
        // A time-out far ahead of the work's arrival does not fire before the work.
        GBSTMR timeout{};
        fw_start_timer(&timeout, 5 * phone::kTicksPerSecond, TimerLog::Callback);
        LateWork work(kernel(), milliseconds(400));
        uint64_t start = phone().clock().Now();
        auto real_start = std::chrono::steady_clock::now();
        EXPECT_TRUE(kernel().RunUntilCondition([&] { return work.handled(); },
                                               start + 10 * phone::kTicksPerSecond));
        auto real = std::chrono::steady_clock::now() - real_start;
        EXPECT_TRUE(TimerLog::fired.empty());
        EXPECT_EQ(fw_timer_running(&timeout), 1);
        // Never ahead of real time (the phone's own timers in between are no reason to jump),
        // and about the 400 ms waited.
        uint64_t moved = phone().clock().Now() - start;
        EXPECT_LE(moved,
                  static_cast<uint64_t>(std::chrono::duration_cast<milliseconds>(real).count() *
                                        phone::kTicksPerSecond / 1000));
        EXPECT_GE(moved, 300 * phone::kTicksPerSecond / 1000);
        fw_stop_timer(&timeout);
    }
    {
        // Work that never comes: the time-out fires at its tick, once as much real time passed.
        GBSTMR timeout{};
        fw_start_timer(&timeout, 130, TimerLog::Callback); // 0.6 s
        LateWork work(kernel(), milliseconds(3600 * 1000));
        uint64_t start = phone().clock().Now();
        auto real_start = std::chrono::steady_clock::now();
        EXPECT_TRUE(kernel().RunUntilCondition([&] { return !TimerLog::fired.empty(); },
                                               start + 10 * phone::kTicksPerSecond));
        // Real time waited before, short of a whole tick, counts too: at most one tick less.
        EXPECT_GE(std::chrono::steady_clock::now() - real_start,
                  milliseconds((130 - 1) * 1000 / phone::kTicksPerSecond));
        using Fired = std::vector<std::pair<GBSTMR *, uint64_t>>;
        EXPECT_EQ(TimerLog::fired, (Fired{{&timeout, start + 130}}));
    }
    // With nothing on its way the clock jumps again, at no cost of real time.
    TimerLog::fired.clear();
    GBSTMR later{};
    fw_start_timer(&later, 3600 * phone::kTicksPerSecond, TimerLog::Callback);
    kernel().RunUntil(phone().clock().Now() + 3601 * phone::kTicksPerSecond);
    EXPECT_EQ(TimerLog::fired.size(), 1u);
}

TEST_F(KernelTest, AWaitLooksAtTheClockOftenWhileWorkRunsAndEveryTimeThePhoneWaited) {
    phone::ClockReadLimit limit(kernel());
    auto step = [&] {
        fw_send_message(MMI_TASK_ID, 1, 1, nullptr, nullptr);
        kernel().Step();
    };
    // Work between every look: the clock is read once in a while, never less often.
    int reads = 0;
    for (int i = 0; i < 160; ++i) {
        step();
        reads += limit.MayReadClock() ? 1 : 0;
    }
    EXPECT_GE(reads, 10);
    EXPECT_LT(reads, 160);
    // A little work now and then while the phone mostly waits: every look after a wait reads.
    for (int i = 0; i < 10; ++i) {
        if (i % 3 == 0) {
            step();
            limit.MayReadClock(); // the look right after the work
        } else
            EXPECT_TRUE(limit.MayReadClock()) << i;
    }
}

// A wait that looks only now and then while work runs (as the script's waits do) is still
// answered when the phone rests, before it waits for the next timer.
TEST_F(KernelTest, AWaitedConditionIsAskedBeforeThePhoneWaits) {
    TimerLog::fired.clear();
    TimerLog::clock = &phone().clock();
    GBSTMR far{};
    fw_start_timer(&far, 10 * phone::kTicksPerSecond, TimerLog::Callback);
    bool done = false;
    kernel().PostToInterface([&] { done = true; });
    uint64_t start = phone().clock().Now();
    uint64_t looked_rest = kernel().rests();
    EXPECT_TRUE(kernel().RunUntilCondition(
        [&] {
            // Looks only once the phone has rested since it last looked.
            if (kernel().rests() == looked_rest)
                return false;
            looked_rest = kernel().rests();
            return done;
        },
        start + 20 * phone::kTicksPerSecond));
    EXPECT_EQ(phone().clock().Now(), start);
    EXPECT_TRUE(TimerLog::fired.empty());
    fw_stop_timer(&far);
}

TEST_F(KernelTest, AStopRequestEndsTheRunningLoopAndEveryLaterOneButNotTheSwitchOff) {
    TimerLog::fired.clear();
    TimerLog::clock = &phone().clock();
    std::vector<std::string> journal;
    Recorder a("a", &journal);
    fw_create_process(&a.descriptor, nullptr, 0);
    kernel().RunUntilIdle();
    static phone::Kernel *stopping = nullptr;
    stopping = &kernel();
    GBSTMR stop{}, later{};
    fw_start_timer(&stop, 216, [](GBSTMR *) { stopping->RequestStop(); });
    fw_start_timer(&later, 432, TimerLog::Callback);
    kernel().RunUntil(phone().clock().Now() + 100 * phone::kTicksPerSecond);
    EXPECT_EQ(phone().clock().Now(), 216u);
    EXPECT_TRUE(TimerLog::fired.empty());
    // Queued work waits for the switch-off, whose close handlers still run.
    fw_send_message(MMI_TASK_ID, 1, 7, nullptr, nullptr);
    kernel().RunUntilIdle();
    EXPECT_FALSE(kernel().RunUntilCondition([] { return false; }, 1000));
    EXPECT_EQ(phone().clock().Now(), 216u);
    EXPECT_EQ(journal, (std::vector<std::string>{"a create"}));
    kernel().Shutdown();
    EXPECT_EQ(journal.back(), "a close");
}

// A source whose work is announced on an eventfd, noting how long it was asked to wait.
class DescriptorSource : public phone::EventSource {
  public:
    explicit DescriptorSource(phone::Kernel &kernel)
        : kernel_(kernel), fd_(eventfd(0, EFD_NONBLOCK)) {}
    ~DescriptorSource() override { close(fd_); }
    void Announce() {
        uint64_t one = 1;
        EXPECT_EQ(write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    bool Poll(int timeout_ms) override {
        timeouts.push_back(timeout_ms);
        uint64_t count = 0;
        if (read(fd_, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
            return false;
        kernel_.PostToInterface([this] { ++work_done; });
        return true;
    }
    bool AwaitsOutsideWork() const override { return true; }
    int WaitDescriptor() const override { return fd_; }
    std::vector<int> timeouts;
    int work_done = 0;

  private:
    phone::Kernel &kernel_;
    int fd_;
};

TEST_F(KernelTest, WithSeveralSourcesThePhoneWaitsOnAllOfThemAndNoneWaitsAlone) {
    DescriptorSource first(kernel()), second(kernel());
    kernel().AddEventSource(&first);
    kernel().AddEventSource(&second);
    // The second has work: the first must not hold the wait up for its own time-out.
    second.Announce();
    EXPECT_TRUE(kernel().RunUntilCondition([&] { return second.work_done == 1; },
                                           phone().clock().Now() + 216));
    EXPECT_EQ(first.work_done, 0);
    for (const auto *source : {&first, &second})
        for (int timeout : source->timeouts)
            EXPECT_EQ(timeout, 0);
    kernel().RemoveEventSource(&first);
    kernel().RemoveEventSource(&second);
}

void LockingJob(void *, void *) {
    fw_lock_scheduler();
    fw_lock_scheduler();
    fw_unlock_scheduler();
}

TEST_F(KernelTest, SchedulerLockNestsAndAnUnbalancedLockIsAFault) {
    fw_lock_scheduler();
    fw_lock_scheduler();
    EXPECT_EQ(kernel().LockDepth(), 2);
    fw_unlock_scheduler();
    fw_unlock_scheduler();
    EXPECT_EQ(kernel().LockDepth(), 0);
    EXPECT_TRUE(kernel().faults().empty());
    fw_unlock_scheduler();
    fw_run_in_helper(LockingJob, nullptr, nullptr);
    kernel().RunUntilIdle();
    ASSERT_EQ(kernel().faults().size(), 2u);
    EXPECT_NE(kernel().faults()[0].find("not locked"), std::string::npos);
    EXPECT_NE(kernel().faults()[1].find("still held"), std::string::npos);
    EXPECT_EQ(kernel().LockDepth(), 0);
    kernel().ClearFaults();
}

} // namespace
