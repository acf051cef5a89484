// Objects from the assembler, linked and checked against tools nobody here
// wrote: as31 assembles the same program flat, srec_cmp compares the HEX
// files, and s51 runs the image.
#include "tools/linker/tests/LinkTestSupport.h"

#include "platform/core/FileLookup.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace qlktest;

namespace {

// Assembles small 8051 sources with qas, links the objects and compares code bytes, map lines and
// messages with values worked out by hand; some images also go through as31, srec_cmp and s51. The
// tests work on files in a ScratchFolder, where each step reads what the one before it wrote.
// QasPath finds the assembler through KIV_BIN_DIR and gives an empty string when the variable is
// unset or the program cannot be executed; the fixture then skips the test. Most tests link
// through RunLinker, while the two about file names start the qlk program itself.
std::string QasPath() {
    const char* bin = std::getenv("KIV_BIN_DIR");
    if (!bin) return std::string();
    std::string path = std::string(bin) + "/qas";
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// The jump at 0 takes 3 bytes, so ?PR?MAIN follows at 0003H. Its instructions take 3 + 2 + 3 + 2 +
// 2 = 12 bytes, which puts the next segment at 000FH. The program leaves 5 + 5 = 10 in 30H and
// then loops on itself. The map checks below depend on these sizes and on the order of the source
// lines.
const char kMain[] = "        NAME    MAIN\r\n"
                     "        EXTRN   CODE (DOUBLE)\r\n"
                     "        CSEG    AT 0\r\n"
                     "        LJMP    START\r\n"
                     "?PR?MAIN SEGMENT CODE\r\n"
                     "        RSEG    ?PR?MAIN\r\n"
                     "START:  MOV     SP,#60H\r\n"
                     "        MOV     A,#5\r\n"
                     "        LCALL   DOUBLE\r\n"
                     "        MOV     30H,A\r\n"
                     "HERE:   SJMP    HERE\r\n"
                     "        END\r\n";

// Three bytes: two for ADD and one for RET. The flat program must keep the order of kMain followed
// by this routine, or the images would differ.
const char kUtil[] = "        NAME    UTIL\r\n"
                     "        PUBLIC  DOUBLE\r\n"
                     "?PR?UTIL SEGMENT CODE\r\n"
                     "        RSEG    ?PR?UTIL\r\n"
                     "DOUBLE: ADD     A,ACC\r\n"
                     "        RET\r\n"
                     "        END\r\n";

// The same program written flat for as31.
const char kFlat[] = "        .org 0\n"
                     "        ljmp start\n"
                     "start:  mov sp,#0x60\n"
                     "        mov a,#5\n"
                     "        lcall double\n"
                     "        mov 0x30,a\n"
                     "here:   sjmp here\n"
                     "double: add a,acc\n"
                     "        ret\n";

// Holds the path of qas for the tests. A skip in SetUp keeps the test body from running, so the
// bodies can rely on qas_ and on KIV_BIN_DIR being set.
class LinkerCrossCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        qas_ = QasPath();
        if (qas_.empty()) GTEST_SKIP() << "qas is not built";
    }
    // ASSERT_EQ needs a function returning void, and on failure it leaves this helper, not the
    // test that called it. DEBUG asks for the debug records behind the symbols and line numbers
    // that the map tests look for.
    void Assemble(const std::string& source) {
        std::string out;
        ASSERT_EQ(RunProgram({qas_, source, "DEBUG"}, &out), 0) << out;
    }
    std::string qas_;
};

