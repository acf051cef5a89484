// Column kinds, caret movement and row texts of the dump modes, and the
// colour rules.
#include "memview/DumpLineLayout.h"
#include "memview/DumpPageModel.h"
#include "memview/DumpText.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

namespace kiv::memview {
namespace {

// Checks the text and caret geometry of the memory and disassembly views without a window or a
// driver. A state is filled in by hand, a layout is built from it, and keys or typed digits then
// move the caret held in that state. The layout has to be built again whenever the mode or the
// width changes. A full byte row has 70 columns: byte n has its first digit at 1 + 3n, one more
// from n = 8 on for each column of the two-column gap, and its character at 53 + n.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The end is the last valid address, not a size: 0x1F4 means 501 cells. Bit mode gets no text
// part, and a page is ten lines, which the page key tests rely on.
DumpState Space(int mode, int width, std::uint32_t end) {
    DumpState s;
    s.mode = mode;
    s.displayWidth = width;
    s.textPart = mode == kModeBit ? 0 : 1;
    s.memory.nHighAddress = end;
    s.memory.nCellKind = mode == kModeBit ? 1 : 2;
    s.pageLines = 10;
    return s;
}

// Writes one digit per column, so a whole row can be compared as a string. This works while the
// kinds stay within 0 to 9.
std::string Kinds(const CDumpLineLayout& layout, const DumpState& s, std::int64_t line) {
    std::string out;
    for (int c = 0; c < layout.LineLength(); ++c)
        out += static_cast<char>('0' + layout.Kind(s, line, c));
    return out;
}

TEST(DumpLineLayout, KindsOfEveryWidthAndOfAShortLastRow) {
    // The text part of a full row: two plain columns, the first character, fifteen more, and the
    // stop after the last one.
    const std::string text16 = "007" + Repeat("9", 15) + "8";
    struct Case {
        const char* name;
        int mode, width;
        std::uint32_t end;
        std::int64_t line;
        std::string kinds;
    } cases[] = {
        {"bit", kModeBit, 0, 0xFF, 0, "015" + Repeat("25", 7) + "00" + Repeat("25", 7) + "26"},
        {"byte", kModeDump, kWidthByte, 0xFFFF, 0,
         "0145" + Repeat("245", 7) + "00" + Repeat("245", 7) + "246" + text16},
        {"word", kModeDump, kWidthWord, 0xFFFF, 0,
         "014345" + Repeat("24345", 3) + "00" + Repeat("24345", 3) + "24346" + text16},
        {"double word", kModeDump, kWidthDword, 0xFFFF, 0,
         "0143434345" + std::string("243434345") + "00" + "243434345" + "243434346" + text16},
        {"last row of 501 bytes", kModeDump, kWidthByte, 0x1F4, 31,
         "0145" + Repeat("245", 3) + "246" + Repeat("0", 9) + "00" + Repeat("0", 24) + "0079999" + "8" +
             Repeat("0", 11)},
        {"row before it is whole", kModeDump, kWidthByte, 0x1F4, 30,
         "0145" + Repeat("245", 7) + "00" + Repeat("245", 7) + "246" + text16},
    };
    // In these strings 1 and 2 begin a group, 3 begins a further byte inside it, 4 is a second
    // digit, 5 the blank after a group and 6 the stop behind the last byte. Row 31 of 501 bytes
    // starts at 496 and has 5 bytes, so its 6 comes at column 15 and its 8 at 58. Everything
    // behind those is 0, yet the row keeps its 70 columns.
    for (const auto& c : cases) {
        DumpState s = Space(c.mode, c.width, c.end);
        CDumpLineLayout layout;
        layout.Build(s);
        EXPECT_EQ(Kinds(layout, s, c.line), c.kinds) << c.name;
    }
}

TEST(DumpLineLayout, KeysMoveTheCaretBetweenStops) {
    // The keys as the control passes them on: virtual-key code and Ctrl.
    struct Key {
        int vk;
        bool ctrl;
    };
    const Key Right{VK_RIGHT, false}, Left{VK_LEFT, false}, Tab{VK_TAB, false}, Home{VK_HOME, false},
        End{VK_END, false}, CtrlEnd{VK_END, true}, CtrlHome{VK_HOME, true}, PageDown{VK_NEXT, false},
        PageUp{VK_PRIOR, false}, Down{VK_DOWN, false}, Up{VK_UP, false};
    struct Case {
        const char* name;
        int width;
        std::uint32_t end;
        std::int64_t line;
        int column;
        Key key;
        std::int64_t wantLine;
        int wantColumn;
    } cases[] = {
        {"right to the next byte", kWidthByte, 0x1FF, 0, 1, Right, 0, 4},
        {"right over the separator", kWidthByte, 0x1FF, 0, 22, Right, 0, 27},
        {"right from the last byte to the hex end", kWidthByte, 0x1FF, 0, 48, Right, 0, 50},
        {"right from the hex end to the next row", kWidthByte, 0x1FF, 0, 50, Right, 1, 1},
        {"right in the text part", kWidthByte, 0x1FF, 0, 53, Right, 0, 54},
        {"right from the text end to the next row", kWidthByte, 0x1FF, 0, 69, Right, 1, 53},
        {"right inside a word group", kWidthWord, 0x1FF, 0, 1, Right, 0, 3},
        {"right to the next word", kWidthWord, 0x1FF, 0, 3, Right, 0, 6},
        {"right inside a double word", kWidthDword, 0x1FF, 0, 5, Right, 0, 7},
        {"left to the previous byte", kWidthByte, 0x1FF, 0, 4, Left, 0, 1},
        {"left from a row start to the previous row's end", kWidthByte, 0x1FF, 1, 1, Left, 0, 50},
        {"left on row 0 stays", kWidthByte, 0x1FF, 0, 1, Left, 0, 1},
        {"left from the text start to the previous text end", kWidthByte, 0x1FF, 2, 53, Left, 1, 69},
        {"tab from byte 5 to its character", kWidthByte, 0x1FF, 0, 16, Tab, 0, 58},
        {"tab from the character back", kWidthByte, 0x1FF, 0, 58, Tab, 0, 16},
        {"home in the hex part", kWidthByte, 0x1FF, 3, 16, Home, 3, 1},
        {"end in the hex part", kWidthByte, 0x1FF, 3, 16, End, 3, 50},
        {"home in the text part", kWidthByte, 0x1FF, 3, 60, Home, 3, 53},
        {"end in the text part", kWidthByte, 0x1FF, 3, 60, End, 3, 69},
        {"ctrl+end of a whole space", kWidthByte, 0x1FF, 0, 1, CtrlEnd, 31, 50},
        {"ctrl+end of 501 bytes", kWidthByte, 0x1F4, 0, 1, CtrlEnd, 31, 15},
        {"end of the short last row", kWidthByte, 0x1F4, 31, 1, End, 31, 15},
        {"right stops at the short row's end", kWidthByte, 0x1F4, 31, 15, Right, 31, 15},
        {"ctrl+home", kWidthByte, 0x1FF, 9, 30, CtrlHome, 0, 1},
        {"page down near the end stops on the last row", kWidthByte, 0x1FF, 30, 4, PageDown, 31, 4},
        {"page down by a page", kWidthByte, 0x1FF, 2, 4, PageDown, 11, 4},
        {"page up near the top stops on row 0", kWidthByte, 0x1FF, 3, 4, PageUp, 0, 4},
        {"down on the last row stays", kWidthByte, 0x1FF, 31, 4, Down, 31, 4},
        {"up on row 0 stays", kWidthByte, 0x1FF, 0, 4, Up, 0, 4},
        {"down from the hex end keeps a stop", kWidthByte, 0x1F4, 30, 50, Down, 31, 15},
    };
    for (const auto& c : cases) {
        DumpState s = Space(kModeDump, c.width, c.end);
        CDumpLineLayout layout;
        layout.Build(s);
        s.caretLine = c.line;
        s.caretColumn = c.column;
        // The result says that the key is a caret key, not that the caret moved: Left on row 0
        // gives true as well.
        EXPECT_TRUE(layout.MoveKey(s, c.key.vk, c.key.ctrl)) << c.name;
        EXPECT_EQ(s.caretLine, c.wantLine) << c.name;
        EXPECT_EQ(s.caretColumn, c.wantColumn) << c.name;
    }
}
// A false result leaves the key to the caller, so the caret must be untouched then, with or
// without Ctrl.
TEST(DumpLineLayout, OnlyCaretKeysMoveTheCaret) {
    DumpState s = Space(kModeDump, kWidthByte, 0x1FF);
    CDumpLineLayout layout;
    layout.Build(s);
    s.caretLine = 3;
    s.caretColumn = 16;
    // Escape, Space, F-keys, letters and digits are the control's (or data).
    for (int vk :
         {int(VK_ESCAPE), int(VK_SPACE), int(VK_F2), int(VK_F3), int(VK_F4), int('A'), int('3'), 0}) {
        EXPECT_FALSE(layout.MoveKey(s, vk, false)) << vk;
        EXPECT_FALSE(layout.MoveKey(s, vk, true)) << vk;
    }
    EXPECT_EQ(s.caretLine, 3);
    EXPECT_EQ(s.caretColumn, 16);
}

// Home, End, Tab, Left and Right are taken as moves although they leave the caret where it is.
// With Ctrl, Home and End start the page at another address and put the caret on its first line.
TEST(DumpLineLayout, DisassemblyKeysMoveByLineAndPage) {
    struct Case {
        int vk;
        bool ctrl;
        bool counts;       // taken as a move
        std::int64_t line; // caret line after, from line 3
        bool topChanged;   // the page starts elsewhere
    } cases[] = {
        {VK_UP, false, true, 2, false},    {VK_DOWN, false, true, 4, false},
        {VK_HOME, false, true, 3, false},  {VK_END, false, true, 3, false},
        {VK_TAB, false, true, 3, false},   {VK_LEFT, false, true, 3, false},
        {VK_RIGHT, false, true, 3, false}, {VK_HOME, true, true, 0, true},
        {VK_END, true, true, 0, true},     {VK_ESCAPE, false, false, 3, false},
        {VK_F2, false, false, 3, false},   {'N', true, false, 3, false},
    };
    for (const Case& c : cases) {
        DumpState s;
        s.mode = kModeDisasm;
        s.disasm.nHighAddress = 0xFFFF;
        s.pageLines = 10;
        for (int i = 0; i < 10; ++i)
            s.lines.push_back({kLineInstruction, 0x100 + 2 * i, i});
        s.caretLine = 3;
        s.topAddress = 0x100;
        EXPECT_EQ(DisasmMoveKey(s, c.vk, c.ctrl), c.counts) << c.vk;
        EXPECT_EQ(s.caretLine, c.line) << c.vk;
        EXPECT_EQ(s.topAddress != 0x100, c.topChanged) << c.vk;
    }
}

// The address names the byte under the caret, the boundary the gap where a selection would begin
// or end. They part at the hex end stop: column 50 of row 0 belongs to byte 15 but to boundary 16.
// In the short row, column 15 gives 500 and 501. The stop behind a full row's text gives 16 for
// both.
TEST(DumpLineLayout, CaretAddressAndBoundary) {
    struct Case {
        std::uint32_t end;
        std::int64_t line;
        int column;
        std::int64_t address, boundary;
    } cases[] = {
        {0x1FF, 0, 1, 0, 0},  {0x1FF, 0, 2, 0, 0},    {0x1FF, 2, 16, 37, 37},    {0x1FF, 0, 50, 15, 16},
        {0x1FF, 0, 58, 5, 5}, {0x1FF, 0, 69, 16, 16}, {0x1F4, 31, 13, 500, 500}, {0x1F4, 31, 15, 500, 501},
    };
    for (const auto& c : cases) {
        DumpState s = Space(kModeDump, kWidthByte, c.end);
        CDumpLineLayout layout;
        layout.Build(s);
        s.caretLine = c.line;
        s.caretColumn = c.column;
        EXPECT_EQ(layout.CaretAddress(s), c.address) << c.line << ":" << c.column;
        EXPECT_EQ(layout.CaretBoundary(s), c.boundary) << c.line << ":" << c.column;
    }
}

TEST(DumpLineLayout, TypingMovesToTheSecondDigitThenOn) {
    DumpState s = Space(kModeDump, kWidthByte, 0xFF);
    CDumpLineLayout layout;
    layout.Build(s);
    // Edit state 1 means that the first digit has been typed, state 2 that the cell is complete.
    // The caret goes from column 1 to the second digit at 2, then to the next byte at 4.
    s.editState = 1;
    layout.AfterTyped(s);
    EXPECT_EQ(s.caretColumn, 2);
    s.editState = 2;
    layout.AfterTyped(s);
    EXPECT_EQ(s.caretColumn, 4);
    // Staying after a complete byte returns to its first digit.
    s.stayAfterModify = true;
    // Column 5 is the second digit of byte 1, whose first digit is at 4.
    s.caretColumn = 5;
    layout.AfterTyped(s);
    EXPECT_EQ(s.caretColumn, 4);
    // The bit mode moves bit by bit.
    DumpState b = Space(kModeBit, 0, 0xFF);
    layout.Build(b);
    // A bit is complete after one key, so state 2 comes at once and the caret goes from column 1
    // to 3.
    b.editState = 2;
    layout.AfterTyped(b);
    EXPECT_EQ(b.caretColumn, 3);
}

TEST(DumpLineLayout, SetDisplayWidthKeepsTheByte) {
    DumpState s = Space(kModeDump, kWidthByte, 0xFF);
    CDumpLineLayout layout;
    layout.Build(s);
    s.caretColumn = layout.ColumnOfByte(s, 0, 5, false);
    // The index has to be read while the byte layout is still in place, since the same column
    // means another byte afterwards. Byte 5 moves from column 16 to 13, where it is the second
    // byte of the third word.
    const int index = layout.ByteIndex(s, 0, s.caretColumn);
    s.displayWidth = kWidthWord;
    layout.Build(s);
    s.caretColumn = layout.ColumnOfByte(s, 0, index, false);
    EXPECT_EQ(layout.CaretAddress(s), 5);
    EXPECT_EQ(layout.Kind(s, 0, s.caretColumn), kColByte);
}

TEST(DumpText, RowsOfEveryMode) {
    std::uint8_t data[16], valid[16];
    for (int i = 0; i < 16; ++i) {
        data[i] = static_cast<std::uint8_t>(0x30 + i);
        valid[i] = 1;
    }
    DumpState s = Space(kModeDump, kWidthByte, 0xFFFF);
    // The text part shows digits and letters as they are and a dot for the rest, so 3AH to 3FH
    // come out as dots.
    EXPECT_EQ(FormatDumpRow(s, data, valid, 16),
              " 30 31 32 33 34 35 36 37 - 38 39 3A 3B 3C 3D 3E 3F   0123456789......");
    // A wider group joins its bytes in address order: 30H and 31H read 3031, not 3130.
    s.displayWidth = kWidthWord;
    EXPECT_EQ(FormatDumpRow(s, data, valid, 16),
              " 3031 3233 3435 3637 - 3839 3A3B 3C3D 3E3F   0123456789......");
    s.displayWidth = kWidthByte;
    // A cell that is not valid shows question marks for its digits and a dot for its character.
    // The flag stays cleared for the bit row below, whose second cell is therefore a question mark
    // too.
    valid[1] = 0;
    const std::uint8_t abc[16] = {'A', 'B', 'C', 'D', 'E'};
    // Missing cells are filled with blanks, so the text part of a 5-byte row starts at the same
    // column as in a full one. The dash is left out when the row ends before it.
    EXPECT_EQ(FormatDumpRow(s, abc, valid, 5),
              " 41 ?? 43 44 45" + Repeat("   ", 3) + "  " + Repeat("   ", 8) + "   A.CDE" + Repeat(" ", 11));
    DumpState b = Space(kModeBit, 0, 0xFF);
    std::uint8_t bits[16] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(FormatBitRow(b, bits, valid, 16), " 1 ? 1 0 0 0 0 0 - 0 1 0 0 0 0 0 0");
    // A GBK lead byte is no letter: the text part never splits a character.
    const std::uint8_t gbk[16] = {0xD6, 0xD0};
    s.textPart = 1;
    EXPECT_EQ(FormatDumpRow(s, gbk, valid, 2).substr(50), "   .." + Repeat(" ", 14));
}

TEST(DumpText, AddressesAndDescriptorCodes) {
    // Formats 0 to 3 give 2, 4, 6 and 8 digits with a blank on either side. The second argument is
    // the least width: 8 pads " 0010 " with two more blanks, while 0 adds none.
    EXPECT_EQ(FormatAddress(0, 4, 0x7F), " 7F ");
    EXPECT_EQ(FormatAddress(1, 8, 0x10), " 0010   ");
    EXPECT_EQ(FormatAddress(2, 0, 0x10), " 000010 ");
    EXPECT_EQ(FormatAddress(3, 0, 0x10), " 00000010 ");
    EXPECT_EQ(FormatAddress(9, 0, 0x10), " 0010 "); // outside 0-3: as 1
    EXPECT_EQ(FormatAddress(-1, 0, 0x10), " 0010 ");
    // The width comes from a descriptor, so a value such as 250 is cut to 64 characters.
    EXPECT_EQ(FormatAddress(1, 250, 0x10).size(), 64u); // a hostile head width stays bounded
    DumpState s;
    s.mode = kModeDisasm;
    s.disasm.nAddrFormat = 200;
    s.disasm.nHeadWidth = 6;
    EXPECT_EQ(DisasmAddressText(s, {kLineInstruction, 0x1234, 0}), " 1234 ");
    // Source lines count from 0 in the state and from 1 on the screen, so 9 is shown as 10.
    EXPECT_EQ(DisasmAddressText(s, {kLineSource, 0x1234, 9}), "    LINE:10");
    // An unterminated name is read within its field.
    _MemoryItem m;
    // Filling the whole structure leaves no terminator in the name or right behind it, so a plain
    // string read would run into the next fields. The length must stop at the field's 32 bytes.
    std::memset(&m, 'X', sizeof m);
    EXPECT_EQ(FieldText(m.szName).size(), 32u);
}

TEST(DumpText, ContrastAndMarkPrecedence) {
    struct Case {
        COLORREF in, out;
    } cases[] = {
        {RGB(0x61, 0x80, 0x81), RGB(0xFF, 0xFF, 0x00)},
        {RGB(0xA0, 0xA1, 0x60), RGB(0x00, 0x5E, 0x9F)},
        {RGB(0, 0, 0), RGB(255, 255, 255)},
        {RGB(255, 255, 0), RGB(0, 0, 255)},
    };
    // Each channel is treated by itself. It is normally inverted, as A1H to 5EH, but inverting a
    // middle value would give nearly the same shade. These samples show such values going to an
    // extreme instead: 61H and 80H become FFH, 81H and A0H become 00H.
    for (const auto& c : cases)
        EXPECT_EQ(ContrastColor(c.in), c.out) << std::hex << c.in;
    // A line can carry several marks but is painted in one colour: the caret wins over the program
    // counter, and that over a breakpoint.
    EXPECT_EQ(ColorTable::LineMark(kMarkCaret | kMarkPc | kMarkBreakpoint), kMarkCaret);
    EXPECT_EQ(ColorTable::LineMark(kMarkPc | kMarkBreakpoint), kMarkPc);
    EXPECT_EQ(ColorTable::LineMark(kMarkBreakpoint), kMarkBreakpoint);
    EXPECT_EQ(ColorTable::LineMark(kMarkSource), kMarkSource);
    EXPECT_EQ(ColorTable::LineMark(0), kMarkNormal);
    _ColorOption colors{};
    colors.Caret_BG = RGB(0x70, 0x10, 0x90);
    colors.PaneText_BG = RGB(1, 2, 3);
    ColorTable t;
    t.Load(true, &colors);
    // The channels 70H, 10H and 90H give FFH, EFH and 00H: the middle values go to an extreme and
    // 10H is inverted.
    EXPECT_EQ(t.Of(kMarkCaret).text, RGB(0xFF, 0xEF, 0x00));
    EXPECT_EQ(t.Of(kMarkNormal).background, RGB(1, 2, 3));
    // With false the colour options are ignored and built-in colours apply, so the background set
    // above no longer shows.
    t.Load(false, &colors);
    EXPECT_EQ(t.Of(kMarkNormal).background, RGB(255, 255, 255));
    EXPECT_EQ(t.Of(kMarkHead).background, RGB(125, 125, 125));
}

TEST(DumpLineLayout, SelectionMarksCellsOfItsPart) {
    DumpState s = Space(kModeDump, kWidthByte, 0xFF);
    CDumpLineLayout layout;
    layout.Build(s);
    CDumpPageModel model(nullptr);
    s.selKind = kSelectHex;
    // The end is exclusive, so 2 to 5 selects bytes 2, 3 and 4. Their digits lie at columns 7 to
    // 14, and the blank after byte 4 is left out.
    s.selAnchor = 2;
    s.selEnd = 5;
    std::vector<std::uint16_t> marks;
    layout.CellMarks(s, model, 0, marks);
    std::string row;
    for (auto m : marks)
        row += m == kMarkSelected ? 'S' : '.';
    // Bytes 2-4 with the blanks between them, not the text part.
    EXPECT_EQ(row, std::string(7, '.') + std::string(8, 'S') + std::string(70 - 15, '.'));
    s.selKind = kSelectText;
    // The same vector is passed again: the marks of the earlier call are replaced, not added to.
    // The characters of bytes 2 to 4 are at columns 55 to 57.
    layout.CellMarks(s, model, 0, marks);
    row.clear();
    for (auto m : marks)
        row += m == kMarkSelected ? 'S' : '.';
    EXPECT_EQ(row, std::string(55, '.') + "SSS" + std::string(12, '.'));
}

} // namespace
} // namespace kiv::memview

