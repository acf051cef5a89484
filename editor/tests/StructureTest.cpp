/*
 * Checks the analysis that gives each line its structure flags and nesting depths, and the folding
 * built on it. A test loads C or assembly text, sometimes edits it, and reads the flags and depths
 * of single lines. The state at the end of one line is the start of the next, so an edit can
 * change lines far below it. That carrying on, its limit and its effect on folded functions are
 * what the later tests are about.
 */
#include "editor/tests/EngineFixture.h"

#include "editor/engine/LineState.h"

using namespace kiv::editor;

using Structure = EngineTest;

TEST_F(Structure, CFunctionBracesAndFolding) {
    Load("int main(void)\n{\n\tx = 1;\n}\nint y;", kLanguageC);
    EXPECT_TRUE(Word(1) & OpensFunction);
    EXPECT_TRUE(Word(3) & ClosesFunction);
    EXPECT_FALSE(Word(3) & OpensFunction);
    EXPECT_EQ(buf.GetLineInfo(2)->nBraceDepth, 1);
    EXPECT_TRUE(Word(2) & HasSemicolon);
    EXPECT_TRUE(Word(0) & HasParen);
    buf.SetAllFunctionsState(true);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ((Word(i) & IsHidden) != 0, i == 2) << i;
    EXPECT_TRUE(Word(1) & IsFoldHead);
    // Editing inside the folded function shows it again.
    ASSERT_TRUE(Op(kOpInsert, "y", 2, 1));
    EXPECT_FALSE(Word(2) & IsHidden);
    EXPECT_FALSE(Word(1) & IsFoldHead);
}

TEST_F(Structure, CBlockCommentCarriesToTheNextLine) {
    Load("x = 1; /* start\nend */ y = 2;\n// only\nz = 3; // trailing\n#define A 1", kLanguageC);
    EXPECT_TRUE(Word(0) & HasCommentMark);
    EXPECT_FALSE(Word(0) & IsCommentLine);
    EXPECT_TRUE(Word(1) & StartsInComment);
    EXPECT_TRUE(Word(1) & HasCommentMark);
    EXPECT_FALSE(Word(1) & IsCommentLine);
    EXPECT_TRUE(Word(2) & IsCommentLine);
    EXPECT_FALSE(Word(3) & IsCommentLine);
    EXPECT_TRUE(Word(4) & IsDirectiveLine);
}

TEST_F(Structure, AssemblyLabelsCommentsAndDirectives) {
    Load("$NOMOD51\nSTART:\tMOV A,#1\n\t; note\nLOOP:\tSJMP LOOP\n\tDB \"a:b\"\n   \n", kLanguageAsm);
    EXPECT_TRUE(Word(0) & IsDirectiveLine);
    EXPECT_TRUE(Word(1) & HasBlockMark);
    EXPECT_TRUE(Word(1) & OpensFunction);
    EXPECT_FALSE(Word(1) & ClosesFunction);
    EXPECT_TRUE(Word(2) & IsCommentLine);
    EXPECT_TRUE(Word(3) & OpensFunction);
    EXPECT_TRUE(Word(3) & ClosesFunction);
    EXPECT_EQ(Word(4) & (HasBlockMark | OpensFunction), 0); // a colon inside a string
    EXPECT_TRUE(Word(5) & IsBlankLine);
    EXPECT_EQ(buf.GetLineInfo(2)->nBraceDepth, 1);
    EXPECT_EQ(Word(4) & HasSemicolon, 0);
}

TEST_F(Structure, OpeningACommentRescansUntilTheStateMatchesAgain) {
    Load("a;\nb;\nc; */\nd;\ne;", kLanguageC);
    EXPECT_FALSE(Word(1) & StartsInComment);
    ASSERT_TRUE(Op(kOpInsert, "/* ", 0, 0));
    buf.UpdateLine();
    EXPECT_TRUE(Word(1) & StartsInComment);
    EXPECT_TRUE(Word(1) & IsCommentLine);
    EXPECT_TRUE(Word(2) & StartsInComment);
    EXPECT_FALSE(Word(3) & StartsInComment);
}

