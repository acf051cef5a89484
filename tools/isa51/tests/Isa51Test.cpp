/*
 * Tests the instruction table against fixed expectations, through its own lookups, and against two
 * external tools. The fixed cases cover lengths, cycles, operand positions and names, while the
 * round trip feeds each defined entry back through findOpcode. For the cross-checks one corpus is
 * generated from the table as both a memory image and assembler text: as31 must turn the text into
 * the image's bytes, and dis51 must read the image back with the same mnemonics and lengths.
 * Either cross-check is skipped when its tool is not installed.
 */
#include "tools/isa51/Isa51.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace isa51;
namespace fs = std::filesystem;

namespace {

// The leading 0 keeps a value that starts with a letter from being read as a symbol: hex(0xA5, 2)
// gives "0a5h".
std::string hex(unsigned v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "0%0*xh", digits, v);
    return b;
}

// A program image holding every defined opcode in its own 4-byte slot:
// the instruction, NOP filler, and a RET at slot+3. Every jump goes to some
// slot's RET so that a flow-following disassembler never lands mid-instruction.
struct Corpus {
    // The 256 slots fill 0800 to 0BFF, inside the 2 KB block that ends at 0FFF, so the addr11
    // targets of all eight pages stay in the same block.
    static constexpr unsigned kBase = 0x0800;
    // The fill byte 22 is RET, so a jump to an address beyond the slots also ends at once.
    std::vector<uint8_t> image = std::vector<uint8_t>(0x10000, 0x22);
    std::map<unsigned, uint8_t> opcodeAt; // slot address -> opcode
    std::string source;                   // the same program for as31

    // Text takes the operands in source order, while bytes go where the table's position field
    // says. A wrong position therefore makes the image disagree with what as31 assembles.
    Corpus() {
        std::ostringstream src;
        for (int op = 0; op < 256; ++op) {
            const Instruction& in = byOpcode(uint8_t(op));
            // Opcode 74, for example, gets the slot at 0800 + 4 * 74 = 09D0 (hex).
            unsigned s = kBase + 4 * op;
            image[s + 1] = image[s + 2] = 0x00;
            // The slot of A5 keeps the RET fill as its first byte and is left out of opcodeAt, so
            // neither cross-check looks for it.
            if (!in.defined()) continue;
            opcodeAt[s] = uint8_t(op);
            std::vector<uint8_t> bytes(in.length, 0);
            bytes[0] = uint8_t(op);
            std::string text = std::string(in.name()) + " ";
            for (int k = 0; k < in.operandCount; ++k) {
                if (k) text += ",";
                // Adding k makes two operands of one instruction differ, which exposes swapped
                // bytes: MOV direct,direct (85) reads "065h,066h" and is stored as 85 66 65.
                unsigned v = 0x40 + op % 0x30 + k; // some byte that differs per opcode
                switch (in.operands[k]) {
                case Operand::A:
                    text += "a";
                    break;
                case Operand::Rn:
                    text += "r" + std::to_string(in.reg);
                    break;
                case Operand::AtRi:
                    text += "@r" + std::to_string(in.reg);
                    break;
                case Operand::C:
                    text += "c";
                    break;
                case Operand::DPTR:
                    text += "dptr";
                    break;
                case Operand::AtDPTR:
                    text += "@dptr";
                    break;
                case Operand::AtAPlusDPTR:
                    text += "@a+dptr";
                    break;
                case Operand::AtAPlusPC:
                    text += "@a+pc";
                    break;
                case Operand::AB:
                    text += "ab";
                    break;
                case Operand::Direct:
                case Operand::Bit:
                    text += hex(v, 2);
                    bytes[in.position[k]] = uint8_t(v);
                    break;
                case Operand::NotBit:
                    text += "/" + hex(v, 2);
                    bytes[in.position[k]] = uint8_t(v);
                    break;
                case Operand::Data:
                    text += "#" + hex(v, 2);
                    bytes[in.position[k]] = uint8_t(v);
                    break;
                case Operand::Data16:
                    text += "#" + hex(0x1234 + op, 4);
                    bytes[in.position[k]] = uint8_t((0x1234 + op) >> 8);
                    bytes[in.position[k] + 1] = uint8_t(0x1234 + op);
                    break;
                case Operand::Addr16:
                    // This address lies just past the last slot, where the fill supplies the RET.
                    text += hex(0x0C07, 4);
                    bytes[in.position[k]] = 0x0C;
                    bytes[in.position[k] + 1] = 0x07;
                    break;
                case Operand::Addr11: {
                    // The opcode's top three bits are already address bits 8 to 10, so the target
                    // has to agree with them or as31 would choose another opcode. For A1 the page
                    // is 5 and the target 0D13, stored as A1 13.
                    unsigned page = op >> 5;
                    unsigned target = ((s + in.length) & 0xF800) | page << 8 | 0x13;
                    text += hex(target, 4);
                    bytes[in.position[k]] = 0x13;
                    break;
                }
                case Operand::Rel: {
                    unsigned target = op == 0 ? s + 7 : s - 1; // a neighbour's RET
                    text += hex(target, 4);
                    // The displacement counts from the end of the instruction. Going back to the
                    // RET just before the slot takes -3 (FD) for a two-byte instruction and -4
                    // (FC) for a three-byte one.
                    bytes[in.position[k]] = uint8_t(target - (s + in.length));
                    break;
                }
                case Operand::None:
                    break;
                }
            }
            // A separate .org for each slot leaves the filler out of the source, so as31 emits
            // nothing between instructions. The length check in the as31 test depends on these
            // gaps.
            src << "\t.org " << hex(s, 4) << "\n\t" << text << "\n";
            // At most three bytes are copied, so the RET at slot+3 survives.
            for (size_t i = 0; i < bytes.size(); ++i)
                image[s + i] = bytes[i];
        }
        source = src.str();
    }
};

} // namespace

