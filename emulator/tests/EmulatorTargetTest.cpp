// The emulator's answers to the driver's requests, driven in-process.
#include "emulator/EmulatorTarget.h"
#include "emulator/PtyServer.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace kiv::emu;

namespace {

struct Reply {
    uint8_t echo = 0;
    uint8_t status = 0;
    std::vector<uint8_t> data;
    bool valid = false;
};

Reply ask(EmulatorTarget& t, uint8_t code, uint8_t kind, uint32_t address,
          std::vector<uint8_t> payload = {}) {
    Request r;
    r.code = code;
    r.kind = kind;
    r.address = address;
    r.payload = std::move(payload);
    auto frame = encodeRequest(r);
    r.checksum = frame.back();
    auto bytes = t.handle(r);
    Reply out;
    if (bytes.size() < 8) return out;
    out.echo = bytes[1];
    out.status = bytes[2];
    out.data.assign(bytes.begin() + 7, bytes.end() - 1);
    unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
    out.valid = sum % 256 == 0 && bytes[0] + 2u == bytes.size() && out.echo == r.checksum;
    return out;
}

Reply read(EmulatorTarget& t, uint8_t code, uint32_t address, uint8_t n) {
    return ask(t, code, 2, address, {n});
}

void download(EmulatorTarget& t, uint16_t at, std::vector<uint8_t> code) {
    ask(t, req::CmdSetPrg, 0, 0);
    for (size_t i = 0; i < code.size(); i += 64) {
        std::vector<uint8_t> chunk(code.begin() + long(i),
                                   code.begin() + long(std::min(code.size(), i + 64)));
        ask(t, req::WriteCode, 0, uint32_t(at + i), chunk);
    }
    ask(t, req::CmdClrPrg, 0, 0);
}

uint16_t pc(EmulatorTarget& t) {
    auto r = read(t, req::ReadPC, 0, 2);
    return uint16_t(r.data[0] | r.data[1] << 8);
}

// A main program calling a subroutine, with a line map:
//   0000 MOV R0,#0      line
//   0002 LCALL 0100     line
//   0005 INC R0         line
//   0006 SJMP 0002      line
//   0100 INC A          line
//   0101 INC A
//   0102 RET            line
void loadCallProgram(EmulatorTarget& t) {
    download(t, 0x0000, {0x78, 0x00, 0x12, 0x01, 0x00, 0x08, 0x80, 0xFA});
    download(t, 0x0100, {0x04, 0x04, 0x22});
    std::vector<uint8_t> map(64, 0);
    map[0] = 0x01 | 0x04 | 0x20 | 0x40; // 0000, 0002, 0005, 0006
    ask(t, req::WriteBBP, 0, 0x0000, map);
    std::vector<uint8_t> map2(64, 0);
    map2[0] = 0x01 | 0x04; // 0100, 0102
    ask(t, req::WriteBBP, 0, 0x0100, map2);
}

} // namespace

