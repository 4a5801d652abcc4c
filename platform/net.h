// Sockets, the resolver and the packet-data switch. Every outcome that takes time arrives later
// as message 0xDEAE to every process, first data word the event, second the socket handle (the
// request id for the resolver's event).
#pragma once

#include "types.h"

// Network events: the first data word of message 0xDEAE.
#define NET_EVENT_BUFFER_FREE 138     // 0x8A: room to send again after a partial or refused send
#define NET_EVENT_BUFFER_FREE_ALT 139 // 0x8B: the same
#define NET_EVENT_DATA 140            // 0x8C: bytes are waiting; one pending per socket
#define NET_EVENT_CONNECTED 141       // 0x8D: the connection is established
#define NET_EVENT_CLOSED 142          // 0x8E: the socket is closed, after the program's close
#define NET_EVENT_REMOTE_CLOSED                                                                    \
    143                         // 0x8F: the peer closed (after every byte was read), the
                                // connection could not be made, or the phone dropped it
#define NET_EVENT_DNR_READY 148 // 0x94: a resolver answer is ready; second word: request id

// Socket error word values (0x817C), set by a socket call that fails.
#define SOCKET_ERROR_NONE 0
#define SOCKET_ERROR_BAD_HANDLE 1      // no such socket: never made, or closed
#define SOCKET_ERROR_NOT_CONNECTED 2   // not connected: not asked yet, failed, dropped or reset
#define SOCKET_ERROR_INVALID 3         // a bad record or length, or a connect asked twice
#define SOCKET_ERROR_CONNECTION_LOST 4 // the connection was reset or shut under a send
#define SOCKET_ERROR_NO_PACKET_DATA 5  // packet data is switched off
#define SOCKET_ERROR_NO_RESOURCES 6    // the phone cannot make another socket
#define SOCKET_ERROR_WOULD_BLOCK 201   // cannot take or give data now: try again after an event
#define SOCKET_ERROR_IN_PROGRESS 214   // the connection is still being made: try again later

// Resolver results (0x1B6) besides 0.
#define DNR_NOT_READY 201         // the answer is not there yet; event 148 follows
#define DNR_NOT_READY_ALT 214     // the same
#define DNR_ERROR_UNKNOWN_HOST 10 // the name has no IPv4 address
#define DNR_ERROR_FAILED 11       // the lookup itself failed
#define DNR_ERROR_NO_PACKET_DATA 12
#define DNR_ERROR_BAD_NAME 13 // no name, an empty one, or one longer than 255 characters

#define SOCKET_FAMILY_INET 1
#define SOCKET_TYPE_STREAM 1

// A socket address record (0x174): 16 bytes.
struct SOCK_ADDR {
    uint16_t family;  // SOCKET_FAMILY_INET
    uint16_t port;    // network order
    uint32_t address; // the four address bytes in network order, first byte lowest in memory
    uint8_t unused[8];
};
#ifdef __cplusplus
static_assert(sizeof(SOCK_ADDR) == 16, "the firmware reads a 16-byte record");
#endif

// A resolver answer (0x1B6), owned by the phone and valid until the phone stops.
struct DNR_ANSWER {
    char *name;
    char **aliases;
    int16_t address_type;   // SOCKET_FAMILY_INET
    int16_t address_length; // 4
    // Null-terminated list of pointers to 32-bit addresses in network order; null when the answer
    // carries none.
    uint32_t **addresses;
};

#ifdef __cplusplus
extern "C" {
#endif

// 0x173: a new socket of `family` 1 and `type` 1 (TCP; `protocol` 0). Returns its handle, or -1
// with the error word set (packet data off, no resources).
int fw_socket(int family, int type, int protocol);
// 0x174: starts connecting to the address in the record (length 16). Returns 0 when the attempt
// is under way (event 141 follows, or 143 when no connection can be made), -1 with the error word
// set when the call itself is wrong.
int fw_connect(int handle, const SOCK_ADDR *address, int length);
// 0x179: hands up to `length` bytes to the connection (`flags` 0). Returns the number taken, which
// may be fewer (event 138 follows when there is room again), or -1 with the error word: 201 when
// it can take nothing now (138 follows), 214 while connecting, others for a lost connection.
int fw_send(int handle, const void *data, int length, int flags);
// 0x178: up to `length` received bytes (`flags` 0). Returns their number; 0 once the peer has
// closed and every byte was read, or once the connection has ended (event 143); -1 with the error
// word 201 when none is waiting. Event 140 is raised again after this call while bytes remain.
int fw_recv(int handle, void *buffer, int length, int flags);
// 0x177: shuts the connection down: `how` 0 receiving, 1 sending, 2 both. 0, or -1.
int fw_shutdown(int handle, int how);
// 0x176: closes the socket; event 142 follows and the handle is never used again. 0, or -1 with
// the error word set for an unknown handle.
int fw_closesocket(int handle);
// 0x17A / 0x17B: host to network byte order.
uint16_t fw_htons(uint16_t value);
uint32_t fw_htonl(uint32_t value);
// 0x817C: the address of the socket error word, set by each socket call that fails.
int *fw_socket_error_address(void);

// 0x1B6: asks for the IPv4 address of `host` (a dotted address, or a name in the phone's host
// table, is answered at once). Returns 0 with *result set to the answer; or
// DNR_NOT_READY with a new id in *request_id, and event 148 with that id once the answer is there,
// which the next query for the name then returns; or an error code (DNR_ERROR_...).
int fw_async_dnr(const char *host, DNR_ANSWER **result, int *request_id);
// 0x1B7: the address that a dotted text "a.b.c.d" names, in network order, or -1 when the text is
// not one.
int fw_dotted_address(const char *text);

// 0xA7: 1 while packet data is switched on, else 0.
int fw_packet_data_enabled(void);

#ifdef __cplusplus
}
#endif
