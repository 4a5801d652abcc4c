/*
 * Runs the phone's sockets on non-blocking host sockets watched by one epoll set, and name lookups
 * on a worker thread. Poll waits on that set: HandleReady turns socket readiness into events for
 * the program, and an eventfd written by the worker brings in finished lookups. Received bytes
 * pass through an inbox per connection, filled by FillInbox and emptied by Receive. The jobs, the
 * results and the stop flag are shared with the worker under the mutex; connections and lookups
 * are left to the phone's side.
 */
#include "phone/net/real_network.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace phone {

namespace {

// The epoll key of the worker's eventfd; sockets use their handle, which starts at 1.
constexpr uint64_t kWakeKey = 0;
// Sockets that are ready beyond this number are not lost: the next wait reports them.
constexpr int kEventsPerWait = 64;
// What is read from a host socket ahead of the program: at first, and at most. A connection whose
// host socket fills the inbox every time gets a larger one: each read and each window update the
// host sends is then worth more bytes. All inboxes together stay within a budget, so that many
// connections at once do not each take the most.
constexpr size_t kInboxSize = 64 * 1024;
constexpr size_t kLargestInbox = 1024 * 1024;
constexpr size_t kInboxBudget = 4 * 1024 * 1024;

// %g drops trailing zeros, so 30 * kTicksPerSecond reads "30 s" and half a second "0.5 s".
std::string Seconds(uint64_t ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ticks) / kTicksPerSecond);
    return text;
}

// Errors of a connect call that mean the peer cannot be reached, as opposed to a wrong call.
bool IsUnreachable(int error) {
    // For these errors StartConnect still reports success, and the program learns of the failure
    // from the remote-closed event. Other errors fail the call itself. EACCES and EPERM are in the
    // list because a local firewall rule can refuse a connection with them.
    switch (error) {
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ECONNRESET:
    case EADDRNOTAVAIL:
    case ENETDOWN:
    case EACCES:
    case EPERM:
        return true;
    default:
        return false;
    }
}

} // namespace

// The worker starts only once the eventfd exists, since it writes to it after each lookup.
RealNetwork::RealNetwork(Kernel &kernel, Trace &trace, bool loopback_only, std::string hosts_file)
    : Network(kernel, trace), loopback_only_(loopback_only), hosts_file_(std::move(hosts_file)) {
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_fd_ < 0 || wake_fd_ < 0) {
        std::fprintf(stderr, "phone: cannot set up the network: %s\n", std::strerror(errno));
        std::abort();
    }
    // The eventfd is added without EPOLLET, so it keeps being reported until Poll has read it.
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeKey;
    epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &event);
    worker_ = std::thread([this] { WorkerLoop(); });
    kernel_.AddEventSource(this);
}

// The worker is joined before the eventfd is closed, because it may still write to it; a lookup in
// progress is waited for. Each timer is stopped before its connection goes, since the timer record
// lives inside the connection.
RealNetwork::~RealNetwork() {
    kernel_.RemoveEventSource(this);
    {
        // Setting the flag under the mutex keeps the worker from missing it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_worker_.notify_all();
    worker_.join();
    for (auto &[handle, connection] : connections_) {
        kernel_.StopTimer(&connection->timer.record);
        if (connection->fd >= 0)
            ::close(connection->fd);
    }
    ::close(wake_fd_);
    ::close(epoll_fd_);
}

// Remembers the connection it found in last_found_; a miss leaves the earlier one there. Close has
// to clear that pointer before the connection is destroyed.
RealNetwork::Connection *RealNetwork::FindInMap(int handle) {
    auto found = connections_.find(handle);
    if (found == connections_.end())
        return nullptr;
    last_found_ = found->second.get();
    return last_found_;
}

// The new socket is not given to epoll yet: Linux reports a hang-up on a TCP socket that has not
// been connected. StartConnect registers it.
int RealNetwork::OpenSocket() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail(SOCKET_ERROR_NO_RESOURCES);
    auto connection = std::make_unique<Connection>();
    connection->handle = next_handle_++;
    connection->fd = fd;
    // The timer callback receives only the record, so owner and handle are kept beside it.
    // Carrying the handle instead of a pointer lets TimerFired find nothing if the socket is gone.
    connection->timer.owner = this;
    connection->timer.handle = connection->handle;
    int handle = connection->handle;
    connections_[handle] = std::move(connection);
    trace_.Add("net", "socket " + std::to_string(handle) + ": created");
    return handle;
}