TEST(EmulatorTarget, ReadsAndWritesEverySpace) {
    EmulatorTarget t;
    struct Case {
        uint8_t write, read;
        uint32_t address;
    };
    const Case cases[] = {{req::WriteIData, req::ReadIData, 0xF0},
                          {req::WriteData, req::ReadData, 0x30},
                          {req::WriteXData, req::ReadXData, 0x8000},
                          {req::WriteCode, req::ReadCode, 0x1234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.write));
        auto w = ask(t, c.write, 0, c.address, {0x11, 0x22, 0x33});
        EXPECT_TRUE(w.valid);
        EXPECT_EQ(w.data, (std::vector<uint8_t>{0x11, 0x22, 0x33}))
            << "a write answers with the bytes written";
        EXPECT_EQ(w.status & 7, 2);
        auto r = read(t, c.read, c.address, 3);
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.data, (std::vector<uint8_t>{0x11, 0x22, 0x33}));
    }
    // Indirect F0 is RAM; direct F0 is the B register: two different bytes.
    EXPECT_EQ(t.cpu().iram(0xF0), 0x11);
    EXPECT_EQ(t.cpu().readDirect(0xF0), 0x00);
    ask(t, req::WriteData, 0, 0xF0, {0x5A});
    EXPECT_EQ(t.cpu().readDirect(0xF0), 0x5A);
    EXPECT_EQ(t.cpu().iram(0xF0), 0x11);

    // The bit-addressable registers: byte i is register 80H + 8i.
    t.cpu().sfrLatch(0xE0) = 0x08;
    auto bits = read(t, req::ReadBit, 0x80, 16);
    ASSERT_EQ(bits.data.size(), 16u);
    EXPECT_EQ(bits.data[0], 0xFF);  // P0
    EXPECT_EQ(bits.data[12], 0x08); // ACC
    EXPECT_EQ(bits.data[14], 0x5A); // B

    // At most 64 bytes answer one read.
    EXPECT_EQ(read(t, req::ReadXData, 0, 200).data.size(), 64u);
    // Reads past the top of a space wrap round.
    t.cpu().code[0] = 0x99;
    EXPECT_EQ(read(t, req::ReadCode, 0xFFFF, 2).data, (std::vector<uint8_t>{0xFF, 0x99}));
}

TEST(EmulatorTarget, IdentityConfigurationAndStatus) {
    Identity id;
    id.device = "TQ38PX";
    id.serial = "SN-42";
    id.cpuKey = "KEY51";
    EmulatorTarget t(id);
    auto dev = ask(t, 0, req::KindDevice, 0, {64});
    ASSERT_EQ(dev.data.size(), 64u);
    EXPECT_STREQ(reinterpret_cast<const char*>(dev.data.data()), "TQ38PX");
    EXPECT_STREQ(reinterpret_cast<const char*>(ask(t, 0, req::KindSerial, 0, {64}).data.data()), "SN-42");
    EXPECT_FALSE(ask(t, 0, req::KindFirmware, 0, {64}).data.empty());
    EXPECT_FALSE(ask(t, 0, req::KindLogic, 0, {64}).data.empty());

    auto status = ask(t, 0, req::KindStatus, 0);
    EXPECT_TRUE(status.valid);
    EXPECT_TRUE(status.data.empty());
    EXPECT_EQ(status.status, 2) << "a fresh emulator is stopped";
    EXPECT_EQ(ask(t, 0, req::KindDetect, 0).status, 2);

    auto block = read(t, req::ReadConfig, 128, 64);
    ASSERT_EQ(block.data.size(), 64u);
    EXPECT_EQ(block.data[4] & 7, 0) << "12 MHz";
    EXPECT_EQ(block.data[6] & 0x08, 0x08) << "5 V";
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data.data() + 32), "KEY51");
    auto maps = read(t, req::ReadConfig, 0, 64);
    EXPECT_EQ(maps.data, std::vector<uint8_t>(64, 0xFF)) << "no program memory taken from the target";

    ask(t, req::WriteConfig, 0, 128 + 4, {0x01});
    EXPECT_EQ(ask(t, req::SetConfig, 0, 0, {0x02}).status & 7, 2);
    EXPECT_EQ(read(t, req::ReadConfig, 132, 1).data[0], 0x01);

    EXPECT_EQ(read(t, req::HardwareCfg, 0, 1).data, std::vector<uint8_t>{0x01});
    EXPECT_EQ(read(t, req::EmulFunction, 0, 4).data.size(), 4u);
    EXPECT_EQ(read(t, req::ReadDptr, 0, 2).data.size(), 2u);

    t.postMessage(2);
    EXPECT_EQ(ask(t, 0, req::KindStatus, 0).status & 7, 3);
    EXPECT_EQ(read(t, req::ReadMessage, 0, 1).data, std::vector<uint8_t>{2});
    EXPECT_EQ(ask(t, 0, req::KindStatus, 0).status & 7, 2);

    // A request code the emulator does not know answers "no action".
    auto unknown = ask(t, 0x7E, 0, 0);
    EXPECT_TRUE(unknown.valid);
    EXPECT_EQ(unknown.status & 7, 7);
}