// Run by hand in a UTF-8 terminal, both tools take the names as the system
// spells them, and write them into the listing and the map in GBK, as every
// text of their files is written.
TEST_F(LinkerCrossCheck, ChineseNamesFromTheCommandLineReachListingAndMapInGbk) {
    // getenv cannot give null here: SetUp has already skipped the test when the variable is unset.
    const std::string qlk = std::string(std::getenv("KIV_BIN_DIR")) + "/qlk";
    ScratchFolder folder;
    ASSERT_EQ(mkdir("\xE9\xA1\xB9\xE7\x9B\xAE", 0777), 0); // 项目
    // Each name is kept in two spellings: the UTF-8 bytes name the files on disk and on the
    // command line, the GBK bytes are what the listing and the map must contain.
    const std::string dirUtf8 = "\xE9\xA1\xB9\xE7\x9B\xAE/", dirGbk = "\xCF\xEE\xC4\xBF/";
    const std::string mainUtf8 = "\xE4\xB8\xBB", mainGbk = "\xD6\xF7"; // 主
    const std::string utilUtf8 = "\xE5\xB7\xA5", utilGbk = "\xB9\xA4"; // 工
    folder.WriteText(dirUtf8 + mainUtf8 + ".ASM", kMain);
    folder.WriteText(dirUtf8 + utilUtf8 + ".ASM", kUtil);
    std::string out;
    for (const std::string& name : {mainUtf8, utilUtf8})
        ASSERT_EQ(RunProgram({qas_, dirUtf8 + name + ".ASM", "DEBUG"}, &out), 0) << out;
    // The listing is opened by its UTF-8 name, but the text searched for inside it is GBK.
    EXPECT_NE(folder.ReadText(dirUtf8 + mainUtf8 + ".LST")
                  .find("OBJECT MODULE PLACED IN " + dirGbk + mainGbk + ".OBJ"),
              std::string::npos);
    // The output name has no extension; the map is written beside it with .m51 added.
    ASSERT_EQ(RunProgram({qlk, dirUtf8 + mainUtf8 + ".OBJ," + dirUtf8 + utilUtf8 + ".OBJ", "TO",
                          dirUtf8 + "\xE7\xA8\x8B"},
                         &out),
              0)
        << out;
    const std::string map = folder.ReadText(dirUtf8 + "\xE7\xA8\x8B.m51"); // 程.m51
    // The name in parentheses is the module name from the NAME line, so it stays ASCII whatever
    // the file is called.
    EXPECT_NE(map.find("  " + dirGbk + mainGbk + ".OBJ (MAIN)\r\n"), std::string::npos) << map;
    EXPECT_NE(map.find("  " + dirGbk + utilGbk + ".OBJ (UTIL)\r\n"), std::string::npos) << map;
    EXPECT_FALSE(folder.Read(dirUtf8 + "\xE7\xA8\x8B").empty());

    // A name GBK cannot hold is refused before anything is read or written.
    const std::string emoji = "\xF0\x9F\x98\x80";
    // The source does exist under this name, so the exit code 2 below comes from the name and not
    // from a missing file.
    folder.WriteText(emoji + ".ASM", kUtil);
    EXPECT_EQ(RunProgram({qas_, emoji + ".ASM"}, &out), 2);
    EXPECT_NE(out.find("GBK CANNOT HOLD"), std::string::npos) << out;
    EXPECT_FALSE(folder.Exists(emoji + ".LST"));
    // Here the input is a good object and the output name alone has the character that GBK lacks.
    EXPECT_EQ(RunProgram({qlk, dirUtf8 + mainUtf8 + ".OBJ", "TO", emoji}, &out), 2);
    EXPECT_NE(out.find("GBK CANNOT HOLD"), std::string::npos) << out;
    EXPECT_FALSE(folder.Exists(emoji + ".m51"));
}

