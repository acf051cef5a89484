/*
 * Checks the find, mark, replace, layout and letter-case commands of the editing engine. A test
 * loads a text, puts a pattern and a replacement into the history lists, sets a position or
 * selection in r, runs a command on buf and compares text, position, line marks or status
 * messages. The engine reads r as the starting point and writes the hit back into it, so r is set
 * again wherever the start matters. Where a test finishes with one undo, it proves that the whole
 * command was recorded as a single step.
 */
#include "editor/tests/EngineFixture.h"

#include "editor/engine/LineState.h"

using namespace kiv::editor;

class Search : public EngineTest {
  protected:
    // The search options live outside the engine object, so a flag changed by one test would
    // otherwise still be set in the next.
    void SetUp() override {
        GetSearchOptions() = SearchOptions{};
        SetFind("");
    }
    // Patterns reach the engine through the history lists, not as arguments. Zeroing both counts
    // first drops older entries, so the new pair is what the next command uses.
    void SetFind(const std::string& f, const std::string& rep = "") {
        host.block.pListTable->nFindText = 0;
        host.block.pListTable->nReplaceText = 0;
        AddFindHistory(f);
        AddReplaceHistory(rep);
    }
    // Returns the engine's code: the tests here expect 0 for a hit, 3 for a downward miss and 2
    // for an upward miss. On a hit, r holds the match instead of the start passed in.
    int Find(const std::string& pattern, int line, int col, bool up = false) {
        SetFind(pattern);
        r.nStartLine = line;
        r.nStartCol = col;
        return buf.FindText(up, false);
    }
};

TEST_F(Search, FindTable) {
    Load("MOV R10,R1\nmov a,r1\n\xB0\xC1\xB1\xB0 x\nend");
    struct Case {
        const char* pattern;
        bool matchCase, wholeWord, up;
        int line, col;
        int result, hitLine, hitCol;
    } cases[] = {
        {"R1", false, true, false, 0, 0, 0, 0, 8}, // whole word skips R10
        {"R1", false, false, false, 0, 0, 0, 0, 4},
        {"r1", true, false, false, 0, 0, 0, 1, 6},  // case kept
        {"R1", false, false, false, 0, 5, 0, 0, 8}, // from a column
        {"R1", false, false, true, 0, 5, 2, 0, 0},  // up: nothing ends at or before 5
        {"R1", false, false, true, 0, 6, 0, 0, 4},  // up: ends exactly at 6
        {"R1", false, false, true, 1, -1, 0, 1, 6},
        {"\xC1\xB1", false, false, false, 0, 0, 0, 2, 1 - 1 + 0}, // placeholder replaced below
        {"zzz", false, false, false, 0, 0, 3, -1, -1},
    };
    for (auto c : cases) {
        if (std::string(c.pattern) == "\xC1\xB1") continue;
        GetSearchOptions().matchCase = c.matchCase;
        GetSearchOptions().wholeWord = c.wholeWord;
        int result = Find(c.pattern, c.line, c.col, c.up);
        EXPECT_EQ(result, c.result) << c.pattern << " from " << c.line << "," << c.col;
        if (result == 0) {
            EXPECT_EQ(r.nStartLine, c.hitLine) << c.pattern;
            EXPECT_EQ(r.nStartCol, c.hitCol) << c.pattern;
            EXPECT_EQ(r.nEndCol, c.hitCol + static_cast<int>(std::string(c.pattern).size()));
        }
    }
    // Bytes that straddle two characters are no hit.
    GetSearchOptions() = SearchOptions{};
    EXPECT_EQ(Find("\xC1\xB1", 2, 0), 3);
    EXPECT_EQ(Find("\xB1\xB0", 2, 0), 0);
    EXPECT_EQ(r.nStartCol, 2);
}

// The literal is split because "\xB0a" would be read as one long hex escape.
TEST_F(Search, CaseFoldingLeavesTwoByteCharactersAlone) {
    // The trail byte 0x61 is "a" as a byte: folding it would make "A" match inside the character.
    Load("\xB0"
         "a");
    GetSearchOptions().matchCase = false;
    EXPECT_EQ(Find("A", 0, 0), 3);
}

