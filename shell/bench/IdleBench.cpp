// What an open but idle IDE costs the machine: kivora on the example project
// with kiv-emulator on its pseudo-terminal, the 10-ms status poll running,
// nobody at the keys. Prints the processor time each program takes per second
// of wall time, beside the bare link: a loop making the same two round trips
// every 10 ms over a pseudo-terminal to a peer that echoes, which is what the
// poll cannot do for less on this machine now.
//
//   kiv_bench_idle [seconds]   (default 10; the interval measured after start-up)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// The bare link: two 12-byte round trips every 10 ms to an echoing peer on a
// pseudo-terminal, for seconds; this process's processor time per second.
double BareLinkMsPerSecond(double seconds) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    const pid_t peer = ::fork();
    if (peer == 0) {
        ::close(slave);
        char buffer[256];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) ::_exit(0);
            if (::write(master, buffer, size_t(n)) != n) ::_exit(0);
        }
    }
    ::close(master);
    ::fcntl(slave, F_SETFL, O_NONBLOCK);
    auto cpuMs = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    const double c0 = cpuMs();
    const auto t0 = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
        ::poll(nullptr, 0, 10);
        for (int k = 0; k < 2; ++k) {
            const char request[12] = "0123456789a";
            if (::write(slave, request, sizeof request) != ssize_t(sizeof request)) break;
            pollfd p{slave, POLLIN, 0};
            ::poll(&p, 1, 100);
            char reply[256];
            (void)!::read(slave, reply, sizeof reply);
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double used = cpuMs() - c0;
    ::close(slave);
    ::kill(peer, SIGKILL);
    ::waitpid(peer, nullptr, 0);
    return used / wall;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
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
    const long long k0 = CpuNs(kivora), e0 = CpuNs(emulator), r0 = ReadCalls(emulator);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long k1 = CpuNs(kivora), e1 = CpuNs(emulator), r1 = ReadCalls(emulator);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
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
    const double bare = BareLinkMsPerSecond(std::min(seconds, 5.0));
    std::printf("kivora idle on the example, emulator connected: %.1f ms of processor time a second "
                "(goal at most %.0f)\n",
                kivoraMs, kGoalMsPerSecond);
    std::printf("  kiv-emulator %.1f ms a second, %.0f link reads a second; the bare link (two round trips "
                "every 10 ms) %.1f ms a second on this machine now\n",
                emulatorMs, reads, bare);
    fs::remove_all(home, ec);
    return kivoraMs <= kGoalMsPerSecond ? 0 : 1;
}