TEST(Isa51Table, Has255DefinedOpcodesAndA5Undefined) {
    int defined = 0;
    // An opcode that no row covers stays undefined and lowers the count.
    for (const Instruction& in : table())
        defined += in.defined();
    EXPECT_EQ(defined, 255);
    const Instruction& a5 = byOpcode(0xA5);
    EXPECT_FALSE(a5.defined());
    EXPECT_EQ(a5.name(), "A5");
    EXPECT_EQ(a5.length, 1);
    EXPECT_EQ(a5.operandCount, 0);
    for (int op = 0; op < 256; ++op)
        EXPECT_EQ(table()[op].opcode, op);
}

// Lengths and cycle counts of the standard instruction set, by family.
TEST(Isa51Table, LengthsAndCycles) {
    struct Case {
        uint8_t opcode;
        const char* text;
        int length, cycles;
    };
    // Opcodes such as 8F, BF and F3 are register variants without a row of their own, so they also
    // check that expanding a row carries over its length and cycles.
    const Case cases[] = {
        {0x00, "NOP", 1, 1},  {0x01, "AJMP", 2, 2},  {0xE1, "AJMP", 2, 2}, {0xF1, "ACALL", 2, 2},
        {0x02, "LJMP", 3, 2}, {0x12, "LCALL", 3, 2}, {0x10, "JBC", 3, 2},  {0x22, "RET", 1, 2},
        {0x32, "RETI", 1, 2}, {0x73, "JMP", 1, 2},   {0x80, "SJMP", 2, 2}, {0x84, "DIV", 1, 4},
        {0xA4, "MUL", 1, 4},  {0x85, "MOV", 3, 2},   {0x86, "MOV", 2, 2},  {0x8F, "MOV", 2, 2},
        {0x90, "MOV", 3, 2},  {0x92, "MOV", 2, 2},   {0xA2, "MOV", 2, 1},  {0xA3, "INC", 1, 2},
        {0x75, "MOV", 3, 2},  {0x76, "MOV", 2, 1},   {0x78, "MOV", 2, 1},  {0xA7, "MOV", 2, 2},
        {0xAF, "MOV", 2, 2},  {0x43, "ORL", 3, 2},   {0x42, "ORL", 2, 1},  {0x72, "ORL", 2, 2},
        {0xA0, "ORL", 2, 2},  {0xB0, "ANL", 2, 2},   {0x82, "ANL", 2, 2},  {0xB2, "CPL", 2, 1},
        {0xB4, "CJNE", 3, 2}, {0xBF, "CJNE", 3, 2},  {0xB7, "CJNE", 3, 2}, {0xC0, "PUSH", 2, 2},
        {0xD0, "POP", 2, 2},  {0xD5, "DJNZ", 3, 2},  {0xDF, "DJNZ", 2, 2}, {0xD6, "XCHD", 1, 1},
        {0x83, "MOVC", 1, 2}, {0x93, "MOVC", 1, 2},  {0xE0, "MOVX", 1, 2}, {0xF3, "MOVX", 1, 2},
        {0xE5, "MOV", 2, 1},  {0xF5, "MOV", 2, 1},   {0x28, "ADD", 1, 1},  {0x24, "ADD", 2, 1},
        {0xD4, "DA", 1, 1},   {0xC4, "SWAP", 1, 1},  {0x05, "INC", 2, 1},  {0x15, "DEC", 2, 1},
    };
    for (const Case& c : cases) {
        const Instruction& in = byOpcode(c.opcode);
        SCOPED_TRACE(c.opcode);
        EXPECT_EQ(in.name(), c.text);
        EXPECT_EQ(in.length, c.length);
        EXPECT_EQ(in.cycles, c.cycles);
    }
}

