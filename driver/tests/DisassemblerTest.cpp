#include "driver/Disassembler.h"

#include "driver/DebugInfoReader.h"

#include "driver/tests/DriverRig.h"
#include "driver/tests/SymbolLists.h"
#include "platform/testing/TestSupport.h"
#include "tools/isa51/Isa51.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>
#include <vector>

using namespace kiv::driver;
using namespace kiv::driver::test;

namespace {

// The record starts out zeroed and at most size - 1 characters are copied, so the name always ends
// in a NUL.
_SfrItem Sfr(const char* name, std::uint32_t address) {
    _SfrItem s{};
    std::strncpy(s.szName, name, sizeof s.szName - 1);
    s.nAddress = address;
    s.nType = 3;
    return s;
}
_BitSfrItem BitSfr(const char* name, std::uint32_t address) {
    _BitSfrItem b{};
    std::strncpy(b.szName, name, sizeof b.szName - 1);
    b.nAddress = address;
    return b;
}

// The byte registers and a few bit names of the 8052, spelt as the outside
// assembler knows them.
const std::vector<_SfrItem> kSfrs = {
    Sfr("P0", 0x80),   Sfr("SP", 0x81),   Sfr("DPL", 0x82),  Sfr("DPH", 0x83),  Sfr("PCON", 0x87),
    Sfr("TCON", 0x88), Sfr("TMOD", 0x89), Sfr("TL0", 0x8A),  Sfr("TL1", 0x8B),  Sfr("TH0", 0x8C),
    Sfr("TH1", 0x8D),  Sfr("P1", 0x90),   Sfr("SCON", 0x98), Sfr("SBUF", 0x99), Sfr("P2", 0xA0),
    Sfr("IE", 0xA8),   Sfr("P3", 0xB0),   Sfr("IP", 0xB8),   Sfr("PSW", 0xD0),  Sfr("ACC", 0xE0),
    Sfr("B", 0xF0)};
// The list is incomplete on purpose of the cases below. A bit missing here is written as register
// and bit number when its byte is in kSfrs, so E3H becomes ACC.3 and 91H becomes P1.1. C3H has
// neither and stays a plain number.
const std::vector<_BitSfrItem> kBits = {BitSfr("IT0", 0x88), BitSfr("TR1", 0x8E), BitSfr("EA", 0xAF),
                                        BitSfr("RS0", 0xD3), BitSfr("OV", 0xD2),  BitSfr("F0", 0xD5),
                                        BitSfr("CY", 0xD7)};

// The result only points into the two lists above and copies nothing; they are constants of the
// file and outlive every call.
SfrNames Names() {
    return {kSfrs.data(), int(kSfrs.size()), kBits.data(), int(kBits.size())};
}

// line is the exact output: the instruction bytes in hexadecimal filled up to 12 columns, the
// mnemonic filled up to 8, then the operands. named tells whether the register lists are passed
// along.
struct Golden {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
    bool named;
    const char* line;
};

// The instruction is placed in a zeroed 64K image. The mask wraps it at the top, so the case at
// FFFFH has its operands at 0000H and 0001H.
std::string LineAt(const Golden& g) {
    std::vector<std::uint8_t> code(0x10000, 0);
    for (std::size_t i = 0; i < g.bytes.size(); ++i)
        code[(g.address + i) & 0xFFFF] = g.bytes[i];
    return DisassembleLine(code.data(), g.address, g.named ? Names() : SfrNames{});
}

} // namespace

