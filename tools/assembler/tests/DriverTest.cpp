#include "platform/core/FileSystem.h"
#include "tools/assembler/AsmMessages.h"
#include "tools/assembler/tests/QasTestSupport.h"

#include <unistd.h>

using namespace qastest;

namespace {

const std::string kBanner =
    "QAS 8051 MACRO ASSEMBLER V1.11\r\nCOPYRIGHT TARVOS ELECTRONICS CO., LTD. ALL RIGHTS RESERVED\r\n";

std::string sourceDir() {
    const char* d = std::getenv("KIV_SOURCE_DIR");
    return std::string(d ? d : ".") + "/tools/assembler/tests/data/";
}

// Runs with the scratch folder as the current folder, so paths print short.
RunResult runIn(Scratch& s, const std::vector<std::string>& args) {
    char old[4096];
    EXPECT_TRUE(getcwd(old, sizeof old));
    EXPECT_EQ(chdir(s.dir().c_str()), 0);
    qas::StringConsole console;
    qas::CAsmAssembler a(args, console);
    std::tm t{};
    t.tm_year = 126;
    t.tm_mday = 1;
    a.setTime(t);
    RunResult r;
    r.exitCode = a.run();
    r.console = console.bytes;
    if (args.size() > 1) {
        // The assembler's paths are GBK; the folder holds the system's spelling.
        r.listing = ReadFileIfThere(kiv::SysPath(a.listingPath()));
        r.hasObject = fs::exists(kiv::SysPath(a.objectPath()));
    }
    EXPECT_EQ(chdir(old), 0);
    return r;
}

} // namespace

TEST(Driver, ConsoleTextsOfTheCommandLine) {
    Scratch s;
    // No argument: the program name is read as a control.
    RunResult r = runIn(s, {"qas"});
    EXPECT_EQ(r.console, kBanner + "QAS FATAL ERROR -\r\r\n  LINE:   QAS#\r\r\n  ERROR:  UNKNOWN CONTROL OR "
                                   "BAD ARGUMENT(S)\r\r\nQAS TERMINATED.\r\r\n");
    EXPECT_EQ(r.exitCode, 2);

    r = runIn(s, {"qas", "/?"});
    EXPECT_EQ(
        r.console.rfind(
            "-------------------- QAS HELP ----------------------\r\nuse to assemble 51 source file\r\n", 0),
        0u);
    EXPECT_NE(r.console.find("\r\nNOMOD51(NOMO) without using 8051 special register\r\n\r\nOutput files: "
                             "filename.lst,filename.obj\r\n"),
              std::string::npos);
    EXPECT_EQ(r.console.find("QAS 8051"), std::string::npos);
    EXPECT_EQ(r.exitCode, 0);

    // An unknown control: the text up to the failing word, then "#".
    writeFile(s.path("a.asm"), "NOP\nEND\n");
    r = runIn(s, {"qas", "a.asm", "debug", "FOO", "XREF"});
    EXPECT_EQ(r.console, kBanner + "QAS FATAL ERROR -\r\r\n  LINE:   QAS A.ASM DEBUG FOO#\r\r\n  ERROR:  "
                                   "UNKNOWN CONTROL OR BAD ARGUMENT(S)\r\r\nQAS TERMINATED.\r\r\n");
    EXPECT_FALSE(fs::exists(s.path("A.LST")));
    r = runIn(s, {"qas", "a.asm", "INCLUDE(x.inc)"});
    EXPECT_NE(
        r.console.find(
            "  LINE:   QAS A.ASM INCLUDE#\r\r\n  ERROR:  CAN'T HAVE GENERAL CONTROL IN INVOCATION\r\r\n"),
        std::string::npos);

    // A missing source file.
    r = runIn(s, {"qas", "missing.asm"});
    EXPECT_EQ(r.console, kBanner + "QAS FATAL ERROR -\r\r\n  FILE:   MISSING.ASM\r\r\n  ERROR:  FILE DOES "
                                   "NOT EXIST\r\r\nQAS TERMINATED.\r\r\n");
    EXPECT_EQ(r.exitCode, 2);

    // A clean run, and "$" tokens and split arguments on the command line.
    r = runIn(s, {"qas", "a.asm", "$", "NOMOD51", "SET(X", "=", "3)"});
    EXPECT_EQ(r.console, kBanner + "ASSEMBLY COMPLETE.  0 WARNING(S), 0 ERROR(S)\r\r\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.hasObject);
}

TEST(Driver, ChineseMessages) {
    Scratch s;
    writeFile(s.path("a.asm"), "NOP\n$RESTORE\nEND\n");
    RunResult r = runIn(s, {"qas", "a.asm", "CH", "DEBUG"});
    std::string banner =
        qas::utf8ToGbk("QAS 8051 宏汇编器 V1.11\r\n版权所有 TARVOS ELECTRONICS CO., LTD.\r\n");
    std::string summary = qas::utf8ToGbk("汇编过程中发现: 警告(0), 错误(1)。汇编结束!\r\r\n");
    EXPECT_EQ(r.console, banner + summary);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.listing.find("ASSEMBLER INVOKED BY: QAS A.ASM DEBUG\r\n"), std::string::npos);
    EXPECT_NE(r.listing.find("*** ERROR #44 IN 2 (A.ASM, LINE 2): " +
                             qas::utf8ToGbk("“SAVE-RESTORE”格式不对应") + "\r\n"),
              std::string::npos);
    EXPECT_NE(r.listing.find("NO OBJECT MODULE REQUESTED"), std::string::npos);
}

