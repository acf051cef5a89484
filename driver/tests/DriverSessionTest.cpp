#include "driver/DriverTexts.h"
#include "driver/Tq38Driver.h"
#include "driver/tests/DriverRig.h"

#include "platform/core/Registry.h"
#include "platform/core/ScriptedInteraction.h"
#include "plugin-common/ModuleFunction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace kiv::driver;
using namespace kiv::driver::test;

namespace {

std::string Text(const char* field, std::size_t n) {
    return std::string(field, strnlen(field, n));
}

} // namespace

TEST_F(DriverBench, DriveInitFindsThePortAndPublishesItsWindows) {
    // Only Com5 answers; Com3 and Com4 stay silent.
    port->script = nullptr;
    bench.AddPort("Com4");
    PtyPeer& live = bench.AddPort("Com5");
    live.script = [this](const Request& r) { return emu.Answer(r); };

    EXPECT_EQ(driver->DriveInit(p), 1);
    EXPECT_EQ(host.work().port.interface, 1);
    EXPECT_STREQ(host.work().port.portName, "Com5");
    EXPECT_TRUE(driver->link().serial().IsOpen());

    ASSERT_EQ(host.memoryItems.size(), 6u);
    EXPECT_STREQ(host.memoryItems[3].szMenuText, "PData(&4)");
    EXPECT_STREQ(host.memoryItems[5].szLowerName, "bit");
    EXPECT_EQ(host.memoryItems[5].nCellKind, 1);
    EXPECT_EQ(host.memoryItems[2].nHighAddress, 0xFFFFu);
    EXPECT_STREQ(host.memoryItems[1].szVariableExport, "GetVariable_Data");
    ASSERT_EQ(host.disasmItems.size(), 1u);
    EXPECT_STREQ(host.disasmItems[0].szLineExport, "LineDiassemble");
    EXPECT_STREQ(host.disasmItems[0].szName, kTextDisasmName);

    _RegisterTable& regs = *p->pRegisterTable;
    EXPECT_EQ(regs.nList1Count, 14);
    EXPECT_EQ(regs.nList2Count, 22);
    EXPECT_STREQ(regs.List2[13].szName, "DPTR(S)");
    EXPECT_STREQ(regs.List2[13].szReadExport, "Read_DPTRS");
    EXPECT_EQ(regs.List2[13].nType, 5);
    EXPECT_STREQ(regs.List2[21].szName, "C");
    EXPECT_STREQ(regs.List2[21].szGroup, kTextPswGroup);
    EXPECT_EQ(regs.List1[9].bMain, 1); // A

    _SystemState& s = host.state();
    EXPECT_STREQ(s.szDriverFile, "TQ38UX.DLL");
    EXPECT_EQ(s.nWinPlatform, 2);
    EXPECT_EQ(s.bReidentify, 1);
    EXPECT_EQ(LastStatus(s), 2);
    EXPECT_EQ(PassCount(s), 1);
    ASSERT_EQ(host.debugLines.size(), 2u);
    EXPECT_EQ(host.debugLines[1], kTextLoadedLine);

    // A second DriveInit prints nothing and keeps the serial number text.
    std::strcpy(s.szDeviceText[0], "SN1");
    EXPECT_EQ(driver->DriveInit(p), 1);
    EXPECT_EQ(host.debugLines.size(), 2u);
    EXPECT_STREQ(s.szDeviceText[0], "SN1");

    EXPECT_EQ(driver->DriveFree(p), 1);
    for (int w = 0; w < CS_COUNT; ++w)
        EXPECT_EQ(host.flags().bEnabled[w], 0);
    EXPECT_EQ(s.nRunState, 0);
    EXPECT_FALSE(driver->link().serial().IsOpen());
}

