#include "tools/assembler/tests/QasTestSupport.h"
#include "tools/assembler/AsmMessages.h"

using namespace qastest;

namespace {

std::vector<uint8_t> codeOf(const RunResult& r) {
    return r.hasObject ? imageBytes(absoluteImage(r.object)) : std::vector<uint8_t>{};
}

} // namespace

TEST(Macro, ExpandsToTheProgramWrittenOutByHand) {
    const std::string withMacros = "$SET(FAST)\n"
                                   "DELAY   MACRO   N\n"
                                   "        LOCAL   L1\n"
                                   "        MOV     R7,#N\n"
                                   "L1:     DJNZ    R7,L1\n"
                                   "        ENDM\n"
                                   "START:  DELAY   10\n"
                                   "        DELAY   20\n"
                                   "        REPT    3\n"
                                   "        INC     A\n"
                                   "        ENDM\n"
                                   "        IRP     REG,<R0,R1,R2>\n"
                                   "        MOV     REG,A\n"
                                   "        ENDM\n"
                                   "        IRPC    C,123\n"
                                   "        DB      C\n"
                                   "        ENDM\n"
                                   "$IF FAST\n"
                                   "        DELAY   1\n"
                                   "$ELSE\n"
                                   "        DELAY   200\n"
                                   "$ENDIF\n"
                                   "        SJMP    START\n"
                                   "        END\n";
    const std::string byHand = "start:  mov r7,#10\n"
                               "l1:     djnz r7,l1\n"
                               "        mov r7,#20\n"
                               "l2:     djnz r7,l2\n"
                               "        inc a\n        inc a\n        inc a\n"
                               "        mov r0,a\n        mov r1,a\n        mov r2,a\n"
                               "        .db 1\n        .db 2\n        .db 3\n"
                               "        mov r7,#1\n"
                               "l3:     djnz r7,l3\n"
                               "        sjmp start\n";
    Scratch s;
    // Comments on every line (the MACRO lines too) change nothing.
    std::string commented;
    for (size_t start = 0; start < withMacros.size();) {
        size_t end = withMacros.find('\n', start);
        std::string line = withMacros.substr(start, end - start);
        commented += line + (line[0] == '$' ? "\n" : "   ; delay loop, see <notes>\n");
        start = end + 1;
    }
    RunResult withComments = s.assemble(commented);
    ASSERT_EQ(withComments.exitCode, 0) << withComments.listing;
    RunResult r = s.assemble(withMacros);
    ASSERT_EQ(r.exitCode, 0) << r.listing;
    EXPECT_EQ(withComments.object, r.object);
    std::vector<uint8_t> expected;
    if (kiv::test::HaveTool("as31")) {
        ASSERT_TRUE(runAs31(s.dir(), byHand, expected)) << ReadFileIfThere(s.path("ref.log"));
    } else {
        expected = {0x7F, 0x0A, 0xDF, 0xFE, 0x7F, 0x14, 0xDF, 0xFE, 0x04, 0x04, 0x04, 0xF8,
                    0xF9, 0xFA, 0x01, 0x02, 0x03, 0x7F, 0x01, 0xDF, 0xFE, 0x80, 0xE9};
    }
    EXPECT_EQ(codeOf(r), expected) << r.listing;
    // LOCAL names: one per call, counted the same way in both passes.
    EXPECT_NE(r.listing.find("??0000 . . . . . .  C ADDR   0002H   A"), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find("??0001 . . . . . .  C ADDR   0006H   A"), std::string::npos);
    EXPECT_NE(r.listing.find("??0002 . . . . . .  C ADDR   0013H   A"), std::string::npos);
    // Expansion lines are not listed; the call line is, marked "M".
    EXPECT_NE(r.listing.find("0000          M        7     START:  DELAY   10\r\n"), std::string::npos)
        << r.listing;
    EXPECT_EQ(r.listing.find("MOV     R7,#10"), std::string::npos);
}

