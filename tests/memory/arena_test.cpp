#include "phone/memory/arena.h"
#include "phone/memory/program_memory.h"
#include "platform/memory.h"
#include "tests/support/phone_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace phone {
namespace {

using Outcome = Arena::Outcome;

uintptr_t Address(const void *block) {
    return reinterpret_cast<uintptr_t>(block);
}

// Whether the memory at `at` holds `bytes` (an empty vector has no data to compare).
bool Holds(uintptr_t at, const std::vector<unsigned char> &bytes) {
    return bytes.empty() ||
           std::memcmp(reinterpret_cast<const void *>(at), bytes.data(), bytes.size()) == 0;
}

TEST(ArenaTest, BlocksAreAlignedApartAndReusedWhenFreed) {
    Arena arena(64 * 1024);
    struct Case {
        size_t request;
        size_t usable;
    };
    const Case cases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {100, 104}, {4096, 4096}};
    std::vector<void *> blocks;
    for (const Case &c : cases) {
        void *block = arena.Allocate(c.request);
        ASSERT_NE(block, nullptr) << c.request;
        EXPECT_EQ(Address(block) % Arena::kAlignment, 0u) << c.request;
        EXPECT_TRUE(arena.Contains(Address(block), c.usable));
        EXPECT_EQ(arena.BlockSize(block), c.usable) << c.request;
        blocks.push_back(block);
    }
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_GE(Address(blocks[i]), Address(blocks[i - 1]) + arena.BlockSize(blocks[i - 1]));
    EXPECT_EQ(arena.CheckBook(), "");
    // A freed block in the middle is what the next request of its size takes; freed blocks side
    // by side are one, and free space at the top goes back to it.
    ASSERT_EQ(arena.Free(blocks[5]), Outcome::kDone);
    EXPECT_EQ(arena.Allocate(100), blocks[5]);
    ASSERT_EQ(arena.Free(blocks[2]), Outcome::kDone);
    ASSERT_EQ(arena.Free(blocks[3]), Outcome::kDone);
    EXPECT_EQ(arena.CheckBook(), "");
    EXPECT_EQ(arena.Allocate(16), blocks[2]);
    for (void *block : {blocks[0], blocks[1], blocks[2], blocks[4], blocks[5], blocks[6]})
        ASSERT_EQ(arena.Free(block), Outcome::kDone);
    EXPECT_EQ(arena.live_blocks(), 0u);
    EXPECT_EQ(arena.used_bytes(), 0u);
    EXPECT_EQ(arena.CheckBook(), "");
    EXPECT_EQ(arena.Allocate(8), blocks[0]);
}

TEST(ArenaTest, WhatIsNotALiveBlockIsRefusedAndChangesNothing) {
    Arena arena(64 * 1024);
    auto *first = static_cast<char *>(arena.Allocate(32));
    auto *second = static_cast<char *>(arena.Allocate(32));
    auto *third = static_cast<char *>(arena.Allocate(32));
    ASSERT_EQ(arena.Free(second), Outcome::kDone);
    int outside = 0;
    struct Case {
        const char *what;
        void *block;
        Outcome outcome;
    };
    const Case cases[] = {
        {"a block freed already", second, Outcome::kAlreadyFree},
        {"inside a freed block", second + 8, Outcome::kAlreadyFree},
        {"past every block", third + 64, Outcome::kAlreadyFree},
        {"inside a live block", first + 8, Outcome::kNotABlock},
        {"one byte into a live block", third + 1, Outcome::kNotABlock},
        {"the phone's own memory", &outside, Outcome::kNotInArena},
        {"just past the region", reinterpret_cast<void *>(arena.end()), Outcome::kNotInArena},
    };
    for (const Case &c : cases) {
        std::string before = arena.CheckBook();
        size_t live = arena.live_blocks();
        EXPECT_EQ(arena.Free(c.block), c.outcome) << c.what;
        void *resized = first;
        EXPECT_EQ(arena.Reallocate(c.block, 64, resized), c.outcome) << c.what;
        EXPECT_EQ(resized, nullptr) << c.what;
        EXPECT_EQ(arena.live_blocks(), live) << c.what;
        EXPECT_EQ(arena.CheckBook(), before) << c.what;
    }
    EXPECT_EQ(arena.BlockSize(first), 32u);
    EXPECT_EQ(arena.BlockSize(first + 8), 0u);
    EXPECT_EQ(arena.BlockSize(second), 0u);
}

