/*
 * Checks that 8051 source text turns into the right machine code, error numbers and link fixups.
 * One test writes a line for each defined entry of the isa51 table and compares the whole image
 * with what as31 makes of the same lines, so it needs no expected bytes of its own but is skipped
 * without that tool. The others hold tables of short sources with results worked out by hand. A
 * Scratch runs the assembler on a source; its RunResult brings back exit code, console, listing
 * and object, and the listing is printed on failure to show what was assembled.
 */
#include "tools/assembler/tests/QasTestSupport.h"
#include "tools/isa51/Isa51.h"

#include <cstdio>

using namespace qastest;

namespace {

// The leading 0 keeps values such as A5H from being read as a name: 0xA5 becomes "0A5H".
std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0%XH", v);
    return buf;
}

// Source text of one instruction for `opcode` at `addr`, in the syntax both
// assemblers read.
std::string instructionText(const isa51::Instruction& in, unsigned addr) {
    std::string text(in.name());
    // Relative and 11-bit targets are measured from the address after the instruction, so `addr`
    // must be its true location in the program being built.
    unsigned next = addr + in.length;
    for (int k = 0; k < in.operandCount; ++k) {
        text += k == 0 ? " " : ",";
        switch (in.operands[k]) {
        case isa51::Operand::A:
            text += "A";
            break;
        case isa51::Operand::Rn:
            text += "R" + std::to_string(in.reg);
            break;
        case isa51::Operand::AtRi:
            text += "@R" + std::to_string(in.reg);
            break;
        case isa51::Operand::Direct:
            // The address depends on the operand's position, so a two-address move reads 30H,31H
            // and swapped operand bytes would show up in the comparison.
            text += hex(0x30 + k);
            break;
        case isa51::Operand::Data:
            text += "#" + hex(0xA5 - k);
            break;
        case isa51::Operand::Data16:
            text += "#" + hex(0x1234);
            break;
        case isa51::Operand::Addr11:
            // The target has to lie in the 2 KB block of `next`, and its bits 8 to 10 must be the
            // ones held in the top three bits of the opcode, or the assembler would choose another
            // opcode of the same instruction. Opcode 31H gives page 1, so with `next` in block 0
            // the target is 0123H.
            text += hex((next & 0xF800) | ((in.opcode >> 5) << 8) | 0x23);
            break;
        case isa51::Operand::Addr16:
            text += hex(0x1234);
            break;
        case isa51::Operand::Rel:
            // Targets lie 2 to 5 bytes past the next instruction, always in reach. The low opcode
            // bits vary the distance: 80H gets 5, B5H gets 4.
            text += hex(next + 5 - (in.opcode & 3));
            break;
        case isa51::Operand::Bit:
            text += hex(0x25);
            break;
        case isa51::Operand::NotBit:
            text += "/" + hex(0x26);
            break;
        case isa51::Operand::C:
            text += "C";
            break;
        case isa51::Operand::DPTR:
            text += "DPTR";
            break;
        case isa51::Operand::AtDPTR:
            text += "@DPTR";
            break;
        case isa51::Operand::AtAPlusDPTR:
            text += "@A+DPTR";
            break;
        case isa51::Operand::AtAPlusPC:
            text += "@A+PC";
            break;
        case isa51::Operand::AB:
            text += "AB";
            break;
        default:
            break;
        }
    }
    return text;
}

// Assembles `source`, expecting success, and returns its bytes indexed from address 0. EXPECT is
// used because ASSERT cannot return from a function with a result; after a failure without an
// object the caller gets an empty vector and its own comparison fails too. `result` hands out the
// listing for messages.
std::vector<uint8_t> assembleImage(Scratch& s, const std::string& source, RunResult* result = nullptr) {
    RunResult r = s.assemble(source);
    EXPECT_EQ(r.exitCode, 0) << r.console << r.listing;
    if (result) *result = r;
    return r.hasObject ? imageBytes(absoluteImage(r.object)) : std::vector<uint8_t>{};
}

} // namespace