TEST(Driver, LineLengthLimit) {
    Scratch s;
    // 2048 characters are accepted, also when tabs expand them eightfold.
    writeFile(s.path("ok.asm"),
              "NOP\n;" + std::string(2047, 'x') + "\n" + std::string(2048, '\t') + "\nEND\n");
    RunResult r = runIn(s, {"qas", "ok.asm"});
    EXPECT_EQ(r.exitCode, 0) << r.console;
    // 2049 is fatal, naming the file line in hexadecimal.
    writeFile(s.path("long.asm"), "NOP\n;" + std::string(2048, 'x') + "\nEND\n");
    r = runIn(s, {"qas", "long.asm"});
    EXPECT_EQ(
        r.console,
        kBanner +
            "QAS FATAL ERROR -\r\r\n  FILE:   LONG.ASM\r\r\n  ERROR:  SOURCE\xA1\xAA"
            "FILE LINE CONTAINS MORE THAN 2048 CHARACTERS\r\r\n  LINE:   0002H\r\r\nQAS TERMINATED.\r\r\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.hasObject);
}

TEST(Driver, GoldenListing) {
    Scratch s;
    writeFile(s.path("golden.asm"), ReadFile(sourceDir() + "golden.asm"));
    RunResult r = runIn(s, {"qas", "golden.asm"});
    EXPECT_EQ(r.exitCode, 1);
    // Mask the date of every page header.
    std::string got = r.listing;
    for (size_t at = got.find(" PAGE "); at != std::string::npos; at = got.find(" PAGE ", at + 1))
        if (at >= 19) got.replace(at - 19, 19, "MM/DD/YYYY HH:MM:SS");
    std::string want = ReadFile(sourceDir() + "golden.lst");
    EXPECT_EQ(got, want);
    EXPECT_NE(r.listing.find("01/01/2026 00:00:00 PAGE     1"), std::string::npos);
}

TEST(Driver, ErrorsSuppressTheObjectAndRemoveAnOldOne) {
    Scratch s;
    writeFile(s.path("MAIN.OBJ"), "old");
    RunResult r = s.assemble("NOP\nMOV A,#UNDEF\nEND\n");
    EXPECT_FALSE(r.hasObject);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.listing.find("NO OBJECT MODULE REQUESTED"), std::string::npos);
    EXPECT_NE(r.console.find("ASSEMBLY COMPLETE.  0 WARNING(S), 1 ERROR(S)"), std::string::npos);
}

