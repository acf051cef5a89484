/*
 * Checks how a symbol variable record turns into the cells and display texts of the flat and tree
 * views, and which records a memory-space filter lets through. Record builds the input, RawCells
 * turns it into a row of strings, and the text functions work from that row alone, so one row
 * serves several checks.
 */
#include "platform/core/Gbk.h"
#include "plugins/symbols/OperateTable.h"
#include "plugins/symbols/VariableTexts.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kiv::symscope;

namespace {

// The record starts zeroed and each number is narrowed to its field, so addresses keep 16 bits and
// the other numbers 8; a space of 200 still fits.
SymVariableRecord Record(const char* module, const char* name, int kind, int space, int address, int type) {
    SymVariableRecord r{};
    kiv::CopyWholeToField(r.szModule, module);
    kiv::CopyWholeToField(r.szName, name);
    r.nKind = std::uint8_t(kind);
    r.nSpace = std::uint8_t(space);
    r.nAddress = std::uint16_t(address);
    r.nType = std::uint8_t(type);
    r.nHandle = -1;
    return r;
}

} // namespace

TEST(VariableTexts, PublicFunctionInTheFlatView) {
    const RawRow row = RawCells(Record("MAIN", "main", 2, 0, 0x100, 37), 3, true);
    EXPECT_EQ(row[ID], "0000000003");
    EXPECT_EQ(row[Flag], "False");
    EXPECT_EQ(row[Module], "Public");
    // Cells hold hexadecimal text: type 37 is 0x25, and a handle of -1 is FFFFFFFF in 32 bits.
    EXPECT_EQ(row[Type], "25");
    EXPECT_EQ(row[Addr], "0100");
    EXPECT_EQ(row[Ptr], "FFFFFFFF");
    EXPECT_EQ(FlatTypeText(row), "function");
    EXPECT_EQ(FlatNameText(row), "main()");
    EXPECT_EQ(FlatScopeText(row), "public");
    struct Case {
        int hex;
        const char *space, *address;
    };
    for (const Case& c : {Case{0, "code(0100H)", "0100H"}, Case{1, "code(0x0100)", "0x0100"}}) {
        EXPECT_EQ(FlatSpaceText(row, c.hex), c.space);
        EXPECT_EQ(FlatAddressText(row, c.hex), c.address);
    }
    // The name column is 20 wide plus two spaces, so "main" is followed by 18 blanks. The tree
    // puts the brackets after the type, where the flat view puts them after the name.
    EXPECT_EQ(TreeLineText(row, 0), "main                  ==>code(0100H),function(),public");
    EXPECT_EQ(TreeLineText(RawCells(Record("M", "buf", 1, 1, 0x20, 38), 0, false), 1),
              "buf                   ==>xdata(0x0020),array[],module");
}

TEST(VariableTexts, FilterFollowsTheBoxesAndStackStandsForPData) {
    SpaceFilter all;
    SpaceFilter noCode;
    noCode.code = false;
    SpaceFilter noPData;
    noPData.pdata = false;
    struct Case {
        int space;
        bool all, noCode, noPData;
    };
    // Spaces 5, 8 and 200 fail even with every box on. Space 7, the stack, disappears with the
    // pdata box.
    for (const Case& c : {Case{0, true, false, true}, Case{1, true, true, true}, Case{4, true, true, true},
                          Case{5, false, false, false}, Case{7, true, true, false},
                          Case{8, false, false, false}, Case{200, false, false, false}}) {
        const SymVariableRecord r = Record("M", "x", 1, c.space, 0, 2);
        EXPECT_EQ(PassesFilter(r, all), c.all) << c.space;
        EXPECT_EQ(PassesFilter(r, noCode), c.noCode) << c.space;
        EXPECT_EQ(PassesFilter(r, noPData), c.noPData) << c.space;
    }
    EXPECT_EQ(SpaceName(7), "stack");
}

TEST(VariableTexts, CodesBeyondTheTablesShowNothing) {
    for (int code : {-1, 3, 255})
        EXPECT_EQ(ScopeKindName(code), "") << code;
    EXPECT_EQ(SpaceName(10), "");
    EXPECT_EQ(TypeName(42), "");
    // Code 20 lies inside the table's range but has no name, so an empty text does not prove a
    // code is too large.
    EXPECT_EQ(TypeName(20), "");
    EXPECT_EQ(TypeName(41), "address");
    const RawRow row = RawCells(Record("M", "odd", 7, 12, 0x10, 99), 0, false);
    EXPECT_EQ(FlatTypeText(row), "");
    EXPECT_EQ(FlatSpaceText(row, 0), "");
    EXPECT_EQ(FlatScopeText(row), "");
    // Unknown codes leave their places empty while the address and both commas stay.
    EXPECT_EQ(TreeLineText(row, 0), "odd                   ==>(0010H),,");
}

TEST(VariableTexts, NamesAreBoundedAndCutWithoutSplittingCharacters) {
    // Full 32-byte fields without a NUL.
    SymVariableRecord r = Record("", "", 1, 2, 0, 2);
    std::memset(r.szModule, 'M', 32);
    std::memset(r.szName, 'N', 32);
    const RawRow row = RawCells(r, 0, false);
    EXPECT_EQ(row[Module], std::string(32, 'M'));
    EXPECT_EQ(row[Name], std::string(32, 'N'));
    // 32 characters exceed the 20 of the column, so 17 are kept and "..." fills it up to 20.
    EXPECT_EQ(TreeLineText(row, 0).substr(0, 24), std::string(17, 'N') + "...  ==");
    // Exactly 20 stays whole; a two-byte character across the cut is left out whole.
    EXPECT_EQ(
        TreeLineText(RawCells(Record("", "ABCDEFGHIJKLMNOPQRST", 1, 2, 0, 2), 0, false), 0).substr(0, 24),
        "ABCDEFGHIJKLMNOPQRST  ==");
    // These 23 bytes must be cut after 17, which would split the character at 16-17. Only 16 bytes
    // stay, and one blank after the dots makes up the width.
    const std::string gbk = std::string(16, 'a') + "\xd6\xd0" + "bcdef"; // 中 at bytes 16-17
    const std::string line = TreeLineText(RawCells(Record("", gbk.c_str(), 1, 2, 0, 2), 0, false), 0);
    EXPECT_EQ(line.substr(0, 24), std::string(16, 'a') + "... " + "  ==");
}