// A name found ignoring case in a folder holding several spellings of it:
// qas (an include file), qlk (an object) and the IDE take the same one, the
// first in byte order.
TEST_F(LinkerCrossCheck, CaseVariantsOfAFileResolveAlikeInBothToolsAndTheIde) {
    // The variants can lie side by side only where the file system tells upper from lower case.
    const std::string qlk = std::string(std::getenv("KIV_BIN_DIR")) + "/qlk";
    ScratchFolder folder;
    // None of these is spelled "defs.inc", so an exact match cannot decide. In byte order capitals
    // come before small letters: DEFS.INC, Defs.inc, dEFS.INC, defs.Inc.
    const char* const variants[] = {"DEFS.INC", "Defs.inc", "defs.Inc", "dEFS.INC"};
    for (int i = 0; i < 4; ++i)
        folder.WriteText(variants[i], "VALUE   EQU     " + std::to_string(i + 1) + "1H\r\n");
    // This is the lookup in the platform code; the assembler and the linker must settle on the
    // same file.
    EXPECT_EQ(kiv::FindPathIgnoringCase("defs.inc").value_or(""), "DEFS.INC");
    folder.WriteText("A.ASM", "$INCLUDE (defs.inc)\r\n        NAME    ONE\r\n        CSEG    AT 0\r\n"
                              "        MOV     A,#VALUE\r\n        END\r\n");
    Assemble("A.ASM");
    // 74H is MOV A with an immediate value, and 11H is the value written into DEFS.INC, the first
    // variant. Another include file would show 21H, 31H or 41H.
    EXPECT_NE(folder.ReadText("A.LST").find("0000 7411 "), std::string::npos) << folder.ReadText("A.LST");

    folder.WriteText(
        "B.ASM", "        NAME    TWO\r\n        CSEG    AT 0\r\n        MOV     A,#22H\r\n        END\r\n");
    Assemble("B.ASM");
    // The objects get names that differ in case only. PROG.OBJ comes first in byte order and holds
    // the code of A.ASM; Prog.obj holds the 22H of B.ASM.
    ASSERT_EQ(std::rename("B.OBJ", "Prog.obj"), 0);
    ASSERT_EQ(std::rename("A.OBJ", "PROG.OBJ"), 0);
    EXPECT_EQ(kiv::FindPathIgnoringCase("prog.obj").value_or(""), "PROG.OBJ");
    std::string out;
    // The command spells the name in a third way, so qlk has to search for it ignoring case.
    ASSERT_EQ(RunProgram({qlk, "prog.obj", "TO", "OUT"}, &out), 0) << out;
    const auto code = CodeBytes(folder.Read("OUT"));
    // The image is the two bytes of one MOV. An operand of 11H shows that PROG.OBJ was linked; 22H
    // would mean Prog.obj.
    ASSERT_EQ(code.size(), 2u);
    EXPECT_EQ(code[1].second, 0x11);
}

