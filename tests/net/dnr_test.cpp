// Name resolution on the scripted resolver: answers at once and after the resolver's event, the
// 5-second retries and their limit, errors, the registry, and requests destroyed or restarted
// while a retry is pending.
#include "tests/net/net_fixture.h"

#include <memory>
#include <string>

namespace {

using net_testing::RecordingDNR;
using net_testing::WireAddress;
using phone::ScriptedNetwork;
using Outcomes = std::vector<std::pair<int, int>>;

// Delay between tries in ticks of the virtual clock, the unit of Now(). Tests run to exactly start
// + kRetry, so this must equal the delay the request arms its timer with.
constexpr int kRetry = 1083;
// Compared with whole log lines after their line ends are stripped, so it must match the logged
// text exactly.
const char kNotReadyLine[] = "DNR not ready! Wait 5 seconds...";

// Members are destroyed in reverse order: the request goes before the log it points to and before
// the registry. The base class, and with it the phone, outlives all three.
class DNRTest : public net_testing::NetPhoneTest {
  protected:
    DNRTest() { request.log = &log; }
    // Counts the queries that reached the resolver, from whichever request, since the journal was
    // last cleared. rfind with position 0 is a prefix test, matching entries such as "resolve
    // first.example -> 201".
    int Queries() {
        int count = 0;
        for (const std::string &call : scripted().journal())
            count += call.rfind("resolve ", 0) == 0;
        return count;
    }
    int NotReadyLines() { return CountOf(LogLines(&log), kNotReadyLine); }

