// What a person waits for on the main road: the program's start-up to the
// first paint of its main window (the real program, started 20 times), and a
// step command to updated panes with the driver talking to the emulator
// stand-in over a pseudo-terminal (200 steps).
#include <QApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "abi/CommandIds.h"
#include "driver/tests/PluginRig.h"
#include "shell/KivMainFrame.h"
#include "shell/KivoraApp.h"
#include "shell/ShellTiming.h"
#include "shell/tests/InProcessStart.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// The process id keeps runs side by side apart, and the shared parent folder lets main delete
// everything at once.
fs::path Scratch(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("kiv-road-bench-" + std::to_string(::getpid())) / name;
    fs::create_directories(dir);
    return dir;
}

// Starts kivora with KIVORA_TIMING=1 and returns the milliseconds until it
// prints its first paint, or a negative number when it did not.
double StartToFirstPaint(const std::string& kivora, const fs::path& home) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    // Taken before the fork, so the result includes creating the process and loading the program.
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    // The child's standard output becomes the pipe. If execl fails, _exit ends the child without
    // flushing stdio buffers copied from the parent; the pipe then closes with no line printed and
    // the caller gets -1.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("KIVORA_TIMING", "1", 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        ::setenv("KIVORA_COM_DIR", (home / "ports").c_str(), 1);
        ::execl(kivora.c_str(), kivora.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    double ms = -1;
    std::string line;
    char c;
    // Reading ends at the wanted line or at end of file. The latter can only come because the
    // parent has closed its own copy of the write end. Single-byte reads let the line be
    // recognised as soon as its newline arrives.
    while (::read(out[0], &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        // rfind with position 0 tests only the start of the line, so text after the prefix does
        // not matter.
        if (line.rfind("kivora-timing: first paint", 0) == 0) {
            ms = Ms(Clock::now() - start);
            break;
        }
        line.clear();
    }
    ::close(out[0]);
    ::kill(pid, SIGTERM);
    // The child is reaped before returning, so one start does not overlap the next.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    // Set in the process environment, so the kivora processes started below inherit it too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string bin = KIV_BENCH_BIN_DIR;
    ::setenv("KIV_BIN_DIR", bin.c_str(), 1);
    // Becomes 1 when a goal is missed or a measurement fails; a failed start-up part still lets
    // the step part run.
    int status = 0;

    // 1. Start-up to first paint, the real program.
    std::vector<double> starts;
    for (int i = 0; i < 20; ++i) {
        // A new home for each start keeps settings written by one run from affecting the next.
        const fs::path home = Scratch("start-" + std::to_string(i));
        for (const char* sub : {"config", "run", "ports"})
            fs::create_directories(home / sub);
        // The XDG rules require a runtime folder that only its owner can access.
        fs::permissions(home / "run", fs::perms::owner_all);
        const double ms = StartToFirstPaint(bin + "/kivora", home);
        if (ms < 0) {
            std::printf("kivora printed no first paint (start %d)\n", i + 1);
            status = 1;
            break;
        }
        starts.push_back(ms);
    }
    if (!starts.empty()) {
        const double median = Percentile(starts, 0.5);
        std::printf("start-up to first paint: median %.1f ms of %zu starts (goal under 1000 ms)\n", median,
                    starts.size());
        if (median >= 1000) status = 1;
    }

    // 2. Step command to updated panes over the pty.
    ::setenv("KIVORA_PROGRAM_DIR", Scratch("program").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", Scratch("config").c_str(), 1);
    // The environment is set before this point, so Qt and the application objects created below
    // already see the scratch folders.
    QApplication qt(argc, argv);
    for (const char* name : {"KivEnvironment.so", "Symparse.so"})
        fs::copy_file(fs::path(bin) / name, fs::path(kiv::ProgramDir()) / name,
                      fs::copy_options::overwrite_existing);
    std::string ports;
    kiv::driver::test::InstallPlugin(&ports);
    std::vector<double> steps;
    {
        // Declared before app, so it is destroyed after it: the application still has its peer
        // while it shuts down.
        kiv::driver::test::EmulatorOnPty emulator(ports);
        CKivoraApp app;
        if (app.InitInstance(InProcessOptions(true)) != CKivoraApp::Start::Running) {
            std::printf("the main window did not start\n");
            return 1;
        }
        CMainFrame* frame = app.Frame();
        // Drives the frame by hand, handling waiting events before each poll. Stopping the timer
        // afterwards keeps timed polls from mixing with the counted ones.
        auto poll = [&](int times) {
            for (int i = 0; i < times; ++i) {
                QCoreApplication::processEvents();
                frame->PollDriverState();
            }
            frame->KillTimer(CMainFrame::kPollTimer);
        };
        // Identification takes several polls, so the driver state is judged only after twenty
        // rounds.
        poll(20);
        if (!app.Host().State().hDriver || app.Host().State().bReidentify) {
            std::printf("the driver found no emulator on the pty\n");
            return 1;
        }
        // LOOP: INC A ; INC R0 ; SJMP LOOP: every step changes what the panes show.
        std::uint8_t program[] = {0x04, 0x08, 0x80, 0xFC}, valid[4] = {};
        // The block points at the local arrays program and valid, which must stay alive until the
        // export call returns.
        _DriverCallBlock write{4, 0x0000, 0, program, valid};
        app.Host().CallDriverExport("Write_Code", &write);
        frame->PaneAt(DOCKBAR_REGISTER)->ShowPane(true, false);
        // The reset follows the code write, and three polls let its effects settle before the
        // first timed step.
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, ID_DEBUG_RESET, 0);
        poll(3);
        for (int i = 0; i < 200; ++i) {
            // Read before the command is sent, because a refresh may already happen inside
            // SendMessage and would otherwise go unnoticed.
            const std::uint64_t before = kiv::shell::RefreshesDone();
            const auto t0 = Clock::now();
            SendMessage(frame->GetSafeHwnd(), WM_COMMAND, ID_DEBUG_STEP, 0);
            // The limit is 1000 rounds, not a length of time; the loop ends as soon as the refresh
            // counter moves.
            for (int n = 0; n < 1000 && kiv::shell::RefreshesDone() == before; ++n) {
                QCoreApplication::processEvents();
                frame->PollDriverState();
            }
            frame->KillTimer(CMainFrame::kPollTimer);
            // Tells a refresh from a loop that ran out. A step without a refresh adds no sample
            // and ends the series, so the figures cover completed steps only.
            if (kiv::shell::RefreshesDone() == before) {
                std::printf("step %d: the panes were not refreshed\n", i + 1);
                status = 1;
                break;
            }
            steps.push_back(Ms(Clock::now() - t0));
        }
        frame->close();
        app.ExitInstance();
    }
    if (!steps.empty()) {
        // Only the median decides the exit status; the 95th percentile is just printed.
        const double median = Percentile(steps, 0.5), p95 = Percentile(steps, 0.95);
        std::printf("step command to updated panes over the pty: median %.2f ms, 95th percentile %.2f ms "
                    "of %zu steps (goal under 50 ms)\n",
                    median, p95, steps.size());
        if (median >= 50) status = 1;
    }
    std::printf("no peer measures a GUI step: s51 has no window, so these times have no outside "
                "comparison\n");
    // The error code keeps a failed clean-up from throwing or changing the result. By now the
    // block above has ended, so the application and the emulator object are gone before their
    // folders are deleted.
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("kiv-road-bench-" + std::to_string(::getpid())), ec);
    return status;
}
