// How many machine cycles the core takes to answer an interrupt, derived from
// the 8051 manual's rules and checked cycle by cycle:
//   - a timer flag is set at S5P2 of the cycle in which the timer overflows,
//     and every flag is sampled at S5P2 of every cycle;
//   - the samples are polled in the following cycle; a request found there is
//     answered only if that cycle is the last of the instruction in progress,
//     and the instruction is neither RETI nor a write to IE or IP (then one
//     more instruction runs before any interrupt is vectored to);
//   - the answer is a hardware LCALL of two cycles to the vector.
// So at least 3 whole cycles lie between the flag's cycle and the first cycle
// of the routine, and for a single interrupt fewer than 9.
#include "emulator/Cpu8051.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

using namespace kiv::emu;

namespace {

constexpr uint8_t NOP = 0x00, INC_DPTR = 0xA3, MUL_AB = 0xA4, RETI = 0x32, LCALL = 0x12;

// One probe program, as the CPU runs it from reset:
//   0000  LJMP 0030H
//   000B  RETI (the routine)
//   0030  MOV TMOD,#01H; MOV IE,#ie; MOV TL0,#tl0; MOV TH0,#0FFH; SETB TR0
//   003E  the main line, NOPs after it
//   0080  RETI (a subroutine the main line may call)
// The set-up takes 11 cycles and timer 0 counts from the cycle after SETB
// TR0, so with the main line's first cycle called cycle 1, TL0 = 100H - F
// overflows in cycle F.
struct Probe {
    const char* what;
    std::vector<uint8_t> main;
    uint8_t ie;
    int flag;               // F: the cycle whose S5P2 sets TF0
    int starts;             // the cycle in which the routine's first instruction starts
    int s51;                // the same as s51 counts it
    const char* s51Differs; // the notes below that explain s51's figure
};

constexpr int kSetUpCycles = 11;

std::vector<uint8_t> image(const Probe& p) {
    std::vector<uint8_t> code(0x100, NOP);
    const uint8_t head[] = {0x02, 0x00, 0x30};
    std::copy(std::begin(head), std::end(head), code.begin());
    code[0x0B] = RETI;
    const uint8_t setUp[] = {0x75, 0x89, 0x01, 0x75, 0xA8, p.ie, 0x75, 0x8A, uint8_t(0x100 - p.flag),
                             0x75, 0x8C, 0xFF, 0xD2, 0x8C};
    std::copy(std::begin(setUp), std::end(setUp), code.begin() + 0x30);
    std::copy(p.main.begin(), p.main.end(), code.begin() + 0x3E);
    code[0x80] = RETI;
    return code;
}

// Each row's derivation by the manual, cycle by cycle: F the flag rises, P
// the poll that answers it, L the two cycles of the hardware LCALL.
//
// s51 (sdcc-ucsim 4.2) answers differently; its figures are kept here to show
// where and why, and the emulator follows the manual:
//  a  s51 answers at the end of the instruction in which the flag rose: it
//     polls the flag in its own cycle instead of in the following one, so it
//     never waits for a poll cycle that is an instruction's last;
//  b  s51 counts one cycle for the hardware LCALL, where the manual gives two;
//  c  s51 lets one more instruction run only after a byte write to IE, not
//     after a bit write to IE (SETB, CLR) nor after any write to IP.
// So its quickest answer is 1 cycle, where the manual's is 3.
const Probe kProbes[] = {
    // F=2 in a NOP; P=3 is the last cycle of the next NOP; L=4,5.
    {"after a 1-cycle instruction", {}, 0x82, 2, 6, 4, "ab"},
    // F=2 in INC DPTR's first cycle; P=3 is its last; L=4,5.
    {"in the first cycle of a 2-cycle instruction", {NOP, INC_DPTR}, 0x82, 2, 6, 5, "ab"},
    // F=3 in INC DPTR's last cycle; 4 is the first cycle of the next INC
    // DPTR, so P=5; L=6,7.
    {"in the last cycle of a 2-cycle instruction, another following",
     {NOP, INC_DPTR, INC_DPTR},
     0x82,
     3,
     8,
     5,
     "ab"},
    // F=2 in MUL AB's first cycle (2..5); P=5; L=6,7.
    {"in the first cycle of a 4-cycle instruction", {NOP, MUL_AB}, 0x82, 2, 8, 7, "ab"},
    // F=1 in a NOP; MUL AB takes 2..5, P=5; L=6,7.
    {"just before a 4-cycle instruction", {NOP, MUL_AB}, 0x82, 1, 8, 3, "ab"},
    // LCALL in 2,3 to a RETI in 4,5. F=4; P=5 is RETI's last cycle: held;
    // the NOP after the LCALL runs in 6, P=6; L=7,8.
    {"in the first cycle of RETI, a 1-cycle instruction following",
     {NOP, LCALL, 0x00, 0x80},
     0x82,
     4,
     9,
     8,
     "b"},
    // As above, but MUL AB runs in 6..9 before P=9; L=10,11.
    {"in the first cycle of RETI, a 4-cycle instruction following",
     {NOP, LCALL, 0x00, 0x80, MUL_AB},
     0x82,
     4,
     12,
     11,
     "b"},
    // F=3 in the LCALL's last cycle; 4 is RETI's first cycle, P=5 its last:
    // held; MUL AB in 6..9, P=9; L=10,11: the longest answer to a single
    // interrupt, 8 whole cycles.
    {"just before RETI, a 4-cycle instruction following",
     {NOP, LCALL, 0x00, 0x80, MUL_AB},
     0x82,
     3,
     12,
     5,
     "ab"},
    // F=1; CLR EX1 (a write to IE) in 2: its poll finds TF0 but is held; the
    // NOP in 3, P=3; L=4,5.
    {"after a 1-cycle write to IE", {NOP, 0xC2, 0xAA}, 0x82, 1, 6, 3, "ab"},
    // F=2 in CLR EX1: its own poll sees the sample of cycle 1, without TF0;
    // the NOP in 3, P=3; L=4,5.
    {"in a 1-cycle write to IE", {NOP, 0xC2, 0xAA}, 0x82, 2, 6, 4, "abc"},
    // F=2 in MOV IE,#82H (2,3); P=3: held; MUL AB in 4..7, P=7; L=8,9.
    {"in a 2-cycle write to IE, a 4-cycle instruction following",
     {NOP, 0x75, 0xA8, 0x82, MUL_AB},
     0x82,
     2,
     10,
     9,
     "b"},
    // CLR PX1 writes IP: held the same way as a write to IE.
    {"after a 1-cycle write to IP", {NOP, 0xC2, 0xBA}, 0x82, 1, 6, 3, "ab"},
    // F=2 in MOV IP,#00H (2,3); P=3: held; the NOP in 4, P=4; L=5,6.
    {"in a 2-cycle write to IP", {NOP, 0x75, 0xB8, 0x00}, 0x82, 2, 7, 5, "bc"},
    // IE is 02H until SETB EA in 2, whose own poll is held; the NOP in 3,
    // P=3; L=4,5.
    {"pending while SETB EA enables it", {NOP, 0xD2, 0xAF}, 0x02, 1, 6, 4, "abc"},
};

// Cycles run when the routine at 000B has been entered 1, 2, ... `entries`
// times, up to `limit` cycles.
std::vector<uint64_t> entryCycles(const std::vector<uint8_t>& code, int entries, uint64_t limit) {
    Cpu8051 cpu;
    std::copy(code.begin(), code.end(), cpu.code.begin());
    std::vector<uint64_t> at;
    while (int(at.size()) < entries && cpu.cycles < limit) {
        cpu.step();
        if (cpu.lastWasInterrupt() && cpu.pc == 0x0B) at.push_back(cpu.cycles);
    }
    return at;
}

// The same in s51 (12 clocks a cycle), from a breakpoint at 000B: the cycles
// at the first entry and at the last.
std::vector<uint64_t> s51EntryCycles(const std::vector<uint8_t>& code, int entries) {
    std::ostringstream s;
    s << "set mem rom 0";
    for (uint8_t b : code)
        s << " " << int(b);
    s << "\nbreak 0x0b\nrun\nstate\n";
    for (int i = 1; i < entries; ++i)
        s << "run\n";
    s << (entries > 1 ? "state\n" : "") << "quit\n";
    const kiv::test::TempDir dir;
    kiv::test::WriteFile(dir / "probe.cmd", s.str());
    const auto r = kiv::test::RunShell("cd " + kiv::test::ShellQuote(dir.path()) +
                                       " && s51 -t 8051 -X 12M -b -q -C probe.cmd < /dev/null 2>&1");
    std::vector<uint64_t> at;
    const std::string key = "Total time since last reset=";
    for (auto k = r.output.find(key); k != std::string::npos; k = r.output.find(key, k + 1)) {
        const auto open = r.output.find('(', k);
        if (open != std::string::npos) at.push_back(std::stoull(r.output.substr(open + 1)) / 12);
    }
    return at;
}

// Probe cycles counted from the main line's first; 0 if never entered.
int routineStartsIn(const Probe& p) {
    const auto at = entryCycles(image(p), 1, 200);
    return at.empty() ? 0 : int(at[0]) - kSetUpCycles + 1;
}

int s51RoutineStartsIn(const Probe& p) {
    const auto at = s51EntryCycles(image(p), 1);
    return at.empty() ? 0 : int(at[0]) - kSetUpCycles + 1;
}

// A 1 ms tick at 12 MHz: timer 0 in mode 1, reloaded with -1000 by its routine.
//   0000  LJMP 0030H
//   000B  LJMP 0054H
//   0030  MOV SP,#5FH; MOV TMOD,#01H; MOV TH0,#0FCH; MOV TL0,#18H;
//         MOV 30H,#0; MOV 31H,#0; MOV P1,#0FFH; MOV DPL,#0; MOV R7,#5;
//         DJNZ R7,$; SETB ET0; SETB EA; SETB TR0
//   0052  SJMP $
//   0054  PUSH ACC; PUSH PSW; PUSH DPL; MOV TH0,#0FCH; MOV TL0,#18H;
//         INC 30H; MOV A,30H; JNZ 0068H; INC 31H;
//   0068  POP DPL; POP PSW; POP ACC; RETI
std::vector<uint8_t> tickProgram() {
    std::vector<uint8_t> code(0x80, NOP);
    auto put = [&](uint16_t at, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), code.begin() + at);
    };
    put(0x00, {0x02, 0x00, 0x30});
    put(0x0B, {0x02, 0x00, 0x54});
    put(0x30, {0x75, 0x81, 0x5F, 0x75, 0x89, 0x01, 0x75, 0x8C, 0xFC, 0x75, 0x8A, 0x18,
               0x75, 0x30, 0x00, 0x75, 0x31, 0x00, 0x75, 0x90, 0xFF, 0x75, 0x82, 0x00,
               0x7F, 0x05, 0xDF, 0xFE, 0xD2, 0xA9, 0xD2, 0xAF, 0xD2, 0x8C, 0x80, 0xFE});
    put(0x54, {0xC0, 0xE0, 0xC0, 0xD0, 0xC0, 0x82, 0x75, 0x8C, 0xFC, 0x75, 0x8A, 0x18, 0x05, 0x30,
               0xE5, 0x30, 0x70, 0x02, 0x05, 0x31, 0xD0, 0x82, 0xD0, 0xD0, 0xD0, 0xE0, 0x32});
    return code;
}

