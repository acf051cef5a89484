#include "editor/tests/EngineFixture.h"

#include "editor/engine/LineState.h"

using namespace kiv::editor;

using Edit = EngineTest;

TEST_F(Edit, TypingRunIsUndoneStepByStepAndCommittedAsOneStep) {
    Load("0123\nxyz");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Op(kOpInsert, std::string(1, "abc"[i]), 0, 2 + i));
    EXPECT_EQ(Line(0), "01abc23");
    EXPECT_EQ(buf.GetUndoLast(), -1); // typing writes no entry
    EXPECT_EQ(buf.GetHistory().GetCount(), 3);
    for (int caret : {4, 3, 2}) {
        ASSERT_TRUE(buf.DoUndo());
        EXPECT_EQ(r.nEndCol, caret);
    }
    EXPECT_EQ(Line(0), "0123");
    EXPECT_FALSE(buf.IsModified());
    ASSERT_TRUE(buf.DoRedo());
    ASSERT_TRUE(buf.DoRedo());
    EXPECT_EQ(Line(0), "01ab23");

    // Typing on another line commits the run: one step of two entries.
    ASSERT_TRUE(Op(kOpInsert, "q", 1, 0));
    EXPECT_EQ(buf.GetUndoLast(), 1);
    EXPECT_EQ(buf.GetUndoEntry(0)->nGroup, buf.GetUndoEntry(1)->nGroup);
    EXPECT_TRUE(buf.UpdateLine());
    EXPECT_EQ(Text(), "01ab23\nqxyz");
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), "01ab23\nxyz");
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), "0123\nxyz");
    EXPECT_FALSE(buf.DoUndo());
}

TEST_F(Edit, ADifferentCharacterClassStartsANewRun) {
    Load("");
    Op(kOpInsert, "a", 0, 0);
    Op(kOpInsert, " ", 0, 1);
    EXPECT_EQ(buf.GetUndoLast(), 1); // the run of "a" was committed
    Op(kOpInsert, "b", 0, 2);
    EXPECT_EQ(buf.GetUndoLast(), 3);
    EXPECT_EQ(Line(0), "a b");
}

TEST_F(Edit, TypingPathOnlyForTextThatFitsWithoutBreaks) {
    Load(std::string(2047, 'x'));
    ASSERT_TRUE(Op(kOpInsert, "y", 0, 2047));
    EXPECT_EQ(buf.GetCacheLine(), 0);
    EXPECT_EQ(Line(0).size(), 2048u);
    // A full line takes the normal path: the text wraps instead of overflowing the cache.
    ASSERT_TRUE(Op(kOpInsert, "z", 0, 2048));
    EXPECT_EQ(buf.GetCacheLine(), -1);
    EXPECT_EQ(buf.GetLastLine(), 1);
    EXPECT_EQ(Line(1), "z");
    // A typed column far past the end pads beyond 2048: normal path too.
    Load("ab");
    ASSERT_TRUE(Op(kOpInsert, "c", 0, 2100));
    EXPECT_EQ(buf.GetCacheLine(), -1);
    EXPECT_EQ(Line(0).size() + Line(1).size(), 2101u);
    // A single line break is never typed into the cache.
    Load("ab");
    ASSERT_TRUE(Op(kOpInsert, "\n", 0, 1));
    EXPECT_EQ(Text(), "a\nb");
    Load("ab");
    ASSERT_TRUE(Op(kOpInsert, "\xB0\xA1", 0, 1)); // a two-byte character is typed
    EXPECT_EQ(buf.GetCacheLine(), 0);
}

TEST_F(Edit, PasteWithLineBreaksIsOneStep) {
    Load("head-tail\nnext");
    ASSERT_TRUE(Op(kOpInsert, "A\r\nBB\r\nCCC", 0, 4));
    EXPECT_EQ(Text(), "headA\nBB\nCCC-tail\nnext");
    EXPECT_EQ(r.nCaretLine, 2);
    EXPECT_EQ(r.nCaretCol, 3);
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), "head-tail\nnext");
    ASSERT_TRUE(buf.DoRedo());
    EXPECT_EQ(Text(), "headA\nBB\nCCC-tail\nnext");
}

TEST_F(Edit, PasteIntoALongLineKeepsTheTailTogether) {
    std::string tail(1000, 't');
    Load(std::string(1000, 'h') + tail);
    ASSERT_TRUE(Op(kOpInsert, std::string(1500, 'p'), 0, 1000));
    ASSERT_EQ(buf.GetLastLine(), 1);
    EXPECT_EQ(Line(1).substr(Line(1).size() - 1000), tail);
    EXPECT_EQ(Line(0) + Line(1), std::string(1000, 'h') + std::string(1500, 'p') + tail);
}

