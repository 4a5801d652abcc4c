// Real TCP sockets, non-blocking on epoll, and the resolver on a worker thread whose answers come
// back to the phone thread through an eventfd in the same epoll set.
#pragma once

#include "phone/net/network.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace phone {

class RealNetwork final : public Network, public EventSource {
  public:
    // `loopback_only`: connections whose address (after the map) is off 127.0.0.0/8 are refused,
    // and names are answered from the host table and `hosts_file` alone, never by a name server.
    RealNetwork(Kernel &kernel, Trace &trace, bool loopback_only, std::string hosts_file);
    ~RealNetwork() override;

    int Send(int handle, const void *data, int length) override;
    int Receive(int handle, void *buffer, int length) override;
    int Shutdown(int handle, int how) override;
    int Close(int handle) override;

    bool Poll(int timeout_ms) override;
    bool AwaitsOutsideWork() const override;
    int WaitDescriptor() const override { return epoll_fd_; }

  protected:
    int OpenSocket() override;
    int StartConnect(int handle, const Endpoint &requested, const Endpoint &routed) override;
    int LookUp(const std::string &name, DNR_ANSWER **result, int *request_id) override;

  private:
    enum class State {
        Created,    // no connect asked yet
        Connecting, // the attempt is under way
        Connected,
        Ended, // no connection will be (failed, refused, timed out or dropped): 143 was sent
    };
    // The phone's own timer per connection: the connect time-out, then the idle time-out.
    struct TimerRecord {
        GBSTMR record;
        RealNetwork *owner;
        int handle;
    };
    // A buffer whose bytes are only ever those the host socket wrote into it: made larger without
    // clearing the new room, and keeping only the bytes not read yet.
    class Inbox {
      public:
        char *data() { return bytes_.get(); }
        size_t size() const { return size_; }
        // Keeps bytes [begin, end) at the start of a buffer of `size` bytes (at least end - begin).
        void Resize(size_t size, size_t begin, size_t end);
        void Release() {
            bytes_.reset();
            size_ = 0;
        }

      private:
        std::unique_ptr<char[]> bytes_;
        size_t size_ = 0;
    };
    struct Connection {
        int handle;
        int fd = -1;
        State state = State::Created;
        Endpoint peer;
        // In the epoll set, edge-triggered, from the connect on: the interest never changes, so
        // reading ahead costs no epoll calls.
        bool registered = false;
        bool host_readable = true;       // the host socket may hold bytes not read yet
        bool data_event_pending = false; // 140 sent, no receive since
        bool remote_close_sent = false;  // 143 sent
        bool owe_buffer_free = false;    // a send was partial or refused: 138 once there is room
        TimerRecord timer{};
        // Bytes read from the host socket ahead of the program, in large reads: a program reads a
        // few kilobytes per event, the host is asked once per many of them.
        Inbox inbox;
        size_t inbox_capacity = 0; // what the next fill may read; grows while the host keeps up
        size_t inbox_begin = 0;
        size_t inbox_end = 0;
        bool peer_finished = false; // the host socket reported the peer's end after the inbox
        size_t Waiting() const { return inbox_end - inbox_begin; }
    };
    struct Lookup {
        bool done = false;
        int error = 0; // 0: resolved
        Ipv4 address = 0;
        std::vector<int> waiting; // request ids that get event 148
    };
    struct LookupResult {
        std::string name;
        int error;
        Ipv4 address;
    };

    // The connection of `handle`, or null. A program works on one socket for many calls in a
    // row, so the last one found is looked at first; Close forgets it with the connection.
    Connection *Find(int handle) {
        if (last_found_ != nullptr && last_found_->handle == handle)
            return last_found_;
        return FindInMap(handle);
    }
    Connection *FindInMap(int handle);
    void Register(Connection &connection);
    void Unregister(Connection &connection);
    void HandleReady(Connection &connection, uint32_t events);
    void CheckIncoming(Connection &connection);
    // Frees the inbox of a connection that will read no more.
    void ReleaseInbox(Connection &connection);
    // Reads what the host socket holds into the inbox; false when the connection was lost.
    bool FillInbox(Connection &connection);
    // After the program's read: the next data event, or the peer's end once all was read.
    // Inline: after nearly every read the inbox still holds bytes, and that is one event.
    void AfterRead(Connection &connection) {
        if (connection.Waiting() > 0) {
            RaiseData(connection);
            return;
        }
        AfterInboxRead(connection);
    }
    // Bytes are held for the program: the data event, pending until its next receive.
    void RaiseData(Connection &connection) {
        connection.data_event_pending = true;
        Post(NET_EVENT_DATA, connection.handle);
    }
    // The same once the program has read everything the inbox held.
    void AfterInboxRead(Connection &connection);
    void EndConnection(Connection &connection, const std::string &why);
    void Touch(Connection &connection);
    void Post(int event, int word) {
        PostEvent(event, word);
        queued_ = true;
    }
    static void OnTimer(GBSTMR *record);
    void TimerFired(int handle);
    void TakeLookupResults();
    void WorkerLoop();
    LookupResult LookUpOnWorker(const std::string &name) const;

    bool loopback_only_;
    std::string hosts_file_;
    int epoll_fd_ = -1;
    int wake_fd_ = -1;
    int next_handle_ = 1;
    bool queued_ = false;
    size_t inbox_bytes_ = 0; // the capacity of every connection's inbox together
    std::map<int, std::unique_ptr<Connection>> connections_;
    Connection *last_found_ = nullptr; // one of connections_, or null
    std::map<std::string, Lookup> lookups_;

    // Shared with the worker thread.
    std::mutex mutex_;
    std::condition_variable wake_worker_;
    std::deque<std::string> jobs_;
    std::vector<LookupResult> results_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace phone