// The tick program's entries by the manual: the set-up runs 32 cycles, so the
// timer counts from cycle 33 and first overflows in cycle 1032, the last of
// an SJMP (33-34, ..., 1031-1032). Its poll in 1033 is the next SJMP's first
// cycle; P=1034, L=1035-1036: the routine starts after 1036 cycles, 1.036 ms.
// The routine's write of TL0 lands at S6P2 of its 12th cycle (1048), after
// that cycle's count, so the timer counts again from 1049 and overflows in
// 2048, again the last cycle of an SJMP (the routine's 24 cycles end in 1060).
// Every tick thus takes 1016 cycles.
constexpr uint64_t kTickFirst = 1036, kTickPeriod = 1016;

} // namespace

TEST(InterruptResponse, FollowsTheManualsRulesCycleByCycle) {
    for (const Probe& p : kProbes) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(routineStartsIn(p), p.starts);
        const int response = p.starts - 1 - p.flag;
        EXPECT_GE(response, 3);
        EXPECT_LE(response, 8);
    }
    const auto tick = entryCycles(tickProgram(), 250, 300000);
    ASSERT_EQ(tick.size(), 250u);
    EXPECT_EQ(tick[0], kTickFirst);
    for (size_t i = 1; i < tick.size(); ++i)
        ASSERT_EQ(tick[i] - tick[i - 1], kTickPeriod) << "tick " << i + 1;
}

// s51 answers each tick 3 cycles sooner (a: TF0 rises in the last cycle of
// an SJMP and s51 answers at its end, where the manual's poll waits for the
// next SJMP's last cycle, 2 cycles; b: 1 cycle for the call): 1.033 ms, and
// 1013 cycles a tick.
TEST(InterruptResponse, ComparedWithS51) {
    if (!kiv::test::HaveTool("s51")) GTEST_SKIP() << "s51 (sdcc-ucsim) is not installed";
    for (const Probe& p : kProbes) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(s51RoutineStartsIn(p), p.s51) << "s51 differs here for the reasons " << p.s51Differs;
    }
    const auto tick = s51EntryCycles(tickProgram(), 250);
    ASSERT_EQ(tick.size(), 2u);
    EXPECT_EQ(tick[0], kTickFirst - 3);
    EXPECT_EQ(tick[1], kTickFirst - 3 + 249 * (kTickPeriod - 3));
}