TEST(Isa51Table, OperandPositionsAndRegisters) {
    const Instruction& movdd = byOpcode(0x85);
    EXPECT_EQ(movdd.operands[0], Operand::Direct);
    EXPECT_EQ(movdd.position[0], 2); // destination is the third byte
    EXPECT_EQ(movdd.position[1], 1);
    // BD is B8 + 5, CJNE R5,#data,rel. The register takes no byte, so the data comes at offset 1
    // and the displacement at 2.
    const Instruction& cjne = byOpcode(0xBD);
    EXPECT_EQ(cjne.reg, 5);
    EXPECT_EQ(cjne.base, 0xB8);
    EXPECT_EQ(cjne.operands[0], Operand::Rn);
    EXPECT_EQ(cjne.position[1], 1);
    EXPECT_EQ(cjne.position[2], 2);
    // A1 is AJMP with page 5: 01 + 5 * 20 (hex).
    const Instruction& ajmp = byOpcode(0xA1);
    EXPECT_EQ(ajmp.base, 0x01);
    EXPECT_EQ(ajmp.mnemonic, Mnemonic::AJMP);
    EXPECT_EQ(ajmp.position[0], 1);
    EXPECT_EQ(byOpcode(0xA0).operands[1], Operand::NotBit);
}

// Every defined opcode is reachable from its mnemonic and operand kinds, in
// exactly one form, and the forms list the assembler's trial order.
TEST(Isa51Lookup, EveryOpcodeRoundTripsThroughFindOpcode) {
    for (const Instruction& in : table()) {
        if (!in.defined()) continue;
        SCOPED_TRACE(int(in.opcode));
        std::span<const Operand> ops(in.operands.data(), in.operandCount);
        // For AJMP and ACALL the expected value is the base with page bits zero, because
        // findOpcode is given no target: entry A1 must yield 01.
        EXPECT_EQ(findOpcode(in.mnemonic, ops, in.reg), int(in.base | in.reg));
        EXPECT_EQ(in.opcode & ~0xE0, in.mnemonic == Mnemonic::AJMP || in.mnemonic == Mnemonic::ACALL
                                         ? in.base
                                         : in.opcode & ~0xE0);
    }
    EXPECT_EQ(findOpcode(Mnemonic::MOV, {Operand::Direct, Operand::Direct}), 0x85);
    EXPECT_EQ(findOpcode(Mnemonic::MOV, {Operand::Rn, Operand::Data}, 3), 0x7B);
    EXPECT_EQ(findOpcode(Mnemonic::MOVX, {Operand::AtRi, Operand::A}, 1), 0xF3);
    EXPECT_EQ(findOpcode(Mnemonic::JMP, {Operand::AtAPlusDPTR}), 0x73);
    // The first three have forms, but none with these operand kinds; CALL fails because its form
    // list is empty.
    EXPECT_EQ(findOpcode(Mnemonic::PUSH, {Operand::A}), -1);
    EXPECT_EQ(findOpcode(Mnemonic::DEC, {Operand::DPTR}), -1);
    EXPECT_EQ(findOpcode(Mnemonic::XRL, {Operand::C, Operand::Bit}), -1);
    EXPECT_EQ(findOpcode(Mnemonic::CALL, {Operand::Addr16}), -1);

    int forms = 0;
    for (int m = 1; m < kMnemonicCount; ++m)
        forms += int(formsOf(Mnemonic(m)).size());
    // The round trip would reveal a form absent from the trial-order list, and this total reveals
    // one listed twice.
    EXPECT_EQ(forms, 111); // distinct instruction forms of the 8051
    auto mov = formsOf(Mnemonic::MOV);
    // Stops the test on a wrong size, since front and back are undefined on an empty span.
    ASSERT_EQ(mov.size(), 18u);
    EXPECT_EQ(mov.front()->opcode, 0xE8);
    EXPECT_EQ(mov.back()->opcode, 0x85);
}

