#include "driver/Breakpoints.h"
#include "driver/DebugInfoReader.h"
#include "driver/DebugTexts.h"
#include "driver/Download.h"

#include "driver/tests/DriverRig.h"
#include "platform/core/AtomicFile.h"

#include <cstring>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

using namespace kiv::driver;
using namespace kiv::driver::test;

namespace {

// Command codes by which the tests pick requests out of the port's log; SentWithCode compares them
// with the code of each recorded request.
constexpr std::uint8_t kWriteBP = 0x35, kClrBP = 0x39, kWriteCode = 0x33, kWriteBBP = 0x54, kCmdRst = 0x46,
                       kCmdInit = 0x48;

// A main window that answers the System-folder question and counts the
// breakpoint-removal notices; the build pane stays the fake host's.
struct ProjectWindow {
    std::string systemFolder; // "" answers "no project" (non-zero)
    int removals = 0;
    kiv::MessageWindow window;
    ProjectWindow() {
        window.Register([this](UINT m, WPARAM w, LPARAM) -> LRESULT {
            if (m == UM_REMOVE_BREAK_PNT) ++removals;
            if (m != UM_GET_PROJECT_SYS_PATH) return 0;
            if (systemFolder.empty()) return 1;
            std::strncpy(reinterpret_cast<char*>(w), systemFolder.c_str(), 255);
            return 0;
        });
    }
};

// A program as the debug-information reader hands it out.
struct FakeProgram {
    std::vector<std::vector<std::vector<std::uint8_t>>> lists; // list -> item -> header + bytes
    // Compared as whole numbers with the address asked for, so only exact starts count as lines.
    std::vector<std::uint32_t> lineStarts;
    // (full path, line) -> bank << 16 | address of the lines that have code.
    std::map<std::pair<std::string, unsigned long>, std::uint32_t> lineCode;

    // Builds one item in the layout the download reads: bank, start address low byte first, length
    // low byte first, then the code. 5000 bytes at 0x1000 in bank 0 get the header 00 00 10 88 13,
    // as 5000 is 0x1388. Start and length must each fit 16 bits, since higher bits are dropped.
    void Add(std::uint32_t start, const std::vector<std::uint8_t>& bytes, std::uint8_t bank = 0,
             int list = 0) {
        // The outer vector only grows, so items can be added to the lists in any order; a skipped
        // list number leaves an empty list.
        if (lists.size() <= std::size_t(list)) lists.resize(list + 1);
        std::vector<std::uint8_t> item = {bank, std::uint8_t(start), std::uint8_t(start >> 8),
                                          std::uint8_t(bytes.size()), std::uint8_t(bytes.size() >> 8)};
        item.insert(item.end(), bytes.begin(), bytes.end());
        lists[list].push_back(std::move(item));
    }
    // The functions capture this object and hand out pointers into its vectors. The program must
    // therefore outlive the reader, and nothing may be added while a download is using it.
    DebugInfoReader Reader() {
        DebugInfoReader r;
        r.GetCodeListCount = [this](GLOBALDATA*) { return int(lists.size()); };
        r.GetCodeListItemCount = [this](GLOBALDATA*, int l) { return int(lists[l].size()); };
        r.GetCodeList = [this](GLOBALDATA*, int l, int i) { return lists[l][i].data(); };
        r.GetBankRange = [](GLOBALDATA*, int, std::int32_t range[2]) { range[0] = 0, range[1] = 0xFFFF; };
        // Answers 1, 0 for an address where a source line starts and 0xFF, 0xFF for any other; the
        // line map of the download is built from this difference.
        r.GetAddrLineBodyInfo = [this](GLOBALDATA*, int, int a, std::uint8_t* info) {
            bool line = std::find(lineStarts.begin(), lineStarts.end(), std::uint32_t(a)) != lineStarts.end();
            info[0] = line ? 1 : 0xFF;
            info[1] = line ? 0 : 0xFF;
        };
        // Needs an exact match of full path and line, so the caller must already have joined the
        // project folder and the file name with forward slashes. The stored value is split:
        // 0x10345 gives bank 1 and address 0x0345.
        r.GetSrcAddr = [this](GLOBALDATA*, const char* file, unsigned long line, unsigned char* bank,
                              unsigned long* address) {
            const auto found = lineCode.find({file, line});
            if (found == lineCode.end()) return 0;
            *bank = static_cast<unsigned char>(found->second >> 16);
            *address = found->second & 0xFFFF;
            return 1;
        };
        return r;
    }
};

// Test bytes that differ from one 256-byte page to the next. The product alone repeats every 256
// bytes, so a packet written a page off would go unnoticed; adding i >> 8 prevents that. With
// start 13, byte 0 is 0 and byte 0x100 is 1.
std::vector<std::uint8_t> Pattern(std::size_t n, int start) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * start + (i >> 8));
    return v;
}