namespace kiv::memview {
namespace {

TEST(DumpLineLayout, TheWholeAddressRangeNeverWraps) {
    DumpState s = Space(kModeDump, kWidthByte, 0xFFFFFFFF);
    CDumpLineLayout layout;
    layout.Build(s);
    // 4 GB in rows of 16 bytes make 2^28 rows. The boundary behind the last byte is 0x100000000,
    // which no longer fits in 32 bits, so rows and addresses are held in 64.
    EXPECT_EQ(s.RowCount(), std::int64_t{0x10000000});
    layout.KeyCtrlEnd(s);
    EXPECT_EQ(s.caretLine, std::int64_t{0x0FFFFFFF});
    EXPECT_EQ(layout.CaretAddress(s), std::int64_t{0xFFFFFFFF});
    EXPECT_EQ(layout.CaretBoundary(s), std::int64_t{0x100000000});
    // On the last row a page down has nowhere to go, and the line must neither pass the end nor
    // turn negative.
    layout.KeyPageDown(s);
    EXPECT_EQ(s.caretLine, std::int64_t{0x0FFFFFFF});
    layout.KeyCtrlHome(s);
    layout.KeyPageUp(s);
    EXPECT_EQ(s.caretLine, 0);
    // An empty space has no rows and no stops.
    DumpState empty;
    empty.mode = kModeFile;
    empty.hasImage = true;
    layout.Build(empty);
    EXPECT_EQ(empty.RowCount(), 0);
    layout.KeyCtrlEnd(empty);
    layout.KeyRight(empty);
    layout.KeyPageDown(empty);
    EXPECT_EQ(empty.caretLine, 0);
}

} // namespace
} // namespace kiv::memview