TEST(Macro, ArgumentsAndSubstitution) {
    struct Case {
        const char* source;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"M MACRO X\nMOV A,#X\nENDM\nM 5\n", {0x74, 0x05}},
        {"M MACRO X\nMOV A,#X\nENDM\nM 1+2\n", {0x74, 0x03}},
        // An argument not given is empty, and an empty one leaves the name as it is.
        {"YY EQU 9\nM MACRO X,YY\nDB X,YY\nENDM\nM 1,2\nM 3\n", {1, 2, 3, 9}},
        // Commas separate, blanks before an argument are skipped, ";" ends the list.
        {"M MACRO X,Y\nDB X\nDB Y\nENDM\nM    4 , 5 ; comment, not an argument\n", {4, 5}},
        {"IRP X,<1,2,3>\nDB X\nENDM\n", {1, 2, 3}},
        {"IRP X,<1>\nDB 'X'\nENDM\n", {'X'}},
        {"IRPC C,123\nDB C\nENDM\n", {1, 2, 3}},
        // One item per character: B0A1H is one, but B0H before "1" is no
        // two-byte character, so it and the "1" are two.
        {"IRPC C,\xB0\xA1\xB0"
         "1\nDB 7\nENDM\n",
         {7, 7, 7}},
        {"REPT 3\nNOP\nENDM\n", {0, 0, 0}},
        {"REPT 0\nNOP\nENDM\nDB 7\n", {7}},
        // EXITM in the second repetition: the first, then the part before EXITM.
        {"CNT SET 0\nREPT 5\nCNT SET CNT+1\nDB CNT\nIF CNT EQ 2\nEXITM\nENDIF\nDB 0FFH\nENDM\nDB 0EEH\n",
         {1, 0xFF, 2, 0xEE}},
        // Nested blocks and a macro calling another.
        {"REPT 2\nIRP X,<7,8>\nDB X\nENDM\nENDM\n", {7, 8, 7, 8}},
        {"IN MACRO V\nDB V\nENDM\nOUT MACRO V\nIN V+1\nIN V+2\nENDM\nOUT 10\n", {11, 12}},
        {"LBL: REPT 2\nDB 3\nENDM\nDW LBL\n", {3, 3, 0, 0}},
        {"TEXT MACRO S\nDB S,0\nENDM\nTEXT 'HEY'\n", {'H', 'E', 'Y', 0}},
    };
    for (const auto& c : cases) {
        Scratch s;
        RunResult r = s.assemble(std::string(c.source) + "END\n");
        EXPECT_TRUE(errorNumbers(r.listing).empty()) << c.source << r.listing;
        EXPECT_EQ(codeOf(r), c.bytes) << c.source << r.listing;
    }
}

TEST(Macro, RepeatCountAbove255RepeatsThatOften) {
    Scratch s;
    RunResult r = s.assemble("REPT 300\nNOP\nENDM\nEND\n");
    EXPECT_EQ(codeOf(r).size(), 300u) << r.listing;
}

TEST(Macro, Errors) {
    struct Case {
        const char* source;
        std::vector<int> errors;
    };
    const Case cases[] = {
        {"ENDM\n", {1}},
        {"EXITM\n", {1}},
        {"M MACRO\nNOP\n", {37}},
        {"REPT 2\nNOP\n", {37}},
        {"M MACRO\nNOP\nENDM\nM MACRO\nENDM\n", {24, 1}}, // the refused definition leaves its ENDM alone
        {"L: NOP\nL MACRO\nENDM\n", {24, 1}},
        {"IRP X 1,2\nENDM\n", {1, 1}},
        {"IRP X,1,2\nENDM\n", {4, 1}},
        {"IRP X,<1,2\nENDM\n", {5, 1}},
        {"PRG SEGMENT CODE\nRSEG PRG\nL: NOP\nREPT L\nENDM\n", {31, 1}},
        // (a refused block leaves its ENDM without a block: error 1 there too)
        // Ten nested calls: the tenth is refused.
        {"R MACRO\nR\nENDM\nR\n", {15}},
    };
    for (const auto& c : cases) {
        Scratch s;
        RunResult r = s.assemble(std::string(c.source) + "END\n");
        EXPECT_EQ(errorNumbers(r.listing), c.errors) << c.source << r.listing;
        EXPECT_FALSE(r.hasObject) << c.source;
    }
}

TEST(Macro, NomacroMakesTheWordsOrdinaryNames) {
    Scratch s;
    RunResult r = s.assemble("REPT 3\nNOP\nENDM\nEND\n", {"NOMACRO"});
    EXPECT_EQ(errorNumbers(r.listing), (std::vector<int>{1, 1}))
        << r.listing; // REPT and ENDM are plain new names
    r = s.assemble("$NOMACRO\nREPT EQU 3\nDB REPT\nEND\n");
    EXPECT_TRUE(errorNumbers(r.listing).empty()) << r.listing;
    EXPECT_EQ(codeOf(r), std::vector<uint8_t>{3});
}

