// The HTTP connection on the scripted network: resolution or a known address, the request sent
// on connect, the head collected over blocks, the body handed on, the failures and what arrives
// after a stop. Network events reach the connection through the fixture's daemon-like routing.
#include "common/text_helpers.h"
#include "download/download_state.h"
#include "http/buffer.h"
#include "http/http_abstract.h"
#include "http/http_message.h"
#include "tests/net/net_fixture.h"
#include "tests/support/phone_fixture.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using net_testing::WireAddress;
using pelkan::HttpAbstract;
using phone::ScriptedNetwork;

constexpr int kRetry = 1083; // the resolver's 5-second retry, in ticks

// Text and colour are compared together, so an expected log line fails on a wrong colour as well
// as on a wrong text.
struct Line {
    std::string text;
    int color;
    bool operator==(const Line &other) const { return text == other.text && color == other.color; }
};

// Defined in the namespace of Line so that GoogleTest finds it when it reports a mismatch. Such a
// line prints as (4) "Resolving host...", with control characters escaped by PrintToString.
std::ostream &operator<<(std::ostream &out, const Line &line) {
    return out << "(" << line.color << ") " << testing::PrintToString(line.text);
}

// Returns copies, so a result taken earlier does not change when the connection logs more.
std::vector<Line> Lines(const pelkan::Log *log) {
    std::vector<Line> lines;
    for (auto &[text, color] : net_testing::ColouredLogLines(log))
        lines.push_back({text, color});
    return lines;
}

// The connection with its HTTP events written into a journal.
class RecordingConnection : public HttpAbstract {
  public:
    std::vector<std::string> events;
    // What onHTTPHeaders returns: 1 lets the body through to onHTTPData, 0 makes the connection
    // drop the rest of the block.
    int headers_answer = 1;
    // Optional action run inside onHTTPHeaders, after the event is recorded and before
    // headers_answer is read, so it may still change the answer.
    std::function<void()> on_headers;

    void onHTTPConnect() override { events.push_back("connect"); }
    // Reads the code from response, so it relies on the connection having a parsed response when
    // it calls this.
    int onHTTPHeaders() override {
        events.push_back("headers " + std::to_string(response->code));
        if (on_headers)
            on_headers();
        return headers_answer;
    }
    // The bytes are taken by count, not up to a terminator. Each call makes its own event, which
    // lets the tests see how the body was divided into blocks.
    void onHTTPData(char *bytes, int count) override {
        events.push_back("data " + std::string(bytes, static_cast<size_t>(count)));
    }
    void onHTTPRedirect() override { events.push_back("redirect"); }
    void onHTTPStopped() override { events.push_back("stopped"); }
    void onHTTPFinish() override { events.push_back("finish"); }
    // The state a download keeps, kept here the way the download keeps it.
    int IsStoppedOrFailed() override {
        return state == pelkan::DOWNLOAD_STOPPED || state == pelkan::DOWNLOAD_ERROR;
    }
    void onHTTPConnecting() override { state = pelkan::DOWNLOAD_CONNECTING; }
    void onHTTPGettingInfo() override { state = pelkan::DOWNLOAD_GETTING_INFO; }
    // The result tells the connection whether the failure counts. A stopped download keeps its
    // state and returns 0, and the tests then expect no sound; otherwise the state becomes an
    // error and 1 goes with the error sound.
    int onHTTPFailed() override {
        if (state == pelkan::DOWNLOAD_STOPPED)
            return 0;
        state = pelkan::DOWNLOAD_ERROR;
        return 1;
    }

    // Separate from http_state: this one is set by the overrides above and by the tests, while
    // http_state is moved by the connection itself. Setting it to DOWNLOAD_STOPPED is all a test
    // does to stop an exchange.
    pelkan::DOWNLOAD_STATE state = pelkan::DOWNLOAD_WAITING;
};

const char kRequestText[] = "GET /a.bin HTTP/1.1\r\nHost: 10.0.0.1\r\n\r\n";

// Holds one connection whose events are routed to it by Watch. Tests that need a fresh connection
// for each case create their own, and must watch it themselves if socket events are to reach it.
class HttpAbstractTest : public net_testing::NetPhoneTest {
  protected:
    HttpAbstractTest() {
        testing_support::InstallAssets(phone());
        Watch(&connection);
        SetRequest(kRequestText);
    }

