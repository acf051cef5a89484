// kiv-emulator as a driver meets it: raw frames over its pseudo-terminal,
// faults injected through its control channel.
#include "emulator/EmulatorThread.h"
#include "emulator/LinkFrame.h"
#include "emulator/PtyServer.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// Runs the emulator as a child process or inside the test program and talks to it through the
// pseudo-terminal that a port link names. Request frames go out on the port and replies come back
// there, while faults and state queries travel as text lines on a separate control channel. The
// child-process tests read the device path from its output before they open the port or send a
// control command, since both kinds of answer share one stream. Tests that run the server on their
// own thread join it before they look at the target it was using.
extern char** environ;

using namespace kiv::emu;
namespace fs = std::filesystem;

namespace {

// Owns one child emulator: its process id, both pipe ends and the open port. Construction does not
// throw when the start fails, so a test checks started() first. The port is opened separately,
// because the link exists only once the child has set itself up.
class EmulatorProcess {
  public:
    explicit EmulatorProcess(const fs::path& dir) : dir_(dir) {
        const char* bin = std::getenv("KIV_BIN_DIR");
        std::string exe = std::string(bin ? bin : ".") + "/kiv-emulator";
        int in[2], out[2];
        // Close-on-exec keeps these pipe ends out of the children, including a second emulator
        // started while the first runs. The dup2 actions below make copies on 0 and 1 without that
        // flag, so just those survive the exec. On failure pid_ stays -1 and started() reports it.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::string portDir = (dir / "ports").string(), log = (dir / "requests.log").string();
        std::vector<std::string> args = {exe,    "--port-dir", portDir, "--port",   "Com7",  "--serial",
                                         "SN-1", "--log",      log,     "--device", "TQ38PX"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // posix_spawn needs a null-terminated array of mutable pointers. They point into the
        // strings of args, which must therefore stay unchanged until the call returns.
        argv.push_back(nullptr);
        // posix_spawn returns an error number instead of setting errno, and after a failure the id
        // is unspecified, so it is put back to -1.
        if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        // The child's ends are closed on this side by now. With no writer left here, reading
        // output_ reports end of file as soon as the child exits, and line() need not sit out its
        // time-out.
        control_ = in[1];
        output_ = out[0];
    }

    ~EmulatorProcess() {
        if (control_ >= 0) ::close(control_);
        if (output_ >= 0) ::close(output_);
        if (port_ >= 0) ::close(port_);
        // The id is checked because kill() with -1 would signal every process the user may signal.
        // After wait() it is -1, so a child already reaped is not signalled or waited for twice.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }

    // Returns the next output line without its newline. An empty result means time-out, end of
    // file, a read error or a line that was empty; callers that expect a refusal compare with "".
    std::string line(int timeoutMs = 3000) {
        // The deadline is fixed once, so output that trickles in without a newline cannot extend
        // the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            auto eol = pending_.find('\n');
            if (eol != std::string::npos) {
                std::string l = pending_.substr(0, eol);
                // Anything after the newline stays buffered: if one read brings "ok" and the start
                // of another line, the next call continues from that start.
                pending_.erase(0, eol + 1);
                return l;
            }
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count());
            if (left <= 0) return {};
            pollfd p{output_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) return {};
            char buf[512];
            ssize_t n = ::read(output_, buf, sizeof buf);
            if (n <= 0) return {};
            pending_.append(buf, size_t(n));
        }
    }

    // Sends one command and takes the next output line as its answer. The two are paired by order
    // alone, so the device path must have been read first and each answer must be consumed before
    // the next command.
    std::string control(const std::string& cmd) {
        std::string l = cmd + "\n";
        if (::write(control_, l.data(), l.size()) != ssize_t(l.size())) return {};
        return line();
    }

