// A region of address space reserved once, and the allocator that gives out its blocks: the memory
// that programs see on the emulated CPU. The book of blocks is kept outside the region, in the
// phone's own heap, so that nothing a program writes into the region can mislead the allocator:
// a block handed back is checked against the book, and one that is not a live block is refused
// with the reason instead of being taken.
//
// Rules: every block starts 8-aligned and is a multiple of 8 bytes long (at least 8); blocks never
// overlap; a freed block joins the free blocks beside it, and free space at the top goes back to
// the untouched part; a request takes the smallest free block that fits (the lowest of those),
// else the untouched part; a resize keeps the block where it is when it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace phone {

class Arena {
  public:
    static constexpr size_t kAlignment = 8;

    // Reserves `capacity` bytes (rounded up to pages); a page is committed when it is first
    // touched. Throws std::bad_alloc when the address space is not there.
    explicit Arena(size_t capacity);
    ~Arena();
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    uintptr_t begin() const { return base_; }
    uintptr_t end() const { return base_ + capacity_; }
    size_t capacity() const { return capacity_; }
    // True when [address, address + size) lies inside the region.
    bool Contains(uintptr_t address, size_t size = 1) const {
        return address >= base_ && size <= capacity_ && address - base_ <= capacity_ - size;
    }

    enum class Outcome {
        kDone,
        kFull,        // no room: nothing changed
        kNotInArena,  // the address lies outside the region
        kNotABlock,   // inside the region, but not where a live block starts
        kAlreadyFree, // where a block started that has been freed already
    };
    static const char *Describe(Outcome outcome);

    // A block of at least `size` bytes, or null when there is no room.
    void *Allocate(size_t size);
    Outcome Free(void *block);
    // Resizes a live block, keeping its contents up to the smaller size; `block` null allocates.
    // On any outcome but kDone, `block` stays as it was and `resized` is null.
    Outcome Reallocate(void *block, size_t size, void *&resized);

    // The usable size of the live block that starts at `block`, 0 when there is none.
    size_t BlockSize(const void *block) const;
    size_t live_blocks() const { return used_.size(); }
    size_t used_bytes() const { return used_bytes_; }
    // The part of the region ever handed out: its highest mark, for measuring.
    size_t peak_bytes() const { return peak_top_; }

    // For tests: an empty text when the book is sound (blocks and free spans tile the used part
    // of the region without overlap, free spans are joined, the books agree), else what is not.
    std::string CheckBook() const;

  private:
    static size_t RoundUp(size_t size);
    Outcome Find(const void *block, uint32_t &offset) const;
    void AddFree(uint32_t offset, uint32_t size);
    void RemoveFree(std::map<uint32_t, uint32_t>::iterator span);
    bool TakeFrom(uint32_t offset, uint32_t size);

    uintptr_t base_ = 0;
    size_t capacity_ = 0;
    // Offsets from base_. Live blocks by start; free spans by start and by (size, start).
    std::unordered_map<uint32_t, uint32_t> used_;
    std::map<uint32_t, uint32_t> free_by_offset_;
    std::set<std::pair<uint32_t, uint32_t>> free_by_size_;
    // Everything at and above top_ has never been handed out, or went back as free space at the
    // top; no free span reaches it.
    uint32_t top_ = 0;
    uint32_t peak_top_ = 0;
    size_t used_bytes_ = 0;
};

} // namespace phone