// A connected driver whose host also has a project window. The tests read the flag table directly:
// an enabled breakpoint has 3 in the low four bits and its groups in the high four, and 0 means
// nothing is stored for that address.
struct BreakRig : DriverRig {
    ProjectWindow project;
    std::uint8_t* flags = nullptr;
    // The base class connects first; the project window is hooked in afterwards, so it takes no
    // part in connecting.
    void SetUp() override {
        DriverRig::SetUp();
        host.state().hMainWnd = project.window.hwnd();
        flags = host.work().breakpointFlags;
    }
    // Payloads of the breakpoint writes sent since request number from, in sending order. Clearing
    // everything uses another command and does not show up here.
    std::vector<Bytes> BreakPayloads(std::size_t from) {
        std::vector<Bytes> out;
        for (const Request& r : SentWithCode(kWriteBP, from))
            out.push_back(r.payload());
        return out;
    }
};

} // namespace

// Flag 0 toggles, flag 1 removes and flag 2 switches between enabled and disabled. GetBreakPoint
// answers 1 for enabled, 3 for disabled, 2 for an address without a breakpoint and 0 for one
// outside 0 to 0xFFFF.
TEST_F(BreakRig, ToggleSwitchAndQuery) {
    std::size_t before = Sent();
    EXPECT_EQ(SetBreakPoint(*driver, p, 0, 0x0123, 0), 1);
    EXPECT_EQ(GetBreakPoint(p, 0, 0x0123), 1);
    EXPECT_NE(emu.target.breakpointCell(0x0123), 0);
    EXPECT_EQ(StateChanged(host.state()), 2);
    EXPECT_EQ(SetBreakPoint(*driver, p, 0, 0x0123, 0), 1);
    EXPECT_EQ(flags[0x0123], 0);
    // Setting and removing differ only in the first byte, 1 against 0.
    EXPECT_EQ(BreakPayloads(before), (std::vector<Bytes>{{1, 0xFE}, {0, 0xFE}}));

    // Flag 2 on an address without a breakpoint sends nothing.
    before = Sent();
    EXPECT_EQ(SetBreakPoint(*driver, p, 0, 0x0200, 2), 1);
    EXPECT_EQ(Sent(), before);

    // Flag 2 disables a breakpoint and enables it again; flag 1 removes any set one.
    EXPECT_EQ(SetBreakPoint(*driver, p, 0, 0x0300, 0), 1);
    EXPECT_EQ(SetBreakPoint(*driver, p, 0, 0x0300, 2), 1);
    EXPECT_EQ(GetBreakPoint(p, 0, 0x0300), 3);
    EXPECT_TRUE(IsBreakPointDisabled(p, 0x0300));
    EXPECT_EQ(SetBreakPoint(*driver, p, 0, 0x0300, 2), 1);
    EXPECT_EQ(GetBreakPoint(p, 0, 0x0300), 1);
    before = Sent();
    EXPECT_EQ(SetBreakPoint(*driver, p, 0, 0x0300, 1), 1);
    EXPECT_EQ(flags[0x0300], 0);
    EXPECT_EQ(BreakPayloads(before), (std::vector<Bytes>{{0, 0xFE}}));
    // Removing where nothing is set still counts as success.
    EXPECT_EQ(SetBreakPoint(*driver, p, 0, 0x0400, 1), 1);
    EXPECT_EQ(GetBreakPoint(p, 0, 0x0400), 2);
    EXPECT_EQ(GetBreakPoint(p, 0, 0x10000), 0);
    EXPECT_EQ(GetBreakPoint(p, 0, -1), 0);

    // A running target refuses, and so does Write_BP.
    LastStatus(host.state()) = 1;
    before = Sent();
    EXPECT_EQ(SetBreakPoint(*driver, p, 0, 0x0500, 0), 0);
    EXPECT_EQ(WriteBP(*driver, p, 0x0500, 0, 0), 0);
    // The refusal comes before the port is used: not one request of any kind has gone out.
    EXPECT_EQ(Sent(), before);
    LastStatus(host.state()) = 2;
    EXPECT_EQ(WriteBP(*driver, p, 0x0500, 2, 1), 1);
    EXPECT_EQ(BreakPayloads(before).back(), (Bytes{0x00, 0x7F}));
}

