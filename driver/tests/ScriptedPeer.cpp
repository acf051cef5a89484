/*
 * Plays the device end of the serial link for the tests. A request the link writes to the slave
 * side is read from the master and handed to the port's script, whose bytes go back the same way.
 * With a link attached to the bench, this runs inside the link's own wait callback, so no second
 * thread is needed. Wait moves the manual clock only when no answer came.
 */
#include "driver/tests/ScriptedPeer.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kiv::driver::test {

Bytes Reply(const Request& request, std::uint8_t status, const Bytes& data) {
    Bytes r;
    // The length leaves out itself and the sum: no data gives 6 in a frame of 8 bytes. Above 249
    // data bytes it would wrap.
    r.push_back(static_cast<std::uint8_t>(data.size() + 6));
    r.push_back(request.checksum());
    r.push_back(status);
    r.insert(r.end(), {0, 0, 0, 0});
    r.insert(r.end(), data.begin(), data.end());
    // The last byte brings the total to 0 modulo 256: 0x06 + 0xEA + 0x02 is 0xF2, so 0x0E follows.
    unsigned sum = 0;
    for (auto b : r)
        sum += b;
    r.push_back(static_cast<std::uint8_t>(-sum));
    return r;
}

PtyPeer::PtyPeer() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    // Raw mode lets binary bytes through without echo or line-end translation.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    slavePath_ = name;
    struct stat st {};
    ::stat(name, &st);
    rdev_ = st.st_rdev;
}

PtyPeer::~PtyPeer() {
    ::close(master_);
    ::close(slave_);
}

bool PtyPeer::ReceiveFrame() {
    Bytes frame;
    // Four sync bytes and the length byte come first; a length of 6 then makes 12 bytes in all.
    auto need = [&]() -> std::size_t { return frame.size() < 5 ? 5 : std::size_t(frame[4]) + 6; };
    for (int spins = 0; frame.size() < need() && spins < 200;) {
        std::uint8_t buf[512];
        // Asking only for what is missing leaves a following frame unread.
        ssize_t r = ::read(master_, buf, need() - frame.size());
        if (r > 0) {
            frame.insert(frame.end(), buf, buf + r);
            continue;
        }
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 10);
        ++spins;
    }
    if (frame.size() < 5) return false;
    rawFrames.push_back(frame);
    requests.push_back(Request{Bytes(frame.begin() + 4, frame.end())});
    return true;
}

void PtyPeer::Send(const Bytes& bytes) {
    if (!bytes.empty()) (void)!::write(master_, bytes.data(), bytes.size());
}

PeerBench::PeerBench() {
    Reset();
}

PeerBench::~PeerBench() {
    // Members die in reverse order, so peers_ would otherwise go before the link whose waiter uses
    // them.
    link.reset();
}

LinkOptions PeerBench::Options() {
    LinkOptions options;
    options.clock = &clock;
    options.stopRequested = [this] { return stop; };
    options.portFolder = folder;
    return options;
}

void PeerBench::Attach(EmulatorLink& other) {
    watched_ = &other.serial();
    // Frames sent before attaching count as handled and get no answer.
    handled_ = watched_->framesSent();
    other.serial().SetWaiter([this](int fd, std::uint32_t ms) { Wait(fd, ms); });
}

void PeerBench::Reset() {
    link = std::make_unique<EmulatorLink>(Options());
    Attach(*link);
}

PtyPeer& PeerBench::AddPort(const std::string& name) {
    peers_.push_back(std::make_unique<PtyPeer>());
    PtyPeer& peer = *peers_.back();
    ::symlink(peer.slavePath().c_str(), (folder + "/" + name).c_str());
    return peer;
}

void PeerBench::Wait(int fd, std::uint32_t ms) {
    // The link's descriptor and the peer's slave path name one device, so the device number finds
    // the peer.
    struct stat st {};
    ::fstat(fd, &st);
    PtyPeer* peer = nullptr;
    for (auto& p : peers_)
        if (p->device() == st.st_rdev) peer = p.get();

    if (peer && watched_->framesSent() > handled_) {
        handled_ = watched_->framesSent();
        if (peer->ReceiveFrame()) {
            Bytes answer = peer->script ? peer->script(peer->requests.back()) : Bytes{};
            if (!answer.empty()) {
                peer->Send(answer);
                // Waits in real time for the answer to arrive; the manual clock stands still, so
                // an answered request costs no test time.
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 2000);
                return;
            }
        }
        clock.Advance(ms);
        return;
    }
    // Nothing new was asked: give bytes in flight a moment, then let time pass.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) return;
    clock.Advance(ms);
}

} // namespace kiv::driver::test
