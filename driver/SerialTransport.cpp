#include "driver/SerialTransport.h"

#include "driver/LinkPacket.h"
#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace kiv::driver {

namespace {

// Unix98 pseudo-terminal slaves (the emulator stand-in) carry no parity bit.
bool IsPseudoTerminal(const struct stat& st) {
    return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

// A read of the port waits at most this long (tenths of a second) for its
// first byte; 0: it returns at once.
bool SetReadTimer(int fd, cc_t tenths) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    if (tio.c_cc[VMIN] == 0 && tio.c_cc[VTIME] == tenths) return true;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = tenths;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool Configure(int fd, bool parity) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | PARMRK);
    if (parity) {
        tio.c_cflag |= PARENB | PARODD;
        tio.c_iflag |= INPCK;
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B115200) != 0 || ::cfsetospeed(&tio, B115200) != 0) return false;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return false;
    // DTR and RTS stay low; a pseudo-terminal has neither, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);
    return true;
}

} // namespace

SerialTransport::SerialTransport(LinkEnvironment& env, std::string portFolder)
    : env_(env), folder_(std::move(portFolder)) {}

void SerialTransport::SetWaiter(Waiter waiter) {
    waiter_ = std::move(waiter);
    if (fd_ >= 0) SetReadTimer(fd_, waiter_ ? 0 : kReadTimerTenths);
}

SerialTransport::~SerialTransport() {
    Close();
}

std::string SerialTransport::DefaultPortFolder() {
    std::string dir = kiv::SysGetEnv("KIVORA_COM_DIR");
    if (!dir.empty()) return dir;
    return kiv::JoinPath(kiv::KivoraConfigDir(), "ports");
}

bool SerialTransport::IsValidPortName(std::string_view name) {
    if (name.size() < 4 || name.size() > 6 || name.substr(0, 3) != "Com") return false;
    for (char c : name.substr(3))
        if (c < '0' || c > '9') return false;
    return true;
}

