#include "platform/core/Process.h"

#include "platform/core/tests/ChildProgram.h"
#include "platform/testing/TestSupport.h"

#include <climits>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kiv;
using kiv::test::kChild;
using kiv::test::ReadFile;
using kiv::test::RealPath;
using kiv::test::TempDir;

TEST(Process, ArgumentsReachTheProgramUntouchedInTheSystemsSpelling) {
    TempDir dir;
    ProcessOptions o;
    o.program = kChild;
    // GBK 中 reaches the program as the system spells it (UTF-8).
    o.args = {"args", "a b", "$HOME", "*", "\"q\"", ";ls", "", "\xd6\xd0"};
    o.outputPath = dir / "out.txt";
    ProcessResult r = RunProcess(o);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "[a b]\n[$HOME]\n[*]\n[\"q\"]\n[;ls]\n[]\n[\xe4\xb8\xad]\n");

    // A folder and a variable given in GBK too; the output file is named in GBK.
    const std::string folder = dir / "\xe9\xa1\xb9\xe7\x9b\xae"; // 项目, as the system names it
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    o.workDir = dir.path() + "/\xcf\xee\xc4\xbf"; // 项目 in GBK
    o.args = {"cwd", "env", "KIV_GBK"};
    o.env = {{"KIV_GBK", "\xd6\xd0"}};
    o.outputPath = o.workDir + "/\xca\xe4\xb3\xf6.txt"; // 输出.txt
    r = RunProcess(o);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(ReadFile(folder + "/\xe8\xbe\x93\xe5\x87\xba.txt"), RealPath(folder) + "\n\xe4\xb8\xad\n");

    // Bytes that are no GBK text start nothing.
    o.args = {"args", "\x81"};
    r = RunProcess(o);
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.error.find("not a GBK text"), std::string::npos) << r.error;
}

TEST(Process, FolderEnvironmentInputAndDescriptors) {
    TempDir dir;
    // A descriptor we leave inheritable must still not reach the child.
    int leaky = open((dir / "leak").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(leaky, 0);
    setenv("KIV_PARENT_ONLY", "parent", 1);
    ProcessOptions o;
    o.program = kChild;
    o.args = {"cwd",   "env", "KIV_EXTRA", "env", "KIV_PARENT_ONLY", "env", "KIV_GONE",
              "stdin", "fds", "exit",      "3"};
    o.workDir = dir.path();
    o.env = {{"KIV_EXTRA", "extra value"}, {"KIV_GONE", "x"}};
    o.unsetEnv = {"KIV_GONE"};
    o.outputPath = dir / "out.txt";
    ProcessResult r = RunProcess(o);
    close(leaky);
    unsetenv("KIV_PARENT_ONLY");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(ReadFile(dir / "out.txt"), RealPath(dir.path()) + "\nextra value\nparent\n<unset>\nstdin 0\n");

    o.clearEnv = true;
    o.env = {};
    o.args = {"env", "KIV_EXTRA", "env", "PATH"};
    r = RunProcess(o);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "<unset>\n<unset>\n");
}

TEST(Process, OutputAppendsOrTruncatesAndTakesStderr) {
    TempDir dir;
    const std::string out = dir / "OutPut.rpt";
    kiv::test::WriteFile(out, "before\n");
    ProcessOptions o;
    o.program = kChild;
    o.args = {"out", "one", "err", "two", "out", "three"};
    o.outputPath = out;
    o.appendOutput = true;
    ASSERT_TRUE(RunProcess(o).started);
    EXPECT_EQ(ReadFile(out), "before\none\ntwo\nthree\n");
    o.appendOutput = false;
    o.args = {"out", "fresh"};
    ASSERT_TRUE(RunProcess(o).started);
    EXPECT_EQ(ReadFile(out), "fresh\n");
}

TEST(Process, TimeOutKillsTheProgram) {
    ManualClock clock; // time passes only as the waiter sleeps on it
    ProcessOptions o;
    o.program = kChild;
    o.args = {"sleep", "60000"};
    auto start = MonotonicMs();
    ProcessResult r = RunProcess(o, 1000, clock);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_GE(clock.NowMs(), 1000u);
    EXPECT_LT(MonotonicMs() - start, 20000u);

    // A program that ends in time is not touched.
    o.args = {"exit", "0"};
    r = RunProcess(o, 60000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.exited);
}

// With SIGCHLD ignored the kernel reaps the child itself: its exit status is
// lost and must not be taken for a success.
TEST(Process, LostExitStatusIsNoSuccess) {
    auto old = std::signal(SIGCHLD, SIG_IGN);
    ProcessOptions o;
    o.program = kChild;
    o.args = {"exit", "0"};
    ProcessResult plain = RunProcess(o);
    ProcessResult timed = RunProcess(o, 60000);
    std::signal(SIGCHLD, old);
    for (const auto& r : {plain, timed}) {
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.exited);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_FALSE(r.error.empty());
    }
}