TEST_F(DriverBench, StoredPortSettingsAreCheckedBeforeUse) {
    // A parallel setting with a damaged name is ignored: the defaults (USB, search) stay.
    DrivePortSettings bad{0x378, 0, {'C', 'o', 'm', '.', '.', '/', 'x', 'y'}};
    ASSERT_TRUE(kiv::plugin::WriteDriveSetting("TQ38UX", reinterpret_cast<std::uint8_t*>(&bad), 15));
    EXPECT_EQ(driver->DriveInit(p), 1);
    EXPECT_EQ(host.work().port.interface, 1);
    EXPECT_STREQ(host.work().port.portName, "Com3");

    DrivePortSettings good{0x278, 0, "Com4"};
    EXPECT_TRUE(IsValidPortSettings(good));
    good.interface = 7;
    EXPECT_FALSE(IsValidPortSettings(good));
    DrivePortSettings noNul{0x378, 1, {'C', 'o', 'm', '1', '2', '3', '4', '5'}};
    EXPECT_FALSE(IsValidPortSettings(noNul));

    // A parallel choice saved after a session in which no COM port answered
    // (an empty name) is kept, not replaced by the USB default.
    DrivePortSettings lpt{0x3BC, 0, ""};
    ASSERT_TRUE(kiv::plugin::WriteDriveSetting("TQ38UX", reinterpret_cast<std::uint8_t*>(&lpt), 15));
    driver->DriveInit(p);
    EXPECT_EQ(host.work().port.interface, 0);
    EXPECT_EQ(host.work().port.lptBase, 0x3BC);
}

TEST_F(DriverBench, FirstPollIdentifiesTheEmulator) {
    ASSERT_EQ(driver->DriveInit(p), 1);
    EXPECT_EQ(driver->ReadState(p), 0);
    _SystemState& s = host.state();
    EXPECT_EQ(s.bReidentify, 0);
    EXPECT_STREQ(s.szDeviceName, "TQ38PX");
    EXPECT_STREQ(s.szDeviceText[0], "KIV00001");
    EXPECT_STREQ(s.szCpuKey, "8052");
    EXPECT_STREQ(s.szCpuName, "AT89S52");
    EXPECT_EQ(host.sfrViewItems.size(), 7u);
    EXPECT_EQ(host.work().hardwareConfig, 1);
    EXPECT_EQ(s.nRunState, 1);
    EXPECT_STREQ(s.szLinkCaption, "USB:TQ38PX");
    EXPECT_STREQ(s.szTargetText, kTextClock12);
    EXPECT_EQ(s.nTargetState, 1);
    std::string status = Text(s.szEmulatorStatus, sizeof s.szEmulatorStatus);
    EXPECT_NE(status.find("0000H"), std::string::npos) << status;
    EXPECT_NE(status.find("5V"), std::string::npos);
    EXPECT_EQ(Busy(), 0);

    // The same emulator again: stopped, no re-identification.
    std::size_t before = Sent();
    EXPECT_EQ(driver->ReadState(p), 0);
    EXPECT_EQ(LastStatus(s) & 7, 2);
    EXPECT_EQ(host.stops, (std::vector<WPARAM>{1})) << "the stop left over from DriveInit (state word 2)";
    EXPECT_EQ(driver->ReadState(p), 0);
    EXPECT_EQ(host.stops.size(), 1u);
    EXPECT_LE(Sent() - before, 6u);
}

TEST_F(DriverBench, UnknownDeviceAndDamagedLibrary) {
    emu.target.identity().device = "TQ99ZZ";
    ASSERT_EQ(driver->DriveInit(p), 1);
    EXPECT_EQ(driver->ReadState(p), 1);
    EXPECT_STREQ(host.state().szUnknownEmulator, "TQ99ZZ");
    EXPECT_STREQ(host.state().szDeviceName, "TQ99ZZ");
    EXPECT_EQ(host.state().bReidentify, 1);
    EXPECT_STREQ(host.state().szDeviceText[0], "") << "an unknown emulator's texts are not kept";

    // A library with one byte changed is refused with its message.
    emu.target.identity().device = "TQ38PX";
    std::vector<std::uint8_t> lib = BuildLibrary(SampleLibrary());
    lib[lib.size() - 7] ^= 0x20;
    WriteLibrary(bench.folder, lib);
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scope(script);
    EXPECT_EQ(driver->ReadState(p), 1);
    ASSERT_EQ(script.requests().size(), 1u);
    EXPECT_EQ(script.requests()[0].text, kTextBadLibrary);
    EXPECT_EQ(Busy(), 0);
}

