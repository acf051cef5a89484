#include "emulator/PtyServer.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <csignal>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace kiv::emu {
namespace fs = std::filesystem;

namespace {

// Cycles a running target executes between two looks at the port.
constexpr uint64_t kSliceCycles = 20000;
// Bytes of the target's serial output kept while serving.
constexpr size_t kTransmitKept = 4096;

uint64_t nowMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Writes a reply to the port. A port nobody reads fills up: then the reply is
// given up after `patienceMs` without progress (or at once when the server is
// told to stop), the way bytes sent on a line nobody listens to are lost,
// instead of the server wedging until someone reads.
bool writeAll(int fd, const uint8_t* p, size_t n, int patienceMs, const std::atomic<bool>& stop) {
    int waited = 0;
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                if (waited >= patienceMs || stop) return false;
                pollfd pf{fd, POLLOUT, 0};
                ::poll(&pf, 1, 100);
                waited += 100;
                continue;
            }
            return false;
        }
        p += w;
        n -= size_t(w);
        waited = 0;
    }
    return true;
}

// Whether the file open as fd is the one path names now.
bool stillNamed(int fd, const std::string& path) {
    struct stat held = {}, named = {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool parseCount(const std::string& s, int& out) {
    if (s.empty()) {
        out = 1;
        return true;
    }
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || v < 0 || v > 1000000) return false;
    out = int(v);
    return true;
}

} // namespace

PtyPort::~PtyPort() {
    if (!linkPath_.empty()) {
        std::error_code ec;
        if (fs::is_symlink(linkPath_, ec) && fs::read_symlink(linkPath_, ec) == slavePath_)
            fs::remove(linkPath_, ec);
    }
    // Only a holder of the claim removes its file, so the name is still ours
    // unless the watcher removed it already.
    if (lock_ >= 0) {
        if (stillNamed(lock_, lockPath_)) ::unlink(lockPath_.c_str());
        ::close(lock_);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    if (guard_ >= 0) ::close(guard_);
}

bool PtyPort::claim(const std::string& link, std::string& error) {
    const fs::path named(link);
    const std::string path = (named.parent_path() / ("." + named.filename().string() + ".lock")).string();
    // An emulator that has ended leaves its claim to its watcher for the
    // moment the watcher takes to remove the link: that is waited for.
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (!stillNamed(fd, path)) { // its last holder removed it meanwhile
                ::close(fd);
                continue;
            }
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
                error = "cannot write " + path + ": " + std::strerror(errno);
                ::close(fd);
                return false;
            }
            lock_ = fd;
            lockPath_ = path;
            return true;
        }
        if (errno != EWOULDBLOCK) { // a file system without locks: serve unguarded
            ::close(fd);
            return true;
        }
        char text[24] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        ::close(fd);
        const long holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        const bool alive = holder > 0 && (::kill(pid_t(holder), 0) == 0 || errno == EPERM);
        if (alive || attempt >= 200) {
            error = link + " is the link of a running emulator" +
                    (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                    "; end that one first, or give this one another port";
            return false;
        }
        ::usleep(10000);
    }
}

bool PtyPort::open(const std::string& portDir, const std::string& portName, std::string& error) {
    if (portName.empty() || portName.find('/') != std::string::npos || portName == "." || portName == "..") {
        error = "invalid port name: " + portName;
        return false;
    }
    std::error_code ec;
    fs::create_directories(portDir, ec);
    const fs::path link = fs::path(portDir) / portName;
    if (fs::exists(fs::symlink_status(link, ec)) && !fs::is_symlink(fs::symlink_status(link, ec))) {
        error = link.string() + " exists and is not a symbolic link";
        return false;
    }
    if (!claim(link.string(), error)) return false;
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ::ptsname(master_);
    if (!name) {
        error = "cannot name the pseudo-terminal";
        return false;
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = "cannot open " + slavePath_ + ": " + std::strerror(errno);
        return false;
    }
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    // The new link is made beside the old one and renamed over it: the name
    // never lacks a link, nor names a device twice.
    const std::string temporary = link.string() + ".new-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(slavePath_.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), link.c_str()) != 0) {
        error = "cannot create " + link.string() + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    linkPath_ = link.string();
    return true;
}