// A return of 0 means that the attempt was taken; how it went is told by a connected or a
// remote-closed event. Only a socket in state Created is accepted, so a second connect on the same
// handle fails.
int RealNetwork::StartConnect(int handle, const Endpoint &requested, const Endpoint &routed) {
    Connection *connection = Find(handle);
    if (connection == nullptr)
        return Fail(SOCKET_ERROR_BAD_HANDLE);
    if (connection->state != State::Created)
        return Fail(SOCKET_ERROR_INVALID);
    std::string where = FormatEndpoint(requested);
    if (!(routed == requested))
        where += " (mapped to " + FormatEndpoint(routed) + ")";
    connection->peer = routed;
    std::string name = "socket " + std::to_string(handle) + ": ";
    if (loopback_only_ && !IsLoopback(routed.address)) {
        // Like a host that cannot be reached: the call is taken, the connection never comes.
        connection->state = State::Connecting;
        EndConnection(*connection,
                      "refused connection to " + where + ": not on loopback (local network)");
        return 0;
    }
    trace_.Add("net", name + "connect to " + where);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(routed.port);
    address.sin_addr.s_addr = htonl(routed.address);
    if (::connect(connection->fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        // The state must change before Touch, which starts the idle timer only for a connected
        // socket. Registering afterwards loses nothing: adding a socket to epoll reports what is
        // already ready.
        connection->state = State::Connected;
        trace_.Add("net", name + "connected");
        Post(NET_EVENT_CONNECTED, handle);
        Touch(*connection);
        Register(*connection);
        return 0;
    }
    int error = errno;
    if (error == EINPROGRESS) {
        connection->state = State::Connecting;
        // One timer serves both limits. It runs for the connect timeout now, and Touch starts it
        // with the idle timeout once the connection is made.
        kernel_.StartTimer(&connection->timer.record, connect_timeout_ticks_, OnTimer);
        Register(*connection);
        return 0;
    }
    if (IsUnreachable(error)) {
        connection->state = State::Connecting;
        EndConnection(*connection, "could not connect to " + where + ": " + std::strerror(error));
        return 0;
    }
    return Fail(SOCKET_ERROR_INVALID);
}

// May take less than was asked. Whenever the program has to wait for room, owe_buffer_free records
// that a buffer-free event is due, and HandleReady posts it once and clears the flag. A lost
// connection is only reported here; Send does not end it.
int RealNetwork::Send(int handle, const void *data, int length) {
    Connection *connection = Find(handle);
    if (connection == nullptr)
        return Fail(SOCKET_ERROR_BAD_HANDLE);
    if (length < 0 || (data == nullptr && length > 0))
        return Fail(SOCKET_ERROR_INVALID);
    switch (connection->state) {
    case State::Created:
    case State::Ended:
        return Fail(SOCKET_ERROR_NOT_CONNECTED);
    case State::Connecting:
        connection->owe_buffer_free = true;
        return Fail(SOCKET_ERROR_IN_PROGRESS);
    case State::Connected:
        break;
    }
    if (length == 0)
        return 0;
    // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which by default
    // kills the whole process.
    ssize_t sent =
        ::send(connection->fd, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) {
        if (sent > 0)
            Touch(*connection);
        // If 10000 bytes are offered and the host takes 4096, the call returns 4096 and the
        // program is told when it can send the rest.
        if (sent < length)
            connection->owe_buffer_free = true;
        return static_cast<int>(sent);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        connection->owe_buffer_free = true;
        return Fail(SOCKET_ERROR_WOULD_BLOCK);
    }
    return Fail(SOCKET_ERROR_CONNECTION_LOST);
}

// Returns the number of bytes, 0 at the end of the data, or -1 with the error word set. An ended
// connection gives 0 rather than an error, so a program reading to the end finishes normally.
int RealNetwork::Receive(int handle, void *buffer, int length) {
    Connection *connection = Find(handle);
    if (connection == nullptr)
        return Fail(SOCKET_ERROR_BAD_HANDLE);
    if (buffer == nullptr || length <= 0)
        return Fail(SOCKET_ERROR_INVALID);
    switch (connection->state) {
    case State::Created:
        return Fail(SOCKET_ERROR_NOT_CONNECTED);
    case State::Connecting:
        return Fail(SOCKET_ERROR_IN_PROGRESS);
    case State::Ended:
        return 0;
    case State::Connected:
        break;
    }
    // FillInbox returns false when it has ended the connection, which the program sees as the end
    // of the data.
    if (connection->Waiting() == 0 && !connection->peer_finished && !FillInbox(*connection))
        return 0;
    // The pending data event is answered.
    connection->data_event_pending = false;
    // With 1000 bytes waiting and a length of 400, 400 are copied and inbox_begin moves on by 400;
    // the other 600 stay where they are for the next call.
    if (connection->Waiting() > 0) {
        size_t count = std::min(connection->Waiting(), static_cast<size_t>(length));
        std::memcpy(buffer, connection->inbox.data() + connection->inbox_begin, count);
        connection->inbox_begin += count;
        AfterRead(*connection);
        return static_cast<int>(count);
    }
    if (connection->peer_finished) {
        AfterRead(*connection);
        return 0;
    }
    // Nothing is held and the data event is no longer pending, so HandleReady will look at the
    // socket again when the host reports more.
    return Fail(SOCKET_ERROR_WOULD_BLOCK);
}

// Settles what the program is told after a read. Held bytes come before the close: the
// remote-closed event is posted only when the inbox is empty and the peer has finished. If the
// refill ends the connection, EndConnection has already done the telling.
void RealNetwork::AfterInboxRead(Connection &connection) {
    // Refilled at once while the host may hold more: no round through epoll per inbox.
    if (!connection.peer_finished && connection.host_readable && !FillInbox(connection))
        return;
    if (connection.Waiting() > 0) {
        // More is held: the next event comes without asking the host.
        RaiseData(connection);
        return;
    }
    connection.inbox_begin = connection.inbox_end = 0;
    if (connection.peer_finished) {
        // The flag keeps this event to one per connection. The idle timer stops with it, but the
        // state stays Connected and the host socket open, so the program can still send to a peer
        // that closed only its own direction.
        if (!connection.remote_close_sent) {
            connection.remote_close_sent = true;
            kernel_.StopTimer(&connection.timer.record);
            trace_.Add("net",
                       "socket " + std::to_string(connection.handle) + ": closed by the peer");
            Post(NET_EVENT_REMOTE_CLOSED, connection.handle);
        }
        ReleaseInbox(connection);
    }
}

// Moves the unread bytes to the front of the new room: with begin 100 and end 300, those 200 bytes
// land at 0. The caller must then reset its own positions, and `size` must be at least end -
// begin. An inbox that had no room yet skips the copy.
void RealNetwork::Inbox::Resize(size_t size, size_t begin, size_t end) {
    // new char[] leaves the room as it is: the host's reads write it before anyone reads it.
    std::unique_ptr<char[]> bytes(new char[size]);
    if (end > begin)
        std::memcpy(bytes.get(), bytes_.get() + begin, end - begin);
    bytes_ = std::move(bytes);
    size_ = size;
}

// The size has to be taken off the shared total before Release gives up the room.
void RealNetwork::ReleaseInbox(Connection &connection) {
    inbox_bytes_ -= connection.inbox.size();
    connection.inbox.Release();
    connection.inbox_begin = connection.inbox_end = 0;
}

// Reads until the host has no more or the inbox is full. Stopping earlier would be wrong with
// edge-triggered epoll, which does not report again the bytes left behind. It returns false only
// when the connection was ended, and the caller must then leave the connection alone.
bool RealNetwork::FillInbox(Connection &connection) {
    if (connection.inbox_capacity == 0)
        connection.inbox_capacity = kInboxSize;
    // A larger capacity chosen by an earlier call takes effect here. Only the difference is added
    // to inbox_bytes_, as the old size is already counted.
    if (connection.inbox.size() < connection.inbox_capacity) {
        inbox_bytes_ += connection.inbox_capacity - connection.inbox.size();
        size_t waiting = connection.Waiting();
        connection.inbox.Resize(connection.inbox_capacity, connection.inbox_begin,
                                connection.inbox_end);
        connection.inbox_begin = 0;
        connection.inbox_end = waiting;
    }
    // An empty inbox starts again at 0, so that its whole length is free for the host's bytes.
    if (connection.Waiting() == 0)
        connection.inbox_begin = connection.inbox_end = 0;
    bool moved = false;
    while (connection.inbox_end < connection.inbox.size()) {
        ssize_t received = ::recv(connection.fd, connection.inbox.data() + connection.inbox_end,
                                  connection.inbox.size() - connection.inbox_end, MSG_DONTWAIT);
        if (received > 0) {
            connection.inbox_end += static_cast<size_t>(received);
            moved = true;
            continue;
        }
        // The loop condition guarantees room for at least one byte, so a result of 0 can only mean
        // that the peer has finished sending.
        if (received == 0) {
            connection.peer_finished = true;
            break;
        }
        int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // The next edge from epoll says when there is more.
            connection.host_readable = false;
            break;
        }
        if (connection.Waiting() > 0)
            // What arrived before the failure is still the program's to read; the failure shows
            // as the end of the data.
            connection.peer_finished = true;
        else {
            EndConnection(connection, std::string("connection lost: ") + std::strerror(error));
            return false;
        }
        break;
    }
    if (moved)
        Touch(connection);
    // A full inbox earns a double one at the next fill: 64 KiB becomes 128 KiB, and four doublings
    // reach the 1 MiB limit. Doubling adds as much as the present capacity, so that is what is
    // tested against the budget.
    if (connection.inbox_end == connection.inbox.size() &&
        connection.inbox_capacity < kLargestInbox &&
        inbox_bytes_ + connection.inbox_capacity <= kInboxBudget)
        connection.inbox_capacity *= 2;
    return true;
}

