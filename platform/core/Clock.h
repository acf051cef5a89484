#pragma once
#include <cstdint>
#include <functional>

namespace kiv {

// Milliseconds from a monotonic clock; never goes backwards.
std::uint64_t MonotonicMs();
void SleepMs(std::uint32_t ms);

// A clock that code with time-outs takes by reference, so tests can inject
// time instead of sleeping.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::uint64_t NowMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
    static Clock& System();
};

// A clock that only moves when told to (or when slept on).
class ManualClock : public Clock {
  public:
    std::uint64_t NowMs() override { return now_; }
    void SleepMs(std::uint32_t ms) override { now_ += ms; }
    void Advance(std::uint64_t ms) { now_ += ms; }

  private:
    std::uint64_t now_ = 0;
};

} // namespace kiv