TEST_F(Edit, ReplaceIsUndoneInOneStepAndRedoIsLostAfterANewEdit) {
    Load("one two three");
    ASSERT_TRUE(Op(kOpReplace, "2\n2", 0, 4, 0, 7));
    EXPECT_EQ(Text(), "one 2\n2 three");
    EXPECT_EQ(buf.GetUndoEntry(0)->nGroup, buf.GetUndoEntry(buf.GetUndoLast())->nGroup);
    EXPECT_EQ(buf.GetUndoEntry(0)->ret.nOperate & 0xFF, kOpReplace);
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), "one two three");
    EXPECT_TRUE(buf.IsCanDoRedo());
    ASSERT_TRUE(Op(kOpDelete, "", 0, 0, 0, 4));
    EXPECT_FALSE(buf.IsCanDoRedo());
    EXPECT_EQ(Text(), "two three");
    EXPECT_FALSE(Op(kOpDelete, "", 0, 1, 0, 1)); // an empty range records nothing
    EXPECT_FALSE(Op(99, "x", 0, 0));
}

TEST_F(Edit, MoveAfterTheBlockLandsAtTheDropPoint) {
    Load("A\nB\nC\nD\nE\nF");
    // Move lines B..C (1,0)-(3,0) to the start of line E (4,0).
    r.nCaretLine = 4;
    r.nCaretCol = 0;
    ASSERT_TRUE(Op(kOpMove, "B\r\nC\r\n", 1, 0, 3, 0));
    r.nCaretLine = 4;
    r.nCaretCol = 0;
    EXPECT_EQ(Text(), "A\nD\nB\nC\nE\nF");
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), "A\nB\nC\nD\nE\nF");
    // Drop on the block's end line after its end: same place relative to the text.
    Load("abcXYZdef");
    r.nCaretLine = 0;
    r.nCaretCol = 8; // before "f"
    ASSERT_TRUE(Op(kOpMove, "XYZ", 0, 3, 0, 6));
    EXPECT_EQ(Text(), "abcdeXYZf");
}

TEST_F(Edit, IndentUnindentCommentUncomment) {
    Load("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7", kLanguageAsm, 4);
    ASSERT_TRUE(Op(kOpIndent, "", 3, 0, 7, 0));
    auto lines = Lines();
    EXPECT_EQ(lines[2], "l2");
    for (int i = 3; i <= 6; ++i)
        EXPECT_EQ(lines[i], "\tl" + std::to_string(i));
    EXPECT_EQ(lines[7], "l7");
    ASSERT_TRUE(Op(kOpUnindent, "", 3, 0, 7, 0));
    EXPECT_EQ(Line(3), "l3");
    Load("      x\n y", kLanguageAsm, 4);
    ASSERT_TRUE(Op(kOpUnindent, "", 0, 0, 2, 0));
    EXPECT_EQ(Text(), "  x\ny"); // at most one tab width
    ASSERT_TRUE(Op(kOpComment, "", 0, 0, 1, 0));
    EXPECT_EQ(Text(), ";  x\n;y");
    ASSERT_TRUE(Op(kOpUncomment, "", 0, 0, 1, 0));
    EXPECT_EQ(Text(), "  x\ny");
    buf.DoUndo();
    buf.DoUndo();
    EXPECT_EQ(Text(), "  x\ny");
    buf.DoUndo();
    EXPECT_EQ(Text(), "      x\n y");
}

TEST_F(Edit, CommentLeavesAFullCLineUnchanged) {
    Load(std::string(2047, 'c') + "\nint x;", kLanguageC);
    ASSERT_TRUE(Op(kOpComment, "", 0, 0, 1, 0));
    EXPECT_EQ(Line(0), std::string(2047, 'c'));
    EXPECT_EQ(Line(1), "//int x;");
    EXPECT_TRUE(Word(1) & IsCommentLine);
}

TEST_F(Edit, ColumnInsertBeyondTheLastLineExtendsTheDocument) {
    Load("ab\ncd", kLanguageOther, 4);
    std::string block = "X\r\nY\r\nZ";
    SetColumnCopyText(&block);
    r.bColumn = 1;
    ASSERT_TRUE(Op(kOpInsertBlock, block, 1, 1, 1, 1, 1));
    EXPECT_EQ(Text(), "ab\ncXd\n Y\n Z");
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), "ab\ncd");
    ASSERT_TRUE(buf.DoRedo());
    EXPECT_EQ(Text(), "ab\ncXd\n Y\n Z");
    // Text that is not the column copy goes in as a stream.
    ASSERT_TRUE(Op(kOpInsertBlock, "Q\r\nR", 0, 0, 0, 0, 1));
    EXPECT_EQ(GetColumnCopyText(), nullptr);
    EXPECT_EQ(Line(0), "Q");
    SetColumnCopyText(nullptr);
}

