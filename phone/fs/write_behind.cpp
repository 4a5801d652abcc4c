#include "phone/fs/write_behind.h"

#include <cerrno>

#include <unistd.h>

namespace phone {

void HeldWrites::Opened(Handle &held) {
    total_ += held.share;
}

void HeldWrites::Closed(Handle &held) {
    total_ -= held.share;
}

int HeldWrites::Take(Handle &held, const char *bytes, size_t length) {
    if (held.pending.size() + length > held.share) {
        if (held.share < kLargestShare && total_ + held.share <= kBudget) {
            total_ += held.share;
            held.share *= 2;
        }
        if (int error = WriteOutAndTakeError(held))
            return error;
    }
    if (held.pending.empty()) {
        ++dirty_handles_;
        held.pending.reserve(held.share);
    }
    held.pending.insert(held.pending.end(), bytes, bytes + length);
    return 0;
}

void HeldWrites::WriteOut(Handle &held) {
    if (held.pending.empty())
        return;
    size_t done = 0;
    int error = 0;
    while (done < held.pending.size()) {
        ssize_t count =
            ::write(held.descriptor, held.pending.data() + done, held.pending.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            error = count < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(count);
    }
    held.pending.clear();
    --dirty_handles_;
    if (error != 0 && held.deferred_error == 0)
        held.deferred_error = error;
}

int HeldWrites::WriteOutAndTakeError(Handle &held) {
    WriteOut(held);
    int error = held.deferred_error;
    held.deferred_error = 0;
    return error;
}

} // namespace phone