// A program's own children are in its process group and go with it.
TEST(Process, TimeOutKillsTheChildrenOfTheProgramToo) {
    TempDir dir;
    ProcessOptions o;
    o.program = kChild;
    o.args = {"fork", "sleep", "60000"};
    o.outputPath = dir / "out.txt";
    Process p;
    ASSERT_TRUE(p.Start(o));
    int grandchild = 0;
    for (auto start = MonotonicMs(); grandchild == 0 && MonotonicMs() - start < 10000;)
        std::sscanf(ReadFile(dir / "out.txt").c_str(), "pid %d", &grandchild);
    ASSERT_GT(grandchild, 0);
    ManualClock clock;
    ProcessResult r = p.Wait(1000, clock);
    EXPECT_TRUE(r.timedOut);
    // Gone, or dead and waiting for its new parent to reap it.
    auto state = [&] {
        std::ifstream in("/proc/" + std::to_string(grandchild) + "/stat");
        std::string stat;
        std::getline(in, stat);
        auto close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? 'X' : stat[close + 2];
    };
    char s = state();
    for (auto start = MonotonicMs(); s != 'X' && s != 'Z' && MonotonicMs() - start < 10000;)
        s = state();
    EXPECT_TRUE(s == 'X' || s == 'Z') << "state " << s;
}

// A stop request kills the program with its process group.
TEST(Process, StopRequestKillsTheProgramAndItsChildren) {
    TempDir dir;
    ProcessOptions o;
    o.program = kChild;
    o.args = {"fork", "sleep", "60000"};
    o.outputPath = dir / "out.txt";
    Process p;
    ASSERT_TRUE(p.Start(o));
    int grandchild = 0;
    ManualClock clock;
    ProcessResult r = p.Wait(std::nullopt, clock, [&] {
        if (grandchild == 0) std::sscanf(ReadFile(dir / "out.txt").c_str(), "pid %d", &grandchild);
        return grandchild > 0;
    });
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, SIGKILL);
    ASSERT_GT(grandchild, 0);
    auto state = [&] {
        std::ifstream in("/proc/" + std::to_string(grandchild) + "/stat");
        std::string stat;
        std::getline(in, stat);
        auto close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? 'X' : stat[close + 2];
    };
    char s = state();
    for (auto start = MonotonicMs(); s != 'X' && s != 'Z' && MonotonicMs() - start < 10000;)
        s = state();
    EXPECT_TRUE(s == 'X' || s == 'Z') << "state " << s;

    // A program that ends by itself is not touched.
    o.args = {"exit", "3"};
    ASSERT_TRUE(p.Start(o));
    r = p.Wait(std::nullopt, clock, [] { return false; });
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 3);
}

TEST(Process, StartFailuresAreReported) {
    TempDir dir;
    kiv::test::WriteFile(dir / "plain.txt", "not a program");
    struct Case {
        std::string program;
        std::string workDir;
        std::string outputPath;
        std::string errorPart;
    } cases[] = {
        {dir / "missing", "", "", "no such file"},
        {dir / "plain.txt", "", "", "not an executable"},
        {"kiv-no-such-program-anywhere", "", "", "Cannot find"},
        {kChild, dir / "no-folder", "", "no such folder"},
        {kChild, "", dir / "no-folder/out.txt", "out.txt"},
        {"", "", "", "No program"},
    };
    for (const auto& c : cases) {
        ProcessOptions o;
        o.program = c.program;
        o.workDir = c.workDir;
        o.outputPath = c.outputPath;
        ProcessResult r = RunProcess(o);
        EXPECT_FALSE(r.started) << c.program;
        EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    }
}

TEST(Process, ProgramLookup) {
    TempDir dir;
    ASSERT_EQ(symlink(kChild.c_str(), (dir / "tool").c_str()), 0);
    EXPECT_EQ(FindOnPath("tool", "/nonexistent::" + dir.path()), dir / "tool");
    EXPECT_EQ(FindOnPath("tool", ""), std::nullopt);
    EXPECT_EQ(FindOnPath("a/tool", dir.path()), std::nullopt);

    // A relative program counts from the working folder.
    ProcessOptions o;
    o.program = "./tool";
    o.workDir = dir.path();
    o.args = {"exit", "4"};
    EXPECT_EQ(RunProcess(o).exitCode, 4);
    // A bare name is looked up on the child's PATH.
    o.program = "tool";
    o.env = {{"PATH", dir.path()}};
    EXPECT_EQ(RunProcess(o).exitCode, 4);
}
