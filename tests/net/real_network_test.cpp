// The phone's real sockets and resolver, on the local network (loopback only, no name server),
// against servers the tests start on 127.0.0.1.
#include "tests/net/loopback_server.h"
#include "tests/net/net_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using net_testing::LoopbackServer;
using net_testing::QueueFiller;
using net_testing::RecordingDNR;
using net_testing::RecordingSocket;
using net_testing::WireAddress;

constexpr double kIdleSeconds = 2;
constexpr double kConnectSeconds = 3;

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 131 + i / 251);
    return bytes;
}

class LoopbackTest : public net_testing::NetPhoneTest {
  protected:
    LoopbackTest()
        : NetPhoneTest(phone::NetKind::Local, [](phone::PhoneOptions &options) {
              options.net_idle_timeout_seconds = kIdleSeconds;
              options.net_connect_timeout_seconds = kConnectSeconds;
              options.hosts_file = options.root + "/hosts";
              std::ofstream(options.hosts_file) << "127.0.0.7 Pelkan-Test.example other.example\n"
                                                << "# 127.0.0.8 commented.example\n"
                                                << "::1 six.example\n";
          }) {}

    // Runs the phone until `condition` holds, for at most `seconds` of real time. The clock
    // stands still meanwhile, so that no time-out of the phone is reached on the way.
    bool RunUntilReal(const std::function<bool()> &condition, double seconds = 20) {
        auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        for (;;) {
            kernel().RunUntilIdle();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Lets real work arrive for about `seconds`, the clock standing still.
    void Settle(double seconds) {
        RunUntilReal([] { return false; }, seconds);
    }
    // The virtual clock has moved no further than real time since the bound was made.
    class RealTimeBound {
      public:
        explicit RealTimeBound(LoopbackTest &test)
            : test_(test), tick_(test.Now()), real_(std::chrono::steady_clock::now()) {}
        void Check() const {
            auto real = std::chrono::steady_clock::now() - real_;
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(real).count();
            EXPECT_LE(test_.Now() - tick_,
                      static_cast<uint64_t>(ms) * phone::kTicksPerSecond / 1000 + 1);
        }

      private:
        LoopbackTest &test_;
        uint64_t tick_;
        std::chrono::steady_clock::time_point real_;
    };
    int Count(const std::string &event) { return CountOf(routed(), event); }
    bool TraceHas(const std::string &text) {
        for (const std::string &line : phone().trace().Lines("net"))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // A socket that connects to `address`:`port` once it exists, is routed to, and closes when
    // the peer does.
    void Arm(RecordingSocket &socket, int address, uint16_t port) {
        socket.on_create = [address, port](RecordingSocket &s) {
            s.Connect(address, static_cast<short>(port));
        };
        socket.on_remote_close = [](RecordingSocket &s) { s.Close(); };
        Watch(&socket);
    }
    static SOCK_ADDR Record(uint16_t port) {
        SOCK_ADDR record{};
        record.family = SOCKET_FAMILY_INET;
        record.port = htons(port);
        record.address = htonl(INADDR_LOOPBACK);
        return record;
    }
};

TEST_F(LoopbackTest, ARequestGoesOutAndEveryByteComesBackBeforeThePeersClose) {
    LoopbackServer server;
    std::string request = Pattern(5000);
    std::string reply = Pattern(300000);
    server.Serve([&](int fd) {
        server.received = server.Read(fd, request.size());
        LoopbackServer::WriteAll(fd, reply);
    });
    RecordingSocket socket;
    Arm(socket, WireAddress(127, 0, 0, 1), server.port());
    std::string body;
    std::vector<int> reads;
    uint32_t received_at_peer_close = 0;
    bool closed = false;
    int handle = -1;
    socket.on_connected = [&](RecordingSocket &s) {
        handle = s.handle;
        s.Send(request.data(), 5000);
    };
    socket.on_data = [&](RecordingSocket &s) {
        char buffer[4096];
        int n = s.Recv(buffer, sizeof buffer);
        reads.push_back(n);
        if (n > 0)
            body.append(buffer, static_cast<size_t>(n));
    };
    socket.on_remote_close = [&](RecordingSocket &s) {
        received_at_peer_close = s.received;
        s.Close();
    };
    socket.on_close = [&](RecordingSocket &) { closed = true; };
    InHelper([&] { socket.Create(); });
    ASSERT_TRUE(RunUntilReal([&] { return closed; }));
    server.Join();

    EXPECT_EQ(server.received, request);
    EXPECT_EQ(socket.sent, 5000u);
    EXPECT_TRUE(body == reply) << "got " << body.size() << " of " << reply.size() << " bytes";
    EXPECT_EQ(received_at_peer_close, reply.size()) << "the peer's end came before its bytes";
    for (int n : reads)
        EXPECT_GT(n, 0) << "a data event with nothing to read";
    ASSERT_GE(socket.events.size(), 5u);
    EXPECT_EQ(socket.events[0], "create");
    EXPECT_EQ(socket.events[1], "connected");
    for (size_t i = 2; i + 2 < socket.events.size(); ++i)
        EXPECT_EQ(socket.events[i], "data");
    EXPECT_EQ(socket.events[socket.events.size() - 2], "remote close");
    EXPECT_EQ(socket.events.back(), "close");
    EXPECT_EQ(socket.handle, -1);
    EXPECT_EQ(routed().back(), "142 " + std::to_string(handle));
}

TEST_F(LoopbackTest, ARefusedPortEndsInTheRemoteCloseThenTheClose) {
    RecordingSocket socket;
    uint16_t port = LoopbackServer::ClosedPort();
    Arm(socket, WireAddress(127, 0, 0, 1), port);
    std::string handle;
    socket.on_create = [&](RecordingSocket &s) {
        handle = std::to_string(s.handle);
        s.Connect(WireAddress(127, 0, 0, 1), static_cast<short>(port));
    };
    InHelper([&] { socket.Create(); });
    ASSERT_TRUE(RunUntilReal([&] { return socket.handle == -1; }));
    EXPECT_EQ(socket.events, (std::vector<std::string>{"create", "remote close", "close"}));
    EXPECT_EQ(routed(), (std::vector<std::string>{"143 " + handle, "142 " + handle}));
    EXPECT_TRUE(TraceHas("could not connect to 127.0.0.1:" + std::to_string(port)));
}

TEST_F(LoopbackTest, AConnectionNotMadeInTimeEndsInTheRemoteClose) {
    // A listener whose one-place queue is taken drops every further connection attempt.
    LoopbackServer server(0);
    QueueFiller filler(server);

    RecordingSocket socket;
    Arm(socket, WireAddress(127, 0, 0, 1), server.port());
    uint64_t start = Now();
    uint64_t ended = 0;
    socket.on_remote_close = [&](RecordingSocket &s) {
        ended = Now();
        s.Close();
    };
    InHelper([&] { socket.Create(); });
    ASSERT_TRUE(kernel().RunUntilCondition([&] { return socket.handle == -1; },
                                           start + 10 * phone::kTicksPerSecond));
    EXPECT_EQ(socket.events, (std::vector<std::string>{"create", "remote close", "close"}));
    EXPECT_EQ(ended, start + static_cast<uint64_t>(kConnectSeconds * phone::kTicksPerSecond));
    EXPECT_TRUE(TraceHas("within 3 s"));
}

TEST_F(LoopbackTest, AConnectionOnWhichNothingMovesIsDropped) {
    LoopbackServer server;
    server.Serve([&](int) { server.Hold(); });
    RecordingSocket socket;
    Arm(socket, WireAddress(127, 0, 0, 1), server.port());
    uint64_t connected = 0, ended = 0;
    socket.on_connected = [&](RecordingSocket &) { connected = Now(); };
    socket.on_remote_close = [&](RecordingSocket &s) {
        ended = Now();
        s.Close();
    };
    InHelper([&] { socket.Create(); });
    ASSERT_TRUE(RunUntilReal([&] { return connected != 0 || socket.events.size() > 1; }));
    ASSERT_EQ(socket.events.back(), "connected");
    ASSERT_TRUE(kernel().RunUntilCondition([&] { return socket.handle == -1; },
                                           Now() + 10 * phone::kTicksPerSecond));
    EXPECT_EQ(socket.events,
              (std::vector<std::string>{"create", "connected", "remote close", "close"}));
    EXPECT_EQ(ended - connected, static_cast<uint64_t>(kIdleSeconds * phone::kTicksPerSecond));
    EXPECT_TRUE(TraceHas("dropped: nothing moved for 2 s"));
}

// On the virtual clock, real work that comes late is waited for as a real clock would: the clock
// moves no faster than real time meanwhile, so no time-out of the phone (connect, idle) or retry
// of the program's resolver fires that would not have fired on a real clock. Each answer below
// comes after more real time than the old grace before a jump, well within its time-out.
TEST_F(LoopbackTest, LateBytesAreWaitedForNotDroppedAsIdle) {
    LoopbackServer server;
    server.Serve([&](int fd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        LoopbackServer::WriteAll(fd, "late");
        server.Read(fd); // until the phone closes
    });
    RecordingSocket socket;
    Arm(socket, WireAddress(127, 0, 0, 1), server.port());
    std::string body;
    socket.on_data = [&](RecordingSocket &s) {
        char buffer[64];
        int n = s.Recv(buffer, sizeof buffer);
        if (n > 0)
            body.append(buffer, static_cast<size_t>(n));
    };
    RealTimeBound bound(*this);
    InHelper([&] { socket.Create(); });
    ASSERT_TRUE(kernel().RunUntilCondition([&] { return body == "late"; },
                                           Now() + 60 * phone::kTicksPerSecond));
    bound.Check();
    EXPECT_FALSE(TraceHas("dropped"));
    InHelper([&] { socket.Close(); });
    server.Join();
}

TEST_F(LoopbackTest, ANameTheResolverAnswersLateIsWaitedForNotRetriedOutOfTries) {
    // The hosts file is a pipe: the resolver's thread waits in it until the test writes.
    const std::string hosts = phone().options().hosts_file;
    ASSERT_EQ(::unlink(hosts.c_str()), 0);
    ASSERT_EQ(::mkfifo(hosts.c_str(), 0600), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int fd = -1;
        while (fd < 0 && std::chrono::steady_clock::now() < until) {
            fd = ::open(hosts.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); // once a reader is in
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd >= 0) {
            const char line[] = "127.0.0.9 late.example\n";
            EXPECT_EQ(::write(fd, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
            ::close(fd);
        }
    });
    pelkan::DNRHandler registry;
    pelkan::Log log;
    RecordingDNR request;
    request.log = &log;
    RealTimeBound bound(*this);
    // Two tries: a retry 5 s after the first "not ready" would be the last.
    InHelper([&] { request.Start("late.example", 2); });
    EXPECT_TRUE(kernel().RunUntilCondition([&] { return !request.outcomes.empty(); },
                                           Now() + 60 * phone::kTicksPerSecond));
    writer.join();
    bound.Check();
    EXPECT_EQ(request.outcomes, (std::vector<std::pair<int, int>>{{0, WireAddress(127, 0, 0, 9)}}));
}

TEST_F(LoopbackTest, AConnectionMadeLateIsWaitedForNotTimedOut) {
    // A listener whose one-place queue is taken drops the phone's first attempt; the place is
    // freed a little later, and the host's next attempt (about a second after the first) gets in.
    LoopbackServer server(0);
    QueueFiller filler(server);
    RecordingSocket socket;
    Arm(socket, WireAddress(127, 0, 0, 1), server.port());
    bool connected = false;
    socket.on_connected = [&](RecordingSocket &) { connected = true; };
    RealTimeBound bound(*this);
    InHelper([&] { socket.Create(); });
    std::thread freer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server.Serve([&](int) { server.Hold(); }); // takes the filler off the queue
    });
    EXPECT_TRUE(kernel().RunUntilCondition([&] { return connected || socket.handle == -1; },
                                           Now() + 60 * phone::kTicksPerSecond));
    freer.join();
    bound.Check();
    EXPECT_TRUE(connected);
    EXPECT_FALSE(TraceHas("could not connect"));
    InHelper([&] { socket.Close(); });
}

TEST_F(LoopbackTest, OneDataEventAtATimeAndThePeersEndOnlyAfterTheLastByte) {
    LoopbackServer server;
    std::string reply = Pattern(10000);
    server.Serve([&](int fd) { LoopbackServer::WriteAll(fd, reply); });
    int handle = fw_socket(SOCKET_FAMILY_INET, SOCKET_TYPE_STREAM, 0);
    SOCK_ADDR record = Record(server.port());
    ASSERT_EQ(fw_connect(handle, &record, sizeof record), 0);
    const std::string h = std::to_string(handle);
    ASSERT_TRUE(RunUntilReal([&] { return Count("140 " + h) == 1; }));
    server.Join(); // every byte and the peer's end are on their way to the phone
    Settle(0.5);
    EXPECT_EQ(Count("140 " + h), 1) << "a second data event before any read";
    EXPECT_EQ(Count("143 " + h), 0) << "the peer's end before its bytes were read";

    std::string got(10000, '\0');
    ASSERT_EQ(fw_recv(handle, got.data(), 4000, 0), 4000);
    ASSERT_TRUE(RunUntilReal([&] { return Count("140 " + h) == 2; }));
    Settle(0.3);
    EXPECT_EQ(Count("143 " + h), 0);
    EXPECT_EQ(Count("140 " + h), 2);

    ASSERT_EQ(fw_recv(handle, got.data() + 4000, 6000, 0), 6000);
    EXPECT_TRUE(got == reply);
    ASSERT_TRUE(RunUntilReal([&] { return Count("143 " + h) == 1; }));
    EXPECT_EQ(Count("140 " + h), 2);
    char byte;
    EXPECT_EQ(fw_recv(handle, &byte, 1, 0), 0);

    EXPECT_EQ(fw_closesocket(handle), 0);
    kernel().RunUntilIdle();
    EXPECT_EQ(routed().back(), "142 " + h);
    EXPECT_EQ(fw_send(handle, "x", 1, 0), -1);
    EXPECT_EQ(*fw_socket_error_address(), SOCKET_ERROR_BAD_HANDLE);
}

TEST_F(LoopbackTest,
       ManyTimesTheReadAheadInBurstsArrivesWholeWhetherEventsAreAnsweredAtOnceOrLate) {
    // The peer sends in bursts with pauses; the program answers each data event with one read of
    // 4096 bytes, but sits on one event for a while as a busy program would.
    LoopbackServer server;
    std::string reply = Pattern(3 * 256 * 1024 + 1234);
    server.Serve([&](int fd) {
        for (size_t done = 0; done < reply.size(); done += 256 * 1024) {
            LoopbackServer::WriteAll(fd, reply.substr(done, 256 * 1024));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    int handle = fw_socket(SOCKET_FAMILY_INET, SOCKET_TYPE_STREAM, 0);
    SOCK_ADDR record = Record(server.port());
    ASSERT_EQ(fw_connect(handle, &record, sizeof record), 0);
    const std::string h = std::to_string(handle);
    std::string got;
    int answered = 0;
    while (Count("143 " + h) == 0) {
        ASSERT_TRUE(RunUntilReal([&] {
            return Count("140 " + h) > answered || Count("143 " + h) == 1;
        })) << "stalled after "
            << got.size() << " bytes";
        if (Count("140 " + h) == answered)
            break;
        if (answered == 20)
            Settle(0.3); // the peer's next bursts come while the event waits
        ++answered;
        char buffer[4096];
        int n = fw_recv(handle, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    server.Join();
    EXPECT_EQ(got.size(), reply.size());
    EXPECT_TRUE(got == reply);
    EXPECT_EQ(Count("140 " + h), answered) << "a data event without bytes behind it";
    EXPECT_EQ(Count("143 " + h), 1);
    EXPECT_EQ(fw_closesocket(handle), 0);
}

// The socket used last is looked at first: reads that switch between two sockets get each its own
// bytes in order, and a closed socket is refused, also when it was the one used last.
TEST_F(LoopbackTest, ReadsSwitchingBetweenSocketsGetEachItsOwnBytesAndAClosedOneIsRefused) {
    LoopbackServer server_a, server_b;
    const std::string reply_a = Pattern(5000), reply_b = Pattern(5003).substr(3);
    server_a.Serve([&](int fd) { LoopbackServer::WriteAll(fd, reply_a); });
    server_b.Serve([&](int fd) { LoopbackServer::WriteAll(fd, reply_b); });
    int a = fw_socket(SOCKET_FAMILY_INET, SOCKET_TYPE_STREAM, 0);
    int b = fw_socket(SOCKET_FAMILY_INET, SOCKET_TYPE_STREAM, 0);
    SOCK_ADDR record_a = Record(server_a.port()), record_b = Record(server_b.port());
    ASSERT_EQ(fw_connect(a, &record_a, sizeof record_a), 0);
    ASSERT_EQ(fw_connect(b, &record_b, sizeof record_b), 0);
    const std::string ha = std::to_string(a), hb = std::to_string(b);
    ASSERT_TRUE(RunUntilReal([&] { return Count("140 " + ha) == 1 && Count("140 " + hb) == 1; }));
    server_a.Join();
    server_b.Join();
    Settle(0.3); // every byte is in the phone
    struct Step {
        const char *what;
        int handle;
        bool close_first;
        const std::string *from; // null: refused as a bad handle
        size_t offset;
    };
    const Step steps[] = {
        {"a", a, false, &reply_a, 0},
        {"a again", a, false, &reply_a, 1000},
        {"b after a", b, false, &reply_b, 0},
        {"a after b", a, false, &reply_a, 2000},
        {"a closed, used last", a, true, nullptr, 0},
        {"b after a closed", b, false, &reply_b, 1000},
        {"b closed, used last", b, true, nullptr, 0},
        {"a after b closed", a, false, nullptr, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.close_first) {
            ASSERT_EQ(fw_closesocket(step.handle), 0);
        }
        char buffer[1000];
        int n = fw_recv(step.handle, buffer, sizeof buffer, 0);
        if (step.from == nullptr) {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(*fw_socket_error_address(), SOCKET_ERROR_BAD_HANDLE);
        } else {
            ASSERT_EQ(n, 1000);
            EXPECT_EQ(std::string(buffer, 1000), step.from->substr(step.offset, 1000));
        }
    }
}

TEST_F(LoopbackTest, AFullSendBufferRefusesThenRaisesBufferFreeOnceThePeerReads) {
    LoopbackServer server;
    std::atomic<bool> read_now{false};
    server.Serve([&](int fd) {
        while (!read_now && !server.stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server.received = server.Read(fd);
    });
    int handle = fw_socket(SOCKET_FAMILY_INET, SOCKET_TYPE_STREAM, 0);
    SOCK_ADDR record = Record(server.port());
    const std::string h = std::to_string(handle);
    std::string block = Pattern(65536);
    // Sent before the connection is made: refused with 214, and 138 follows the connection.
    ASSERT_EQ(fw_connect(handle, &record, sizeof record), 0);
    int early = fw_send(handle, block.data(), 100, 0);
    std::string taken;
    if (early == -1) {
        EXPECT_EQ(*fw_socket_error_address(), SOCKET_ERROR_IN_PROGRESS);
    } else {
        taken.append(block, 0, static_cast<size_t>(early));
    }
    ASSERT_TRUE(RunUntilReal([&] { return Count("141 " + h) == 1; }));
    if (early == -1) {
        ASSERT_TRUE(RunUntilReal([&] { return Count("138 " + h) == 1; }));
    }
    int before = Count("138 " + h);

    // Fills the buffer until a send is cut short or refused.
    auto fill = [&] {
        int result = 0;
        for (int i = 0; i < 4096; ++i) {
            result = fw_send(handle, block.data(), static_cast<int>(block.size()), 0);
            if (result > 0)
                taken.append(block, 0, static_cast<size_t>(result));
            if (result < static_cast<int>(block.size()))
                break;
        }
        ASSERT_LT(result, static_cast<int>(block.size())) << "the buffer never filled";
        if (result == -1) {
            EXPECT_EQ(*fw_socket_error_address(), SOCKET_ERROR_WOULD_BLOCK);
        }
    };
    fill();
    // The host may still grow its buffer once; each announced room is taken until none is left.
    for (int round = 0; round < 20; ++round) {
        Settle(0.3);
        if (Count("138 " + h) == before)
            break;
        before = Count("138 " + h);
        fill();
    }
    EXPECT_EQ(Count("138 " + h), before) << "room announced while the peer reads nothing";

    read_now = true;
    ASSERT_TRUE(RunUntilReal([&] { return Count("138 " + h) == before + 1; }));
    EXPECT_EQ(fw_shutdown(handle, 1), 0);
    server.Join();
    EXPECT_EQ(server.received.size(), taken.size());
    EXPECT_TRUE(server.received == taken);
    EXPECT_EQ(fw_closesocket(handle), 0);
}

TEST_F(LoopbackTest, OnTheLocalNetworkNoConnectionLeavesLoopback) {
    LoopbackServer server;
    const uint16_t port = server.port();
    // 0.0.0.0 is not on loopback, yet the host would deliver it to this very server: a refusal
    // that did not hold would show here, and still stay on this machine.
    phone().network().AddRoute({0x7F000009, 81}, {0, port});
    phone().network().AddRoute({0x7F000009, 82}, {0x7F000001, port});
    struct Case {
        const char *name;
        int address;
        uint16_t port;
        bool allowed;
        std::string traced;
    };
    const Case cases[] = {
        {"off loopback", WireAddress(0, 0, 0, 0), port, false,
         "refused connection to 0.0.0.0:" + std::to_string(port)},
        {"mapped off loopback", WireAddress(127, 0, 0, 9), 81, false,
         "refused connection to 127.0.0.9:81 (mapped to 0.0.0.0:" + std::to_string(port) + ")"},
        {"mapped onto loopback", WireAddress(127, 0, 0, 9), 82, true,
         "connect to 127.0.0.9:82 (mapped to 127.0.0.1:" + std::to_string(port) + ")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSocket socket;
        Arm(socket, c.address, c.port);
        InHelper([&] { socket.Create(); });
        ASSERT_TRUE(RunUntilReal([&] { return socket.events.size() >= 2; }));
        EXPECT_EQ(server.ConnectionPending(c.allowed ? 5000 : 300), c.allowed);
        EXPECT_EQ(socket.events[1], c.allowed ? "connected" : "remote close");
        EXPECT_TRUE(TraceHas(c.traced));
        if (c.allowed)
            InHelper([&] { socket.Close(); });
        ASSERT_TRUE(RunUntilReal([&] { return socket.handle == -1; }));
        Unwatch(&socket);
    }
}

TEST_F(LoopbackTest, OnTheLocalNetworkNamesComeOnlyFromTheTableAndTheHostsFile) {
    pelkan::DNRHandler registry;
    phone().network().SetHost("table.example", 0x7F000008);
    struct Case {
        const char *name;
        const char *host;
        bool at_once;
        std::pair<int, int> outcome;
    };
    const Case cases[] = {
        {"host table", "Table.Example", true, {0, WireAddress(127, 0, 0, 8)}},
        {"hosts file", "pelkan-test.EXAMPLE", false, {0, WireAddress(127, 0, 0, 7)}},
        {"alias in the hosts file", "other.example", false, {0, WireAddress(127, 0, 0, 7)}},
        // The system resolver knows this name; the local network must not ask it.
        {"not in the hosts file", "localhost", false, {1, DNR_ERROR_UNKNOWN_HOST}},
        {"commented out", "commented.example", false, {1, DNR_ERROR_UNKNOWN_HOST}},
        {"IPv6 only", "six.example", false, {1, DNR_ERROR_UNKNOWN_HOST}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pelkan::Log log;
        RecordingDNR request;
        request.log = &log;
        auto resolver_events = [this] {
            return std::count_if(routed().begin(), routed().end(),
                                 [](const std::string &e) { return e.rfind("148 ", 0) == 0; });
        };
        auto events_before = resolver_events();
        InHelper([&] { request.Start(c.host, 3); });
        ASSERT_TRUE(RunUntilReal([&] { return !request.outcomes.empty(); }));
        EXPECT_EQ(request.outcomes, (std::vector<std::pair<int, int>>{c.outcome}));
        // Anything but the host table is asked on a worker thread: "not ready", then the event.
        EXPECT_EQ(resolver_events() - events_before, c.at_once ? 0 : 1);
        EXPECT_EQ(CountOf(LogLines(&log), "DNR not ready! Wait 5 seconds..."), c.at_once ? 0 : 1);
        EXPECT_EQ(fw_timer_running(&request.timer.timer), 0);
    }
    EXPECT_TRUE(TraceHas("no name server is asked"));
    EXPECT_FALSE(TraceHas("asking the system resolver"));
}

} // namespace
