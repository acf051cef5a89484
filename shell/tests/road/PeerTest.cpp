// The peer the road checks against: s51's console output read back, damaged
// output refused, and its state agreeing with the emulator stand-in's core
// on the example program.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "emulator/Cpu8051.h"
#include "shell/tests/road/RoadRig.h"
#include "shell/tests/road/S51Peer.h"

namespace {

// Eight bytes of a dump as s51 prints them.
std::string DumpLineText(unsigned address, int digits, const std::function<unsigned(unsigned)>& at) {
    // The longest line, with a four-digit address and byte values, is 40 characters and the end
    // mark.
    char line[96];
    // The star takes the address width from digits: address 8 prints as 0x08 with 2 and as 0x0008
    // with 4. The order in which the eight at() calls run is not fixed, so at must depend on its
    // argument alone.
    std::snprintf(line, sizeof line, "0x%0*x %02x %02x %02x %02x %02x %02x %02x %02x ........\n", digits,
                  address, at(address), at(address + 1), at(address + 2), at(address + 3), at(address + 4),
                  at(address + 5), at(address + 6), at(address + 7));
    return line;
}

// What s51 prints at a stop for the peer's script: the marker, the PC in
// decimal, then each section behind its number.
std::string SampleOutput() {
    // The text before the marker is there to be skipped, including a line that starts with an
    // address as a dump line does.
    std::string s = "Stop at 0x000003: (104) Breakpoint\n"
                    "     R0 R1 R2 R3 R4 R5 R6 R7\n"
                    "0x0003 F? ff       MOV    R7,A\n"
                    "14092051\n"
                    "3\n";
    s += road::kPeerSections[0] + std::string("\n");
    // R0-R7 of bank 0 count 1-8, bank 3 holds 21-28, the upper half its address.
    for (unsigned a = 0; a < 0x100; a += 8)
        s += DumpLineText(a, 2, [](unsigned x) {
            // The banks differ so that taking the wrong one shows: R0 is 0x21 from bank 3 but
            // would be 1 from bank 0.
            return x < 8 ? x + 1 : x >= 0x18 && x < 0x20 ? 0x21 + x - 0x18 : x >= 0x80 ? x : 0u;
        });
    s += road::kPeerSections[1] + std::string("\n");
    for (unsigned a = 0x80; a < 0x100; a += 8)
        s += DumpLineText(a, 2, [](unsigned x) -> unsigned {
            switch (x) {
            case 0x80:
            case 0x90:
            case 0xA0:
            case 0xB0:
                // Gives every port its own value: 0x80 yields 0xF0, 0x90 yields 0xF1, 0xA0 yields
                // 0xF2 and 0xB0 yields 0xF3.
                return 0xF0 | (x >> 4 & 3);
            case 0x81:
                return 0x1B;
            // The low half of the data pointer; with 0x12 from the next address it must read as
            // 0x1234, which also catches swapped halves.
            case 0x82:
                return 0x34;
            case 0x83:
                return 0x12;
            case 0xD0:
                return 0x19; // bank 3
            case 0xE0:
                return 0x5A;
            case 0xF0:
                return 0xA5;
            default:
                return 0;
            }
        });
    s += road::kPeerSections[2] + std::string("\n");
    for (unsigned a = 0; a < 0x100; a += 8)
        s += DumpLineText(a, 4, [](unsigned x) { return x == 5 ? 0x55u : 0u; });
    s += road::kPeerSections[3] + std::string("\n");
    // The last page of external memory. The parser keeps it by its low byte, so the value at
    // 0xFFFE is expected in pdata[0xFE].
    for (unsigned a = 0xFF00; a < 0x10000; a += 8)
        s += DumpLineText(a, 4, [](unsigned x) { return x == 0xFFFE ? 0xEEu : 0u; });
    s += road::kPeerSections[4] + std::string("\n");
    for (unsigned a = 0; a < 0x40; a += 8)
        s += DumpLineText(a, 4, [](unsigned x) { return x == 0 ? 0x02u : x == 2 ? 0x30u : 0xFFu; });
    s += road::kPeerSections[5] + std::string("\n");
    // Seven lines with four instructions among them. Label lines and the empty line must not
    // count, and the question mark between an address and its bytes must be passed over.
    s += "0x0000    <.reset>:\n"
         "0x0000    02 00 30 LJMP   0x0030 <.label$0>     \n"
         "\n"
         "0x0030    <.label$0>:\n"
         "0x0030    75 81 20 MOV    0x81 <SP>,#0x20     \n"
         "0x0036  ? b2 90    CPL    0x900x90 <P1>.0     \n"
         "0x0038  ? d4       DA     A     \n";
    return s;
}

TEST(S51Peer, ReadsEveryComparedRegisterFromTheConsoleOutput) {
    const road::PeerState s = road::ParsePeerOutput(SampleOutput());
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.pc, 3u);
    EXPECT_EQ(s.a, 0x5Au);
    EXPECT_EQ(s.b, 0xA5u);
    EXPECT_EQ(s.psw, 0x19u);
    EXPECT_EQ(s.sp, 0x1Bu);
    EXPECT_EQ(s.dptr, 0x1234u);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(s.p[i], 0xF0u | i);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(s.r[i], 0x21u + i) << "R" << i << " of bank 3";
    EXPECT_EQ(s.iram[0], 1u);
    EXPECT_EQ(s.iram[15], 0u);
    // Internal RAM and the special function registers share the addresses from 0x80 up. The sample
    // gives them different contents, for example 0xE0 and 0x5A at 0xE0, so mixing them up fails.
    EXPECT_EQ(s.idata[0xC4], 0xC4u) << "the upper half of internal RAM";
    EXPECT_EQ(s.sfr[0xE0 - 0x80], 0x5Au);
    EXPECT_EQ(s.xdata[5], 0x55u);
    EXPECT_EQ(s.pdata[0xFE], 0xEEu);
    EXPECT_EQ(s.code[0], 0x02u);
    EXPECT_EQ(s.code[3], 0xFFu);
    ASSERT_EQ(s.instructions.size(), 4u);
    EXPECT_EQ(s.instructions.at(0x00).bytes, "020030");
    EXPECT_EQ(s.instructions.at(0x00).mnemonic, "LJMP");
    EXPECT_EQ(s.instructions.at(0x36).bytes, "B290");
    EXPECT_EQ(s.instructions.at(0x36).mnemonic, "CPL");
    EXPECT_EQ(s.instructions.at(0x38).bytes, "D4") << "DA A: a mnemonic that reads as hex is not a byte";
    EXPECT_EQ(s.instructions.at(0x38).mnemonic, "DA");
}