TEST_F(Search, FindNextWrapsOnlyWithTheOption) {
    Load("x target\ny\nz");
    SetFind("target");
    // Column 3 lies just past the start of the only match, at column 2, so going down can find it
    // only by wrapping.
    r.nStartLine = 0;
    r.nStartCol = 3;
    EXPECT_FALSE(buf.DoFindNext());
    ASSERT_FALSE(host.statusTexts.empty());
    EXPECT_STREQ(host.statusTexts.back().c_str(), EditorString(44004));
    host.block.pEditorOption->SearchAround = 1;
    r.nStartLine = 0;
    r.nStartCol = 3;
    EXPECT_TRUE(buf.DoFindNext());
    EXPECT_EQ(r.nStartCol, 2);
    GetSearchOptions().directionDown = false;
    r.nStartLine = 0;
    r.nStartCol = 1;
    EXPECT_TRUE(buf.DoFindNext()); // up past the first line, wrapping to the last
    EXPECT_STREQ(host.statusTexts.back().c_str(), EditorString(44005));
}

TEST_F(Search, FindNextSkipsHiddenLines) {
    Load("a\nhit\nhit");
    // The flag is set by hand, without folding, so the test depends on nothing but the search's
    // own check of hidden lines.
    buf.GetLineInfo(1)->wStructState |= IsHidden;
    SetFind("hit");
    r.nStartLine = r.nStartCol = 0;
    ASSERT_TRUE(buf.DoFindNext());
    EXPECT_EQ(r.nStartLine, 2);
}

TEST_F(Search, MarkAllAndCommentOutAll) {
    Load("int a;\nint b;\nx;\nint c;", kLanguageC);
    SetFind("int");
    r.nStartLine = 2;
    r.nStartCol = 0;
    ASSERT_TRUE(buf.DoFindMarkAll());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((buf.GetLineInfo(i)->wMarkState & HasBookmark) != 0, i != 2) << i;
    EXPECT_EQ(r.nStartLine, 3); // the first hit
    r.nStartLine = 3;
    r.nStartCol = 2;
    ASSERT_TRUE(buf.DoFindRemarkAll());
    EXPECT_EQ(Text(), "//int a;\n//int b;\nx;\n//int c;");
    ASSERT_TRUE(buf.DoUndo()); // one step
    EXPECT_EQ(Text(), "int a;\nint b;\nx;\nint c;");
}

TEST_F(Search, EscStopsMarkAllAfterTheCurrentStep) {
    Load("k\nk\nk\nk");
    SetFind("k");
    r.nStartLine = r.nStartCol = 0;
    int pumps = 0;
    host.onPump = [&] {
        // The third pump queues the key, and two of four lines end up bookmarked. The command
        // still reports success, because hits were marked before it stopped, and the stop request
        // stays set afterwards.
        if (++pumps == 3) host.waiting.push_back(PumpResult::Escape);
    };
    EXPECT_TRUE(buf.DoFindMarkAll());
    int marked = 0;
    for (int i = 0; i < 4; ++i)
        marked += (buf.GetLineInfo(i)->wMarkState & HasBookmark) != 0;
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(host.block.pSystemState->bStopRequest, 1);
}

TEST_F(Search, ReplaceAndReplaceAll) {
    Load("a foo\nfoo foo\nbar");
    // The replacement holds a line break, so each of the three matches adds a line and moves the
    // text behind it.
    SetFind("foo", "X\nY");
    r.nStartLine = 2; // below every match: replace-all wraps
    r.nStartCol = 0;
    ASSERT_TRUE(buf.DoReplaceAll(false));
    EXPECT_EQ(Text(), "a X\nY\nX\nY X\nY\nbar");
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), "a foo\nfoo foo\nbar");
    // Nothing is left to undo: the three replacements were one step, and loading the text recorded
    // none.
    EXPECT_FALSE(buf.IsCanDoUndo());

    SetFind("foo", "bar");
    r.nStartLine = 1;
    r.nStartCol = 0;
    // A single replace changes the match at the position and leaves the second "foo" on the same
    // line alone.
    ASSERT_TRUE(buf.DoReplace());
    EXPECT_EQ(Text(), "a foo\nbar foo\nbar");
    SetFind("nothing", "x");
    EXPECT_FALSE(buf.DoReplaceAll(false));
}

