#pragma once
// The byte layout of the emulator link's requests and replies.
//
// Request: L (= payload size + 6), code, kind, address (4 bytes LE), payload,
// checksum (two's complement of the sum of everything before it).
// Reply:   L (6..70), echo of the request's checksum, status, address field,
// L - 6 data bytes, checksum (all L + 2 bytes add up to 0).
#include "driver/EmulatorCommand.h"

#include <cstddef>
#include <cstdint>

namespace kiv::driver {

inline constexpr std::size_t kPacketBufferSize = 256;
inline constexpr std::size_t kMaxPayload = 64;
inline constexpr std::uint8_t kMinReplyLength = 6;
inline constexpr std::uint8_t kMaxReplyLength = 70;
// Put in front of every request on the serial link; they add up to 0x100.
inline constexpr std::uint8_t kSerialSync[4] = {0x00, 0x00, 0x81, 0x7F};

// Status byte of every reply.
inline constexpr std::uint8_t kStatusStateMask = 0x07;
inline constexpr std::uint8_t kStatusBusy = 0x08;
inline constexpr std::uint8_t kStatusEarlierProtocol = 0x20;
inline constexpr std::uint8_t kStatusSuppressed = 0x40;

// Results of the exchange operations: 0-7 the emulator state, or these.
inline constexpr int kLinkFailed = 128;
inline constexpr int kLinkNothingSent = 2;
inline constexpr int kLinkNegativeLength = 16;

// Two's complement of the 8-bit sum of n bytes.
std::uint8_t PacketChecksum(const std::uint8_t* bytes, std::size_t n);

// Writes the request for command with n payload bytes (n <= 64) into out,
// checksum included; returns its size (n + 8).
std::size_t BuildRequest(std::uint8_t* out, const EmulatorCommand& command, const std::uint8_t* payload,
                         std::size_t n);

// Why a reply is refused (its length byte is checked first, on its own).
enum class ReplyFault { None, BadSum, BadEcho };
bool ReplyLengthAccepted(std::uint8_t length, const EmulatorCommand& command);
// reply holds reply[0] + 2 bytes.
ReplyFault CheckReply(const std::uint8_t* reply, std::uint8_t requestChecksum);

} // namespace kiv::driver