TEST(Encoder, EveryOpcodeMatchesAs31) {
    if (!kiv::test::HaveTool("as31")) GTEST_SKIP() << "as31 not installed";
    Scratch s;
    std::string ours = "        ORG 0\n";
    std::string ref = "        .org 0\n";
    unsigned addr = 0;
    int count = 0;
    for (const auto& in : isa51::table()) {
        if (!in.defined()) continue;
        // The instruction lines are shared by both sources; just the ORG and END syntax differs.
        // Since addresses run on from 0, one instruction of the wrong length shifts all that
        // follow.
        std::string line = "        " + instructionText(in, addr) + "\n";
        ours += line;
        ref += line;
        addr += in.length;
        ++count;
    }
    // Of the 256 opcodes the 8051 leaves one, A5H, undefined.
    EXPECT_EQ(count, 255);
    ours += "        END\n";
    std::vector<uint8_t> expected;
    ASSERT_TRUE(runAs31(s.dir(), ref, expected)) << ReadFileIfThere(s.path("ref.log"));
    RunResult r;
    std::vector<uint8_t> got = assembleImage(s, ours, &r);
    // Sizes must agree before the loop below indexes both vectors. The casts there make gtest
    // print numbers, not characters.
    ASSERT_EQ(got.size(), expected.size()) << r.listing;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(int(got[i]), int(expected[i])) << "at " << i << "\n" << r.listing;
}

TEST(Encoder, EdgeCasesGiveTheExpectedBytes) {
    struct Case {
        const char* source;
        std::vector<uint8_t> bytes;
    };
    // Some results worked out: JB at 0 is three bytes long, so a jump to itself is 0 - 3 = FDH.
    // MOV direct,direct stores the source address first. AJMP at 07FEH ends at 0800H and so
    // reaches that block. In the row without brackets, 34H + ABH = DFH is formed first and then
    // shifted, giving DF00H. AR3 in bank 2 is 2 * 8 + 3 = 13H.
    const Case cases[] = {
        {"ORG 0\nACALL 0123H\n", {0x31, 0x23}},
        {"MOV 30H,40H\n", {0x85, 0x40, 0x30}},
        {"MOV A,#1234H\n", {0x74, 0x34}},
        {"MOV A,#-1\n", {0x74, 0xFF}},
        {"PUSH ACC\n", {0xC0, 0xE0}},
        {"LOOP: JB 20H.3,LOOP\n", {0x20, 0x03, 0xFD}},
        {"ORG 07FEH\nAJMP 0800H\n", {0x01, 0x00}},
        {"MOV C,P1.3\nMOV P1.3,C\n", {0xA2, 0x93, 0x92, 0x93}},
        {"ANL C,/ACC.7\n", {0xB0, 0xE7}},
        {"R7X EQU R7\nMOV A,R7X\n", {0xEF}},
        {"MOV DPTR,#LOW 1234H OR (HIGH 0ABCDH SHL 8)\n", {0x90, 0xAB, 0x34}},
        {"MOV DPTR,#LOW 1234H + HIGH 0ABCDH SHL 8\n", {0x90, 0xDF, 0x00}}, // + binds tighter than SHL
        {"CJNE A,#'A',$\n", {0xB4, 0x41, 0xFD}},
        {"DJNZ R3,$\n", {0xDB, 0xFE}},
        {"JMP @A+DPTR\n", {0x73}},
        {"MOV 90H.1,C\n", {0x92, 0x91}},
        {"USING 2\nPUSH AR3\n", {0xC0, 0x13}},
    };
    for (const auto& c : cases) {
        Scratch s;
        RunResult r;
        auto got = assembleImage(s, std::string(c.source) + "END\n", &r);
        // Skip leading fill when an ORG moved the code.
        size_t start = 0;
        // Leaves as many bytes at the end as the row expects. For ORG 07FEH the image has 800H
        // bytes and the last two are compared. A shorter image keeps `start` at 0 and fails the
        // comparison as a whole.
        while (start < got.size() && got.size() - start > c.bytes.size())
            ++start;
        std::vector<uint8_t> tail(got.begin() + long(start), got.end());
        EXPECT_EQ(tail, c.bytes) << c.source << r.listing;
    }
}