TEST(EmulatorTarget, RunStopsAtBreakpointsWithPassCountsAndGroups) {
    EmulatorTarget t;
    // 0000: INC A ; INC R0 ; INC R1 ; SJMP 0000
    download(t, 0x0000, {0x04, 0x08, 0x09, 0x80, 0xFB});
    ask(t, req::CmdRst, 0, 0);

    // Type 1 breakpoint (value 1, mask FE) at 0002.
    ask(t, req::WriteBP, 0, 0x0002, {0x01, 0xFE});
    EXPECT_EQ(t.breakpointCell(2), 0x01);
    auto run = ask(t, req::CmdRun, 0, 0, {0x00, 0x00});
    EXPECT_TRUE(run.valid);
    EXPECT_EQ(run.status & 7, 2) << "the stop came within the command's own slice";
    EXPECT_EQ(pc(t), 0x0002);
    EXPECT_EQ(t.cpu().a(), 1);

    // Running from the breakpoint leaves it and comes round to it again.
    ask(t, req::CmdRun, 0, 0, {0x00, 0x00});
    EXPECT_EQ(pc(t), 0x0002);
    EXPECT_EQ(t.cpu().a(), 2);

    // A pass count of 3 stops at the third hit.
    ask(t, req::CmdRun, 0, 0, {0x03, 0x00});
    EXPECT_EQ(t.cpu().a(), 5);

    // Run mode 1 ignores address breakpoints but stops at group ones.
    ask(t, req::WriteBP, 0, 0x0003, {0x80, 0x7F}); // type 2, value 0: group bit set
    EXPECT_EQ(t.breakpointCell(3), 0x80);
    ask(t, req::CmdRun, 0, 0, {0x00, 0x01});
    EXPECT_EQ(pc(t), 0x0003);
    // Clearing after a group run removes only group bits.
    ask(t, req::ClrBP, 0, 0, {0x02, 0x73});
    EXPECT_EQ(t.breakpointCell(3), 0x00);
    EXPECT_EQ(t.breakpointCell(2), 0x01);
    ask(t, req::ClrBP, 0, 0, {0x02, 0x72});
    EXPECT_EQ(t.breakpointCell(2), 0x00);

    // Address breakpoints switched off in the configuration block.
    ask(t, req::WriteBP, 0, 0x0002, {0x01, 0xFE});
    ask(t, req::WriteConfig, 0, 128 + 7, {0x00});
    auto free = ask(t, req::CmdRun, 0, 0, {0x00, 0x00});
    EXPECT_EQ(free.status & 7, 1) << "nothing stops it now";
    EXPECT_TRUE(t.running());
    EXPECT_TRUE(t.service(1000)) << "still running after another slice";
    // The link answers while it runs; the monitor command stops it.
    EXPECT_EQ(ask(t, 0, req::KindStatus, 0).status & 7, 1);
    EXPECT_EQ(ask(t, req::CmdMoni, 0, 0).status & 7, 2);
    EXPECT_FALSE(t.running());
}

