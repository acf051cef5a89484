#pragma once
// The emulator link: every conversation with the emulator is one request and
// one reply, tried up to the command's attempt count, over the serial link
// (interface != 0) or the parallel link (interface 0). Memory transfers go
// in chunks of at most 64 bytes through the work buffer's data area.
//
// Results: 0-7 the emulator state of the last reply (after busy polling),
// kLinkFailed (128) for failure, kLinkNothingSent (2) when a read had nothing
// to fetch, kLinkNegativeLength (16) for a write with a negative length.
#include "driver/EmulatorCommand.h"
#include "driver/LinkPacket.h"
#include "driver/LinkTransport.h"
#include "driver/ParallelTransport.h"
#include "driver/SerialTransport.h"

#include <string>
#include <string_view>

namespace kiv::driver {

// The exchange areas at the start of the driver's work buffer.
inline constexpr std::size_t kDataAreaOffset = 0;
inline constexpr std::size_t kValidAreaOffset = 4096;
inline constexpr std::size_t kDataAreaSize = 4096;

struct LinkOptions {
    kiv::Clock* clock = &kiv::Clock::System();
    std::function<bool()> stopRequested;
    std::string portFolder = SerialTransport::DefaultPortFolder();
    PortAccess ports = PortAccess::Pinwire();
};

class EmulatorLink {
  public:
    explicit EmulatorLink(LinkOptions options = {});
    EmulatorLink(const EmulatorLink&) = delete;
    EmulatorLink& operator=(const EmulatorLink&) = delete;

    // One request with n payload bytes (n <= 64) and its reply, tried up to
    // command.attempts times. A reply whose data length differs from
    // expectedData (when >= 0) counts as a failed attempt. On success the
    // reply is in reply (kPacketBufferSize bytes) and the result is the state.
    int TransportTransact(int interface, const EmulatorCommand& command, const std::uint8_t* payload,
                          std::size_t n, std::uint8_t* reply, int expectedData = -1);

    // Reads command.length bytes from command.address into the data area
    // (clearing it first) and marks the valid flags. Each chunk's request
    // carries the chunk size as its only payload byte.
    int ExchangeRead(int suppress1, int suppress2, int interface, const EmulatorCommand& command,
                     std::uint8_t* workBuffer);
    // As ExchangeRead, but fetches only bytes whose valid flag is 0 (the data
    // and flag areas hold what the memory cache already has).
    int ExchangeReadInto(int suppress1, int suppress2, int interface, const EmulatorCommand& command,
                         std::uint8_t* workBuffer);
    // Sends command.length bytes from the data area to command.address; the
    // emulator's echo of them replaces them and marks them valid. A length of
    // 0 sends one request without payload.
    int ExchangeWrite(int suppress1, int suppress2, int interface, const EmulatorCommand& command,
                      std::uint8_t* workBuffer);

    enum class Exchange { Read, ReadInto, Write };
    // One of the three exchanges above with the command table's request of
    // this name (ASCII case ignored) for length bytes at address. A name the
    // table lacks is an error: nothing is sent and the result is kLinkFailed.
    int ExchangeNamed(Exchange exchange, int suppress1, int suppress2, int interface, std::string_view name,
                      std::uint32_t address, std::uint32_t length, std::uint8_t* workBuffer);

    // Serial: opens the named port. Parallel: opens the port library with
    // platform and base port.
    bool OpenLink(int interface, int platform, std::string_view portName, int lptBase);
    bool CloseLink(int interface);
    // Serial: the status query; parallel: the state byte after a claim.
    bool QueryLinkStatus(int interface, std::uint8_t& status);
    // The serial detection request.
    bool DetectLink(std::uint8_t& status);
    std::string FindEmulatorComPort() { return serial_.FindEmulatorComPort(); }

    SerialTransport& serial() { return serial_; }
    ParallelTransport& parallel() { return parallel_; }
    LinkEnvironment& environment() { return env_; }

  private:
    LinkTransport& Transport(int interface);
    int ReadChunk(int interface, const EmulatorCommand& command, std::uint32_t address, std::size_t chunk,
                  std::uint8_t* reply);
    // Reads the command's bytes into the data area in chunks, flagging each
    // byte read as valid; with skipValid the bytes already valid are not fetched.
    int ReadDataArea(int interface, const EmulatorCommand& command, std::uint8_t* workBuffer, bool skipValid);

    LinkEnvironment env_;
    SerialTransport serial_;
    ParallelTransport parallel_;
};

} // namespace kiv::driver
