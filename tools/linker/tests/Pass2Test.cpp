// Pass 2: fixups, debug items, the absolute module and the link map.
#include "tools/linker/tests/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace qlktest;
using omf51::FixupEntry;

namespace {

// Builds small OMF-51 objects in memory, links them and checks how the linker patches, relocates
// and reports what it places. A test writes its objects into a ScratchFolder, calls RunLinker with
// a command line, then reads the exit code, console text, map and absolute module from the
// LinkRun. Image turns that module into bytes by address, and Has searches the texts. The expected
// bytes are worked out from where segments land, in input order from address 0, so changing a
// segment's size or the order of the inputs moves the numbers further down the test.
constexpr uint8_t CODE = omf51::kCode, DATA = omf51::kData, BIT = omf51::kBit;
constexpr uint8_t UNIT = omf51::kRelUnit, BITADDR = omf51::kRelBitAddressable;

// Keyed by address, so size() counts the distinct addresses that received content and holes take
// no entry. If two content records cover the same address, the later byte wins. Reading an address
// without content through operator[] yields 0.
std::map<uint16_t, uint8_t> Image(const Bytes& absolute) {
    std::map<uint16_t, uint8_t> image;
    for (auto [address, byte] : CodeBytes(absolute))
        image[address] = byte;
    return image;
}

// The match is exact, including case, column spacing and CR LF line ends, so a change in message
// or map layout shows up here.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A target module whose public TARGET lies `distance` bytes into its code.
Bytes Target(uint16_t distance) {
    // The segment is distance + 1 bytes long so that TARGET is its last byte and still lies inside
    // it: distance 100 gives 101 bytes. The module carries no content, so it takes up address
    // space but adds no bytes to the image.
    return ObjectBuilder("FAR")
        .Segment(1, CODE, UNIT, static_cast<uint16_t>(distance + 1), "?PR?FAR")
        .Public("TARGET", 1, CODE, distance)
        .Build();
}

// JUMPS fills 0 to 5 and the FAR segment follows at 6, which makes TARGET 6 + distance. The same
// jumps object is linked twice, once with every target in reach and once with all three fixups out
// of range.
TEST(LinkerPass2, JumpFixupsAndTheirRangeErrors) {
    ScratchFolder folder;
    // SJMP TARGET (RELATIVE with target - 1), AJMP TARGET (INBLOCK at the opcode), MOV A,#TARGET (BYTE).
    Bytes jumps = ObjectBuilder("JUMPS")
                      .Segment(1, CODE, UNIT, 6, "?PR?JUMPS")
                      .External("TARGET", CODE)
                      .Content(1, 0, {0x80, 0x00, 0x01, 0x00, 0x74, 0x00},
                               {Fix(1, omf51::kFixRelative, omf51::kBlockExternal, 0, 0xFFFF),
                                Fix(2, omf51::kFixInBlock, omf51::kBlockExternal, 0, 0),
                                Fix(5, omf51::kFixByte, omf51::kBlockExternal, 0, 0)})
                      .Build();
    folder.Write("jumps.obj", jumps);

    folder.Write("near.obj", Target(100)); // TARGET at 6 + 100 = 106
    LinkRun near = RunLinker({"jumps.obj,near.obj", "TO", "prog"}, "prog");
    EXPECT_EQ(near.exitCode, 0) << near.console;
    auto image = Image(near.output);
    // The addend 0FFFFH counts as -1: 106 - 1 minus the fixup address 1 is 104, the distance from
    // address 2, where the next instruction starts.
    EXPECT_EQ(image[1], 106 - 2); // the displacement after the SJMP
    EXPECT_EQ(image[2], 0x01);    // AJMP, block bits 0
    // AJMP keeps address bits 8 to 10 in the top three bits of its opcode and the low byte in the
    // next one. For 106 (006AH) those three bits are 0, so the opcode stays 01H.
    EXPECT_EQ(image[3], 106);
    EXPECT_EQ(image[5], 106);

    // 6 + 7FAH is 800H. The AJMP at 2 can reach 0 to 7FFH, SJMP reaches 127 bytes forward, and a
    // byte holds at most 255, so each of the three fixups fails for its own reason.
    folder.Write("far.obj", Target(0x7FA)); // TARGET at 0800H: another 2 KB block, beyond SJMP and a byte
    LinkRun far = RunLinker({"jumps.obj,far.obj", "TO", "prog"}, "prog");
    // An improper fixup is an error but not a fatal one: the exit code is 1 and the program is
    // still written, which lets the bytes be checked below.
    EXPECT_EQ(far.exitCode, 1);
    EXPECT_TRUE(Has(far.console, "*** ERROR 121: IMPROPER FIXUP\r\n    MODULE:  JUMPS.OBJ(JUMPS)\r\n"
                                 "    SEGMENT: ?PR?JUMPS\r\n    OFFSET:  0001H\r\n"))
        << far.console;
    EXPECT_TRUE(Has(far.console, "    OFFSET:  0002H\r\n"));
    EXPECT_TRUE(Has(far.console, "    OFFSET:  0005H\r\n"));
    image = Image(far.output);
    // The displacement 7FEH is cut to its low byte, FEH.
    EXPECT_EQ(image[1], static_cast<uint8_t>(0x800 - 2)); // written anyway
    EXPECT_EQ(image[2], 0x01);
    EXPECT_EQ(image[3], 0x00);
}

// FILL occupies 0 to 0FH, so CODE2 starts at 10H. Operands naming segment 2 must have that base
// added, while the one naming segment 0 is absolute and stays as given.
TEST(LinkerPass2, WordHighLowAndSegmentFixups) {
    ScratchFolder folder;
    Bytes m = ObjectBuilder("M")
                  .Segment(1, CODE, UNIT, 0x10, "FILL")
                  .Segment(2, CODE, UNIT, 7, "CODE2")
                  .Content(2, 0, {0x90, 0, 0, 0x74, 0, 0x74, 0},
                           {Fix(1, omf51::kFixWord, omf51::kBlockValue, 2, 0x1234 - 0x10),
                            Fix(4, omf51::kFixHigh, omf51::kBlockSegment, 2, 0x200),
                            Fix(6, omf51::kFixLow, omf51::kBlockValue, 0, 0x5678)})
                  .Build();
    folder.Write("m.obj", m);
    LinkRun run = RunLinker({"m.obj", "TO", "prog"}, "prog");
    EXPECT_EQ(run.exitCode, 0) << run.console;
    auto image = Image(run.output);
    // The operand offset is 1234H - 10H and the base 10H brings it back to 1234H. The fixup sits
    // at offset 1 of CODE2, hence addresses 11H and 12H.
    EXPECT_EQ(image[0x11], 0x12); // high byte first
    EXPECT_EQ(image[0x12], 0x34);
    EXPECT_EQ(image[0x14], 0x02); // high byte of 0210H
    // The operand is absolute, 5678H, so no base is added and its low byte is 78H.
    EXPECT_EQ(image[0x16], 0x78);
}

TEST(LinkerPass2, BitOfABitAddressableByteSegmentIsABitAddress) {
    ScratchFolder folder;
    // FLAG is bit 3 of the second byte of a bit-addressable segment: offset 1 * 8 + 3.
    omf51::DebugItems locals;
    // The local item puts FLAG in the map's symbol table, while the public of the same name below
    // lets USER resolve it. Both give the offset in bits although segment 2 is measured in bytes.
    locals.itemType = omf51::kDebugLocals;
    locals.symbols.push_back({2, BIT, 11, "FLAG"});
    Bytes m = ObjectBuilder("M")
                  .Segment(1, CODE, UNIT, 6, "?PR?M")
                  .Segment(2, DATA, BITADDR, 2, "?BA?M")
                  .Segment(3, BIT, UNIT, 4, "?BI?M")
                  .Public("FLAG", 2, BIT, 11)
                  .Record(omf51::encode(locals))
                  .Content(1, 0, {0xD2, 0, 0xD2, 0, 0xD2, 0},
                           {Fix(1, omf51::kFixBit, omf51::kBlockValue, 2, 11),
                            Fix(3, omf51::kFixConv, omf51::kBlockValue, 2, 11),
                            Fix(5, omf51::kFixBit, omf51::kBlockValue, 3, 2)})
                  .Build();
    Bytes user = ObjectBuilder("USER")
                     .Segment(1, CODE, UNIT, 2, "?PR?USER")
                     .External("FLAG", BIT)
                     .Content(1, 0, {0xC2, 0}, {Fix(1, omf51::kFixBit, omf51::kBlockExternal, 0, 0)})
                     .Build();
    folder.Write("m.obj", m);
    folder.Write("user.obj", user);
    LinkRun run = RunLinker({"m.obj,user.obj", "TO", "prog"}, "prog");
    EXPECT_EQ(run.exitCode, 0) << run.console;
    auto image = Image(run.output);
    // ?BA?M sits at 20H, so FLAG is 21H.3, bit address 0BH; ?BI?M follows at bit 10H.
    EXPECT_EQ(image[1], 0x0B);
    // CONV must reach the same address as the BIT fixup before it: byte 20H is bit address 0, and
    // 0 + 11 is 0BH.
    EXPECT_EQ(image[3], 0x0B);
    // The bit segment starts after the two bytes of ?BA?M, at bit 16 (10H), and the operand adds
    // 2.
    EXPECT_EQ(image[5], 0x12);
    // USER's code follows the six bytes of M, so its operand is at 7. It gets FLAG through the
    // external and must agree with M's own references.
    EXPECT_EQ(image[7], 0x0B);
    // The map shows a bit as byte and bit number: 20H + 11 / 8 is 21H, and 11 % 8 is 3.
    EXPECT_TRUE(Has(run.map, "B:0021H.3       SYMBOL        FLAG\r\n")) << run.map;
}

// Bit addresses in DATA exist for bytes 20H to 2FH. The segment here is plain UNIT data, not
// bit-addressable as in the test before, so its first byte is expected outside that area and bit 3
// of it has no bit address.
TEST(LinkerPass2, ConvOutsideTheBitAreaIsImproper) {
    ScratchFolder folder;
    Bytes m = ObjectBuilder("M")
                  .Segment(1, CODE, UNIT, 2, "?PR?M")
                  .Segment(2, DATA, UNIT, 0x30, "?DT?M")
                  .Content(1, 0, {0xD2, 0}, {Fix(1, omf51::kFixConv, omf51::kBlockValue, 2, 3)})
                  .Build();
    folder.Write("m.obj", m);
    LinkRun run = RunLinker({"m.obj", "TO", "prog"}, "prog");
    EXPECT_TRUE(Has(run.console, "*** ERROR 121: IMPROPER FIXUP")) << run.console;
}

// The bit-addressable area is 16 bytes long and BIG asks for 20, so it can't be placed (error
// 117). The module then touches BIG in three ways, by a public, by content and by a reference from
// code, and each use has to draw its own error.
TEST(LinkerPass2, UnplacedSegmentsDrawErrors) {
    ScratchFolder folder;
    Bytes m = ObjectBuilder("M")
                  .Segment(1, CODE, UNIT, 2, "?PR?M")
                  .Segment(2, DATA, BITADDR, 20, "BIG")
                  .Public("INBIG", 2, DATA, 1)
                  .Content(2, 0, {1, 2})
                  .Content(1, 0, {0xE5, 0}, {Fix(1, omf51::kFixByte, omf51::kBlockValue, 2, 1)})
                  .Build();
    folder.Write("m.obj", m);
    LinkRun run = RunLinker({"m.obj", "TO", "prog"}, "prog");
    EXPECT_TRUE(Has(run.console, "*** ERROR 117:"));
    EXPECT_TRUE(Has(run.console,
                    "*** ERROR 105: PUBLIC REFERS TO IGNORED\r\n    SYMBOL:  INBIG\r\n    SEGMENT: BIG\r\n"))
        << run.console;
    EXPECT_TRUE(Has(run.console, "*** ERROR 120: CONTENT BELONGS TO ERRONEOUS SEGMENT\r\n    SEGMENT: BIG\r\n"
                                 "    MODULE:  M.OBJ(M)\r\n"));
    EXPECT_TRUE(Has(run.console,
                    "*** ERROR 119: REFERENCE MADE TO ERRONEOUS SEGMENT\r\n    SEGMENT:   BIG\r\n"
                    "    MODULE:    M.OBJ(M)\r\n    REFERENCE: 0001H\r\n"));
    // The two bytes of ?PR?M are written although one refers to BIG, and BIG's own content is
    // dropped.
    EXPECT_EQ(Image(run.output).size(), 2u);
}

// Checks which records reach the absolute module, in what order, and that the controls for the
// output and those for the map work apart from each other.
TEST(LinkerPass2, AbsoluteModuleRecordsAndDebugControls) {
    ScratchFolder folder;
    omf51::DebugItems segs, pubs, locals, lines;
    segs.itemType = omf51::kDebugSegments;
    segs.symbols.push_back({1, CODE, 0, "?PR?M"});
    pubs.itemType = omf51::kDebugPublics;
    pubs.symbols.push_back({1, CODE, 1, "ENTRY"});
    locals.itemType = omf51::kDebugLocals;
    locals.symbols.push_back({1, CODE, 0, "LOOP"});
    lines.itemType = omf51::kDebugLines;
    lines.lines.push_back({1, 1, 12});
    Bytes m = ObjectBuilder("M")
                  .Banks(0x09)
                  .Segment(1, CODE, UNIT, 2, "?PR?M")
                  .Public("ENTRY", 1, CODE, 1)
                  .Record(omf51::encode(omf51::ScopeDefinition{omf51::kScopeModuleBegin, "M"}))
                  .Record(omf51::encode(omf51::SourceName{"M.ASM"}))
                  .Record(omf51::encode(segs))
                  .Record(omf51::encode(pubs))
                  .Record(omf51::encode(locals))
                  .Record(omf51::encode(omf51::ScopeDefinition{omf51::kScopeModuleEnd, "M"}))
                  .Content(1, 0, {0x00, 0x00})
                  .Record(omf51::encode(lines))
                  .Build();
    // Module A goes into m.obj and M into b.obj. A takes 0 to 3FH, which pushes M's segment to
    // 40H, so debug items that were not relocated would show up as wrong addresses.
    folder.Write("m.obj", Concat({ObjectBuilder("A").Absolute(CODE, 0, 0x40).Build()}));
    folder.Write("b.obj", m);

    // Lists the record types in file order. It stops at the end or at the first record that fails
    // to read, so a damaged output gives a shorter list and the comparison fails.
    auto types = [](const Bytes& file) {
        std::vector<uint8_t> t;
        omf51::RecordReader reader(file);
        omf51::Record rec;
        while (!reader.atEnd() && !reader.next(rec))
            t.push_back(rec.type);
        return t;
    };

    LinkRun all = RunLinker({"m.obj,b.obj", "TO", "prog", "NAME(APP)"}, "prog");
    EXPECT_EQ(all.exitCode, 0) << all.console;
    // Debug records keep M's input order: scope begin, source name, three item records and scope
    // end come before the content (06H), and the line numbers come after it. A brings no debug
    // records.
    EXPECT_EQ(types(all.output),
              (std::vector<uint8_t>{0x02, 0x10, 0x24, 0x12, 0x12, 0x12, 0x10, 0x06, 0x12, 0x04}));
    omf51::RecordReader reader(all.output);
    omf51::Record rec;
    ASSERT_FALSE(reader.next(rec));
    omf51::ModuleHeader header;
    ASSERT_FALSE(omf51::parse(rec, header));
    EXPECT_EQ(header.name, "APP");
    // The mark of a linked program. BadFilesAreFatalWithTheirNumbers in ResolveTest.cpp expects an
    // input carrying this id to be refused.
    EXPECT_EQ(header.translatorId, 0xFF);
    omf51::ModuleEnd end;
    // The module end record is 12 bytes long for the three-letter name APP. It contains the name,
    // so another NAME needs another offset here.
    omf51::RecordReader tail(all.output, all.output.size() - 12);
    ASSERT_FALSE(tail.next(rec));
    ASSERT_FALSE(omf51::parse(rec, end));
    // Set on M, the second input, and carried into the program.
    EXPECT_EQ(end.bankMask, 0x09);
    // The debug items were relocated: the segment sits at 40H.
    EXPECT_TRUE(Has(all.map, "\r\n-------         MODULE        M\r\n"
                             "C:0040H         SEGMENT       ?PR?M\r\n"
                             "C:0041H         PUBLIC        ENTRY\r\n"
                             "C:0040H         SYMBOL        LOOP\r\n"
                             "-------         ENDMOD        M\r\n"
                             "C:0041H         LINE#         12\r\n"))
        << all.map;
    EXPECT_TRUE(Has(all.map, "LINK MAP OF MODULE:  PROG (APP)\r\n"));

    // NODEBUGLINES takes the line record out of the program, yet the map still lists the line.
    // NOSYMBOLS does the reverse: LOOP leaves the map while its item record stays, so three 12H
    // records remain.
    LinkRun noLines = RunLinker({"m.obj,b.obj", "TO", "prog", "NODEBUGLINES", "NOSYMBOLS", "NOMAP"}, "prog");
    EXPECT_EQ(types(noLines.output),
              (std::vector<uint8_t>{0x02, 0x10, 0x24, 0x12, 0x12, 0x12, 0x10, 0x06, 0x04}));
    EXPECT_TRUE(Has(noLines.map, "C:0041H         LINE#         12\r\n"));
    EXPECT_FALSE(Has(noLines.map, "LOOP"));
    EXPECT_TRUE(Has(noLines.map, "PUBLIC        ENTRY"));
    EXPECT_FALSE(Has(noLines.map, "LINK MAP OF MODULE"));
    EXPECT_TRUE(Has(noLines.map, "INPUT MODULES INCLUDED:"));

    LinkRun noDebug =
        RunLinker({"m.obj,b.obj", "TO", "prog", "NODS", "NODP", "NODL", "NOSB", "NOPL", "NOLI"}, "prog");
    // With the debug items switched off, the scope and source name records go too, leaving header,
    // content and end.
    EXPECT_EQ(types(noDebug.output), (std::vector<uint8_t>{0x02, 0x06, 0x04}));
    EXPECT_FALSE(Has(noDebug.map, "SYMBOL TABLE OF MODULE"));
}

// Banks(0) is needed for the first gap to start at 0, as no register bank takes space there. Bit
// 0CH is 21H.4, so the four-bit segment lies within the two DATA bytes at 21H.
TEST(LinkerPass2, MemoryMapGapsAndDataOverlaps) {
    ScratchFolder folder;
    Bytes m = ObjectBuilder("M")
                  .Banks(0)
                  .Absolute(DATA, 0x21, 2)
                  .Absolute(BIT, 0x0C, 4)
                  .Absolute(CODE, 0, 0x1000)
                  .Absolute(CODE, 0x800, 0x100)
                  .Absolute(CODE, 0x2000, 0x10)
                  .Build();
    folder.Write("m.obj", m);
    LinkRun run = RunLinker({"m.obj", "TO", "prog"}, "prog");
    EXPECT_TRUE(Has(run.map, "            * * * * * * *   D A T A   M E M O R Y   * * * * * * *\r\n"
                             "                    0000H     0021H                  *** GAP ***\r\n"
                             "            DATA    0021H     0002H     ABSOLUTE     \r\n"
                             "* OVERLAP * BIT     0021H.4   0000H.4   ABSOLUTE     \r\n"))
        << run.map;
    // The range runs to the end of the DATA segment, 22H.7, not to 21H.7 where the bit segment
    // ends.
    EXPECT_TRUE(Has(run.console, "\r\n*** WARNING 4: DATA SPACE MEMORY OVERLAP\r\n    FROM: 0021H.4\r\n"
                                 "    TO:   0022H.7\r\n"))
        << run.console;
    // The gap is counted from the highest address used so far, 1000H, and not from 0900H where the
    // overlapping segment ends.
    EXPECT_TRUE(Has(run.map, "            CODE    0000H     1000H     ABSOLUTE     \r\n"
                             "* OVERLAP * CODE    0800H     0100H     ABSOLUTE     \r\n"
                             "                    1000H     1000H                  *** GAP ***\r\n"
                             "            CODE    2000H     0010H     ABSOLUTE     \r\n"));
    EXPECT_TRUE(Has(run.console,
                    "*** WARNING 5: CODE SPACE MEMORY OVERLAP\r\n    FROM: 0800H\r\n    TO:   0FFFH\r\n"));
    EXPECT_EQ(run.exitCode, 0);
}

TEST(LinkerPass2, MessagesBeyondTheBufferEndInMessage125) {
    ScratchFolder folder;
    // Many unresolved references, each one a warning 2.
    ObjectBuilder m("M");
    m.Segment(1, CODE, UNIT, 3000, "?PR?M");
    // The names stay at 200 because the fixup's external index is a uint8_t; 1000 references reuse
    // them through i % 200.
    for (int i = 0; i < 200; ++i)
        m.External("X" + std::to_string(i), CODE);
    Bytes code(3000, 0);
    std::vector<FixupEntry> fixups;
    // A reference every three bytes keeps the two-byte operands apart, the last at 2997 and 2998
    // of 3000. At more than 120 characters a warning, 1000 of them come to well over 64 KB.
    for (int i = 0; i < 1000; ++i)
        fixups.push_back(Fix(static_cast<uint16_t>(i * 3), omf51::kFixWord, omf51::kBlockExternal,
                             static_cast<uint8_t>(i % 200), 0));
    m.Content(1, 0, code, fixups);
    folder.Write("m.obj", m.Build());
    LinkRun run = RunLinker({"m.obj", "TO", "prog"}, "prog");
    // Message 125 calls itself an error, but what was left out were warnings, and the exit code
    // stays 0.
    EXPECT_EQ(run.exitCode, 0);
    const std::string last = "\r\n*** ERROR 125: MORE ERRORS ENCOUNTERED, NOT REPORTED\r\n";
    // The subtraction below would wrap on a shorter console text, so this has to stop the test
    // first.
    ASSERT_GE(run.console.size(), last.size());
    EXPECT_EQ(run.console.substr(run.console.size() - last.size()), last);
    // The 64 KB buffer, with some room for text outside it such as the closing message.
    EXPECT_LT(run.console.size(), 65536u + 200u);
}

} // namespace
