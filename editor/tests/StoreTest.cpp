/*
 * Checks how the engine keeps its lines: reading and storing text, the 2048-byte limit, copying
 * spans, moving line records and the limit on the number of lines, with small container classes
 * tested at the end. The engine tests load a text into buf, change or copy it, and read lines back
 * through the fixture. Several texts hold two-byte characters, because a cut or a column inside a
 * pair must never split it. The long random test runs the same edits on a plain vector of strings,
 * which is the reference for the engine's content.
 */
#include "editor/tests/EngineFixture.h"

#include <random>

#include "editor/engine/LineState.h"

using namespace kiv::editor;

using Store = EngineTest;

TEST_F(Store, EmptyEngineHasOneEmptyLine) {
    EXPECT_EQ(buf.GetLastLine(), 0);
    EXPECT_EQ(Line(0), "");
    char text[2049];
    ASSERT_TRUE(buf.GetLineText(0, text));
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(text[1], ' '); // the rest of the buffer is padded with blanks
    EXPECT_EQ(text[2048], ' ');
    EXPECT_FALSE(buf.GetLineText(-1, text));
    // The second argument decides whether a record past the last line may be returned: true
    // refuses it, false gives any record whose chunk is there.
    EXPECT_EQ(buf.GetLineInfo(1, true), nullptr);
    ASSERT_NE(buf.GetLineInfo(1, false), nullptr); // the chunk exists
    EXPECT_EQ(buf.GetLineInfo(1, false)->wStructState, 0);
}

TEST_F(Store, LongLinesAreWrappedOrCutAtTheLimit) {
    Load("");
    // The result is the index of the last line the text fills. Exactly 2048 bytes fit and give no
    // message; one byte more opens a second line and reports it once.
    EXPECT_EQ(buf.StoreLineText(std::string(2048, 'a'), 0, 0, false), 0);
    EXPECT_TRUE(host.statusTexts.empty());
    EXPECT_EQ(buf.StoreLineText(std::string(2049, 'b'), 0, 0, false), 1);
    EXPECT_EQ(host.statusTexts.size(), 1u);
    EXPECT_STREQ(host.statusTexts[0].c_str(), EditorString(44002));
    EXPECT_EQ(Line(0), std::string(2048, 'b'));
    EXPECT_EQ(Line(1), "b");

    Load("");
    // With the option at 0 the excess is dropped instead of wrapped: 3000 bytes become 2048 and no
    // line is added.
    host.block.pEditorOption->LineTooLong = 0;
    EXPECT_EQ(buf.StoreLineText(std::string(3000, 'c'), 0, 0, false), 0);
    EXPECT_EQ(buf.GetLastLine(), 0);
    EXPECT_EQ(Line(0).size(), 2048u);
}

TEST_F(Store, TwoByteCharacterAcrossTheCutMovesWhole) {
    Load("");
    std::string text = std::string(2047, 'a') + "\xB0\xA1" + "z"; // the character spans bytes 2047-2048
    EXPECT_EQ(buf.StoreLineText(text, 0, 0, false), 1);
    EXPECT_EQ(Line(0), std::string(2047, 'a'));
    EXPECT_EQ(Line(1), "\xB0\xA1z");
}

TEST_F(Store, TailStaysTogetherInTheLastPiece) {
    Load("");
    std::string tail(100, 't');
    std::string text = std::string(4000, 'h') + tail;
    int last = buf.StoreLineText(text, 0, static_cast<int>(tail.size()), false);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(Line(0).size(), 2048u);
    EXPECT_EQ(Line(last).substr(Line(last).size() - 100), tail);
    EXPECT_EQ(Line(0) + Line(1) + Line(2), text);
}

TEST_F(Store, StreamGetText) {
    Load("alpha\nbeta\ngamma");
    CMemDump d1;
    ASSERT_TRUE(buf.GetText(d1, 0, 2, 0, 9, false));
    EXPECT_EQ(d1.ToString(), "pha    "); // padded to the end column
    // This is the longest piece of the last copy, padding included: 3 letters and 4 blanks. The
    // next copy sets it anew, to the 4 of "beta".
    EXPECT_EQ(buf.GetMaxLineLen(), 7);
    CMemDump d2;
    ASSERT_TRUE(buf.GetText(d2, 2, 2, 0, 3, false)); // swapped positions
    EXPECT_EQ(d2.ToString(), "ha\r\nbeta\r\nga");
    EXPECT_EQ(buf.GetMaxLineLen(), 4);
    CMemDump d3;
    ASSERT_TRUE(buf.GetText(d3, 1, 7, 1, 9, false));
    EXPECT_EQ(d3.ToString(), ""); // a span that starts past the end is empty
    CMemDump d4;
    ASSERT_TRUE(buf.GetText(d4, 1, 1, 1, -1, false));
    EXPECT_EQ(d4.ToString(), "eta");
}

