// One TCP socket of the packet-data connection: create, connect, a send queue that survives
// partial sends and the firmware's retry errors, receive, close, and the traffic counters.
#pragma once

#include "common/log.h"
#include "platform/types.h"

namespace pelkan {

// What failed; 6 and 7 are the download's own HTTP failures.
enum SOCK_ERROR {
    SOCK_CREATE_ERROR = 0,
    SOCK_CONNECT_ERROR = 1,
    SOCK_SEND_ERROR = 2,
    SOCK_CLOSE_ERROR = 3,
    SOCK_INVALID_SOCKET = 4,
    SOCK_WRONG_TASK = 5, // a socket operation was called in the interface task
    SOCK_HTTP_CLIENT_ERROR = 6,
    SOCK_HTTP_SERVER_ERROR = 7,
};

class Socket {
  public:
    Socket();
    virtual ~Socket();

    // The socket events, decided by the subclass. The daemon calls the middle four on network
    // events (onClose after it has set the handle to -1); the operations below call the others.
    virtual void onCreate() = 0;
    virtual void onDataRead() = 0;
    virtual void onConnected() = 0;
    virtual void onClose() = 0;
    virtual void onRemoteClose() = 0;
    virtual void onError(SOCK_ERROR error) = 0;

    void Create();
    // `address`: the four bytes in network order, first byte lowest in memory; `port`: host order.
    void Connect(int address, short port);
    // Null data with count 0 only flushes the queue.
    void Send(char const *data, int count);
    int Recv(char *buffer, int size);
    void Close();

    // The socket that most recently started its resend timer.
    static Socket *Top;
    // Bytes sent and received by all sockets since the program started.
    static uint32_t GlobalTx;
    static uint32_t GlobalRx;

    uint32_t sent;
    uint32_t received;
    Log *log;
    int handle;
    char *queue;
    int queued;
    GBSTMR resend_timer;
    // Every live socket is on this chain, so that a queued flush or a timer never reaches one
    // that has been destroyed. A circle: a socket leaves it without a walk, and a list of
    // thousands of downloads goes in a time that grows with its length, not its square.
    Socket *next_live;
    Socket *prev_live;
    // Never the same for two sockets of the program's life: work queued for a socket carries it,
    // and so never reaches another socket that took the address of a destroyed one.
    unsigned int serial;

    // `object` when it is a live socket, else null. Only the address is compared: work that
    // must not reach a newer socket at the same address checks a ticket of its own as well.
    static Socket *Live(void *object);
    // `object` when it is a live socket whose serial is `serial_word`, else null.
    static Socket *Find(void *object, void *serial_word);
    // The word that queued work carries for this socket.
    void *SerialWord() const;
};

// A new value, never 0, that no earlier call gave: serials and tickets of queued work.
unsigned int NewTicket();
// The word a ticket travels as in a helper-task job.
void *TicketWord(unsigned int ticket);

// Helper-task entry: flushes that socket's queue, if the socket (of that serial) still exists.
void sock_resend(void *socket, void *serial);
// The resend timer's callback: queues the flush of the socket whose timer it is.
void _resend(GBSTMR *timer);

} // namespace pelkan