TEST(Encoder, RangeAndTypeErrors) {
    struct Case {
        const char* source;
        std::vector<int> errors;
    };
    // An empty error list means the source must assemble. Distances count from the byte after the
    // two-byte SJMP: in the first row it stands at 127 and ends at 129, and L2 is 256, so the
    // offset is 127. AJMP at 07FCH ends at 07FEH, still in the block below its target, hence error
    // 14.
    const Case cases[] = {
        {"ORG 0\nL: DS 127\nSJMP L2\nDS 127\nL2: NOP\n", {}}, // 127 ahead: fits
        {"SJMP L2\nDS 128\nL2: NOP\n", {14}},                 // 128 ahead
        {"L: DS 126\nSJMP L\n", {}},                          // 128 back
        {"L: DS 127\nSJMP L\n", {14}},                        // 129 back
        {"ORG 07FCH\nAJMP 0800H\n", {14}},
        {"PUSH A\n", {43}},
        {"POP A\n", {43}},
        {"X XDATA 10H\nMOV A,X\n", {18}},
        {"X XDATA 10H\nMOV X,A\n", {18}},
        {"MOV 20H,C\n", {}}, // a number may be a bit
        {"D DATA 30H\nMOV D,C\n", {20}},
        {"D DATA 30H\nSETB D\n", {20}},
        {"B1 BIT 10H\nLJMP B1\n", {16}},
        {"MOV A,@R2\n", {1}},
        {"MOV A,B,C\n", {1}},
        {"MOVX A,@A+DPTR\n", {1}},
        {"MOV A,NOWHERE\n", {7}},
        {"MOV A,#1 +\n", {1}},
        {"MOV A,#R0\n", {32}},
        {"MOV A,R0 + 1\n", {1}},
        {"NOP 5\n", {1}},
        {"FOO A\n", {1}},
        {"5 NOP\n", {13}},
    };
    for (const auto& c : cases) {
        Scratch s;
        RunResult r = s.assemble(std::string(c.source) + "END\n");
        // The whole list is compared, so a follow-up error from the same line would fail the row
        // as well.
        EXPECT_EQ(errorNumbers(r.listing), c.errors) << c.source << r.listing;
        // A single error is enough to withhold the object and turn the exit code to 1.
        EXPECT_EQ(r.hasObject, c.errors.empty()) << c.source;
        EXPECT_EQ(r.exitCode, c.errors.empty() ? 0 : 1) << c.source;
    }
}

TEST(Encoder, GenericJumpsPickTheShortestFormBothPasses) {
    struct Case {
        const char* source;
        unsigned at; // address of the generic instruction
        std::vector<uint8_t> bytes;
    };
    // The choice depends on the length being tried. JMP at 0 to 0080H as SJMP has offset 80H - 2 =
    // 7EH. CALL at 07FEH as a two-byte ACALL ends at 0800H, in the target's block, while at 07FDH
    // it ends at 07FFH, in the block below, and LCALL is needed. A forward target has no address
    // when pass 1 must settle the length, so the longest form is taken.
    const Case cases[] = {
        // Backward, near: SJMP.
        {"L: NOP\nJMP L\n", 1, {0x80, 0xFD}},
        // Target defined earlier but 126 ahead: SJMP; 127 ahead: AJMP (same block).
        {"ORG 0080H\nL: NOP\nORG 0\nJMP L\n", 0, {0x80, 0x7E}},
        {"ORG 0081H\nL: NOP\nORG 0\nJMP L\n", 0, {0x01, 0x81}},
        // Defined earlier, other 2 KB block: LJMP.
        {"ORG 1000H\nL: NOP\nORG 0\nJMP L\n", 0, {0x02, 0x10, 0x00}},
        // Forward reference: always LJMP / LCALL.
        {"JMP L\nL: NOP\n", 0, {0x02, 0x00, 0x03}},
        {"CALL L\nL: RET\n", 0, {0x12, 0x00, 0x03}},
        // CALL backward, same block: ACALL; at a block edge the address after the instruction counts.
        {"L: RET\nCALL L\n", 1, {0x11, 0x00}},
        {"ORG 07FEH\nCALL 0800H\n", 0x7FE, {0x11, 0x00}},
        {"ORG 07FDH\nCALL 0800H\n", 0x7FD, {0x12, 0x08, 0x00}},
    };
    for (const auto& c : cases) {
        Scratch s;
        RunResult r;
        auto got = assembleImage(s, std::string(c.source) + "END\n", &r);
        // Guards the slice below. The slice starts at `at` rather than being the tail, because the
        // target's own code may follow the jump.
        ASSERT_GE(got.size(), c.at + c.bytes.size()) << c.source << r.listing;
        std::vector<uint8_t> part(got.begin() + c.at, got.begin() + c.at + long(c.bytes.size()));
        EXPECT_EQ(part, c.bytes) << c.source << r.listing;
    }
}

