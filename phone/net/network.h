// The phone's network as the socket and resolver services see it. Two kinds sit behind the same
// interface: real TCP sockets on epoll with the system resolver on a worker thread, and a scripted
// network that tests drive byte by byte and event by event.
#pragma once

#include "phone/kernel/kernel.h"
#include "phone/kernel/trace.h"
#include "phone/memory/program_memory.h"
#include "platform/net.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace phone {

// An IPv4 address in host order: a.b.c.d is a << 24 | b << 16 | c << 8 | d.
using Ipv4 = uint32_t;

// The four bytes, dotted; and the reverse, strict: four decimal parts of 0 to 255, nothing else.
std::string FormatAddress(Ipv4 address);
bool ParseAddress(const std::string &text, Ipv4 &address);
// The firmware's records carry addresses in network order, first byte lowest in memory.
Ipv4 AddressFromRecord(uint32_t network_order);
uint32_t AddressToRecord(Ipv4 address);
inline bool IsLoopback(Ipv4 address) {
    return (address >> 24) == 127;
}

struct Endpoint {
    Ipv4 address = 0;
    uint16_t port = 0;
    bool operator==(const Endpoint &other) const = default;
    auto operator<=>(const Endpoint &other) const = default;
};
std::string FormatEndpoint(const Endpoint &endpoint);
// "a.b.c.d:port".
bool ParseEndpoint(const std::string &text, Endpoint &endpoint);

class Network {
  public:
    Network(Kernel &kernel, Trace &trace);
    virtual ~Network();
    Network(const Network &) = delete;
    Network &operator=(const Network &) = delete;

    // The services. Each failure sets the error word; see platform/net.h for the contracts.
    int CreateSocket();
    int Connect(int handle, Endpoint target);
    virtual int Send(int handle, const void *data, int length) = 0;
    virtual int Receive(int handle, void *buffer, int length) = 0;
    virtual int Shutdown(int handle, int how) = 0;
    virtual int Close(int handle) = 0;
    int Resolve(const char *host, DNR_ANSWER **result, int *request_id);
    int *ErrorWord() { return &error_word_; }

    // Phone settings.
    bool PacketData() const { return packet_data_; }
    void SetPacketData(bool on);
    // The host table, answered before any other source; names are matched whatever their case.
    void SetHost(const std::string &name, Ipv4 address);
    std::optional<Ipv4> LookUpHostTable(const std::string &name) const;
    // The address map: a connection to `from` goes to `to` instead.
    void AddRoute(const Endpoint &from, const Endpoint &to);
    Endpoint Route(const Endpoint &target) const;
    // How long a connection may take to be made, and stay silent, before the phone drops it.
    void SetTimeouts(uint64_t connect_ticks, uint64_t idle_ticks);
    uint64_t connect_timeout_ticks() const { return connect_timeout_ticks_; }
    uint64_t idle_timeout_ticks() const { return idle_timeout_ticks_; }

  protected:
    virtual int OpenSocket() = 0;
    // `routed` is `requested` after the address map.
    virtual int StartConnect(int handle, const Endpoint &requested, const Endpoint &routed) = 0;
    // `name` is in lower case, not empty, not a dotted address, packet data is on.
    virtual int LookUp(const std::string &name, DNR_ANSWER **result, int *request_id) = 0;

    int Fail(int error) {
        error_word_ = error;
        return -1;
    }
    // Inline: a data event per block of a download.
    void PostEvent(int event, int word) {
        kernel_.SendMessage(MMI_TASK_ID, MSG_NETWORK_EVENT, 0,
                            reinterpret_cast<void *>(static_cast<intptr_t>(event)),
                            reinterpret_cast<void *>(static_cast<intptr_t>(word)));
    }
    // An answer record that stays valid until the phone stops; no list when `addresses` is null.
    DNR_ANSWER *KeepAnswer(const std::string &name, const std::vector<Ipv4> *addresses);
    int NextRequestId();

    Kernel &kernel_;
    Trace &trace_;
    uint64_t connect_timeout_ticks_ = 30 * kTicksPerSecond;
    uint64_t idle_timeout_ticks_ = 120 * kTicksPerSecond;

  private:
    struct Answer {
        std::string name;
        std::vector<uint32_t> addresses; // network order
        bool listed = false;
        ProgramBytes memory; // the record and everything it points to
        DNR_ANSWER *record() const { return reinterpret_cast<DNR_ANSWER *>(memory.get()); }
    };

    // Programs read and write it.
    ProgramRecord<int> error_word_record_;
    int &error_word_ = *error_word_record_;
    bool packet_data_ = true;
    int next_request_id_ = 1;
    std::map<std::string, Ipv4> hosts_;
    std::map<Endpoint, Endpoint> routes_;
    std::deque<std::unique_ptr<Answer>> answers_;
};

std::string LowerCase(std::string text);

} // namespace phone
