#include "net/socket.h"

#include "common/chain.h"
#include "platform/memory.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/timers.h"

#include <stdint.h>
#include <string.h>

namespace pelkan {

Socket *Socket::Top = nullptr;
uint32_t Socket::GlobalTx = 0;
uint32_t Socket::GlobalRx = 0;

namespace {

// The firmware takes at most this much per send call.
const int kChunk = 1024;
// 5 seconds.
const int kResendTicks = 1083;

constinit Chain<Socket, &Socket::next_live, &Socket::prev_live> live_sockets;
unsigned int last_ticket = 0;

bool in_interface_task() {
    return fw_current_task() == MMI_TASK_ID;
}

} // namespace

unsigned int NewTicket() {
    // Zero is skipped when the counter wraps: after 4294967295 the next ticket is 1.
    if (++last_ticket == 0)
        ++last_ticket;
    return last_ticket;
}

void *TicketWord(unsigned int ticket) {
    return reinterpret_cast<void *>(static_cast<uintptr_t>(ticket));
}

Socket *Socket::Live(void *object) {
    return live_sockets.Find([object](const Socket *s) { return s == object; });
}

Socket *Socket::Find(void *object, void *serial_word) {
    Socket *s = Live(object);
    // The serial is read only once the address is known to be on the chain, so a stale pointer is
    // compared but not followed.
    return s && TicketWord(s->serial) == serial_word ? s : nullptr;
}

void *Socket::SerialWord() const {
    return TicketWord(serial);
}

Socket::Socket()
    : sent(0), received(0), log(new Log), handle(-1), queue(nullptr), queued(0), next_live(nullptr),
      prev_live(nullptr), serial(NewTicket()) {
    memset(&resend_timer, 0, sizeof resend_timer);
    live_sockets.PushFront(this);
}

Socket::~Socket() {
    live_sockets.Unlink(this);
    if (Top == this)
        Top = nullptr;
    fw_delete_timer(&resend_timer);
    delete log;
    fw_free(queue);
}

void Socket::Create() {
    if (in_interface_task()) {
        onError(SOCK_WRONG_TASK);
        return;
    }
    handle = fw_socket(SOCKET_FAMILY_INET, SOCKET_TYPE_STREAM, 0);
    if (handle < 0)
        onError(SOCK_CREATE_ERROR);
    else
        onCreate();
}

void Socket::Connect(int address, short port) {
    if (in_interface_task()) {
        onError(SOCK_WRONG_TASK);
        return;
    }
    if (handle < 0) {
        onError(SOCK_INVALID_SOCKET);
        return;
    }
    SOCK_ADDR record;
    memset(&record, 0, sizeof record);
    record.family = SOCKET_FAMILY_INET;
    // A port above 32767 arrives as a negative short; 40000 comes in as -25536, and the cast turns
    // it back into 40000 before the byte swap.
    record.port = fw_htons(static_cast<uint16_t>(port));
    record.address = static_cast<uint32_t>(address);
    if (fw_connect(handle, &record, sizeof record) == -1)
        onError(SOCK_CONNECT_ERROR);
}

void Socket::Send(char const *data, int count) {
    if (in_interface_task()) {
        onError(SOCK_WRONG_TASK);
        return;
    }
    if (data) {
        if (count < 0)
            return;
        // The buffer is kept after it empties, so only the first data sent goes out directly;
        // later calls append and leave the sending to the helper task.
        if (queue) {
            // Behind whatever is still waiting; it leaves with the flush queued here.
            queue = static_cast<char *>(fw_realloc(queue, static_cast<size_t>(queued + count)));
            memcpy(queue + queued, data, static_cast<size_t>(count));
            queued += count;
            fw_run_in_helper(sock_resend, this, SerialWord());
            return;
        }
        queue = static_cast<char *>(fw_malloc(static_cast<size_t>(count) + 1));
        memcpy(queue, data, static_cast<size_t>(count));
        queued = count;
    }
    // 2500 queued bytes go out as 1024, 1024 and 452. If the second call takes only 600, the other
    // 876 stay queued and the timer retries them.
    while (queued != 0) {
        int chunk = queued < kChunk ? queued : kChunk;
        int n = fw_send(handle, queue, chunk, 0);
        if (n < 0) {
            int error = *fw_socket_error_address();
            // The firmware cannot take data now: the next "buffer free" event flushes the queue.
            if (error != SOCKET_ERROR_WOULD_BLOCK && error != SOCKET_ERROR_IN_PROGRESS)
                onError(SOCK_SEND_ERROR);
            return;
        }
        GlobalTx += static_cast<uint32_t>(n);
        sent += static_cast<uint32_t>(n);
        queued -= n;
        memmove(queue, queue + n, static_cast<size_t>(queued));
        if (n < chunk) {
            Top = this;
            fw_start_timer(&resend_timer, kResendTicks, _resend);
            return;
        }
    }
}

int Socket::Recv(char *buffer, int size) {
    int n = fw_recv(handle, buffer, size, 0);
    if (n > 0) {
        GlobalRx += static_cast<uint32_t>(n);
        received += static_cast<uint32_t>(n);
    }
    return n;
}

void Socket::Close() {
    if (in_interface_task()) {
        onError(SOCK_WRONG_TASK);
        return;
    }
    if (handle < 0) {
        onError(SOCK_INVALID_SOCKET);
        return;
    }
    fw_shutdown(handle, 2);
    fw_closesocket(handle);
    fw_delete_timer(&resend_timer);
    // What this connection did not send must not open the next connection of this object.
    queued = 0;
}

void sock_resend(void *socket, void *serial) {
    // Null data skips the append and goes straight to the send loop.
    if (Socket *s = Socket::Find(socket, serial))
        s->Send(nullptr, 0);
}

void _resend(GBSTMR *timer) {
    // The callback receives only the timer, so the owner is the live socket whose embedded timer
    // has that address.
    Socket *owner =
        live_sockets.Find([timer](const Socket *s) { return &s->resend_timer == timer; });
    if (owner)
        fw_run_in_helper(sock_resend, owner, owner->SerialWord());
}

} // namespace pelkan