TEST(Disassembler, GoldenLines) {
    // The table fixes where a number that starts with a letter gets a leading 0. Data, direct
    // addresses and the targets of JB and DJNZ do, as in 0A003H; the targets of LJMP and SJMP do
    // not, as in F000H and C002H. For 85H the source byte comes first in memory but is written
    // last: 30 40 reads MOV 40H,30H.
    const Golden table[] = {
        {0x0000, {0x02, 0x12, 0x34}, false, "021234      LJMP    1234H"},
        {0x0000, {0x02, 0xF0, 0x00}, false, "02F000      LJMP    F000H"},
        {0x0000, {0x75, 0xE0, 0xA5}, true, "75E0A5      MOV     ACC,#0A5H"},
        {0x0000, {0x75, 0xE0, 0xA5}, false, "75E0A5      MOV     0E0H,#0A5H"},
        {0x0100, {0x80, 0xFE}, false, "80FE        SJMP    0100H"},
        {0xC000, {0x80, 0x00}, false, "8000        SJMP    C002H"},
        {0x0000, {0x80, 0x80}, false, "8080        SJMP    FF82H"},
        {0x0200, {0xB4, 0x05, 0xFD}, false, "B405FD      CJNE    A,#05H,0200H"},
        {0xA000, {0x20, 0x0A, 0x00}, false, "200A00      JB      21H.2,0A003H"},
        {0xF000, {0xDF, 0xFE}, false, "DFFE        DJNZ    R7,0F000H"},
        {0x0000, {0xD5, 0x30, 0xFD}, false, "D530FD      DJNZ    30H,0000H"},
        {0x07FE, {0x11, 0x23}, false, "1123        ACALL   0823H"},
        {0x1234, {0xE1, 0x56}, false, "E156        AJMP    1756H"},
        {0x0000, {0xD2, 0x0A}, false, "D20A        SETB    21H.2"},
        {0x0000, {0xD2, 0xD7}, true, "D2D7        SETB    CY"},
        {0x0000, {0xD2, 0xE3}, true, "D2E3        SETB    ACC.3"},
        {0x0000, {0xD2, 0xD7}, false, "D2D7        SETB    0D7H"},
        {0x0000, {0xD2, 0xC3}, true, "D2C3        SETB    0C3H"},
        {0x0000, {0xA0, 0x0A}, false, "A00A        ORL     C,/21H.2"},
        {0x0000, {0x92, 0x91}, true, "9291        MOV     P1.1,C"},
        {0x0000, {0xA5}, false, "A5          A5      "},
        {0x1000, {0x90, 0x12, 0x34}, false, "901234      MOV     DPTR,#1234H"},
        {0x0000, {0x90, 0xA0, 0x00}, false, "90A000      MOV     DPTR,#0A000H"},
        {0x0000, {0x74, 0x9F}, false, "749F        MOV     A,#9FH"},
        {0x0000, {0x74, 0xA0}, false, "74A0        MOV     A,#0A0H"},
        {0x0000, {0x85, 0x30, 0x40}, false, "853040      MOV     40H,30H"},
        {0x0000, {0x85, 0xE0, 0xD0}, true, "85E0D0      MOV     PSW,ACC"},
        {0x0000, {0x73}, false, "73          JMP     @A + DPTR"},
        {0x0000, {0x83}, false, "83          MOVC    A,@A + PC"},
        {0x0000, {0x93}, false, "93          MOVC    A,@A + DPTR"},
        {0x0000, {0xE0}, false, "E0          MOVX    A,@DPTR"},
        {0x0000, {0xF3}, false, "F3          MOVX    @R1,A"},
        {0x0000, {0xE6}, false, "E6          MOV     A,@R0"},
        {0x0000, {0xF9}, false, "F9          MOV     R1,A"},
        {0x0000, {0xB7, 0x10, 0x00}, false, "B71000      CJNE    @R1,#10H,0003H"},
        {0x0000, {0xA6, 0xF0}, true, "A6F0        MOV     @R0,B"},
        {0x0000, {0x84}, false, "84          DIV     AB"},
        {0x0000, {0x00}, false, "00          NOP     "},
        {0x0000, {0x22}, false, "22          RET     "},
        {0xFFFF, {0x02, 0x12, 0x34}, false, "021234      LJMP    1234H"}, // bytes wrap to 0000
    };
    // Relative targets count from the next instruction: 80 80 at 0000H is 0002H - 128, which wraps
    // to FF82H. ACALL and AJMP keep the 2K page of the next instruction: 11 23 at 07FEH continues
    // at 0800H and so calls 0823H, and E1 56 at 1234H takes 7 from the opcode's top three bits and
    // jumps to 1756H. Bits below 80H lie in the bytes from 20H on, so bit 0AH is 21H.2.
    for (const Golden& g : table)
        EXPECT_EQ(LineAt(g), g.line) << "at " << std::hex << g.address;
}