// `how` is 0, 1 or 2 for reading, writing or both, mapped to the host's constants by the table. On
// a socket that is not connected, a valid request succeeds and does nothing.
int RealNetwork::Shutdown(int handle, int how) {
    Connection *connection = Find(handle);
    if (connection == nullptr)
        return Fail(SOCKET_ERROR_BAD_HANDLE);
    static const int kHow[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};
    if (how < 0 || how > 2)
        return Fail(SOCKET_ERROR_INVALID);
    if (connection->fd >= 0 && connection->state == State::Connected)
        ::shutdown(connection->fd, kHow[how]);
    return 0;
}

// Unregistering comes before closing, as epoll_ctl needs an open descriptor. The timer is stopped
// and last_found_ cleared before the erase, which destroys the connection and would leave both
// pointing at freed memory. After the erase only `handle` may be used.
int RealNetwork::Close(int handle) {
    auto found = connections_.find(handle);
    if (found == connections_.end())
        return Fail(SOCKET_ERROR_BAD_HANDLE);
    Connection &connection = *found->second;
    Unregister(connection);
    ReleaseInbox(connection);
    if (connection.fd >= 0)
        ::close(connection.fd);
    kernel_.StopTimer(&connection.timer.record);
    if (last_found_ == &connection)
        last_found_ = nullptr;
    connections_.erase(found);
    trace_.Add("net", "socket " + std::to_string(handle) + ": closed");
    Post(NET_EVENT_CLOSED, handle);
    return 0;
}

