// A network that does only what the test tells it: each send takes as many bytes as the test
// says, received bytes are the ones the test delivers, and no event is raised unless the test
// raises it. Every call the programs make is written into a journal the test can read.
#pragma once

#include "phone/net/network.h"

namespace phone {

class ScriptedNetwork final : public Network {
  public:
    ScriptedNetwork(Kernel &kernel, Trace &trace);

    int Send(int handle, const void *data, int length) override;
    int Receive(int handle, void *buffer, int length) override;
    int Shutdown(int handle, int how) override;
    int Close(int handle) override;

    // What the next calls do.
    void FailNextCreate(int error) { create_error_ = error; }
    void FailNextConnect(int error) { connect_error_ = error; }
    // The next sends on `handle`, one step each: N >= 0 takes at most N bytes; a negative step
    // refuses the send with the error word -N (-201: cannot take data now). After the steps,
    // sends take everything.
    void ScriptSends(int handle, std::vector<int> steps);
    // Bytes the peer sends, and the peer's end once they are read. Neither raises an event.
    void Deliver(int handle, const std::string &bytes);
    void PeerClose(int handle);
    // Message 0xDEAE with `event` and `word` (socket handle, or request id for 148), now.
    void Raise(int event, int word) { PostEvent(event, word); }

    struct ResolverReply {
        enum Kind { Answer, AnswerWithoutList, Accepted, NotReady, Error } kind;
        int code = 0;       // the result for NotReady and Error
        int request_id = 0; // written for NotReady and Accepted
        Ipv4 address = 0;   // for Answer
    };
    // The replies to the next queries, in order; with none left, a query is answered from the
    // host table, or fails with DNR_ERROR_UNKNOWN_HOST.
    void ScriptResolver(ResolverReply reply) { replies_.push_back(reply); }
    static ResolverReply AnswerWith(Ipv4 address) { return {ResolverReply::Answer, 0, 0, address}; }
    static ResolverReply NotReadyWith(int request_id, int code = DNR_NOT_READY) {
        return {ResolverReply::NotReady, code, request_id, 0};
    }
    static ResolverReply AcceptedWith(int request_id) {
        return {ResolverReply::Accepted, 0, request_id, 0};
    }
    static ResolverReply ErrorWith(int code) { return {ResolverReply::Error, code, 0, 0}; }
    static ResolverReply WithoutList() { return {ResolverReply::AnswerWithoutList, 0, 0, 0}; }

    struct SocketRecord {
        Endpoint requested; // as the program asked
        Endpoint routed;    // after the address map
        bool connect_asked = false;
        bool closed = false;
        bool peer_closed = false;
        std::string wire;  // every byte the sends took
        std::string inbox; // delivered, not yet received
        std::vector<int> send_steps;
    };
    // Null for a handle never made.
    const SocketRecord *Socket(int handle) const;
    int last_handle() const { return next_handle_ - 1; }
    // One line per call: "create 1", "connect 1 127.0.0.1:80", "send 1 1024 -> 500",
    // "recv 1 4096 -> 10", "shutdown 1 2", "close 1", "resolve example.com -> 201".
    const std::vector<std::string> &journal() const { return journal_; }
    void ClearJournal() { journal_.clear(); }
    int PendingResolverReplies() const { return static_cast<int>(replies_.size()); }

  protected:
    int OpenSocket() override;
    int StartConnect(int handle, const Endpoint &requested, const Endpoint &routed) override;
    int LookUp(const std::string &name, DNR_ANSWER **result, int *request_id) override;

  private:
    SocketRecord *Open(int handle);

    int next_handle_ = 1;
    int create_error_ = 0;
    int connect_error_ = 0;
    std::map<int, SocketRecord> sockets_;
    std::deque<ResolverReply> replies_;
    std::vector<std::string> journal_;
};

} // namespace phone
