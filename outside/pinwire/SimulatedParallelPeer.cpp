/*
 * Plays the device side of the handshake as a state machine driven by the host's register
 * accesses. Control writes move phase_ along and set status_, which the host polls. ByteSent and
 * ByteReceived act at the end of a whole byte, and replying_ tells whether the byte stream going
 * out is the state byte or a reply. The reply itself is started from a status read, not from a
 * write.
 */
#include "outside/pinwire/SimulatedParallelPeer.h"

namespace pinwire {

namespace {
constexpr std::uint8_t kReady = 0x80;
constexpr std::uint8_t NibbleOnStatus(std::uint8_t nibble) {
    return static_cast<std::uint8_t>((nibble & 0x0F) << 3);
}
} // namespace

// For echo 0xB7, status 2 and data 1, 2, 3 the length is 3 + 6 = 9, the sum is 200 and the
// checksum 0x38, which brings the total to 256, or 0 in a byte. Data beyond 249 bytes would not
// fit the length byte.
std::vector<std::uint8_t> SimulatedParallelPeer::MakeReply(std::uint8_t echo, std::uint8_t status,
                                                           const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> reply;
    reply.push_back(static_cast<std::uint8_t>(data.size() + 6));
    reply.push_back(echo);
    reply.push_back(status);
    reply.insert(reply.end(), 4, 0);
    reply.insert(reply.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : reply)
        sum += b;
    reply.push_back(static_cast<std::uint8_t>(-sum));
    return reply;
}

std::uint8_t SimulatedParallelPeer::ReadRegister(int offset) {
    switch (offset) {
    case 0:
        return data_;
    case 1:
        ++statusReads_;
        // The reply starts once the host has seen the line drop after its last byte.
        if (replyPending_ && lowSeen_++) {
            replyPending_ = false;
            StartSending(std::move(pendingReply_));
        }
        // Silence only masks the status; the phases still advance underneath.
        return silent_ ? 0 : status_;
    default:
        return control_;
    }
}

// An empty reply ends in Done with the ready bit low, so the host sees no answer until it releases
// the port.
void SimulatedParallelPeer::StartSending(std::vector<std::uint8_t> bytes) {
    outgoing_ = std::move(bytes);
    outIndex_ = 0;
    if (outgoing_.empty()) {
        phase_ = Phase::Done;
        status_ = 0;
        return;
    }
    phase_ = Phase::SendLow;
    status_ = kReady | NibbleOnStatus(outgoing_[0]);
}

void SimulatedParallelPeer::ByteSent() {
    if (++outIndex_ < outgoing_.size()) {
        phase_ = Phase::SendLow;
        status_ = kReady | NibbleOnStatus(outgoing_[outIndex_]);
        return;
    }
    status_ = 0;
    if (replying_) {
        phase_ = Phase::Done;
    } else {
        // The state byte is out: a request may follow.
        phase_ = Phase::Receive;
        incoming_.clear();
    }
}

// A frame is complete at its length byte + 2 bytes: length 6 means 8 bytes in all.
void SimulatedParallelPeer::ByteReceived(std::uint8_t value) {
    incoming_.push_back(value);
    // The length byte counts what follows up to the checksum.
    if (incoming_.size() < 2 || incoming_.size() < std::size_t(incoming_[0]) + 2) return;
    requests_.push_back(incoming_);
    replying_ = true;
    phase_ = Phase::Done;
    pendingReply_ = handler_ ? handler_(incoming_) : std::vector<std::uint8_t>{};
    replyPending_ = true;
    // The first status read after this still returns low; the second starts the reply.
    lowSeen_ = 0;
}

void SimulatedParallelPeer::WriteRegister(int offset, std::uint8_t value) {
    if (offset == 0) {
        data_ = value;
        return;
    }
    if (offset != 2) return;
    std::uint8_t previous = control_;
    control_ = value;
    // Checked before the phases, so a release also drops a reply that has not started.
    if (value == 4) {
        replyPending_ = false;
        phase_ = Phase::Idle;
        status_ = 0;
        return;
    }
    switch (phase_) {
    case Phase::Idle:
        // Only the step from 4 to 0 is a claim; another 0 while idle does nothing.
        if (previous == 4 && value == 0) {
            ++claims_;
            replying_ = false;
            StartSending({stateByte_});
        }
        break;
    case Phase::SendLow:
        if (value == 1) {
            phase_ = Phase::AckLow;
            status_ = 0;
        }
        break;
    case Phase::AckLow:
        if (value == 0) {
            phase_ = Phase::SendHigh;
            // State byte 0xA5 shows as 0xA8 for its low nibble, then as 0xD0 for the high one.
            status_ = kReady | NibbleOnStatus(static_cast<std::uint8_t>(outgoing_[outIndex_] >> 4));
        }
        break;
    case Phase::SendHigh:
        if (value == 1) {
            phase_ = Phase::AckHigh;
            status_ = 0;
        }
        break;
    case Phase::AckHigh:
        if (value == 0) ByteSent();
        break;
    case Phase::Receive:
        if (value == 1) {
            phase_ = Phase::ReceiveStrobe;
            status_ = kReady;
        }
        break;
    case Phase::ReceiveStrobe:
        if (value == 0) {
            phase_ = Phase::Receive;
            status_ = 0;
            // The data register is sampled as the strobe drops, so the host must have written it
            // before that.
            ByteReceived(data_);
        }
        break;
    case Phase::Done:
        break;
    }
}

} // namespace pinwire