TEST_F(BreakRig, AFailedWriteLeavesTheFlagByteAlone) {
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x0040, 0), 1);
    SetBreakPointGroups(p, 0x0040, 0x5);
    const std::uint8_t kept = flags[0x0040];
    // Groups 5 in the high four bits and 3 for an enabled breakpoint: 5 << 4 | 3 is 0x53.
    EXPECT_EQ(kept, 0x53);
    // Without a script the requests no longer reach emu.Answer, so the writes below fail. The
    // table must then keep describing what the emulator last accepted, groups included.
    port->script = nullptr;
    EXPECT_EQ(SetBreakPoint(*driver, p, 0, 0x0040, 0), 0);
    EXPECT_EQ(flags[0x0040], kept);
    EXPECT_EQ(SetBreakPoint(*driver, p, 0, 0x0040, 2), 0);
    EXPECT_EQ(flags[0x0040], kept);
    // Disabling everything fails as a whole when one switch fails.
    EXPECT_EQ(DisableBreakPoint(*driver, p), 0);
    EXPECT_EQ(flags[0x0040], kept);
    // The busy mark has to be released on the failure path too, or later commands would be
    // refused.
    EXPECT_EQ(host.state().nDriverBusy, 0);
}

// The bulk calls must bring every breakpoint to the same state whatever it was before, so one of
// the three is disabled in advance; a plain toggle would enable it.
TEST_F(BreakRig, EnableDisableAndClearAll) {
    for (std::uint32_t a : {0x10u, 0x20u, 0x30u})
        ASSERT_EQ(SetBreakPoint(*driver, p, 0, int(a), 0), 1);
    ASSERT_EQ(SetBreakPoint(*driver, p, 0, 0x30, 2), 1); // already disabled
    EXPECT_EQ(DisableBreakPoint(*driver, p), 1);
    for (std::uint32_t a : {0x10u, 0x20u, 0x30u})
        EXPECT_EQ(GetBreakPoint(p, 0, int(a)), 3);
    EXPECT_EQ(EnableBreakPoint(*driver, p), 1);
    for (std::uint32_t a : {0x10u, 0x20u, 0x30u})
        EXPECT_EQ(GetBreakPoint(p, 0, int(a)), 1);
    EXPECT_EQ(DisableBreakPoint(*driver, p), 1); // nothing left to fail on: still 1
    EXPECT_EQ(EnableBreakPoint(*driver, p), 1);

    SetBreakPointGroups(p, 0x20, 0xF);
    // Leaves 0x20 in a byte that holds no breakpoint. Clearing must wipe it as well, which the
    // check over the whole table proves.
    SetBreakPointGroups(p, 0x7000, 0x2); // a group bit alone
    std::size_t before = Sent();
    EXPECT_EQ(ClearBreakPoint(*driver, p), 1);
    auto clears = SentWithCode(kClrBP, before);
    // One request clears the emulator, however many breakpoints are set.
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].payload(), (Bytes{0x02, 0x72}));
    EXPECT_TRUE(std::all_of(flags, flags + 0x10000, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(project.removals, 1);
    EXPECT_EQ(emu.target.breakpointCell(0x10), 0);

    port->script = nullptr;
    // A failed clear must not tell the main window that the breakpoints are gone, so the count
    // stays at 1.
    EXPECT_EQ(ClearBreakPoint(*driver, p), 0);
    EXPECT_EQ(project.removals, 1);
}

// The address passes through the question both ways: it arrives holding the current program
// counter and leaves holding the user's choice. An answer of false means cancelled, and the call
// returns 0.
TEST_F(BreakRig, SetAtBreakPointPresetsTheProgramCounter) {
    host.state().nPcAddress = 0x0345;
    std::uint32_t preset = 0;
    auto ask = [&](GLOBALDATA*, std::uint32_t& address) {
        preset = address;
        address = 0x0456;
        return true;
    };
    EXPECT_EQ(SetAtBreakPoint(*driver, p, ask), 1);
    EXPECT_EQ(preset, 0x0345u);
    EXPECT_EQ(GetBreakPoint(p, 0, 0x0456), 2);
    EXPECT_EQ(SetAtBreakPoint(*driver, p, [](GLOBALDATA*, std::uint32_t&) { return false; }), 0);
}

// ---- the download

namespace {

struct DownloadRig : BreakRig {
    FakeProgram program;
    kiv::test::TempDir scratch;
    // The breakpoint file is System/Blinky.bpf, named after this folder, so the folder name and
    // the file name in the tests must change together. The member stands after scratch because its
    // initial value uses it.
    std::string projectFolder = scratch / "Blinky";
    void SetUp() override {
        BreakRig::SetUp();
        std::filesystem::create_directories(projectFolder + "/System");
        project.systemFolder = projectFolder + "/System";
    }
    // Makes a new reader for each call; it lives until the download returns.
    int Download() { return DownLoadCode(*driver, p, program.Reader()); }
    std::string BuildText() const {
        std::string all;
        for (const std::string& line : host.buildLines)
            all += line;
        return all;
    }
};

} // namespace

TEST_F(DownloadRig, SendsEveryStageAndReportsTheSummary) {
    std::vector<std::uint8_t> code = Pattern(0x0800, 13);
    program.Add(0x0000, code);
    program.lineStarts = {0x0000, 0x0003, 0x0700};
    ASSERT_TRUE(kiv::WriteFileAtomic(project.systemFolder + "/Blinky.bpf",
                                     "[main.asm]\r\n"
                                     "LINE 3=TRUE,0,0X3,0001B,\"  MOV A,#1, B\"\r\n"
                                     "LINE 4=FALSE,0,0X0,0000B,\"unknown address\"\r\n"
                                     "LINE 9=TRUE,0,0X700,0010B,\"again\"\r\n"
                                     "LINE 10=TRUE,0,0X700,0010B,\"twice\"\r\n"
                                     "LINE 12=TRUE,0,zz,0000B,\"bad\"\r\n"));
    flags[0x0555] = 0x03; // from an earlier session: cleared

    std::size_t before = Sent();
    EXPECT_EQ(Download(), 1);
    EXPECT_EQ(host.state().nDriverBusy, 0);
    EXPECT_EQ(host.state().bProgramRunning, 0);
    EXPECT_EQ(host.state().nMessageLayer, 0);

    // Code: 0x800 bytes in 32 packets, equal to the program.
    EXPECT_EQ(SentWithCode(kWriteCode, before).size(), 32u);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), emu.target.cpu().code.begin()));
    // Line map: only the two pieces that hold set bits.
    auto pieces = SentWithCode(kWriteBBP, before);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].address(), 0u);
    // The map has one bit per address and goes out in pieces of 64 bytes, which cover 512
    // addresses. Address 0x0700 is in map byte 224, which lies in the piece starting at byte 192,
    // and 192 * 8 is address 0x0600.
    EXPECT_EQ(pieces[1].address(), 0x0700u / 8 / 64 * 64 * 8);
    EXPECT_TRUE(emu.target.lineStart(0x0003));
    EXPECT_TRUE(emu.target.lineStart(0x0700));
    EXPECT_FALSE(emu.target.lineStart(0x0004));
    // Breakpoints: the known addresses are set, once, with their groups.
    EXPECT_EQ(flags[0x0003], 0x13);
    EXPECT_EQ(flags[0x0700], 0x23);
    EXPECT_EQ(flags[0x0000], 0);
    EXPECT_EQ(flags[0x0555], 0);
    // Two writes for five entries: the shared address is sent once, and the unknown and malformed
    // ones not at all.
    EXPECT_EQ(BreakPayloads(before), (std::vector<Bytes>{{1, 0xFE}, {1, 0xFE}}));
    EXPECT_NE(emu.target.breakpointCell(0x0003), 0);
    // Initialised, then reset at the end.
    EXPECT_EQ(SentWithCode(kCmdInit, before).size(), 1u);
    EXPECT_EQ(SentWithCode(kCmdRst, before).size(), 1u);
    EXPECT_EQ(StateChanged(host.state()), 1);

    const std::string text = BuildText();
    EXPECT_EQ(host.buildLines.front(), kTextDownloadStart);
    // The end address is inclusive: 0x0000 + 0x0800 - 1 is 0x07FF.
    EXPECT_NE(text.find("  CODE   [0000-FFFF]    0000      07FF        2048\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("                             "
                        "   2048\r\n"),
              std::string::npos);
    EXPECT_EQ(host.buildLines.back(), kTextDownloadDone);
    EXPECT_EQ(std::count(host.buildLines.begin(), host.buildLines.end(), std::string(kTextStageDone)), 4);
    EXPECT_EQ(std::count(host.buildLines.begin(), host.buildLines.end(), std::string(52, '=') + "\r\n"), 2);
}