    bool openPort() {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. Raw
        // mode, set below, is needed because a terminal otherwise echoes input, translates
        // carriage returns and acts on control bytes such as 0x03, all of which would corrupt
        // binary frames.
        port_ = ::open((dir_ / "ports" / "Com7").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (port_ < 0) return false;
        termios tio{};
        ::tcgetattr(port_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(port_, TCSANOW, &tio);
        return true;
    }

    void sendRaw(const std::vector<uint8_t>& bytes) {
        // A failed ASSERT returns from this helper alone. ask() still goes on to receive(), and
        // the test is marked as failed.
        ASSERT_EQ(::write(port_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // Reads one reply: L + 2 bytes, or what arrived before the time-out.
    std::vector<uint8_t> receive(int timeoutMs = 1000) {
        std::vector<uint8_t> got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The first byte L fixes the whole size at L + 2, so an empty status reply with L = 6 ends
        // after 8 bytes and one with 64 data bytes, L = 70, after 72.
        while (got.empty() || got.size() < size_t(got[0]) + 2) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count());
            pollfd p{port_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
            uint8_t buf[256];
            // Reads the length byte alone, then no more than the rest of this reply, so bytes of a
            // following one stay in the terminal for the next call. The largest rest is 255 + 2 -
            // 1 = 256, exactly the buffer.
            size_t want = got.empty() ? 1 : size_t(got[0]) + 2 - got.size();
            ssize_t n = ::read(port_, buf, std::min(want, sizeof buf));
            // A read that yields nothing is not an error here; the loop tries again until the
            // deadline.
            if (n > 0) got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    // A reply together with the checksum of the request that caused it. The device repeats that
    // checksum in byte 1, which ties the answer to its question.
    struct Exchange {
        std::vector<uint8_t> reply;
        uint8_t checksum = 0;
        bool valid() const {
            // Eight bytes is a reply without data: seven bytes ahead of the data and the checksum
            // after it. The size test comes first, so the indexing behind it cannot run past a
            // short or missing reply.
            return reply.size() >= 8 && reply.size() == size_t(reply[0]) + 2 &&
                   std::accumulate(reply.begin(), reply.end(), 0u) % 256 == 0 && reply[1] == checksum;
        }
        // 0xFF stands in when no status byte arrived, so a comparison with an expected status such
        // as 0x02 fails instead of reading out of bounds.
        uint8_t status() const { return reply.size() > 2 ? reply[2] : 0xFF; }
        std::vector<uint8_t> data() const {
            // Drops the seven leading bytes and the final checksum: a 10-byte reply gives 2 data
            // bytes, an 8-byte one gives none.
            return reply.size() >= 8 ? std::vector<uint8_t>(reply.begin() + 7, reply.end() - 1)
                                     : std::vector<uint8_t>{};
        }
    };

    // One full round trip. For the read commands the payload is a single byte with the number of
    // bytes wanted; for writes it is the data itself. The request's last byte is its checksum,
    // kept for valid().
    Exchange ask(uint8_t code, uint8_t kind, uint32_t address, std::vector<uint8_t> payload = {},
                 int timeoutMs = 1000) {
        Request r;
        r.code = code;
        r.kind = kind;
        r.address = address;
        r.payload = std::move(payload);
        auto frame = encodeRequest(r);
        sendRaw(frame);
        return {receive(timeoutMs), frame.back()};
    }

    // Waits for the program to end; false when it was not running.
    bool wait(int& status) {
        // Blocks with no time-out, so call it when the child is certain to end. Clearing pid_
        // afterwards keeps the destructor off an id the system may have given to another process.
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return false;
        pid_ = -1;
        return true;
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Call this before wait(): afterwards pid_ is -1, which kill() takes as every process within
    // reach.
    void signal(int sig) const { ::kill(pid_, sig); }

  private:
    fs::path dir_;
    pid_t pid_ = -1;
    int control_ = -1, output_ = -1, port_ = -1;
    std::string pending_;
};

// Waits up to ten seconds (a loaded machine) for the link to go; true when it went.
bool linkGoes(const fs::path& link) {
    for (int i = 0; i < 1000; ++i) {
        std::error_code ec;
        // symlink_status looks at the link itself. A plain exists() follows it, and would call a
        // dangling link gone once the device behind it had closed. Polling is needed because a
        // killed process cannot clean up itself, so the removal may come after its exit has been
        // seen.
        if (!fs::exists(fs::symlink_status(link, ec))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(PtyLink, DownloadsRunsToABreakpointAndShowsInjectedFaultsOnTheWire) {
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    {
        EmulatorProcess emu(dir);
        ASSERT_TRUE(emu.started());
        std::string device = emu.line();
        // rfind with position 0 tests for a prefix. Reading this line also makes the test wait for
        // the emulator, so the link checks that follow do not race with its start.
        ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
        ASSERT_TRUE(fs::is_symlink(dir / "ports" / "Com7"));
        EXPECT_EQ(fs::read_symlink(dir / "ports" / "Com7").string(), device);
        ASSERT_TRUE(emu.openPort());

        auto status = emu.ask(0x00, 0x10, 0);
        ASSERT_TRUE(status.valid());
        // The low three bits of the status are the run state, 1 for running and 2 for stopped; the
        // higher bits are flags tested further down.
        EXPECT_EQ(status.status(), 0x02);

        // Download: MOV A,#5 / INC A / INC A / SJMP 0002, then read it back.
        std::vector<uint8_t> code = {0x74, 0x05, 0x04, 0x04, 0x80, 0xFC};
        EXPECT_TRUE(emu.ask(0x4A, 0, 0).valid()); // start of download
        // The reply to the write carries the written bytes. The closing jump, 80 FC at 0004, adds
        // -4 to the following address 0006 and lands on 0002, so the program loops until something
        // stops it.
        auto w = emu.ask(0x33, 0, 0x0000, code);
        ASSERT_TRUE(w.valid());
        EXPECT_EQ(w.data(), code);
        EXPECT_TRUE(emu.ask(0x4B, 0, 0).valid());
        EXPECT_EQ(emu.ask(0x23, 2, 0x0000, {6}).data(), code);

        // Internal RAM written and read.
        emu.ask(0x30, 0, 0x40, {0xDE, 0xAD});
        EXPECT_EQ(emu.ask(0x20, 2, 0x40, {2}).data(), (std::vector<uint8_t>{0xDE, 0xAD}));

        // Reset, breakpoint at 0003, run: the poll sees the stop and the PC.
        EXPECT_TRUE(emu.ask(0x46, 0, 0).valid());
        EXPECT_TRUE(emu.ask(0x35, 0, 0x0003, {0x01, 0xFE}).valid());
        auto run = emu.ask(0x40, 0, 0, {0x00, 0x00});
        ASSERT_TRUE(run.valid());
        int state = run.status() & 7;
        // The run reply may still say running, so the state is polled, at most 50 times, until it
        // changes.
        for (int i = 0; i < 50 && state == 1; ++i)
            state = emu.ask(0x00, 0x10, 0).status() & 7;
        EXPECT_EQ(state, 2);
        // The program counter comes low byte first: 03 00 is 0003. The stop comes before that
        // instruction runs, so the accumulator at E0 holds 5 plus the one INC at 0002, which is 6.
        EXPECT_EQ(emu.ask(0x24, 2, 0, {2}).data(), (std::vector<uint8_t>{0x03, 0x00}));
        EXPECT_EQ(emu.ask(0x21, 2, 0xE0, {1}).data(), std::vector<uint8_t>{0x06});

        // A running target keeps answering; the monitor command stops it.
        emu.ask(0x39, 0, 0, {0x02, 0x72});
        // The loop passes 0003 on every turn, so the run can stay in state 1 only while the
        // earlier breakpoint no longer stops it.
        EXPECT_EQ(emu.ask(0x40, 0, 0, {0x00, 0x00}).status() & 7, 1);
        EXPECT_EQ(emu.ask(0x00, 0x10, 0).status() & 7, 1);
        EXPECT_EQ(emu.control("state").rfind("state=1 ", 0), 0u);
        EXPECT_EQ(emu.ask(0x47, 0, 0).status() & 7, 2);

        // Faults, one request each.
        EXPECT_EQ(emu.control("silence 1"), "ok");
        // Silence is the expected result and always costs the full time-out, hence 300 ms instead
        // of the default second. The request after it shows that the count of 1 was used up.
        EXPECT_TRUE(emu.ask(0x00, 0x10, 0, {}, 300).reply.empty());
        EXPECT_TRUE(emu.ask(0x00, 0x10, 0).valid()) << "answers again after the silence";

        EXPECT_EQ(emu.control("bad-checksum 1"), "ok");
        auto bad = emu.ask(0x00, 0x10, 0);
        ASSERT_EQ(bad.reply.size(), 8u);
        // The frame keeps its full length and just the sum is off, so a reader has to notice this
        // fault by the checksum.
        EXPECT_NE(std::accumulate(bad.reply.begin(), bad.reply.end(), 0u) % 256, 0u);

        EXPECT_EQ(emu.control("wrong-echo 1"), "ok");
        auto echo = emu.ask(0x00, 0x10, 0);
        ASSERT_EQ(echo.reply.size(), 8u);
        // The opposite case: the sum is right and the echo is wrong, so the reply passes the
        // checksum test and fails only on being matched with its request.
        EXPECT_NE(echo.reply[1], echo.checksum);
        EXPECT_EQ(std::accumulate(echo.reply.begin(), echo.reply.end(), 0u) % 256, 0u);

        EXPECT_EQ(emu.control("short-frame 1"), "ok");
        auto shortReply = emu.ask(0x24, 2, 0, {2}, 300);
        ASSERT_FALSE(shortReply.reply.empty());
        // A reply with two data bytes has L = 8 and should be 10 bytes long. Two are held back, so
        // 8 arrive, which equals L, and receive() waits out its time-out for the rest.
        EXPECT_EQ(shortReply.reply.size(), size_t(shortReply.reply[0])) << "two bytes missing";

        EXPECT_EQ(emu.control("busy 2"), "ok");
        // The read that meets the fault reports busy and does not use up the count. The next two
        // polls do, and the third finds the flag clear.
        EXPECT_TRUE(emu.ask(0x24, 2, 0, {2}).status() & 0x08);
        EXPECT_TRUE(emu.ask(0x00, 0x08, 0).status() & 0x08);
        EXPECT_TRUE(emu.ask(0x00, 0x08, 0).status() & 0x08);
        EXPECT_FALSE(emu.ask(0x00, 0x08, 0).status() & 0x08);

        EXPECT_EQ(emu.control("bit5 on"), "ok");
        EXPECT_EQ(emu.control("bit6 on"), "ok");
        // 0x62 is 0x40 for bit 6, 0x20 for bit 5 and state 2, so the injected flags leave the
        // state bits alone.
        EXPECT_EQ(emu.ask(0x00, 0x10, 0).status(), 0x62);
        EXPECT_EQ(emu.control("bit5 off"), "ok");
        EXPECT_EQ(emu.control("bit6 off"), "ok");
        EXPECT_EQ(emu.ask(0x00, 0x10, 0).status(), 0x02);

        EXPECT_EQ(emu.control("serial SN-2"), "ok");
        auto sn = emu.ask(0x00, 0x05, 0, {64}).data();
        ASSERT_EQ(sn.size(), 64u);
        // The 64 data bytes are compared as a C string, so this also needs a zero byte right after
        // the text.
        EXPECT_STREQ(reinterpret_cast<const char*>(sn.data()), "SN-2");

        EXPECT_EQ(emu.control("power-down on"), "ok");
        EXPECT_EQ(emu.ask(0x00, 0x10, 0).status(), 0x04);
        EXPECT_EQ(emu.control("power-down off"), "ok");
        EXPECT_EQ(emu.control("target-reset"), "ok");
        EXPECT_EQ(emu.ask(0x00, 0x10, 0).status(), 0x05);
        EXPECT_EQ(emu.control("reinit"), "ok");
        // State 6 is reported once after the reinit; the next poll is back at 2. The order of
        // these two polls matters.
        EXPECT_EQ(emu.ask(0x00, 0x10, 0).status(), 0x06);
        EXPECT_EQ(emu.ask(0x00, 0x10, 0).status(), 0x02);

        // A bad argument and an unknown command must both produce a line, since control() pairs
        // commands and answers by order.
        EXPECT_EQ(emu.control("busy x").rfind("error", 0), 0u);
        EXPECT_EQ(emu.control("explode").rfind("error", 0), 0u);

        // Damaged requests get no answer; the link recovers on the next good frame.
        Request r;
        r.kind = 0x10;
        auto damaged = encodeRequest(r);
        // XOR with a non-zero value always changes the checksum, so this frame is wrong in its
        // last byte alone.
        damaged.back() ^= 0x55;
        emu.sendRaw({0x13, 0x37});
        emu.sendRaw(damaged);
        EXPECT_TRUE(emu.receive(300).empty());
        emu.sendRaw({0x00, 0x00, 0x81, 0x7F, 0x03}); // length byte below 6
        EXPECT_TRUE(emu.receive(300).empty());
        EXPECT_TRUE(emu.ask(0x00, 0x10, 0).valid());

        EXPECT_EQ(emu.control("quit"), "ok");
        int st = 0;
        ASSERT_TRUE(emu.wait(st));
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
        // After an orderly quit the link must be gone by the time the process has been waited for,
        // so this checks once, without polling.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "ports" / "Com7")))
            << "the port link is removed on exit";
    }

    // Read after the emulator has exited, when its log is complete. The first entry is the first
    // status poll above.
    std::ifstream log(dir / "requests.log");
    std::vector<std::string> lines;
    for (std::string l; std::getline(log, l);)
        lines.push_back(l);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "code=00 kind=10 addr=00000000 n=0");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "code=35 kind=00 addr=00000003 n=2 data=01 FE"),
              lines.end());
}

TEST(PtyLink, RefusesToReplaceAFileThatIsNotALink) {
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "ports");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // emulator starts.
    std::ofstream(dir / "ports" / "Com7") << "keep me";
    {
        EmulatorProcess emu(dir);
        ASSERT_TRUE(emu.started());
        // The emulator gives up and exits, so line() returns on end of file; the empty string is
        // the refusal.
        EXPECT_EQ(emu.line(), "") << "no device path printed";
        int st = 0;
        ASSERT_TRUE(emu.wait(st));
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
    }
    std::ifstream f(dir / "ports" / "Com7");
    std::string content;
    std::getline(f, content);
    EXPECT_EQ(content, "keep me");
}

// However the emulator ends, a kill included, its link and its claim on it
// go with it, so no later open reaches a device another program got since;
// at start a stale link is replaced.
TEST(PtyLink, TheLinkEndsWithTheEmulatorHoweverItEnds) {
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "ports");
    const fs::path link = dir / "ports" / "Com7";
    // The target does not exist, so this link dangles as one left by a dead emulator would.
    fs::create_symlink("/dev/pts/stale", link);
    // All rounds share one directory, so each start after the first also shows that the previous
    // emulator left nothing that blocks it. SIGKILL cannot be caught, so that round cannot depend
    // on a handler.
    for (int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        EmulatorProcess emu(dir);
        ASSERT_TRUE(emu.started());
        const std::string device = emu.line();
        ASSERT_FALSE(device.empty()) << sig;
        EXPECT_EQ(fs::read_symlink(link).string(), device) << sig;
        emu.signal(sig);
        int st = 0;
        ASSERT_TRUE(emu.wait(st));
        EXPECT_TRUE(linkGoes(link)) << "signal " << sig << ": the link outlived its emulator";
        EXPECT_TRUE(linkGoes(dir / "ports" / ".Com7.lock"))
            << "signal " << sig << ": the claim outlived its emulator";
    }
}

// A second emulator on the same link while the first runs (a second run of
// the IDE's script) is refused, and the first keeps its link and its client;
// once the first is killed its link and claim go and the port is free again.
TEST(PtyLink, TheLinkOfARunningEmulatorIsNotTakenOver) {
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    const fs::path ports = dir / "ports", link = ports / "Com7";
    EmulatorProcess first(dir);
    ASSERT_TRUE(first.started());
    const std::string device = first.line();
    ASSERT_FALSE(device.empty());
    ASSERT_TRUE(first.openPort());

    {
        EmulatorProcess second(dir);
        ASSERT_TRUE(second.started());
        const std::string taken = second.line();
        EXPECT_EQ(taken, "") << "the second emulator took the link";
        // Had the second emulator started after all, it would keep running and the wait below
        // would block for ever.
        if (!taken.empty()) second.signal(SIGTERM);
        int st = 0;
        ASSERT_TRUE(second.wait(st));
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
    }
    kiv::emu::PtyPort inProcess;
    std::string error;
    EXPECT_FALSE(inProcess.open(ports.string(), "Com7", error));
    // The message names the owner's process id, so it is compared while the first emulator still
    // runs; wait() would reset pid() to -1.
    EXPECT_EQ(error, link.string() + " is the link of a running emulator (process " +
                         std::to_string(first.pid()) +
                         "); end that one first, or give this one another port");
    EXPECT_EQ(fs::read_symlink(link).string(), device);
    // The port opened before the second start is used here, which shows that the existing
    // connection survived and not merely the link.
    EXPECT_TRUE(first.ask(0x00, 0x05, 0, {64}).valid()) << "the first emulator no longer answers its client";

    first.signal(SIGKILL);
    int st = 0;
    ASSERT_TRUE(first.wait(st));
    EXPECT_TRUE(linkGoes(link));
    kiv::emu::PtyPort next;
    EXPECT_TRUE(next.open(ports.string(), "Com7", error)) << error;
}

TEST(PtyLink, InProcessEmulatorServesTheSamePort) {
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    kiv::emu::EmulatorThread emu;
    std::string error;
    ASSERT_TRUE(emu.start((dir / "ports").string(), "Com4", error, (dir / "log").string())) << error;
    EXPECT_EQ(fs::read_symlink(dir / "ports" / "Com4").string(), emu.devicePath());
    EXPECT_EQ(emu.control("serial SN-9"), "ok");

    int fd = ::open((dir / "ports" / "Com4").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    Request r;
    r.kind = 0x05;
    r.payload = {64};
    auto frame = encodeRequest(r);
    ASSERT_EQ(::write(fd, frame.data(), frame.size()), ssize_t(frame.size()));
    std::vector<uint8_t> reply;
    // The reply to a 64-byte read is 64 + 8 = 72 bytes and may arrive in pieces, so the loop
    // collects until it has them all or two seconds pass without any.
    while (reply.size() < 72) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) break;
        uint8_t buf[128];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        reply.insert(reply.end(), buf, buf + n);
    }
    ::close(fd);
    ASSERT_EQ(reply.size(), 72u);
    EXPECT_EQ(reply[1], frame.back());
    EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + 7), "SN-9");
    EXPECT_EQ(emu.control("state").rfind("state=2 pc=0000 running=0", 0), 0u);

    emu.stop();
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "ports" / "Com4")));
    // After stop() a control command must answer at once with an error, not wait for a thread that
    // has ended.
    EXPECT_EQ(emu.control("state"), "error not running");
}

