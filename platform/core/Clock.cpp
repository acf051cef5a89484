/*
 * Supplies real time for Clock: monotonic milliseconds and a sleep, wrapped in one object shared
 * by the whole process.
 */
#include "platform/core/Clock.h"

#include <cerrno>
#include <ctime>

namespace kiv {

std::uint64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
}

void SleepMs(std::uint32_t ms) {
    timespec req{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // A signal ends nanosleep early and leaves the unslept rest in req, so the loop sleeps just
    // that.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

namespace {
class SystemClock : public Clock {
  public:
    std::uint64_t NowMs() override { return MonotonicMs(); }
    void SleepMs(std::uint32_t ms) override { kiv::SleepMs(ms); }
};
} // namespace

Clock& Clock::System() {
    static SystemClock clock;
    return clock;
}

} // namespace kiv