TEST_F(DriverBench, StatesFlagsAndTexts) {
    Connect();
    _SystemState& s = host.state();
    struct Case {
        int status;
        int runState;
        bool allFlags;
    };
    const Case cases[] = {{0, 0, false}, {2, 1, true}, {1, 2, false}, {3, 1, true},
                          {4, 2, true},  {5, 1, true}, {6, 1, true},  {7, 1, true}};
    for (const Case& c : cases) {
        emu.forcedStatus = c.status;
        host.stops.clear();
        host.debugLines.clear();
        if (c.status == 3) emu.target.postMessage(2);
        EXPECT_EQ(driver->ReadState(p), 0) << c.status;
        EXPECT_EQ(s.nRunState, c.runState) << c.status;
        _CommandState& f = host.flags();
        if (c.status == 0) {
            for (int w = 0; w < CS_COUNT; ++w)
                EXPECT_EQ(f.bEnabled[w], 0) << w;
        } else if (c.status == 1) {
            for (int w = 0; w < CS_COUNT; ++w)
                EXPECT_EQ(f.bEnabled[w], w < 2 ? 1 : 0) << w;
        } else {
            for (int w = 0; w < CS_COUNT; ++w) {
                bool off = w == 14 || w == 15 || w == 23 || w == 24 || w == 33;
                EXPECT_EQ(f.bEnabled[w], off ? 0 : 0x01010101) << "state " << c.status << " word " << w;
            }
        }
        if (c.status == 3) {
            ASSERT_EQ(host.debugLines.size(), 1u);
            EXPECT_EQ(host.debugLines[0], std::string(kTextMessage2) + "\r\n");
        }
        if (c.status == 5) {
            EXPECT_EQ(host.stops, (std::vector<WPARAM>{0}));
        }
    }

    // Silence: the link is restarted, everything goes off line.
    emu.forcedStatus = -1;
    port->script = nullptr;
    EXPECT_EQ(driver->ReadState(p), 0);
    EXPECT_EQ(LastStatus(s), 0);
    EXPECT_EQ(s.nRunState, 0);
    EXPECT_EQ(s.bReidentify, 1);
    for (int w = 0; w < CS_COUNT; ++w)
        EXPECT_EQ(host.flags().bEnabled[w], 0);
    EXPECT_EQ(Busy(), 0);
}

// An emulator that stops answering: the first failed poll restarts the link
// at once; later tries wait a second each, and the polls between them send
// nothing (each try makes the window wait for the emulator). When it answers
// again the next try identifies it.
TEST_F(DriverBench, ASilentEmulatorIsTriedAgainOnceASecond) {
    Connect();
    _SystemState& s = host.state();
    port->script = nullptr;
    driver->ReadState(p);
    EXPECT_EQ(s.bReidentify, 1);
    const std::size_t detections = SentWithCode(0x00).size();
    ASSERT_GT(detections, 0u) << "the restart searched the port";
    const std::size_t sent = Sent();
    for (int i = 0; i < 20; ++i) {
        bench.clock.Advance(40);
        EXPECT_EQ(driver->ReadState(p), 0);
    }
    EXPECT_EQ(Sent(), sent) << "polls within the second asked the emulator";
    EXPECT_EQ(s.nRunState, 0);
    EXPECT_STREQ(s.szTargetText, kTextNoStatus);

    bench.clock.Advance(Tq38Driver::kRelinkIntervalMs);
    driver->ReadState(p);
    EXPECT_GT(Sent(), sent) << "the second passed without a new try";
    EXPECT_EQ(s.bReidentify, 1);

    port->script = [this](const Request& r) { return emu.Answer(r); };
    bench.clock.Advance(Tq38Driver::kRelinkIntervalMs);
    driver->ReadState(p); // finds the port
    driver->ReadState(p); // identifies at once
    EXPECT_EQ(s.bReidentify, 0);
    EXPECT_STREQ(s.szLinkCaption, "USB:TQ38PX");
}

