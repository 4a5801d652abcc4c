#include "phone/kernel/fifo.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The kernel's queues: whatever mix of pushes and takes, items come out in the order they went
// in, including across the moments when the taken part is dropped; a taken item is released at
// once.
TEST(FifoTest, ItemsComeOutInOrderWhetherTheQueueRunsDryOrNever) {
    phone::Fifo<std::shared_ptr<int>> queue;
    int next_in = 0, next_out = 0;
    auto take = [&] {
        ASSERT_FALSE(queue.empty());
        std::shared_ptr<int> item = std::move(queue.front());
        queue.pop_front();
        ASSERT_TRUE(item);
        EXPECT_EQ(*item, next_out);
        ++next_out;
    };
    // Runs dry now and then.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < round % 7 + 1; ++i)
            queue.push_back(std::make_shared<int>(next_in++));
        while (!queue.empty())
            take();
    }
    // Never runs dry: two in for every one out, then one in for every one out, for long.
    for (int i = 0; i < 300; ++i) {
        queue.push_back(std::make_shared<int>(next_in++));
        queue.push_back(std::make_shared<int>(next_in++));
        take();
    }
    for (int i = 0; i < 5000; ++i) {
        queue.push_back(std::make_shared<int>(next_in++));
        take();
    }
    EXPECT_EQ(queue.size(), 300u);
    // The room taken items left is used again: the array grows only while more than half of it
    // waits, so it stays under four times the most that ever waited at once.
    EXPECT_LT(queue.capacity(), 4 * 301u);
    // Dropped without being taken out: the queue lets go of it all the same.
    std::weak_ptr<int> watched = queue.front();
    queue.pop_front();
    ++next_out;
    EXPECT_TRUE(watched.expired());
    while (!queue.empty())
        take();
    EXPECT_EQ(next_out, next_in);
}

} // namespace
