/*
 * Exchanges packets with the emulator through polled reads and writes of three ports counted from
 * base_. Exchange frees the line, claims it, checks an identity byte, sends the request and
 * collects the reply; PollBusy and QueryStatus build on it. Open must come first, since it sets
 * the base port and the platform that chooses the settling delay. A failed step ends an exchange
 * at once, and the next one starts with Release again.
 */
#include "driver/ParallelTransport.h"

#include "driver/LinkPacket.h"
#include "outside/pinwire/Pinwire.h"

#include <cstring>

namespace kiv::driver {

namespace {
constexpr int kData = 0, kStatus = 1, kControl = 2;
constexpr unsigned char kReady = 0x80;
} // namespace

PortAccess PortAccess::Pinwire() {
    return {&::InitWinIo, &::Shutdown, &::ReadByte, &::WriteByte};
}

ParallelTransport::ParallelTransport(LinkEnvironment& env, PortAccess ports) : env_(env), ports_(ports) {}

bool ParallelTransport::Open(int platform, int basePort) {
    platform_ = platform;
    base_ = basePort;
    // No direct port instructions here: both platforms go through the port library.
    access_ = ports_.init() != 0;
    return access_;
}

bool ParallelTransport::Close() {
    // Shutdown is paired with a successful init, so a second Close does not repeat it.
    if (access_) ports_.shutdown();
    access_ = false;
    return true;
}

unsigned char ParallelTransport::ReadPort(int offset) {
    return ports_.read(static_cast<unsigned short>(base_ + offset));
}

void ParallelTransport::WritePort(int offset, unsigned char value) {
    ports_.write(static_cast<unsigned short>(base_ + offset), value);
}

void ParallelTransport::Settle() {
    // The reads serve as a delay; their values are dropped.
    int reads = platform_ == 1 ? 15 : 1;
    for (int i = 0; i < reads; ++i)
        ReadPort(kStatus);
}

// One read precedes the loop, so even a limit of 0 tests the line once. The bound counts polls,
// not time.
bool ParallelTransport::WaitStatusHigh(int limit) {
    if (ReadPort(kStatus) & kReady) return true;
    for (int i = 0; i < limit; ++i)
        if (ReadPort(kStatus) & kReady) return true;
    return false;
}

bool ParallelTransport::WaitStatusLow(int limit) {
    if (!(ReadPort(kStatus) & kReady)) return true;
    for (int i = 0; i < limit; ++i)
        if (!(ReadPort(kStatus) & kReady)) return true;
    return false;
}

void ParallelTransport::Release() {
    WritePort(kControl, 4);
    // A timeout is not reported here; Claim reads the line again and fails while bit 7 is still
    // high.
    WaitStatusLow(kWaitPolls);
}

bool ParallelTransport::Claim() {
    ReadPort(kStatus);
    if (ReadPort(kStatus) & kReady) return false;
    WritePort(kControl, 0);
    return true;
}

bool ParallelTransport::SendByte(std::uint8_t value) {
    WritePort(kData, value);
    // The byte must be on the data lines before the strobe. The final wait for low keeps this
    // acknowledgement from being taken for the next byte's.
    Settle();
    WritePort(kControl, 1);
    if (!WaitStatusHigh(kWaitPolls)) return false;
    WritePort(kControl, 0);
    return WaitStatusLow(kWaitPolls);
}

// The low half comes first, and value is set only when both halves arrived. For 0xA5, with the
// unused status bits at 0, the first read is 0xA8, and shifting right by 3 and masking leaves 5.
// The second is 0xD0, and shifting left by 1 drops bit 7 and leaves 0xA0.
bool ParallelTransport::ReceiveByte(std::uint8_t& value, int highLimit, int lowLimit) {
    if (!WaitStatusHigh(highLimit)) return false;
    std::uint8_t low = (ReadPort(kStatus) >> 3) & 0x0F;
    WritePort(kControl, 1);
    if (!WaitStatusLow(lowLimit)) return false;
    WritePort(kControl, 0);
    if (!WaitStatusHigh(highLimit)) return false;
    std::uint8_t high = static_cast<std::uint8_t>(ReadPort(kStatus) << 1) & 0xF0;
    WritePort(kControl, 1);
    if (!WaitStatusLow(lowLimit)) return false;
    WritePort(kControl, 0);
    value = high | low;
    return true;
}

bool ParallelTransport::ReceiveIdentity() {
    std::uint8_t b = 0;
    if (!ReceiveByte(b)) return false;
    // The two halves must add up to 15: 0xA5 passes (10 + 5), 0xA4 does not.
    return (b >> 4) + (b & 0x0F) == 15;
}

int ParallelTransport::Exchange(const std::uint8_t* request, std::size_t size, std::uint8_t* reply,
                                const EmulatorCommand& command) {
    if (size < 8 || size > kPacketBufferSize) return kLinkFailed;
    Release();
    if (!Claim()) return kLinkFailed;
    // This only grants extra time; the result is not needed because ReceiveIdentity waits again
    // and decides.
    if (request[2] == kKindBusyPoll) WaitStatusHigh(kWaitPolls);
    if (!ReceiveIdentity()) return kLinkFailed;
    Settle();
    for (std::size_t i = 0; i < size; ++i)
        if (!SendByte(request[i])) return kLinkFailed;

    std::memset(reply, 0, 32);
    if (!ReceiveByte(reply[0])) return kLinkFailed;
    // Checked before the length controls how many bytes are stored. A length of 5 means 7 bytes in
    // all, reply[0] to reply[6].
    if (!ReplyLengthAccepted(reply[0], command)) return kLinkFailed;
    for (std::size_t i = 1; i < std::size_t(reply[0]) + 2; ++i)
        if (!ReceiveByte(reply[i])) return kLinkFailed;
    if (CheckReply(reply, request[size - 1]) != ReplyFault::None) return kLinkFailed;
    Release();
    return 0;
}

int ParallelTransport::PollBusy(std::uint8_t status) {
    std::uint64_t start = env_.clock->NowMs();
    EmulatorCommand command = MakeControlCommand(kKindBusyPoll, 1, 0);
    command.minReply = kMinReplyLength;
    command.maxReply = kMaxReplyLength;
    std::uint8_t request[kPacketBufferSize];
    std::uint8_t reply[kPacketBufferSize];
    std::size_t size = BuildRequest(request, command, nullptr, 0);
    // A status without the busy bit skips the loop. A failed exchange leaves status busy, so the
    // poll is repeated.
    while (status & kStatusBusy) {
        if (env_.StopRequested()) return kLinkFailed;
        // Failed polls are retried, and busy answers accepted, for a bounded time only.
        if (env_.clock->NowMs() - start >= kBusyPollLimitMs) return kLinkFailed;
        if (Exchange(request, size, reply, command) == 0) status = reply[2];
    }
    return status & kStatusStateMask;
}

bool ParallelTransport::QueryStatus(std::uint8_t& status) {
    Release();
    bool ok = false;
    std::uint8_t b = 0;
    // With the lower limit for high, a silent port is given up far sooner than in Exchange.
    if (Claim() && ReceiveByte(b, 201, 50001)) {
        switch (b) {
        case 0x0F:
        case 0x1E:
        case 0x2D:
        case 0x3C:
        case 0x4B:
        case 0x5A:
            status = kStatusEarlierProtocol;
            ok = true;
            break;
        case 0xD2:
            status = 1;
            ok = true;
            break;
        case 0xE1:
            status = 2;
            ok = true;
            break;
        case 0xA5:
        case 0xB4:
        case 0xC3:
        case 0xF0: {
            EmulatorCommand command = MakeControlCommand(kKindStatusQuery, 4, 100);
            command.minReply = kMinReplyLength;
            command.maxReply = kMaxReplyLength;
            std::uint8_t request[kPacketBufferSize];
            std::uint8_t reply[kPacketBufferSize];
            std::size_t size = BuildRequest(request, command, nullptr, 0);
            // Exchange releases and claims the line anew for each of up to four tries; status
            // changes only when one succeeds.
            for (int i = 0; i < 4 && !ok; ++i) {
                if (Exchange(request, size, reply, command) == 0) {
                    status = reply[2];
                    ok = true;
                }
            }
            break;
        }
        default:
            break;
        }
    }
    // Reached after failures too, so the line is released even when the claim or the state byte
    // failed.
    Release();
    return ok;
}

} // namespace kiv::driver