TEST(EmulatorTarget, StepsByInstructionAndBySourceLine) {
    EmulatorTarget t;
    loadCallProgram(t);
    ask(t, req::CmdRst, 0, 0);

    // Trace by instruction goes into the call.
    ask(t, req::CmdTrace, 0, 0, {0x00});
    EXPECT_EQ(pc(t), 0x0002);
    ask(t, req::CmdTrace, 0, 0, {0x00});
    EXPECT_EQ(pc(t), 0x0100);
    // Until return finishes the subroutine.
    ask(t, req::CmdRtn, 0, 0);
    EXPECT_EQ(pc(t), 0x0005);
    EXPECT_EQ(t.cpu().a(), 2);

    // Step by instruction over the call: one step from 0002 lands on 0005.
    ask(t, req::WritePC, 0, 0, {0x02, 0x00});
    EXPECT_EQ(pc(t), 0x0002);
    ask(t, req::CmdStep, 0, 0, {0x00});
    EXPECT_EQ(pc(t), 0x0005);
    EXPECT_EQ(t.cpu().a(), 4);

    // Trace by source line enters the subroutine and stops at its first line;
    // the next source trace runs both INC A of that line and stops at RET.
    ask(t, req::WritePC, 0, 0, {0x02, 0x00});
    ask(t, req::CmdTrace, 0, 0, {0x01});
    EXPECT_EQ(pc(t), 0x0100);
    ask(t, req::CmdTrace, 0, 0, {0x01});
    EXPECT_EQ(pc(t), 0x0102);
    ask(t, req::CmdTrace, 0, 0, {0x01});
    EXPECT_EQ(pc(t), 0x0005);

    // Step by source line treats the call as one line.
    ask(t, req::WritePC, 0, 0, {0x02, 0x00});
    ask(t, req::CmdStep, 0, 0, {0x01});
    EXPECT_EQ(pc(t), 0x0005);

    // A breakpoint inside the called routine stops a step over it.
    ask(t, req::WriteBP, 0, 0x0101, {0x01, 0xFE});
    ask(t, req::WritePC, 0, 0, {0x02, 0x00});
    ask(t, req::CmdStep, 0, 0, {0x01});
    EXPECT_EQ(pc(t), 0x0101);

    // Run to here.
    ask(t, req::ClrBP, 0, 0, {0x02, 0x72});
    ask(t, req::WritePC, 0, 0, {0x00, 0x00});
    ask(t, req::CmdHere, 0, 0x0006);
    EXPECT_EQ(pc(t), 0x0006);
}

// A source step over calls is not fooled by a line that moves the stack
// pointer itself: setting SP at start-up, PUSH and POP are lines like any
// other, a call is one line, and a step out of a routine's RET stops on the
// caller's next line.
TEST(EmulatorTarget, SourceStepsOverLinesThatMoveTheStackPointer) {
    EmulatorTarget t;
    //   0000 MOV SP,#2FH  0003 PUSH ACC  0005 POP ACC  0007 LCALL 0100  000A SJMP $
    //   0100 INC A        0101 RET                      (every instruction a line)
    download(t, 0x0000, {0x75, 0x81, 0x2F, 0xC0, 0xE0, 0xD0, 0xE0, 0x12, 0x01, 0x00, 0x80, 0xFE});
    download(t, 0x0100, {0x04, 0x22});
    std::vector<uint8_t> map(64, 0);
    map[0] = 0x01 | 0x08 | 0x20 | 0x80; // 0000, 0003, 0005, 0007
    map[1] = 0x04;                      // 000A
    ask(t, req::WriteBBP, 0, 0x0000, map);
    std::vector<uint8_t> map2(64, 0);
    map2[0] = 0x01 | 0x02; // 0100, 0101
    ask(t, req::WriteBBP, 0, 0x0100, map2);
    ask(t, req::CmdRst, 0, 0);
    for (const uint16_t stop : {0x0003, 0x0005, 0x0007, 0x000A}) {
        ask(t, req::CmdStep, 0, 0, {0x01});
        EXPECT_FALSE(t.running()) << "the step to " << stop << " ended";
        EXPECT_EQ(pc(t), stop);
    }
    EXPECT_EQ(t.cpu().sp(), 0x2F);
    // Into the routine by a source trace, then steps: its RET line returns to the caller.
    ask(t, req::WritePC, 0, 0, {0x07, 0x00});
    ask(t, req::CmdTrace, 0, 0, {0x01});
    EXPECT_EQ(pc(t), 0x0100);
    ask(t, req::CmdStep, 0, 0, {0x01});
    EXPECT_EQ(pc(t), 0x0101);
    ask(t, req::CmdStep, 0, 0, {0x01});
    EXPECT_EQ(pc(t), 0x000A);
    EXPECT_EQ(t.cpu().sp(), 0x2F);
}