// Checks one small program in stages: the map, the same link with the callee in a library, the
// image against as31, and a run in s51. The stages needing outside tools come last, so a missing
// tool does not prevent the earlier checks.
TEST_F(LinkerCrossCheck, TwoModulesGiveTheImageOfTheFlatProgram) {
    ScratchFolder folder;
    folder.WriteText("MAIN.ASM", kMain);
    folder.WriteText("UTIL.ASM", kUtil);
    Assemble("MAIN.ASM");
    Assemble("UTIL.ASM");
    LinkRun run = RunLinker({"MAIN.OBJ,UTIL.OBJ", "TO", "PROG", "RAMSIZE(256)"}, "PROG");
    ASSERT_EQ(run.exitCode, 0) << run.console;

    // The map: register bank, segments with base, length and type, symbol table.
    EXPECT_NE(run.map.find("            TYPE    BASE      LENGTH    RELOCATION   SEGMENT NAME\r\n"
                           "            -----------------------------------------------------\r\n\r\n"
                           "            * * * * * * *   D A T A   M E M O R Y   * * * * * * *\r\n"
                           "            REG     0000H     0008H     ABSOLUTE     \"REG BANK 0\"\r\n\r\n"
                           "            * * * * * * *  X D A T A   M E M O R Y  * * * * * * *\r\n\r\n"
                           "            * * * * * * *   C O D E   M E M O R Y   * * * * * * *\r\n"
                           "            CODE    0000H     0003H     ABSOLUTE     \r\n"
                           "            CODE    0003H     000CH     UNIT         ?PR?MAIN\r\n"
                           "            CODE    000FH     0003H     UNIT         ?PR?UTIL\r\n"),
              std::string::npos)
        << run.map;
    // The title joins the output name PROG with the module name MAIN, which comes from the first
    // object.
    EXPECT_NE(
        run.map.find("SYMBOL TABLE OF MODULE:  PROG (MAIN)\r\n\r\nVALUE           TYPE          NAME\r\n"
                     "----------------------------------\r\n\r\n-------         MODULE        MAIN\r\n"),
        std::string::npos);
    EXPECT_NE(run.map.find("C:0003H         SEGMENT       ?PR?MAIN\r\n"), std::string::npos);
    // START is the first label of ?PR?MAIN, so it shares the segment's base, 0003H.
    EXPECT_NE(run.map.find("C:0003H         SYMBOL        START\r\n"), std::string::npos);
    // DOUBLE lies at the start of ?PR?UTIL: 0003H + 000CH = 000FH.
    EXPECT_NE(run.map.find("C:000FH         PUBLIC        DOUBLE\r\n"), std::string::npos);
    EXPECT_NE(run.map.find("C:0008H         LINE#         9\r\n"), std::string::npos);

    // The callee taken from a library gives the same image.
    folder.Write("UTIL.LIB", BuildLibrary({{folder.Read("UTIL.OBJ"), "UTIL", {"DOUBLE"}}}));
    // The command names the library without a module list, so UTIL comes in because MAIN needs
    // DOUBLE.
    LinkRun fromLibrary = RunLinker({"MAIN.OBJ,UTIL.LIB", "TO", "PROG2"}, "PROG2");
    EXPECT_EQ(fromLibrary.exitCode, 0) << fromLibrary.console;
    // The comparison covers addresses and code bytes, not the whole output files, as the two runs
    // have different output names.
    EXPECT_EQ(CodeBytes(fromLibrary.output), CodeBytes(run.output));
    // A module from a library is listed under the library's file name, with its own name in
    // parentheses.
    EXPECT_NE(fromLibrary.map.find("  MAIN.OBJ (MAIN)\r\n  UTIL.LIB (UTIL)\r\n"), std::string::npos);

    // The checks above have already run by now, and a failure among them still counts when the
    // rest is skipped.
    if (!kiv::test::HaveTool("as31") || !kiv::test::HaveTool("srec_cmp"))
        GTEST_SKIP() << "as31 or srecord missing";
    folder.WriteText("prog.hex", ToIntelHex(run.output));
    folder.WriteText("flat.asm", kFlat);
    std::string out;
    // as31 writes its result to flat.hex, the name that srec_cmp reads next. An exit code of 0
    // from srec_cmp means that both files hold the same data.
    ASSERT_EQ(RunProgram({"as31", "flat.asm"}, &out), 0) << out;
    EXPECT_EQ(RunProgram({"srec_cmp", "prog.hex", "-intel", "flat.hex", "-intel"}, &out), 0) << out;

    if (!kiv::test::HaveTool("s51")) GTEST_SKIP() << "s51 missing";
    // Seven instructions lead up to and include the store to 30H: LJMP, two moves, LCALL, ADD, RET
    // and MOV 30H. The remaining steps stay in the loop at HERE, so ten are enough.
    folder.WriteText("steps", "step 10\ndump iram 0x30 0x30\nquit\n");
    RunProgram({"s51", "-t", "8051", "prog.hex"}, &out, "steps");
    // The dump line of 30H holds the doubled value.
    size_t at = out.find("\n0x30 ");
    ASSERT_NE(at, std::string::npos) << out;
    // The search started at the line feed before the address; both the start and the length leave
    // that line feed out.
    std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    // The routine adds A to itself: 5 + 5 = 10, which is 0AH in the dump.
    EXPECT_NE(line.find(" 0a "), std::string::npos) << line;
}