TEST(S51Peer, DamagedOutputIsRefusedNotReadAsZero) {
    const std::string good = SampleOutput();
    // The cuts are found by texts that occur first in the dump meant: "0xe0 5a" is in the SFR dump
    // only, since the RAM line at that address starts "0xe0 e0".
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"nothing", ""},
        {"no program counter",
         [&] {
             // The marker and its line end are 9 characters, so this removes just the "3" and its
             // line end, and a section heading follows where the PC should be.
             std::string t = good;
             return t.erase(t.find("14092051\n3\n") + 9, 2);
         }()},
        {"cut in the SFR dump", good.substr(0, good.find("0xe0 5a"))},
        {"cut in the RAM dump", good.substr(0, good.find("0x18 21"))},
        {"cut in the external RAM dump", good.substr(0, good.find("0xff80"))},
        {"no disassembly", good.substr(0, good.find(road::kPeerSections[5]))},
        {"junk bytes", std::string("14092051\n3\n0x00 zz yy\n0xff 1\n\x01\x02\n")},
        {"a PC past 64 KB",
         std::string("14092051\n65536\n") + good.substr(good.find(road::kPeerSections[0]))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const road::PeerState s = road::ParsePeerOutput(c.text);
        EXPECT_FALSE(s.ok);
        // A refusal must also say why, since ExpectSame prints this text.
        EXPECT_FALSE(s.error.empty());
    }
}

// The stand-in's core run from reset the same way as the peer: a number of
// instructions, or to the first arrival at an address.
struct CoreState {
    kiv::emu::Cpu8051 cpu;
    explicit CoreState(const std::vector<unsigned char>& program) {
        // Stops at whichever is shorter, so a program larger than the code memory is not written
        // past its end.
        for (std::size_t i = 0; i < program.size() && i < cpu.code.size(); ++i)
            cpu.code[i] = program[i];
        // All 256 bytes are compared later, those the program never writes included, so they need
        // a known start value.
        for (int i = 0; i < 256; ++i)
            cpu.iram(std::uint8_t(i)) = 0;
        cpu.reset();
    }
};