// A reply that comes after its request was given up is not taken for the
// next request's: the link does not fall one reply behind, and a command
// tried once (a step) still gets its own answer.
TEST_F(DriverBench, ALateReplyIsNotTakenForTheNextRequests) {
    Connect();
    const Request given = port->requests.back();
    port->Send(Reply(given, 2));
    const std::size_t before = Sent();
    EXPECT_EQ(driver->ReadState(p), 0);
    EXPECT_EQ(SentWithCode(0x00, before).size(), 1u) << "one status query, answered";
    EXPECT_EQ(SentWithCode(0x27, before).size(), 1u) << "one target-state read, answered";
    const std::uint8_t source[] = {1};
    EXPECT_EQ(driver->RunCommand(p, "Cmd_Step", 0, source, 1), 1);
    EXPECT_EQ(host.state().nTargetState, 1);
}

TEST_F(DriverBench, NewSerialNumberMeansReinitialisedAndDownload) {
    Connect();
    int downloads = 0;
    driver->downloadCode = [&](GLOBALDATA*) { return ++downloads; };
    p->pDebugState->bSourceDebug = 1;
    // Another emulator is plugged in: the link drops once, then it answers.
    port->script = nullptr;
    driver->ReadState(p);
    port->script = [this](const Request& r) { return emu.Answer(r); };
    emu.target.identity().serial = "KIV00002";
    // The first poll a second later finds the port again, the next identifies
    // what answers there.
    bench.clock.Advance(Tq38Driver::kRelinkIntervalMs);
    for (int i = 0; i < 3 && host.state().bReidentify; ++i)
        EXPECT_EQ(driver->ReadState(p), 0);
    EXPECT_EQ(downloads, 1) << "a serial number not seen before counts as re-initialised";
    EXPECT_STREQ(host.state().szDeviceText[0], "KIV00002");
}

TEST_F(DriverBench, EarlierProtocolDeviceIsReportedOnceAndSuppressed) {
    Connect();
    host.debugLines.clear();
    emu.target.faults().earlierProtocol = true;
    driver->ReadState(p);
    driver->ReadState(p);
    ASSERT_EQ(host.debugLines.size(), 4u);
    EXPECT_EQ(host.debugLines[3], kTextEarlierDevice);
    // Every transfer now fails without touching the link.
    std::size_t before = Sent();
    std::uint8_t data[4], valid[4];
    _DriverCallBlock b{4, 0, 3, data, valid};
    EXPECT_EQ(driver->ReadSpace(p, Tq38Driver::Space::Code, &b), 0);
    EXPECT_EQ(Sent(), before);
}

TEST_F(DriverBench, BusyPollReturnsAtOnce) {
    Connect();
    std::size_t before = Sent();
    host.state().nDriverBusy = 1;
    EXPECT_EQ(driver->ReadState(p), 0);
    EXPECT_EQ(Sent(), before);
    host.state().nDriverBusy = 0;
}