    // Replaces the request that the next connect will send. The connection gives up its buffer on
    // sending and leaves a null pointer, which delete accepts, so this works both before and after
    // an exchange.
    void SetRequest(const std::string &text) {
        delete connection.request_buffer;
        connection.request_buffer = new pelkan::Buffer();
        connection.request_buffer->Write(text.data(), static_cast<int>(text.size()));
    }

    int Handle() const { return connection.handle; }
    // Runs the kernel until idle after raising, so the effects of the event can be checked as soon
    // as this returns.
    void Raise(int event) {
        scripted().Raise(event, connection.handle);
        kernel().RunUntilIdle();
    }
    void Receive(const std::string &bytes) {
        // The bytes must be in the socket's inbox before the event is raised, because the
        // connection reads them while handling it.
        scripted().Deliver(connection.handle, bytes);
        Raise(NET_EVENT_DATA);
    }
    // The peer ends the connection: its close, then the socket's close after ours.
    void PeerCloses() {
        scripted().PeerClose(connection.handle);
        Raise(NET_EVENT_REMOTE_CLOSED);
        Raise(NET_EVENT_CLOSED);
    }
    // A known-address start that has reached a connected socket.
    void Connected() {
        connection.Start(WireAddress(10, 0, 0, 1), 80);
        kernel().RunUntilIdle();
        // A fatal assertion leaves only this helper, not the test that called it; the test goes on
        // with its next line.
        ASSERT_GT(Handle(), 0);
        Raise(NET_EVENT_CONNECTED);
    }
    // Looks at the socket created last. The result is empty both when nothing was sent and when no
    // socket exists yet.
    std::string Wire() {
        const auto *record = scripted().Socket(scripted().last_handle());
        return record ? record->wire : std::string();
    }
    int JournalCount(const std::string &prefix) {
        int count = 0;
        // Searching backwards from position 0 can match only at the start, so "create" counts
        // "create 1" but not an entry that has the word further on.
        for (const std::string &call : scripted().journal())
            count += call.rfind(prefix, 0) == 0;
        return count;
    }
    std::vector<Line> Log() { return Lines(connection.log); }
    bool Logged(const std::string &text) {
        for (const Line &line : Log())
            if (line.text == text)
                return true;
        return false;
    }
    // Covers all sounds since the trace was last cleared, which is why the tests that loop over
    // cases clear it for each one.
    std::vector<std::string> Sounds() { return phone().trace().Lines("sound"); }

    // Declared before the connection, so it is destroyed after it and outlives whatever the
    // connection has registered.
    pelkan::DNRHandler registry;
    RecordingConnection connection;
};

TEST_F(HttpAbstractTest, AKnownAddressSkipsResolutionAndSendsTheRequestOnConnect) {
    connection.state = pelkan::DOWNLOAD_WAITING;
    connection.Start(WireAddress(10, 0, 0, 1), 80);
    // Started in the interface task: the socket is made in the helper task, later.
    EXPECT_EQ(connection.http_state, pelkan::HTTP_HEADERS);
    EXPECT_EQ(connection.state, pelkan::DOWNLOAD_WAITING) << "unchanged until the socket exists";
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(scripted().journal().empty());

    kernel().RunUntilIdle();
    EXPECT_EQ(Log(), (std::vector<Line>{{"Connecting to IP 10.0.0.1, port 80", 4}}));
    EXPECT_EQ(connection.state, pelkan::DOWNLOAD_CONNECTING);
    EXPECT_EQ(JournalCount("resolve"), 0);
    // The whole journal is compared, so an extra query or a second socket would fail here too.
    EXPECT_EQ(scripted().journal(),
              (std::vector<std::string>{"create 1", "connect 1 10.0.0.1:80"}));
    EXPECT_EQ(Wire(), "") << "nothing goes before the connection is up";
    EXPECT_TRUE(connection.events.empty());

    Raise(NET_EVENT_CONNECTED);
    EXPECT_EQ(Wire(), kRequestText);
    // The request is used up by sending. A second exchange on the same connection needs a new one
    // through SetRequest.
    EXPECT_EQ(connection.request_buffer, nullptr);
    EXPECT_EQ(connection.events, (std::vector<std::string>{"connect"}));
}

