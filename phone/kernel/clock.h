// The phone's clock counts 216 ticks to the second, on real time or on a virtual clock that only
// moves when the kernel has nothing else to do.
#pragma once

#include <chrono>
#include <cstdint>

namespace phone {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint64_t Now() const = 0;
    // Virtual clocks jump; real clocks leave the waiting to the event sources.
    virtual bool IsVirtual() const = 0;
    // Moves a virtual clock forward to `tick` (never back). Real clocks ignore it.
    virtual void AdvanceTo(uint64_t tick) = 0;
};

class VirtualClock final : public Clock {
  public:
    uint64_t Now() const override { return now_; }
    bool IsVirtual() const override { return true; }
    void AdvanceTo(uint64_t tick) override {
        if (tick > now_)
            now_ = tick;
    }

  private:
    uint64_t now_ = 0;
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

  private:
    std::chrono::steady_clock::time_point start_;
};

constexpr uint64_t kTicksPerSecond = 216;

} // namespace phone
