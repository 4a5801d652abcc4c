/*
 * Hands out blocks from one mmap'ed region and keeps the whole book in offsets from its base. The
 * region below top_ is tiled by live blocks (used_) and free spans, the latter indexed twice: by
 * offset to find neighbours, by size to find the best fit. Allocate, Free and Reallocate move
 * tiles between these indexes, through RemoveFree and AddFree for the free side, and used_bytes_
 * has to follow each change to used_. Find is the gate that a caller's pointer passes before the
 * book is changed, and CheckBook recomputes the invariants from scratch.
 */
#include "phone/memory/arena.h"

#include <sys/mman.h>

#include <cstring>
#include <limits>
#include <new>

namespace phone {

namespace {
constexpr size_t kPage = 4096;
}

// The limit leaves a page of slack so that rounding up cannot pass 32 bits: the largest capacity
// accepted, 4294963199, becomes 4294963200. A capacity of 5000 becomes 8192.
Arena::Arena(size_t capacity) {
    // Offsets are 32 bits wide, as the device's addresses are.
    if (capacity == 0 || capacity > std::numeric_limits<uint32_t>::max() - kPage)
        throw std::bad_alloc();
    capacity_ = (capacity + kPage - 1) & ~(kPage - 1);
    void *memory = mmap(nullptr, capacity_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    base_ = reinterpret_cast<uintptr_t>(memory);
}

Arena::~Arena() {
    munmap(reinterpret_cast<void *>(base_), capacity_);
}

const char *Arena::Describe(Outcome outcome) {
    switch (outcome) {
    case Outcome::kDone:
        return "done";
    case Outcome::kFull:
        return "no room";
    case Outcome::kNotInArena:
        return "not the program's memory";
    case Outcome::kNotABlock:
        return "not the start of a block";
    case Outcome::kAlreadyFree:
        return "a block that is free already";
    }
    return "?";
}

// Rounds up to a multiple of 8: 13 gives 16, and 0 gives 8, so that each block has a start of its
// own. A result of 0 means the size would not fit in 32 bits, and callers have to treat it as no
// room.
size_t Arena::RoundUp(size_t size) {
    if (size == 0)
        return kAlignment;
    if (size > std::numeric_limits<uint32_t>::max() - kAlignment)
        return 0;
    return (size + kAlignment - 1) & ~(kAlignment - 1);
}

// Sets `offset` for an address inside the region and says what is there; only kDone means that a
// live block starts at it.
Arena::Outcome Arena::Find(const void *block, uint32_t &offset) const {
    auto address = reinterpret_cast<uintptr_t>(block);
    if (!Contains(address))
        return Outcome::kNotInArena;
    offset = static_cast<uint32_t>(address - base_);
    if (used_.count(offset) != 0)
        return Outcome::kDone;
    // Blocks and free spans tile [0, top_): what is not a live block's start is free space or
    // lies inside a live block.
    if (offset >= top_)
        return Outcome::kAlreadyFree;
    // Steps back from the first span beyond the offset to the last one starting at or before it.
    // With a free span of 32 bytes at 64, offset 80 finds that span and is below 96, so it is
    // free; offset 100 is not.
    auto after = free_by_offset_.upper_bound(offset);
    if (after != free_by_offset_.begin()) {
        auto span = std::prev(after);
        if (offset < span->first + span->second)
            return Outcome::kAlreadyFree;
    }
    return Outcome::kNotABlock;
}

// The entry by size is erased first, because its key is read through `span`, which the second
// erase invalidates.
void Arena::RemoveFree(std::map<uint32_t, uint32_t>::iterator span) {
    free_by_size_.erase({span->second, span->first});
    free_by_offset_.erase(span);
}

void Arena::AddFree(uint32_t offset, uint32_t size) {
    // Joined with the free spans on both sides; free space that reaches the top is the top's.
    auto after = free_by_offset_.lower_bound(offset);
    // Example: spans of 16 bytes lie at 0 and 32, and 16 bytes at 16 are added. The span after
    // makes it 32 bytes at 16, the span before 48 bytes at 0. Both old spans leave the indexes, so
    // no two free spans ever touch.
    if (after != free_by_offset_.end() && after->first == offset + size) {
        size += after->second;
        RemoveFree(after);
        // RemoveFree invalidated the iterator, so the position is looked up again for the step
        // backwards.
        after = free_by_offset_.lower_bound(offset);
    }
    if (after != free_by_offset_.begin()) {
        auto before = std::prev(after);
        if (before->first + before->second == offset) {
            offset = before->first;
            size += before->second;
            RemoveFree(before);
        }
    }
    // Tested after the joining, so that top_ falls past the whole joined span at once; with top_
    // at 48 in the example above it would drop to 0 and no span would be stored.
    if (offset + size == top_) {
        top_ = offset;
        return;
    }
    free_by_offset_.emplace(offset, size);
    free_by_size_.emplace(size, offset);
}

void *Arena::Allocate(size_t requested) {
    size_t size = RoundUp(requested);
    if (size == 0)
        return nullptr;
    auto size32 = static_cast<uint32_t>(size);
    uint32_t offset;
    // The set is ordered by size, then offset, so this is the smallest span that fits, and the
    // lowest of equals. A request for 20 bytes becomes 24; with 32-byte spans at 64 and 160 it
    // takes the one at 64 and gives back 8 bytes at 88.
    auto fit = free_by_size_.lower_bound({size32, 0});
    if (fit != free_by_size_.end()) {
        offset = fit->second;
        uint32_t span = fit->first;
        RemoveFree(free_by_offset_.find(offset));
        if (span > size32)
            AddFree(offset + size32, span - size32);
    } else {
        // top_ never exceeds capacity_, so the subtraction cannot wrap, as top_ + size might in 32
        // bits.
        if (size > capacity_ - top_)
            return nullptr;
        offset = top_;
        top_ += size32;
        if (top_ > peak_top_)
            peak_top_ = top_;
    }
    used_.emplace(offset, size32);
    used_bytes_ += size32;
    return reinterpret_cast<void *>(base_ + offset);
}

Arena::Outcome Arena::Free(void *block) {
    uint32_t offset = 0;
    Outcome found = Find(block, offset);
    if (found != Outcome::kDone)
        return found;
    // The size comes from the book, not from the caller or from the region's contents.
    auto live = used_.find(offset);
    uint32_t size = live->second;
    used_.erase(live);
    used_bytes_ -= size;
    AddFree(offset, size);
    return Outcome::kDone;
}

bool Arena::TakeFrom(uint32_t offset, uint32_t size) {
    // Takes [offset, offset + size) out of the free space that starts at `offset`: a free span or
    // the untouched top. False when there is not that much there.
    if (offset == top_) {
        if (size > capacity_ - top_)
            return false;
        top_ += size;
        if (top_ > peak_top_)
            peak_top_ = top_;
        return true;
    }
    auto span = free_by_offset_.find(offset);
    if (span == free_by_offset_.end())
        return false;
    uint32_t available = span->second;
    // A span that ends at the top has been folded into it, so only the span itself counts.
    if (available < size)
        return false;
    // The span is taken out whole and the rest put back, as its start and size are keys in the
    // indexes and cannot be changed in place.
    RemoveFree(span);
    if (available > size)
        AddFree(offset + size, available - size);
    return true;
}

// Tries in turn to shrink in place, to grow into the free space right behind the block, and to
// move. A size of 0 does not free a live block: it shrinks it to 8 bytes.
Arena::Outcome Arena::Reallocate(void *block, size_t requested, void *&resized) {
    resized = nullptr;
    if (block == nullptr) {
        resized = Allocate(requested);
        return resized != nullptr ? Outcome::kDone : Outcome::kFull;
    }
    uint32_t offset = 0;
    Outcome found = Find(block, offset);
    if (found != Outcome::kDone)
        return found;
    size_t size = RoundUp(requested);
    if (size == 0)
        return Outcome::kFull;
    auto size32 = static_cast<uint32_t>(size);
    auto live = used_.find(offset);
    uint32_t old_size = live->second;
    if (size32 <= old_size) {
        // The cut-off tail becomes free space: going from 40 to 16 bytes gives back 24 at offset +
        // 16. An equal rounded size changes nothing.
        if (size32 < old_size) {
            live->second = size32;
            used_bytes_ -= old_size - size32;
            AddFree(offset + size32, old_size - size32);
        }
        resized = block;
        return Outcome::kDone;
    }
    // Only the difference is taken: a block of 24 bytes at 0 that grows to 40 needs the 16 bytes
    // at 24. TakeFrom changes nothing when it fails, so moving can still be tried.
    if (TakeFrom(offset + old_size, size32 - old_size)) {
        live->second = size32;
        used_bytes_ += size32 - old_size;
        resized = block;
        return Outcome::kDone;
    }
    // The old block stays live until its contents are copied, so a move needs room for both at
    // once. Allocate may rehash used_ and invalidate `live`, which is why old_size was read
    // earlier and Free looks the block up again.
    void *moved = Allocate(size);
    if (moved == nullptr)
        return Outcome::kFull;
    std::memcpy(moved, block, old_size);
    Free(block);
    resized = moved;
    return Outcome::kDone;
}

size_t Arena::BlockSize(const void *block) const {
    uint32_t offset = 0;
    if (Find(block, offset) != Outcome::kDone)
        return 0;
    // This is the rounded size: a block asked for with 13 bytes reports 16.
    return used_.at(offset);
}

std::string Arena::CheckBook() const {
    // Live blocks and free spans go into one map ordered by offset, so that a single walk can
    // check the tiling.
    std::map<uint32_t, std::pair<uint32_t, bool>> tiles; // offset -> (size, free)
    size_t used = 0;
    for (const auto &[offset, size] : used_) {
        if (offset % kAlignment != 0 || size % kAlignment != 0 || size == 0)
            return "a block of " + std::to_string(size) + " at " + std::to_string(offset) +
                   " is not aligned";
        tiles.emplace(offset, std::make_pair(size, false));
        used += size;
    }
    if (used != used_bytes_)
        return "the used bytes are counted as " + std::to_string(used_bytes_) + ", not " +
               std::to_string(used);
    // Equal counts, together with each span by offset being found by size below, prove that both
    // indexes hold the same spans.
    if (free_by_size_.size() != free_by_offset_.size())
        return "the free spans by size and by offset differ in number";
    for (const auto &[offset, size] : free_by_offset_) {
        if (free_by_size_.count({size, offset}) == 0)
            return "the free span at " + std::to_string(offset) + " is missing by size";
        if (!tiles.emplace(offset, std::make_pair(size, true)).second)
            return "a free span starts where a block does, at " + std::to_string(offset);
    }
    // Each tile has to start where the one before ended. Tiles of 24 bytes at 0 and 16 at 24
    // expect the next at 40: one at 32 is an overlap, one at 48 a gap.
    uint32_t expected = 0;
    bool previous_free = false;
    for (const auto &[offset, tile] : tiles) {
        if (offset != expected)
            return (offset < expected ? "an overlap at " : "a gap at ") + std::to_string(offset);
        if (tile.second && previous_free)
            return "two free spans side by side at " + std::to_string(offset);
        previous_free = tile.second;
        expected = offset + tile.first;
    }
    if (expected != top_)
        return "the tiles end at " + std::to_string(expected) + ", the top is at " +
               std::to_string(top_);
    // After the walk this flag describes the last tile; AddFree would have folded a free one into
    // the top.
    if (previous_free)
        return "a free span reaches the top";
    if (top_ > capacity_ || peak_top_ < top_)
        return "the top is past the region or its peak";
    return "";
}

} // namespace phone