TEST_F(Store, ColumnGetTextOverTabsAndTwoByteCharacters) {
    Load("a\tbc\n\xB0\xA1\xB0\xA2xy\nq\nabcdefgh", kLanguageOther, 4);
    CMemDump d;
    // Display columns 1 to 5: the tab is blanks, a column on a trail byte moves right.
    ASSERT_TRUE(buf.GetText(d, 0, 1, 3, 5, true));
    EXPECT_EQ(d.ToString(), "   b\r\n\xB0\xA2x\r\n\r\nbcde");
    CMemDump e;
    ASSERT_TRUE(buf.GetText(e, 2, 3, 2, 5, true));
    EXPECT_EQ(e.ToString(), "  "); // a line ending before the block gives its width in blanks
}

TEST_F(Store, MoveLineRecordsAcrossChunks) {
    std::string text;
    for (int i = 0; i < 2500; ++i)
        text += "L" + std::to_string(i) + "\n";
    Load(text);
    ASSERT_EQ(buf.GetLastLine(), 2500);
    // The highest record, 2500, moves to 3200, so the chunks up to there must exist before the
    // move.
    ASSERT_TRUE(buf.EnsureLineChunks(2500 + 700));
    ASSERT_TRUE(buf.MoveLineRecords(1000, 700, true));
    for (int i = 1000; i < 1700; ++i)
        EXPECT_EQ(buf.GetLineInfo(i, false)->nTextOffset, 0u) << i;
    std::string s;
    ASSERT_TRUE(buf.GetLineText(1700, s));
    EXPECT_EQ(s, "L1000");
    ASSERT_TRUE(buf.GetLineText(3200, s));
    EXPECT_EQ(s, ""); // the old last line (empty) moved up too
    ASSERT_TRUE(buf.GetLineText(3199, s));
    EXPECT_EQ(s, "L2499");
    // Close the gap again by moving the records down.
    ASSERT_TRUE(buf.MoveLineRecords(1700, 700, false));
    for (int i : {0, 999, 1000, 1023, 1024, 1800}) {
        ASSERT_TRUE(buf.GetLineText(i, s));
        EXPECT_EQ(s, "L" + std::to_string(i));
    }
}

// Lines added and removed anywhere, a few or thousands at a time, so that
// directory chunks fill, split and join: every line keeps its place, and undo
// gives the text back.
TEST_F(Store, LinesAddedAndRemovedAnywhereKeepTheirOrder) {
    std::vector<std::string> model;
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        model.push_back("L" + std::to_string(i));
        // The last line gets no line break, since that would add an empty line the model does not
        // have.
        text += model.back() + (i + 1 < 3000 ? "\n" : "");
    }
    Load(text);
    const std::vector<std::string> original = model;
    // A fixed seed repeats the same steps on each run with the same standard library.
    std::mt19937 rng(49);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const int sizes[] = {1, 2, 3, 700, 1500, 2600};
    int added = 0;
    for (int step = 0; step < 200; ++step) {
        const int count = sizes[pick(6)];
        const int last = static_cast<int>(model.size()) - 1;
        if (pick(2) == 0 || last < count + 1) {
            const int at = pick(last + 1);
            std::string lines;
            std::vector<std::string> fresh;
            for (int k = 0; k < count; ++k) {
                // The running number makes each added line unique, so a line in the wrong place
                // cannot pass for another.
                fresh.push_back("N" + std::to_string(added++));
                lines += fresh.back() + "\n";
            }
            ASSERT_TRUE(Op(kOpInsert, lines, at, 0));
            model.insert(model.begin() + at, fresh.begin(), fresh.end());
        } else {
            const int at = pick(last - count + 1);
            ASSERT_TRUE(Op(kOpDelete, "", at, 0, at + count, 0));
            model.erase(model.begin() + at, model.begin() + at + count);
        }
        ASSERT_EQ(buf.GetLastLine() + 1, static_cast<int>(model.size())) << "step " << step;
        // The line count is compared at each step, the whole text at steps 0, 25 and so on up to
        // 175, and at 199.
        if (step % 25 == 0 || step == 199) {
            ASSERT_EQ(Lines(), model) << "step " << step;
        }
    }
    // Shown lines are counted over the chunks as line by line.
    buf.SetAllState(true);
    for (int i = 0; i <= buf.GetLastLine(); i += 1 + pick(5))
        buf.GetLineInfo(i)->wStructState |= IsTempShown;
    for (int k = 0; k < 20; ++k) {
        // The range is half open: "to" may be one past the last line, and equal ends must count 0.
        const int from = pick(buf.GetLastLine() + 1), to = from + pick(buf.GetLastLine() + 2 - from);
        int shown = 0;
        for (int i = from; i < to; ++i)
            shown += (buf.GetLineInfo(i)->wStructState & IsTempShown) != 0;
        EXPECT_EQ(buf.CountShownLines(from, to), shown) << from << " " << to;
    }
    buf.SetAllState(false);
    // All 200 edits must still be on the undo store for the original text to come back.
    while (buf.IsCanDoUndo())
        ASSERT_TRUE(buf.DoUndo());
    EXPECT_EQ(Lines(), original);
}