TEST(EmulatorTarget, RunTimeInQuarterMicrosecondsAtTheConfiguredClock) {
    EmulatorTarget t;
    // 0000: MOV R7,#10 ; DJNZ R7,$ ; SJMP $   (1 + 10 * 2 cycles to the SJMP)
    download(t, 0x0000, {0x7F, 0x0A, 0xDF, 0xFE, 0x80, 0xFE});
    ask(t, req::CmdRst, 0, 0);
    ask(t, req::CmdHere, 0, 0x0004);
    EXPECT_EQ(pc(t), 0x0004);
    auto perf = read(t, req::ReadPerf, 0, 4);
    ASSERT_EQ(perf.data.size(), 4u);
    uint32_t q = perf.data[0] | perf.data[1] << 8 | perf.data[2] << 16 | uint32_t(perf.data[3]) << 24;
    EXPECT_EQ(q, 21u * 4) << "21 cycles of 1 us at 12 MHz";

    struct Case {
        uint8_t clock;
        uint32_t quarterUs;
    };
    // 21 cycles * 12 clocks = 252 clocks; at f MHz that is 252 / f us.
    const Case cases[] = {{1, 42}, {2, 91}, {3, 46}, {4, 84}};
    for (const Case& c : cases) {
        ask(t, req::WriteConfig, 0, 128 + 4, {c.clock});
        EXPECT_EQ(t.lastRunTime(), c.quarterUs) << "clock " << int(c.clock);
    }
    // A reset restarts the counter, from the host or the target's reset line:
    // the run it ended no longer counts.
    ask(t, req::CmdRst, 0, 0);
    EXPECT_EQ(t.lastRunTime(), 0u) << "after Cmd_Rst";
    ask(t, req::CmdHere, 0, 0x0004);
    ASSERT_GT(t.lastRunTime(), 0u);
    t.targetReset();
    EXPECT_EQ(t.lastRunTime(), 0u) << "after the target's reset";
}

TEST(EmulatorTarget, InitialisationClearsDebugStateAndOptionallyCode) {
    EmulatorTarget t;
    loadCallProgram(t);
    ask(t, req::WriteBP, 0, 0x0005, {0x01, 0xFE});
    ask(t, req::CmdInit, 0, 0, {0x00});
    EXPECT_EQ(t.breakpointCell(5), 0);
    EXPECT_FALSE(t.lineStart(0));
    EXPECT_EQ(t.cpu().code[0], 0x78) << "code kept";
    ask(t, req::CmdInit, 0, 0, {0x01});
    EXPECT_EQ(t.cpu().code[0], 0xFF) << "code memory initialised";
}

TEST(EmulatorTarget, InjectedFaultsShapeTheReplies) {
    EmulatorTarget t;
    t.faults().silence = 1;
    Request r;
    r.kind = req::KindStatus;
    EXPECT_TRUE(t.handle(r).empty());
    EXPECT_FALSE(t.handle(r).empty()) << "silence covers one request";

    t.faults().badChecksum = 1;
    auto bad = ask(t, 0, req::KindStatus, 0);
    EXPECT_FALSE(bad.valid);
    EXPECT_TRUE(ask(t, 0, req::KindStatus, 0).valid);

    t.faults().wrongEcho = 1;
    Request s;
    s.kind = req::KindStatus;
    s.checksum = 0x6A;
    auto echoed = t.handle(s);
    EXPECT_NE(echoed[1], 0x6A);
    EXPECT_EQ(std::accumulate(echoed.begin(), echoed.end(), 0u) % 256, 0u) << "its own sum is still right";

    t.faults().shortFrame = 1;
    auto cut = t.handle(s);
    EXPECT_EQ(cut.size(), size_t(cut[0])) << "two bytes short of L + 2";

    // Busy for two polls: the request and two polls say busy, the third poll not.
    t.faults().busyPolls = 2;
    EXPECT_TRUE(read(t, req::ReadPC, 0, 2).status & 0x08);
    EXPECT_TRUE(ask(t, 0, req::KindBusyPoll, 0).status & 0x08);
    EXPECT_TRUE(ask(t, 0, req::KindBusyPoll, 0).status & 0x08);
    EXPECT_FALSE(ask(t, 0, req::KindBusyPoll, 0).status & 0x08);

    t.faults().earlierProtocol = true;
    t.faults().suppressed = true;
    EXPECT_EQ(ask(t, 0, req::KindStatus, 0).status, 0x62);
    t.faults() = {};
    t.identity().serial = "NEW";
    EXPECT_STREQ(reinterpret_cast<const char*>(ask(t, 0, req::KindSerial, 0, {64}).data.data()), "NEW");

    ASSERT_GE(t.log().size(), 3u);
    EXPECT_EQ(t.log().back(), "code=00 kind=05 addr=00000000 n=1 data=40");
}