TEST_F(HttpAbstractTest, PacketDataOffFailsEitherStartWithTheErrorNotification) {
    struct Case {
        const char *name;
        bool by_name;
        pelkan::DOWNLOAD_STATE before;
        pelkan::DOWNLOAD_STATE after;
        bool sound;
    };
    const Case cases[] = {
        {"known address", false, pelkan::DOWNLOAD_WAITING, pelkan::DOWNLOAD_ERROR, true},
        {"host name", true, pelkan::DOWNLOAD_WAITING, pelkan::DOWNLOAD_ERROR, true},
        // A failure while stopped keeps the stop and stays silent.
        {"stopped", false, pelkan::DOWNLOAD_STOPPED, pelkan::DOWNLOAD_STOPPED, false},
    };
    phone().network().SetPacketData(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Not watched, since no socket or query is expected to come into being and so no event has
        // to find it.
        RecordingConnection failing;
        failing.state = c.before;
        phone().trace().Clear();
        scripted().ClearJournal();
        if (c.by_name)
            failing.Start("files.example", 80);
        else
            failing.Start(WireAddress(10, 0, 0, 1), 80);
        kernel().RunUntilIdle();
        // Both lines are expected in the stopped case as well: a stop suppresses the change of
        // state and the sound, not the log.
        EXPECT_EQ(Lines(failing.log),
                  (std::vector<Line>{{"Enable GPRS first!", 2}, {"Socket connect error!", 2}}));
        EXPECT_EQ(failing.state, c.after);
        EXPECT_EQ(failing.http_state, pelkan::HTTP_IDLE);
        EXPECT_EQ(failing.response, nullptr) << "the start went no further";
        EXPECT_TRUE(scripted().journal().empty()) << "no socket, no query";
        EXPECT_TRUE(failing.events.empty());
        auto sounds = Sounds();
        if (c.sound) {
            // Fatal, because the next line reads the first element.
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_NE(sounds[0].find("error.wav"), std::string::npos) << sounds[0];
        } else {
            EXPECT_TRUE(sounds.empty());
        }
    }
}

