/*
 * Checks the helpers that work on a single line of text or on one state word, without building an
 * engine. They cover bit fields, splitting text into lines, converting between byte offsets and
 * screen columns, tab expansion, character classes and completion. Only the last test needs a
 * FakeHost, because FitToMaxColumns reads its limit from the parameter block.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "editor/engine/LineState.h"
#include "editor/tests/FakeHost.h"

using namespace kiv::editor;

TEST(LineState, BreakpointKindUsesBitsFiveToEight) {
    // Starting with all bits outside the field set shows whether a write spills over. Kind 9 is
    // binary 1001, so it sets the lowest and the highest bit of the field, bits 5 and 8.
    std::uint16_t w = 0xFFFF & ~BreakpointKindMask;
    SetBreakpointKind(&w, 9);
    EXPECT_EQ(w & BreakpointKindMask, (1u << 5) | (1u << 8));
    EXPECT_EQ(w | BreakpointKindMask, 0xFFFF); // other bits untouched
    EXPECT_EQ(GetBreakpointKind(w), 9);
    // 0x13 loses its fifth bit and leaves 3, so a kind that is too large cannot reach the
    // neighbouring flags.
    SetBreakpointKind(&w, 0x13); // only the low four bits
    EXPECT_EQ(GetBreakpointKind(w), 3);
    SetStateBit(&w, HasBookmark, false);
    EXPECT_FALSE(TestStateBit(w, HasBookmark));
    EXPECT_TRUE(TestStateBit(w, HasBreakpoint));
}

TEST(LineState, LineBreaksAndPieces) {
    EXPECT_EQ(CountLineBreaks("a\r\n\r\nb"), 2);
    EXPECT_EQ(CountLineBreaks("a\n\nb"), 2);
    EXPECT_EQ(CountLineBreaks(""), 0);
    EXPECT_EQ(CountLineBreaks("a\rb"), 0);
    // NextTextLine moves p past the piece and its line break, whether that is CR LF or LF, and
    // stops on the terminator after the last piece.
    for (const char* text : {"a\r\n\r\nb", "a\n\nb"}) {
        const char* p = text;
        EXPECT_EQ(NextTextLine(p), "a");
        EXPECT_EQ(NextTextLine(p), "");
        EXPECT_EQ(NextTextLine(p), "b");
        EXPECT_EQ(*p, '\0');
    }
    const char* p = "x\ry\r\n";
    EXPECT_EQ(NextTextLine(p), "x\ry"); // a lone CR is an ordinary character
    // The text ended in a line break, so one empty piece remains after it.
    EXPECT_EQ(NextTextLine(p), "");
}

TEST(LineState, ColumnsTabsAndTwoByteCharacters) {
    // A column inside a tab or a two-byte character maps to the offset where that character
    // starts. Past the end, beyond decides: "ab" at column 5 gives 5 when it is true and the
    // length, 2, when it is false. The offset stops at 2048, as the request for column 3000 shows.
    struct Case {
        const char* text;
        int tab, column;
        bool beyond;
        int offset;
    } cases[] = {
        {"\tab", 4, 2, false, 0}, // inside the tab
        {"\tab", 4, 4, false, 1},      {"\tab", 4, 5, false, 2},
        {"ab", 4, 5, true, 5}, // past the end with beyondEnd
        {"ab", 4, 5, false, 2},        {"", 4, 7, true, 7},
        {"", 4, 3000, true, 2048},     {"\xB0\xA1x", 4, 1, false, 0}, // a column inside a two-byte character
        {"\xB0\xA1x", 4, 2, false, 2}, {"a\xB0", 4, 9, false, 2}, // a lone lead byte at the end counts once
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColumnToOffset(c.text, c.column, c.tab, c.beyond), c.offset) << c.text << " @" << c.column;
    EXPECT_EQ(OffsetToColumn("\tab", 1, 4), 4);
    // a and b reach column 2, the tab jumps to 4, and c ends at 5.
    EXPECT_EQ(OffsetToColumn("ab\tc", 4, 4), 5);
    EXPECT_EQ(OffsetToColumn("\xB0\xA1\t", 3, 4), 4);
}

TEST(LineState, ExpandAndCompress) {
    EXPECT_EQ(ExpandTabs("a\tb", 4), "a   b");
    EXPECT_EQ(ExpandTabs("\t\t", 4), "        ");
    // The character takes two columns, so the tab adds only two blanks to reach column 4.
    EXPECT_EQ(ExpandTabs("\xB0\xA1\tz", 4), "\xB0\xA1  z");
    // Blanks become a tab only where they reach a tab stop: after a, three of them end at column
    // 4. The single blank in "a b" ends at column 2 and stays. Trailing blanks are dropped.
    EXPECT_EQ(CompressBlanks("a   b", 4), "a\tb");
    EXPECT_EQ(CompressBlanks("ab ", 4), "ab");
    EXPECT_EQ(CompressBlanks("        x", 4), "\t\tx");
    EXPECT_EQ(CompressBlanks("a b", 4), "a b");
    // The in-place form pads to tab x 2048 bytes unless asked to end.
    std::vector<char> buffer(4 * 2048 + 1, 'z');
    std::strcpy(buffer.data(), "\tq");
    ExpandTabs(buffer.data(), 4, false);
    EXPECT_EQ(std::string(buffer.data(), 5), "    q");
    EXPECT_EQ(std::strlen(buffer.data()), 4u * 2048);
    std::strcpy(buffer.data(), "\tq");
    ExpandTabs(buffer.data(), 4, true);
    EXPECT_STREQ(buffer.data(), "    q");
}

TEST(LineState, BoundariesClassesAndTokens) {
    const char* dbcs = "\xB0\xA1"
                       "ab";
    EXPECT_TRUE(IsCharBoundary(dbcs, 0));
    EXPECT_FALSE(IsCharBoundary(dbcs, 1));
    EXPECT_TRUE(IsCharBoundary(dbcs, 2));
    // An offset before the text is no boundary.
    EXPECT_FALSE(IsCharBoundary(dbcs, -1));
    EXPECT_TRUE(IsCharBoundary("a\xB0", 2)); // a lone lead byte never swallows the end
    EXPECT_EQ(GetCharClass('?'), ClassWord);
    EXPECT_EQ(GetCharClass('_'), ClassWord);
    EXPECT_EQ(GetCharClass(0xB0), ClassWord);
    EXPECT_EQ(GetCharClass('$'), ClassSign);
    EXPECT_EQ(GetCharClass('\t'), ClassBlank);
    EXPECT_EQ(GetCharClass(0), ClassEnd);
    int start, length;
    // Offset 3 is the o of mov. The token is found in both directions, so start goes back to 2.
    EXPECT_EQ(GetTokenAt("  mov a,#1", 3, &start, &length), ClassWord);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(GetTokenAt("  mov", 0, &start, &length), ClassBlank);
    EXPECT_EQ(length, 2);
    // The offset equal to the length is allowed and reports the end of the text.
    EXPECT_EQ(GetTokenAt("ab", 2, &start, &length), ClassEnd);
    EXPECT_EQ(start, 2);
}

TEST(LineState, PartnersInsertAndCompletion) {
    char out = 0;
    for (auto [open, close] :
         {std::pair{'"', '"'}, {'\'', '\''}, {'(', ')'}, {'<', '>'}, {'[', ']'}, {'{', '}'}}) {
        EXPECT_TRUE(GetClosingPartner(open, &out));
        EXPECT_EQ(out, close);
    }
    EXPECT_FALSE(GetClosingPartner('a', &out));
    EXPECT_EQ(InsertAtColumn("ab", "X", 1), "aXb");
    // Column 4 lies two past the end, so two blanks are filled in first.
    EXPECT_EQ(InsertAtColumn("ab", "X", 4), "ab  X");
    // The second argument is the number of tabs put before the lines that hold the braces.
    EXPECT_EQ(GetCCompletion("for", 1), "(;;)\r\n\t{\r\n\t}");
    EXPECT_EQ(GetCCompletion("do", 0), "\r\n{\r\n\t\r\n}while()");
    EXPECT_EQ(GetCCompletion("while", 2), "()\r\n\t\t{\r\n\t\t}");
    // Keywords are matched with their case, and an unknown one gives an empty string.
    EXPECT_EQ(GetCCompletion("For", 1), "");
}

TEST(LineState, FitToMaxColumnsReadsTheOption) {
    FakeHost host;
    host.block.pEditorOption->MaxEditLine = 6;
    EXPECT_EQ(FitToMaxColumns("ab", 4), 2);
    EXPECT_EQ(FitToMaxColumns("a\tbcdef", 4), 4); // a, tab to 4, b to 5, c to 6
}