namespace {

// Opens a port link in raw mode for the tests that serve in process. The result is negative on
// failure; otherwise the caller closes it. Non-blocking mode lets the flood tests see a full line
// as a failed write instead of hanging in it.
int openRaw(const fs::path& link) {
    int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fd;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

} // namespace

TEST(PtyLink, AClientThatNeverReadsNeitherWedgesTheServerNorItsStop) {
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    kiv::emu::EmulatorThread emu;
    std::string error;
    ASSERT_TRUE(emu.start((dir / "ports").string(), "Com5", error)) << error;
    int fd = openRaw(dir / "ports" / "Com5");
    ASSERT_GE(fd, 0);

    // Thousands of 72-byte replies asked for and never read: far more than the
    // pseudo-terminal holds.
    Request r;
    r.kind = 0x05;
    r.payload = {64};
    auto frame = encodeRequest(r);
    for (int i = 0; i < 3000; ++i) {
        // A full line makes the write fail; the loop waits up to 10 ms for room and moves on
        // without resending. Should all requests be answered, the replies come to 3000 x 72 =
        // 216,000 bytes.
        if (::write(fd, frame.data(), frame.size()) < 0) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // A client that purges the port, as a driver does when it opens it, is
    // answered again, the first time it asks. The purge may cut a request the
    // server had begun to read: the query then completes that frame, or waits
    // behind it until the server gives the cut frame up; either way the
    // server finds the query in what it dropped.
    ::tcflush(fd, TCIOFLUSH);
    Request status;
    status.kind = 0x10;
    auto query = encodeRequest(status);
    ASSERT_EQ(::write(fd, query.data(), query.size()), ssize_t(query.size()));
    // Late replies to the flood may arrive ahead of the wanted one, so everything received is kept
    // and searched at each offset.
    std::vector<uint8_t> got;
    bool answered = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kiv::test::kPeerDeadlineMs);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        uint8_t buf[512];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) got.insert(got.end(), buf, buf + n);
        // The status reply: length 6, the query's echo, stopped.
        for (size_t i = 0; i + 8 <= got.size() && !answered; ++i)
            answered = got[i] == 6 && got[i + 1] == query.back() && got[i + 2] == 2 &&
                       std::accumulate(got.begin() + long(i), got.begin() + long(i) + 8, 0u) % 256 == 0;
    }
    EXPECT_TRUE(answered);

    // Flood again and stop while nobody reads: the stop must not wait for a reader.
    for (int i = 0; i < 3000; ++i)
        if (::write(fd, frame.data(), frame.size()) < 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::atomic<bool> stopped{false};
    auto started = std::chrono::steady_clock::now();
    // stop() runs on its own thread so that this one stays free to drain the port if the stop
    // hangs.
    std::thread stopper([&] {
        emu.stop();
        stopped = true;
    });
    // Should the server wedge after all, drain the port so that the test ends.
    while (!stopped && std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The verdict is taken before any draining, because draining could let a stuck stop finish and
    // hide the failure.
    bool stoppedInTime = stopped;
    while (!stopped) {
        ::tcflush(fd, TCIFLUSH);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stopper.join();
    EXPECT_TRUE(stoppedInTime);
    ::close(fd);
}

TEST(PtyLink, ServingWritesTheRequestLogOutAndKeepsNoHistory) {
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    EmulatorTarget target;
    PtyPort port;
    std::string error;
    ASSERT_TRUE(port.open((dir / "ports").string(), "Com6", error)) << error;
    std::FILE* log = std::fopen((dir / "requests.log").c_str(), "w");
    ASSERT_NE(log, nullptr);
    std::atomic<bool> stop{false};
    // The thread borrows target, port, log and stop by reference, so they must outlive it, and the
    // target is not looked at again until the join.
    std::thread server([&] { serve(target, port, -1, stdout, log, stop, false); });

    int fd = openRaw(dir / "ports" / "Com6");
    ASSERT_GE(fd, 0);
    Request r;
    r.kind = 0x10;
    int replies = 0;
    for (int i = 0; i < 50; ++i) {
        auto frame = encodeRequest(r);
        ASSERT_EQ(::write(fd, frame.data(), frame.size()), ssize_t(frame.size()));
        uint8_t buf[8];
        size_t have = 0;
        // Each request waits for its 8 bytes before the next is sent, so a lost reply shows up in
        // the count and requests do not pile up.
        while (have < 8) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            ssize_t n = ::read(fd, buf + have, 8 - have);
            if (n > 0) have += size_t(n);
        }
        replies += have == 8;
    }
    stop = true;
    server.join();
    // Closing flushes the buffered lines; the file is read back after this.
    std::fclose(log);
    ::close(fd);
    EXPECT_EQ(replies, 50);
    EXPECT_TRUE(target.log().empty());
    std::ifstream in(dir / "requests.log");
    int lines = 0;
    for (std::string l; std::getline(in, l);)
        lines += l == "code=00 kind=10 addr=00000000 n=0";
    EXPECT_EQ(lines, 50);
}

TEST(PtyLink, ServingKeepsOnlyTheLatestSerialOutputOfAProgramThatNeverStops) {
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    EmulatorTarget target;
    // 0000 MOV SCON,#0 ; shift-register mode, eight machine cycles a byte
    // 0003 MOV SBUF,A
    // 0005 JNB TI,$
    // 0008 CLR TI
    // 000A INC A
    // 000B SJMP 0003
    const uint8_t program[] = {0x75, 0x98, 0x00, 0xF5, 0x99, 0x30, 0x99, 0xFD, 0xC2, 0x99, 0x04, 0x80, 0xF6};
    // The program goes straight into code memory at address 0. Its last jump, 80 F6 at 000B, adds
    // -10 to 000D and returns to 0003, so the mode is set once and bytes are sent without end.
    std::copy(std::begin(program), std::end(program), target.cpu().code.begin());
    Request run;
    run.code = req::CmdRun;
    run.payload = {0, 0};
    target.handle(run);
    ASSERT_TRUE(target.running());

    PtyPort port;
    std::string error;
    ASSERT_TRUE(port.open((dir / "ports").string(), "Com8", error)) << error;
    // The server owns the target while it runs: serve in short rounds until
    // the program has run long enough for several hundred kilobytes of output
    // (a busy machine needs more rounds than a quiet one).
    for (int round = 0; round < 60 && target.cpu().cycles <= 2'000'000u; ++round) {
        std::atomic<bool> stop{false};
        std::thread server([&] { serve(target, port, -1, stdout, nullptr, stop, false); });
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        stop = true;
        // The join hands the target back to this thread; the loop condition reads its cycle count
        // just after. Sixty rounds of 250 ms bound the test at about 15 seconds of serving.
        server.join();
    }
    const std::string& tx = target.cpu().transmitted;
    ASSERT_GT(target.cpu().cycles, 2'000'000u) << "too little output to show the trimming";
    EXPECT_LE(tx.size(), 70'000u);
    // Needed before the loop below, where size() - 256 would wrap round on a shorter text. The
    // byte casts there let the sequence pass from FF to 00.
    ASSERT_GE(tx.size(), 256u);
    // Still the program's bytes, in order: each one more than the last.
    for (size_t i = tx.size() - 256; i + 1 < tx.size(); ++i)
        ASSERT_EQ(uint8_t(tx[i + 1]), uint8_t(tx[i] + 1)) << i;
}

TEST(PtyLink, GarbageOnTheLineLeavesTheServerAnswering) {
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    kiv::emu::EmulatorThread emu;
    emu.setRealTime(false);
    std::string error;
    ASSERT_TRUE(emu.start((dir / "ports").string(), "Com3", error)) << error;
    int fd = openRaw(dir / "ports" / "Com3");
    ASSERT_GE(fd, 0);

    // Noise rich in sync bytes, with whole and broken requests mixed in, the
    // replies drained as they come.
    std::mt19937 rng(11);
    std::vector<uint8_t> noise;
    while (noise.size() < 64 * 1024) {
        if (rng() % 4 == 0) {
            Request r;
            r.code = uint8_t(rng());
            r.kind = uint8_t(rng());
            r.address = uint32_t(rng());
            r.payload.resize(rng() % 65);
            for (auto& b : r.payload)
                b = uint8_t(rng());
            auto f = encodeRequest(r);
            // The damage starts at index 4, behind the four sync bytes, so the reader still
            // recognises the start of a frame and must find the fault in the length, body or
            // checksum.
            if (rng() % 2) f[4 + rng() % (f.size() - 4)] ^= 0x5A;
            noise.insert(noise.end(), f.begin(), f.end());
        } else {
            static const uint8_t kBytes[] = {0x00, 0x81, 0x7F, 0x06, 0x46, 0xFF};
            noise.push_back(rng() % 2 ? kBytes[rng() % 6] : uint8_t(rng()));
        }
    }
    uint8_t sink[4096];
    for (size_t at = 0; at < noise.size();) {
        // A write may take part of the block, so the position moves by what was accepted. Replies
        // are drained on each turn, with a 10 ms wait when nothing could be written, or both
        // directions could fill up.
        ssize_t n = ::write(fd, noise.data() + at, std::min<size_t>(512, noise.size() - at));
        if (n > 0) at += size_t(n);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, n > 0 ? 0 : 10) > 0) (void)::read(fd, sink, sizeof sink);
    }
    // Bytes that can start nothing end whatever frame the noise left open.
    std::vector<uint8_t> filler(80, 0xFF);
    ASSERT_EQ(::write(fd, filler.data(), filler.size()), ssize_t(filler.size()));
    // Reads until the line has been quiet for 200 ms, so a late answer to the noise is not
    // mistaken for the reply to the query below.
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0 || ::read(fd, sink, sizeof sink) <= 0) break;
    }
    // A random but valid frame may have started the target, so it is put into a known state before
    // the final checks.
    EXPECT_EQ(emu.control("target-reset"), "ok") << "a stray run command is stopped";

    Request status;
    status.kind = 0x10;
    auto query = encodeRequest(status);
    ASSERT_EQ(::write(fd, query.data(), query.size()), ssize_t(query.size()));
    std::vector<uint8_t> reply;
    while (reply.size() < 8) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) break;
        ssize_t n = ::read(fd, sink, 8 - reply.size());
        if (n > 0) reply.insert(reply.end(), sink, sink + n);
    }
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(reply[0], 6);
    EXPECT_EQ(reply[1], query.back());
    EXPECT_EQ(std::accumulate(reply.begin(), reply.end(), 0u) % 256, 0u);
    EXPECT_EQ(emu.control("state").rfind("state=2 ", 0), 0u) << emu.control("state");
    ::close(fd);
    emu.stop();
}