// Entries written without their address (as the project writes them when it
// is closed) take the address of their line in the loaded program; the rest
// are left out.
TEST_F(DownloadRig, BreakpointsWithoutAnAddressTakeTheirLinesCode) {
    program.Add(0x0000, Pattern(0x0400, 3));
    program.lineCode = {{{projectFolder + "/main.asm", 5}, 0x0123},
                        {{projectFolder + "/lib/util.asm", 2}, 0x0200},
                        {{projectFolder + "/main.asm", 7}, 0x10345}, // banked
                        {{projectFolder + "/main.asm", 3}, 0x0300}};
    ASSERT_TRUE(kiv::WriteFileAtomic(project.systemFolder + "/Blinky.bpf",
                                     "[main.asm]\r\n"
                                     "LINE 3=TRUE,0,0X3,0000B,\"known: kept\"\r\n"
                                     "LINE 5=FALSE,0,0X0,0000B,\"looked up\"\r\n"
                                     "LINE 6=FALSE,0,0X0,0000B,\"no code\"\r\n"
                                     "LINE 7=FALSE,0,0X0,0000B,\"banked\"\r\n"
                                     "LINE x5=FALSE,0,0X0,0000B,\"not a line\"\r\n"
                                     "[lib\\util.asm]\r\n"
                                     "LINE 2=FALSE,0,0X0,0010B,\"in a subfolder\"\r\n"));
    EXPECT_EQ(Download(), 1);
    // Scanning all 64K also catches strays, such as the banked line set at 0x0345 without its bank
    // or a failed lookup set at 0.
    for (std::uint32_t a = 0; a < 0x10000; ++a) {
        const bool wanted = a == 0x0003 || a == 0x0123 || a == 0x0200;
        EXPECT_EQ((flags[a] & 1) != 0, wanted) << std::hex << a;
    }
    EXPECT_EQ(flags[0x0200], 0x23) << "the group bits of the entry";
}