// A source whose name is near the longest a folder allows still gets its
// listing and object: the temporary files they are written to first have names
// cut to fit, and none is left behind.
TEST(Driver, LongSourceNamesGetTheirOutputs) {
    for (size_t stem : {200u, 248u, 251u}) {
        SCOPED_TRACE(stem);
        Scratch s;
        const std::string name = std::string(stem, 'a') + ".asm";
        RunResult r = s.assemble("NOP\nEND\n", {}, name);
        EXPECT_EQ(r.exitCode, 0) << r.console;
        EXPECT_TRUE(r.hasObject);
        EXPECT_NE(r.listing.find("OBJECT MODULE PLACED IN"), std::string::npos);
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(s.dir()))
            ++files;
        EXPECT_EQ(files, 3u); // the source, the listing and the object
    }
    // The limit counts the name as the folder holds it: 83 Chinese characters
    // are 166 bytes in GBK but 249 in the system's spelling.
    Scratch s;
    std::string utf8, gbk;
    for (int i = 0; i < 83; ++i) {
        utf8 += "\xE4\xB8\xAD"; // 中
        gbk += "\xD6\xD0";
    }
    writeFile(s.path(utf8 + ".asm"), "NOP\nEND\n");
    RunResult r = runIn(s, {"qas", gbk + ".asm"});
    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_TRUE(fs::exists(s.path(utf8 + ".LST")));
    EXPECT_TRUE(fs::exists(s.path(utf8 + ".OBJ")));
    EXPECT_NE(r.listing.find("OBJECT MODULE PLACED IN " + gbk + ".OBJ"), std::string::npos);
}