// Covers both ways to a bit address: a bit within a relocatable byte, and a bit counted from the
// start of a BIT segment. Each must come out right in the map and in the instructions.
TEST_F(LinkerCrossCheck, BitsOfRelocatableSegmentsGetTheirBitAddresses) {
    ScratchFolder folder;
    // FLAG is declared on a byte of a bit-addressable DATA segment, B1 in a BIT segment.
    folder.WriteText("BITS.ASM", "        NAME    BITS\r\n"
                                 "?BA?BITS SEGMENT DATA BITADDRESSABLE\r\n"
                                 "        RSEG    ?BA?BITS\r\n"
                                 "FLAGS:  DS      2\r\n"
                                 "FLAG    BIT     FLAGS.3\r\n"
                                 "?BI?BITS SEGMENT BIT\r\n"
                                 "        RSEG    ?BI?BITS\r\n"
                                 "B0:     DBIT    3\r\n"
                                 "B1:     DBIT    1\r\n"
                                 "        CSEG    AT 0\r\n"
                                 "        MOV     FLAGS,#0\r\n"
                                 "        SETB    FLAG\r\n"
                                 "        SETB    B1\r\n"
                                 "        SETB    FLAGS.5\r\n"
                                 "        MOV     A,FLAGS\r\n"
                                 "        MOV     30H,A\r\n"
                                 "        MOV     C,B1\r\n"
                                 "        MOV     31H,C\r\n"
                                 "HERE:   SJMP    HERE\r\n"
                                 "        END\r\n");
    Assemble("BITS.ASM");
    LinkRun run = RunLinker({"BITS.OBJ", "TO", "BITS"}, "BITS");
    ASSERT_EQ(run.exitCode, 0) << run.console;
    // The bit-addressable segment starts at 20H, so FLAGS.3 is bit 3 of that byte, with the bit
    // address 03H.
    EXPECT_NE(run.map.find("B:0020H.3       SYMBOL        FLAG\r\n"), std::string::npos) << run.map;
    // FLAGS reserves 20H and 21H, so the BIT segment begins at 22H. B0 takes its first three bits
    // and B1 is bit 3. Its bit address is (22H - 20H) * 8 + 3 = 13H.
    EXPECT_NE(run.map.find("B:0022H.3       SYMBOL        B1\r\n"), std::string::npos) << run.map;

    if (!kiv::test::HaveTool("as31") || !kiv::test::HaveTool("srec_cmp") || !kiv::test::HaveTool("s51"))
        GTEST_SKIP() << "as31, srecord or s51 missing";
    folder.WriteText("bits.hex", ToIntelHex(run.output));
    // The flat program writes the addresses out: 03H for FLAG, 13H for B1, 05H for FLAGS.5 and 20H
    // for FLAGS. In the move from C, 31H is a bit address too, so it does not touch the byte at
    // 31H.
    folder.WriteText(
        "flat.asm",
        "        mov 0x20,#0\n        setb 0x03\n        setb 0x13\n        setb 0x05\n        mov a,0x20\n"
        "        mov 0x30,a\n        mov c,0x13\n        mov 0x31,c\nhere:   sjmp here\n");
    std::string out;
    ASSERT_EQ(RunProgram({"as31", "flat.asm"}, &out), 0) << out;
    EXPECT_EQ(RunProgram({"srec_cmp", "bits.hex", "-intel", "flat.hex", "-intel"}, &out), 0) << out;
    // Nine steps run each instruction once, the last being the jump to itself.
    folder.WriteText("steps", "step 9\ndump iram 0x20 0x20\nquit\n");
    RunProgram({"s51", "-t", "8051", "bits.hex"}, &out, "steps");
    size_t at = out.find("\n0x20 ");
    ASSERT_NE(at, std::string::npos) << out;
    // 20H has bits 3 and 5 set.
    std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    // Bit 3 gives 08H and bit 5 gives 20H, together 28H.
    EXPECT_NE(line.find(" 28 "), std::string::npos) << line;
}

// SJMP reaches at most 127 bytes forward, counted from the instruction after it. The jump fills
// 0000H and 0001H, and the 200 reserved bytes put FARAWAY at 2 + 200 = 202, so the distance is
// 200.
TEST_F(LinkerCrossCheck, ShortJumpAcrossModulesOutOfRange) {
    ScratchFolder folder;
    folder.WriteText("JUMPER.ASM", "        NAME JUMPER\r\n        EXTRN CODE (FARAWAY)\r\n"
                                   "?PR?J SEGMENT CODE\r\n        RSEG ?PR?J\r\n        SJMP FARAWAY\r\n"
                                   "        END\r\n");
    folder.WriteText("TARGET.ASM", "        NAME TARGET\r\n        PUBLIC FARAWAY\r\n"
                                   "?PR?T SEGMENT CODE\r\n        RSEG ?PR?T\r\n        DS 200\r\n"
                                   "FARAWAY: RET\r\n        END\r\n");
    Assemble("JUMPER.ASM");
    Assemble("TARGET.ASM");
    LinkRun run = RunLinker({"JUMPER.OBJ,TARGET.OBJ", "TO", "PROG"}, "PROG");
    // An error of this kind ends with exit code 1, and the output is still written; command errors
    // give 2.
    EXPECT_EQ(run.exitCode, 1);
    // The offset is that of the distance byte, 0001H, not of the SJMP opcode before it.
    EXPECT_NE(run.console.find("*** ERROR 121: IMPROPER FIXUP\r\n    MODULE:  JUMPER.OBJ(JUMPER)\r\n"
                               "    SEGMENT: ?PR?J\r\n    OFFSET:  0001H\r\n"),
              std::string::npos)
        << run.console;
    // The byte is written all the same: 202 - 2 = 0C8H.
    auto bytes = CodeBytes(run.output);
    // The size is asserted first because the next line reads the second byte.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[1].second, 0xC8);
}

