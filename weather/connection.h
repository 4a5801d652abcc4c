// The connection to the weather informer service: one TCP connection, one HTTP/1.0 request, the
// whole answer collected in `buf` until the server closes. Every step runs in the helper task.
#pragma once

#include <stdint.h>

namespace weather {

// The informer service the program asks. These are fixed values of the program: to ask a real
// informer service, put its host name and IPv4 address here and build the program again.
constexpr char kInformerHost[] = "informer.weather.test";
constexpr uint32_t kInformerAddress = 192u << 24 | 0u << 16 | 2u << 8 | 7u; // 192.0.2.7
constexpr uint16_t kInformerPort = 80;

constexpr int kReceiveBufferSize = 16384;
constexpr int kLogSize = 1024;

// The whole answer; at most kReceiveBufferSize - 1 bytes are filled.
extern char buf[kReceiveBufferSize];
extern int pbuf;
// The socket in use; -1 when there is none.
extern int sock;
// Where the connection stands.
enum CONNECT_STATE : int32_t {
    CONNECT_NONE = 0,       // no connection: the start, or a new attempt being set up
    CONNECT_CONNECTING = 1, // the connect call was accepted
    CONNECT_RECEIVING = 2,  // the request was sent
    CONNECT_PARSED = 3,     // the connection ended and the answer was parsed
};
extern CONNECT_STATE connect_state;
extern char req_buf[256];
// The status log of the wait screen: lines ending in a line feed.
extern char logbuf[kLogSize];

// Appends a line to `logbuf`. Once the log is full, a line that no longer fits whole is left out.
void AddToLog(const char *text);

// The connection steps, queued to the helper task (service 0x171).
void create_connect(void *, void *);
void send_req(void *, void *);
void get_answer(void *, void *);
void end_socket(void *, void *);

} // namespace weather