TEST(EmulatorTarget, ReportsPowerDownTargetResetAndReinitialisation) {
    EmulatorTarget t;
    download(t, 0x0000, {0x04, 0x80, 0xFD}); // INC A ; SJMP 0000
    ask(t, req::CmdRun, 0, 0, {0x00, 0x00});
    ASSERT_TRUE(t.running());

    t.setPowerDown(true);
    EXPECT_FALSE(t.running());
    EXPECT_EQ(ask(t, 0, req::KindStatus, 0).status & 7, 4);
    EXPECT_EQ(ask(t, 0, req::KindStatus, 0).status & 7, 4) << "until power returns";
    ask(t, req::CmdRun, 0, 0, {0x00, 0x00});
    EXPECT_FALSE(t.running()) << "no run without target power";
    t.setPowerDown(false);
    EXPECT_EQ(ask(t, 0, req::KindStatus, 0).status & 7, 2);

    t.cpu().pc = 0x0001;
    t.targetReset();
    EXPECT_EQ(pc(t), 0x0000);
    EXPECT_EQ(ask(t, 0, req::KindStatus, 0).status & 7, 5);
    EXPECT_EQ(ask(t, 0, req::KindStatus, 0).status & 7, 2) << "reported once";

    // A reset command right after the target's reset: the driver stops the
    // target, then sends detection requests until the state is no longer 5.
    t.targetReset();
    EXPECT_EQ(ask(t, req::CmdMoni, 0, 0).status & 7, 5);
    EXPECT_EQ(ask(t, 0, req::KindDetect, 0).status & 7, 5);
    EXPECT_EQ(ask(t, 0, req::KindDetect, 0).status & 7, 2) << "the wait for a settled state ends";

    t.reinitialised();
    EXPECT_EQ(ask(t, 0, req::KindStatus, 0).status & 7, 6);
    EXPECT_EQ(ask(t, 0, req::KindStatus, 0).status & 7, 2);
}

TEST(RunPacer, KeepsARunningTargetAtItsClockRate) {
    EmulatorTarget t;
    download(t, 0x0000, {0x80, 0xFE}); // SJMP $
    ask(t, req::CmdRun, 0, 0, {0x00, 0x00});
    ASSERT_TRUE(t.running());
    RunPacer pacer;
    EXPECT_EQ(pacer.budget(t, 5000, 1000000), 0u) << "the reckoning starts now";
    // 12 MHz: 1000 machine cycles per millisecond.
    uint64_t b = pacer.budget(t, 5100, 1000000);
    EXPECT_EQ(b, 100000u);
    t.service(b);
    EXPECT_EQ(pacer.budget(t, 5100, 1000000), 0u);
    EXPECT_EQ(pacer.budget(t, 5101, 500), 500u) << "never more than the slice";

    // A new run starts its reckoning again; the 24 MHz clock doubles the rate.
    ask(t, req::WriteConfig, 0, 128 + 4, {0x01});
    ask(t, req::CmdMoni, 0, 0);
    ask(t, req::CmdRun, 0, 0, {0x00, 0x00});
    EXPECT_EQ(pacer.budget(t, 9000, 1000000), 0u);
    EXPECT_EQ(pacer.budget(t, 9100, 1000000), 200000u);
}
