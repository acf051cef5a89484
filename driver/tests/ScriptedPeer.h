#pragma once
// Scripted far ends of the serial link on pseudo-terminals. Each port is a
// pty whose slave is linked as "ComN" in a private port folder; the script
// sees every request frame and returns the raw bytes to answer with (empty:
// stay silent). The transport's wait hook runs the script synchronously and
// moves a manual clock instead of sleeping through time-outs.
#include "driver/EmulatorLink.h"
#include "platform/testing/TestSupport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kiv::driver::test {

using Bytes = std::vector<std::uint8_t>;

// A request as the peer received it, sync bytes removed.
struct Request {
    Bytes frame; // length byte .. checksum
    std::uint8_t code() const { return frame[1]; }
    std::uint8_t kind() const { return frame[2]; }
    std::uint32_t address() const {
        return frame[3] | (frame[4] << 8) | (frame[5] << 16) | (std::uint32_t(frame[6]) << 24);
    }
    Bytes payload() const {
        Bytes out;
        for (std::size_t i = 7; i + 1 < frame.size(); ++i)
            out.push_back(frame[i]);
        return out;
    }
    std::uint8_t checksum() const { return frame.back(); }
};

// A well-formed reply to request: echo, status, data and a good sum.
Bytes Reply(const Request& request, std::uint8_t status, const Bytes& data = {});

class PtyPeer {
  public:
    using Script = std::function<Bytes(const Request&)>;
    PtyPeer();
    ~PtyPeer();

    Script script;
    std::vector<Request> requests;
    std::vector<Bytes> rawFrames; // with sync bytes, as sent
    const std::string& slavePath() const { return slavePath_; }
    dev_t device() const { return rdev_; }
    int master() const { return master_; }

    // Reads one whole frame from the master side (waiting up to 2 s real time).
    bool ReceiveFrame();
    void Send(const Bytes& bytes);

  private:
    int master_ = -1;
    int slave_ = -1; // kept open so the master never sees a hang-up
    std::string slavePath_;
    dev_t rdev_ = 0;
};

class PeerBench {
    kiv::test::TempDir scratch_; // first made, last removed

  public:
    PeerBench();
    ~PeerBench();

    kiv::ManualClock clock;
    bool stop = false;
    std::string folder = scratch_.path(); // the port folder
    std::unique_ptr<EmulatorLink> link;

    // A scripted port named name ("Com5").
    PtyPeer& AddPort(const std::string& name);
    void Reset();
    // Options for a link of our own making (clock, stop request, port folder).
    LinkOptions Options();
    // Serves that link's serial waits from the scripted ports.
    void Attach(EmulatorLink& other);

  private:
    void Wait(int fd, std::uint32_t ms);
    std::vector<std::unique_ptr<PtyPeer>> peers_;
    SerialTransport* watched_ = nullptr;
    std::uint64_t handled_ = 0;
};

} // namespace kiv::driver::test