// Called when bytes have moved. After the remote-closed event it does nothing, or it would start
// again the idle timer that the close had stopped.
void RealNetwork::Touch(Connection &connection) {
    if (connection.state == State::Connected && !connection.remote_close_sent)
        kernel_.StartTimer(&connection.timer.record, idle_timeout_ticks_, OnTimer);
}

void RealNetwork::Register(Connection &connection) {
    if (connection.registered || connection.fd < 0)
        return;
    epoll_event event{};
    // EPOLLET reports changes only. Without it a socket with room to send would be reported at
    // every wait, and Poll would never sleep while a connection is open.
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = static_cast<uint64_t>(connection.handle);
    epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, connection.fd, &event);
    connection.registered = true;
}

void RealNetwork::Unregister(Connection &connection) {
    if (!connection.registered)
        return;
    epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, connection.fd, nullptr);
    connection.registered = false;
}

// The connection stays in the map as Ended until the program closes the handle, so later calls on
// it still get an answer. Bytes not yet read are dropped. Setting fd to -1 keeps Close and the
// destructor from closing a descriptor number that the host may have given out again.
void RealNetwork::EndConnection(Connection &connection, const std::string &why) {
    trace_.Add("net", "socket " + std::to_string(connection.handle) + ": " + why);
    Unregister(connection);
    if (connection.fd >= 0)
        ::close(connection.fd);
    connection.fd = -1;
    connection.state = State::Ended;
    connection.data_event_pending = false;
    connection.owe_buffer_free = false;
    ReleaseInbox(connection);
    kernel_.StopTimer(&connection.timer.record);
    if (!connection.remote_close_sent) {
        connection.remote_close_sent = true;
        Post(NET_EVENT_REMOTE_CLOSED, connection.handle);
    }
}

// Reads first and then decides: bytes give a data event, while a finished peer without bytes
// starts the close from here, since no read by the program is due to find it. If neither is the
// case, nothing is posted.
void RealNetwork::CheckIncoming(Connection &connection) {
    if (!FillInbox(connection))
        return;
    if (connection.Waiting() > 0) {
        RaiseData(connection);
    } else if (connection.peer_finished) {
        AfterRead(connection);
    }
}

