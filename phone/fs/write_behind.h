// Writes a handle holds back from the host: a download writes a few kilobytes per event, the host
// gets them in large writes. Bytes taken are reported written at once; when the host later
// refuses them, the handle keeps the host's error for its next write, flush or close.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace phone {

class HeldWrites {
  public:
    // What a handle holds back before it writes to the host: at first, and at most. A file
    // written block after block gets a larger share, so the host is asked less often; all
    // handles together stay within a budget. Writes of the first size or more go to the host at
    // once.
    static constexpr size_t kFirstShare = 64 * 1024;
    static constexpr size_t kLargestShare = 1024 * 1024;
    static constexpr size_t kBudget = 4 * 1024 * 1024;

    // One handle's held-back bytes, for the host descriptor `descriptor`.
    struct Handle {
        int descriptor = -1;
        // Room for `share` bytes, of which the first `used` are held; made when first needed.
        std::unique_ptr<char[]> buffer;
        size_t capacity = 0;
        size_t used = 0;
        size_t share = kFirstShare;
        // The host's error for held-back bytes it refused, which were reported written when they
        // were taken: the next write, flush or close of the handle says so.
        int deferred_error = 0;
    };

    // A handle opened, and closed (after what it held was written out).
    void Opened(Handle &held);
    void Closed(Handle &held);

    // Whether a write of `length` bytes is one to hold back.
    static bool HoldsBack(size_t length) { return length < kFirstShare; }
    // Takes the bytes into the handle; when they do not fit beside what it holds, that goes to
    // the host first, and its error (which the caller reports) is returned and nothing taken.
    // Inline: a download takes a block per event, and nearly every one fits beside the last.
    int Take(Handle &held, const char *bytes, size_t length) {
        // Nothing to hold: a handle counted as holding must hold something, or it is never
        // written out and never stops being counted.
        if (length == 0)
            return 0;
        if (held.used == 0 || held.used + length > held.share)
            if (int error = MakeRoom(held, length))
                return error;
        std::memcpy(held.buffer.get() + held.used, bytes, length);
        held.used += length;
        return 0;
    }

    // Whether any handle holds anything.
    bool AnyHeld() const { return dirty_handles_ != 0; }
    // Hands what the handle holds back to the host. A refusal is kept for the handle's next
    // write, flush or close, whoever asked for the bytes to go.
    void WriteOut(Handle &held);
    // What is held back goes to the host; the host's error for it or for anything held back
    // before, which is then reported, or 0.
    int WriteOutAndTakeError(Handle &held);

  private:
    // Room beside what the handle holds for `length` more bytes: what it held goes to the host
    // when they do not fit (its error returned), and a handle that held nothing gets its buffer.
    int MakeRoom(Handle &held, size_t length);

    size_t dirty_handles_ = 0;
    size_t total_ = 0; // the shares of every open handle together
};

} // namespace phone