TEST(ArenaTest, ReallocateKeepsContentsAndGrowsInPlaceWhereItCan) {
    Arena arena(64 * 1024);
    auto *block = static_cast<unsigned char *>(arena.Allocate(24));
    for (int i = 0; i < 24; ++i)
        block[i] = static_cast<unsigned char>(i + 1);
    void *resized = nullptr;
    // At the top it grows where it is; shrunk, it stays and gives its tail back.
    ASSERT_EQ(arena.Reallocate(block, 200, resized), Outcome::kDone);
    EXPECT_EQ(resized, block);
    ASSERT_EQ(arena.Reallocate(block, 16, resized), Outcome::kDone);
    EXPECT_EQ(resized, block);
    EXPECT_EQ(arena.BlockSize(block), 16u);
    // Hemmed in by a live block, it moves, with its contents.
    void *hem = arena.Allocate(8);
    ASSERT_EQ(arena.Reallocate(block, 40, resized), Outcome::kDone);
    EXPECT_NE(resized, block);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<unsigned char *>(resized)[i], i + 1) << i;
    EXPECT_EQ(arena.BlockSize(block), 0u);
    EXPECT_EQ(arena.Free(hem), Outcome::kDone);
    EXPECT_EQ(arena.CheckBook(), "");
    // A free neighbour is taken in place, as much of it as is needed.
    Arena fresh(4096);
    void *small = fresh.Allocate(8);
    void *neighbour = fresh.Allocate(64);
    void *fence = fresh.Allocate(8);
    ASSERT_EQ(fresh.Free(neighbour), Outcome::kDone);
    ASSERT_EQ(fresh.Reallocate(small, 48, resized), Outcome::kDone);
    EXPECT_EQ(resized, small);
    EXPECT_EQ(fresh.Allocate(24), static_cast<char *>(small) + 48);
    EXPECT_NE(fence, nullptr);
    // A null block is a request; a request too big leaves the block as it was.
    ASSERT_EQ(arena.Reallocate(nullptr, 8, resized), Outcome::kDone);
    EXPECT_NE(resized, nullptr);
    EXPECT_EQ(fresh.Reallocate(small, fresh.capacity(), resized), Outcome::kFull);
    EXPECT_EQ(resized, nullptr);
    EXPECT_EQ(fresh.BlockSize(small), 48u);
    EXPECT_EQ(fresh.CheckBook(), "");
    EXPECT_EQ(arena.CheckBook(), "");
}

TEST(ArenaTest, AFullArenaAnswersNullAndGoesOnAfterAFree) {
    Arena arena(4096);
    std::vector<void *> blocks;
    while (void *block = arena.Allocate(512))
        blocks.push_back(block);
    EXPECT_EQ(blocks.size(), 8u);
    EXPECT_EQ(arena.Allocate(8), nullptr);
    EXPECT_EQ(arena.Allocate(SIZE_MAX), nullptr);
    ASSERT_EQ(arena.Free(blocks[3]), Outcome::kDone);
    EXPECT_EQ(arena.Allocate(512), blocks[3]);
    EXPECT_EQ(arena.peak_bytes(), 4096u);
    EXPECT_EQ(arena.CheckBook(), "");
}

// Random requests, frees and resizes against a reference of what each live block must hold: no
// two blocks overlap, contents survive every resize, and the book stays sound throughout.
TEST(ArenaTest, RandomUseAgreesWithAReference) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        Arena arena(1 << 20);
        std::mt19937 random(seed);
        std::map<uintptr_t, std::vector<unsigned char>> reference;
        auto fill = [&](void *block, size_t size) {
            std::vector<unsigned char> bytes(size);
            for (auto &byte : bytes)
                byte = static_cast<unsigned char>(random());
            if (size != 0)
                std::memcpy(block, bytes.data(), size);
            reference[Address(block)] = std::move(bytes);
        };
        auto pick = [&]() {
            auto it = reference.begin();
            std::advance(it, random() % reference.size());
            return it;
        };
        for (int step = 0; step < 4000; ++step) {
            unsigned action = random() % 8;
            size_t size = random() % 4 == 0 ? random() % 9000 : random() % 100;
            if (reference.empty() || action < 4) {
                void *block = arena.Allocate(size);
                if (block == nullptr)
                    continue;
                ASSERT_EQ(Address(block) % Arena::kAlignment, 0u);
                ASSERT_GE(arena.BlockSize(block), size);
                // It overlaps no live block.
                auto next = reference.lower_bound(Address(block));
                if (next != reference.end()) {
                    ASSERT_GE(next->first, Address(block) + arena.BlockSize(block));
                }
                if (next != reference.begin()) {
                    auto before = std::prev(next)->first;
                    ASSERT_LE(before + arena.BlockSize(reinterpret_cast<void *>(before)),
                              Address(block));
                }
                fill(block, size);
            } else if (action < 6) {
                auto it = pick();
                ASSERT_TRUE(Holds(it->first, it->second));
                ASSERT_EQ(arena.Free(reinterpret_cast<void *>(it->first)), Outcome::kDone);
                ASSERT_EQ(arena.Free(reinterpret_cast<void *>(it->first)), Outcome::kAlreadyFree);
                reference.erase(it);
            } else {
                auto it = pick();
                void *resized = nullptr;
                Outcome outcome =
                    arena.Reallocate(reinterpret_cast<void *>(it->first), size, resized);
                if (outcome == Outcome::kFull)
                    continue;
                ASSERT_EQ(outcome, Outcome::kDone);
                std::vector<unsigned char> kept = std::move(it->second);
                reference.erase(it);
                kept.resize(std::min(kept.size(), size));
                ASSERT_TRUE(Holds(Address(resized), kept));
                kept.resize(size);
                if (size != 0)
                    std::memcpy(resized, kept.data(), size);
                reference[Address(resized)] = std::move(kept);
            }
            if (step % 64 == 0) {
                ASSERT_EQ(arena.CheckBook(), "") << "seed " << seed << " step " << step;
            }
        }
        ASSERT_EQ(arena.live_blocks(), reference.size());
        for (const auto &[address, bytes] : reference) {
            ASSERT_TRUE(Holds(address, bytes));
            ASSERT_EQ(arena.Free(reinterpret_cast<void *>(address)), Outcome::kDone);
        }
        EXPECT_EQ(arena.CheckBook(), "");
        EXPECT_EQ(arena.used_bytes(), 0u);
    }
}

