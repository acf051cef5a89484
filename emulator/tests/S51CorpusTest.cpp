// Every opcode with random operands and machine state, run one instruction at
// a time here and in ucsim's s51 (an independent 8051 simulator), compared
// after every case: PC, cycles, internal RAM, SFRs and the external bytes the
// instruction can reach.
#include "emulator/Cpu8051.h"
#include "platform/testing/TestSupport.h"
#include "tools/isa51/Isa51.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace kiv::emu;
namespace fs = std::filesystem;

namespace {

// SFRs both simulators implement and the corpus compares.
constexpr uint8_t kComparedSfrs[] = {sfr::P0,  sfr::SP,  sfr::DPL, sfr::DPH, sfr::PCON, sfr::TCON, sfr::TMOD,
                                     sfr::TL0, sfr::TL1, sfr::TH0, sfr::TH1, sfr::P1,   sfr::SCON, sfr::P2,
                                     sfr::IE,  sfr::P3,  sfr::IP,  sfr::PSW, sfr::ACC,  sfr::B};

// One instruction and the machine state it starts from. What a case does not set (RAM outside the
// bank, the other SFRs) carries over from the case before it, so cases only make sense run in
// order.
struct Case {
    uint16_t pc;
    std::vector<uint8_t> bytes;
    bool fullIram;                 // set all of internal RAM, else only the register bank
    std::array<uint8_t, 256> iram; // new contents (only the bank's 8 bytes when !fullIram)
    uint8_t acc, b, psw, sp, dpl, dph, p2;
    uint16_t xaddr[3];
    uint8_t xval[3];
};

// What s51 reported for a case. sfr is indexed by address minus 0x80, so P1 at 0x90 sits at index
// 0x10.
struct Result {
    uint16_t pc = 0;
    unsigned cycles = 0;
    std::array<uint8_t, 256> iram{};
    std::array<uint8_t, 128> sfr{};
    std::vector<uint8_t> x; // external bytes of the group's cases, 3 per case
};

// Seven draws in ten land in internal RAM below 0x80, the rest on one of the SFRs listed here.
// Timer, serial and interrupt registers are compared but never picked as a direct operand.
uint8_t pickDirect(std::mt19937& rng) {
    static const uint8_t sfrs[] = {sfr::ACC, sfr::B, sfr::PSW, sfr::SP, sfr::DPL, sfr::DPH, sfr::P2, sfr::P1};
    if (rng() % 10 < 7) return uint8_t(rng() % 0x80);
    return sfrs[rng() % std::size(sfrs)];
}

// Bit addresses below 0x80 name bits in RAM. For an SFR the bit number is or-ed into the byte
// address, which works because bit-addressable SFRs have their low three bits clear: ACC at 0xE0
// with bit 3 gives 0xE3.
uint8_t pickBit(std::mt19937& rng) {
    static const uint8_t bytes[] = {sfr::ACC, sfr::B, sfr::P2, sfr::PSW};
    if (rng() % 10 < 7) return uint8_t(rng() % 0x80);
    uint8_t byte = bytes[rng() % std::size(bytes)];
    uint8_t bit = uint8_t(rng() % 8);
    if (byte == sfr::PSW && bit == 0) bit = 7; // P follows A
    return uint8_t(byte | bit);
}

// Each pass clears the lowest set bit: 0x0B, 0x0A, 0x08, 0 takes three passes, so the result is 1.
// Zero gives 0.
uint8_t parity(uint8_t v) {
    int n = 0;
    for (; v; v &= uint8_t(v - 1))
        ++n;
    return uint8_t(n & 1);
}

// Setting all 256 bytes costs s51 a millisecond, so most cases only give the
// register bank new values and inherit the rest. The whole RAM, the SFRs and
// the external bytes are compared after every group of kGroup cases (PC and
// cycles after every case); a group of 1 compares everything every time.
constexpr size_t kFullIramEvery = 8;
constexpr size_t kGroup = 1;

// The fixed seed makes the corpus repeatable for a given perOpcode. The order of the rng() calls
// is part of it: one more draw anywhere changes the operands and state that follow.
std::vector<Case> makeCorpus(int perOpcode) {
    std::mt19937 rng(8051);
    std::vector<Case> cases;
    for (int op = 0; op < 256; ++op) {
        const isa51::Instruction& in = isa51::byOpcode(uint8_t(op));
        if (!in.defined()) continue;
        for (int k = 0; k < perOpcode; ++k) {
            Case c;
            // The range is 0x0100 to 0xFEFF, so the longest instruction, three bytes, ends before
            // the top of code memory.
            c.pc = uint16_t(0x0100 + rng() % 0xFE00);
            c.bytes.assign(in.length, 0);
            c.bytes[0] = uint8_t(op);
            // Operand bytes start out random. The loop below replaces just the direct and bit
            // addresses; immediates, offsets and jump targets stay as drawn.
            for (int i = 1; i < in.length; ++i)
                c.bytes[i] = uint8_t(rng());
            for (int o = 0; o < in.operandCount; ++o) {
                uint8_t pos = in.position[o];
                switch (in.operands[o]) {
                case isa51::Operand::Direct:
                    c.bytes[pos] = pickDirect(rng);
                    break;
                case isa51::Operand::Bit:
                case isa51::Operand::NotBit:
                    c.bytes[pos] = pickBit(rng);
                    break;
                default:
                    break;
                }
            }
            // Case 0 satisfies this too, so both simulators hold the same RAM before anything is
            // inherited.
            c.fullIram = cases.size() % kFullIramEvery == 0;
            for (auto& v : c.iram)
                v = uint8_t(rng());
            c.acc = uint8_t(rng());
            // A zero B is drawn far more often than chance would give, so that DIV AB also meets a
            // zero divisor.
            c.b = uint8_t(rng() % 4 == 0 ? 0 : rng());
            // Bit 0 of PSW is P, which the hardware derives from A, so the starting state must
            // already agree with acc.
            c.psw = uint8_t((rng() & 0xFE) | parity(c.acc));
            c.sp = uint8_t(0x10 + rng() % 0xE0); // s51 stops on stack wrap-around
            c.dpl = uint8_t(rng());
            c.dph = uint8_t(rng());
            c.p2 = uint8_t(rng());
            // The bank-select bits of PSW, left in place, are the RAM address of R0: 0, 8, 16 or
            // 24.
            uint8_t bank = c.psw & 0x18;
            // The addresses MOVX can form: DPTR, then P2 with R0, then P2 with R1. The bank is set
            // even when fullIram is false, so these register values hold in both kinds of case.
            c.xaddr[0] = uint16_t(c.dph << 8 | c.dpl);
            c.xaddr[1] = uint16_t(c.p2 << 8 | c.iram[bank]);
            c.xaddr[2] = uint16_t(c.p2 << 8 | c.iram[bank + 1]);
            for (auto& v : c.xval)
                v = uint8_t(rng());
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

// Each byte is preceded by a space, so the list can be appended straight to a command or an
// address.
std::string hexList(const uint8_t* p, size_t n) {
    std::string s;
    char b[8];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, " 0x%02x", p[i]);
        s += b;
    }
    return s;
}

// Writes the s51 commands for the whole corpus. The state set here must match setUp, and the order
// of the dumps must match the line counting in parseS51.
std::string script(const std::vector<Case>& cases) {
    std::ostringstream s;
    s << "fill xram 0 0xffff 0\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        uint8_t bank = c.psw & 0x18;
        if (c.fullIram)
            s << "set mem iram 0" << hexList(c.iram.data(), 256) << "\n";
        else
            s << "set mem iram " << int(bank) << hexList(c.iram.data() + bank, 8) << "\n";
        s << "set mem sfr 0xe0 " << int(c.acc) << "\nset mem sfr 0xf0 " << int(c.b) << "\nset mem sfr 0xd0 "
          << int(c.psw) << "\nset mem sfr 0x81 " << int(c.sp) << "\nset mem sfr 0x82 " << int(c.dpl)
          << "\nset mem sfr 0x83 " << int(c.dph) << "\nset mem sfr 0xa0 " << int(c.p2) << "\n";
        for (int x = 0; x < 3; ++x)
            s << "set mem xram " << c.xaddr[x] << " " << int(c.xval[x]) << "\n";
        s << "set mem rom " << c.pc << hexList(c.bytes.data(), c.bytes.size()) << "\n";
        s << "pc " << c.pc << "\nstep 1\n";
        // The last group may be short. With groups of 4 and 10 cases, i = 9 closes a group that
        // starts at 9 - 9 % 4 = 8.
        if (i % kGroup == kGroup - 1 || i + 1 == cases.size()) {
            // At 16 bytes a line this gives 16 lines of RAM and 8 of SFRs. parseS51 tells the
            // dumps apart by these counts.
            s << "dump /h iram 0 0xff 16\ndump /h sfr 0x80 0xff 16\n";
            for (size_t k = i - i % kGroup; k <= i; ++k)
                for (int x = 0; x < 3; ++x)
                    s << "dump /h xram " << cases[k].xaddr[x] << " " << cases[k].xaddr[x] << " 16\n";
        }
    }
    s << "quit\n";
    return s.str();
}

// Hex dump line: "0x10 ab cd ...".
bool parseDump(const std::string& line, unsigned& addr, std::vector<uint8_t>& bytes) {
    if (line.rfind("0x", 0) != 0) return false;
    std::istringstream in(line);
    std::string tok;
    in >> tok;
    addr = unsigned(std::stoul(tok, nullptr, 16));
    bytes.clear();
    while (in >> tok) {
        // The first token that is not two hex digits ends the bytes. The casts are needed because
        // isxdigit is undefined for a negative char.
        if (tok.size() != 2 || !std::isxdigit((unsigned char)tok[0]) || !std::isxdigit((unsigned char)tok[1]))
            break;
        bytes.push_back(uint8_t(std::stoul(tok, nullptr, 16)));
    }
    // "0x0100  ? 74 55  MOV" and set-memory echoes have no byte right after the address.
    return !bytes.empty() && line.size() > tok.size() && line[line.find(' ') + 1] != ' ';
}

// One result per case: PC and cycles from the step report; RAM, SFRs and
// external bytes only in the last case of each group.
std::vector<Result> parseS51(const std::string& out) {
    std::vector<Result> results;
    std::istringstream in(out);
    std::string line;
    Result* cur = nullptr;
    size_t dumps = 0;
    while (std::getline(in, line)) {
        auto at = line.find("Stop at 0x");
        if (at != std::string::npos) {
            results.emplace_back();
            // Growing the vector may move its elements, so cur is taken afresh after each
            // emplace_back.
            cur = &results.back();
            dumps = 0;
            // Skipping 8 characters passes "Stop at " and leaves the number with its 0x, which
            // stoul accepts in base 16.
            cur->pc = uint16_t(std::stoul(line.substr(at + 8), nullptr, 16));
            auto st = line.find("stepped ");
            // s51 counts clocks and a machine cycle has twelve of them: 24 clocks become 2 cycles.
            if (st != std::string::npos) cur->cycles = unsigned(std::stoul(line.substr(st + 8))) / 12;
            continue;
        }
        unsigned addr;
        std::vector<uint8_t> bytes;
        if (!cur || !parseDump(line, addr, bytes)) continue;
        // Dump lines carry no label, so their position since the last stop decides: 0 to 15 are
        // RAM, 16 to 23 SFRs, later ones external bytes.
        if (dumps < 16) {
            for (size_t i = 0; i < bytes.size() && addr + i < 256; ++i)
                cur->iram[addr + i] = bytes[i];
        } else if (dumps < 24) {
            for (size_t i = 0; i < bytes.size() && addr + i < 256; ++i)
                cur->sfr[addr + i - 0x80] = bytes[i];
        } else {
            // An external dump covers one address, so the first byte is the value.
            cur->x.push_back(bytes[0]);
        }
        ++dumps;
    }
    return results;
}

// Puts our CPU in the state script gives s51. External bytes are stored in the same order as
// there, so when two of the addresses coincide the later value wins on both sides.
void setUp(Cpu8051& cpu, const Case& c) {
    uint8_t bank = c.psw & 0x18;
    for (int i = 0; i < 256; ++i)
        if (c.fullIram || (i >= bank && i < bank + 8)) cpu.iram(uint8_t(i)) = c.iram[i];
    cpu.sfrLatch(sfr::ACC) = c.acc;
    cpu.sfrLatch(sfr::B) = c.b;
    cpu.sfrLatch(sfr::PSW) = c.psw;
    cpu.sfrLatch(sfr::SP) = c.sp;
    cpu.sfrLatch(sfr::DPL) = c.dpl;
    cpu.sfrLatch(sfr::DPH) = c.dph;
    cpu.sfrLatch(sfr::P2) = c.p2;
    for (int i = 0; i < 3; ++i)
        cpu.xdata[c.xaddr[i]] = c.xval[i];
    for (size_t i = 0; i < c.bytes.size(); ++i)
        cpu.code[uint16_t(c.pc + i)] = c.bytes[i];
    cpu.pc = c.pc;
}

std::string describe(const Case& c) {
    std::ostringstream s;
    s << std::hex << "bytes" << hexList(c.bytes.data(), c.bytes.size()) << " at 0x" << c.pc
      << " A=" << int(c.acc) << " B=" << int(c.b) << " PSW=" << int(c.psw) << " SP=" << int(c.sp)
      << " DPTR=" << int(c.dph) << ":" << int(c.dpl) << " P2=" << int(c.p2);
    return s.str();
}

} // namespace

