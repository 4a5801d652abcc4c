// The memory that programs see: the blocks of the firmware allocator, and every record, text and
// buffer that the firmware hands to a program or lets it read and write. In the phone that runs
// ARM images (PHONE_ARM_CPU) all of it lives in one arena, which the emulated CPU maps once, so a
// program's access anywhere else (the phone's own objects) is a fault. Elsewhere it comes from
// the host's allocator, so that AddressSanitizer watches every block a program uses. The choice is
// made here, and only here.
#pragma once

#include "phone/memory/arena.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace phone {

#if PHONE_ARM_CPU
inline constexpr bool kProgramsSeeOnlyTheArena = true;
#else
inline constexpr bool kProgramsSeeOnlyTheArena = false;
#endif

// How much address space the arena reserves (committed page by page as it is touched): room for a
// hundred parallel downloads, their logs and lists, many times over.
inline constexpr size_t kProgramArenaBytes = 256u << 20;

// The arena, reserved on first use; in the phone without the CPU nothing is given out from it.
Arena &ProgramArena();

// A block that a program may use: null when there is no room. Inline: a program asks for and
// gives back a block for every message it copies.
inline void *AllocateProgramMemory(size_t size) {
    if constexpr (kProgramsSeeOnlyTheArena)
        return ProgramArena().Allocate(size);
    else
        return std::malloc(size == 0 ? 1 : size);
}
// The same, zero-filled.
void *AllocateZeroedProgramMemory(size_t size);
// Outcome of giving a block back; anything but kDone left the memory as it was.
inline Arena::Outcome FreeProgramMemory(void *block) {
    if (block == nullptr)
        return Arena::Outcome::kDone;
    if constexpr (kProgramsSeeOnlyTheArena) {
        return ProgramArena().Free(block);
    } else {
        std::free(block);
        return Arena::Outcome::kDone;
    }
}
Arena::Outcome ReallocateProgramMemory(void *block, size_t size, void *&resized);

// One record of the firmware's, owned by the phone, in memory the program sees: value-initialised
// (or made from the arguments), destroyed and given back with its owner.
template <typename T> class ProgramRecord {
  public:
    template <typename... A> explicit ProgramRecord(A &&...arguments) {
        void *memory = AllocateProgramMemory(sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        record_ = new (memory) T{std::forward<A>(arguments)...};
    }
    ~ProgramRecord() { Release(); }
    ProgramRecord(ProgramRecord &&other) noexcept
        : record_(std::exchange(other.record_, nullptr)) {}
    ProgramRecord &operator=(ProgramRecord &&other) noexcept {
        if (this != &other) {
            Release();
            record_ = std::exchange(other.record_, nullptr);
        }
        return *this;
    }
    ProgramRecord(const ProgramRecord &) = delete;
    ProgramRecord &operator=(const ProgramRecord &) = delete;

    T *get() const { return record_; }
    T *operator->() const { return record_; }
    T &operator*() const { return *record_; }

  private:
    void Release() {
        if (record_ == nullptr)
            return;
        record_->~T();
        FreeProgramMemory(record_);
        record_ = nullptr;
    }
    T *record_ = nullptr;
};

// A buffer of bytes in memory the program sees (a text the firmware lends it, a record whose size
// the program chose), zero-filled.
class ProgramBytes {
  public:
    ProgramBytes() = default;
    explicit ProgramBytes(size_t size);
    // The bytes of `text` and a NUL after them.
    static ProgramBytes TextOf(const std::string &text);
    ~ProgramBytes();
    ProgramBytes(ProgramBytes &&other) noexcept
        : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ProgramBytes &operator=(ProgramBytes &&other) noexcept;
    ProgramBytes(const ProgramBytes &) = delete;
    ProgramBytes &operator=(const ProgramBytes &) = delete;

    unsigned char *get() const { return bytes_; }
    char *chars() const { return reinterpret_cast<char *>(bytes_); }
    size_t size() const { return size_; }

  private:
    unsigned char *bytes_ = nullptr;
    size_t size_ = 0;
};

// A copy, for the length of a call into program code, of a record that the phone keeps on its own
// stack (a key message, a menu item): `get()` is what the program is handed, and what it wrote
// there is read back through it. Where programs see only the arena, the copy lives in a scratch
// area of it that calls nest in (first in, last out, as these copies are made by scope); where
// they see the phone's memory it is the phone's own local.
class ProgramScratch {
  public:
    // Room for `size` bytes until the matching Release; null when the scratch area is full.
    static void *Take(size_t size, size_t &mark);
    static void Release(size_t mark);
};

template <typename T> class ProgramCopy {
    static_assert(std::is_trivially_copyable_v<T>, "a record handed to program code is plain data");

  public:
    explicit ProgramCopy(const T &value) : local_(value) {
        if constexpr (kProgramsSeeOnlyTheArena) {
            void *memory = ProgramScratch::Take(sizeof(T), mark_);
            if (memory == nullptr)
                throw std::bad_alloc();
            std::memcpy(memory, &value, sizeof(T));
            at_ = static_cast<T *>(memory);
        } else {
            at_ = &local_;
        }
    }
    ~ProgramCopy() {
        if constexpr (kProgramsSeeOnlyTheArena)
            ProgramScratch::Release(mark_);
    }
    ProgramCopy(const ProgramCopy &) = delete;
    ProgramCopy &operator=(const ProgramCopy &) = delete;

    T *get() const { return at_; }
    T *operator->() const { return at_; }
    T &operator*() const { return *at_; }

  private:
    T local_;
    T *at_ = nullptr;
    size_t mark_ = 0;
};

} // namespace phone
