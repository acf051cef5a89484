// The emulator's side of the link framing: requests arrive behind the four
// synchronisation bytes 00 00 81 7F, replies go back without them.
//
// Request: L (payload size + 6), code, kind, address (u32 LE), payload, checksum.
// Reply:   L (data size + 6), echo of the request's checksum, status, address
//          (u32 LE), data, checksum. Every frame's bytes add up to 0 mod 256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kiv::emu {

inline constexpr uint8_t kSync[4] = {0x00, 0x00, 0x81, 0x7F};
inline constexpr size_t kMaxData = 64;

struct Request {
    uint8_t code = 0;
    uint8_t kind = 0;
    uint32_t address = 0;
    std::vector<uint8_t> payload;
    uint8_t checksum = 0; // the request's last byte; the reply echoes it
};

// Builds a request frame with its sync bytes (what a driver sends).
std::vector<uint8_t> encodeRequest(const Request& r);

// Builds a reply frame: L = data.size() + 6 (data is cut to 64 bytes).
std::vector<uint8_t> encodeReply(uint8_t echo, uint8_t status, uint32_t address,
                                 std::span<const uint8_t> data);

// Collects requests from a byte stream. Bytes before a sync sequence are
// skipped; a frame whose length byte is outside 6..70 or whose sum is not 0 is
// dropped (counted in rejected()) and the reader hunts for the next sync from
// the byte after the dropped frame's sync. A frame left incomplete for longer
// than the time-out is dropped too.
class FrameReader {
  public:
    explicit FrameReader(uint32_t incompleteTimeoutMs = 500) : timeoutMs_(incompleteTimeoutMs) {}

    // Feeds bytes received at time `nowMs`; complete requests are queued.
    void feed(std::span<const uint8_t> bytes, uint64_t nowMs);
    // Drops a half-received frame that has waited too long.
    void expire(uint64_t nowMs);
    std::optional<Request> next();

    size_t rejected() const { return rejected_; }

  private:
    void reset();
    void take(uint8_t b);
    void drop();

    enum class State { Hunt, Length, Body } state_ = State::Hunt;
    uint32_t timeoutMs_;
    uint32_t syncMatched_ = 0;
    std::vector<uint8_t> frame_;
    size_t need_ = 0;
    uint64_t lastByteMs_ = 0;
    size_t rejected_ = 0;
    std::vector<Request> ready_;
};

} // namespace kiv::emu