TEST_F(DriverBench, MemoryCacheAndRefusals) {
    Connect();
    std::uint8_t data[5000], valid[5000];
    _DriverCallBlock b{16, 0x100, 3, data, valid};
    for (int i = 0; i < 16; ++i)
        emu.target.cpu().xdata[0x100 + i] = static_cast<std::uint8_t>(0xA0 + i);
    std::size_t before = Sent();
    ASSERT_EQ(driver->ReadSpace(p, Tq38Driver::Space::XData, &b), 1);
    EXPECT_EQ(data[15], 0xAF);
    EXPECT_EQ(valid[15], 1);
    EXPECT_EQ(Sent() - before, 1u);
    ASSERT_EQ(driver->ReadSpace(p, Tq38Driver::Space::XData, &b), 1);
    EXPECT_EQ(Sent() - before, 1u) << "answered from the cache";

    // A code write clears the whole cache.
    std::uint8_t code[1] = {0x00};
    _DriverCallBlock w{1, 0, 3, code, valid};
    ASSERT_EQ(driver->WriteSpace(p, Tq38Driver::Space::Code, &w), 1);
    EXPECT_EQ(StateChanged(host.state()), 2);
    before = Sent();
    ASSERT_EQ(driver->ReadSpace(p, Tq38Driver::Space::XData, &b), 1);
    EXPECT_EQ(Sent() - before, 1u);

    // A write that fails after its first chunk reached the emulator leaves
    // nothing stale in the cache: the next read fetches the new bytes.
    std::uint8_t fill[128];
    std::memset(fill, 0x55, sizeof fill);
    _DriverCallBlock partial{128, 0x100, 3, fill, valid};
    port->script = [this](const Request& r) {
        return r.code() == 0x32 && r.address() == 0x140 ? Bytes{} : emu.Answer(r);
    };
    EXPECT_EQ(driver->WriteSpace(p, Tq38Driver::Space::XData, &partial), 0);
    port->script = [this](const Request& r) { return emu.Answer(r); };
    ASSERT_EQ(emu.target.cpu().xdata[0x100], 0x55);
    ASSERT_EQ(driver->ReadSpace(p, Tq38Driver::Space::XData, &b), 1);
    EXPECT_EQ(data[0], 0x55);
    EXPECT_EQ(data[15], 0x55);

    // Clamping to the space.
    _DriverCallBlock big{300, 0x80, 3, data, valid};
    ASSERT_EQ(driver->ReadSpace(p, Tq38Driver::Space::Data, &big), 1);
    EXPECT_EQ(big.nCount, 128u);
    _DriverCallBlock beyond{1, 0x100, 3, data, valid};
    EXPECT_EQ(driver->ReadSpace(p, Tq38Driver::Space::IData, &beyond), 0);

    // More than the data area holds is split inside the driver.
    _DriverCallBlock large{5000, 0x2000, 3, data, valid};
    emu.target.cpu().code[0x2000 + 4999] = 0x5A;
    ASSERT_EQ(driver->ReadSpace(p, Tq38Driver::Space::Code, &large), 1);
    EXPECT_EQ(data[4999], 0x5A);
    EXPECT_EQ(valid[4999], 1);

    // While the target runs nothing is read or written.
    emu.forcedStatus = 1;
    driver->ReadState(p);
    ASSERT_TRUE(Tq38Driver::IsRunning(host.state()));
    before = Sent();
    EXPECT_EQ(driver->ReadSpace(p, Tq38Driver::Space::XData, &b), 0);
    EXPECT_EQ(driver->WriteSpace(p, Tq38Driver::Space::Code, &w), 0);
    EXPECT_EQ(driver->ReadRn(p, 0, &b), 0);
    EXPECT_EQ(Sent(), before);
    EXPECT_EQ(Busy(), 0);
}

