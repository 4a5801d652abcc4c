/*
 * Gathers small writes in a buffer per handle and passes them to the host in larger ones. Take
 * calls MakeRoom when the buffer is empty or too full; a full one is emptied through WriteOut,
 * which leaves a refusal in deferred_error until WriteOutAndTakeError collects it.
 */
#include "phone/fs/write_behind.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace phone {

void HeldWrites::Opened(Handle &held) {
    total_ += held.share;
}

void HeldWrites::Closed(Handle &held) {
    total_ -= held.share;
}

int HeldWrites::MakeRoom(Handle &held, size_t length) {
    if (held.used + length > held.share) {
        if (held.share < kLargestShare && total_ + held.share <= kBudget) {
            // Doubling adds the old share, so it is counted before it changes: 64 KiB growing to
            // 128 KiB adds 64 KiB.
            total_ += held.share;
            held.share *= 2;
        }
        if (int error = WriteOutAndTakeError(held))
            return error;
    }
    if (held.used == 0) {
        ++dirty_handles_;
        // A larger share is taken up while nothing is held.
        if (held.capacity < held.share) {
            held.buffer = std::make_unique_for_overwrite<char[]>(held.share);
            held.capacity = held.share;
        }
    }
    return 0;
}

void HeldWrites::WriteOut(Handle &held) {
    if (held.used == 0)
        return;
    size_t done = 0;
    int error = 0;
    while (done < held.used) {
        ssize_t count = ::write(held.descriptor, held.buffer.get() + done, held.used - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A count of zero ends the loop as a full disk, else it could spin forever.
            error = count < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(count);
    }
    // After an error the unwritten rest is dropped, not retried.
    held.used = 0;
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