TEST_F(LinkerCrossCheck, ShortJumpsBackToAddressZeroAcrossModules) {
    // The target sits at 0000H, so offset plus value wraps to FFFFH; the
    // jumps are only a few bytes back and draw no error.
    ScratchFolder folder;
    folder.WriteText("T.ASM", "        NAME T\r\n        PUBLIC TARGET\r\n?PR?T SEGMENT CODE\r\n"
                              "        RSEG ?PR?T\r\nTARGET: NOP\r\n        NOP\r\n        END\r\n");
    folder.WriteText("U.ASM", "        NAME U\r\n        EXTRN CODE (TARGET)\r\n?PR?U SEGMENT CODE\r\n"
                              "        RSEG ?PR?U\r\n        NOP\r\n        SJMP TARGET\r\n"
                              "        DJNZ R0,TARGET\r\n        END\r\n");
    Assemble("T.ASM");
    Assemble("U.ASM");
    LinkRun run = RunLinker({"T.OBJ,U.OBJ", "TO", "PROG"}, "PROG");
    // Both the exit code and the console are checked, so an improper fixup would show up even if
    // the bytes were right.
    EXPECT_EQ(run.exitCode, 0) << run.console;
    EXPECT_EQ(run.console.find("*** ERROR"), std::string::npos) << run.console;
    // T fills 0000H and 0001H, and the NOP of U is at 0002H. SJMP ends before 0005H, so its
    // distance is 0 - 5 = 0FBH; DJNZ ends before 0007H, which gives 0 - 7 = 0F9H.
    std::vector<std::pair<uint16_t, uint8_t>> expected = {{0, 0x00}, {1, 0x00}, {2, 0x00}, {3, 0x80},
                                                          {4, 0xFB}, {5, 0xD8}, {6, 0xF9}};
    EXPECT_EQ(CodeBytes(run.output), expected);
}

// Absolute segments stay where the source puts them, so an overlap draws a warning and a mark in
// the map instead of moving one of them.
TEST_F(LinkerCrossCheck, OverlappingAbsoluteCodeSegments) {
    ScratchFolder folder;
    folder.WriteText("LOW.ASM", "        CSEG AT 0\r\n        DS 1000H\r\n        END\r\n");
    folder.WriteText("HIGH.ASM", "        CSEG AT 800H\r\n        DS 100H\r\n        END\r\n");
    Assemble("LOW.ASM");
    Assemble("HIGH.ASM");
    LinkRun run = RunLinker({"LOW.OBJ,HIGH.OBJ", "TO", "PROG"}, "PROG");
    // A warning by itself leaves the exit code at 0.
    EXPECT_EQ(run.exitCode, 0);
    // The list is in address order, and the mark stands on the later segment, which begins inside
    // the earlier one.
    EXPECT_NE(run.map.find("            CODE    0000H     1000H     ABSOLUTE     \r\n"
                           "* OVERLAP * CODE    0800H     0100H     ABSOLUTE     \r\n"),
              std::string::npos)
        << run.map;
    // FROM is the base of the second segment, and TO is the last byte of the first: 0 + 1000H - 1
    // = 0FFFH.
    EXPECT_NE(run.console.find(
                  "*** WARNING 5: CODE SPACE MEMORY OVERLAP\r\n    FROM: 0800H\r\n    TO:   0FFFH\r\n"),
              std::string::npos)
        << run.console;
}

} // namespace

