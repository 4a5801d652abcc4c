// Socket on the scripted network: the send queue in 1024-byte chunks, partial and refused sends,
// the resend timer, the task check, and what a closed or destroyed socket must never do.
#include "tests/net/net_fixture.h"

#include <memory>
#include <string>

namespace {

using net_testing::RecordingSocket;
using net_testing::WireAddress;
using pelkan::Socket;

// Gives position-dependent letters, so lost, repeated or swapped bytes show up in a comparison.
// Each run of 26 holds every letter once and starts one letter further on: byte 0 is 'a', byte 1
// is 'h', byte 26 is 'b'. The pattern repeats after 676 bytes, which does not divide 1024, so
// neighbouring chunks differ.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

class SocketTest : public net_testing::NetPhoneTest {
  protected:
    // A socket that connects to 127.0.0.1:8080 as soon as it exists, and is routed to.
    std::unique_ptr<RecordingSocket> Connected() {
        // The socket calls run through InHelper because they are refused in the interface task.
        // Watch takes a raw pointer while the caller owns the socket, so a test that destroys the
        // socket midway calls Unwatch first.
        auto socket = std::make_unique<RecordingSocket>();
        socket->on_create = [](RecordingSocket &s) { s.Connect(WireAddress(127, 0, 0, 1), 8080); };
        Watch(socket.get());
        RecordingSocket *raw = socket.get();
        InHelper([raw] { raw->Create(); });
        EXPECT_EQ(raw->events, (std::vector<std::string>{"create"}));
        EXPECT_GT(raw->handle, 0);
        return socket;
    }
    // Looks up the bytes by the socket's current handle, so after a reconnect it shows the new
    // connection alone. An unknown handle gives an empty string too, the same as a connection that
    // has sent nothing.
    std::string Wire(const Socket &socket) {
        const auto *record = scripted().Socket(socket.handle);
        return record ? record->wire : std::string();
    }
    // Builds the journal line for one send call: bytes offered, then bytes taken. A cut-short send
    // of a full chunk reads "send 7 1024 -> 500" for handle 7.
    std::string Send(int handle, int offered, int taken) {
        return "send " + std::to_string(handle) + " " + std::to_string(offered) + " -> " +
               std::to_string(taken);
    }
};

TEST_F(SocketTest, ConnectBuildsTheRecordAndFollowsTheAddressMap) {
    struct Case {
        const char *name;
        int address;
        short port;
        const char *expected; // where the phone was asked to connect, after the map
    };
    phone().network().AddRoute({0xC0000207, 80}, {0x7F000001, 8080});
    // Port 40000 does not fit a signed 16-bit short and becomes -25536, so the last case checks
    // that the port is read back as unsigned on its way to the phone.
    const Case cases[] = {
        {"plain", WireAddress(127, 0, 0, 1), 8080, "127.0.0.1:8080"},
        {"mapped", WireAddress(192, 0, 2, 7), 80, "127.0.0.1:8080"},
        {"port above 32767", WireAddress(10, 1, 2, 3), static_cast<short>(40000), "10.1.2.3:40000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSocket socket;
        socket.on_create = [&c](RecordingSocket &s) { s.Connect(c.address, c.port); };
        scripted().ClearJournal();
        InHelper([&] { socket.Create(); });
        EXPECT_EQ(socket.events, (std::vector<std::string>{"create"}));
        // Entry 0 is the call that made the socket and entry 1 is the connect issued from the
        // create callback.
        ASSERT_EQ(scripted().journal().size(), 2u);
        EXPECT_EQ(scripted().journal()[1],
                  "connect " + std::to_string(socket.handle) + " " + c.expected);
    }
}

TEST_F(SocketTest, SendGoesOutInChunksAndALaterSendLeavesOnTheQueuedFlush) {
    auto socket = Connected();
    const int h = socket->handle;
    std::string data = Pattern(3000);
    // GlobalTx is shared by all sockets and carries over from earlier tests, so the difference is
    // compared and not the value itself.
    uint32_t tx_before = Socket::GlobalTx;
    scripted().ClearJournal();
    std::vector<std::string> after_first, after_second;
    // The journal is copied inside the helper because the queued flush has already run by the time
    // InHelper returns. The copies show what each Send did by itself: 1024 + 1024 + 952 = 3000
    // bytes at once for the first, nothing yet for the second.
    InHelper([&] {
        socket->Send(data.data(), 3000);
        after_first = scripted().journal();
        socket->Send("second", 6);
        after_second = scripted().journal();
    });
    EXPECT_EQ(after_first, (std::vector<std::string>{Send(h, 1024, 1024), Send(h, 1024, 1024),
                                                     Send(h, 952, 952)}));
    EXPECT_EQ(after_second, after_first) << "the second send must wait for its flush";
    EXPECT_EQ(scripted().journal().back(), Send(h, 6, 6));
    EXPECT_EQ(Wire(*socket), data + "second");
    EXPECT_EQ(socket->sent, 3006u);
    EXPECT_EQ(Socket::GlobalTx - tx_before, 3006u);
    EXPECT_EQ(socket->queued, 0);
    EXPECT_NE(socket->queue, nullptr) << "the block stays for later sends";
}

TEST_F(SocketTest, APartialSendKeepsTheRestQueuedUntilTheResendTimer) {
    auto socket = Connected();
    const int h = socket->handle;
    std::string data = Pattern(3000);
    // The first send takes 500 bytes; later sends have no scripted result and take all they are
    // offered.
    scripted().ScriptSends(h, {500});
    scripted().ClearJournal();
    uint64_t start = Now();
    InHelper([&] { socket->Send(data.data(), 3000); });
    // One entry means that a short send ends the round: the remaining bytes are not offered again
    // straight away.
    EXPECT_EQ(scripted().journal(), (std::vector<std::string>{Send(h, 1024, 500)}));
    ASSERT_EQ(socket->queued, 2500);
    // The unsent bytes have moved to the front of the queue, so the next flush starts at byte 500
    // of the data.
    EXPECT_EQ(std::string(socket->queue, 2500), data.substr(500));
    EXPECT_EQ(Socket::Top, socket.get());
    EXPECT_EQ(fw_timer_running(&socket->resend_timer), 1);
    EXPECT_EQ(socket->sent, 500u);

    // The resend timer runs for 1083 ticks. One tick earlier nothing may have gone out; on the
    // tick the 2500 remaining bytes leave as 1024 + 1024 + 452.
    kernel().RunUntil(start + 1082);
    EXPECT_EQ(scripted().journal().size(), 1u);
    kernel().RunUntil(start + 1083);
    EXPECT_EQ(scripted().journal(),
              (std::vector<std::string>{Send(h, 1024, 500), Send(h, 1024, 1024),
                                        Send(h, 1024, 1024), Send(h, 452, 452)}));
    EXPECT_EQ(Wire(*socket), data);
    EXPECT_EQ(socket->queued, 0);
    EXPECT_EQ(socket->sent, 3000u);
}

TEST_F(SocketTest, RefusedSendsKeepTheirBytesAndOnlyRealErrorsAreReported) {
    struct Case {
        const char *name;
        int error_word;
        const char *reported; // null: nothing
        int event;            // the buffer-free event that flushes, 0 for none
    };
    const Case cases[] = {
        {"cannot take data now, then 138", SOCKET_ERROR_WOULD_BLOCK, nullptr, 138},
        {"still connecting, then 139", SOCKET_ERROR_IN_PROGRESS, nullptr, 139},
        {"connection lost", SOCKET_ERROR_CONNECTION_LOST, "error 2", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto socket = Connected();
        std::string data = Pattern(100);
        // A negative scripted result makes the send fail with that error word.
        scripted().ScriptSends(socket->handle, {-c.error_word});
        InHelper([&] { socket->Send(data.data(), 100); });
        std::vector<std::string> expected{"create"};
        if (c.reported)
            expected.push_back(c.reported);
        EXPECT_EQ(socket->events, expected);
        EXPECT_EQ(socket->queued, 100);
        // A refused send starts no resend timer, unlike a partial one; the bytes wait in the queue
        // for a buffer-free event.
        EXPECT_EQ(fw_timer_running(&socket->resend_timer), 0);
        EXPECT_EQ(Wire(*socket), "");
        if (c.event) {
            scripted().Raise(c.event, socket->handle);
            kernel().RunUntilIdle();
            EXPECT_EQ(Wire(*socket), data);
            EXPECT_EQ(socket->queued, 0);
            EXPECT_EQ(CountOf(LogLines(socket->log), "Socket buffer free"), 1);
        }
        // The socket dies at the end of this pass while the fixture lives on, so its routing must
        // be removed first.
        Unwatch(socket.get());
    }
}

TEST_F(SocketTest, OperationsInTheInterfaceTaskAreRefusedWithoutAPlatformCall) {
    RecordingSocket socket;
    // With no handle, Connect and Close would report "error 4" instead, and the test could not
    // tell which check ran first.
    socket.handle = 7; // as if it had been created: the task check comes first
    scripted().ClearJournal();
    ASSERT_EQ(fw_current_task(), MMI_TASK_ID);
    // These calls are made without InHelper, so they run in the interface task. Each of the four
    // reports "error 5" and leaves the queue unallocated and the handle as it was.
    socket.Create();
    socket.Connect(WireAddress(127, 0, 0, 1), 80);
    socket.Send("GET", 3);
    socket.Close();
    EXPECT_EQ(socket.events, (std::vector<std::string>(4, "error 5")));
    EXPECT_TRUE(scripted().journal().empty());
    EXPECT_EQ(socket.queue, nullptr);
    EXPECT_EQ(socket.handle, 7);
}

TEST_F(SocketTest, WithoutAHandleConnectAndCloseReportAnInvalidSocket) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"the phone cannot make one",
         [this] { scripted().FailNextCreate(SOCKET_ERROR_NO_RESOURCES); }},
        {"packet data is off", [this] { phone().network().SetPacketData(false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        RecordingSocket socket;
        scripted().ClearJournal();
        InHelper([&] {
            socket.Create();
            socket.Connect(WireAddress(127, 0, 0, 1), 80);
            socket.Close();
        });
        // Create fails with "error 0" and leaves a negative handle, which Connect and Close then
        // each report as "error 4".
        EXPECT_EQ(socket.events, (std::vector<std::string>{"error 0", "error 4", "error 4"}));
        EXPECT_LT(socket.handle, 0);
        // A create attempt may appear in the journal, but no connect, shutdown or close may reach
        // the phone with the bad handle.
        for (const std::string &call : scripted().journal())
            EXPECT_EQ(call.rfind("create", 0), 0u) << call;
        phone().network().SetPacketData(true);
    }
    EXPECT_EQ(fw_packet_data_enabled(), 1);
}

TEST_F(SocketTest, OnlyBytesReallyReceivedAreCounted) {
    auto socket = Connected();
    scripted().Deliver(socket->handle, "hello");
    uint32_t rx_before = Socket::GlobalRx;
    std::vector<int> results;
    char buffer[64];
    InHelper([&] {
        results.push_back(socket->Recv(buffer, sizeof buffer));
        results.push_back(socket->Recv(buffer, sizeof buffer));
    });
    scripted().PeerClose(socket->handle);
    InHelper([&] { results.push_back(socket->Recv(buffer, sizeof buffer)); });
    // The three reads give 5 bytes, then -1 with nothing waiting, then 0 after the peer's close.
    // Adding the -1 to the counters would leave them at 4.
    EXPECT_EQ(results, (std::vector<int>{5, -1, 0}));
    EXPECT_EQ(socket->received, 5u);
    EXPECT_EQ(Socket::GlobalRx - rx_before, 5u);
}

TEST_F(SocketTest, CloseDropsWhatWasQueuedSoTheNextConnectionSendsOnlyItsOwn) {
    auto socket = Connected();
    const int first = socket->handle;
    std::string data = Pattern(3000);
    scripted().ScriptSends(first, {100});
    InHelper([&] { socket->Send(data.data(), 3000); });
    ASSERT_EQ(socket->queued, 2900);
    scripted().ClearJournal();
    InHelper([&] { socket->Close(); });
    // Close drops the 2900 queued bytes without a last attempt to send them: the journal holds no
    // send before the shutdown.
    EXPECT_EQ(scripted().journal(),
              (std::vector<std::string>{"shutdown " + std::to_string(first) + " 2",
                                        "close " + std::to_string(first)}));
    EXPECT_EQ(socket->queued, 0);
    EXPECT_EQ(fw_timer_running(&socket->resend_timer), 0);
    EXPECT_EQ(socket->handle, first) << "the handle stays until the closed event";

    scripted().Raise(NET_EVENT_CLOSED, first);
    kernel().RunUntilIdle();
    EXPECT_EQ(socket->handle, -1);
    EXPECT_EQ(socket->events.back(), "close");

    // The same object connects again; the old request must not lead the new one.
    InHelper([&] { socket->Create(); });
    const int second = socket->handle;
    // The wire records are kept by handle, so the two connections need different ones for their
    // bytes to be told apart below.
    ASSERT_NE(second, first);
    InHelper([&] { socket->Send("NEW", 3); });
    // Three resend periods pass, so a timer or queued bytes left from the first connection would
    // have shown up on the second.
    kernel().RunUntil(Now() + 3 * 1083);
    EXPECT_EQ(Wire(*socket), "NEW");
    EXPECT_EQ(scripted().Socket(first)->wire, data.substr(0, 100));
    // The first connection sent 100 bytes and the second 3.
    EXPECT_EQ(socket->sent, 103u) << "the counters go on across connections";
}

TEST_F(SocketTest, EachResendTimerFlushesItsOwnSocketAndNeverADestroyedOne) {
    auto early = Connected();
    auto late = Connected();
    const int early_handle = early->handle;
    const int late_handle = late->handle;
    std::string data = Pattern(3000);
    scripted().ScriptSends(early_handle, {10});
    scripted().ScriptSends(late_handle, {10});
    uint64_t start = Now();
    InHelper([&] {
        early->Send(data.data(), 3000);
        late->Send(data.data(), 3000);
    });
    // Top points to the socket that sent last. Destroying that socket must clear it, or it would
    // dangle while the earlier socket's timer is still running.
    ASSERT_EQ(Socket::Top, late.get());
    Unwatch(late.get());
    late.reset();
    EXPECT_EQ(Socket::Top, nullptr);
    scripted().ClearJournal();

    // A timer that found its socket through Top would now find null, and the earlier socket's 2990
    // bytes would stay queued.
    kernel().RunUntil(start + 1083);
    EXPECT_EQ(Wire(*early), data) << "the earlier socket's timer flushes the earlier socket";
    for (const std::string &call : scripted().journal())
        EXPECT_NE(call.rfind("send " + std::to_string(late_handle) + " ", 0), 0u) << call;

    // A flush already queued when its socket is destroyed finds nothing to do.
    scripted().ClearJournal();
    // Like the second send in the chunk test, this one leaves its bytes to a queued flush. The
    // socket is destroyed inside the same helper call, before that flush can run.
    InHelper([&] {
        early->Send("more", 4);
        Unwatch(early.get());
        early.reset();
    });
    kernel().RunUntil(Now() + 2 * 1083);
    // The empty journal shows that neither the flush nor a resend timer sent anything in two
    // periods, and that destroying the socket made no platform call itself.
    EXPECT_TRUE(scripted().journal().empty());
}

} // namespace
