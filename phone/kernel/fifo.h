// A first-in first-out queue that keeps its room: a busy phone queues and takes a message, or a
// helper job, per block of a download, and none of them may cost an allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace phone {

// The items not taken yet are [head_, tail_) of one array; taking one moves head_, and the room
// before it is used again once the queue runs dry or the array is full. Both ends are plain
// indexes, so a look at the queue and a push or a take are a few instructions each.
template <typename Item> class Fifo {
    static_assert(std::is_default_constructible_v<Item> && std::is_move_assignable_v<Item>);

  public:
    bool empty() const { return head_ == tail_; }
    size_t size() const { return tail_ - head_; }
    // The items there is room for before the array is made anew.
    size_t capacity() const { return capacity_; }
    void push_back(Item item) {
        if (tail_ == capacity_)
            MakeRoom();
        items_[tail_++] = std::move(item);
    }
    Item &front() { return items_[head_]; }
    // The front item goes (taken out by the caller before, if it wants it).
    void pop_front() {
        // Plain items need no reset; the rest let go of what they hold now, not when overwritten.
        if constexpr (!std::is_trivially_destructible_v<Item>)
            items_[head_] = Item{};
        if (++head_ == tail_)
            head_ = tail_ = 0;
    }

  private:
    static constexpr size_t kFirstCapacity = 64;

    // The array is full up to its end. When at least half of it is taken room, what is left
    // moves to the front; otherwise it moves into an array twice the size. So a queue that never
    // runs dry does not grow without end.
    [[gnu::noinline]] void MakeRoom() {
        size_t count = tail_ - head_;
        if (capacity_ != 0 && head_ * 2 >= capacity_) {
            std::move(items_.get() + head_, items_.get() + tail_, items_.get());
            if constexpr (!std::is_trivially_destructible_v<Item>)
                std::fill(items_.get() + count, items_.get() + tail_, Item{});
        } else {
            size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
            auto items = std::make_unique<Item[]>(capacity);
            std::move(items_.get() + head_, items_.get() + tail_, items.get());
            items_ = std::move(items);
            capacity_ = capacity;
        }
        head_ = 0;
        tail_ = count;
    }

    std::unique_ptr<Item[]> items_;
    size_t capacity_ = 0;
    size_t head_ = 0; // the first item not taken yet
    size_t tail_ = 0; // one past the last item
};

} // namespace phone