// The memory programs are handed: in the phone with the CPU it is the arena's, and copies made
// for a call nest and are given back in turn.
TEST(ProgramMemoryTest, RecordsAndCopiesAreWhereProgramsSeeThem) {
    { ProgramCopy<int> first_use(0); } // the scratch area is taken once, and stays
    size_t live = ProgramArena().live_blocks();
    uintptr_t outer_address = 0;
    {
        ProgramRecord<int> record(7);
        ProgramBytes text = ProgramBytes::TextOf("Pelkan");
        EXPECT_EQ(*record, 7);
        EXPECT_STREQ(text.chars(), "Pelkan");
        int local = 3;
        ProgramCopy<int> outer(local);
        ProgramCopy<int> inner(4);
        outer_address = Address(outer.get());
        *outer = 5;
        EXPECT_EQ(*outer, 5);
        EXPECT_EQ(*inner, 4);
        EXPECT_EQ(local, 3);
        if (kProgramsSeeOnlyTheArena) {
            Arena &arena = ProgramArena();
            for (uintptr_t address : {Address(record.get()), Address(text.get()),
                                      Address(outer.get()), Address(inner.get())})
                EXPECT_TRUE(arena.Contains(address));
            EXPECT_NE(outer.get(), inner.get());
        }
    }
    if (kProgramsSeeOnlyTheArena) {
        EXPECT_EQ(ProgramArena().live_blocks(), live);
        ProgramCopy<int> again(1);
        EXPECT_EQ(Address(again.get()), outer_address);
    }
}

// What a program gives back that is no block of its own is refused and reported, and the arena
// goes on as it was. (A program on the emulated CPU is stopped as well: tests/e2e/test_arm_faults.)
class ProgramBlocksTest : public testing_support::PhoneTest {};

TEST_F(ProgramBlocksTest, WhatIsNoLiveBlockIsRefusedAndReported) {
    if (!kProgramsSeeOnlyTheArena)
        GTEST_SKIP() << "the host allocator gives the blocks here: AddressSanitizer watches them";
    auto *block = static_cast<char *>(fw_malloc(24));
    auto *kept = static_cast<char *>(fw_malloc(24));
    ASSERT_TRUE(ProgramArena().Contains(Address(block), 24));
    ASSERT_TRUE(ProgramArena().Contains(Address(kept), 24));
    std::memcpy(kept, "kept", 5);
    fw_free(block);
    Arena &arena = ProgramArena();
    size_t live = arena.live_blocks(), used = arena.used_bytes();
    int phone_object = 0;
    struct Case {
        const char *what;
        std::function<void *()> call;
        const char *fault;
    };
    const Case cases[] = {
        {"a second free",
         [&] {
             fw_free(block);
             return nullptr;
         },
         "fw_free of a block that is free already"},
        {"a free inside a block",
         [&] {
             fw_free(kept + 8);
             return nullptr;
         },
         "fw_free of not the start of a block"},
        {"a free of the phone's memory",
         [&] {
             fw_free(&phone_object);
             return nullptr;
         },
         "fw_free of not the program's memory"},
        {"a resize of a freed block", [&] { return fw_realloc(block, 64); },
         "fw_realloc of a block that is free already"},
    };
    for (const Case &c : cases) {
        kernel().ClearFaults();
        EXPECT_EQ(c.call(), nullptr) << c.what;
        ASSERT_EQ(kernel().faults().size(), 1u) << c.what;
        EXPECT_EQ(kernel().faults()[0].rfind(c.fault, 0), 0u) << kernel().faults()[0];
        EXPECT_EQ(arena.live_blocks(), live) << c.what;
        EXPECT_EQ(arena.used_bytes(), used) << c.what;
        EXPECT_EQ(arena.CheckBook(), "") << c.what;
    }
    kernel().ClearFaults();
    EXPECT_STREQ(kept, "kept");
    fw_free(kept);
    EXPECT_TRUE(kernel().faults().empty());
}

} // namespace
} // namespace phone