// An absolute segment whose ORG goes below its AT base takes only the room its
// code fills: a relocatable segment of 201H bytes still finds space.
TEST_F(LinkerCrossCheck, OrgBelowTheSegmentBaseLeavesRoomForOthers) {
    ScratchFolder folder;
    // The segment is opened at 1FFH, but its only code is the three-byte jump that ORG moves to 0.
    folder.WriteText("DEMO.ASM", "        CSEG    AT 1FFH\r\n"
                                 "        ORG     0\r\n"
                                 "        LJMP    MAIN\r\n"
                                 "        EXTRN   CODE (MAIN)\r\n"
                                 "        END\r\n");
    // SJMP takes 2 bytes and DS 1FFH more, 201H in all. Placed at 0003H, the segment ends at 0203H
    // and so runs across 1FFH, the base named in DEMO.ASM.
    folder.WriteText("BIG.ASM", "        PUBLIC  MAIN\r\n"
                                "?PR?BIG SEGMENT CODE\r\n"
                                "        RSEG    ?PR?BIG\r\n"
                                "MAIN:   SJMP    MAIN\r\n"
                                "        DS      1FFH\r\n"
                                "        END\r\n");
    Assemble("DEMO.ASM");
    Assemble("BIG.ASM");
    LinkRun run = RunLinker({"DEMO.OBJ,BIG.OBJ", "TO", "PROG"}, "PROG");
    ASSERT_EQ(run.exitCode, 0) << run.console;
    // The map gives the place where the code lies, 0000H with 3 bytes, not the address after AT.
    EXPECT_NE(run.map.find("            CODE    0000H     0003H     ABSOLUTE     \r\n"), std::string::npos)
        << run.map;
    EXPECT_NE(run.map.find("            CODE    0003H     0201H     UNIT         ?PR?BIG\r\n"),
              std::string::npos)
        << run.map;
    auto code = CodeBytes(run.output);
    ASSERT_GE(code.size(), 3u);
    // The three bytes are LJMP 0003H: opcode 02H, then the target with its high byte first. They
    // also show that the reference to MAIN follows the segment to its final place.
    EXPECT_EQ(code[0], (std::pair<uint16_t, uint8_t>{0, 0x02}));
    EXPECT_EQ(code[1], (std::pair<uint16_t, uint8_t>{1, 0x00}));
    EXPECT_EQ(code[2], (std::pair<uint16_t, uint8_t>{2, 0x03}));
}

// A program that puts its reset jump at 0 and a signature word in the last two
// bytes of a 64 KB ROM fills the whole code space with one absolute segment.
// Its record carries the size 0 without the empty flag; the linker takes it as
// 64 KB, so a relocatable routine gets error 107 instead of being placed over
// the reset jump.
TEST_F(LinkerCrossCheck, AbsoluteSegmentOfTheWholeCodeSpace) {
    ScratchFolder folder;
    // The last word covers 0FFFEH and 0FFFFH, so the segment spans 0 to 0FFFFH, which is 10000H
    // bytes. That length does not fit in 16 bits, where it becomes 0.
    folder.WriteText("ROM.ASM", "        CSEG    AT 0\r\n"
                                "        LJMP    0100H\r\n"
                                "        ORG     0FFFEH\r\n"
                                "        DW      1234H\r\n"
                                "        END\r\n");
    folder.WriteText("SUB.ASM", "?PR?SUB SEGMENT CODE\r\n"
                                "        RSEG    ?PR?SUB\r\n"
                                "LOOP:   SJMP    LOOP\r\n"
                                "        END\r\n");
    Assemble("ROM.ASM");
    Assemble("SUB.ASM");

    LinkRun alone = RunLinker({"ROM.OBJ", "TO", "ALONE"}, "ALONE");
    ASSERT_EQ(alone.exitCode, 0) << alone.console;
    // The length has five digits here, one more than in the usual rows.
    EXPECT_NE(alone.map.find("            CODE    0000H     10000H     ABSOLUTE     \r\n"), std::string::npos)
        << alone.map;
    // The list holds the jump and the signature word alone; the space that ORG skips adds no bytes
    // to the image.
    std::vector<std::pair<uint16_t, uint8_t>> expected = {
        {0, 0x02}, {1, 0x01}, {2, 0x00}, {0xFFFE, 0x12}, {0xFFFF, 0x34}};
    EXPECT_EQ(CodeBytes(alone.output), expected);

    LinkRun both = RunLinker({"ROM.OBJ,SUB.OBJ", "TO", "BOTH"}, "BOTH");
    // ?PR?SUB needs just two bytes, but the absolute segment leaves none of the code space free.
    EXPECT_NE(both.console.find("*** ERROR 107: ADDRESS SPACE OVERFLOW\r\n    SPACE:   CODE\r\n"
                                "    SEGMENT: ?PR?SUB\r\n"),
              std::string::npos)
        << both.console;
    // Looks at the bytes below 3, where the jump lies. The address can serve as an index because
    // the first three entries of expected are for addresses 0, 1 and 2.
    for (const auto& [address, value] : CodeBytes(both.output)) {
        if (address < 3) {
            EXPECT_EQ(value, expected[address].second) << address;
        }
    }
}

