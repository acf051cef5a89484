#pragma once
// The parallel link: a PC parallel port (LPT1-3) with the emulator's nibble
// handshake. Requests go out a byte at a time on the data lines with a
// strobe on the control port; replies come back four bits at a time on
// status bits 3-6, bit 7 signalling each half. Every port access goes
// through Pinwire.
#include "driver/LinkTransport.h"

namespace kiv::driver {

// The port library's four calls; tests may route them elsewhere.
struct PortAccess {
    int (*init)();
    void (*shutdown)();
    unsigned char (*read)(unsigned short port);
    void (*write)(unsigned short port, unsigned char value);

    static PortAccess Pinwire();
};

class ParallelTransport : public LinkTransport {
  public:
    explicit ParallelTransport(LinkEnvironment& env, PortAccess ports = PortAccess::Pinwire());

    // Remembers platform and base port; asks the port library for access.
    bool Open(int platform, int basePort);
    bool Close();
    bool IsOpen() const { return access_; }
    int platform() const { return platform_; }
    int basePort() const { return base_; }

    int Exchange(const std::uint8_t* request, std::size_t size, std::uint8_t* reply,
                 const EmulatorCommand& command) override;
    int PollBusy(std::uint8_t status) override;
    void EndTransaction() override { Release(); }

    // The state byte the emulator presents after a claim: 0xE1 stopped,
    // 0xD2 running, the earlier generation's bytes, or (0xA5, 0xB4, 0xC3,
    // 0xF0) a packet status query.
    bool QueryStatus(std::uint8_t& status);

    // Poll bounds of the handshake waits.
    static constexpr int kWaitPolls = 10001;

  private:
    unsigned char ReadPort(int offset);
    void WritePort(int offset, unsigned char value);
    void Settle();
    bool WaitStatusHigh(int limit);
    bool WaitStatusLow(int limit);
    void Release();
    bool Claim();
    bool SendByte(std::uint8_t value);
    bool ReceiveByte(std::uint8_t& value, int highLimit = kWaitPolls, int lowLimit = kWaitPolls);
    bool ReceiveIdentity();

    LinkEnvironment& env_;
    PortAccess ports_;
    int platform_ = 0;
    int base_ = 0;
    bool access_ = false;
};

} // namespace kiv::driver