namespace {

// Our text in the outside assembler's syntax: hexadecimal numbers that start
// with a letter get a "0", "@A + DPTR" loses its blanks, the undefined
// opcode becomes a data byte.
std::string ForOutsideAssembler(std::string text) {
    // rfind with position 0 only tests how the text starts, so an A5 among the operands is not
    // taken for the opcode.
    if (text.rfind("A5 ", 0) == 0) return ".db 0A5H";
    text = std::regex_replace(text, std::regex(" \\+ "), "+");
    // The word boundary keeps numbers that already have their 0 unchanged: F000H becomes 0F000H,
    // but in 0A5H there is no boundary before the A. Names such as ACC do not end in H and are
    // left alone.
    return std::regex_replace(text, std::regex("\\b([A-F][0-9A-F]*H)\\b"), "0$1");
}

std::vector<std::uint8_t> AssembleWithAs31(const std::string& source, const std::string& folder) {
    std::string asmPath = folder + "/all.asm", binPath = folder + "/all.bin";
    // The temporary stream is closed at the end of this statement, so the source is complete on
    // disk before as31 starts.
    std::ofstream(asmPath) << source;
    std::string command = "as31 -Fbin -O" + binPath + " " + asmPath + " >" + folder + "/as31.log 2>&1";
    // An assembler that is absent or reports an error gives an empty result, which the size check
    // in RoundTrip turns into a failure.
    if (std::system(command.c_str()) != 0) return {};
    return kiv::test::ReadFileBytes(binPath);
}

// Compares the bytes and not the text, so it shows that no operand is lost or swapped whatever the
// spelling. The names passed in must be ones as31 knows, or the source will not assemble.
void RoundTrip(const SfrNames& names) {
    // Every opcode once, with operand bytes that vary by opcode, from 1000H on.
    std::vector<std::uint8_t> code(0x10000, 0);
    std::vector<std::uint32_t> starts;
    std::uint32_t at = 0x1000;
    for (int op = 0; op < 256; ++op) {
        starts.push_back(at);
        int length = InstructionLength(static_cast<std::uint8_t>(op));
        code[at] = static_cast<std::uint8_t>(op);
        // The casts keep the low eight bits. Opcode 02H gets 43H and ABH, so it reads as a jump to
        // 43ABH.
        if (length > 1) code[at + 1] = static_cast<std::uint8_t>(op * 7 + 0x35);
        if (length > 2) code[at + 2] = static_cast<std::uint8_t>(op * 13 + 0x91);
        at += length;
    }
    std::string source = "\t.org 1000H\n";
    for (std::uint32_t start : starts)
        source += "\t" + ForOutsideAssembler(DisassembleInstruction(code.data(), start, names)) + "\n";

    const kiv::test::TempDir scratch;
    const std::string& folder = scratch.path();
    std::vector<std::uint8_t> binary = AssembleWithAs31(source, folder);
    // The image is expected to start at address 0, so its size equals the end address and code and
    // binary share the same offsets. The size must be settled first, because the loop below
    // compares without checking the end of binary.
    ASSERT_EQ(binary.size(), at) << source;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // An instruction ends where the next one starts; the last ends at the final value of at.
        std::uint32_t s = starts[i], e = i + 1 < starts.size() ? starts[i + 1] : at;
        EXPECT_TRUE(std::equal(code.begin() + s, code.begin() + e, binary.begin() + s))
            << "opcode " << std::hex << i << ": " << DisassembleInstruction(code.data(), s, names);
    }
}

} // namespace

TEST(Disassembler, EveryOpcodeReassemblesToTheSameBytes) {
    // Without names each register is written as a number, with them as a word. The two spellings
    // must give the same bytes.
    RoundTrip({});
    RoundTrip(Names());
}

// ---- the line export against the emulator stand-in

namespace {

struct LineExport : DriverRig {
    char text[256];
    std::string Line(std::int32_t address, std::int32_t lines = 10, std::uint32_t readAddress = 0,
                     std::uint32_t* length = nullptr) {
        // The x filling makes leftovers visible, so a test can see whether the export clears the
        // buffer behind its text.
        std::memset(text, 'x', sizeof text);
        _DisasmLineRequest r{readAddress, lines, address, 0, text};
        EXPECT_EQ(LineDiassemble(*driver, p, &r), 1);
        if (length) *length = r.nLength;
        return text;
    }
    void Load(std::uint32_t address, std::vector<std::uint8_t> bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            emu.target.cpu().code[address + i] = bytes[i];
    }
};

} // namespace

TEST_F(LineExport, FirstLineReadsThePageAndTheNextComeFromTheCache) {
    Load(0x1000, {0x90, 0x12, 0x34, 0x75, 0xE0, 0xA5, 0x80, 0xFE});
    std::size_t before = Sent();
    std::uint32_t length = 0;
    // The caller's read address lies elsewhere; the read starts at the instruction.
    EXPECT_EQ(Line(0x1000, 10, 0x0F00, &length), "901234      MOV     DPTR,#1234H");
    EXPECT_EQ(length, 3u);
    // Picks out the frames with code 23H sent since the mark taken before the call.
    auto reads = SentWithCode(0x23, before);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].address(), 0x1000u);
    // Ten lines were asked for, and 30 bytes are enough for them, since no 8051 instruction is
    // longer than three.
    EXPECT_EQ(reads[0].payload(), Bytes{30});
    EXPECT_EQ(text[std::strlen(text) + 1], 0); // the rest of the buffer is cleared

    before = Sent();
    EXPECT_EQ(Line(0x1003, 10, 0x0F00, &length), "75E0A5      MOV     0E0H,#0A5H");
    EXPECT_EQ(Line(0x1006, 10, 0x0F00, &length), "80FE        SJMP    1006H");
    EXPECT_EQ(length, 2u);
    // Both instructions lie inside the 30 bytes read from 1000H on, so no further frame may go
    // out.
    EXPECT_EQ(Sent(), before);
}