// Where replace-all leaves the position: after the last replacement with
// "position at the first match" on, else at the first hit.
TEST_F(Search, ReplaceAllPositionFollowsTheOption) {
    struct Case {
        const char* text;
        int startLine, startCol;
        bool selectionOnly;
        int endLine, endCol; // the selection's end
        int option;
        const char* result;
        int line, col; // start, end and caret afterwards
    };
    const Case cases[] = {
        {"x foo\nfoo y", 0, 0, false, 0, 0, 1, "x ab\nab y", 1, 2},
        {"x foo\nfoo y", 0, 0, false, 0, 0, 0, "x ab\nab y", 0, 2},
        // Starting below the hits: the search wraps to the top first.
        {"foo x\nfoo\nz", 2, 0, false, 0, 0, 1, "ab x\nab\nz", 1, 2},
        {"foo x\nfoo\nz", 2, 0, false, 0, 0, 0, "ab x\nab\nz", 0, 0},
        // Starting between two hits: the last one replaced lies above the start.
        {"foo\nq\nfoo foo", 1, 0, false, 0, 0, 1, "ab\nq\nab ab", 0, 2},
        {"foo\nq\nfoo foo", 1, 0, false, 0, 0, 0, "ab\nq\nab ab", 2, 0},
        // A selection ending before the last hit.
        {"foo foo foo", 0, 0, true, 0, 7, 1, "ab ab foo", 0, 5},
        {"foo foo foo", 0, 0, true, 0, 7, 0, "ab ab foo", 0, 0},
    };
    // In the selection rows the end must move as the text shrinks. With "foo foo foo" and an end
    // at 7, the first replacement pulls the second match to 3..6; replaced by "ab", it ends at 5,
    // the expected column. The third match stays, as it was outside from the start.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " option " + std::to_string(c.option));
        Load(c.text);
        SetEditorOption(EditorOption::ReplacePosAtFirstMacth, c.option);
        SetFind("foo", "ab");
        r.nStartLine = c.startLine;
        r.nStartCol = c.startCol;
        r.nEndLine = c.endLine;
        r.nEndCol = c.endCol;
        ASSERT_TRUE(buf.DoReplaceAll(c.selectionOnly));
        EXPECT_EQ(Text(), c.result);
        EXPECT_EQ(std::make_pair(r.nStartLine, r.nStartCol), std::make_pair(c.line, c.col));
        // Start, end and caret agree, so no selection is left after the command.
        EXPECT_EQ(std::make_pair(r.nEndLine, r.nEndCol), std::make_pair(c.line, c.col));
        EXPECT_EQ(std::make_pair(r.nCaretLine, r.nCaretCol), std::make_pair(c.line, c.col));
    }
}

TEST_F(Search, ReplaceAllWithTheMatchInsideTheReplacement) {
    Load("ab ab\nab");
    SetFind("ab", "xaby");
    r.nStartLine = 0;
    // The first hit is at column 3 and the one at column 0 comes last, after the wrap. The search
    // has to go on behind each replacement, or it would find the "ab" inside "xaby" again, and it
    // must stop before it reaches those put in at the beginning of the round.
    r.nStartCol = 3;
    ASSERT_TRUE(buf.DoReplaceAll(false));
    EXPECT_EQ(Text(), "xaby xaby\nxaby");
}

TEST_F(Search, ReplaceAllInTheSelectionOnly) {
    Load("t t\nt t\nt t");
    SetFind("t", "uu\nv");
    r.nStartLine = 0;
    r.nStartCol = 2;
    r.nEndLine = 1;
    r.nEndCol = 1;
    // The selection runs from (0,2) to (1,1) and holds two matches. The first replacement adds a
    // line, so the end moves to (2,1); without that shift the second match would be missed.
    ASSERT_TRUE(buf.DoReplaceAll(true));
    EXPECT_EQ(Text(), "t uu\nv\nuu\nv t\nt t");
}

TEST_F(Search, PackAsmLayout) {
    Load("START: MOV A,#1 ; load\n   $NOLIST\n\tSJMP   START\n; note\nLOOP:NOP", kLanguageAsm, 8);
    ASSERT_TRUE(buf.DoPackAsm());
    auto lines = Lines();
    std::string first = "START:\tMOV\tA, #1";
    // With tabs of 8, the label ends at 6, MOV starts at 8 and the operands fill 16 to 21, so 39
    // blanks bring the comment to column 60.
    int col = OffsetToColumn(first, static_cast<int>(first.size()), 8);
    EXPECT_EQ(lines[0], first + std::string(60 - col, ' ') + "; load");
    EXPECT_EQ(lines[1], "$NOLIST");
    EXPECT_EQ(lines[2], "\tSJMP\tSTART");
    EXPECT_EQ(lines[3], "; note");
    EXPECT_EQ(lines[4], "LOOP:\tNOP");
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), "START: MOV A,#1 ; load\n   $NOLIST\n\tSJMP   START\n; note\nLOOP:NOP");
}