TEST(Isa51Lookup, Names) {
    EXPECT_EQ(mnemonicFromName("cjne"), Mnemonic::CJNE);
    EXPECT_EQ(mnemonicFromName("SETB"), Mnemonic::SETB);
    EXPECT_EQ(mnemonicFromName("CALL"), Mnemonic::CALL);
    // "MOVE" is short enough to be searched for and is not found, whereas "ADDCXYZ" is turned away
    // by its length alone.
    EXPECT_EQ(mnemonicFromName("MOVE"), Mnemonic::None);
    EXPECT_EQ(mnemonicFromName(""), Mnemonic::None);
    EXPECT_EQ(mnemonicFromName("ADDCXYZ"), Mnemonic::None);
    // These two numbers pin the enum's order, so a mnemonic inserted before SETB makes the test
    // fail.
    EXPECT_EQ(int(Mnemonic::SETB), 45);
    EXPECT_EQ(int(Mnemonic::XCHD), 25);
    EXPECT_EQ(mnemonicName(Mnemonic::MOVX), "MOVX");
    EXPECT_EQ(operandName(Operand::AtAPlusDPTR), "@A+DPTR");
    EXPECT_EQ(operandName(Operand::NotBit), "/bit");
}

// The bytes the table implies for every opcode equal what Debian's as31
// assembles from the same instruction text.
TEST(Isa51CrossCheck, EveryOpcodeAssemblesLikeAs31) {
    if (!kiv::test::HaveTool("as31")) GTEST_SKIP() << "as31 is not installed";
    Corpus c;
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    { std::ofstream(dir / "all.asm") << c.source; }
    // The stream that wrote the source was a temporary, so the file is closed and complete before
    // the shell starts. Error output is captured to explain a missing result file.
    std::string cmd = "cd '" + dir.string() + "' && as31 -Fbyte -Oall.byte all.asm 2>&1";
    std::string log = kiv::test::RunShell(cmd).output;
    std::ifstream in(dir / "all.byte");
    ASSERT_TRUE(in) << log;
    std::map<unsigned, unsigned> got;
    std::string line;
    while (std::getline(in, line)) {
        unsigned a, b;
        // Lines that are not an address and a value in hex are passed over.
        if (std::sscanf(line.c_str(), "%x: %x", &a, &b) == 2) got[a] = b;
    }
    for (auto [s, op] : c.opcodeAt) {
        const Instruction& ins = byOpcode(op);
        for (unsigned i = 0; i < ins.length; ++i) {
            // Presence is tested before got is indexed, because operator[] would insert a zero for
            // a missing address.
            ASSERT_TRUE(got.count(s + i)) << "opcode " << std::hex << int(op) << " byte " << i;
            EXPECT_EQ(got[s + i], c.image[s + i]) << "opcode " << std::hex << int(op) << " byte " << i;
        }
        // The address after the instruction must be empty. Even a three-byte instruction leaves
        // slot+3 free, so an extra byte from as31 would show here.
        EXPECT_FALSE(got.count(s + ins.length)) << "as31 made opcode " << std::hex << int(op) << " longer";
    }
}

