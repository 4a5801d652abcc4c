// A phone with the network a test asks for, the language pack the requests log from, and a
// process that routes network events to sockets and resolver requests the way the daemon does:
// copied in the interface task, handled in the helper task.
#pragma once

#include "common/config.h"
#include "common/lang_pack.h"
#include "common/log.h"
#include "net/dnr.h"
#include "net/socket.h"
#include "phone/net/scripted_network.h"
#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace net_testing {

// A log's lines from the oldest, without their line ends, each with its colour.
inline std::vector<std::pair<std::string, int>> ColouredLogLines(const pelkan::Log *log) {
    std::vector<std::pair<std::string, int>> lines;
    if (log == nullptr || log->lines.IsEmpty())
        return lines;
    const pelkan::Log::LogLine *line = log->lines.First();
    do {
        std::string text;
        for (int i = 1; i <= line->text->wsbody[0]; ++i)
            text.push_back(static_cast<char>(line->text->wsbody[i]));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.emplace_back(text, static_cast<int>(line->color));
        line = line->next;
    } while (line != log->lines.First());
    return lines;
}

// A socket that writes each event into a journal and runs what the test attached to it.
class RecordingSocket : public pelkan::Socket {
  public:
    std::vector<std::string> events;
    std::function<void(RecordingSocket &)> on_create, on_connected, on_data, on_remote_close,
        on_close;

    void onCreate() override { Note("create", on_create); }
    void onDataRead() override { Note("data", on_data); }
    void onConnected() override { Note("connected", on_connected); }
    void onClose() override { Note("close", on_close); }
    void onRemoteClose() override { Note("remote close", on_remote_close); }
    void onError(pelkan::SOCK_ERROR error) override {
        events.push_back("error " + std::to_string(error));
    }

  private:
    void Note(const char *what, const std::function<void(RecordingSocket &)> &then) {
        events.push_back(what);
        if (then)
            then(*this);
    }
};

// A request that keeps every outcome.
class RecordingDNR : public pelkan::DNR {
  public:
    std::vector<std::pair<int, int>> outcomes; // (result, value)
    std::vector<uint64_t> outcome_ticks;
    void onResolve(pelkan::DNR_RESULT_MSG result, int value) override {
        outcomes.emplace_back(result, value);
        outcome_ticks.push_back(phone::CurrentPhone().clock().Now());
    }
};

class NetPhoneTest : public ::testing::Test {
  protected:
    explicit NetPhoneTest(phone::NetKind kind = phone::NetKind::Scripted,
                          const std::function<void(phone::PhoneOptions &)> &adjust = nullptr) {
        phone::PhoneOptions options;
        options.root = folder_.path();
        options.clock = phone::ClockKind::Virtual;
        options.net = kind;
        if (adjust)
            adjust(options);
        phone_ = std::make_unique<phone::Phone>(options);
        pelkan::config_block = pelkan::default_config_block;
        lang_ = std::make_unique<pelkan::LangPack>();
        descriptor_.onMessage = [](CSM_RAM *record, GBS_MSG *msg) {
            auto *self = static_cast<NetPhoneTest *>(record->constr->owner);
            if (msg->msg == MSG_NETWORK_EVENT) {
                auto *copy = new GBS_MSG(*msg);
                fw_run_in_helper(
                    [](void *owner, void *message) {
                        std::unique_ptr<GBS_MSG> event(static_cast<GBS_MSG *>(message));
                        static_cast<NetPhoneTest *>(owner)->Route(*event);
                    },
                    self, copy);
            }
            return 1;
        };
        descriptor_.onCreate = [](CSM_RAM *) {};
        descriptor_.onClose = [](CSM_RAM *) {};
        descriptor_.datasize = sizeof(CSM_RAM);
        descriptor_.owner = this;
        fw_create_process(&descriptor_, nullptr, 0);
        kernel().RunUntilIdle();
    }
    ~NetPhoneTest() override {
        EXPECT_TRUE(phone_->kernel().faults().empty());
        // The sockets were the test's own and are gone; events still queued reach nothing.
        watched_.clear();
        lang_.reset();
        phone_.reset();
    }

    phone::Phone &phone() { return *phone_; }
    phone::Kernel &kernel() { return phone_->kernel(); }
    phone::ScriptedNetwork &scripted() {
        return static_cast<phone::ScriptedNetwork &>(phone_->network());
    }
    uint64_t Now() { return phone_->clock().Now(); }

    // Runs `work` as a job of the helper task, then whatever follows from it.
    void InHelper(std::function<void()> work) {
        jobs_.push_back(std::move(work));
        fw_run_in_helper([](void *job, void *) { (*static_cast<std::function<void()> *>(job))(); },
                         &jobs_.back(), nullptr);
        kernel().RunUntilIdle();
    }

    // The sockets that events are routed to, as the download registry lists them.
    void Watch(pelkan::Socket *socket) { watched_.push_back(socket); }
    void Unwatch(pelkan::Socket *socket) {
        watched_.erase(std::remove(watched_.begin(), watched_.end(), socket), watched_.end());
    }
    // "event word" for every event that reached the router, in order.
    const std::vector<std::string> &routed() const { return routed_; }

    static std::vector<std::string> LogLines(const pelkan::Log *log) {
        std::vector<std::string> lines;
        for (auto &[text, color] : ColouredLogLines(log))
            lines.push_back(text);
        return lines;
    }

    static int CountOf(const std::vector<std::string> &lines, const std::string &text) {
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }

  private:
    // The daemon's routing of a network event, in the helper task.
    void Route(const GBS_MSG &event) {
        int code = static_cast<int>(reinterpret_cast<intptr_t>(event.data0));
        int word = static_cast<int>(reinterpret_cast<intptr_t>(event.data1));
        routed_.push_back(std::to_string(code) + " " + std::to_string(word));
        if (code == NET_EVENT_DNR_READY) {
            if (pelkan::DNRHandler::Top)
                if (pelkan::DNR *request = pelkan::DNRHandler::Top->GetDNR(word))
                    request->SendReq();
            return;
        }
        auto found = std::find_if(watched_.begin(), watched_.end(),
                                  [word](pelkan::Socket *s) { return s->handle == word; });
        if (found == watched_.end())
            return;
        pelkan::Socket *socket = *found;
        switch (code) {
        case NET_EVENT_BUFFER_FREE:
        case NET_EVENT_BUFFER_FREE_ALT:
            socket->log->Print("Socket buffer free", pelkan::CLR_SOCKET);
            socket->Send(nullptr, 0);
            break;
        case NET_EVENT_DATA:
            socket->onDataRead();
            break;
        case NET_EVENT_CONNECTED:
            socket->onConnected();
            break;
        case NET_EVENT_CLOSED:
            socket->handle = -1;
            socket->onClose();
            break;
        case NET_EVENT_REMOTE_CLOSED:
            socket->onRemoteClose();
            break;
        default:
            break;
        }
    }

    testing_support::TemporaryFolder folder_;
    std::unique_ptr<phone::Phone> phone_;
    std::unique_ptr<pelkan::LangPack> lang_;
    CSM_DESC descriptor_{};
    std::deque<std::function<void()>> jobs_;
    std::vector<pelkan::Socket *> watched_;
    std::vector<std::string> routed_;
};

// The 32-bit address value of a.b.c.d as the records hold it (first byte lowest in memory).
inline int WireAddress(unsigned a, unsigned b, unsigned c, unsigned d) {
    unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                              static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    int value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace net_testing