TEST_F(DownloadRig, LongItemsGoInPiecesOfTheDataArea) {
    // The first piece of a long item is 64 packets of 64 bytes, 4096 in all, so 5000 bytes need a
    // second piece and an offset mistake between the two would show.
    std::vector<std::uint8_t> big = Pattern(5000, 7), small = Pattern(100, 3);
    program.Add(0x1000, big);
    program.Add(0x8000, small, 0, 1);
    project.systemFolder.clear(); // no project: no breakpoints, still a success
    EXPECT_EQ(Download(), 1);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), emu.target.cpu().code.begin() + 0x1000));
    EXPECT_TRUE(std::equal(small.begin(), small.end(), emu.target.cpu().code.begin() + 0x8000));
    // The summary spans both lists: lowest address 0x1000, highest 0x8000 + 100 - 1 = 0x8063, and
    // 5000 + 100 bytes.
    EXPECT_NE(BuildText().find("1000      8063        5100\r\n"), std::string::npos) << BuildText();
}

// The first item is in bank 0 and could be sent by itself. Nothing goes out because the banks of
// all items are checked before the first request.
TEST_F(DownloadRig, BankedCodeStopsBeforeAnythingIsSent) {
    program.Add(0x0000, Pattern(16, 1));
    program.Add(0x8000, Pattern(16, 1), 2);
    std::size_t before = Sent();
    EXPECT_EQ(Download(), 0);
    EXPECT_EQ(Sent(), before);
    EXPECT_EQ(host.buildLines.back(), kTextBankedCode);
    EXPECT_EQ(host.state().nDriverBusy, 0);
    EXPECT_EQ(host.state().bProgramRunning, 0);
}

