#pragma once
// An in-process stand-in for the device at the far end of a parallel port,
// speaking the emulator's nibble handshake at register level. Attach it to a
// base port with PinwireAttachPeer; from then on Pinwire's reads and writes
// of that port's three registers reach this object instead of hardware.
//
// The handshake, seen from the device: a claim (control 4 then 0) makes it
// present its state byte, four bits at a time on status bits 3-6 with bit 7
// as "ready" (low nibble first; the host acknowledges each with control 1
// then 0). It then takes request bytes (host: data, control 1; device raises
// bit 7; host: control 0; device lowers it) until a whole request is in,
// answers with the reply bytes the handler returns, and waits for the
// release (control 4), which returns it to idle from any point.
#include <cstdint>
#include <functional>
#include <vector>

namespace pinwire {

class SimulatedParallelPeer {
  public:
    // request: the length byte, code, kind, address, payload and checksum.
    // Returns the whole reply (length byte to checksum); empty = stay silent.
    using Handler = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& request)>;

    explicit SimulatedParallelPeer(Handler handler = {}) : handler_(std::move(handler)) {}

    // The byte presented after each claim (0xA5: packet wanted, 0xE1 stopped, 0xD2 running...).
    void SetStateByte(std::uint8_t value) { stateByte_ = value; }
    // A dead peer never raises its ready line.
    void SetSilent(bool silent) { silent_ = silent; }
    void SetHandler(Handler handler) { handler_ = std::move(handler); }

    std::uint8_t ReadRegister(int offset);
    void WriteRegister(int offset, std::uint8_t value);

    // Every complete request received so far.
    const std::vector<std::vector<std::uint8_t>>& requests() const { return requests_; }
    int claims() const { return claims_; }
    int statusReads() const { return statusReads_; }

    // Builds a reply frame: length byte, echo, status, 4 address bytes, data, checksum.
    static std::vector<std::uint8_t> MakeReply(std::uint8_t echo, std::uint8_t status,
                                               const std::vector<std::uint8_t>& data);

  private:
    enum class Phase { Idle, SendLow, AckLow, SendHigh, AckHigh, Receive, ReceiveStrobe, Done };

    void StartSending(std::vector<std::uint8_t> bytes);
    void ByteSent();
    void ByteReceived(std::uint8_t value);

    Handler handler_;
    std::uint8_t stateByte_ = 0xA5;
    bool silent_ = false;
    Phase phase_ = Phase::Idle;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 4;
    std::uint8_t status_ = 0;
    std::vector<std::uint8_t> outgoing_;
    std::size_t outIndex_ = 0;
    bool replying_ = false;
    std::vector<std::uint8_t> incoming_;
    std::vector<std::uint8_t> pendingReply_;
    bool replyPending_ = false;
    int lowSeen_ = 0;
    std::vector<std::vector<std::uint8_t>> requests_;
    int claims_ = 0;
    int statusReads_ = 0;
};

// Routes the three registers of base to peer (null detaches).
void PinwireAttachPeer(unsigned short base, SimulatedParallelPeer* peer);

} // namespace pinwire