void ExpectSame(const road::PeerState& peer, kiv::emu::Cpu8051& cpu) {
    // Ends only this function: the caller goes on with its next stop, and a failed peer run is not
    // followed by a list of meaningless differences.
    ASSERT_TRUE(peer.ok) << peer.error;
    EXPECT_EQ(peer.pc, cpu.pc);
    EXPECT_EQ(peer.a, cpu.a());
    EXPECT_EQ(peer.b, cpu.readDirect(0xF0));
    EXPECT_EQ(peer.psw, cpu.psw());
    EXPECT_EQ(peer.sp, cpu.sp());
    EXPECT_EQ(peer.dptr, cpu.dptr());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(peer.r[i], cpu.reg(i)) << "R" << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(peer.p[i], cpu.readDirect(std::uint8_t(0x80 + 0x10 * i))) << "P" << i;
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(peer.idata[size_t(i)], cpu.iram(std::uint8_t(i))) << "IRAM " << i;
    // Address 0x99 is the 8051's serial buffer, where a read and a write reach different
    // registers, so its value is left out.
    for (int i = 0x80; i < 0x100; ++i)
        if (i != 0x99) {
            EXPECT_EQ(peer.sfr[size_t(i - 0x80)], cpu.readDirect(std::uint8_t(i))) << "SFR " << i;
        }
}

TEST(S51Peer, AgreesWithTheEmulatorStandInOnTheExample) {
    if (!road::PeerAvailable()) GTEST_SKIP() << "s51 (sdcc-ucsim) or srec_cat is not installed";
    const kiv::test::TempDir scratch;
    const auto dir = road::FreshFolder(scratch, "road-peer");
    const std::string omf = road::BuildBlink(dir);
    ASSERT_FALSE(omf.empty());
    const std::string hex = (dir / "blink.hex").string();
    std::string error;
    ASSERT_TRUE(road::OmfToHex(omf, hex, &error)) << error;
    EXPECT_FALSE(road::OmfToHex(omf, (dir / "blink.HEX").string(), &error)) << "s51 would not load this name";
    const auto program = road::ProgramBytes(omf);
    ASSERT_FALSE(program.empty());

    // Stops by count: the reset vector, the set-up, the loop, into DELAY and
    // deep in its inner loop.
    for (unsigned steps : {0u, 1u, 3u, 8u, 9u, 40u, 700u}) {
        SCOPED_TRACE("steps " + std::to_string(steps));
        CoreState core(program);
        for (unsigned i = 0; i < steps; ++i)
            core.cpu.step();
        ExpectSame(road::RunPeer(hex, {steps, -1}), core.cpu);
    }
    // Stops by breakpoint: the first arrival at the addresses the loop passes,
    // the one after the call included (A x 256 x 2 cycles later).
    std::vector<unsigned> addresses;
    {
        // The breakpoints are taken from a run of the core and not written down as numbers, so
        // they follow the example program when it changes.
        CoreState core(program);
        for (int i = 1; i <= 8; ++i) {
            core.cpu.step();
            if (i == 2 || i == 3 || i == 5 || i == 8) addresses.push_back(core.cpu.pc);
        }
    }
    {
        // After the call (eight instructions from reset) the stack holds the
        // return address, high byte on top.
        CoreState core(program);
        for (int i = 0; i < 8; ++i)
            core.cpu.step();
        // A call pushes the low byte first, so the high byte is at SP and the low byte one below:
        // 0x01 above 0x23 gives 0x0123.
        const std::uint8_t sp = core.cpu.sp();
        addresses.push_back(unsigned(core.cpu.iram(sp)) << 8 | core.cpu.iram(std::uint8_t(sp - 1)));
    }
    for (unsigned address : addresses) {
        SCOPED_TRACE("break at " + std::to_string(address));
        CoreState core(program);
        // Steps before it compares, so the search is for an arrival and not for the starting
        // point. The instruction limit ends the loop when the address is never reached.
        do
            core.cpu.step();
        while (core.cpu.pc != address && core.cpu.instructions < 100000);
        ExpectSame(road::RunPeer(hex, {0, int(address)}), core.cpu);
    }
}

} // namespace
