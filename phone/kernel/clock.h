// The phone's clock counts 216 ticks to the second, on real time or on a virtual clock that only
// moves when the kernel has nothing else to do: it jumps to the next timer when nothing is on
// its way, and follows real time while the phone waits for real work.
#pragma once

#include <chrono>
#include <cstdint>

namespace phone {

constexpr uint64_t kTicksPerSecond = 216;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint64_t Now() const = 0;
    // Virtual clocks jump; real clocks leave the waiting to the event sources.
    virtual bool IsVirtual() const = 0;
    // Moves a virtual clock forward to `tick` (never back). Real clocks ignore it.
    virtual void AdvanceTo(uint64_t tick) = 0;
    // Moves a virtual clock forward by the real time `elapsed`, but not past `limit`. Real
    // clocks ignore it: they moved by themselves.
    virtual void Follow(std::chrono::nanoseconds elapsed, uint64_t limit) = 0;
};

class VirtualClock final : public Clock {
  public:
    uint64_t Now() const override { return now_; }
    bool IsVirtual() const override { return true; }
    void AdvanceTo(uint64_t tick) override {
        if (tick > now_)
            now_ = tick;
        carry_ = 0;
    }
    void Follow(std::chrono::nanoseconds elapsed, uint64_t limit) override {
        if (elapsed.count() > 0)
            carry_ += static_cast<uint64_t>(elapsed.count()) * kTicksPerSecond;
        uint64_t ticks = carry_ / kNanosecondsPerSecond;
        carry_ %= kNanosecondsPerSecond;
        if (now_ + ticks >= limit)
            AdvanceTo(limit);
        else
            now_ += ticks;
    }

  private:
    static constexpr uint64_t kNanosecondsPerSecond = 1000000000;
    uint64_t now_ = 0;
    // Real time followed that has not made a whole tick yet, in ticks times 10^9: many short
    // waits add up to the ticks that one long wait would have made.
    uint64_t carry_ = 0;
};

class RealClock final : public Clock {
  public:
    RealClock() : start_(std::chrono::steady_clock::now()) {}
    uint64_t Now() const override {
        auto elapsed = std::chrono::steady_clock::now() - start_;
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * 216 / 1000000);
    }
    bool IsVirtual() const override { return false; }
    void AdvanceTo(uint64_t) override {}
    void Follow(std::chrono::nanoseconds, uint64_t) override {}

  private:
    std::chrono::steady_clock::time_point start_;
};

} // namespace phone
