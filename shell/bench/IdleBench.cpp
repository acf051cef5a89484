// What an open but idle IDE costs the machine: kivora on the example project
// with kiv-emulator on its pseudo-terminal, the 10-ms status poll running,
// nobody at the keys. Prints the processor time each program takes per second
// of wall time, beside the floor: a loop making the same two round trips
// every 10 ms over a pseudo-terminal to a peer that echoes, in the fewest
// calls (a periodic timer, then a write and one read with a deadline per
// trip), and a loop that only wakes every 10 ms, all run over the same
// interval so that all see the same machine. Where the floor is above the
// goal no program making those round trips can meet it on this machine.
//
//   kiv_bench_idle [seconds]   (default 30; the interval measured after start-up)
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoalMsPerSecond = 5;

// Processor time of every thread of pid so far, in nanoseconds (-1 when gone).
long long CpuNs(pid_t pid) {
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code ec;
    long long total = 0;
    bool any = false;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "schedstat");
        long long onCpu = 0;
        if (in >> onCpu) {
            total += onCpu;
            any = true;
        }
    }
    return any ? total : -1;
}

// Read calls pid has made so far (the emulator's: one or more per request).
long long ReadCalls(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (in >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    for (const std::string& e : env)
        ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The floor: trips 12-byte round trips every 10 ms to an echoing peer on a
// pseudo-terminal, started with Start and measured until Finish (processor
// time of the loop's own thread per second of wall time).
class BareLink {
  public:
    explicit BareLink(int trips) : trips_(trips) {}
    bool Start() {
        int master = -1;
        if (::openpty(&master, &slave_, nullptr, nullptr, nullptr) != 0) return false;
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        // A read returns what has come, or nothing after 100 ms.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
        ::tcsetattr(slave_, TCSANOW, &raw);
        peer_ = ::fork();
        if (peer_ == 0) {
            ::close(slave_);
            char buffer[256];
            for (;;) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) ::_exit(0);
                if (::write(master, buffer, size_t(n)) != n) ::_exit(0);
            }
        }
        ::close(master);
        tick_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        const itimerspec period{{0, 10'000'000}, {0, 10'000'000}};
        if (peer_ < 0 || tick_ < 0 || ::timerfd_settime(tick_, 0, &period, nullptr) != 0) return false;
        loop_ = std::thread([this] { Run(); });
        return true;
    }
    double Finish() {
        stop_ = true;
        if (loop_.joinable()) loop_.join();
        if (tick_ >= 0) ::close(tick_);
        if (slave_ >= 0) ::close(slave_);
        if (peer_ > 0) {
            ::kill(peer_, SIGKILL);
            ::waitpid(peer_, nullptr, 0);
        }
        return wall_ > 0 ? cpuMs_ / wall_ : -1;
    }

  private:
    static double ThreadCpuMs() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    void Run() {
        const double c0 = ThreadCpuMs();
        const auto t0 = Clock::now();
        while (!stop_) {
            std::uint64_t expirations = 0;
            if (::read(tick_, &expirations, sizeof expirations) != ssize_t(sizeof expirations)) break;
            for (int k = 0; k < trips_; ++k) {
                const char request[12] = "0123456789a";
                if (::write(slave_, request, sizeof request) != ssize_t(sizeof request)) return;
                char reply[256];
                for (std::size_t got = 0; got < sizeof request;) {
                    const ssize_t n = ::read(slave_, reply, sizeof reply);
                    if (n <= 0) break;
                    got += std::size_t(n);
                }
            }
        }
        cpuMs_ = ThreadCpuMs() - c0;
        wall_ = std::chrono::duration<double>(Clock::now() - t0).count();
    }

    const int trips_;
    int slave_ = -1, tick_ = -1;
    pid_t peer_ = -1;
    std::thread loop_;
    std::atomic<bool> stop_{false};
    double cpuMs_ = 0, wall_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 30.0;
    const fs::path bin = KIV_BENCH_BIN_DIR;
    // A program folder of its own (links to the built files), so the known
    // projects and the staged driver of these runs stay out of the build's.
    const fs::path home = fs::path(KIV_BENCH_BIN_DIR).parent_path() / "idle-bench";
    std::error_code ec;
    fs::remove_all(home, ec);
    const fs::path program = home / "program", ports = home / "ports", example = home / "example";
    for (const fs::path& dir : {program, ports, example, home / "config", home / "data", home / "run"})
        fs::create_directories(dir);
    fs::permissions(home / "run", fs::perms::owner_all);
    for (const auto& entry : fs::directory_iterator(bin))
        if (entry.path().filename() != "Projects.log")
            fs::create_symlink(entry.path(), program / entry.path().filename());
    fs::copy(fs::path(KIV_BENCH_SOURCE_DIR) / "examples" / "blink", example, fs::copy_options::recursive);

    const pid_t emulator =
        Spawn({(bin / "kiv-emulator").string(), "--port-dir", ports.string(), "--port", "Com3"}, {},
              home / "emulator.out");
    for (int i = 0; i < 500 && !fs::exists(ports / "Com3"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(ports / "Com3")) {
        std::printf("kiv-emulator made no port link:\n%s", ReadFile(home / "emulator.out").c_str());
        Stop(emulator);
        return 1;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const pid_t kivora =
        Spawn({(bin / "kivora").string(), (example / "BLINK.kpf").string()},
              {"KIVORA_PROGRAM_DIR=" + program.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
               "XDG_DATA_HOME=" + (home / "data").string(), "XDG_RUNTIME_DIR=" + (home / "run").string(),
               "KIVORA_COM_DIR=" + ports.string(),
               std::string("QT_QPA_PLATFORM=") + (platform ? platform : "offscreen")},
              home / "kivora.out");

    // Start-up and the emulator's identification are not idle: measure after them.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    BareLink floor(2), wakeOnly(0);
    const bool floorRuns = floor.Start() && wakeOnly.Start();
    const long long k0 = CpuNs(kivora), e0 = CpuNs(emulator), r0 = ReadCalls(emulator);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long k1 = CpuNs(kivora), e1 = CpuNs(emulator), r1 = ReadCalls(emulator);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double floorMs = floor.Finish(), wakeMs = wakeOnly.Finish();
    const double bare = floorRuns ? floorMs : -1;
    Stop(kivora);
    Stop(emulator);
    if (k0 < 0 || k1 < 0 || e1 < 0) {
        std::printf("kivora or kiv-emulator ended early:\n%s%s", ReadFile(home / "kivora.out").c_str(),
                    ReadFile(home / "emulator.out").c_str());
        return 1;
    }
    const double kivoraMs = double(k1 - k0) / 1e6 / wall, emulatorMs = double(e1 - e0) / 1e6 / wall;
    const double reads = double(r1 - r0) / wall;
    // Two requests a poll: without them the link was never up and nothing was measured.
    if (reads < 50) {
        std::printf("the emulator answered no polls (%.0f reads a second):\n%s", reads,
                    ReadFile(home / "kivora.out").c_str());
        return 1;
    }
    std::printf("kivora idle on the example, emulator connected: %.1f ms of processor time a second "
                "over %.0f s (goal at most %.0f)\n",
                kivoraMs, wall, kGoalMsPerSecond);
    std::printf("  the floor, two round trips every 10 ms in the fewest calls: %.1f ms a second on this "
                "machine in the same interval (kivora %.1f times that)\n",
                bare, bare > 0 ? kivoraMs / bare : 0.0);
    std::printf("  a loop that only wakes every 10 ms: %.1f ms a second\n", floorRuns ? wakeMs : -1);
    if (bare > kGoalMsPerSecond)
        std::printf("  this machine cannot show the goal: the floor alone is above it\n");
    std::printf("  kiv-emulator %.1f ms a second, %.0f link reads a second\n", emulatorMs, reads);
    fs::remove_all(home, ec);
    return kivoraMs <= kGoalMsPerSecond ? 0 : 1;
}