    pelkan::DNRHandler registry;
    pelkan::Log log;
    RecordingDNR request;
};

TEST_F(DNRTest, AnAnswerAtOnceEndsTheFirstQueryFromEitherTask) {
    phone().network().SetHost("table.example", 0x7F000006);
    scripted().ScriptResolver(ScriptedNetwork::AnswerWith(0x7F000005));
    Outcomes during;
    // The outcomes are copied inside the job, before InHelper runs the kernel until idle. This
    // proves that the answer arrived within Start itself.
    InHelper([&] {
        request.Start("Scripted.EXAMPLE", 3);
        during = request.outcomes;
    });
    EXPECT_EQ(during, (Outcomes{{0, WireAddress(127, 0, 0, 5)}}));
    EXPECT_EQ(request.request_id, 0);
    EXPECT_TRUE(registry.requests.IsEmpty());
    EXPECT_STREQ(request.host, "Scripted.EXAMPLE");

    // Started in the interface task, the query moves to the helper task.
    RecordingDNR other;
    // Called without InHelper, so nothing is queried until the kernel runs. The one scripted reply
    // is already used, and the answer comes from the SetHost entry.
    other.Start("table.example", 3);
    EXPECT_EQ(Queries(), 1);
    EXPECT_TRUE(other.outcomes.empty());
    kernel().RunUntilIdle();
    EXPECT_EQ(other.outcomes, (Outcomes{{0, WireAddress(127, 0, 0, 6)}}));
    EXPECT_EQ(Queries(), 2);
    EXPECT_TRUE(LogLines(&log).empty());
}

TEST_F(DNRTest, AResolverThatStaysNotReadyRunsOutOfTriesAtTheThirdQuery) {
    // Three tries give queries at start, start + 1083 and start + 2166. The first two log a line
    // and arm the timer; the third ends the request with result 2, so there are two log lines, not
    // three.
    for (int i = 0; i < 3; ++i)
        scripted().ScriptResolver(ScriptedNetwork::NotReadyWith(7));
    uint64_t start = Now();
    InHelper([&] { request.Start("slow.example", 3); });
    EXPECT_EQ(NotReadyLines(), 1);
    EXPECT_EQ(registry.GetDNR(7), &request);
    EXPECT_EQ(fw_timer_running(&request.timer.timer), 1);

    kernel().RunUntil(start + kRetry);
    EXPECT_EQ(Queries(), 2);
    EXPECT_EQ(NotReadyLines(), 2);
    EXPECT_TRUE(request.outcomes.empty());

    kernel().RunUntil(start + 2 * kRetry);
    EXPECT_EQ(request.outcomes, (Outcomes{{2, 0}}));
    EXPECT_EQ(request.outcome_ticks, (std::vector<uint64_t>{start + 2 * kRetry}));
    EXPECT_EQ(NotReadyLines(), 2);
    EXPECT_EQ(registry.GetDNR(7), nullptr);

    // Four more retry periods with no fourth query show that no timer was left armed.
    kernel().RunUntil(Now() + 4 * kRetry);
    EXPECT_EQ(Queries(), 3);
}

TEST_F(DNRTest, TheResolversEventBringsTheOutcomeAndStopsTheRetry) {
    struct Case {
        const char *name;
        ScriptedNetwork::ResolverReply second;
        Outcomes expected;
    };
    const Case cases[] = {
        {"answer", ScriptedNetwork::AnswerWith(0x7F000009), {{0, WireAddress(127, 0, 0, 9)}}},
        {"error",
         ScriptedNetwork::ErrorWith(DNR_ERROR_UNKNOWN_HOST),
         {{1, DNR_ERROR_UNKNOWN_HOST}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDNR waiting;
        // The journal is shared by the cases, so it is cleared to let the query counts below start
        // from zero.
        scripted().ClearJournal();
        scripted().ScriptResolver(ScriptedNetwork::NotReadyWith(7));
        scripted().ScriptResolver(c.second);
        InHelper([&] { waiting.Start("host.example", 3); });
        ASSERT_EQ(registry.GetDNR(7), &waiting);
        scripted().Raise(NET_EVENT_DNR_READY, 8); // another request's answer
        kernel().RunUntilIdle();
        EXPECT_EQ(Queries(), 1);

        // The router looks up id 7 and calls SendReq, so the event itself carries no answer: a
        // second query fetches the scripted one.
        scripted().Raise(NET_EVENT_DNR_READY, 7);
        kernel().RunUntilIdle();
        EXPECT_EQ(waiting.outcomes, c.expected);
        EXPECT_EQ(fw_timer_running(&waiting.timer.timer), 0);
        EXPECT_EQ(registry.GetDNR(7), nullptr);

        // A repeated event finds no request under id 7 any more, so it must cause neither a query
        // nor a second outcome.
        scripted().Raise(NET_EVENT_DNR_READY, 7);
        kernel().RunUntil(Now() + 4 * kRetry);
        EXPECT_EQ(waiting.outcomes, c.expected) << "one outcome, and no retry after it";
        EXPECT_EQ(Queries(), 2);
    }
}

// Unlike a not-ready reply with an id, these replies arm no timer and log nothing, so the request
// depends on the event to go on.
TEST_F(DNRTest, AnAcceptedQueryWithoutAnswerCountsATryAndWaitsForTheEvent) {
    struct Case {
        const char *name;
        ScriptedNetwork::ResolverReply first;
        int tries;
        Outcomes at_once;
    };
    const Case cases[] = {
        {"accepted", ScriptedNetwork::AcceptedWith(9), 3, {}},
        {"not ready without an id", ScriptedNetwork::NotReadyWith(0), 3, {}},
        {"accepted with one try", ScriptedNetwork::AcceptedWith(9), 1, {{2, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDNR waiting;
        waiting.log = &log;
        scripted().ScriptResolver(c.first);
        InHelper([&] { waiting.Start("accepted.example", c.tries); });
        EXPECT_EQ(waiting.outcomes, c.at_once);
        EXPECT_EQ(NotReadyLines(), 0);
        EXPECT_EQ(fw_timer_running(&waiting.timer.timer), 0);
        // With a single try the first query already used it up and reported result 2, so no
        // request is left waiting for an event.
        if (!c.at_once.empty())
            continue;
        // The accepted query was counted: 3 tries become 2.
        EXPECT_EQ(waiting.tries, c.tries - 1);
        // For the second case this is 0, and the waiting request must be found under that id as
        // well.
        int id = c.first.request_id;
        ASSERT_EQ(registry.GetDNR(id), &waiting);
        scripted().ScriptResolver(ScriptedNetwork::AnswerWith(0x7F00000A));
        scripted().Raise(NET_EVENT_DNR_READY, id);
        kernel().RunUntilIdle();
        EXPECT_EQ(waiting.outcomes, (Outcomes{{0, WireAddress(127, 0, 0, 10)}}));
    }
}

TEST_F(DNRTest, ErrorsEndTheRequestAtOnceWithoutALogLine) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
        const char *host;
        Outcomes expected;
    };
    const Case cases[] = {
        {"resolver error 5",
         [this] { scripted().ScriptResolver(ScriptedNetwork::ErrorWith(5)); },
         "error.example",
         {{1, 5}}},
        {"packet data off",
         [this] { phone().network().SetPacketData(false); },
         "off.example",
         {{1, DNR_ERROR_NO_PACKET_DATA}}},
        {"no name", [] {}, "", {{1, DNR_ERROR_BAD_NAME}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Arranged just before the start, because the phone and its resolver script are shared by
        // the cases.
        c.arrange();
        RecordingDNR failing;
        failing.log = &log;
        InHelper([&] { failing.Start(c.host, 3); });
        EXPECT_EQ(failing.outcomes, c.expected);
        EXPECT_EQ(failing.request_id, 0);
        EXPECT_TRUE(registry.requests.IsEmpty());
        // Switched back on so that the empty name in the next case is judged on its own.
        phone().network().SetPacketData(true);
    }
    EXPECT_TRUE(LogLines(&log).empty());
}

TEST_F(DNRTest, AnAnswerWithoutAddressListLeavesTheRequestWithoutOutcome) {
    scripted().ScriptResolver(ScriptedNetwork::WithoutList());
    InHelper([&] { request.Start("empty.example", 3); });
    // Long enough for a retry to show up if one had been armed; the query count must stay at 1.
    kernel().RunUntil(Now() + 4 * kRetry);
    EXPECT_TRUE(request.outcomes.empty());
    EXPECT_EQ(Queries(), 1);
}

TEST_F(DNRTest, ADestroyedRequestIsNeitherQueriedAgainNorFindable) {
    // Destroyed while its retry timer runs.
    auto doomed = std::make_unique<RecordingDNR>();
    scripted().ScriptResolver(ScriptedNetwork::NotReadyWith(7));
    InHelper([&] { doomed->Start("doomed.example", 3); });
    ASSERT_EQ(fw_timer_running(&doomed->timer.timer), 1);
    // Destruction has to stop the timer and leave the registry, otherwise the retry or a lookup
    // would reach freed memory.
    doomed.reset();
    EXPECT_EQ(registry.GetDNR(7), nullptr);
    kernel().RunUntil(Now() + 4 * kRetry);
    EXPECT_EQ(Queries(), 1);

    // Destroyed after its timer fired, before the query step it queued has run.
    doomed = std::make_unique<RecordingDNR>();
    scripted().ScriptResolver(ScriptedNetwork::NotReadyWith(8));
    uint64_t start = Now();
    InHelper([&] { doomed->Start("doomed.example", 3); });
    // Moves the clock to the due time without running the kernel, so the steps below can stop
    // between the timer firing and the query it queues. The bound of 100 keeps a timer that never
    // fires from hanging the test.
    phone().clock().AdvanceTo(start + kRetry);
    // Step by step until the timer has fired: its step is queued, not yet run.
    for (int i = 0; i < 100 && fw_timer_running(&doomed->timer.timer); ++i)
        kernel().Step();
    ASSERT_EQ(fw_timer_running(&doomed->timer.timer), 0);
    ASSERT_EQ(Queries(), 2); // the first part's query and this start's
    doomed.reset();
    kernel().RunUntilIdle();
    EXPECT_EQ(Queries(), 2);

    // Destroyed while the first step, moved from the interface task, waits in the helper task.
    doomed = std::make_unique<RecordingDNR>();
    // Started outside the helper task, so the first query is still queued when the request is
    // destroyed. The count staying at 2 shows it was dropped.
    doomed->Start("doomed.example", 3);
    doomed.reset();
    kernel().RunUntilIdle();
    EXPECT_EQ(Queries(), 2);
}

TEST_F(DNRTest, StartingAgainForgetsTheEarlierStartsRetry) {
    scripted().ScriptResolver(ScriptedNetwork::NotReadyWith(7));
    InHelper([&] { request.Start("first.example", 3); });
    ASSERT_EQ(fw_timer_running(&request.timer.timer), 1);
    scripted().ScriptResolver(ScriptedNetwork::AnswerWith(0x7F00000B));
    // The second start comes while the first one's timer is still running. If that timer survived,
    // it would fire 1083 ticks after the first start and add a third journal entry or a second
    // outcome.
    InHelper([&] { request.Start("second.example", 3); });
    EXPECT_EQ(request.outcomes, (Outcomes{{0, WireAddress(127, 0, 0, 11)}}));
    kernel().RunUntil(Now() + 4 * kRetry);
    EXPECT_EQ(request.outcomes.size(), 1u);
    EXPECT_EQ(scripted().journal(), (std::vector<std::string>{"resolve first.example -> 201",
                                                              "resolve second.example -> 0"}));
}

TEST_F(DNRTest, TheRegistryFindsTheFirstWaitingRequestAndMayGoFirst) {
    RecordingDNR a, b;
    scripted().ScriptResolver(ScriptedNetwork::AcceptedWith(5));
    scripted().ScriptResolver(ScriptedNetwork::AcceptedWith(6));
    // Both starts share one job, so the scripted replies are taken in order: id 5 for the first,
    // id 6 for the second.
    InHelper([&] {
        a.Start("a.example", 3);
        b.Start("b.example", 3);
    });
    EXPECT_EQ(registry.GetDNR(5), &a);
    EXPECT_EQ(registry.GetDNR(6), &b);
    EXPECT_EQ(registry.GetDNR(4), nullptr);

    // The daemon deletes the registry before the downloads that own the requests.
    auto early = std::make_unique<pelkan::DNRHandler>();
    RecordingDNR c;
    scripted().ScriptResolver(ScriptedNetwork::AcceptedWith(12));
    InHelper([&] { c.Start("c.example", 3); });
    EXPECT_EQ(early->GetDNR(12), &c);
    // The three requests are still waiting here and are destroyed at the end of the test, so their
    // destructors must cope with Top being null.
    early.reset();
    EXPECT_EQ(pelkan::DNRHandler::Top, nullptr);
}

} // namespace
