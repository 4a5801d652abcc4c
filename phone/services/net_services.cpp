// The socket, resolver and packet-data services: each forwards to the network of the running
// phone, real or scripted.
#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "platform/net.h"

#include <arpa/inet.h>

#include <string>

namespace {

// Passes the socket, name lookup and packet-data calls of programs to the network of the running
// phone. Arguments that cannot work are refused here with -1 and a code in the network's error
// word, which programs read through fw_socket_error_address. Addresses and ports are converted
// between the record's form and the one the network uses.
phone::Network &Net() {
    return phone::CurrentPhone().network();
}

// The record's last 8 bytes are never read, so a shorter record that holds the rest will do.
constexpr int kShortestRecord = 8;

} // namespace

extern "C" {

int fw_socket(int family, int type, int protocol) {
    phone::Network &net = Net();
    // Only plain stream sockets with protocol 0 are offered; anything else is refused before the
    // network is asked.
    if (family != SOCKET_FAMILY_INET || type != SOCKET_TYPE_STREAM || protocol != 0) {
        *net.ErrorWord() = SOCKET_ERROR_INVALID;
        return -1;
    }
    return net.CreateSocket();
}

int fw_connect(int handle, const SOCK_ADDR *address, int length) {
    phone::Network &net = Net();
    // The null and length tests come first, so the family is read only from a record long enough
    // to hold it.
    if (address == nullptr || length < kShortestRecord || address->family != SOCKET_FAMILY_INET) {
        *net.ErrorWord() = SOCKET_ERROR_INVALID;
        return -1;
    }
    // The record holds the port in network byte order. On a little-endian machine port 80 reads as
    // 0x5000 until ntohs swaps it back.
    phone::Endpoint target{phone::AddressFromRecord(address->address), ntohs(address->port)};
    return net.Connect(handle, target);
}

int fw_send(int handle, const void *data, int length, int) {
    return Net().Send(handle, data, length);
}

int fw_recv(int handle, void *buffer, int length, int) {
    return Net().Receive(handle, buffer, length);
}

int fw_shutdown(int handle, int how) {
    return Net().Shutdown(handle, how);
}

int fw_closesocket(int handle) {
    return Net().Close(handle);
}

uint16_t fw_htons(uint16_t value) {
    return htons(value);
}

uint32_t fw_htonl(uint32_t value) {
    return htonl(value);
}

int *fw_socket_error_address(void) {
    return Net().ErrorWord();
}

int fw_async_dnr(const char *host, DNR_ANSWER **result, int *request_id) {
    return Net().Resolve(host, result, request_id);
}

int fw_dotted_address(const char *text) {
    phone::Ipv4 address = 0;
    // Null text and text that does not parse both give -1.
    if (text == nullptr || !phone::ParseAddress(text, address))
        return -1;
    return static_cast<int>(phone::AddressToRecord(address));
}

int fw_packet_data_enabled(void) {
    return Net().PacketData() ? 1 : 0;
}

} // extern "C"