bool SerialTransport::Open(std::string_view portName) {
    // A second open would leak the first handle: close it first.
    Close();
    if (!IsValidPortName(portName)) return false;
    // The port's entry in the folder: the exact name, else one that differs only in case.
    std::string path = kiv::FindFileIgnoringCase(folder_, std::string(portName))
                           .value_or(folder_ + "/" + std::string(portName));
    int fd = kiv::SysOpen(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
              ::ioctl(fd, TIOCEXCL) == 0;
    if (ok) {
        ::tcflush(fd, TCIOFLUSH);
        ok = Configure(fd, true) || (IsPseudoTerminal(st) && Configure(fd, false));
    }
    // Opened without waiting for a carrier; from now on a read waits for the
    // reply itself, with the read timer as its bound.
    if (ok) {
        const int flags = ::fcntl(fd, F_GETFL);
        ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
             SetReadTimer(fd, waiter_ ? 0 : kReadTimerTenths);
    }
    if (!ok) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool SerialTransport::Close() {
    inStart_ = inEnd_ = 0;
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
    return true;
}

void SerialTransport::Purge() {
    inStart_ = inEnd_ = 0;
    if (fd_ >= 0) ::tcflush(fd_, TCIOFLUSH);
}

bool SerialTransport::WriteAll(const std::uint8_t* data, std::size_t n) {
    // The port's write budget: one second for a packet, from the first
    // write that could not take it all.
    std::uint64_t deadline = 0;
    while (n > 0) {
        ssize_t w = ::write(fd_, data, n);
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
        std::uint64_t now = kiv::MonotonicMs();
        if (deadline == 0) deadline = now + 1000;
        if (now >= deadline) return false;
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(deadline - now));
    }
    return true;
}

SerialTransport::ReadResult SerialTransport::ReadBytes(std::uint8_t* out, std::size_t n,
                                                       std::uint32_t firstMs, std::uint32_t nextMs,
                                                       bool waitFirst) {
    kiv::Clock& clock = *env_.clock;
    // The time allowed runs from the call, or from the last byte taken; the
    // clock is read only when there is something to wait for.
    std::uint32_t allowed = firstMs;
    std::uint64_t deadline = 0;
    std::size_t got = 0;
    bool wait = waitFirst;
    while (got < n) {
        if (inStart_ < inEnd_) {
            const std::size_t take = std::min(n - got, inEnd_ - inStart_);
            std::memcpy(out + got, in_ + inStart_, take);
            got += take;
            inStart_ += take;
            allowed = nextMs;
            deadline = 0;
            continue;
        }
        // Without a waiter every read waits (up to the read timer) for what
        // comes, so each is a wait with the deadline checked first.
        if (wait || !waiter_) {
            const std::uint64_t now = clock.NowMs();
            if (deadline == 0) deadline = now + allowed;
            if (now >= deadline) return ReadResult::Timeout;
            if (waiter_) waiter_(fd_, static_cast<std::uint32_t>(deadline - now));
        }
        wait = true;
        // What has arrived, whole: the bytes after this reply wait here for the next read.
        ssize_t r = ::read(fd_, in_, sizeof in_);
        if (r > 0) {
            inStart_ = 0;
            inEnd_ = static_cast<std::size_t>(r);
            wait = false;
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR) return ReadResult::Error;
    }
    return ReadResult::Ok;
}

int SerialTransport::Exchange(const std::uint8_t* request, std::size_t size, std::uint8_t* reply,
                              const EmulatorCommand& command) {
    if (fd_ < 0 || size == 0 || size > kPacketBufferSize) return kLinkFailed;
    std::uint8_t frame[sizeof kSerialSync + kPacketBufferSize];
    std::memcpy(frame, kSerialSync, sizeof kSerialSync);
    std::memcpy(frame + sizeof kSerialSync, request, size);
    // Whatever waits to be read answers a request given up before (a reply
    // that came after its time-out): taken for this one's, it would leave
    // every later reply one behind its request. (Asking first would not
    // do: bytes still on their way in are not counted, but are discarded.)
    inStart_ = inEnd_ = 0;
    ::tcflush(fd_, TCIFLUSH);
    bool written = WriteAll(frame, sizeof kSerialSync + size);
    ++framesSent_;
    if (!written) return kLinkFailed;

    std::memset(reply, 0, 32);
    std::uint32_t first = command.timeoutMs ? command.timeoutMs : kDefaultReplyTimeoutMs;
    // The request was just written: its answer cannot be there yet.
    if (ReadBytes(reply, 1, first, first, true) != ReadResult::Ok) return kLinkFailed;
    if (!ReplyLengthAccepted(reply[0], command)) {
        env_.clock->SleepMs(kBadLengthPauseMs);
        Purge();
        return kLinkFailed;
    }
    if (ReadBytes(reply + 1, std::size_t(reply[0]) + 1, kByteTimeoutMs, kByteTimeoutMs) != ReadResult::Ok)
        return kLinkFailed;
    if (CheckReply(reply, request[size - 1]) != ReplyFault::None) return kLinkFailed;
    return 0;
}

int SerialTransport::ControlExchange(std::uint8_t kind, std::uint32_t timeoutMs, std::uint8_t& status) {
    EmulatorCommand command = MakeControlCommand(kind, 1, timeoutMs);
    command.minReply = kMinReplyLength;
    command.maxReply = kMaxReplyLength;
    std::uint8_t request[kPacketBufferSize];
    std::uint8_t reply[kPacketBufferSize];
    std::size_t size = BuildRequest(request, command, nullptr, 0);
    if (Exchange(request, size, reply, command) != 0) return kLinkFailed;
    status = reply[2];
    return 0;
}

int SerialTransport::PollBusy(std::uint8_t status) {
    std::uint64_t start = env_.clock->NowMs();
    while (status & kStatusBusy) {
        if (env_.StopRequested()) return kLinkFailed;
        if (env_.clock->NowMs() - start >= kBusyPollLimitMs) return kLinkFailed;
        if (ControlExchange(kKindBusyPoll, 0, status) != 0) return kLinkFailed;
    }
    return status & kStatusStateMask;
}

bool SerialTransport::QueryStatus(std::uint8_t& status) {
    for (int i = 0; i < 4; ++i) {
        std::uint8_t s = 0;
        if (ControlExchange(kKindStatusQuery, 100, s) == 0) {
            status = s;
            return true;
        }
    }
    return false;
}

bool SerialTransport::Detect(std::uint8_t& status) {
    std::uint8_t s = 0;
    if (ControlExchange(kKindDetect, 100, s) != 0) return false;
    status = s;
    return true;
}

std::string SerialTransport::FindEmulatorComPort() {
    for (int n = 3; n <= 255; ++n) {
        if (env_.StopRequested()) break;
        Close();
        std::string name = "Com" + std::to_string(n);
        if (!Open(name)) continue;
        std::uint8_t status = 0;
        if (Detect(status)) {
            Close();
            return name;
        }
    }
    Close();
    return {};
}

} // namespace kiv::driver
