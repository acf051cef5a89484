/*
 * Runs tables of short sources through the assembler and compares the error numbers in the listing
 * and the code bytes in the object with the expected ones. Each table case gets END appended and a
 * scratch folder of its own, so it can't pick up the object or listing of another. Further checks
 * look at the segment list, at the layout of listing lines, and at whether two spellings of a
 * program give the same object.
 */
#include "tools/assembler/tests/QasTestSupport.h"

using namespace qastest;

namespace {

// The bytes start at address 0 with gaps filled by 0, so "ORG 3" and "DB $" give 0, 0, 0, 3.
// Content of relocatable segments is left out, and without an object the result is empty.
std::vector<uint8_t> codeOf(const RunResult& r) {
    return r.hasObject ? imageBytes(absoluteImage(r.object)) : std::vector<uint8_t>{};
}

} // namespace

TEST(Statement, ErrorNumbersOfDirectivesAndDefinitions) {
    struct Case {
        const char* source;
        std::vector<int> errors;
    };
    // Number 30 marks the limits of a space. DATA segments hold 128 bytes, so DS 128 passes and DS
    // 129 fails. An absolute counter may end one past the last address, as with a NOP at 0FFFFH,
    // but a relocatable segment is full at FFFFH bytes, so a NOP after DS 0FFFFH is refused.
    // Number 36 covers a stray ELSE or ENDIF and also an IF still open at the end.
    const Case cases[] = {
        {"CNT EQU 1\nCNT EQU 1\n", {24}},
        {"CNT SET 1\nCNT SET CNT+1\n", {}},
        {"L: NOP\nL: NOP\n", {24}},
        {"X SET 1\nX: NOP\n", {}},
        {"STACK SEGMENT IDATA BITADDRESSABLE\n", {12}},
        {"FLAGS SEGMENT DATA BITADDRESSABLE\n", {}},
        {"S SEGMENT CODE FOO\n", {1}},
        {"S SEGMENT CODE INBLOCK\nT SEGMENT XDATA PAGE\nU SEGMENT DATA OVERLAYABLE\n", {}},
        {"S SEGMENT CODE OVERLAYABLE\n", {12}},
        {"S SEGMENT STACK\n", {1}},
        {"DSEG\nNOP\n", {40}},
        {"DSEG\nDB 1\n", {40}},
        {"BSEG\nDS 1\n", {40}},
        {"DBIT 1\n", {40}},
        {"USING 4\n", {34}},
        {"USING X\nX EQU 1\n", {23}},
        {"X EQU Y\nY EQU 1\n", {23}},
        {"PRG SEGMENT CODE\nRSEG PRG\nL: NOP\nX EQU 5-L\n", {21}},
        {"PUBLIC NOWHERE\n", {7}},
        {"EXTRN CODE(E)\nX EQU E\n", {22}},
        {"S SEGMENT CODE\nX CODE S\n", {22}},
        {"EXTRN CODE(E)\nPUBLIC E\n", {26}},
        {"L: NOP\nEXTRN CODE(L)\n", {26}},
        {"EXTRN STACK(E)\n", {1}},
        {"EXTRN CODE E\n", {4}},
        {"EXTRN CODE(E\n", {5}},
        {"NAME ONE\nNAME TWO\n", {28}},
        {"NAME DELAY\nPUBLIC DELAY\nDELAY: RET\n", {}},
        {"L: NOP\nNAME L\n", {1}},
        {"NAME P1\n", {1}},
        {"RSEG NOTASEG\n", {25}},
        {"X DATA 10H\nRSEG X\n", {25}},
        {"CSEG FOO\n", {1}},
        {"V XDATA 10H\nW DATA V\n", {18}},
        {"W CODE 10H, 3\n", {1}},
        {"R EQU DPTR\n", {42}},
        {"DSEG\nDS 128\n", {}},
        {"DSEG\nDS 129\n", {30}},
        {"ISEG\nDS 257\n", {30}},
        {"S SEGMENT CODE INBLOCK\nRSEG S\nDS 2048\nNOP\n", {30}},
        // A base, ORG or count that would wrap past the space to another
        // address (the code would land on the reset vector) is refused.
        {"CSEG AT 10000H\nNOP\n", {30}},
        {"CSEG AT -1\nNOP\n", {30}},
        {"CSEG AT 0FFFFH\nNOP\n", {}},
        {"DSEG AT 81H\n", {30}},
        {"CSEG AT 0\nORG 10000H\nNOP\n", {30}},
        {"CSEG AT 0\nORG -1\n", {30}},
        {"CSEG AT 0\nDS -1\nNOP\n", {30}},
        {"XSEG AT 0\nDS 10000H\n", {30}},
        {"XSEG AT 0\nDS 0FFFFH\n", {}},
        {"BSEG AT 0\nDBIT -1\n", {30}},
        {"S SEGMENT CODE\nRSEG S\nDS 0FFFFH\n", {}},
        {"S SEGMENT CODE\nRSEG S\nDS 0FFFFH\nNOP\n", {30}},
        {"ELSE\n", {36}},
        {"ENDIF\n", {36}},
        {"IF 1\nNOP\n", {36}},
        {"IF 1\nENDIF FOO\n", {1}},
        {"$SET X\n", {4}},
        {"$SET(X\n", {5}},
        {"HELLO\n", {1}},
        {"DB 'unterminated\n", {9}},
        {"MOV A,#1 ; comment 'with quote\n", {}},
    };
    for (const auto& c : cases) {
        Scratch s;
        RunResult r = s.assemble(std::string(c.source) + "END\n");
        EXPECT_EQ(errorNumbers(r.listing), c.errors) << c.source << r.listing;
        // A single error is enough to suppress the object, so a case has one exactly when its
        // error list is empty.
        EXPECT_EQ(r.hasObject, c.errors.empty()) << c.source;
    }
}