TEST_F(Structure, HideAndShowClasses) {
    Load("// c\n\n#include <x>\nint v;\nvoid f(void)\n{\n\t// inner\n}", kLanguageC);
    buf.SetCommentState(true);
    buf.SetBlankState(true);
    buf.SetPreprocessState(true);
    buf.SetDefineState(true);
    for (int i = 0; i <= 3; ++i)
        EXPECT_TRUE(Word(i) & IsHidden) << i;
    EXPECT_FALSE(Word(6) & IsHidden); // inside a function: not a top-level comment
    buf.SetAllState(false);
    for (int i = 0; i <= 7; ++i)
        EXPECT_FALSE(Word(i) & IsHidden) << i;
    EXPECT_TRUE(buf.IsInFunction(6));
    EXPECT_FALSE(buf.IsInFunction(3));
    buf.SetPresentFunctionState(6, true);
    EXPECT_TRUE(Word(6) & IsHidden);
    EXPECT_TRUE(Word(5) & IsFoldHead);
    EXPECT_FALSE(Word(7) & IsHidden);
}

TEST_F(Structure, ALoneLeadByteAtTheEndOfALineSwallowsNothing) {
    Load("x = \"\xB0\n/* c */ y;\nz\xB0", kLanguageC);
    EXPECT_FALSE(Word(1) & StartsInComment);
    EXPECT_TRUE(Word(1) & HasCommentMark);
    EXPECT_TRUE(Word(1) & HasSemicolon);
    EXPECT_FALSE(Word(2) & StartsInComment);
    EXPECT_FALSE(Word(2) & IsBlankLine);
}

// An edit carries a changed state through the rescan limit's lines and leaves
// the rest for the first read beyond them; folding then works on the finished
// analysis, and while lines are folded edits carry their state to the end.
TEST_F(Structure, ARescanPastTheLimitWaitsForTheFirstReadBeyondIt) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "void f" + std::to_string(i) + "(void)\n{\n\tx = (" + std::to_string(i) + ");\n}\n";
    auto foldedAfterOpeningAComment = [&](int limit) {
        Load(text, kLanguageC);
        buf.SetRescanLimit(limit);
        EXPECT_TRUE(Op(kOpInsert, "(", 3, 0));
        EXPECT_TRUE(Op(kOpInsert, "/* ", 6, 0));
        buf.UpdateLine();
        // This must be read before folding, which finishes the waiting analysis.
        const bool waited = buf.HasPendingRescan();
        buf.SetAllFunctionsState(true);
        std::vector<std::uint16_t> words;
        for (int i = 0; i <= buf.GetLastLine(); ++i)
            words.push_back(Word(i));
        return std::make_pair(waited, words);
    };
    const auto [waitedAtOnce, atOnce] = foldedAfterOpeningAComment(CEditBufferBase::kRescanLimit);
    // The run with the limit of 10 has to come second: the checks below go on with its buffer and
    // rely on that limit.
    const auto [waitedLater, later] = foldedAfterOpeningAComment(10);
    EXPECT_FALSE(waitedAtOnce);
    EXPECT_TRUE(waitedLater);
    EXPECT_EQ(later, atOnce);
    EXPECT_TRUE(later[100] & StartsInComment);
    EXPECT_EQ(buf.GetLineInfo(150)->nParenDepth, 1);

    // Folded: closing the comment carries the new state to every line at once.
    ASSERT_TRUE(Op(kOpInsert, " */", 6, 3));
    buf.UpdateLine();
    EXPECT_FALSE(buf.HasPendingRescan());
    // Unfolded again, a read of a record finishes what an edit left.
    buf.SetAllState(false);
    ASSERT_TRUE(Op(kOpInsert, ")", 3, 1));
    buf.UpdateLine();
    EXPECT_TRUE(buf.HasPendingRescan());
    EXPECT_EQ(buf.GetLineInfo(buf.GetLastLine())->nParenDepth, 0);
    EXPECT_FALSE(buf.HasPendingRescan());
}