// dis51 reads the same image back: mnemonic and length for every opcode.
TEST(Isa51CrossCheck, EveryOpcodeDisassemblesLikeDis51) {
    if (!kiv::test::HaveTool("dis51")) GTEST_SKIP() << "dis51 is not installed";
    Corpus c;
    const kiv::test::TempDir scratch;
    const fs::path dir = scratch.path();
    {
        std::ofstream hexf(dir / "all.hex");
        char rec[80];
        // The records run to 0FFF so that they include the RETs beyond the slots, which LJMP,
        // LCALL and the upper addr11 pages jump to.
        for (unsigned a = Corpus::kBase; a < 0x1000; a += 16) {
            // The sum starts with the record length and both address bytes; the record type is 00
            // and adds nothing.
            int sum = 16 + (a >> 8) + (a & 0xFF);
            int n = std::snprintf(rec, sizeof rec, ":10%04X00", a);
            std::string r(rec, n);
            for (unsigned i = 0; i < 16; ++i) {
                std::snprintf(rec, sizeof rec, "%02X", c.image[a + i]);
                r += rec;
                sum += c.image[a + i];
            }
            // The checksum brings the sum of all record bytes to zero modulo 256. The first record
            // adds up to CC, so it ends in 34.
            std::snprintf(rec, sizeof rec, "%02X", (-sum) & 0xFF);
            hexf << r << rec << "\n";
        }
        hexf << ":00000001FF\n";
    }
    std::string cmd = "cd '" + dir.string() + "' && dis51 -l";
    // Each slot is passed as an entry point, in decimal, because following the flow from one slot
    // stops at its first RET and would not reach the others.
    for (auto [s, op] : c.opcodeAt)
        cmd += " " + std::to_string(s);
    cmd += " < all.hex 2>/dev/null";
    std::string out = kiv::test::RunShell(cmd).output;
    std::map<unsigned, std::pair<std::string, size_t>> seen;
    // List lines: "  0800 7412  \t\tMOV A, #12h".
    std::istringstream ss(out);
    std::string line;
    while (std::getline(ss, line)) {
        unsigned addr;
        char bytes[16], mnem[16];
        // The prefix and length tests come first, so line[2] exists when it is read.
        if (line.rfind("  ", 0) != 0 || line.size() < 8 || !std::isxdigit((unsigned char)line[2])) continue;
        // The width 15 leaves room for the terminator in both buffers. Two hex digits make a byte,
        // so "7412" gives length 2.
        if (std::sscanf(line.c_str(), " %4x %15s %15s", &addr, bytes, mnem) == 3)
            seen[addr] = {mnem, std::strlen(bytes) / 2};
    }
    for (auto [s, op] : c.opcodeAt) {
        const Instruction& ins = byOpcode(op);
        SCOPED_TRACE(int(op));
        // A slot that was not reached ends the test here, before seen[s] could insert an empty
        // entry and report a misleading mismatch.
        ASSERT_TRUE(seen.count(s)) << "dis51 did not reach opcode " << std::hex << int(op);
        EXPECT_EQ(seen[s].first, std::string(ins.name()));
        EXPECT_EQ(seen[s].second, ins.length);
    }
}