namespace kiv::memview {
namespace {

// Bit n has its column at 1 + 2n in the first half and 3 + 2n in the second, as the separator
// takes two columns: bit 7 is at 15, bit 8 at 19. The end stop is at 34. The space has 256 cells
// and so 16 rows, which makes 15 the last line for Ctrl+End.
TEST(DumpLineLayout, BitRowsMoveBitByBit) {
    struct Case {
        const char* name;
        std::int64_t line;
        int column;
        // A pointer to the key's method, so each case calls it directly and not by way of a key
        // code.
        void (CDumpLineLayout::*key)(DumpState&) const;
        std::int64_t wantLine;
        int wantColumn;
    } cases[] = {
        {"right to the next bit", 0, 1, &CDumpLineLayout::KeyRight, 0, 3},
        {"right over the separator", 0, 15, &CDumpLineLayout::KeyRight, 0, 19},
        {"end", 0, 5, &CDumpLineLayout::KeyEnd, 0, 34},
        {"right from the end to the next row", 0, 34, &CDumpLineLayout::KeyRight, 1, 1},
        {"left from a row start", 1, 1, &CDumpLineLayout::KeyLeft, 0, 34},
        {"tab has no text part to go to", 0, 5, &CDumpLineLayout::KeyTab, 0, 5},
        {"ctrl+end", 0, 5, &CDumpLineLayout::KeyCtrlEnd, 15, 34},
        {"page down", 0, 5, &CDumpLineLayout::KeyPageDown, 9, 5},
    };
    for (const auto& c : cases) {
        DumpState s = Space(kModeBit, 0, 0xFF);
        CDumpLineLayout layout;
        layout.Build(s);
        s.caretLine = c.line;
        s.caretColumn = c.column;
        (layout.*c.key)(s);
        EXPECT_EQ(s.caretLine, c.wantLine) << c.name;
        EXPECT_EQ(s.caretColumn, c.wantColumn) << c.name;
    }
}

} // namespace
} // namespace kiv::memview