TEST(Statement, DataAndSymbolValues) {
    struct Case {
        const char* source;
        std::vector<uint8_t> bytes;
    };
    // Words go high byte first. SET takes effect line by line: CNT gives 5 before its second SET
    // and 7 after it, not the last value twice. NEXT is a forward reference and becomes 1, since
    // the DB before it takes one byte. $NOMOD51 frees the predefined name P1.
    const Case cases[] = {
        {"DB 'HELLO',0\n", {'H', 'E', 'L', 'L', 'O', 0}},
        {"DW 1234H\n", {0x12, 0x34}},
        {"DB 'A'+1, \"\", 'AB'\n", {'B', 'A', 'B'}},
        {"DW 'AB', -1\n", {0x41, 0x42, 0xFF, 0xFF}},
        {"CNT SET 1\nCNT SET CNT+1\nDB CNT\n", {2}},
        {"CNT SET 5\nL: DB CNT\nCNT SET 7\nDB CNT\n", {5, 7}},
        {"$NOMOD51\nP1 EQU 5\nDB P1\n", {5}},
        {"ORG 3\nDB $\n", {0, 0, 0, 3}},
        {"DB NEXT\nNEXT: DB 9\n", {1, 9}},
    };
    for (const auto& c : cases) {
        Scratch s;
        RunResult r = s.assemble(std::string(c.source) + "END\n");
        EXPECT_EQ(codeOf(r), c.bytes) << c.source << r.listing;
    }
}

