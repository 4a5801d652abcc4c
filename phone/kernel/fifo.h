// A first-in first-out queue that keeps its room: a busy phone queues and takes a message, or a
// helper job, per block of a download, and none of them may cost an allocation.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace phone {

template <typename Item> class Fifo {
  public:
    bool empty() const { return head_ == items_.size(); }
    size_t size() const { return items_.size() - head_; }
    void push_back(Item item) { items_.push_back(std::move(item)); }
    Item &front() { return items_[head_]; }
    // The front item goes (taken out by the caller before, if it wants it).
    void pop_front() {
        // Plain items need no reset; the rest let go of what they hold now, not when overwritten.
        if constexpr (!std::is_trivially_destructible_v<Item>)
            items_[head_] = Item{};
        if (++head_ == items_.size()) {
            items_.clear(); // the room stays
            head_ = 0;
        } else if (head_ >= kCompactAfter && head_ * 2 >= items_.size()) {
            // A queue that never runs dry: the taken half goes, so it cannot grow without end.
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

  private:
    static constexpr size_t kCompactAfter = 64;
    std::vector<Item> items_;
    size_t head_ = 0; // the first item not taken yet
};

} // namespace phone