TEST(Driver, MissingEndIsAWarning) {
    Scratch s;
    RunResult r = s.assemble("NOP\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.hasObject);
    EXPECT_NE(r.listing.find("*** WARNING IN 1 ("), std::string::npos);
    EXPECT_NE(r.listing.find("LINE 1): MISSING 'END' STATEMENT\r\n"), std::string::npos);
    EXPECT_NE(r.console.find("1 WARNING(S), 0 ERROR(S)"), std::string::npos);
}

TEST(Driver, ControlsInTheSource) {
    Scratch s;
    // A primary control after the first statement is refused; general ones work anywhere.
    RunResult r = s.assemble("$NOMOD51\nP1 EQU 5\nNOP\n$MOD51\n$NOLIST\nHIDDEN: NOP\n$LIST\nSHOWN: "
                             "NOP\n$SAVE\n$NOLIST\n$RESTORE\nAGAIN: NOP\nEND\n");
    EXPECT_EQ(errorNumbers(r.listing), std::vector<int>{38});
    EXPECT_EQ(r.listing.find("HIDDEN: NOP"), std::string::npos);
    EXPECT_NE(r.listing.find("SHOWN: NOP"), std::string::npos);
    EXPECT_NE(r.listing.find("AGAIN: NOP"), std::string::npos);
    r = s.assemble("P1 EQU 5\nEND\n");
    EXPECT_EQ(errorNumbers(r.listing), std::vector<int>{24});
    // Ten SAVEs overflow.
    std::string saves;
    for (int i = 0; i < 10; ++i)
        saves += "$SAVE\n";
    r = s.assemble(saves + "END\n");
    EXPECT_EQ(errorNumbers(r.listing), std::vector<int>{15});
}

TEST(Driver, IncludeSearchAndNesting) {
    Scratch s;
    writeFile(s.path("src/inc/deep.inc"), "DEEP: NOP\n");
    writeFile(s.path("lib/Common.INC"), "COMMON: NOP\n$INCLUDE(deep.inc)\n");
    writeFile(s.path("src/local.inc"), "NEAR1: NOP\n");
    writeFile(s.path("src/main.asm"), "$INCLUDE(local.inc)\n$INCLUDE(common.inc)\nLAST: NOP\nEND\n");
    RunResult r = s.runArgs({"qas", s.path("src/main.asm").string(),
                             "INCDIR(" + s.path("lib").string() + ";" + s.path("src/inc").string() + ")"},
                            "src/main.asm");
    EXPECT_EQ(r.exitCode, 0) << r.console;
    std::string listing = ReadFile(s.path("src/MAIN.LST"));
    EXPECT_NE(listing.find("0002 00         +2     6     DEEP: NOP"), std::string::npos) << listing;
    EXPECT_NE(listing.find("0003 00                7     LAST: NOP"), std::string::npos) << listing;

    // Missing include: fatal, naming it.
    writeFile(s.path("m2.asm"), "$INCLUDE(nothere.inc)\nEND\n");
    r = s.run("m2.asm");
    EXPECT_NE(r.console.find("  FILE:   NOTHERE.INC\r\r\n  ERROR:  FILE DOES NOT EXIST"), std::string::npos)
        << r.console;
    EXPECT_EQ(r.exitCode, 2);

    // A file including itself stops at the tenth level.
    writeFile(s.path("self.asm"), "NOP\n$INCLUDE(self.asm)\n");
    r = s.run("self.asm");
    EXPECT_EQ(errorNumbers(r.listing), std::vector<int>{15}) << r.console;
}

TEST(Driver, OutputsNeverOverwriteTheFilesTheyAreMadeFrom) {
    Scratch s;
    // A source whose listing or object name is its own name.
    for (const char* name : {"PROG.LST", "PROG.OBJ"}) {
        writeFile(s.path(name), "NOP\nEND\n");
        RunResult r = runIn(s, {"qas", name});
        EXPECT_EQ(r.console, kBanner + "QAS FATAL ERROR -\r\r\n  FILE:   " + name +
                                 "\r\r\n  ERROR:  CAN'T CREATE FILE\r\r\nQAS TERMINATED.\r\r\n");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(ReadFile(s.path(name)), "NOP\nEND\n");
        fs::remove(s.path(name));
    }
    // An included file that the object would replace.
    writeFile(s.path("MAIN.OBJ"), "DB 1\n");
    writeFile(s.path("main.asm"), "$INCLUDE(MAIN.OBJ)\nEND\n");
    RunResult r = runIn(s, {"qas", "main.asm"});
    EXPECT_NE(r.console.find("  FILE:   MAIN.OBJ\r\r\n  ERROR:  CAN'T CREATE FILE"), std::string::npos)
        << r.console;
    EXPECT_EQ(ReadFile(s.path("MAIN.OBJ")), "DB 1\n");
}

TEST(Driver, Pagination) {
    Scratch s;
    std::string src;
    for (int i = 0; i < 70; ++i)
        src += "NOP\n";
    RunResult r = s.assemble(src + "END\n");
    // The first page holds 8 header lines and 58 listed ones; line 59 opens page 2.
    size_t page2 = r.listing.find("PAGE     2");
    ASSERT_NE(page2, std::string::npos);
    EXPECT_LT(r.listing.find("    58     NOP"), page2);
    EXPECT_GT(r.listing.find("    59     NOP"), page2);
}

TEST(Driver, DamagedSourcesNeverCrash) {
    // Random bytes, NUL bytes, an end mark in the middle, a lone lead byte at
    // the end of a line, runaway strings: the run ends normally every time.
    uint32_t start = 12345;
    auto next = [&] {
        start = start * 1103515245u + 12345u;
        return uint8_t(start >> 16);
    };
    const std::string tokens[] = {"MOV",   " A",
                                  ",",     "#",
                                  "@R0",   "'",
                                  "\"",    "(",
                                  ")",     "$",
                                  "IF ",   "ENDIF",
                                  "ENDM",  "REPT 2",
                                  "MACRO", "\xB0",
                                  "\x80",  "\t",
                                  ";",     ":",
                                  ".",     "DB ",
                                  "\r",    "\n",
                                  "\x1A",  std::string(1, '\0')};
    Scratch s;
    for (int round = 0; round < 40; ++round) {
        std::string src;
        for (int i = 0; i < 400; ++i)
            src += (next() & 1) ? tokens[next() % std::size(tokens)] : std::string(1, char(next()));
        RunResult r = s.assemble(src);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << "round " << round << "\n" << r.console;
        EXPECT_NE(r.console.find("ASSEMBLY COMPLETE."), std::string::npos) << "round " << round;
    }
}

// Pass 2 takes pass 1's result for a line it would assemble the same way, and
// pass 1 a result it gave the same text before: the outputs are those of
// assembling every line anew, byte for byte.
TEST(Driver, LinesTakenOverFromPassOneGiveTheSameOutputs) {
    const std::string sources[] = {
        // Labels used before and after their lines, generic jumps both ways,
        // register banks, redefined symbols, data words with $ and labels.
        "$DEBUG\r\n        NAME    FLOW\r\nCNT     SET     2\r\nFLAG    BIT     20H.3\r\nVAR     DATA    "
        "31H\r\n"
        "        USING   0\r\nSTART:  JMP     AHEAD\r\nBACK:   MOV     A,#CNT\r\n        MOV     A,AR2\r\n"
        "        USING   2\r\n        MOV     A,AR2\r\n        PUSH    AR7\r\nCNT     SET     CNT+3\r\n"
        "        MOV     R0,#CNT\r\n        CALL    BACK\r\n        DW      $,BACK,AHEAD\r\n"
        "        DB      'ABC',CNT,LOW(BACK)\r\n        JB      FLAG,BACK\r\nAHEAD:  DJNZ    R7,BACK\r\n"
        "        CJNE    A,#3,AHEAD\r\n        MOV     VAR,A\r\n        SJMP    $\r\n        END\r\n",
        // Macros, repeats and local labels, conditionals, an include used
        // twice, relocatable and absolute segments, externals.
        "        NAME    MORE\r\n        EXTRN   CODE (EXT)\r\n        PUBLIC  ENTRY\r\n"
        "ADDK    MACRO   K\r\n        LOCAL   SKIP\r\n        ADD     A,#K\r\n        JNC     SKIP\r\n"
        "        INC     R1\r\nSKIP:   NOP\r\n        ENDM\r\n?PR?M   SEGMENT CODE\r\n        RSEG    "
        "?PR?M\r\n"
        "ENTRY:  ADDK    5\r\n        REPT    3\r\n        RL      A\r\n        ENDM\r\n        IRP     "
        "X,<1,2>\r\n"
        "        MOV     A,#X\r\n        ENDM\r\n        IF      1\r\n        LCALL   EXT\r\n        ELSE\r\n"
        "        LJMP    EXT\r\n        ENDIF\r\n$INCLUDE (PART.INC)\r\n        ADDK    7\r\n$NOLIST\r\n"
        "        MOV     A,#1\r\n$LIST\r\n        CSEG    AT 100H\r\nFIXED:  LJMP    ENTRY\r\n        ORG    "
        " 120H\r\n"
        "        AJMP    FIXED\r\n$INCLUDE (PART.INC)\r\n        END\r\n",
        // Errors: a label twice, an undefined name, a bad operand, a jump out
        // of reach, code in a data segment, after good lines that pass 2 takes over.
        "TWICE:  NOP\r\nTWICE:  NOP\r\n        MOV     A,#NOWHERE\r\n        MOV     A,@R3\r\n"
        "        SJMP    FAR\r\n        DS      200\r\nFAR:    NOP\r\n        DSEG    AT 30H\r\n"
        "        MOV     A,#1\r\n        CSEG\r\nGOOD:   MOV     A,#2\r\n        SJMP    GOOD\r\n        "
        "END\r\n",
        // One text in many places: absolute and relocatable code, a data
        // segment, jumps to fixed addresses from different places, names that
        // must count as used, a name set anew, register banks, the end of the
        // code space.
        "$DEBUG\r\n        NAME    SAME\r\n        MOV     A,#1\r\n        INC     DPTR\r\n"
        "        DB      1,2,'AB'\r\n        SJMP    10H\r\n        AJMP    0700H\r\n"
        "        JMP     0\r\n        CALL    5\r\n        MOV     A,P1\r\n        MOV     A,AR3\r\n"
        "V       SET     1\r\n        MOV     A,#V\r\nV       SET     2\r\n        MOV     A,#V\r\n"
        "        DB      $\r\n?PR?S   SEGMENT CODE\r\n        RSEG    ?PR?S\r\n        MOV     A,#1\r\n"
        "        INC     DPTR\r\n        DB      1,2,'AB'\r\n        SJMP    10H\r\n        JMP     0\r\n"
        "        USING   1\r\n        MOV     A,AR3\r\n        DB      $\r\n        DSEG    AT 30H\r\n"
        "        MOV     A,#1\r\n        CSEG    AT 7F0H\r\n        MOV     A,#1\r\n        SJMP    10H\r\n"
        "        AJMP    0700H\r\n        JMP     0\r\n        CALL    5\r\n        MOV     A,P1\r\n"
        "        DB      $\r\n        ORG     0FFFEH\r\n        INC     DPTR\r\n        MOV     A,#1\r\n"
        "        END\r\n",
    };
    Scratch s;
    writeFile(s.path("PART.INC"),
              "PARTV   SET     12H\r\n        MOV     A,#PARTV\r\n        DB      1,2\r\n");
    for (size_t i = 0; i < std::size(sources); ++i) {
        s.setLineReplay(false);
        RunResult full = s.assemble(sources[i]);
        s.setLineReplay(true);
        RunResult taken = s.assemble(sources[i]);
        EXPECT_EQ(taken.exitCode, full.exitCode) << i;
        EXPECT_EQ(taken.console, full.console) << i;
        EXPECT_EQ(taken.listing, full.listing) << i;
        EXPECT_EQ(taken.hasObject, full.hasObject) << i;
        EXPECT_EQ(taken.object, full.object) << i;
        EXPECT_EQ(full.exitCode, i >= 2 ? 1 : 0) << i << "\n" << full.listing;
    }
}