TEST(Macro, SubstitutionThatNeverEndsIsAnError) {
    Scratch s;
    // The argument names the parameter itself, or grows the line on every reading.
    for (const char* call : {"M X", "M X X", "M (X+X)"}) {
        RunResult r = s.assemble(std::string("M MACRO X\nDB X\nENDM\n") + call + "\nNOP\nEND\n");
        EXPECT_EQ(errorNumbers(r.listing), std::vector<int>{15}) << call << r.listing;
        EXPECT_EQ(r.exitCode, 1) << call;
        EXPECT_NE(r.console.find("ASSEMBLY COMPLETE."), std::string::npos) << call;
    }
}

// Expansion that would run for hours (a macro calling itself several times
// per level, repeat blocks inside repeat blocks) stops with a fatal error:
// no object, no listing, no flood of errors.
TEST(Macro, RunawayExpansionIsFatal) {
    struct Case {
        const char* source;
        bool fatal;
    };
    const Case cases[] = {
        {"R MACRO\nR\nR\nR\nR\nR\nR\nR\nR\nR\nR\nENDM\nR\n", true},
        {"REPT 65535\nREPT 65535\nNOP\nENDM\nENDM\n", true},
        // Every expanded line an error: the listing would hold millions of them.
        {"REPT 65535\nREPT 65535\nMOV A,@R9\nENDM\nENDM\n", true},
        {"IRPC C,ABCDEFGHIJ\nIRPC D,ABCDEFGHIJ\nIRPC E,ABCDEFGHIJ\nIRPC "
         "F,ABCDEFGHIJ\nNOP\nENDM\nENDM\nENDM\nENDM\n",
         true},
        // Up to the limit is fine: each repetition reads its line and its ENDM.
        {"REPT 500\nNOP\nENDM\n", false},
        {"REPT 501\nNOP\nENDM\n", true},
    };
    for (const auto& c : cases) {
        Scratch s;
        s.setExpansionLimit(1000);
        RunResult r = s.assemble(std::string(c.source) + "END\n");
        if (!c.fatal) {
            EXPECT_EQ(r.exitCode, 0) << c.source << r.listing;
            EXPECT_TRUE(r.hasObject);
            continue;
        }
        EXPECT_EQ(r.exitCode, 2) << c.source;
        EXPECT_NE(
            r.console.find(
                "/MAIN.ASM\r\r\n  ERROR:  TOO MANY LINES FROM MACRO EXPANSION\r\r\nQAS TERMINATED.\r\r\n"),
            std::string::npos)
            << c.source << r.console;
        EXPECT_FALSE(r.hasObject) << c.source;
        EXPECT_LT(r.listing.size(), 100000u) << c.source;
    }
    // Chinese half.
    Scratch s;
    s.setExpansionLimit(10);
    RunResult r = s.assemble("REPT 6\nNOP\nENDM\nEND\n", {"CH"});
    EXPECT_NE(r.console.find(qas::utf8ToGbk("宏展开产生的行过多")), std::string::npos) << r.console;
}

// Errors that amplify (a repeat block of errors inside another) or simply
// pile up stop the source at the limit, as compilers do: the listing stays
// small and the console says why.
TEST(Macro, ErrorsStopAtTheLimitWithAFatalError) {
    std::string manyLines;
    for (int i = 0; i < qas::CAsmAssembler::kMaxErrors + 200; ++i)
        manyLines += "MOV A,@R9\n";
    // 2,000 lines of errors from a few bytes, well within the expansion limit.
    for (const std::string& source : {std::string("REPT 100\nREPT 20\nMOV A,@R9\nENDM\nENDM\n"), manyLines}) {
        Scratch s;
        RunResult r = s.assemble(source + "END\n");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.console.find("/MAIN.ASM\r\r\n  ERROR:  TOO MANY ERRORS\r\r\nQAS TERMINATED.\r\r\n"),
                  std::string::npos)
            << r.console;
        EXPECT_LT(r.console.size(), 1000u);
        EXPECT_EQ(errorNumbers(r.listing).size(), size_t(qas::CAsmAssembler::kMaxErrors));
        EXPECT_LT(r.listing.size(), 300000u);
        EXPECT_FALSE(r.hasObject);
    }
    Scratch s;
    RunResult r = s.assemble(manyLines + "END\n", {"CH"});
    EXPECT_NE(r.console.find(qas::utf8ToGbk("错误过多")), std::string::npos) << r.console;
}