// The usual start-up sets the stack with MOV SP,#?STACK-1: the stack
// pointer starts one below the stack segment's base, wherever the locator
// puts it and however much the segment reserves. s51 runs the image.
TEST_F(LinkerCrossCheck, StackPointerStartsOneBelowTheStackSegment) {
    ScratchFolder folder;
    // ?STACK comes first in the source but is placed after VARS, so its base is not known until
    // the link. The two moves use the symbol with a negative and a positive offset, one in an
    // 8-bit and one in a 16-bit operand.
    folder.WriteText("STARTUP.ASM", "        NAME    STARTUP\r\n"
                                    "?STACK  SEGMENT IDATA\r\n"
                                    "        RSEG    ?STACK\r\n"
                                    "        DS      4\r\n"
                                    "VARS    SEGMENT DATA\r\n"
                                    "        RSEG    VARS\r\n"
                                    "        DS      10\r\n"
                                    "        CSEG    AT 0\r\n"
                                    "        MOV     SP,#?STACK-1\r\n"
                                    "        MOV     DPTR,#?STACK+1\r\n"
                                    "HERE:   SJMP    HERE\r\n"
                                    "        END\r\n");
    Assemble("STARTUP.ASM");
    LinkRun run = RunLinker({"STARTUP.OBJ", "TO", "START"}, "START");
    ASSERT_EQ(run.exitCode, 0) << run.console;
    // The register bank at 00H, VARS at 08H-11H, the stack from 12H.
    ASSERT_NE(run.map.find("            IDATA   0012H     0004H     UNIT         ?STACK\r\n"),
              std::string::npos)
        << run.map;
    // 75H 81H 11H moves 12H - 1 into SP, which is at 81H. 90H 00H 13H loads DPTR with 12H + 1,
    // high byte first. 80H 0FEH is the jump to itself.
    const std::vector<std::pair<uint16_t, uint8_t>> code = {{0, 0x75}, {1, 0x81}, {2, 0x11}, {3, 0x90},
                                                            {4, 0x00}, {5, 0x13}, {6, 0x80}, {7, 0xFE}};
    EXPECT_EQ(CodeBytes(run.output), code);

    if (!kiv::test::HaveTool("s51")) GTEST_SKIP() << "s51 missing";
    folder.WriteText("start.hex", ToIntelHex(run.output));
    // One step runs just the MOV to SP; the dump then reads the special function register at 81H,
    // which is SP.
    folder.WriteText("steps", "step 1\nds 0x81 0x81\nquit\n");
    std::string out;
    RunProgram({"s51", "-t", "8051", "start.hex"}, &out, "steps");
    // Expects 11H, one below the stack base at 12H: a push raises SP before it stores, so the
    // first byte goes to 12H.
    EXPECT_NE(out.find("\n0x81 11 "), std::string::npos) << out;
}