void PtyPort::fillQueue() {
    ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
    static const uint8_t filler[4096] = {};
    // Full once there is no room even after the kernel moved what it could.
    for (pollfd room{slave_, POLLOUT, 0}; ::poll(&room, 1, 50) > 0;)
        for (size_t chunk : {sizeof filler, size_t(1)})
            while (::write(slave_, filler, chunk) > 0) {
            }
}

void PtyPort::drainQueue() {
    uint8_t buf[4096];
    for (pollfd more{master_, POLLIN, 0}; ::poll(&more, 1, 20) > 0;)
        if (::read(master_, buf, sizeof buf) <= 0) break;
}

bool PtyPort::guardLink(std::string& error) {
    if (linkPath_.empty() || guard_ >= 0) return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot watch the port link: ") + std::strerror(errno);
        return false;
    }
    const std::string link = linkPath_, slave = slavePath_, lockPath = lockPath_;
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot watch the port link: ") + std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        // The watcher: outlives the server by the moment it takes to see the
        // pipe close, whatever ended the server. It keeps the slave open so
        // that the device cannot go to another program before the link is
        // gone, and the claim on the link (the same open lock) till then.
        ::setpgid(0, 0);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            ::signal(sig, SIG_IGN);
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            if (null >= 0 && fd != ends[0] && fd != slave_ && fd != lock_) ::dup2(null, fd);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ends[0] && fd != slave_ && fd != lock_) ::close(fd);
        char c;
        while (::read(ends[0], &c, 1) < 0 && errno == EINTR) {
        }
        char target[4096];
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
        if (n >= 0 && size_t(n) == slave.size() && slave.compare(0, slave.size(), target, size_t(n)) == 0)
            ::unlink(link.c_str());
        if (lock_ >= 0 && stillNamed(lock_, lockPath)) ::unlink(lockPath.c_str());
        ::_exit(0);
    }
    ::close(ends[0]);
    guard_ = ends[1];
    return true;
}

uint64_t RunPacer::budget(const EmulatorTarget& target, uint64_t nowMs, uint64_t maxSlice) {
    if (run_ != target.runCount()) {
        run_ = target.runCount();
        startMs_ = nowMs;
        startCycles_ = target.cpu().cycles;
    }
    // cycles per millisecond = clock / 12 / 1000
    uint64_t due = (nowMs - startMs_) * target.clockHz() / 12000;
    uint64_t done = target.cpu().cycles - startCycles_;
    return due > done ? std::min(due - done, maxSlice) : 0;
}

std::string applyControl(EmulatorTarget& target, const std::string& line, bool& quit) {
    std::istringstream in(line);
    std::string cmd, arg;
    in >> cmd;
    std::getline(in >> std::ws, arg);
    Faults& f = target.faults();
    int n = 0;
    auto counted = [&](int& field) {
        if (!parseCount(arg, n)) return std::string("error bad count: ") + arg;
        field = n;
        return std::string("ok");
    };
    if (cmd == "silence") return counted(f.silence);
    if (cmd == "bad-checksum") return counted(f.badChecksum);
    if (cmd == "wrong-echo") return counted(f.wrongEcho);
    if (cmd == "short-frame") return counted(f.shortFrame);
    if (cmd == "busy") return counted(f.busyPolls);
    if (cmd == "late") return counted(f.late);
    if (cmd == "release") {
        target.releaseLate();
        return "ok";
    }
    if (cmd == "stall") {
        if (arg != "on" && arg != "off") return "error expected on or off";
        f.stalled = arg == "on";
        return "ok";
    }
    if (cmd == "bit5" || cmd == "bit6") {
        if (arg != "on" && arg != "off") return "error expected on or off";
        (cmd == "bit5" ? f.earlierProtocol : f.suppressed) = arg == "on";
        return "ok";
    }
    if (cmd == "serial") {
        if (arg.empty() || arg.size() > 63) return "error serial number must have 1 to 63 characters";
        target.identity().serial = arg;
        return "ok";
    }
    if (cmd == "message") {
        if (!parseCount(arg, n) || n > 255) return "error bad message number";
        target.postMessage(uint8_t(n));
        return "ok";
    }
    if (cmd == "power-down") {
        if (arg != "on" && arg != "off") return "error expected on or off";
        target.setPowerDown(arg == "on");
        return "ok";
    }
    if (cmd == "target-reset") {
        target.targetReset();
        return "ok";
    }
    if (cmd == "reinit") {
        target.reinitialised();
        return "ok";
    }
    if (cmd == "state") {
        char buf[64];
        std::snprintf(buf, sizeof buf, "state=%d pc=%04X running=%d tx=", int(target.state()),
                      target.cpu().pc, target.running() ? 1 : 0);
        std::string s = buf;
        const std::string& tx = target.cpu().transmitted;
        // The last 256 bytes sent, so that the answer stays one short line.
        for (unsigned char c : tx.substr(tx.size() > 256 ? tx.size() - 256 : 0)) {
            std::snprintf(buf, sizeof buf, "%02X", c);
            s += buf;
        }
        return s;
    }
    if (cmd == "quit") {
        quit = true;
        return "ok";
    }
    return "error unknown command: " + cmd;
}

