/*
 * Holds what the kinds of network have in common: text forms of addresses and endpoints, the
 * phone's settings, and the front half of the socket and resolver services. CreateSocket, Connect
 * and Resolve check the settings and arguments here, then hand over to the virtual OpenSocket,
 * StartConnect and LookUp. Host names are put in lower case on the way in, which is what lets the
 * host table compare them exactly. Resolver answers are built by KeepAnswer in memory that
 * programs see and stay owned by the Network.
 */
#include "phone/net/network.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace phone {

namespace {
// A name longer than any DNS name cannot be one.
constexpr size_t kLongestName = 255;
} // namespace

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string LowerCase(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string FormatAddress(Ipv4 address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool ParseAddress(const std::string &text, Ipv4 &address) {
    Ipv4 value = 0;
    size_t position = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (position >= text.size() || text[position] != '.')
                return false;
            ++position;
        }
        size_t start = position;
        unsigned number = 0;
        // Stopping after three digits keeps `number` at 999 or less. A fourth digit is left in
        // place, where the check for a dot or for the end of the text rejects it.
        while (position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])) &&
               position - start < 3) {
            number = number * 10 + static_cast<unsigned>(text[position] - '0');
            ++position;
        }
        if (position == start || number > 255)
            return false;
        value = value << 8 | number;
    }
    if (position != text.size())
        return false;
    address = value;
    return true;
}

Ipv4 AddressFromRecord(uint32_t network_order) {
    return ntohl(network_order);
}

uint32_t AddressToRecord(Ipv4 address) {
    return htonl(address);
}

std::string FormatEndpoint(const Endpoint &endpoint) {
    return FormatAddress(endpoint.address) + ":" + std::to_string(endpoint.port);
}

bool ParseEndpoint(const std::string &text, Endpoint &endpoint) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size() || text.size() - colon > 6)
        return false;
    unsigned long port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        port = port * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    if (port == 0 || port > 65535)
        return false;
    Ipv4 address = 0;
    if (!ParseAddress(text.substr(0, colon), address))
        return false;
    endpoint = Endpoint{address, static_cast<uint16_t>(port)};
    return true;
}

Network::Network(Kernel &kernel, Trace &trace) : kernel_(kernel), trace_(trace) {}

Network::~Network() = default;

int Network::CreateSocket() {
    if (!packet_data_)
        return Fail(SOCKET_ERROR_NO_PACKET_DATA);
    return OpenSocket();
}

int Network::Connect(int handle, Endpoint target) {
    return StartConnect(handle, target, Route(target));
}

// Errors are returned directly and the error word is left alone, unlike in the socket services. A
// dotted address is answered at once as a list of one, without LookUp, but it too needs packet
// data to be on.
int Network::Resolve(const char *host, DNR_ANSWER **result, int *request_id) {
    if (host == nullptr || result == nullptr || request_id == nullptr)
        return DNR_ERROR_BAD_NAME;
    std::string name = LowerCase(host);
    if (name.empty() || name.size() > kLongestName)
        return DNR_ERROR_BAD_NAME;
    if (!packet_data_)
        return DNR_ERROR_NO_PACKET_DATA;
    Ipv4 address = 0;
    if (ParseAddress(name, address)) {
        std::vector<Ipv4> list{address};
        *result = KeepAnswer(name, &list);
        return 0;
    }
    return LookUp(name, result, request_id);
}

// Only the flag changes: sockets that are already open stay as they are.
void Network::SetPacketData(bool on) {
    packet_data_ = on;
    trace_.Add("net", std::string("packet data ") + (on ? "on" : "off"));
}

void Network::SetHost(const std::string &name, Ipv4 address) {
    hosts_[LowerCase(name)] = address;
}

std::optional<Ipv4> Network::LookUpHostTable(const std::string &name) const {
    auto found = hosts_.find(LowerCase(name));
    if (found == hosts_.end())
        return std::nullopt;
    return found->second;
}

void Network::AddRoute(const Endpoint &from, const Endpoint &to) {
    routes_[from] = to;
}

// The map is consulted once, so routes do not chain: with A to B and B to C, a connection to A
// goes to B.
Endpoint Network::Route(const Endpoint &target) const {
    auto found = routes_.find(target);
    return found == routes_.end() ? target : found->second;
}

void Network::SetTimeouts(uint64_t connect_ticks, uint64_t idle_ticks) {
    connect_timeout_ticks_ = connect_ticks;
    idle_timeout_ticks_ = idle_ticks;
}

// Searches the kept answers first, comparing the phone's own copies of name and addresses rather
// than the block a program can write to. A null `addresses` and an empty list are different
// answers: the first gives a record without a list, the second a list holding just its null end.
DNR_ANSWER *Network::KeepAnswer(const std::string &name, const std::vector<Ipv4> *addresses) {
    std::vector<uint32_t> wire;
    if (addresses)
        for (Ipv4 address : *addresses)
            wire.push_back(AddressToRecord(address));
    // The same answer again is the same record, so that repeated queries do not pile up.
    for (auto &kept : answers_)
        if (kept->name == name && kept->addresses == wire && kept->listed == (addresses != nullptr))
            return kept->record();
    // The record, its alias list, its address list, the addresses and the name, in one block of
    // the memory that programs see.
    size_t count = wire.size();
    // For one address the list takes two pointers, the address and the null that ends it, so the
    // words start after the record and three pointers, and the name four bytes later. The pointers
    // come before the words and the text last, in falling order of alignment.
    size_t words_at = sizeof(DNR_ANSWER) + sizeof(char *) + (count + 1) * sizeof(uint32_t *);
    size_t name_at = words_at + count * sizeof(uint32_t);
    auto answer = std::make_unique<Answer>();
    answer->name = name;
    answer->addresses = wire;
    answer->listed = addresses != nullptr;
    answer->memory = ProgramBytes(name_at + name.size() + 1);
    unsigned char *bytes = answer->memory.get();
    auto *record = reinterpret_cast<DNR_ANSWER *>(bytes);
    auto **aliases = reinterpret_cast<char **>(bytes + sizeof(DNR_ANSWER));
    auto **list = reinterpret_cast<uint32_t **>(aliases + 1);
    auto *words = reinterpret_cast<uint32_t *>(bytes + words_at);
    char *text = answer->memory.chars() + name_at;
    for (size_t i = 0; i < count; ++i) {
        words[i] = wire[i];
        list[i] = &words[i];
    }
    list[count] = nullptr;
    aliases[0] = nullptr;
    std::memcpy(text, name.c_str(), name.size() + 1);
    record->name = text;
    record->aliases = aliases;
    record->address_type = SOCKET_FAMILY_INET;
    record->address_length = 4;
    record->addresses = answer->listed ? list : nullptr;
    // Moving the owner leaves the block where it is, so the pointers stored inside the record stay
    // valid.
    answers_.push_back(std::move(answer));
    return answers_.back()->record();
}

// Wraps from INT32_MAX to 1, so an id is never zero or negative.
int Network::NextRequestId() {
    int id = next_request_id_;
    next_request_id_ = next_request_id_ == INT32_MAX ? 1 : next_request_id_ + 1;
    return id;
}

} // namespace phone