TEST_F(Store, DirectoryHoldsAtMost262144Lines) {
    Load("");
    // The loop starts at 1 because an empty text already has one line.
    for (int i = 1; i < CEditBufferBase::kMaxLines; ++i)
        ASSERT_TRUE(buf.AppendLine("")) << i;
    EXPECT_EQ(buf.GetLastLine(), CEditBufferBase::kMaxLines - 1);
    EXPECT_FALSE(buf.AppendLine("x"));
    // An edit that would need another line is refused and changes nothing.
    EXPECT_FALSE(Op(kOpInsert, "a\nb", 5, 0));
    EXPECT_EQ(buf.GetLastLine(), CEditBufferBase::kMaxLines - 1);
    EXPECT_EQ(Line(5), "");
    EXPECT_FALSE(buf.IsCanDoUndo());
}

TEST_F(Store, ClearMarksByKind) {
    Load("a\nb");
    for (int kind : {0, 1, 2, 3, 9}) {
        for (int i = 0; i < 2; ++i)
            buf.GetLineInfo(i)->wMarkState = HasCode | HasBookmark | HasBreakpoint;
        EXPECT_TRUE(buf.ClearMarks(kind));
        // Kind 0 clears all marks, 1 the code and breakpoint marks, 2 the bookmarks and 3 the code
        // marks. An unknown kind such as 9 clears nothing but still returns true.
        std::uint16_t expect[] = {0, HasBookmark, HasCode | HasBreakpoint, HasBookmark | HasBreakpoint,
                                  HasCode | HasBookmark | HasBreakpoint};
        EXPECT_EQ(buf.GetLineInfo(1)->wMarkState, expect[kind == 9 ? 4 : kind]) << kind;
    }
}

TEST(Containers, PtrStackAndBlockArea) {
    CPtrStack stack(2);
    EXPECT_TRUE(stack.Push(std::calloc(1, 8)));
    void* top = std::calloc(1, 8);
    EXPECT_TRUE(stack.Push(top));
    void* extra = std::calloc(1, 8);
    // The stack takes two entries. A refused pointer stays with the caller, which is why it is
    // freed here, while the accepted ones are left to the stack.
    EXPECT_FALSE(stack.Push(extra));
    std::free(extra);
    EXPECT_EQ(stack.GetAt(-1), top);
    EXPECT_EQ(stack.GetAt(2), nullptr);
    stack.FreeTop(-1);
    EXPECT_EQ(stack.GetCount(), 0);

    CBlockArea b;
    b.DefineBlockBegin(5, 4, 0);
    // A block that has only been begun is empty and does not even contain its own anchor.
    EXPECT_FALSE(b.InBlock(5, 4));
    b.SetBlock(3, 2); // before the anchor: the anchor becomes the end
    EXPECT_EQ(b.m_nStartLine, 3);
    EXPECT_EQ(b.m_nEndLine, 5);
    EXPECT_EQ(b.m_bCaretAtEnd, 0);
    EXPECT_TRUE(b.InBlock(4, 100));
    EXPECT_FALSE(b.InBlock(3, 1));
    EXPECT_FALSE(b.InBlock(5, 5));
    b.SetBlock(7, 1); // past the end: the old end is the anchor again
    EXPECT_EQ(b.m_nStartLine, 5);
    EXPECT_EQ(b.m_nStartCol, 4);
    EXPECT_EQ(b.m_bCaretAtEnd, 1);
    int from, to;
    b.GetLineSpan(6, &from, &to, nullptr);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, -1);
    b.Set(0, 3, 2, 1, 1, 1);
    b.GetLineSpan(1, &from, &to, "a\xB0\xA1z"); // column 1..3: column 2 is a trail byte
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 3);
    // Here column 3 is the trail byte of the pair at 2, so the right edge moves to 4 to take the
    // whole character.
    b.GetLineSpan(1, &from, &to, "ab\xB0\xA1");
    EXPECT_EQ(to, 4);

    CMemDump dump;
    dump.Append("abc", 3);
    // Writing past the end grows the buffer: one byte at offset 5 makes the size 6.
    dump.Write("Z", 1, 5);
    EXPECT_EQ(dump.GetSize(), 6u);
    EXPECT_EQ(*dump.GetAt(5), 'Z');
    EXPECT_EQ(dump.GetAt(6), nullptr);
}
