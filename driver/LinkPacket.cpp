/*
 * Lays out request bytes and judges reply bytes, without I/O or state of its own. The checksum
 * that ends a request is also the echo CheckReply expects, so the sender has to keep that byte.
 * ReplyLengthAccepted must come before CheckReply, which trusts reply[0] for how far to read.
 */
#include "driver/LinkPacket.h"

#include <cstring>

namespace kiv::driver {

std::uint8_t PacketChecksum(const std::uint8_t* bytes, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += bytes[i];
    // A sum of 0x181 gives 0x100 - 0x81 = 0x7F; a sum of 0 gives 0x100, which the cast turns into
    // 0.
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

std::size_t BuildRequest(std::uint8_t* out, const EmulatorCommand& command, const std::uint8_t* payload,
                         std::size_t n) {
    if (n > kMaxPayload) n = kMaxPayload;
    out[0] = static_cast<std::uint8_t>(n + 6);
    out[1] = static_cast<std::uint8_t>(command.code);
    out[2] = static_cast<std::uint8_t>(command.kind);
    for (int i = 0; i < 4; ++i)
        out[3 + i] = static_cast<std::uint8_t>(command.address >> (8 * i));
    // A request without payload may pass a null pointer, which memcpy must not be given even for
    // zero bytes.
    if (n) std::memcpy(out + 7, payload, n);
    out[7 + n] = PacketChecksum(out, 7 + n);
    return n + 8;
}

bool ReplyLengthAccepted(std::uint8_t length, const EmulatorCommand& command) {
    return length >= command.minReply && length <= command.maxReply;
}

ReplyFault CheckReply(const std::uint8_t* reply, std::uint8_t requestChecksum) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < std::size_t(reply[0]) + 2; ++i)
        sum += reply[i];
    if ((sum & 0xFF) != 0) return ReplyFault::BadSum;
    if (reply[1] != requestChecksum) return ReplyFault::BadEcho;
    return ReplyFault::None;
}

} // namespace kiv::driver
