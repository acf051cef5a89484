// The script behind `./kiv run` (examples/run.sh) with a stand-in for the IDE:
// however the script ends, a kill -9 included, its emulator ends and the port
// link goes with it; a signal to the script alone ends the IDE too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Calls done() every 10 ms for up to ten seconds; true once it answers true.
bool Within10s(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The emulator this test's script started: the one serving ports.
pid_t EmulatorServing(const std::string& ports) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end between the listing and the read.
        std::string args = kiv::test::ReadFileIfThere(e.path() / "cmdline");
        std::replace(args.begin(), args.end(), '\0', ' ');
        if (args.find("kiv-emulator --port-dir " + ports + " ") != std::string::npos) return std::stoi(name);
    }
    return -1;
}

TEST(ExampleRun, TheEmulatorAndItsLinkEndWithTheScript) {
    const std::string source = kiv::test::EnvOrEmpty("KIV_SOURCE_DIR");
    const std::string emulator = kiv::test::FindBuiltProgram("kiv-emulator");
    if (source.empty() || emulator.empty()) GTEST_SKIP() << "no source folder or no kiv-emulator";
    kiv::test::TempDir dir;
    const std::string out = dir / "out";
    fs::create_directories(out + "/bin");
    fs::create_symlink(emulator, out + "/bin/kiv-emulator");
    // The IDE: says who it is and what it was asked to open, then waits to be
    // ended. It never writes a list of known projects, so each run is told to
    // open the example.
    kiv::test::WriteFile(out + "/bin/kivora",
                         "#!/bin/sh\necho $$ \"$@\" > \"$KIVTEST_IDE\"\nexec sleep 60\n");
    fs::permissions(out + "/bin/kivora", fs::perms::owner_all);
    const std::string idFile = dir / "ide.pid";
    const fs::path link = out + "/ports/Com3";

    std::error_code ec;
    auto linkGone = [&] { return Within10s([&] { return !fs::exists(fs::symlink_status(link, ec)); }); };
    const std::string other = dir / "other-device";
    struct Case {
        const char* what;
        std::function<void(pid_t group, pid_t ide)> end;
        bool otherLink = false; // another run's link is in place at the end
    } cases[] = {
        {"the IDE ends", [](pid_t, pid_t ide) { ::kill(ide, SIGTERM); }},
        {"Ctrl+C", [](pid_t group, pid_t) { ::kill(-group, SIGINT); }},
        {"the terminal closes", [](pid_t group, pid_t) { ::kill(-group, SIGHUP); }},
        {"the script alone is told to end",
         [](pid_t script, pid_t ide) {
             ::kill(script, SIGTERM);
             EXPECT_TRUE(Within10s([&] { return ::kill(ide, 0) != 0; })) << "the IDE outlived its script";
         }},
        {"the emulator is killed first",
         [&](pid_t, pid_t ide) {
             const pid_t emu = EmulatorServing(out + "/ports");
             ASSERT_GT(emu, 0);
             ::kill(emu, SIGKILL);
             EXPECT_TRUE(linkGone()) << "the link outlived the emulator while the IDE ran";
             ::kill(ide, SIGTERM);
         }},
        {"the script is killed outright",
         [&](pid_t script, pid_t ide) {
             ::kill(script, SIGKILL);
             EXPECT_TRUE(Within10s([&] { return EmulatorServing(out + "/ports") < 0; }))
                 << "the emulator outlived its script";
             if (const pid_t left = EmulatorServing(out + "/ports"); left > 0) ::kill(left, SIGTERM);
             ::kill(ide, SIGTERM);
         }},
        {"another run took the link over",
         [&](pid_t, pid_t ide) {
             fs::create_symlink(other, link.string() + ".other");
             fs::rename(link.string() + ".other", link);
             ::kill(ide, SIGTERM);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(idFile);
        std::vector<std::string> env = {"DISPLAY=:kivtest", "KIVTEST_IDE=" + idFile};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string bash = "bash", script = source + "/examples/run.sh", outArg = out;
        char* argv[] = {bash.data(), script.data(), outArg.data(), nullptr};
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, (dir / "script.log").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawnp(&pid, "bash", &files, &attr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);

        pid_t ide = 0;
        std::string opened;
        const bool started = Within10s([&] {
            std::ifstream in(idFile);
            return in >> ide >> opened && ide > 0 && fs::is_symlink(link);
        });
        EXPECT_EQ(opened, out + "/example/BLINK.kpf");
        if (started) c.end(pid, ide);
        int status = 0;
        const bool ended = Within10s([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(started) << kiv::test::ReadFile(dir / "script.log");
        EXPECT_TRUE(ended) << kiv::test::ReadFile(dir / "script.log");
        if (c.otherLink) {
            EXPECT_EQ(fs::read_symlink(link, ec).string(), other) << "another run's link was removed";
            fs::remove(link);
        } else {
            EXPECT_TRUE(linkGone()) << "the link outlived the script";
        }
    }
}

} // namespace