TEST_F(HttpAbstractTest, AFailedResolutionFailsTheExchangeWithoutASocket) {
    struct Case {
        const char *name;
        std::vector<ScriptedNetwork::ResolverReply> replies;
        const char *line;
    };
    // An error ends the resolution at the first reply. A reply that is not ready is tried again,
    // and the third one in a row uses up the tries.
    const Case cases[] = {
        {"resolver error", {ScriptedNetwork::ErrorWith(5)}, "DNR Error: 5"},
        {"out of tries",
         {ScriptedNetwork::NotReadyWith(7), ScriptedNetwork::NotReadyWith(7),
          ScriptedNetwork::NotReadyWith(7)},
         "DNR out of tries!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingConnection failing;
        scripted().ClearJournal();
        phone().trace().Clear();
        for (const auto &reply : c.replies)
            scripted().ScriptResolver(reply);
        failing.Start("files.example", 80);
        EXPECT_EQ(failing.state, pelkan::DOWNLOAD_CONNECTING);
        EXPECT_EQ(failing.http_state, pelkan::HTTP_RESOLVING);
        // Three retry periods, 3249 ticks, are enough for three tries: one at the start and one
        // after each of the first two periods.
        kernel().RunUntil(Now() + 3 * kRetry);

        auto lines = Lines(failing.log);
        // Guards the range below, which steps back two from the end. Only the first line and the
        // last two are compared; what the retries log in between is left open.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), (Line{"Resolving host...", 4}));
        EXPECT_EQ(std::vector<Line>(lines.end() - 2, lines.end()),
                  (std::vector<Line>{{c.line, 2}, {"Socket connect error!", 2}}));
        EXPECT_EQ(failing.state, pelkan::DOWNLOAD_ERROR);
        EXPECT_EQ(failing.http_state, pelkan::HTTP_IDLE);
        EXPECT_EQ(failing.ip, 0);
        EXPECT_EQ(JournalCount("create"), 0);
        EXPECT_EQ(Sounds().size(), 1u);
        EXPECT_TRUE(failing.events.empty());
    }
}

TEST_F(HttpAbstractTest, WhatArrivesAfterAStopIsIgnored) {
    struct Case {
        const char *name;
        const char *head_before; // received before the stop
        pelkan::HTTP_STATE phase;
    };
    const Case cases[] = {
        {"collecting the head", "HTTP/1.1 200 OK\r\n", pelkan::HTTP_HEADERS},
        {"receiving the body", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", pelkan::HTTP_BODY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingConnection stopped;
        Watch(&stopped);
        // An empty request is enough here, as these cases look only at what comes back.
        stopped.request_buffer = new pelkan::Buffer();
        stopped.Start(WireAddress(10, 0, 0, 1), 80);
        kernel().RunUntilIdle();
        // Kept in a local because the connection's own handle becomes -1 when the socket closes,
        // while events and inbox checks still need the number.
        int h = stopped.handle;
        scripted().Raise(NET_EVENT_CONNECTED, h);
        scripted().Deliver(h, c.head_before);
        scripted().Raise(NET_EVENT_DATA, h);
        kernel().RunUntilIdle();
        ASSERT_EQ(stopped.http_state, c.phase);
        std::vector<std::string> events_before = stopped.events;
        size_t lines_before = Lines(stopped.log).size();

        // The stop is nothing but this state, which the connection learns through
        // IsStoppedOrFailed.
        stopped.state = pelkan::DOWNLOAD_STOPPED;
        scripted().ClearJournal();
        // Chosen so that it would have an effect in either phase if it were read: the blank line
        // would complete the first case's head, and in the second case these 6 bytes would be part
        // of the 9 announced.
        scripted().Deliver(h, "\r\nlate");
        scripted().Raise(NET_EVENT_DATA, h);
        kernel().RunUntilIdle();
        EXPECT_EQ(JournalCount("recv"), 0) << "nothing read";
        EXPECT_EQ(scripted().Socket(h)->inbox, "\r\nlate");
        EXPECT_EQ(stopped.events, events_before);

        // The end of the connection neither finishes nor fails a stopped exchange.
        scripted().PeerClose(h);
        scripted().Raise(NET_EVENT_REMOTE_CLOSED, h);
        scripted().Raise(NET_EVENT_CLOSED, h);
        kernel().RunUntilIdle();
        EXPECT_EQ(stopped.events, events_before);
        EXPECT_EQ(stopped.state, pelkan::DOWNLOAD_STOPPED);
        EXPECT_EQ(stopped.http_state, pelkan::HTTP_IDLE);
        EXPECT_EQ(Lines(stopped.log).size(), lines_before);
        // The connection dies at the end of this pass, so the routing must let go of it first.
        Unwatch(&stopped);
    }
}

TEST_F(HttpAbstractTest, AResolutionAfterAStopMakesNoSocket) {
    // Two replies for one query: the first says not ready and gives it the id 7, the second
    // answers with 10.0.0.1. The stop is placed between them.
    scripted().ScriptResolver(ScriptedNetwork::NotReadyWith(7));
    scripted().ScriptResolver(ScriptedNetwork::AnswerWith(0x0A000001));
    connection.Start("files.example", 80);
    kernel().RunUntilIdle();
    // The query has to be registered under 7, or the event raised below would reach nobody and the
    // test would pass without checking anything.
    ASSERT_EQ(registry.GetDNR(7), connection.dnr);
    size_t lines_before = Log().size();

    connection.state = pelkan::DOWNLOAD_STOPPED;
    scripted().Raise(NET_EVENT_DNR_READY, 7);
    kernel().RunUntilIdle();
    // One call from Start and one from the ready event. The address was thus fetched and then
    // dropped, which the ip of 0 below confirms.
    EXPECT_EQ(JournalCount("resolve"), 2) << "the answer did come";
    EXPECT_EQ(JournalCount("create"), 0);
    EXPECT_EQ(connection.ip, 0);
    EXPECT_EQ(Log().size(), lines_before);
    EXPECT_EQ(connection.state, pelkan::DOWNLOAD_STOPPED);
}

TEST_F(HttpAbstractTest, AWholeExchangeLogsEachStepAndHandsTheBodyOnInOrder) {
    pelkan::HTTP_Request request;
    request.host = pelkan::copy_text("files.example");
    request.path = pelkan::copy_text("a.bin");
    request.referer = pelkan::copy_text("http://files.example/");
    delete connection.request_buffer;
    connection.request_buffer = new pelkan::Buffer();
    // Writing the request also logs its lines, which is why they come before "Resolving host..."
    // in the expected log.
    ASSERT_EQ(request.Write(connection.request_buffer, 0, connection.log), 1);
    // Copied now, because the buffer is gone once the request has been sent.
    std::string request_text(connection.request_buffer->data,
                             static_cast<size_t>(connection.request_buffer->size));

    scripted().ScriptResolver(ScriptedNetwork::AnswerWith(0x0A000001));
    connection.Start("files.example", 80);
    kernel().RunUntilIdle();
    EXPECT_EQ(connection.ip, WireAddress(10, 0, 0, 1));
    EXPECT_EQ(connection.state, pelkan::DOWNLOAD_CONNECTING);
    Raise(NET_EVENT_CONNECTED);
    EXPECT_EQ(Wire(), request_text);

    // The head ends in the second block, at a line end of the first; the body starts with it.
    const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n";
    // With the first block this makes a complete head. The body is 3 bytes here and 7 in the next
    // block, the 10 that Content-Length gives.
    const std::string second = "X-Mirror: 3\r\n\r\nabc";
    Receive(first);
    EXPECT_EQ(connection.events, (std::vector<std::string>{"connect"}));
    EXPECT_EQ(connection.state, pelkan::DOWNLOAD_GETTING_INFO);
    EXPECT_EQ(connection.http_state, pelkan::HTTP_HEADERS);
    Receive(second);
    EXPECT_EQ(connection.events, (std::vector<std::string>{"connect", "headers 200", "data abc"}));
    EXPECT_EQ(connection.http_state, pelkan::HTTP_BODY);
    Receive("defghij");
    EXPECT_EQ(connection.events,
              (std::vector<std::string>{"connect", "headers 200", "data abc", "data defghij"}));

    // The end comes from the close, not from the byte count: all 10 bytes had arrived above and no
    // "finish" was recorded yet.
    PeerCloses();
    EXPECT_EQ(connection.events.back(), "finish");
    EXPECT_EQ(connection.http_state, pelkan::HTTP_IDLE);
    EXPECT_EQ(connection.handle, -1);
    EXPECT_EQ(scripted().Socket(1)->closed, true) << "the remote close closes our side";

    // The first block has 37 bytes and the second 18, of which the last 3 are body. The head is
    // therefore 37 + 18 - 3 = 52, and the parser's line reads 52 b with a data size of 55 b.
    int head = static_cast<int>(first.size() + second.size() - 3);
    std::vector<Line> expected = {
        {"GET /a.bin HTTP/1.1", 6},
        {"Host: files.example", 6},
        {"Referer: http://files.example/", 6},
        {"User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1) Opera 8.50", 6},
        {"Connection: close", 6},
        {"Resolving host...", 4},
        {"Connecting to IP 10.0.0.1, port 80", 4},
        {"Content-Length: 10", 3},
        {"X-Mirror: 3", 9},
        {"HTTP Parser returned " + std::to_string(head) + " b (data size " +
             std::to_string(head + 3) + " b)",
         4},
    };
    EXPECT_EQ(Log(), expected);
}

TEST_F(HttpAbstractTest, HeadersRefusedDropTheRestOfTheBlock) {
    connection.headers_answer = 0;
    Connected();
    // Head and body come in one block, so "body" is already at hand when the headers are refused.
    // It must not turn up as a data event, and the phase must not move on to HTTP_BODY.
    Receive("HTTP/1.1 302 Found\r\nLocation: http://x/\r\n\r\nbody");
    EXPECT_EQ(connection.events, (std::vector<std::string>{"connect", "headers 302"}));
    EXPECT_EQ(connection.http_state, pelkan::HTTP_HEADERS);
}

TEST_F(HttpAbstractTest, AConnectionEndingBeforeACompleteHeadFailsTheExchange) {
    struct Case {
        const char *name;
        bool connects;
        const char *received; // before the end
    };
    const Case cases[] = {
        {"refused", false, ""},
        {"closed at once", true, ""},
        {"closed inside the head", true, "HTTP/1.1 200 OK\r\nContent-Len"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingConnection ending;
        Watch(&ending);
        ending.request_buffer = new pelkan::Buffer();
        phone().trace().Clear();
        ending.Start(WireAddress(10, 0, 0, 1), 80);
        kernel().RunUntilIdle();
        int h = ending.handle;
        if (c.connects)
            scripted().Raise(NET_EVENT_CONNECTED, h);
        // An empty text means no data event at all, rather than an event with nothing to read.
        if (*c.received) {
            scripted().Deliver(h, c.received);
            scripted().Raise(NET_EVENT_DATA, h);
        }
        scripted().PeerClose(h);
        scripted().Raise(NET_EVENT_REMOTE_CLOSED, h);
        scripted().Raise(NET_EVENT_CLOSED, h);
        kernel().RunUntilIdle();

        // The events are not compared as a whole because the cases that connect record "connect"
        // first.
        for (const std::string &event : ending.events)
            EXPECT_NE(event, "finish");
        EXPECT_EQ(ending.state, pelkan::DOWNLOAD_ERROR);
        EXPECT_EQ(ending.http_state, pelkan::HTTP_IDLE);
        auto lines = Lines(ending.log);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), (Line{"Connection closed before the response!", 2}));
        // The two closing events together must report the failure once, not once each.
        EXPECT_EQ(Sounds().size(), 1u);
        Unwatch(&ending);
    }
}

TEST_F(HttpAbstractTest, ASecondStartWhileAnExchangeRunsChangesNothing) {
    struct Case {
        const char *name;
        // Brings the shared connection into the phase. It runs in the loop below, not when the
        // table is built, so each case starts from what the previous one left.
        std::function<void()> reach;
        pelkan::HTTP_STATE phase;
    };
    const Case cases[] = {
        {"connecting",
         [this] {
             connection.Start(WireAddress(10, 0, 0, 1), 80);
             kernel().RunUntilIdle();
         },
         pelkan::HTTP_HEADERS},
        {"collecting the head",
         [this] {
             Connected();
             Receive("HTTP/1.1 200 OK\r\n");
         },
         pelkan::HTTP_HEADERS},
        {"receiving the body",
         [this] {
             Connected();
             Receive("HTTP/1.1 200 OK\r\nServer: x\r\n\r\nab");
         },
         pelkan::HTTP_BODY},
        // Last: its query keeps retrying.
        {"resolving",
         [this] {
             scripted().ScriptResolver(ScriptedNetwork::NotReadyWith(7));
             connection.Start("files.example", 80);
             kernel().RunUntilIdle();
         },
         pelkan::HTTP_RESOLVING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.reach();
        ASSERT_EQ(connection.http_state, c.phase);
        // The pointers are kept only to compare identity: a second start that replaced the
        // response or its buffer would lose the part of the head already collected.
        const pelkan::HTTP_Response *response = connection.response;
        const pelkan::Buffer *head = connection.response_buffer;
        auto state = connection.state;
        int ip = connection.ip;
        size_t lines = Log().size();
        auto events = connection.events;
        scripted().ClearJournal();

        // Both forms of Start are tried, with an address, a host and a port that differ from the
        // running exchange, so that anything taken over shows in the checks of ip and port.
        connection.Start(WireAddress(10, 9, 9, 9), 8080);
        connection.Start("other.example", 8080);
        kernel().RunUntilIdle();
        EXPECT_EQ(connection.http_state, c.phase);
        EXPECT_EQ(connection.state, state);
        EXPECT_EQ(connection.ip, ip);
        EXPECT_EQ(connection.port, 80);
        EXPECT_EQ(connection.response, response) << "the response being parsed stays";
        EXPECT_EQ(connection.response_buffer, head);
        EXPECT_EQ(Log().size(), lines);
        EXPECT_EQ(connection.events, events);
        EXPECT_TRUE(scripted().journal().empty());

        // Ends this exchange for the next case.
        if (connection.handle > 0)
            PeerCloses();
        // Closing before the head is complete leaves the state at an error, and IsStoppedOrFailed
        // would then hold for the next case from its start.
        connection.state = pelkan::DOWNLOAD_WAITING;
        // The cases that connected have used up their request, so the next one needs a new buffer
        // to send.
        SetRequest(kRequestText);
    }
}

} // namespace
