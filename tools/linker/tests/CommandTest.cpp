// The command grammar, the control table and the command errors.
#include "tools/linker/CommandReader.h"
#include "tools/linker/tests/LinkTestSupport.h"

#include <gtest/gtest.h>

using namespace qlk;
using namespace qlktest;

namespace {

// Checks how command words become a LinkCommand, and which error number and command text a bad
// command gives. Parse builds a CommandText from the arguments, runs a CommandReader over it and
// gathers the outcome in one Parsed, whose fields the grammar tests compare. The later tests go
// through RunLinker instead and compare exit codes and console text, with a ScratchFolder holding
// the files they write or look for.
struct Parsed {
    int error = 0;
    std::string cut; // the command text up to the read position
    LinkCommand command;
    std::string text;
};

// CutAtPosition has to follow Read, because the cut ends where reading stopped. The text is also
// taken after Read, so it shows the command as the reader left it.
Parsed Parse(const std::vector<std::string>& args) {
    Parsed p;
    CommandText text;
    text.Build(args);
    CommandReader reader(text, p.command);
    p.error = reader.Read();
    p.cut = text.CutAtPosition();
    p.text = text.display;
    return p;
}

// Each row gives the arguments, the expected error number (0 for a good command) and the text up
// to the place where reading stops.
TEST(LinkerCommand, GrammarTable) {
    struct Case {
        std::vector<std::string> args;
        int error;
        const char* cut; // checked for errors only
    };
    // RAMSIZE takes 8 to 256: 7 and 257 give 228, while 8 and 100H (256) pass. A number over 16
    // bits gives 205 before that range matters, and its cut ends ahead of the closing parenthesis;
    // the cut for 228 includes it. With FOO followed by MAP, the cut ends at FOO, the first bad
    // word. A second start address in CODE is refused after 100H but taken after 0.
    const Case cases[] = {
        {{"MAIN.OBJ,UTIL.OBJ", "TO", "PROG", "RAMSIZE(256)"}, 0, ""},
        {{"MAIN.OBJ", "RAMSIZE(7)"}, 228, "QLK MAIN.OBJ RAMSIZE(7)"},
        {{"MAIN.OBJ", "RAMSIZE(257)"}, 228, "QLK MAIN.OBJ RAMSIZE(257)"},
        {{"MAIN.OBJ", "RAMSIZE(100H)"}, 0, ""},
        {{"MAIN.OBJ", "RS(8)"}, 0, ""},
        {{"MAIN.OBJ", "RAMSIZE(10000H)"}, 205, "QLK MAIN.OBJ RAMSIZE(10000H"},
        {{"MAIN.OBJ", "RAMSIZE(99999999999999999999999)"},
         205,
         "QLK MAIN.OBJ RAMSIZE(99999999999999999999999"},
        {{"MAIN.OBJ", "RAMSIZE(XY)"}, 206, "QLK MAIN.OBJ RAMSIZE(XY"},
        {{"MAIN.OBJ", "RAMSIZE(12H3)"}, 206, "QLK MAIN.OBJ RAMSIZE(12H3"},
        {{"MAIN.OBJ", "RAMSIZE(102B)"}, 206, "QLK MAIN.OBJ RAMSIZE(102B"},
        {{"MAIN.OBJ", "RAMSIZE", "128"}, 201, "QLK MAIN.OBJ RAMSIZE 128"},
        {{"MAIN.OBJ", "FOO"}, 204, "QLK MAIN.OBJ FOO"},
        {{"MAIN.OBJ", "FOO", "MAP"}, 204, "QLK MAIN.OBJ FOO"},
        {{"MAIN.OBJ", "UTIL.OBJ"}, 204, "QLK MAIN.OBJ UTIL.OBJ"},
        {{"MAIN.OBJ,,UTIL.OBJ"}, 203, "QLK MAIN.OBJ,,"},
        {{"MAIN.OBJ,"}, 203, "QLK MAIN.OBJ,"},
        {{"LIB.LIB()"}, 203, "QLK LIB.LIB()"},
        {{"LIB.LIB(A", "B)"}, 201, "QLK LIB.LIB(A B"},
        {{"MY-FILE.OBJ"}, 201, "QLK MY-"},
        {{"MAIN.OBJ", "$MAP"}, 201, "QLK MAIN.OBJ $"},
        {{"MAIN.OBJ", ")"}, 201, "QLK MAIN.OBJ )"},
        {{"MAIN.OBJ", "TO"}, 203, "QLK MAIN.OBJ TO"},
        {{"MAIN.OBJ", "NAME()"}, 203, "QLK MAIN.OBJ NAME()"},
        {{"MAIN.OBJ", "NAME", "X"}, 201, "QLK MAIN.OBJ NAME X"},
        {{"MAIN.OBJ", "CODE(MYSEG(1000H),OTHER)"}, 0, ""},
        {{"MAIN.OBJ", "CODE(100H,200H)"}, 201, "QLK MAIN.OBJ CODE(100H,200H"},
        {{"MAIN.OBJ", "CODE(0,200H)"}, 0, ""},
        {{"MAIN.OBJ", "STACK(10H)"}, 203, "QLK MAIN.OBJ STACK(10H"},
        {{"MAIN.OBJ", "PRECEDE(8)"}, 203, "QLK MAIN.OBJ PRECEDE(8"},
        {{"MAIN.OBJ", "CODE()"}, 203, "QLK MAIN.OBJ CODE()"},
        {{"MAIN.OBJ", "CODE", "SEG"}, 201, "QLK MAIN.OBJ CODE SEG"},
        {{"MAIN.OBJ", "CODE(SEG", "X)"}, 201, "QLK MAIN.OBJ CODE(SEG X"},
        {{"MAIN.OBJ", "CODE(SEG(XY))"}, 206, "QLK MAIN.OBJ CODE(SEG(XY"},
        {{"MAIN.OBJ", "NOMA", "NOSB", "NOPL", "NOLI", "NODS", "NODP", "NODL", "IX", "NOIX", "PR"}, 0, ""},
        {{std::string(256, 'A')}, 202, ""},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        Parsed p = Parse(c.args);
        EXPECT_EQ(p.error, c.error) << label;
        // An empty expected cut means the text is not compared, as for the 256-character name of
        // error 202.
        if (c.error && *c.cut) {
            EXPECT_EQ(p.cut, c.cut) << label;
        }
    }
    // The longest name that passes: 255 characters, one fewer than the failing row of the table.
    EXPECT_EQ(Parse({std::string(255, 'A')}).error, 0);
}

// One command covers the input list, the output, and both kinds of entry in a locating list: a
// segment name with or without its own address, and a bare number.
TEST(LinkerCommand, ReadsInputListControlsAndLocatingLists) {
    Parsed p =
        Parse({"main.obj,lib/util.lib(alpha,Beta)", "TO", "out/Prog", "RAMSIZE(100H)", "NAME(app)",
               "CODE(MYSEG(1000H),OTHER,8000H)", "BIT(FLAGS(9),20H)", "XD(XS)", "NODEBUGLINES", "NOMAP"});
    ASSERT_EQ(p.error, 0);
    const LinkCommand& c = p.command;
    ASSERT_EQ(c.inputs.size(), 2u);
    EXPECT_EQ(c.inputs[0].name, "main.obj"); // the spelling the file is opened with
    EXPECT_EQ(c.inputs[0].displayName, "MAIN.OBJ");
    EXPECT_EQ(c.inputs[1].name, "lib/util.lib");
    EXPECT_EQ(c.inputs[1].modules, (std::vector<std::string>{"ALPHA", "BETA"}));
    EXPECT_EQ(c.outputPath, "out/Prog");
    EXPECT_EQ(c.ramSize, 256);
    EXPECT_EQ(c.moduleName, "APP");
    // Three entries stand in CODE(...), but just the two names land in the list; the bare 8000H
    // becomes the start address of the code space.
    ASSERT_EQ(c.locate[kLocCode].size(), 2u);
    EXPECT_EQ(c.locate[kLocCode][0].name, "MYSEG");
    EXPECT_EQ(c.locate[kLocCode][0].address, 0x1000);
    // OTHER has no address in parentheses, which the list marks with kNoAddress rather than 0,
    // since 0 is a usable address.
    EXPECT_EQ(c.locate[kLocCode][1].address, kNoAddress);
    EXPECT_EQ(c.start[kSpaceCode], 0x8000);
    EXPECT_EQ(c.locate[kLocBit][0].address, 9);
    EXPECT_EQ(c.start[kSpaceBit], 0x20);
    EXPECT_EQ(c.locate[kLocXdata][0].name, "XS");
    // NODEBUGLINES and NOMAP each switch off one flag; the symbol flags beside them keep their
    // default of true.
    EXPECT_FALSE(c.debugLines);
    EXPECT_TRUE(c.debugSymbols);
    EXPECT_FALSE(c.map);
    EXPECT_TRUE(c.symbols);
    // The display text is the arguments joined by single spaces after QLK, in upper case, although
    // the file names above keep their spelling.
    EXPECT_EQ(p.text, "QLK MAIN.OBJ,LIB/UTIL.LIB(ALPHA,BETA) TO OUT/PROG RAMSIZE(100H) NAME(APP) "
                      "CODE(MYSEG(1000H),OTHER,8000H) BIT(FLAGS(9),20H) XD(XS) NODEBUGLINES NOMAP");
}

// A number without a letter is decimal; D, H, O and B select the radix, so 777O is 7*64 + 7*8 + 7
// = 511. 1A without H, the digit 8 in an octal number and a lone H are no numbers (206), while
// 65536 is one too large (205).
TEST(LinkerCommand, NumbersFollowTheirRadixLetter) {
    struct Case {
        const char* token;
        int error;
        uint32_t value;
    } cases[] = {
        {"100", 0, 100},  {"100D", 0, 100},      {"0FFH", 0, 255},  {"777O", 0, 511},
        {"1010B", 0, 10}, {"0FFFFH", 0, 0xFFFF}, {"65536", 205, 0}, {"1AH", 0, 26},
        {"1A", 206, 0},   {"8O", 206, 0},        {"H", 206, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(CommandReader::ParseNumber(c.token, value), c.error) << c.token;
        // The value counts for good tokens only; on an error the test makes no demand on it.
        if (!c.error) {
            EXPECT_EQ(value, c.value) << c.token;
        }
    }
}

// Changing case or splitting byte by byte would turn 61H into 41H, another character, or take 40H
// for a real "@". In these literals a hex escape runs on over following hex digits, so the
// character after it must not be one.
TEST(LinkerCommand, TwoByteCharactersStayWhole) {
    // 81H 61H and 81H 40H are GBK characters whose second byte is "a" and "@".
    Parsed p = Parse({"\x81\x61x.obj,\x81\x40.obj"});
    ASSERT_EQ(p.error, 0);
    ASSERT_EQ(p.command.inputs.size(), 2u);
    EXPECT_EQ(p.command.inputs[0].name, "\x81\x61x.obj");
    EXPECT_EQ(p.command.inputs[0].displayName, "\x81\x61X.OBJ");
    EXPECT_EQ(p.command.inputs[1].name, "\x81\x40.obj");
    // 81H before "," is no two-byte character: the comma still separates.
    Parsed lone = Parse({"a\x81,b.obj"});
    ASSERT_EQ(lone.error, 0);
    ASSERT_EQ(lone.command.inputs.size(), 2u);
    EXPECT_EQ(lone.command.inputs[0].name, "a\x81");
    EXPECT_EQ(lone.command.inputs[1].name, "b.obj");
}

// CH sets its flag and leaves no trace in the text, and the control after it is still read.
TEST(LinkerCommand, ChIsTakenOutOfTheCommandText) {
    Parsed p = Parse({"MAIN.OBJ", "CH", "NOMAP"});
    ASSERT_EQ(p.error, 0);
    EXPECT_TRUE(p.command.chinese);
    EXPECT_FALSE(p.command.map);
    EXPECT_EQ(p.text, "QLK MAIN.OBJ NOMAP");
}

// A command error ends the run with exit code 2. The mark # stands right after the word that
// failed, and MAP behind it is not printed.
TEST(LinkerCommand, CommandErrorsPrintTheCutTextWithAMark) {
    ScratchFolder folder;
    LinkRun run = RunLinker({"MAIN.OBJ", "FOO", "MAP"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.console, "QLK MCS-51 LINKER / LOCATER V1.08\n"
                           "COPYRIGHT TARVOS ELECTRONICS CO., LTD. ALL RIGHTS RESERVED\n"
                           "\r\n*** ERROR 204: INVALID KEY WORD\r\n    COMMAND: QLK MAIN.OBJ FOO#\r\n");
    // The command failed, so no output file may appear.
    EXPECT_FALSE(folder.Exists("MAIN"));

    // No arguments at all count as a missing file name, so the FILE line stays empty.
    LinkRun none = RunLinker({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.console.find("*** ERROR 208: INVALID FILE NAME\r\n    FILE: \r\n"), std::string::npos);

    LinkRun help = RunLinker({"/?"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind with position 0 matches at the very start or not at all, so this tests how the text
    // begins.
    EXPECT_EQ(help.console.rfind("-------------------------- QLK HELP", 0), 0u);
    EXPECT_NE(help.console.find("PRECEDE,BIT,DATA,IDATA,STACK,XDATA,CODE\n"), std::string::npos);
}

// The file's line breaks and tab stay in the command text and act as separators. The argument
// after the response file does not reach the command.
TEST(LinkerCommand, ResponseFileOverSeveralLinesIsOneCommand) {
    ScratchFolder folder;
    folder.WriteText("Projects.lnk", "main.obj,\r\nutil.obj\r\nTO prog\r\n\tRAMSIZE(7)\r\n");
    LinkRun run = RunLinker({"@Projects.lnk", "ignored"});
    // The command text is echoed after the program's name, then the banner.
    EXPECT_EQ(run.console.rfind("MAIN.OBJ,\r\nUTIL.OBJ\r\nTO PROG\r\n\tRAMSIZE(7)\r\n\n"
                                "QLK MCS-51 LINKER / LOCATER V1.08\n",
                                0),
              0u)
        << run.console;
    // The mark follows the closing parenthesis, so the line break at the file's end is not part of
    // the cut text.
    EXPECT_NE(run.console.find("*** ERROR 228: RAMSIZE PARAMETER OUT RANGE\r\n    COMMAND: QLK MAIN.OBJ,\r\n"
                               "UTIL.OBJ\r\nTO PROG\r\n\tRAMSIZE(7)#"),
              std::string::npos)
        << run.console;

    // A response file that cannot be read is reported under the name as typed, not in upper case.
    LinkRun missing = RunLinker({"@nothere.lnk"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.console.find("*** ERROR 210: I/O ERROR, INPUT FILE: DOS ERROR#\r\n"
                                   "    EXCEPTION 0021H: PATH OR FILE NOT FOUND OR CAN'T READ\r\n"
                                   "    FILE: nothere.lnk\r\n"),
              std::string::npos)
        << missing.console;
}

// Banner and message text are compared as GBK bytes. The echoed command lacks CH, which is taken
// out of the text.
TEST(LinkerCommand, ChineseBannerAndMessages) {
    ScratchFolder folder;
    LinkRun run = RunLinker({"MAIN.OBJ", "CH", "FOO"});
    std::string banner =
        Utf8ToGbkForTest("QLK MCS-51 连接 / 定位器 V1.08\n版权所有 TARVOS ELECTRONICS CO., LTD.\n");
    EXPECT_EQ(run.console.rfind(banner, 0), 0u);
    EXPECT_NE(run.console.find("*** ERROR 204: " + Utf8ToGbkForTest("无效的关键字") +
                               "\r\n    COMMAND: QLK MAIN.OBJ FOO#"),
              std::string::npos);
}

// A line feed that already follows a carriage return gets another one, giving CR CR LF.
TEST(LinkerConsole, TextModeWritesEveryLineFeedAsCrLf) {
    EXPECT_EQ(ToTextMode("A\nB\r\n"), "A\r\nB\r\r\n");
}

} // namespace