TEST_F(DownloadRig, EscEndsTheStageAsFailedAndSkipsTheRest) {
    program.Add(0x0000, Pattern(0x2000, 5));
    project.systemFolder.clear();
    // Makes Esc a single key press during the first code packet instead of one for each packet.
    bool pressed = false;
    port->script = [&](const Request& r) {
        if (r.code() == kWriteCode && !pressed) {
            pressed = true;
            host.state().bStopRequest = 1;
        }
        return emu.Answer(r);
    };
    std::size_t before = Sent();
    EXPECT_EQ(Download(), 0);
    EXPECT_EQ(host.state().bStopRequest, 0);
    // 0x2000 bytes would take 128 packets. The stop request is acted on between pieces, so the
    // piece already begun is completed.
    EXPECT_EQ(SentWithCode(kWriteCode, before).size(), 64u); // the first piece only
    EXPECT_TRUE(SentWithCode(kCmdRst, before).empty());
    EXPECT_EQ(host.buildLines.back(), kTextStageFailed);
}

TEST_F(DownloadRig, EscWhileTheEmulatorSettlesIsUsedUpByThatDownload) {
    program.Add(0x0000, Pattern(64, 3));
    project.systemFolder.clear();
    // The emulator keeps running after "Cmd_Moni"; Esc is pressed during the wait.
    port->script = [&](const Request& r) {
        if (r.code() == 0 && r.kind() == 0x80) host.state().bStopRequest = 1;
        // Reports status 1, running, for the 0x47 command and the status polls, which keeps the
        // download waiting; other requests get -1, which forces nothing.
        emu.forcedStatus = r.code() == 0x47 || (r.code() == 0 && r.kind() == 0x80) ? 1 : -1;
        return emu.Answer(r);
    };
    EXPECT_EQ(Download(), 0);
    EXPECT_EQ(host.state().bStopRequest, 0);

    // The next download is not stopped by the Esc of the last one.
    port->script = [&](const Request& r) {
        emu.forcedStatus = -1;
        return emu.Answer(r);
    };
    // Puts the last status back to 2, under which commands are accepted, instead of what the
    // forced answers left behind.
    LastStatus(host.state()) = 2;
    EXPECT_EQ(Download(), 1);
}

TEST_F(DownloadRig, ReinitialisedEmulatorSkipsTheInitialisation) {
    program.Add(0x0000, Pattern(64, 1));
    project.systemFolder.clear();
    // Status 6 makes the download leave out the initialisation and print the redownload text; the
    // message layer set below must still come back to 0.
    LastStatus(host.state()) = 6;
    host.state().nMessageLayer = 3;
    std::size_t before = Sent();
    EXPECT_EQ(Download(), 1);
    EXPECT_TRUE(SentWithCode(kCmdInit, before).empty());
    EXPECT_NE(std::find(host.buildLines.begin(), host.buildLines.end(), std::string(kTextRedownload)),
              host.buildLines.end());
    EXPECT_EQ(host.state().nMessageLayer, 0);

    // Offline: refused, and the build pane says the load failed; busy:
    // refused without a word.
    host.buildLines.clear();
    LastStatus(host.state()) = 0;
    before = Sent();
    EXPECT_EQ(Download(), 0);
    EXPECT_EQ(Sent(), before);
    // Compares the whole list, so an offline download may print these three texts and nothing
    // else.
    EXPECT_EQ(host.buildLines,
              (std::vector<std::string>{kTextDownloadStart, kTextLinkError, kTextStageFailed}));
    host.buildLines.clear();
    LastStatus(host.state()) = 2;
    // Stands for another command in progress. The download must not print or send anything then,
    // and the test itself takes the mark away at the end.
    host.state().nDriverBusy = 1;
    EXPECT_EQ(Download(), 0);
    EXPECT_EQ(Sent(), before);
    EXPECT_TRUE(host.buildLines.empty());
    host.state().nDriverBusy = 0;
}