TEST(Encoder, RelocatableOperandsBecomeFixups) {
    Scratch s;
    RunResult r = s.assemble("PROG SEGMENT CODE\n"
                             "VARS SEGMENT DATA\n"
                             "FLAGS SEGMENT DATA BITADDRESSABLE\n"
                             "BITS SEGMENT BIT\n"
                             "EXTRN CODE(PUTC), NUMBER(K)\n"
                             "RSEG VARS\n"
                             "V: DS 2\n"
                             "RSEG FLAGS\n"
                             "F: DS 1\n"
                             "RSEG BITS\n"
                             "B0: DBIT 3\n"
                             "RSEG PROG\n"
                             "START: MOV A,#HIGH(START)\n" // 0: HIGH at 1
                             "MOV A,#LOW(START)\n"         // 2: LOW at 3
                             "MOV V+1,A\n"                 // 4: BYTE at 5
                             "LJMP PUTC\n"                 // 6: WORD at 7, external 0
                             "SJMP START\n"                // 9: local, no fixup
                             "JZ PUTC\n"                   // 11: RELATIVE at 12, external, offset -1
                             "SETB B0+2\n"                 // 13: BIT at 14
                             "SETB F.5\n"                  // 15: CONV at 16
                             "AJMP START\n"                // 17: INBLOCK at 17
                             "MOV DPTR,#START+4\n"         // 19: WORD at 20
                             "MOV A,#K\n"                  // 22: BYTE at 23, external 1
                             "CALL START\n"                // 24: LCALL in a relocatable segment
                             "END\n");
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    std::vector<omf51::Module> mods;
    ASSERT_FALSE(omf51::readObjectFile(r.object, mods));
    const auto& m = mods[0];
    ASSERT_EQ(m.segments.size(), 4u);
    EXPECT_EQ(m.segments[0].name, "PROG");
    EXPECT_EQ(m.segments[2].relocation, omf51::kRelBitAddressable);
    ASSERT_EQ(m.externals.size(), 2u);
    EXPECT_EQ(m.externals[1].name, "K");
    ASSERT_EQ(m.contents.size(), 1u);
    const auto& block = m.contents[0];
    // Segment numbers count from 1 in order of definition, so this is PROG, found at index 0 of
    // `segments`.
    EXPECT_EQ(block.content.segment, 1);
    ASSERT_EQ(block.content.data.size(), 27u);
    // START is already defined and near, yet the linker may place the segment across a 2 KB edge,
    // so the generic CALL takes the long form. The explicit AJMP above keeps its form and leaves
    // that check to an INBLOCK fixup.
    EXPECT_EQ(block.content.data[24], 0x12); // LCALL
    struct Want {
        uint16_t loc;
        uint8_t type, blockType, id;
        uint16_t offset;
    };
    // Columns are location, type, block type, id and offset. Block type 1 refers to a segment,
    // with ids from 1; type 2 to an external, with ids from 0. The location is the operand byte,
    // except for AJMP at 17, whose opcode holds part of the address. JZ has offset -1 (FFFFH)
    // because its operand is at 12 but the jump counts from 13.
    const Want want[] = {
        {1, 3, 1, 1, 0},       {3, 0, 1, 1, 0},  {5, 1, 1, 2, 1},  {7, 4, 2, 0, 0},
        {12, 2, 2, 0, 0xFFFF}, {14, 6, 1, 4, 2}, {16, 7, 1, 3, 5}, {17, 5, 1, 1, 0},
        {20, 4, 1, 1, 4},      {23, 1, 2, 1, 0}, {25, 4, 1, 1, 0},
    };
    ASSERT_EQ(block.fixups.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const auto& f = block.fixups[i];
        EXPECT_EQ(f.location, want[i].loc) << i;
        EXPECT_EQ(f.type, want[i].type) << i;
        EXPECT_EQ(f.block, want[i].blockType) << i;
        EXPECT_EQ(f.id, want[i].id) << i;
        EXPECT_EQ(f.offset, want[i].offset) << i;
    }
}