TEST(Statement, ConditionalAssembly) {
    struct Case {
        const char* source;
        std::vector<uint8_t> bytes;
        std::vector<int> errors;
    };
    // $IF sees switches from $SET, not symbols: with V EQU 2, $IF V is false but IF V is true,
    // which gives 2 and 3. The first true ELSEIF wins. Skipped lines aren't checked, hence no
    // error for the unterminated string. In the LATER case, pass 2 must skip DB 1 as pass 1 did,
    // or L would move from 0 to 1.
    const Case cases[] = {
        {"IF 1\nIF 0\nDB 1\nENDIF\nMOV A,#1\nENDIF\n", {0x74, 0x01}, {}},
        {"IF 0\nDB 1\nELSE\nNOP\nENDIF\n", {0x00}, {}},
        {"IF 0\nDB 1\nELSEIF 1\nDB 2\nELSEIF 1\nDB 3\nELSE\nDB 4\nENDIF\n", {2}, {}},
        {"IF 0\nIF 1\nDB 1\nELSE\nDB 2\nENDIF\nDB 3\nENDIF\nDB 4\n", {4}, {}},
        {"$SET(DEBUG_ON)\n$IF DEBUG_ON\nDB 1\n$ENDIF\n", {1}, {}},
        {"$IF UNKNOWN_SWITCH\nDB 1\n$ELSE\nDB 2\n$ENDIF\n", {2}, {}},
        {"$SET(A1=3, B1)\n$RESET(B1)\n$IF A1 = 3 AND NOT B1\nDB 7\n$ENDIF\n", {7}, {}},
        {"V EQU 2\n$IF V\nDB 1\n$ELSE\nDB 2\n$ENDIF\nIF V\nDB 3\nENDIF\n", {2, 3}, {}},
        {"IF 0\nDB 'unterminated\nGARBAGE HERE\nENDIF\nDB 5\n", {5}, {}},
        // A switch set further down does not reach back into pass 2.
        {"$IF LATER\nDB 1\n$ENDIF\nL: DB 2\n$SET(LATER)\nDW L\n", {2, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        Scratch s;
        RunResult r = s.assemble(std::string(c.source) + "END\n");
        EXPECT_EQ(errorNumbers(r.listing), c.errors) << c.source << r.listing;
        EXPECT_EQ(codeOf(r), c.bytes) << c.source << r.listing;
    }
    // Eleven nested levels overflow.
    std::string deep;
    for (int i = 0; i < 11; ++i)
        deep += "IF 1\n";
    for (int i = 0; i < 11; ++i)
        deep += "ENDIF\n";
    Scratch s;
    RunResult r = s.assemble(deep + "END\n");
    // Ten levels are allowed. The eleventh IF gives 15 and opens no level, so the eleventh ENDIF
    // finds no IF left and gives 36.
    EXPECT_EQ(errorNumbers(r.listing), (std::vector<int>{15, 36}));
    // Skipped lines carry no line number.
    r = s.assemble("IF 0\nSKIPPED: NOP\nENDIF\nEND\n");
    // The searched text begins with the preceding line break, so the blanks must fill the whole
    // width to the left of the source.
    EXPECT_NE(r.listing.find("\r\n                             SKIPPED: NOP\r\n"), std::string::npos)
        << r.listing;
}

TEST(Statement, AbsoluteSegmentsAndRelocatableCounters) {
    Scratch s;
    RunResult r =
        s.assemble("CSEG AT 100H\nNOP\nNOP\nNOP\nCSEG AT 0\nDSEG\nDS 4\n"
                   "PROG SEGMENT CODE\nRSEG PROG\nA1: NOP\nCSEG AT 200H\nNOP\nRSEG PROG\nA2: NOP\nEND\n");
    ASSERT_TRUE(r.hasObject) << r.listing;
    std::vector<omf51::Module> mods;
    ASSERT_FALSE(omf51::readObjectFile(r.object, mods));
    const auto& segs = mods[0].segments;
    // Absolute entries of size 0 are left out.
    ASSERT_EQ(segs.size(), 4u);
    // Absolute entries come first, in the order they were opened. PROG is last although it was
    // defined before the segment at 200H.
    EXPECT_EQ(segs[0].number, 0);
    EXPECT_EQ(segs[0].base, 0x100);
    EXPECT_EQ(segs[0].size, 3);
    EXPECT_EQ(segs[1].type(), 2); // DATA at 0, size 4
    EXPECT_EQ(segs[1].size, 4);
    EXPECT_EQ(segs[2].base, 0x200);
    EXPECT_EQ(segs[3].name, "PROG");
    EXPECT_EQ(segs[3].size, 2); // the second RSEG continued where the first stopped
    EXPECT_NE(r.listing.find("A2 . . . . . . . .  C ADDR   0001H   R   SEG=PROG"), std::string::npos)
        << r.listing;
}

// A ";" ends every statement: each form assembles to the same object with a
// comment after it as without one.
TEST(Statement, TrailingCommentChangesNothing) {
    const char* const cases[] = {
        "MC MACRO P\nMOV A,#P\nENDM\nMC 5\nMC 6\n",
        "MC MACRO P, Q\nDB P, Q\nENDM\nMC 1, 2\n",
        "MD MACRO\nNOP\nENDM\nMD\nMD\n",
        "MC MACRO P\nLOCAL L1\nL1: DJNZ R7,L1\nDB P\nENDM\nMC 3\nMC 4\n",
        "MC MACRO\nLOCAL L1, L2\nL1: SJMP L2\nL2: SJMP L1\nENDM\nMC\n",
        "REPT 3\nINC A\nENDM\n",
        "IRP X,<1,2,3>\nDB X\nENDM\n",
        "IRPC C,123\nDB C\nENDM\n",
        "REPT 4\nDB 1\nEXITM\nENDM\nDB 2\n",
        "MC MACRO P\nIF P EQ 1\nEXITM\nENDIF\nDB P\nENDM\nMC 1\nMC 2\n",
        "IF 1\nDB 1\nELSE\nDB 2\nENDIF\nIF 0\nDB 3\nELSE\nDB 4\nENDIF\n",
        "CSEG AT 100H\nNOP\nCSEG\nNOP\nORG 120H\nNOP\n",
        "PR SEGMENT CODE\nRSEG PR\nNOP\nVR SEGMENT DATA\nRSEG VR\nDS 2\nCSEG AT 0\nMOV A,VR\n",
        "DSEG AT 30H\nV: DS 1\nISEG AT 80H\nW: DS 2\nXSEG AT 1000H\nX: DS 3\nBSEG AT 8\nBT: DBIT 1\nCSEG\n"
        "MOV A,V\nMOV R0,#W\nMOV DPTR,#X\nSETB BT\n",
        "K EQU 5\nS SET 6\nS SET S+1\nD DATA 40H\nI IDATA 90H\nX XDATA 2000H\nBB BIT 20H.1\nCC CODE 300H\n"
        "DB K,S\nMOV A,D\nMOV R0,#I\nMOV DPTR,#X\nCLR BB\nLJMP CC\n",
        "DB 1,2,'AB'\nDW 1234H,5\nDS 3\nDB 9\n",
        "PUBLIC PA, PB\nEXTRN CODE(E1), DATA(E2)\nPA: LCALL E1\nPB: MOV A,E2\n",
        "NAME MOD1\nUSING 1\nMOV A,AR2\n",
    };
    // The last comment holds a comma, angle brackets, a second semicolon and macro keywords, which
    // could upset arguments or macro nesting if comment text were parsed.
    for (const char* comment : {" ; note", ";note", "\t; a, b <c> ; MACRO ENDM"}) {
        for (const char* body : cases) {
            std::string plain = std::string(body) + "END\n";
            std::string commented;
            // Puts the comment before each line break, also inside macro bodies and after END. The
            // search can't fail, because plain ends in a line break.
            for (size_t start = 0; start < plain.size();) {
                size_t end = plain.find('\n', start);
                commented += plain.substr(start, end - start) + comment + "\n";
                start = end + 1;
            }
            Scratch s;
            // Both runs use the same file name, so the module names agree. The first result keeps
            // its bytes in memory when the second run overwrites MAIN.OBJ. Exit code and object
            // are checked as well because two missing objects would compare equal.
            RunResult a = s.assemble(plain);
            RunResult b = s.assemble(commented);
            EXPECT_EQ(a.exitCode, 0) << plain << a.listing;
            EXPECT_TRUE(a.hasObject) << plain;
            EXPECT_EQ(b.exitCode, 0) << commented << b.listing;
            EXPECT_EQ(errorNumbers(b.listing), std::vector<int>{}) << commented;
            EXPECT_EQ(a.object, b.object) << commented;
        }
    }
}
