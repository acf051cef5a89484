// The locator: register banks, locating controls, first fit, stack, size checks.
#include "tools/linker/tests/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace qlktest;

namespace {

constexpr uint8_t CODE = omf51::kCode, XDATA = omf51::kXData, DATA = omf51::kData, IDATA = omf51::kIData,
                  BIT = omf51::kBit;
constexpr uint8_t UNIT = omf51::kRelUnit, BITADDR = omf51::kRelBitAddressable, INPAGE = omf51::kRelInPage,
                  INBLOCK = omf51::kRelInBlock, PAGE = omf51::kRelPage;

// Reading base with [] gives 0 for a segment that was not placed and adds the name, so a test for
// absence has to use count.
struct Located {
    int exitCode = 0;
    std::string console;
    std::string map;
    std::map<std::string, uint32_t> base; // placed segments by name
};

// Links one module holding `segments` (number order) with the extra arguments.
Located Locate(ObjectBuilder module, const std::vector<std::string>& extra = {}) {
    // The folder is gone once this returns, so the map text is copied into the result before that.
    ScratchFolder folder;
    folder.Write("m.obj", module.Build());
    std::vector<std::string> args = {"m.obj", "TO", "prog"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The linker is created here rather than through RunLinker because its tables are read after
    // the run.
    qlk::CLinker linker(args);
    std::FILE* sink = std::tmpfile();
    Located out;
    out.exitCode = linker.Run(sink);
    std::fclose(sink);
    out.console = linker.ConsoleText();
    out.map = folder.ReadText("prog.m51");
    const qlk::LinkTables& t = linker.Tables();
    // heads holds indexes into segments. Segments that got no address are left out, which is how
    // the tests tell a failed placement from a successful one.
    for (int h : t.heads) {
        const qlk::LinkSegment& s = t.segments[static_cast<size_t>(h)];
        if (s.placed) out.base[s.name] = s.base;
    }
    return out;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Mask 05H has bits 0 and 2 set, which reserves banks 0 (00H-07H) and 2 (10H-17H). D1 with 8 bytes
// exactly fills the gap at 08H, and D2 follows bank 2 at 18H.
TEST(LinkerLocator, RegisterBanksComeFirstAndDataFillsTheGaps) {
    Located r = Locate(
        ObjectBuilder("M").Banks(0x05).Segment(1, DATA, UNIT, 8, "D1").Segment(2, DATA, UNIT, 4, "D2"));
    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_EQ(r.base["D1"], 0x08u);
    EXPECT_EQ(r.base["D2"], 0x18u);
    EXPECT_TRUE(Has(r.map, "            REG     0000H     0008H     ABSOLUTE     \"REG BANK 0\"\r\n"
                           "            DATA    0008H     0008H     UNIT         D1\r\n"
                           "            REG     0010H     0008H     ABSOLUTE     \"REG BANK 2\"\r\n"
                           "            DATA    0018H     0004H     UNIT         D2\r\n"))
        << r.map;
}

TEST(LinkerLocator, SizeChecksByRelocationType) {
    // Messages are compared letter for letter, including spellings such as SEGMETN, so a change to
    // the linker's text has to be repeated here. Several sizes sit at the edge: 16 bytes just fill
    // 20H-2FH, while 2049 bytes and 129 bytes or bits are one above the limit.
    struct Case {
        uint8_t type, relocation;
        uint16_t size;
        const char* message; // nullptr: placed
        uint32_t base;
    } cases[] = {
        {DATA, BITADDR, 20,
         "*** ERROR 117: BIT ADDRESSABLE SEGMENT IS GREATER THAN 16 BYTES\r\n    SEGMENT: S", 0},
        {DATA, BITADDR, 16, nullptr, 0x20},
        {CODE, INPAGE, 300, "*** ERROR 115: INPAGE SEGMENT IS GREATER THAN 256 BYTES\r\n    SEGMENT: S", 0},
        {CODE, INBLOCK, 2049, "*** ERROR 116: INBLOCK SEGMENT IS GREATER THAN 2048 BYTES\r\n    SEGMETN: S",
         0},
        {DATA, UNIT, 129, "*** ERROR 106: SEGMENT OVERFLOW\r\n    SEGMENT: S", 0},
        {IDATA, UNIT, 200, "*** ERROR 107: ADDRESS SPACE OVERFLOW\r\n    SPACE:   IDATA\r\n    SEGMENT: S",
         0},
        {BIT, UNIT, 129, "*** ERROR 106: SEGMENT OVERFLOW\r\n    SEGMENT: S", 0},
    };
    // Each case links its segment alone, so no neighbour can cause the error.
    for (const Case& c : cases) {
        Located r = Locate(ObjectBuilder("M").Segment(1, c.type, c.relocation, c.size, "S"));
        if (c.message) {
            EXPECT_TRUE(Has(r.console, c.message)) << r.console;
            // A rejected segment must have no address at all, not merely a wrong one.
            EXPECT_EQ(r.base.count("S"), 0u);
            EXPECT_EQ(r.exitCode, 1);
        } else {
            EXPECT_EQ(r.base["S"], c.base) << r.console;
        }
    }
}

TEST(LinkerLocator, PagesAndBlocks) {
    // INPAGE after a 10-byte segment starts on the next page.
    Located inpage =
        Locate(ObjectBuilder("M").Segment(1, CODE, UNIT, 10, "A").Segment(2, CODE, INPAGE, 200, "P"));
    EXPECT_EQ(inpage.base["A"], 0u);
    // Behind A the segment would cover 0AH-D1H and still lie within the first page, yet the next
    // page start is expected. INPAGE is thus aligned, unlike INBLOCK below, which may start inside
    // its block.
    EXPECT_EQ(inpage.base["P"], 0x100u);

    // An INBLOCK segment that would cross 0800H moves to the next 2 KB block.
    Located inblock =
        Locate(ObjectBuilder("M").Segment(1, CODE, UNIT, 0x780, "A").Segment(2, CODE, INBLOCK, 0x100, "B"));
    // 780H + 100H = 880H would run past 800H, hence the move.
    EXPECT_EQ(inblock.base["B"], 0x800u);
    Located fits =
        Locate(ObjectBuilder("M").Segment(1, CODE, UNIT, 0x780, "A").Segment(2, CODE, INBLOCK, 0x80, "B"));
    // 780H + 80H = 800H, so the last byte is 7FFH and the segment may stay right behind A.
    EXPECT_EQ(fits.base["B"], 0x780u);

    // Warning 3 looks at the low 8 address bits of a page segment.
    Located off = Locate(ObjectBuilder("M").Segment(1, CODE, PAGE, 16, "PG"), {"CODE(PG(1008H))"});
    // The warning doesn't move the segment: 1008H has 08H in its low 8 bits and is still used as
    // asked. 1100H has 00H there, so the second link stays quiet.
    EXPECT_EQ(off.base["PG"], 0x1008u);
    EXPECT_TRUE(
        Has(off.console, "*** WARNING 3: ADDRESS NOT COMPATIBLE WITH ALIGNAMENT\r\n    SEGMENT: PG\r\n"));
    Located on = Locate(ObjectBuilder("M").Segment(1, CODE, PAGE, 16, "PG"), {"CODE(PG(1100H))"});
    EXPECT_FALSE(Has(on.console, "WARNING 3"));
}

TEST(LinkerLocator, BitSegments) {
    // 12 bits with an absolute DATA segment at 30H: 20H.0-21H.3.
    Located r =
        Locate(ObjectBuilder("M").Banks(0).Absolute(DATA, 0x30, 1).Segment(1, BIT, UNIT, 12, "FLAGS"));
    // Bases of BIT segments are bit addresses, so 0 stands for 20H.0. The map gives the length as
    // bytes and bits: 0001H.4 is 8 + 4 = 12.
    EXPECT_EQ(r.base["FLAGS"], 0u);
    EXPECT_TRUE(Has(r.map, "            BIT     0020H.0   0001H.4   UNIT         FLAGS\r\n")) << r.map;

    // Bits go around byte segments of the bit-addressable area.
    Located around =
        Locate(ObjectBuilder("M").Segment(1, DATA, BITADDR, 2, "BA").Segment(2, BIT, UNIT, 3, "B"));
    EXPECT_EQ(around.base["BA"], 0x20u);
    // BA takes bytes 20H and 21H, which are bits 0 to 15, so the first free bit is 16.
    EXPECT_EQ(around.base["B"], 16u);

    // BIT(...) takes a bit address; a byte segment there must start on a byte.
    Located fixed = Locate(ObjectBuilder("M").Segment(1, BIT, UNIT, 2, "B").Segment(2, DATA, UNIT, 1, "D"),
                           {"BIT(B(9),D(18H))"});
    EXPECT_EQ(fixed.base["B"], 9u);
    // Bit address 18H is 24, and 24 / 8 = 3 bytes above 20H gives 23H. The base of a DATA segment
    // is recorded as a byte address even when BIT placed it.
    EXPECT_EQ(fixed.base["D"], 0x23u);
    // Bit 9 is not a multiple of 8, so no byte starts there. The request is reported and dropped,
    // and D still gets an address.
    Located odd = Locate(ObjectBuilder("M").Segment(1, DATA, UNIT, 1, "D"), {"BIT(D(9))"});
    EXPECT_TRUE(
        Has(odd.console, "*** ERROR 111: SPECIFIED BIT ADDRESS NOT ON BYTE BOUNDARY\r\n    SEGMENT: D"));
    EXPECT_EQ(odd.base["D"], 0x08u); // allocated later as usual
}

TEST(LinkerLocator, StackGoesAboveEverything) {
    Located r = Locate(ObjectBuilder("M")
                           .Segment(1, DATA, UNIT, 0x32, "D")
                           .Segment(2, IDATA, UNIT, 16, "?STACK")
                           .Segment(3, IDATA, UNIT, 4, "I"));
    EXPECT_EQ(r.base["D"], 0x08u); // 08H-39H
    EXPECT_EQ(r.base["I"], 0x3Au);
    EXPECT_EQ(r.base["?STACK"], 0x3Eu);
    EXPECT_TRUE(Has(r.map, "            IDATA   003EH     0010H     UNIT         ?STACK\r\n")) << r.map;

    Located named =
        Locate(ObjectBuilder("M").Segment(1, DATA, UNIT, 0x32, "D").Segment(2, IDATA, UNIT, 16, "STK"),
               {"STACK(STK)"});
    // With only D below it, the named stack starts at 08H + 32H = 3AH.
    EXPECT_EQ(named.base["STK"], 0x3Au);
}

TEST(LinkerLocator, LocatingControls) {
    ObjectBuilder m("M");
    m.Segment(1, CODE, UNIT, 0x20, "MYSEG")
        .Segment(2, CODE, UNIT, 0x10, "OTHER")
        .Segment(3, DATA, UNIT, 2, "MYDATA")
        .Segment(4, CODE, UNIT, 8, "LAST")
        .Segment(5, XDATA, UNIT, 4, "XS")
        .Segment(6, DATA, UNIT, 2, "FIRST");
    // MYSEG gets a fixed address, while OTHER is listed without one and takes the lowest free
    // code, 0. LAST isn't named, so it follows OTHER's 10H bytes. A bare number, as in
    // XDATA(100H), moves the start of that space. PRECEDE puts FIRST at 08H ahead of MYDATA,
    // although its segment number is higher.
    Located r = Locate(m, {"CODE(MYSEG(1000H),OTHER)", "XDATA(100H)", "PRECEDE(FIRST)"});
    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_EQ(r.base["MYSEG"], 0x1000u);
    EXPECT_EQ(r.base["OTHER"], 0u);
    EXPECT_EQ(r.base["LAST"], 0x10u);
    EXPECT_EQ(r.base["XS"], 0x100u);
    EXPECT_EQ(r.base["FIRST"], 0x08u);
    EXPECT_EQ(r.base["MYDATA"], 0x0Au);

    Located start = Locate(ObjectBuilder("M").Segment(1, CODE, UNIT, 4, "C"), {"CODE(8000H)"});
    EXPECT_EQ(start.base["C"], 0x8000u);

    // All three faulty controls go into one link, so the checks also show that the linker goes on
    // after the first error. C fails because FFF0H + 20H = 10010H lies beyond the 64 KB code
    // space.
    Located errors =
        Locate(ObjectBuilder("M").Segment(1, DATA, UNIT, 2, "MYDATA").Segment(2, CODE, UNIT, 0x20, "C"),
               {"DATA(NOSUCH)", "CODE(MYDATA)", "CODE(C(0FFF0H))"});
    EXPECT_TRUE(Has(errors.console, "*** ERROR 110: CANNOT FIND SEGMENT\r\n    SEGMENT: NOSUCH\r\n"));
    EXPECT_TRUE(
        Has(errors.console, "*** ERROR 112: SEGMENT TYPE NOT LEGAL FOR COMMAND\r\n    SEGMENT: MYDATA\r\n"));
    EXPECT_TRUE(Has(errors.console,
                    "*** ERROR 114: SEGMENT DOES NOT FIT\r\n    SEGMENT: C\r\n    BASE:     FFF0H\r\n"
                    "    LENGTH:   0020H\r\n"))
        << errors.console;
}

TEST(LinkerLocator, FixedPlacementOverlapsShowInTheMap) {
    // CSEG2 covers 8000H-800FH and CSEG1 starts at 8008H, so they share 8008H-800FH, the range in
    // the warning. An overlap of fixed addresses moves neither segment; the map marks the row of
    // the one that starts later.
    Located r = Locate(
        ObjectBuilder("M").Segment(1, CODE, UNIT, 0x100, "CSEG1").Segment(2, CODE, UNIT, 0x10, "CSEG2"),
        {"CODE(CSEG2(8000H),CSEG1(8008H))"});
    EXPECT_EQ(r.base["CSEG1"], 0x8008u);
    EXPECT_TRUE(Has(r.map, "* OVERLAP * CODE    8008H     0100H     UNIT         CSEG1\r\n")) << r.map;
    EXPECT_TRUE(
        Has(r.console, "*** WARNING 5: CODE SPACE MEMORY OVERLAP\r\n    FROM: 8008H\r\n    TO:   800FH\r\n"));
}

} // namespace

namespace {

TEST(LinkerLocator, GapRowsStartAtAnEmptySegment) {
    // An empty PAGE segment lands on the first page boundary; the gap behind
    // it begins there, not again at the end of the segment before it.
    Located r = Locate(ObjectBuilder("M")
                           .Segment(1, CODE, UNIT, 10, "C1")
                           .Segment(2, CODE, PAGE, 0, "E1")
                           .Absolute(CODE, 0x300, 1));
    // Each row's base plus length gives the next base: 0AH + F6H = 100H, the empty E1 adds
    // nothing, and 100H + 200H = 300H. The absolute segment has no name, so its row ends in
    // blanks, which are part of the expected text.
    EXPECT_TRUE(Has(r.map, "            CODE    0000H     000AH     UNIT         C1\r\n"
                           "                    000AH     00F6H                  *** GAP ***\r\n"
                           "            CODE    0100H     0000H     PAGE         E1\r\n"
                           "                    0100H     0200H                  *** GAP ***\r\n"
                           "            CODE    0300H     0001H     ABSOLUTE     \r\n"))
        << r.map;
}

} // namespace