TEST_F(DriverBench, RegistersBitsAndPagedData) {
    Connect();
    auto& cpu = emu.target.cpu();
    std::uint8_t d[16], v[16];
    // Bank 3: R2 is Data 0x1A.
    std::uint8_t psw = 0x18;
    _DriverCallBlock w{1, 0, 3, &psw, v};
    ASSERT_EQ(driver->WriteNamed(p, 0xD0, &w), 1);
    std::uint8_t r2 = 0x77;
    _DriverCallBlock wr{1, 0, 3, &r2, v};
    ASSERT_EQ(driver->WriteRn(p, 2, &wr), 1);
    EXPECT_EQ(cpu.iram(0x1A), 0x77);
    _DriverCallBlock rr{1, 0, 3, d, v};
    ASSERT_EQ(driver->ReadRn(p, 2, &rr), 1);
    EXPECT_EQ(d[0], 0x77);
    EXPECT_EQ(v[0], 1);

    // Paged external data: P2 = 0x12 selects 1210-121F.
    std::uint8_t p2 = 0x12;
    _DriverCallBlock wp2{1, 0xA0, 3, &p2, v};
    ASSERT_EQ(driver->WriteSpace(p, Tq38Driver::Space::Data, &wp2), 1);
    for (int i = 0; i < 16; ++i)
        cpu.xdata[0x1210 + i] = static_cast<std::uint8_t>(i * 2);
    _DriverCallBlock pd{16, 0x10, 3, d, v};
    ASSERT_EQ(driver->ReadPData(p, &pd), 1);
    EXPECT_EQ(d[15], 30);
    EXPECT_EQ(pd.nAddress, 0x10u) << "the block's address is put back";

    // Bits: 0x0A is bit 2 of Data 0x21; 0xE3 is bit 3 of ACC.
    std::uint8_t byte21 = 0x04, acc = 0x08;
    _DriverCallBlock w21{1, 0x21, 3, &byte21, v};
    _DriverCallBlock wacc{1, 0, 3, &acc, v};
    ASSERT_EQ(driver->WriteSpace(p, Tq38Driver::Space::Data, &w21), 1);
    ASSERT_EQ(driver->WriteNamed(p, 0xE0, &wacc), 1);
    _DriverCallBlock bit{1, 0x0A, 3, d, v};
    ASSERT_EQ(driver->ReadBit(p, &bit), 1);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(v[0], 1);
    bit.nAddress = 0xE3;
    ASSERT_EQ(driver->ReadBit(p, &bit), 1);
    EXPECT_EQ(d[0], 1);
    bit.nAddress = 0xE2;
    ASSERT_EQ(driver->ReadBit(p, &bit), 1);
    EXPECT_EQ(d[0], 0);

    // Writing a bit and a PSW flag.
    std::uint8_t one = 1;
    _DriverCallBlock wb{1, 0x0B, 3, &one, v};
    ASSERT_EQ(driver->WriteBit(p, &wb), 1);
    EXPECT_EQ(cpu.iram(0x21), 0x0C);
    _DriverCallBlock carry{1, 0, 3, &one, v};
    ASSERT_EQ(driver->WritePswBit(p, 7, &carry), 1);
    EXPECT_EQ(cpu.psw() & 0x80, 0x80);

    // An SFR bit through the SFR exports.
    _DriverCallBlock sfr{1, 0xE3, 1, d, v};
    ASSERT_EQ(driver->ReadSfr(p, &sfr), 1);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(Busy(), 0);
}

TEST_F(DriverBench, RunControlFramesAndStopReport) {
    Connect();
    // MOV A,#5 ; SJMP $
    std::uint8_t program[] = {0x74, 0x05, 0x80, 0xFE};
    std::uint8_t v[4];
    _DriverCallBlock w{4, 0, 3, program, v};
    ASSERT_EQ(driver->WriteSpace(p, Tq38Driver::Space::Code, &w), 1);
    driver->ReadState(p); // the write's stop report (wParam 1)
    host.stops.clear();

    const std::uint8_t source[] = {1};
    ASSERT_EQ(driver->RunCommand(p, "Cmd_Step", 0, source, 1), 1);
    EXPECT_EQ(port->requests.back().code(), 0x42);
    EXPECT_EQ(port->requests.back().payload(), Bytes{1});
    EXPECT_EQ(host.flags().bEnabled[CS_RESET], 1);
    EXPECT_EQ(host.flags().bEnabled[CS_RUN], 0);
    EXPECT_EQ(StateChanged(host.state()), 1);

    driver->ReadState(p);
    EXPECT_EQ(host.stops, (std::vector<WPARAM>{0}));
    EXPECT_EQ(host.state().nPcAddress & 0xFFFF, emu.target.cpu().pc);

    // New PC: 34 12, result 0 when written.
    EXPECT_EQ(driver->NewPC(p, 0x1234), 0);
    EXPECT_EQ(port->requests.back().payload(), (Bytes{0x34, 0x12}));
    EXPECT_EQ(emu.target.cpu().pc, 0x1234);

    // While running, run commands are refused without a packet; the monitor goes out.
    emu.forcedStatus = 1;
    driver->ReadState(p);
    std::size_t before = Sent();
    const std::uint8_t run[] = {0, 0};
    EXPECT_EQ(driver->RunCommand(p, "Cmd_Run", 0, run, 2), 0);
    EXPECT_EQ(Sent(), before);
    EXPECT_EQ(driver->NewPC(p, 0), 1);
    EXPECT_EQ(driver->Monitor(p), 1);
    EXPECT_EQ(port->requests.back().code(), 0x47);
    EXPECT_EQ(Busy(), 0);
}

