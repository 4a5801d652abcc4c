// A TCP server on 127.0.0.1 that the test starts, for the phone's real sockets. Every wait is
// bounded, so a phone that never connects fails the test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace net_testing {

class LoopbackServer {
  public:
    explicit LoopbackServer(int backlog = 8) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address = Loopback(0);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            ::listen(listener_, backlog) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackServer() {
        stop_ = true;
        Join();
        ::close(listener_);
    }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    uint16_t port() const { return port_; }

    // Accepts one connection (within 10 s) on a thread of its own and runs `session` on it.
    void Serve(std::function<void(int fd)> session) {
        thread_ = std::thread([this, session] {
            int waited = 0;
            for (; waited < 10000 && !stop_ && !Readable(listener_, 50); waited += 50) {
            }
            if (waited >= 10000 || stop_)
                return;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            session(fd);
            ::close(fd);
        });
    }
    void Join() {
        if (thread_.joinable())
            thread_.join();
    }
    // Whether a connection is waiting to be accepted within `ms`.
    bool ConnectionPending(int ms) { return Readable(listener_, ms); }

    // For sessions. Reading stops at `count` bytes, the peer's end, 10 s or the server's end.
    std::string Read(int fd, size_t count = SIZE_MAX) {
        std::string bytes;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (bytes.size() < count && !stop_ && std::chrono::steady_clock::now() < until) {
            if (!Readable(fd, 50))
                continue;
            char buffer[65536];
            size_t want = std::min(sizeof buffer, count - bytes.size());
            ssize_t n = ::recv(fd, buffer, want, 0);
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }
    static void WriteAll(int fd, const std::string &bytes) {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    // Keeps the connection open and silent until the server is destroyed (at most 30 s).
    void Hold() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool stopping() const { return stop_; }

    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    // A loopback port that nothing listens on.
    static uint16_t ClosedPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), size);
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    std::string received; // what a session read, for the test once the session is joined

  private:
    static bool Readable(int fd, int ms) {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, ms) > 0;
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A connection that takes the one place in the queue of a listener made with backlog 0 and is
// not accepted: the listener then drops every further attempt until it serves one. Closed when
// it goes.
class QueueFiller {
  public:
    explicit QueueFiller(const LoopbackServer &server)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address = LoopbackServer::Loopback(server.port());
        ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        pollfd made{fd_, POLLOUT, 0};
        ::poll(&made, 1, 1000);
    }
    ~QueueFiller() { ::close(fd_); }
    QueueFiller(const QueueFiller &) = delete;
    QueueFiller &operator=(const QueueFiller &) = delete;

  private:
    int fd_;
};

} // namespace net_testing
