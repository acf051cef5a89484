/*
 * Exercises the register pane's rules with no window and no target: building the flat list and
 * group tree from a table, reading and writing through a driver callback, parsing edits and steps,
 * and enabling commands. Tables are built by hand and passed as a pointer with a count. Nodes
 * refer to rows by index, so a refresh takes the current table along with the nodes. The fake
 * driver answers from maps that a test can change between two refreshes, which is how change marks
 * and unreadable values are provoked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "panes/sfr/SfrRules.h"
#include "panes/sfr/tests/SfrRows.h"

namespace {

using sfrtest::Row;

// Owns the rows that the raw table points at. The pointer is the vector's buffer, so rows must not
// grow or be replaced after construction. Moving a Table keeps that buffer, but a copy's table
// would still point into the source's rows.
struct Table {
    std::vector<_SfrViewItem> rows;
    _SfrTable table{};
    explicit Table(std::vector<_SfrViewItem> r) : rows(std::move(r)) {
        // Taken from the member, since the parameter r has already been moved from when the body
        // runs.
        table.pSfrView = rows.data();
        table.nSfrViewCount = static_cast<int>(rows.size());
    }
};

// Reads one level only and keeps its order. Children are not visited, so each level of a tree
// needs its own call.
std::vector<std::string> Names(const std::vector<SfrNode>& nodes) {
    std::vector<std::string> names;
    for (const auto& n : nodes)
        names.push_back(n.name);
    return names;
}

// A small device: the timer group comes twice, apart, and the port group
// has a bit register of P1.
Table Device() {
    // Type 3 marks a byte register and type 1 a bit. A bit row carries the address of its register
    // as well: CY at 0xD7 is bit 7 of 0xD0. P1 and P1.0 share address 0x90, so only the type tells
    // them apart.
    return Table({
        Row("Timer", "TH0", 0x8C, 3, 5),
        Row("Core", "acc", 0xE0, 3, 1),
        Row("Core", "B", 0xF0, 3, 1),
        Row("Core", "PSW", 0xD0, 3, 1),
        Row("Timer", "TL0", 0x8A, 3, 5),
        Row("Port", "P1", 0x90, 3, 0),
        Row("", "CY", 0xD7, 1, -1, 0xD0, 7),
        Row("", "P1.0", 0x90, 1, -1, 0x90, 0),
        Row("", "P1.1", 0x91, 1, -1, 0x90, 1),
    });
}

// Nine rows go in and six come out, because the three bit rows have no line of their own in the
// flat list.
TEST(SfrRules, FlatListShowsByteRegistersInSortOrder) {
    Table t = Device();
    // Letter case is ignored: in plain byte order "acc" would come last, as 'a' (0x61) lies above
    // 'T' (0x54).
    EXPECT_EQ(Names(BuildSfrList(&t.table, SFR_SORT_NAME)),
              (std::vector<std::string>{"acc", "B", "P1", "PSW", "TH0", "TL0"}));
    // By address the order is 0x8A, 0x8C, 0x90, 0xD0, 0xE0, 0xF0.
    EXPECT_EQ(Names(BuildSfrList(&t.table, SFR_SORT_ADDRESS)),
              (std::vector<std::string>{"TL0", "TH0", "P1", "PSW", "acc", "B"}));
    EXPECT_TRUE(BuildSfrList(nullptr, SFR_SORT_NAME).empty());
}

TEST(SfrRules, GroupTreeOrdersGroupsAndHangsBitsBelowTheirRegister) {
    Table t = Device();
    const std::vector<SfrNode> tree = BuildSfrTree(&t.table, SFR_SORT_NAME);
    // The timer rows are not adjacent: two timer groups. The nameless group of
    // the bit rows is dropped; the port group's order 0 puts it first.
    ASSERT_EQ(Names(tree), (std::vector<std::string>{"Port", "Core", "Timer", "Timer"}));
    EXPECT_EQ(Names(tree[1].children), (std::vector<std::string>{"acc", "B", "PSW"}));
    // A group of an equal order goes before the one already there.
    EXPECT_EQ(Names(tree[2].children), (std::vector<std::string>{"TL0"}));
    EXPECT_EQ(Names(tree[3].children), (std::vector<std::string>{"TH0"}));
    // The bits find their parent by byte address: both carry 0x90, the address of P1, which is the
    // only register of the first group.
    ASSERT_EQ(Names(tree[0].children[0].children), (std::vector<std::string>{"P1.0", "P1.1"}));
    EXPECT_EQ(tree[0].children[0].children[1].bit, 1);
    // The row is the index in the unsorted table, not the place in the tree: P1.1 is the ninth
    // row, hence 8.
    EXPECT_EQ(tree[0].children[0].children[1].row, 8);
    // CY hangs below PSW although its own group name is empty, as the match goes by byte address
    // 0xD0 and not by group.
    ASSERT_EQ(Names(tree[1].children[2].children), (std::vector<std::string>{"CY"}));

    const std::vector<SfrNode> byAddress = BuildSfrTree(&t.table, SFR_SORT_ADDRESS);
    // The sort mode reorders registers inside a group, while the groups keep their own order:
    // index 1 is still Core.
    EXPECT_EQ(Names(byAddress[1].children), (std::vector<std::string>{"PSW", "acc", "B"}));
}

// The table as the driver sends it: the bit rows first (group index -1),
// each naming its register's group, then the registers group by group. The
// bit rows form no group of their own, not even between two register rows
// of one group; each group shows once, with its registers.
TEST(SfrRules, BitRowsNamingAGroupFormNoGroupNode) {
    // ET0 belongs to byte address 0xA8, which no register row here has. It stands between ACC and
    // PSW so that a bit row naming Timer would split Core in two if bit rows took part in
    // grouping.
    Table t({
        Row("Core", "CY", 0xD7, 1, -1, 0xD0, 7),
        Row("Timer", "TF0", 0x8D, 1, -1, 0x88, 5),
        Row("Core", "P", 0xD0, 1, -1, 0xD0, 0),
        Row("Timer", "TR0", 0x8C, 1, -1, 0x88, 4),
        Row("Core", "ACC", 0xE0, 3, 0),
        Row("Timer", "ET0", 0xA9, 1, -1, 0xA8, 1),
        Row("Core", "PSW", 0xD0, 3, 0),
        Row("Timer", "TCON", 0x88, 3, 1),
        Row("Timer", "TL0", 0x8A, 3, 1),
    });
    for (int sortMode : {SFR_SORT_NAME, SFR_SORT_ADDRESS}) {
        SCOPED_TRACE(sortMode);
        const std::vector<SfrNode> tree = BuildSfrTree(&t.table, sortMode);
        ASSERT_EQ(Names(tree), (std::vector<std::string>{"Core", "Timer"}));
        // The order numbers come from the register rows; the -1 of the bit rows that precede them
        // must not leak into a group.
        EXPECT_EQ(tree[0].order, 0);
        EXPECT_EQ(tree[1].order, 1);
        for (const SfrNode& group : tree)
            EXPECT_FALSE(group.children.empty()) << group.name;
        // By name ACC precedes PSW, so PSW is at 1; by address 0xD0 precedes 0xE0, so it is at 0.
        const SfrNode& psw = tree[0].children[sortMode == SFR_SORT_NAME ? 1 : 0];
        ASSERT_EQ(psw.name, "PSW");
        // CY stays ahead of P in both modes although its address 0xD7 is above 0xD0, so the bits
        // are not rearranged by address.
        EXPECT_EQ(Names(psw.children), (std::vector<std::string>{"CY", "P"}));
        // TCON comes first either way: by name before TL0, and by address with 0x88 before 0x8A.
        const SfrNode& tcon = tree[1].children[0];
        ASSERT_EQ(tcon.name, "TCON");
        EXPECT_EQ(Names(tcon.children), (std::vector<std::string>{"TF0", "TR0"}));
    }
}

TEST(SfrRules, EmptyTableGivesEmptyTree) {
    Table empty({});
    EXPECT_TRUE(BuildSfrTree(&empty.table, SFR_SORT_NAME).empty());
    EXPECT_TRUE(BuildSfrTree(nullptr, SFR_SORT_NAME).empty());
    // The row pointer is null here, so a negative count has to end the build before any row is
    // touched.
    _SfrTable negative{};
    negative.nSfrViewCount = -3;
    EXPECT_TRUE(BuildSfrTree(&negative, SFR_SORT_NAME).empty());
}

TEST(SfrRules, GroupOrderInsertion) {
    std::vector<SfrNode> groups;
    // The list grows as b; b c; a b c; a b2 b c; a b2 b c z. With equal order 5 the later b2 lands
    // in front of b.
    for (auto [name, order] : {std::pair{"b", 5}, {"c", 7}, {"a", 1}, {"b2", 5}, {"z", 9}}) {
        SfrNode g;
        g.name = name;
        g.order = order;
        InsertSfrGroup(groups, g);
    }
    EXPECT_EQ(Names(groups), (std::vector<std::string>{"a", "b2", "b", "c", "z"}));
}

TEST(SfrRules, NodesReachRowsOnlyThroughTheCurrentTable) {
    Table t = Device();
    const std::vector<SfrNode> tree = BuildSfrTree(&t.table, SFR_SORT_NAME);
    // This is row 8 of the nine-row table. It is kept as a plain number and then used against a
    // table with one row.
    const int bitRow = tree[0].children[0].children[1].row;
    Table smaller({Row("Core", "ACC", 0xE0, 3, 1)});
    // Both ends of the range are checked: 8 is past the count of 1, and -1 is below the first row.
    EXPECT_EQ(SfrRowAt(&smaller.table, bitRow), nullptr);
    EXPECT_EQ(SfrRowAt(&smaller.table, -1), nullptr);
    EXPECT_STREQ(SfrRowAt(&smaller.table, 0)->szName, "ACC");
}

TEST(SfrRules, NamesFillingTheWholeFieldStayInside) {
    _SfrViewItem row = Row("G", "", 0x80, 3, 0);
    // Filling every byte leaves no terminating zero, so the name's length has to be bounded by the
    // field size, not found by a string scan alone.
    std::memset(row.szName, 'N', sizeof row.szName);
    std::memset(row.szGroup, 'G', sizeof row.szGroup);
    Table t({row});
    const std::vector<SfrNode> tree = BuildSfrTree(&t.table, SFR_SORT_NAME);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].name, std::string(32, 'G'));
    EXPECT_EQ(tree[0].children[0].name, std::string(16, 'N'));
}

// A driver answering Read_SFR from a register image; unreadable addresses
// report failure through the valid flag.
struct FakeDriver {
    // Bits have a map of their own because P1 and P1.0 share address 0x90 and would collide in
    // one.
    std::map<unsigned, std::uint8_t> image; // byte registers
    std::map<unsigned, std::uint8_t> bits;  // bit registers
    // Returned by reads only; a write answers 1 whatever this holds.
    long result = 1;
    // Copies of the blocks as they arrived. Their data pointers belong to the caller and may be
    // stale later, so tests look at the plain fields, and written bytes are saved separately.
    std::vector<_DriverCallBlock> calls;
    std::vector<std::string> names;
    std::vector<std::uint8_t> written;
    // The callback captures this, so the driver must outlive it. Each callback works on the same
    // maps and logs.
    SfrDriverCall Call() {
        return [this](const char* name, _DriverCallBlock& block) -> long {
            calls.push_back(block);
            names.push_back(name);
            // Writes leave before the valid flag is touched, because their block carries a null
            // pValid.
            if (std::strcmp(name, "Write_SFR") == 0) {
                written.push_back(block.pData[0]);
                return 1;
            }
            const auto& values = block.nType == 1 ? bits : image;
            auto it = values.find(block.nAddress);
            // An unknown address leaves data and flag as the caller set them and still returns
            // result, so the caller must clear the flag beforehand.
            if (it != values.end()) {
                block.pData[0] = it->second;
                block.pValid[0] = 1;
            }
            return result;
        };
    }
};

TEST(SfrRules, ReadingGivesTextsAndBitImages) {
    FakeDriver driver;
    driver.image = {{0xE0, 0xA5}};
    driver.bits = {{0xD7, 1}};
    const _SfrViewItem acc = Row("Core", "ACC", 0xE0, 3, 1);
    const _SfrViewItem missing = Row("Core", "B", 0xF0, 3, 1);
    const _SfrViewItem cy = Row("", "CY", 0xD7, 1, -1, 0xD0, 7);

    const SfrReading a = ReadSfrRow(acc, driver.Call());
    ASSERT_EQ(driver.calls.size(), 1u);
    EXPECT_EQ(driver.names[0], "Read_SFR");
    EXPECT_EQ(driver.calls[0].nCount, 1u);
    EXPECT_EQ(driver.calls[0].nAddress, 0xE0u);
    EXPECT_EQ(driver.calls[0].nType, 3u);
    // The second argument differs: the list functions take a width in bytes, the tree function a
    // type code. So 1 means a one-byte row here but a bit in the tree.
    EXPECT_EQ(SfrListValueText(a, 1), "A5");
    EXPECT_EQ(SfrTreeValueText(a, 3), "A5");
    // Column j shows bit 7 - j, with image 3 for a set bit and 2 for a clear one.
    const int expected[8] = {3, 2, 3, 2, 2, 3, 2, 3}; // 1010 0101, bit 7 first
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(SfrListBitImage(a, 1, j), expected[j]) << "column " << j;

    const SfrReading b = ReadSfrRow(missing, driver.Call());
    EXPECT_FALSE(b.counts);
    EXPECT_EQ(SfrListValueText(b, 1), "??");
    EXPECT_EQ(SfrTreeValueText(b, 3), "??");
    // The placeholder is as wide as the value: one mark for a bit, two for a byte.
    EXPECT_EQ(SfrTreeValueText(b, 1), "?");
    EXPECT_EQ(SfrListBitImage(b, 1, 0), SFR_IMAGE_UNKNOWN);

    EXPECT_EQ(SfrTreeValueText(ReadSfrRow(cy, driver.Call()), 1), "1");
    // Types 0 and 5 give no text in the tree even though the reading itself succeeded.
    EXPECT_EQ(SfrTreeValueText(a, 0), "");
    EXPECT_EQ(SfrTreeValueText(a, 5), "");

    // A failed export does not count even when the flag was set.
    driver.result = 0;
    EXPECT_FALSE(ReadSfrRow(acc, driver.Call()).counts);
    // A row of another width never shows a byte in the flat list.
    EXPECT_EQ(SfrListValueText(a, 2), "??");
    EXPECT_EQ(SfrListBitImage(a, 2, 0), SFR_IMAGE_UNKNOWN);
}

TEST(SfrRules, ValueWidths) {
    // Indexed by type code. Codes 0, 10 and 11 have no width, and neither does a negative code.
    const int widths[] = {0, 1, 1, 1, 2, 2, 4, 4, 4, 8, 0, 0};
    for (int code = 0; code < 12; ++code)
        EXPECT_EQ(SfrValueWidth(code), widths[code]) << "code " << code;
    EXPECT_EQ(SfrValueWidth(-1), 0);
}

TEST(SfrRules, ChangedMarks) {
    SfrNode node;
    UpdateSfrNodeValue(node, "12"); // first value after a rebuild
    EXPECT_FALSE(node.changed);
    UpdateSfrNodeValue(node, "13");
    EXPECT_TRUE(node.changed);
    EXPECT_EQ(node.value, "13");
    // A mark lasts for one update: the same value again clears it.
    UpdateSfrNodeValue(node, "13");
    EXPECT_FALSE(node.changed);
    node.value = "ab";
    UpdateSfrNodeValue(node, "AB"); // case does not count as a change
    EXPECT_FALSE(node.changed);
    // Losing a readable value counts as a change too.
    UpdateSfrNodeValue(node, "??");
    EXPECT_TRUE(node.changed);
}

TEST(SfrRules, StepCommands) {
    // Steps start from the displayed text. Bytes wrap at eight bits, FF to 00 and back; for a bit,
    // increase and decrease both toggle. Unknown or empty text gives nothing, even for Zero, and
    // so does type 2.
    const struct {
        int type;
        const char* text;
        SfrStep step;
        int written; // -1: nothing
    } cases[] = {
        {3, "FF", SfrStep::Increase, 0x00}, {3, "00", SfrStep::Decrease, 0xFF},
        {3, "7f", SfrStep::Increase, 0x80}, {3, "12", SfrStep::Zero, 0x00},
        {1, "1", SfrStep::Zero, 0},         {1, "1", SfrStep::Increase, 0},
        {1, "0", SfrStep::Increase, 1},     {1, "0", SfrStep::Decrease, 1},
        {1, "1", SfrStep::Decrease, 0},     {3, "??", SfrStep::Increase, -1},
        {1, "?", SfrStep::Zero, -1},        {2, "12", SfrStep::Increase, -1},
        {3, "", SfrStep::Zero, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " text " << c.text);
        const auto value = SfrStepValue(c.type, c.text, c.step);
        if (c.written < 0)
            EXPECT_FALSE(value.has_value());
        else
            EXPECT_EQ(value, std::optional<std::uint8_t>(std::uint8_t(c.written)));
    }
}

TEST(SfrRules, EditsAndDropDowns) {
    EXPECT_EQ(SfrEditValue(3, "7f", "A5"), std::optional<std::uint8_t>(0x7F));
    // A leading blank is skipped, so a single digit in a two-place field still parses.
    EXPECT_EQ(SfrEditValue(3, " 3", "A5"), std::optional<std::uint8_t>(0x03));
    EXPECT_EQ(SfrEditValue(3, "a5", "A5"), std::nullopt); // unchanged
    EXPECT_EQ(SfrEditValue(1, "1", "0"), std::nullopt);   // only byte registers
    EXPECT_EQ(SfrEditValue(3, "G1", "A5"), std::nullopt);
    EXPECT_EQ(SfrEditValue(3, "", "A5"), std::nullopt);
    EXPECT_EQ(SfrEditValue(3, "123", "A5"), std::optional<std::uint8_t>(0x12)); // two digits at most

    EXPECT_EQ(SfrComboValue("1", "0"), std::optional<std::uint8_t>(1));
    EXPECT_EQ(SfrComboValue("0", "1"), std::optional<std::uint8_t>(0));
    EXPECT_EQ(SfrComboValue("1", "1"), std::nullopt);
    EXPECT_EQ(SfrComboValue("x", "1"), std::nullopt);
    // Text longer than one character is accepted here, and an unreadable current value does not
    // block the choice, unlike in the step commands.
    EXPECT_EQ(SfrComboValue("100", "?"), std::optional<std::uint8_t>(1));
}

TEST(SfrRules, WritesOneByteThroughTheDriver) {
    FakeDriver driver;
    const _SfrViewItem acc = Row("Core", "ACC", 0xE0, 3, 1);
    EXPECT_TRUE(WriteSfrByte(acc, 0x42, driver.Call()));
    ASSERT_EQ(driver.calls.size(), 1u);
    EXPECT_EQ(driver.names[0], "Write_SFR");
    EXPECT_EQ(driver.calls[0].nCount, 1u);
    EXPECT_EQ(driver.calls[0].nAddress, 0xE0u);
    // A write passes no valid flag, so a driver must not set one.
    EXPECT_EQ(driver.calls[0].pValid, nullptr);
    EXPECT_EQ(driver.written, (std::vector<std::uint8_t>{0x42}));
    // An empty callback makes the write report failure instead of being called.
    EXPECT_FALSE(WriteSfrByte(acc, 1, SfrDriverCall{}));
}

TEST(SfrRules, RefreshingTheListAndTheTree) {
    Table t = Device();
    FakeDriver driver;
    driver.image = {{0xE0, 0x12}, {0xD0, 0x80}, {0x90, 0xFF}, {0x8A, 0}, {0x8C, 0}};
    // Only P1.1 answers. P1.0 stays unreadable even though P1 itself reads FF, because a bit's
    // value comes from its own read and not from the register's byte.
    driver.bits = {{0x91, 1}};
    std::vector<SfrNode> list = BuildSfrList(&t.table, SFR_SORT_NAME);
    RefreshSfrList(list, &t.table, driver.Call());
    // acc, B, P1, PSW, TH0, TL0; B cannot be read.
    EXPECT_EQ(list[0].value, "12");
    EXPECT_FALSE(list[0].changed);
    EXPECT_EQ(list[0].edit, SfrEdit::Hex);
    EXPECT_EQ(list[0].editDigits, 2);
    // PSW holds 0x80, so only the first column, bit 7, is set.
    EXPECT_EQ(list[3].images[0], SFR_IMAGE_BIT_SET);
    EXPECT_EQ(list[3].images[1], SFR_IMAGE_BIT_CLEAR);
    EXPECT_EQ(list[1].value, "??");
    EXPECT_EQ(list[1].edit, SfrEdit::None);
    EXPECT_EQ(list[1].images[7], SFR_IMAGE_UNKNOWN);

    // The fake reads its map at call time, so the next refresh sees the new value and marks just
    // the register that changed.
    driver.image[0xE0] = 0x13;
    RefreshSfrList(list, &t.table, driver.Call());
    EXPECT_EQ(list[0].value, "13");
    EXPECT_TRUE(list[0].changed);
    EXPECT_FALSE(list[2].changed);

    std::vector<SfrNode> tree = BuildSfrTree(&t.table, SFR_SORT_NAME);
    RefreshSfrTree(tree, &t.table, driver.Call());
    const SfrNode& p1 = tree[0].children[0];
    EXPECT_EQ(p1.value, "FF");
    EXPECT_EQ(p1.edit, SfrEdit::Hex);
    EXPECT_EQ(p1.editDigits, 2);
    EXPECT_EQ(p1.children[0].value, "?"); // P1.0 cannot be read
    EXPECT_EQ(p1.children[1].value, "1");
    EXPECT_EQ(p1.children[1].edit, SfrEdit::Combo);

    // The main program replaced the table with a smaller one before the rebuild:
    // nodes whose rows are gone show as unreadable instead of reading old memory.
    Table smaller({Row("Core", "ACC", 0xE0, 3, 1)});
    // TL0, the last list entry, came from row 4, which a table of one row no longer has.
    RefreshSfrList(list, &smaller.table, driver.Call());
    EXPECT_EQ(list[5].value, "??");
    EXPECT_EQ(list[5].edit, SfrEdit::None);
    RefreshSfrTree(tree, &smaller.table, driver.Call());
    // This bit showed "1" before. With its row gone its type is unknown too, so it gets the
    // two-mark placeholder instead of the single one for a bit.
    EXPECT_EQ(tree[0].children[0].children[1].value, "??");
}

TEST(SfrRules, CommandAvailability) {
    const struct {
        int command, mode;
        // Expanding needs items and a collapsed tree, shrinking needs items and an expanded one.
        // The display mode command works without items.
        bool items, collapsed;
        int sort;
        bool enabled, checked;
    } cases[] = {
        {ID_SFR_INCREASE, SFR_MODE_LIST, true, false, 0, true, false},
        {ID_SFR_ZERO, SFR_MODE_TREE, false, false, 0, false, false},
        {ID_DEBUG_ADD_WATCH, SFR_MODE_LIST, false, false, 0, false, false},
        {ID_DEBUG_ADD_WATCH, SFR_MODE_TREE, true, false, 0, true, false},
        {ID_SFR_DISPLAY_LIST, SFR_MODE_LIST, false, false, 0, true, true},
        {ID_SFR_DISPLAY_LIST, SFR_MODE_TREE, true, false, 0, true, false},
        {ID_SFR_EXPAND_ALL, SFR_MODE_TREE, true, true, 0, true, false},
        {ID_SFR_EXPAND_ALL, SFR_MODE_TREE, true, false, 0, false, false},
        {ID_SFR_EXPAND_ALL, SFR_MODE_TREE, false, true, 0, false, false},
        {ID_SFR_SHRINK_ALL, SFR_MODE_TREE, true, false, 0, true, false},
        {ID_SFR_SHRINK_ALL, SFR_MODE_TREE, true, true, 0, false, false},
        {ID_SFR_TAXIS_LETTER, SFR_MODE_LIST, true, false, SFR_SORT_NAME, true, true},
        {ID_SFR_TAXIS_ADDR, SFR_MODE_LIST, true, false, SFR_SORT_NAME, true, false},
        {ID_SFR_TAXIS_ADDR, SFR_MODE_LIST, true, false, SFR_SORT_ADDRESS, true, true},
        {12345, SFR_MODE_LIST, true, false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " mode " << c.mode);
        // An unknown command, such as 12345, comes back neither enabled nor checked.
        const SfrCommandState state = SfrCommandUpdate(c.command, c.mode, c.items, c.collapsed, c.sort);
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.checked, c.checked);
    }
}

} // namespace