TEST_F(DriverBench, ResetWaitsForTheEmulatorToSettle) {
    Connect();
    EXPECT_EQ(driver->Reset(p), 1);
    EXPECT_EQ(port->requests.back().code(), 0x46);
    EXPECT_EQ(host.state().nTotalRunTime, 0u);
    p->pDebugOption->InitAction = 1;
    EXPECT_EQ(driver->Init(p), 1);
    EXPECT_EQ(port->requests.back().code(), 0x48);
    EXPECT_EQ(port->requests.back().payload(), Bytes{1});
    EXPECT_EQ(host.Count(UM_BUSY_ANIMATION) >= 2, true);

    // Esc while the emulator keeps running ends the wait and is used up by it.
    port->script = [this](const Request& r) {
        if (r.code() == 0 && r.kind() == 0x80) host.state().bStopRequest = 1;
        emu.forcedStatus = r.code() == 0x47 || (r.code() == 0 && r.kind() == 0x80) ? 1 : -1;
        return emu.Answer(r);
    };
    EXPECT_EQ(driver->Reset(p), 0);
    EXPECT_EQ(host.state().bStopRequest, 0);
    emu.forcedStatus = -1;

    // A link that dies half-way leaves the driver usable.
    port->script = nullptr;
    EXPECT_EQ(driver->Reset(p), 0);
    EXPECT_EQ(driver->Init(p), 0);
    EXPECT_EQ(Busy(), 0);
}

TEST_F(DriverBench, GroupRunSetsItsBreakpointsThenClearsThemAtTheStop) {
    Connect();
    // SJMP $ at 0 runs for ever; group 2 has breakpoints at 0x0010 and 0x1234.
    std::uint8_t loop[] = {0x80, 0xFE}, v[2];
    _DriverCallBlock w{2, 0, 3, loop, v};
    ASSERT_EQ(driver->WriteSpace(p, Tq38Driver::Space::Code, &w), 1);
    driver->ReadState(p);
    host.work().breakpointFlags[0x0010] = 0x20;
    host.work().breakpointFlags[0x1234] = 0x20 | 0x01;
    host.work().breakpointFlags[0x2000] = 0x10; // group 1 only
    emu.finishRuns = false;

    std::size_t before = Sent();
    ASSERT_EQ(driver->BreakPointRun(p, 2), 1);
    ASSERT_EQ(Sent() - before, 3u);
    const Request& first = port->requests[before];
    EXPECT_EQ(first.code(), 0x35);
    EXPECT_EQ(first.address(), 0x0010u);
    EXPECT_EQ(first.payload(), (Bytes{0x80, 0x7F}));
    EXPECT_EQ(port->requests[before + 1].address(), 0x1234u);
    EXPECT_EQ(port->requests[before + 2].code(), 0x40);
    EXPECT_EQ(port->requests[before + 2].payload(), (Bytes{0x00, 0x01}));
    EXPECT_EQ(GroupRun(host.state()), 1);

    // The monitor stops the target; the stop report sends CLR_BP 02 73.
    driver->ReadState(p);
    ASSERT_EQ(driver->Monitor(p), 1);
    driver->ReadState(p);
    EXPECT_EQ(GroupRun(host.state()), 0);
    bool cleared = false;
    for (std::size_t i = before; i < port->requests.size(); ++i)
        cleared |= port->requests[i].code() == 0x39 && port->requests[i].payload() == Bytes{0x02, 0x73};
    EXPECT_TRUE(cleared);
    EXPECT_EQ(driver->BreakPointRun(p, 5), 0);
}