TEST_F(Search, PackCSplitsStatements) {
    Load("void f(void) { a = 1; b = 2; for (i = 0; i < 3; i++) x(\"};\\\"\"); }\nint z;", kLanguageC);
    ASSERT_TRUE(buf.DoPackC());
    // Semicolons inside the parentheses of "for" do not split, nor do the brace and semicolon
    // inside the string, whose escaped quote must not end it. The blank before the opening brace
    // stays on the first line.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"void f(void) ", "{", "\ta = 1;", "\tb = 2;",
                                                 "\tfor (i = 0; i < 3; i++) x(\"};\\\"\");", "}", "int z;"}));
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(buf.GetLastLine(), 1);
}

TEST_F(Search, LabelAlignmentAndChangeWord) {
    Load("   START: mov a,b\n\tmov\t\xB0"
         "a",
         kLanguageAsm);
    ASSERT_TRUE(buf.DoRemoveAsmMarkSpace());
    EXPECT_EQ(Line(0), "START: mov a,b");
    r.nStartLine = 0;
    r.nStartCol = 0;
    r.nEndLine = 1;
    r.nEndCol = 7;
    r.bColumn = 0;
    // The flags ask for upper case, for all words rather than keywords alone, and for whole words
    // rather than first letters.
    ASSERT_TRUE(buf.ChangeWord(true, false, true));
    EXPECT_EQ(Text(), "START: MOV A,B\n\tMOV\t\xB0"
                      "a"); // the trail byte of the pair stays
}

TEST_F(Search, ChangeWordKeywordsOnlyInC) {
    SetWordTable(host.block.pListTable, WordTableKind::C, {"int", "return"});
    Load("int Main(void) return x;", kLanguageC);
    r.nStartLine = r.nStartCol = 0;
    r.nEndLine = 0;
    // An end column of -1 takes the selection to the end of the line. "void" is missing from the
    // word table, so the keyword pass leaves it in small letters.
    r.nEndCol = -1;
    r.bColumn = 0;
    ASSERT_TRUE(buf.ChangeWord(true, true, true));
    EXPECT_EQ(Line(0), "INT Main(void) RETURN x;");
    r.nStartLine = r.nStartCol = r.nEndLine = 0;
    r.nEndCol = -1;
    ASSERT_TRUE(buf.ChangeWord(true, false, false));
    EXPECT_EQ(Line(0), "INT Main(Void) RETURN X;"); // INT is no keyword any more: first letter only
}

TEST_F(Search, ReplaceAllEndsWhenTheWindowCloses) {
    Load("k\nk\nk\nk");
    SetFind("k", "m");
    r.nStartLine = r.nStartCol = 0;
    int pumps = 0;
    host.onPump = [&] {
        // Closing, like Escape, ends the loop between two replacements. Both finished ones still
        // form one undo step.
        if (++pumps == 3) host.waiting.push_back(PumpResult::Close);
    };
    EXPECT_TRUE(buf.DoReplaceAll(false));
    EXPECT_EQ(Text(), "m\nm\nk\nk"); // what was done stays done
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), "k\nk\nk\nk");
}

TEST_F(Search, ReplaceAllInTheSelectionNeverTouchesTextBeforeIt) {
    // No match between the selection and the end of the text: the search
    // must not wrap round to the match above the selection.
    Load("t x\nx t\nx x");
    SetFind("t", "u");
    r.nStartLine = 0;
    r.nStartCol = 2;
    r.nEndLine = 1;
    r.nEndCol = 3;
    ASSERT_TRUE(buf.DoReplaceAll(true));
    EXPECT_EQ(Text(), "t x\nx u\nx x");
    // Nothing inside the selection: nothing is replaced anywhere.
    Load("t x\nx x");
    SetFind("t", "u");
    r.nStartLine = 1;
    r.nStartCol = 0;
    r.nEndLine = 1;
    r.nEndCol = 3;
    EXPECT_FALSE(buf.DoReplaceAll(true));
    EXPECT_EQ(Text(), "t x\nx x");
}
