#include "driver/EmulatorLink.h"

#include <algorithm>
#include <cstring>

namespace kiv::driver {

EmulatorLink::EmulatorLink(LinkOptions options)
    : env_{options.clock, std::move(options.stopRequested)}, serial_(env_, std::move(options.portFolder)),
      parallel_(env_, options.ports) {}

LinkTransport& EmulatorLink::Transport(int interface) {
    if (interface != 0) return serial_;
    return parallel_;
}

int EmulatorLink::TransportTransact(int interface, const EmulatorCommand& command,
                                    const std::uint8_t* payload, std::size_t n, std::uint8_t* reply,
                                    int expectedData) {
    if (n > kMaxPayload) return kLinkFailed;
    LinkTransport& transport = Transport(interface);
    EmulatorCommand working = command;
    working.minReply = kMinReplyLength;
    working.maxReply = kMaxReplyLength;
    // The request is kept apart from the reply, so a retry sends the same bytes.
    std::uint8_t request[kPacketBufferSize];
    std::size_t size = BuildRequest(request, working, payload, n);

    int result = kLinkFailed;
    std::uint32_t attempts = std::max<std::uint32_t>(working.attempts, 1);
    for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0 && env_.StopRequested()) break;
        if (transport.Exchange(request, size, reply, working) != 0) continue;
        if (expectedData >= 0 && reply[0] - kMinReplyLength != expectedData) continue;
        int state = transport.PollBusy(reply[2]);
        if (state == kLinkFailed) continue;
        result = state;
        break;
    }
    transport.EndTransaction();
    return result;
}

int EmulatorLink::ReadChunk(int interface, const EmulatorCommand& command, std::uint32_t address,
                            std::size_t chunk, std::uint8_t* reply) {
    EmulatorCommand working = command;
    working.address = address;
    std::uint8_t size = static_cast<std::uint8_t>(chunk);
    return TransportTransact(interface, working, &size, 1, reply, static_cast<int>(chunk));
}

int EmulatorLink::ReadDataArea(int interface, const EmulatorCommand& command, std::uint8_t* workBuffer,
                               bool skipValid) {
    std::uint8_t* data = workBuffer + kDataAreaOffset;
    std::uint8_t* valid = workBuffer + kValidAreaOffset;
    int result = kLinkNothingSent;
    std::uint8_t reply[kPacketBufferSize];
    std::size_t offset = 0;
    while (offset < command.length) {
        if (skipValid) {
            while (offset < command.length && valid[offset] == 1)
                ++offset;
            if (offset == command.length) break;
        }
        std::size_t chunk = std::min<std::size_t>(kMaxPayload, command.length - offset);
        result =
            ReadChunk(interface, command, static_cast<std::uint32_t>(command.address + offset), chunk, reply);
        if (result == kLinkFailed) return result;
        std::memcpy(data + offset, reply + 7, chunk);
        std::memset(valid + offset, 1, chunk);
        offset += chunk;
    }
    return result;
}

int EmulatorLink::ExchangeRead(int suppress1, int suppress2, int interface, const EmulatorCommand& command,
                               std::uint8_t* workBuffer) {
    // A suppressed transfer is a failure: callers must not take it for a state.
    if (suppress1 || suppress2) return kLinkFailed;
    if (command.length > kDataAreaSize) return kLinkFailed;
    std::memset(workBuffer + kDataAreaOffset, 0, kDataAreaSize);
    return ReadDataArea(interface, command, workBuffer, false);
}

int EmulatorLink::ExchangeReadInto(int suppress1, int suppress2, int interface,
                                   const EmulatorCommand& command, std::uint8_t* workBuffer) {
    if (suppress1 || suppress2) return kLinkFailed;
    if (command.length > kDataAreaSize) return kLinkFailed;
    return ReadDataArea(interface, command, workBuffer, true);
}

int EmulatorLink::ExchangeNamed(Exchange exchange, int suppress1, int suppress2, int interface,
                                std::string_view name, std::uint32_t address, std::uint32_t length,
                                std::uint8_t* workBuffer) {
    EmulatorCommand command{};
    if (!LookupEmulatorCommand(name, address, length, command)) return kLinkFailed;
    switch (exchange) {
    case Exchange::Read:
        return ExchangeRead(suppress1, suppress2, interface, command, workBuffer);
    case Exchange::ReadInto:
        return ExchangeReadInto(suppress1, suppress2, interface, command, workBuffer);
    default:
        return ExchangeWrite(suppress1, suppress2, interface, command, workBuffer);
    }
}

int EmulatorLink::ExchangeWrite(int suppress1, int suppress2, int interface, const EmulatorCommand& command,
                                std::uint8_t* workBuffer) {
    if (suppress1 || suppress2) return kLinkFailed;
    std::uint8_t reply[kPacketBufferSize];
    if (command.length == 0) return TransportTransact(interface, command, nullptr, 0, reply, 0);
    if (static_cast<std::int32_t>(command.length) < 0) return kLinkNegativeLength;
    if (command.length > kDataAreaSize) return kLinkFailed;
    std::uint8_t* data = workBuffer + kDataAreaOffset;
    std::uint8_t* valid = workBuffer + kValidAreaOffset;

    int result = kLinkFailed;
    for (std::size_t offset = 0; offset < command.length;) {
        std::size_t chunk = std::min<std::size_t>(kMaxPayload, command.length - offset);
        EmulatorCommand working = command;
        working.address = static_cast<std::uint32_t>(command.address + offset);
        result = TransportTransact(interface, working, data + offset, chunk, reply, static_cast<int>(chunk));
        if (result == kLinkFailed) return result;
        std::memcpy(data + offset, reply + 7, chunk);
        std::memset(valid + offset, 1, chunk);
        offset += chunk;
    }
    return result;
}

bool EmulatorLink::OpenLink(int interface, int platform, std::string_view portName, int lptBase) {
    if (interface != 0) return serial_.Open(portName);
    return parallel_.Open(platform, lptBase);
}

bool EmulatorLink::CloseLink(int interface) {
    if (interface != 0) return serial_.Close();
    return parallel_.Close();
}

bool EmulatorLink::QueryLinkStatus(int interface, std::uint8_t& status) {
    if (interface != 0) return serial_.QueryStatus(status);
    return parallel_.QueryStatus(status);
}

bool EmulatorLink::DetectLink(std::uint8_t& status) {
    return serial_.Detect(status);
}

} // namespace kiv::driver