TEST_F(DriverBench, StatusTextsFollowTheConfiguration) {
    Connect();
    _SystemState& s = host.state();
    struct Case {
        std::uint8_t clock, voltage;
        const char* clockText;
        const char* voltageText;
    };
    const Case cases[] = {{0, 0x08, kTextClock12, "5V"},
                          {1, 0x00, kTextClock24, "3.3V"},
                          {2, 0x08, kTextClock11, "5V"},
                          {3, 0x08, kTextClock22, "5V"},
                          {5, 0x00, kTextClockTarget, "3.3V"}};
    for (const Case& c : cases) {
        host.work().config[4] = c.clock;
        host.work().config[6] = c.voltage;
        driver->RefreshStatusTexts(p);
        std::string text = Text(s.szEmulatorStatus, sizeof s.szEmulatorStatus);
        EXPECT_NE(text.find(c.clockText), std::string::npos) << int(c.clock);
        EXPECT_NE(text.find(std::string(c.voltageText) + "\r\n"), std::string::npos) << int(c.clock);
    }
    // Run times: total in quarter microseconds.
    s.nTotalRunTime = 4 * 1500 + 1;
    s.nLastRunTime = 4 * 7 + 2;
    s.nPcAddress = 0x1234;
    s.nRunState = 1;
    driver->RefreshStatusTexts(p);
    EXPECT_STREQ(s.szTotalRunTime, "1.500mS");
    EXPECT_STREQ(s.szLastRunTime, "7.50uS");
    EXPECT_STREQ(s.szPcText, "1234");
    std::string text = Text(s.szEmulatorStatus, sizeof s.szEmulatorStatus);
    EXPECT_NE(text.find("1234H"), std::string::npos);
    EXPECT_NE(text.find(std::string(31, '-') + "\r\n"), std::string::npos);
    p->pGeneralOption->HexDisplay = 1;
    driver->RefreshStatusTexts(p);
    EXPECT_NE(Text(s.szEmulatorStatus, sizeof s.szEmulatorStatus).find("0x1234"), std::string::npos);

    // While running, the last run time shows only when the hardware can read it.
    s.nRunState = 2;
    host.work().hardwareConfig = 0;
    driver->RefreshStatusTexts(p);
    EXPECT_STREQ(s.szLastRunTime, "0.00uS");

    // Not identified: no clock, no voltage.
    s.bReidentify = 1;
    driver->RefreshStatusTexts(p);
    text = Text(s.szEmulatorStatus, sizeof s.szEmulatorStatus);
    EXPECT_NE(text.find(kTextNoStatus), std::string::npos);
    EXPECT_NE(text.find(std::string(kTextUnknown) + "\r\n"), std::string::npos);
}

// Finding the code symbol of the status text copies every symbol list of the
// debug table, and the poll runs a hundred times a second: it is looked for
// again only when the PC or the table changed, a table made anew in the
// place and size of the old one included.
TEST_F(DriverBench, TheCodeSymbolIsLookedForAgainOnlyWhenThePcOrTheTableChanged) {
    _SystemState& s = host.state();
    std::vector<std::uint8_t> table(64, 1), other(64, 1);
    p->pDebugState->pDebugTable = table.data();
    p->pDebugState->nDebugTableSize = 64;
    int lookups = 0;
    driver->codeSymbol = [&](GLOBALDATA*, std::uint32_t pc) {
        ++lookups;
        return pc == 0xABCD ? std::string("LOOP") : std::string();
    };
    s.nPcAddress = 0xABCD;
    for (int i = 0; i < 3; ++i)
        driver->RefreshStatusTexts(p);
    EXPECT_EQ(lookups, 1);
    EXPECT_STREQ(s.szPcText, "ABCD");
    EXPECT_STREQ(s.szCodeSymbol, "LOOP");

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another PC", [&] { s.nPcAddress = 0x0100; }},
        {"the same place, other bytes", [&] { table[40] ^= 0xFF; }},
        {"a shorter table", [&] { p->pDebugState->nDebugTableSize = 32; }},
        {"another table of the same bytes", [&] { p->pDebugState->pDebugTable = other.data(); }},
        {"no table", [&] { p->pDebugState->pDebugTable = nullptr; }},
    };
    for (const Case& c : cases) {
        const int before = lookups;
        c.change();
        driver->RefreshStatusTexts(p);
        driver->RefreshStatusTexts(p);
        EXPECT_EQ(lookups, before + 1) << c.what;
    }
    p->pDebugState->nDebugTableSize = 0;
}