TEST_F(Edit, ColumnDeleteOverTabsAndTwoByteCharacters) {
    Load("a\tbc\n\xB0\xA1\xB0\xA2xy\nq", kLanguageOther, 4);
    ASSERT_TRUE(Op(kOpDelete, "", 0, 1, 2, 3, 1));
    EXPECT_EQ(Text(), "a bc\nxy\nq"); // tabs become blanks; the pair on column 1 goes whole
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), "a\tbc\n\xB0\xA1\xB0\xA2xy\nq");
}

TEST_F(Edit, AFullHeapIsCompactedAndAnEditNeverHalfHappens) {
    Load("bulb");
    // Fill the heap with garbage by replacing one line many times.
    std::string big(2000, 'g');
    int rounds = 0;
    while (buf.GetHeapUsed() + 40000 < CEditBufferBase::kHeapCapacity) {
        ASSERT_TRUE(Op(kOpReplace, big, 0, 0, 0, static_cast<int>(Line(0).size()))) << rounds;
        ++rounds;
    }
    buf.ResetUndoHistory(); // nothing refers to the old copies any more
    std::string fresh(60000, 'n');
    ASSERT_TRUE(Op(kOpReplace, fresh, 0, 0, 0, 2000));
    EXPECT_LT(buf.GetHeapUsed(), 200000u);
    std::string joined;
    for (const auto& l : Lines())
        joined += l;
    EXPECT_EQ(joined, fresh);
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), big);
}

TEST_F(Edit, AnEditThatCannotFitChangesNothing) {
    Load("bulb");
    std::string big(2000, 'g');
    // Keep every copy alive through the undo history until the heap is full.
    while (buf.GetHeapUsed() + 40000 < CEditBufferBase::kHeapCapacity)
        ASSERT_TRUE(Op(kOpReplace, big, 0, 0, 0, static_cast<int>(Line(0).size())));
    int undoLast = buf.GetUndoLast();
    std::string before = Text();
    std::string huge(100000, 'h');
    EXPECT_FALSE(Op(kOpInsert, huge, 0, 0));
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(buf.GetUndoLast(), undoLast);
    ASSERT_TRUE(buf.DoUndo()); // the history is intact
    EXPECT_EQ(Line(0), big);
}

TEST_F(Edit, ColumnOperationsOnLinesThatWrapUndoAndRedo) {
    // 600 tabs expand to 2400 columns: a column delete stores a line that must wrap.
    std::string tabs(600, '\t');
    Load("above\n" + tabs + "x\nbelow", kLanguageOther, 4);
    ASSERT_TRUE(Op(kOpDelete, "", 0, 0, 1, 1, 1));
    EXPECT_EQ(Line(0), "bove");
    EXPECT_EQ(buf.GetLastLine(), 3); // the expanded line took two lines
    EXPECT_EQ(Line(3), "below");
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"above", tabs + "x", "below"}));
    ASSERT_TRUE(buf.DoRedo());
    EXPECT_EQ(buf.GetLastLine(), 3);
    EXPECT_EQ(Line(3), "below");
}

TEST_F(Edit, ColumnInsertFarBelowTheEndCreatesEmptyLines) {
    Load("a", kLanguageOther, 4);
    std::string block = "P\r\nQ";
    SetColumnCopyText(&block);
    ASSERT_TRUE(Op(kOpInsertBlock, block, 3, 0, 3, 0, 1));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "", "", "P", "Q"}));
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a"}));
    ASSERT_TRUE(buf.DoRedo());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "", "", "P", "Q"}));
    SetColumnCopyText(nullptr);
}

TEST_F(Edit, UndoingPastAnUndoneTypingRunKeepsTheEngineEditable) {
    // Typing on a line that an earlier paste created, then undoing both,
    // leaves the cached line number pointing past the last line.
    Load("a\nb");
    ASSERT_TRUE(Op(kOpInsert, "x\r\ny\r\nz", 0, 0));
    ASSERT_EQ(buf.GetLastLine(), 3);
    ASSERT_TRUE(Op(kOpInsert, "q", 3, 0));
    ASSERT_TRUE(buf.DoUndo()); // the typed letter
    ASSERT_TRUE(buf.DoUndo()); // the paste
    EXPECT_EQ(Text(), "a\nb");
    // A copy commits the cached line first: that must not cost the redo.
    EXPECT_TRUE(buf.UpdateLine());
    EXPECT_TRUE(buf.IsCanDoRedo());
    ASSERT_TRUE(Op(kOpInsert, "w", 0, 0));
    EXPECT_EQ(Line(0), "wa");
    ASSERT_TRUE(Op(kOpInsert, "!", 1, 1));
    EXPECT_EQ(Text(), "wa\nb!");
    ASSERT_TRUE(buf.DoUndo());
    ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Text(), "a\nb");
}
