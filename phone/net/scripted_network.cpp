/*
 * Plays a network from prepared data instead of host sockets: failures, send steps and resolver
 * replies are set beforehand, and the program's calls use them up. State per handle lives in one
 * map, where Deliver adds to an inbox that Receive drains and Send adds to a wire string that only
 * grows. Calls on a handle go through Open first, so a closed one is refused while its record
 * stays readable. Failed calls are journaled as well as successful ones.
 */
#include "phone/net/scripted_network.h"

#include <algorithm>
#include <cstring>

namespace phone {

ScriptedNetwork::ScriptedNetwork(Kernel &kernel, Trace &trace) : Network(kernel, trace) {}

// A closed handle looks the same as one never made, so one null check in the callers covers both.
// The pointer stays good because map nodes do not move and no record is erased.
ScriptedNetwork::SocketRecord *ScriptedNetwork::Open(int handle) {
    auto found = sockets_.find(handle);
    if (found == sockets_.end() || found->second.closed)
        return nullptr;
    return &found->second;
}

const ScriptedNetwork::SocketRecord *ScriptedNetwork::Socket(int handle) const {
    auto found = sockets_.find(handle);
    return found == sockets_.end() ? nullptr : &found->second;
}

// Indexing makes a missing record, so steps can be set for a handle before OpenSocket gives it
// out. New steps go behind those not yet used.
void ScriptedNetwork::ScriptSends(int handle, std::vector<int> steps) {
    auto &queue = sockets_[handle].send_steps;
    queue.insert(queue.end(), steps.begin(), steps.end());
}

void ScriptedNetwork::Deliver(int handle, const std::string &bytes) {
    sockets_[handle].inbox += bytes;
}

void ScriptedNetwork::PeerClose(int handle) {
    sockets_[handle].peer_closed = true;
}

int ScriptedNetwork::OpenSocket() {
    // The error works once, and the failed create uses up no handle number.
    if (create_error_ != 0) {
        int error = create_error_;
        create_error_ = 0;
        journal_.push_back("create -> -1");
        return Fail(error);
    }
    int handle = next_handle_++;
    // Makes an empty record, or keeps the one already prepared for this number.
    sockets_[handle];
    journal_.push_back("create " + std::to_string(handle));
    return handle;
}

int ScriptedNetwork::StartConnect(int handle, const Endpoint &requested, const Endpoint &routed) {
    journal_.push_back("connect " + std::to_string(handle) + " " + FormatEndpoint(routed));
    SocketRecord *socket = Open(handle);
    if (socket == nullptr)
        return Fail(SOCKET_ERROR_BAD_HANDLE);
    // A bad handle returns above, so it leaves the prepared error in place for the next connect on
    // an open handle.
    if (connect_error_ != 0) {
        int error = connect_error_;
        connect_error_ = 0;
        return Fail(error);
    }
    socket->requested = requested;
    socket->routed = routed;
    socket->connect_asked = true;
    return 0;
}

int ScriptedNetwork::Send(int handle, const void *data, int length) {
    SocketRecord *socket = Open(handle);
    int result;
    if (socket == nullptr) {
        result = Fail(SOCKET_ERROR_BAD_HANDLE);
    } else if (length < 0 || (data == nullptr && length > 0)) {
        result = Fail(SOCKET_ERROR_INVALID);
    } else {
        // Without a step the whole length is taken. A step is used up only by a call whose handle
        // and arguments passed the checks.
        int step = length;
        if (!socket->send_steps.empty()) {
            step = socket->send_steps.front();
            socket->send_steps.erase(socket->send_steps.begin());
        }
        if (step < 0) {
            result = Fail(-step);
        } else {
            // Step 500 with length 1024 takes 500 bytes, and step 2000 takes 1024. Step 0 takes
            // nothing and returns 0 without an error.
            result = std::min(step, length);
            socket->wire.append(static_cast<const char *>(data), static_cast<size_t>(result));
        }
    }
    journal_.push_back("send " + std::to_string(handle) + " " + std::to_string(length) + " -> " +
                       std::to_string(result));
    return result;
}

int ScriptedNetwork::Receive(int handle, void *buffer, int length) {
    SocketRecord *socket = Open(handle);
    int result;
    if (socket == nullptr) {
        result = Fail(SOCKET_ERROR_BAD_HANDLE);
    } else if (buffer == nullptr || length <= 0) {
        // Length 0 is refused here, so a result of 0 can only mean the peer's end.
        result = Fail(SOCKET_ERROR_INVALID);
    } else if (!socket->inbox.empty()) {
        // The inbox is tried before peer_closed, so bytes delivered before or after PeerClose are
        // still read. With 10 bytes waiting, reads of 4 return 4, 4 and 2, then 0 if the peer
        // closed, or else the would-block error.
        result = static_cast<int>(std::min<size_t>(socket->inbox.size(), length));
        std::memcpy(buffer, socket->inbox.data(), static_cast<size_t>(result));
        socket->inbox.erase(0, static_cast<size_t>(result));
    } else if (socket->peer_closed) {
        result = 0;
    } else {
        result = Fail(SOCKET_ERROR_WOULD_BLOCK);
    }
    journal_.push_back("recv " + std::to_string(handle) + " " + std::to_string(length) + " -> " +
                       std::to_string(result));
    return result;
}

int ScriptedNetwork::Shutdown(int handle, int how) {
    journal_.push_back("shutdown " + std::to_string(handle) + " " + std::to_string(how));
    if (Open(handle) == nullptr)
        return Fail(SOCKET_ERROR_BAD_HANDLE);
    return how >= 0 && how <= 2 ? 0 : Fail(SOCKET_ERROR_INVALID);
}

int ScriptedNetwork::Close(int handle) {
    journal_.push_back("close " + std::to_string(handle));
    SocketRecord *socket = Open(handle);
    if (socket == nullptr)
        return Fail(SOCKET_ERROR_BAD_HANDLE);
    // The record is marked, not erased, so a test can still read its wire bytes, and a second
    // close fails.
    socket->closed = true;
    return 0;
}

int ScriptedNetwork::LookUp(const std::string &name, DNR_ANSWER **result, int *request_id) {
    int code;
    if (replies_.empty()) {
        if (auto address = LookUpHostTable(name)) {
            std::vector<Ipv4> list{*address};
            *result = KeepAnswer(name, &list);
            code = 0;
        } else {
            code = DNR_ERROR_UNKNOWN_HOST;
        }
    } else {
        // Copied before the pop, which destroys the queued element.
        ResolverReply reply = replies_.front();
        replies_.pop_front();
        switch (reply.kind) {
        case ResolverReply::Answer: {
            std::vector<Ipv4> list{reply.address};
            *result = KeepAnswer(name, &list);
            code = 0;
            break;
        }
        case ResolverReply::AnswerWithoutList:
            *result = KeepAnswer(name, nullptr);
            code = 0;
            break;
        // Returns 0 as an answer does, but sets only the request id and leaves *result untouched.
        case ResolverReply::Accepted:
            *request_id = reply.request_id;
            code = 0;
            break;
        case ResolverReply::NotReady:
            *request_id = reply.request_id;
            code = reply.code;
            break;
        case ResolverReply::Error:
        default:
            code = reply.code;
            break;
        }
    }
    journal_.push_back("resolve " + name + " -> " + std::to_string(code));
    return code;
}

} // namespace phone