void RealNetwork::HandleReady(Connection &connection, uint32_t events) {
    if (connection.state == State::Connecting) {
        // The result of a non-blocking connect is collected through SO_ERROR, where 0 means that
        // it succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(connection.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
        if (error != 0) {
            EndConnection(connection, "could not connect to " + FormatEndpoint(connection.peer) +
                                          ": " + std::strerror(error));
            return;
        }
        connection.state = State::Connected;
        trace_.Add("net", "socket " + std::to_string(connection.handle) + ": connected");
        Post(NET_EVENT_CONNECTED, connection.handle);
        Touch(connection);
        // A send refused while connecting is owed its 138 now: an edge-triggered set will not
        // say "writable" again. Bytes that came with the connect are looked at below.
        events |= EPOLLOUT;
    }
    // Also leaves out a connection that has ended in the meantime.
    if (connection.state != State::Connected)
        return;
    if ((events & EPOLLOUT) && connection.owe_buffer_free) {
        connection.owe_buffer_free = false;
        Post(NET_EVENT_BUFFER_FREE, connection.handle);
    }
    // Errors and hang-ups take the same way as data: the recv in FillInbox finds out what
    // happened, after any bytes that arrived before it.
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLERR | EPOLLHUP)) {
        // Noted even when nothing is read now, so that AfterInboxRead knows the host is worth
        // asking again.
        connection.host_readable = true;
        // While bytes are held the program's reads refill the inbox; otherwise read now.
        if (!connection.data_event_pending && !connection.remote_close_sent &&
            connection.Waiting() == 0)
            CheckIncoming(connection);
    }
}

// The cast relies on the kernel's record being at the very start of TimerRecord.
void RealNetwork::OnTimer(GBSTMR *record) {
    auto *timer = reinterpret_cast<TimerRecord *>(record);
    timer->owner->TimerFired(timer->handle);
}

// The state tells which limit ran out, as the connect and idle timeouts share one timer.
void RealNetwork::TimerFired(int handle) {
    Connection *connection = Find(handle);
    if (connection == nullptr)
        return;
    if (connection->state == State::Connecting)
        EndConnection(*connection, "could not connect to " + FormatEndpoint(connection->peer) +
                                       " within " + Seconds(connect_timeout_ticks_));
    else if (connection->state == State::Connected && !connection->remote_close_sent)
        EndConnection(*connection, "dropped: nothing moved for " + Seconds(idle_timeout_ticks_));
}

// Handles one batch of readiness and returns whether queued_ was set meanwhile. If the wait fails,
// for instance on a signal, count is -1 and the loop does not run.
bool RealNetwork::Poll(int timeout_ms) {
    queued_ = false;
    epoll_event events[kEventsPerWait];
    int count = epoll_wait(epoll_fd_, events, kEventsPerWait, timeout_ms);
    for (int i = 0; i < count; ++i) {
        if (events[i].data.u64 == kWakeKey) {
            // Reading sets the eventfd's counter back to zero. Several finished lookups may share
            // one wake, which is why TakeLookupResults takes all that are there.
            uint64_t ignored = 0;
            ssize_t got = ::read(wake_fd_, &ignored, sizeof ignored);
            (void)got;
            TakeLookupResults();
            continue;
        }
        // A socket closed by an earlier event of this batch is gone.
        Connection *connection = Find(static_cast<int>(events[i].data.u64));
        if (connection != nullptr)
            HandleReady(*connection, events[i].events);
    }
    return queued_;
}

// True while something outside the phone can still bring an event: an unfinished lookup, a connect
// under way, or a connected socket with nothing for the program to read.
bool RealNetwork::AwaitsOutsideWork() const {
    for (const auto &[name, lookup] : lookups_)
        if (!lookup.done)
            return true;
    for (const auto &[handle, connection] : connections_) {
        if (connection->state == State::Connecting)
            return true;
        // With a data event pending, bytes held or the peer finished, the next move is the
        // program's, so such a connection does not count.
        if (connection->state == State::Connected && !connection->remote_close_sent &&
            !connection->data_event_pending && connection->Waiting() == 0 &&
            !connection->peer_finished)
            return true;
    }
    return false;
}