int serve(EmulatorTarget& target, PtyPort& port, int controlFd, std::FILE* out, std::FILE* requestLog,
          const std::atomic<bool>& stop, bool realTime) {
    FrameReader reader;
    RunPacer pacer;
    std::string control;
    bool quit = false;
    bool congested = false; // the last reply could not go out: nobody reads the port
    bool stalled = false;
    uint8_t buf[4096];
    while (!quit && !stop) {
        // A stalled port is not looked at (a negative descriptor is left out).
        pollfd fds[2] = {{stalled ? -1 : port.master(), POLLIN, 0}, {controlFd, POLLIN, 0}};
        nfds_t nfds = controlFd >= 0 ? 2 : 1;
        uint64_t budget = kSliceCycles;
        int timeout = 50;
        if (target.running()) {
            budget = realTime ? pacer.budget(target, nowMs(), kSliceCycles) : kSliceCycles;
            timeout = budget > 0 ? 0 : 1;
        }
        int ready = ::poll(fds, nfds, timeout);
        if (ready < 0 && errno != EINTR) return 1;
        uint64_t now = nowMs();
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            ssize_t n = ::read(port.master(), buf, sizeof buf);
            if (n > 0) reader.feed({buf, size_t(n)}, now);
        }
        reader.expire(now);
        while (auto r = reader.next()) {
            std::vector<uint8_t> reply = target.handle(*r);
            // Once a reply was given up, later ones wait for no room until one goes out again.
            if (!reply.empty())
                congested = !writeAll(port.master(), reply.data(), reply.size(), congested ? 0 : 1000, stop);
        }
        if (requestLog && !target.log().empty()) {
            for (const std::string& line : target.log())
                std::fprintf(requestLog, "%s\n", line.c_str());
            std::fflush(requestLog);
        }
        // The lines are written out (or unwanted): a long session keeps no history in memory.
        target.clearLog();
        if (nfds == 2 && ready > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            ssize_t n = ::read(controlFd, buf, sizeof buf);
            if (n <= 0) {
                controlFd = -1; // control closed: keep serving the port
            } else {
                control.append(reinterpret_cast<char*>(buf), size_t(n));
                size_t eol;
                while ((eol = control.find('\n')) != std::string::npos) {
                    std::string line = control.substr(0, eol);
                    control.erase(0, eol + 1);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    if (line.empty()) continue;
                    const std::string answer = applyControl(target, line, quit);
                    // The port is as the command says before the answer says so.
                    if (stalled != target.faults().stalled) {
                        stalled = target.faults().stalled;
                        if (stalled) {
                            port.fillQueue();
                        } else {
                            port.drainQueue();
                            reader = FrameReader();
                        }
                    }
                    // Replies let go are on their way before the answer says so.
                    for (const std::vector<uint8_t>& reply : target.takeReleased())
                        congested =
                            !writeAll(port.master(), reply.data(), reply.size(), congested ? 0 : 1000, stop);
                    std::fprintf(out, "%s\n", answer.c_str());
                    std::fflush(out);
                }
            }
        }
        if (target.running() && budget > 0) target.service(budget);
        // What the program sent through its serial port is shown from its end
        // ("state"): a program that prints for hours keeps only its latest output.
        std::string& tx = target.cpu().transmitted;
        if (tx.size() > kTransmitKept * 16) tx.erase(0, tx.size() - kTransmitKept);
    }
    return 0;
}

} // namespace kiv::emu
