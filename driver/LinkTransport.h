#pragma once
// What the link protocol needs of a byte transport (serial or parallel).
#include "driver/EmulatorCommand.h"
#include "platform/core/Clock.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kiv::driver {

// Shared by the transports of one link: the clock every deadline is
// measured on, and the user's stop request, which every wait loop checks.
struct LinkEnvironment {
    kiv::Clock* clock = &kiv::Clock::System();
    std::function<bool()> stopRequested;

    bool StopRequested() const { return stopRequested && stopRequested(); }
};

// A busy emulator is polled for at most this long.
inline constexpr std::uint32_t kBusyPollLimitMs = 6000;

class LinkTransport {
  public:
    virtual ~LinkTransport() = default;
    // Sends request (size bytes, checksum included) and receives the reply
    // into reply (kPacketBufferSize bytes), checking its length byte against
    // the command's bounds, its sum and its echo. 0, or kLinkFailed.
    virtual int Exchange(const std::uint8_t* request, std::size_t size, std::uint8_t* reply,
                         const EmulatorCommand& command) = 0;
    // Polls while status has the busy bit; status & 7 of the last reply, or kLinkFailed.
    virtual int PollBusy(std::uint8_t status) = 0;
    // Called once after the attempt loop, whatever its outcome.
    virtual void EndTransaction() {}
};

} // namespace kiv::driver