TEST_F(LineExport, PublishedRegisterNamesAreUsed) {
    std::vector<_SfrItem> sfrs = kSfrs;
    std::vector<_BitSfrItem> bits = kBits;
    p->pSfrTable->pSfr = sfrs.data();
    p->pSfrTable->nSfrCount = int(sfrs.size());
    p->pSfrTable->pBitSfr = bits.data();
    p->pSfrTable->nBitSfrCount = int(bits.size());
    Load(0x0000, {0x75, 0xE0, 0xA5, 0xD2, 0xD7});
    EXPECT_EQ(Line(0x0000), "75E0A5      MOV     ACC,#0A5H");
    EXPECT_EQ(Line(0x0003), "D2D7        SETB    CY");
    // The vectors end with this test while the host's table lives on in the fixture, so the
    // pointers are taken back before they dangle.
    p->pSfrTable->pSfr = nullptr;
    p->pSfrTable->pBitSfr = nullptr;
}

TEST_F(LineExport, UnreadableInstructionsShowQuestionMarks) {
    std::uint32_t length = 0;
    // A three-byte opcode in the last byte of program memory: its operands cannot be read.
    Load(0xFFFF, {0x02});
    // The export does not wrap to 0000H as the image in LineAt does. It reports length 1, so a
    // caller stepping through memory still moves on.
    EXPECT_EQ(Line(0xFFFF, 10, 0, &length), kUnreadableLine);
    EXPECT_EQ(length, 1u);

    // A running target is not read.
    Load(0x2000, {0x00});
    LastStatus(host.state()) = 1;
    std::size_t before = Sent();
    EXPECT_EQ(Line(0x2000, 10, 0, &length), kUnreadableLine);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(Sent(), before);
    // Set back so that the last part fails because of the link and not because the target seems to
    // be running.
    LastStatus(host.state()) = 2;

    // A link that stays silent.
    port->script = nullptr;
    EXPECT_EQ(Line(0x3000, 1, 0, &length), kUnreadableLine);
    // The busy count must be back at 0 after a failed read too.
    EXPECT_EQ(host.state().nDriverBusy, 0);
}

// ---- symbol lookup

namespace {} // namespace

TEST(SymbolLookup, PrivateSymbolsComeFirstAndClassAndAddressMustMatch) {
    DebugInfoReader reader;
    // The number after the name is the class of the symbol. The lookups below match 0 with Code, 1
    // with XData, 2 with Data and 4 with Bit.
    AnswerList(reader.Get_PrivateVariableListCount, reader.Get_PrivateVariableList,
               {Symbol("COUNT", 2, 0x30), Symbol("LOOP", 0, 0x0100)});
    AnswerList(reader.Get_PublicVariableListCount, reader.Get_PublicVariableList,
               {Symbol("MAIN", 0, 0x0100), Symbol("START", 0, 0x0000), Symbol("FLAG", 4, 0x30),
                Symbol(std::string(40, 'N'), 1, 0x8000)});
    // 32 characters of a full name field and the closing NUL.
    char name[33];
    // LOOP and MAIN both stand at 0100H in Code; the private one wins.
    EXPECT_EQ(GetVariable(reader, nullptr, SymbolClass::Code, 0x0100, name), 1);
    EXPECT_STREQ(name, "LOOP");
    EXPECT_EQ(GetVariable(reader, nullptr, SymbolClass::Code, 0x0000, name), 1);
    EXPECT_STREQ(name, "START");
    // FLAG and COUNT share the address 30H and are told apart by class alone. IData has no symbol
    // there, so the last of these three lookups finds nothing, although the address is in both
    // lists.
    EXPECT_EQ(GetVariable(reader, nullptr, SymbolClass::Bit, 0x30, name), 1);
    EXPECT_STREQ(name, "FLAG");
    EXPECT_EQ(GetVariable(reader, nullptr, SymbolClass::Data, 0x30, name), 1);
    EXPECT_STREQ(name, "COUNT");
    EXPECT_EQ(GetVariable(reader, nullptr, SymbolClass::IData, 0x30, name), 0);
    // A name that fills its 32-byte field has no NUL of its own.
    EXPECT_EQ(GetVariable(reader, nullptr, SymbolClass::XData, 0x8000, name), 1);
    EXPECT_EQ(std::string(name), std::string(32, 'N'));

    // No reader, or a reader that reports nonsense counts, finds nothing.
    EXPECT_EQ(GetVariable(DebugInfoReader{}, nullptr, SymbolClass::Code, 0, name), 0);
    // The list functions set above still hold LOOP and MAIN at 0100H. A result of 0 therefore
    // shows that a negative or huge count keeps the lists from being searched at all.
    reader.Get_PrivateVariableListCount = [](GLOBALDATA*) { return -5; };
    reader.Get_PublicVariableListCount = [](GLOBALDATA*) { return 0x7FFFFFFF; };
    EXPECT_EQ(GetVariable(reader, nullptr, SymbolClass::Code, 0x0100, name), 0);
}