// s51 runs the whole script first; then one Cpu8051 replays the cases in the same order. It is not
// recreated between cases because they inherit state.
TEST(S51Corpus, EveryOpcodeMatchesUcsim) {
    if (!kiv::test::HaveTool("s51")) GTEST_SKIP() << "s51 (sdcc-ucsim) is not installed";
    const int perOpcode =
        std::getenv("KIV_CORPUS_PER_OPCODE") ? std::atoi(std::getenv("KIV_CORPUS_PER_OPCODE")) : 8;
    std::vector<Case> cases = makeCorpus(perOpcode);

    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is copied or read by s51.
        std::ofstream(dir / "corpus.cmd") << script(cases);
        if (const char* keep = std::getenv("KIV_CORPUS_SCRIPT"))
            fs::copy_file(dir / "corpus.cmd", keep, fs::copy_options::overwrite_existing);
    }
    // s51 writes its console a character at a time: a file is much cheaper than a pipe.
    std::string cmd =
        "cd '" + dir.string() + "' && s51 -t 8052 -b -q -C corpus.cmd < /dev/null > corpus.out 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string out = kiv::test::ReadFile(dir / "corpus.out");
    std::vector<Result> theirs = parseS51(out);
    // Results are matched to cases by index, so a run that stopped early must end the test here.
    ASSERT_EQ(theirs.size(), cases.size()) << out.substr(0, 2000);

    Cpu8051 cpu;
    int failures = 0;
    std::string group;
    for (size_t i = 0; i < cases.size() && failures < 20; ++i) {
        const Case& c = cases[i];
        const Result& t = theirs[i];
        setUp(cpu, c);
        unsigned cycles = unsigned(cpu.step());
        group += "\n  " + describe(c);
        std::ostringstream diff;
        if (cpu.pc != t.pc) diff << " PC " << std::hex << cpu.pc << " vs " << t.pc;
        if (cycles != t.cycles) diff << " cycles " << cycles << " vs " << t.cycles;
        // P always follows A here; s51 keeps whatever a direct write put there.
        if ((cpu.psw() & 1) != parity(cpu.a())) diff << " P is not the parity of A";
        // RAM, SFRs and external bytes exist in theirs only for a case that closes a group; for
        // the others PC, cycles and parity are checked.
        bool last = i % kGroup == kGroup - 1 || i + 1 == cases.size();
        if (last) {
            for (int a = 0; a < 256; ++a)
                if (cpu.iram(uint8_t(a)) != t.iram[a])
                    diff << std::hex << " iram[" << a << "] " << int(cpu.iram(uint8_t(a))) << " vs "
                         << int(t.iram[a]);
            for (uint8_t a : kComparedSfrs) {
                // P is left out of the comparison with s51 and checked against A above instead.
                uint8_t mask = a == sfr::PSW ? 0xFE : 0xFF;
                uint8_t ours = cpu.readDirect(a);
                if ((ours & mask) != (t.sfr[a - 0x80] & mask))
                    diff << std::hex << " sfr[" << int(a) << "] " << int(ours) << " vs "
                         << int(t.sfr[a - 0x80]);
            }
            size_t first = i - i % kGroup;
            for (size_t k = first; k <= i; ++k)
                for (int x = 0; x < 3; ++x) {
                    // The index follows the order of the dump commands: in a group of 4, the third
                    // case's second address is 2 * 3 + 1 = 7.
                    size_t n = (k - first) * 3 + x;
                    uint16_t xa = cases[k].xaddr[x];
                    if (n < t.x.size() && cpu.xdata[xa] != t.x[n])
                        diff << std::hex << " xdata[" << xa << "] " << int(cpu.xdata[xa]) << " vs "
                             << int(t.x[n]);
                }
        }
        if (!diff.str().empty()) {
            ++failures;
            ADD_FAILURE() << (last ? "after the group:" + group : describe(c)) << "\n =>" << diff.str();
        }
        if (last) {
            // Continue from s51's state so that one difference is reported once.
            for (int a = 0; a < 256; ++a)
                cpu.iram(uint8_t(a)) = t.iram[a];
            for (uint8_t a : kComparedSfrs)
                cpu.sfrLatch(a) = t.sfr[a - 0x80];
            size_t first = i - i % kGroup;
            for (size_t k = first; k <= i; ++k)
                for (int x = 0; x < 3; ++x)
                    if ((k - first) * 3 + x < t.x.size())
                        cpu.xdata[cases[k].xaddr[x]] = t.x[(k - first) * 3 + x];
            group.clear();
        }
    }
}