// The program asks twice. The first query returns DNR_NOT_READY with an id, the event with that id
// follows, and the same query then finds the result. Successful results stay in lookups_, so later
// queries for the name do not go to the worker. The host table comes before all of this.
int RealNetwork::LookUp(const std::string &name, DNR_ANSWER **result, int *request_id) {
    if (auto address = LookUpHostTable(name)) {
        std::vector<Ipv4> list{*address};
        *result = KeepAnswer(name, &list);
        return 0;
    }
    auto found = lookups_.find(name);
    if (found != lookups_.end() && found->second.done) {
        // Copied out because the erase below destroys the entry it comes from.
        int error = found->second.error;
        if (error == 0) {
            std::vector<Ipv4> list{found->second.address};
            *result = KeepAnswer(name, &list);
            return 0;
        }
        // A failure is told once; the next query asks again.
        lookups_.erase(found);
        return error;
    }
    // Only the first query for a name makes a job. If a second one arrives before the result, it
    // just adds its id, and both ids get their event from the one lookup.
    if (found == lookups_.end()) {
        found = lookups_.emplace(name, Lookup{}).first;
        trace_.Add("net", "resolve " + name + ": " +
                              (loopback_only_ ? "looking in " + hosts_file_ +
                                                    " (local network: no name server is asked)"
                                              : std::string("asking the system resolver")));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(name);
        }
        wake_worker_.notify_one();
    }
    int id = NextRequestId();
    *request_id = id;
    found->second.waiting.push_back(id);
    return DNR_NOT_READY;
}

// Swapping the list out keeps the lock short, so the worker is not held up by tracing and posting.
// The entry in lookups_ exists already: LookUp made it, and erases it only once it is done.
void RealNetwork::TakeLookupResults() {
    std::vector<LookupResult> results;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results.swap(results_);
    }
    for (const LookupResult &result : results) {
        Lookup &lookup = lookups_[result.name];
        // Set before the events are posted, so that a query made in answer to one finds the
        // result.
        lookup.done = true;
        lookup.error = result.error;
        lookup.address = result.address;
        trace_.Add("net", "resolve " + result.name + ": " +
                              (result.error == 0 ? FormatAddress(result.address)
                                                 : "error " + std::to_string(result.error)));
        for (int id : lookup.waiting)
            Post(NET_EVENT_DNR_READY, id);
        lookup.waiting.clear();
    }
}

// Takes one name at a time, in the order asked. The mutex is free during the lookup, which may
// block for long, so the phone can go on queueing names.
void RealNetwork::WorkerLoop() {
    for (;;) {
        std::string name;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_worker_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping comes before jobs that are still queued; those are dropped.
            if (stopping_)
                return;
            name = std::move(jobs_.front());
            jobs_.pop_front();
        }
        LookupResult result = LookUpOnWorker(name);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            results_.push_back(std::move(result));
        }
        // Written after the result is in the list, so that the woken side is sure to find it.
        uint64_t one = 1;
        ssize_t written = ::write(wake_fd_, &one, sizeof one);
        (void)written;
    }
}

// Runs on the worker without the mutex, so it must keep to its argument and to members that do not
// change once the thread has started.
RealNetwork::LookupResult RealNetwork::LookUpOnWorker(const std::string &name) const {
    if (loopback_only_) {
        std::ifstream in(hosts_file_);
        std::string line;
        while (std::getline(in, line)) {
            // Cuts off a comment. Without a '#', find gives npos and substr keeps the whole line.
            line = line.substr(0, line.find('#'));
            std::istringstream words(line);
            std::string first;
            Ipv4 address = 0;
            // Blank lines and lines that do not begin with an IPv4 address are passed over, IPv6
            // entries among them.
            if (!(words >> first) || !ParseAddress(first, address))
                continue;
            for (std::string alias; words >> alias;)
                if (LowerCase(alias) == name)
                    return {name, 0, address};
        }
        return {name, DNR_ERROR_UNKNOWN_HOST, 0};
    }
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    int status = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (status != 0 || list == nullptr) {
        // Separates a name that does not exist from a lookup that failed for another reason.
        // EAI_NODATA is not defined on every system, hence the #ifdef.
        bool unknown = status == EAI_NONAME
#ifdef EAI_NODATA
                       || status == EAI_NODATA
#endif
            ;
        return {name, unknown ? DNR_ERROR_UNKNOWN_HOST : DNR_ERROR_FAILED, 0};
    }
    // Only the first address is used, turned into host order, and it must be read before the list
    // is freed.
    Ipv4 address = ntohl(reinterpret_cast<sockaddr_in *>(list->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(list);
    return {name, 0, address};
}

} // namespace phone
