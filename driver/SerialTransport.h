#pragma once
// The serial link: the emulator's USB side seen as a serial port.
//
// A port is named "Com" and 1-3 digits; the name is looked up in the port
// folder, which holds links named like the ports ("Com3" -> /dev/ttyUSB0).
// The folder is $KIVORA_COM_DIR, else the "ports" folder of the user's
// Kivora settings.
#include "driver/LinkPacket.h"
#include "driver/LinkTransport.h"

#include <string>
#include <string_view>

namespace kiv::driver {

class SerialTransport : public LinkTransport {
  public:
    // Waits until fd may be readable or ms have passed (it may return
    // earlier). Tests set one to answer from a scripted peer and move a
    // manual clock; the port's reads then return at once. Without one (the
    // program) a read itself waits for the reply, up to the read timer.
    using Waiter = std::function<void(int fd, std::uint32_t ms)>;

    explicit SerialTransport(LinkEnvironment& env, std::string portFolder = DefaultPortFolder());
    ~SerialTransport() override;
    SerialTransport(const SerialTransport&) = delete;
    SerialTransport& operator=(const SerialTransport&) = delete;

    static std::string DefaultPortFolder();
    // "Com" followed by one to three decimal digits.
    static bool IsValidPortName(std::string_view name);

    void SetWaiter(Waiter waiter);
    // Request frames written so far (all ports).
    std::uint64_t framesSent() const { return framesSent_; }
    const std::string& portFolder() const { return folder_; }

    // Opens the named port exclusively (an existing character device only),
    // purges it and sets 115200 baud, 8 data bits, odd parity, 1 stop bit, no
    // flow control. False on any failure, with the port closed.
    bool Open(std::string_view portName);
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Discards everything queued in both directions.
    void Purge();

    int Exchange(const std::uint8_t* request, std::size_t size, std::uint8_t* reply,
                 const EmulatorCommand& command) override;
    int PollBusy(std::uint8_t status) override;

    // Up to 4 status requests, 100 ms each; the first answer's status byte.
    bool QueryStatus(std::uint8_t& status);
    // One detection request (100 ms).
    bool Detect(std::uint8_t& status);
    // The first port from Com3 to Com255 whose device answers the detection
    // request ("" when none does); the port is left closed.
    std::string FindEmulatorComPort();

    // How long a byte after the first may keep us waiting.
    static constexpr std::uint32_t kByteTimeoutMs = 100;
    // First-byte wait of requests that name none (the busy poll).
    static constexpr std::uint32_t kDefaultReplyTimeoutMs = 1000;
    // Pause before the purge that follows a bad length byte.
    static constexpr std::uint32_t kBadLengthPauseMs = 200;
    // The longest a read waits for a first byte, in tenths of a second (the
    // shortest time-out; longer ones take several reads).
    static constexpr unsigned char kReadTimerTenths = 1;

  private:
    enum class ReadResult { Ok, Timeout, Error };
    // Reads n bytes; waitFirst skips the read that could find nothing.
    ReadResult ReadBytes(std::uint8_t* out, std::size_t n, std::uint32_t firstMs, std::uint32_t nextMs,
                         bool waitFirst = false);
    bool WriteAll(const std::uint8_t* data, std::size_t n);
    int ControlExchange(std::uint8_t kind, std::uint32_t timeoutMs, std::uint8_t& status);

    LinkEnvironment& env_;
    std::string folder_;
    Waiter waiter_;
    int fd_ = -1;
    std::uint64_t framesSent_ = 0;
    // Bytes read from the port and not yet taken, in_[inStart_, inEnd_):
    // a reply is read in one call, not its length byte first.
    std::uint8_t in_[kPacketBufferSize];
    std::size_t inStart_ = 0, inEnd_ = 0;
};

} // namespace kiv::driver
