#include "phone/memory/program_memory.h"

#include <cstdlib>
#include <cstring>

namespace phone {

namespace {
// Copies handed to program code for the length of a call nest as deep as calls do; a scratch of
// this size takes far more than the firmware ever nests.
constexpr size_t kScratchBytes = 64 * 1024;
struct Scratch {
    unsigned char *bytes = nullptr;
    size_t used = 0;
};
Scratch &TheScratch() {
    static Scratch scratch;
    return scratch;
}
} // namespace

Arena &ProgramArena() {
    // Never destroyed: blocks may be given back by objects that outlive every other static.
    static Arena *arena = new Arena(kProgramsSeeOnlyTheArena ? kProgramArenaBytes : 4096);
    return *arena;
}

void *AllocateZeroedProgramMemory(size_t size) {
    void *block = AllocateProgramMemory(size);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

Arena::Outcome ReallocateProgramMemory(void *block, size_t size, void *&resized) {
    if constexpr (kProgramsSeeOnlyTheArena) {
        return ProgramArena().Reallocate(block, size, resized);
    } else {
        resized = std::realloc(block, size == 0 ? 1 : size);
        return resized != nullptr ? Arena::Outcome::kDone : Arena::Outcome::kFull;
    }
}

ProgramBytes::ProgramBytes(size_t size) : size_(size) {
    bytes_ = static_cast<unsigned char *>(AllocateZeroedProgramMemory(size));
    if (bytes_ == nullptr)
        throw std::bad_alloc();
}

ProgramBytes ProgramBytes::TextOf(const std::string &text) {
    ProgramBytes bytes(text.size() + 1);
    std::memcpy(bytes.get(), text.data(), text.size());
    return bytes;
}

ProgramBytes::~ProgramBytes() {
    FreeProgramMemory(bytes_);
}

ProgramBytes &ProgramBytes::operator=(ProgramBytes &&other) noexcept {
    if (this != &other) {
        FreeProgramMemory(bytes_);
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void *ProgramScratch::Take(size_t size, size_t &mark) {
    Scratch &scratch = TheScratch();
    if (scratch.bytes == nullptr) {
        scratch.bytes = static_cast<unsigned char *>(AllocateProgramMemory(kScratchBytes));
        if (scratch.bytes == nullptr)
            return nullptr;
    }
    size_t rounded = (size + Arena::kAlignment - 1) & ~(Arena::kAlignment - 1);
    if (rounded > kScratchBytes - scratch.used)
        return nullptr;
    mark = scratch.used;
    scratch.used += rounded;
    return scratch.bytes + mark;
}

void ProgramScratch::Release(size_t mark) {
    TheScratch().used = mark;
}

} // namespace phone
