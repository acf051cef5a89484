// The watch list without a window, on the real evaluator over the stand-in
// target: the prompt row, adding, moving and deleting rows, the commits of
// the in-place editors, children, the local-variable mode, and the commands'
// states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi/SharedBuffers.h"
#include "panes/WatchList.h"
#include "panes/WatchTexts.h"
#include "panes/tests/WatchTarget.h"
#include "project/CalcExpress.h"

namespace kiv::test {
namespace {

using V = std::vector<std::string>;

// The view as the grid is one: a selection that a change keeps while the
// row is still there, and a count of the changes and repaints.
class ListView : public WatchListHost {
  public:
    ListView(GLOBALDATA& g, const CGridNodeItems& rows) : g_(g), rows_(rows) {}
    void Calc(std::uintptr_t operation, void* argument) override {
        ops.push_back(operation < 10 ? int(operation) : -1);
        if (operation == CALC_INFO_WINDOW) memoryPaths.push_back(static_cast<const char*>(argument));
        CalcExpressDispatch(&g_, WPARAM(operation), reinterpret_cast<LPARAM>(argument));
    }
    int DisplayOption() const override { return g_.pWindowOption->View_Value_Display; }
    CGridNodeItem* SelectedRow() const override {
        return ContainsRow(rows_, selected_) ? const_cast<CGridNodeItem*>(selected_) : nullptr;
    }
    void SelectRow(const CGridNodeItem* row) override { selected_ = row; }
    void BeginChange() override { ++depth; }
    void EndChange() override {
        EXPECT_GT(depth, 0);
        --depth;
    }
    void Repaint() override { ++repaints; }

    std::vector<int> ops;
    std::vector<std::string> memoryPaths;
    int depth = 0, repaints = 0;

  private:
    GLOBALDATA& g_;
    const CGridNodeItems& rows_;
    const CGridNodeItem* selected_ = nullptr;
};

class WatchListTest : public ::testing::Test, protected WatchTarget {
  protected:
    void SetUp() override {
        ASSERT_EQ(AllocateSharedBuffers(g), 1);
        ASSERT_NO_FATAL_FAILURE(Load(g));
        list.AddPromptRow();
    }
    void TearDown() override {
        EXPECT_EQ(view.depth, 0);
        FreeSharedBuffers(g);
    }

    CGridNodeItem* Row(int index) const { return FindVisibleRow(rows, index); }
    std::string Value(int index) const { return Row(index) ? Row(index)->Cell(1).strText : "<none>"; }
    V Names() const {
        V out;
        for (int i = 0; CGridNodeItem* row = Row(i); ++i)
            out.push_back(row->m_bPrompt ? "<prompt>" : row->m_strName);
        return out;
    }
    int Selected() const { return VisibleIndexIn(rows, view.SelectedRow()); }
    void Select(int index) { view.SelectRow(Row(index)); }
    void Add(std::initializer_list<const char*> expressions) {
        for (const char* e : expressions)
            ASSERT_TRUE(list.AddExpression(e, -1)) << e;
    }
    void Expand(CGridNodeItem* row) {
        row->m_nFlags = (row->m_nFlags & ~std::uint32_t(GRID_ROW_COLLAPSED)) | GRID_ROW_EXPANDED;
        list.BuildChildren(row);
    }

    GLOBALDATA g{};
    CGridNodeItems rows;
    ListView view{g, rows};
    WatchList list{rows, view};
};

TEST_F(WatchListTest, ThePromptRowTurnsIntoAWatchRowAndComesBack) {
    ASSERT_EQ(Names(), V{"<prompt>"});
    EXPECT_EQ(Row(0)->m_strName, list.PromptText());
    Select(0);
    list.CommitName("counter");
    ASSERT_EQ(Names(), (V{"counter", "<prompt>"}));
    EXPECT_EQ(Value(0), "1234"); // unsigned int: hexadecimal by type
    EXPECT_EQ(Row(0)->Cell(3).strText, "data:0030, unsigned int");
    EXPECT_EQ(Row(0)->Cell(0).nFlags, GRID_CELL_NAME_EDIT);
    EXPECT_EQ(Row(0)->Cell(1).nFlags, GRID_CELL_VALUE_EDIT);
    EXPECT_EQ(Row(0)->Cell(2).nFlags, GRID_CELL_ICON | GRID_CELL_COMBO);
    EXPECT_EQ(Selected(), 0);

    // An expression the evaluator rejects keeps its row with the error text and no value edit.
    Select(1);
    list.CommitName("nosuch");
    EXPECT_EQ(Names(), (V{"counter", "nosuch", "<prompt>"}));
    EXPECT_EQ(Value(1), WatchErrorText(52066));
    EXPECT_EQ(Row(1)->Cell(1).nFlags, 0u);
    // The same text in another case commits nothing.
    view.ops.clear();
    list.CommitName("NOSUCH");
    EXPECT_TRUE(view.ops.empty());
    // Emptying a row deletes it and selects the row now there; emptying the prompt keeps it.
    list.CommitName("");
    EXPECT_EQ(Names(), (V{"counter", "<prompt>"}));
    EXPECT_EQ(Selected(), 1);
    list.CommitName("");
    EXPECT_EQ(Names(), (V{"counter", "<prompt>"}));
    EXPECT_TRUE(Row(1)->m_bPrompt);
    // Deleting refuses the prompt row; inserting puts a fresh row above the selection.
    list.DeleteRowAt(1);
    EXPECT_EQ(Names(), (V{"counter", "<prompt>"}));
    Select(0);
    CGridNodeItem* fresh = list.InsertRow();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Row(0), fresh);
    EXPECT_EQ(Selected(), 0);
    EXPECT_FALSE(fresh->m_bPrompt);
    list.DeleteRowAt(0);
    EXPECT_EQ(Names(), (V{"counter", "<prompt>"}));
}

TEST_F(WatchListTest, RowsMoveWithTheirChildrenButNeverBelowThePromptRow) {
    Add({"counter", "rec", "ch"});
    Expand(Row(1));
    ASSERT_EQ(Names(), (V{"counter", "rec", "a", "b", "arr", "ch", "<prompt>"}));
    struct Case {
        int selected;
        bool up;
        V names;
        int selectedAfter;
    } cases[] = {
        {5, false, {"counter", "rec", "a", "b", "arr", "ch", "<prompt>"}, 6}, // selects the prompt
        {1, true, {"rec", "a", "b", "arr", "counter", "ch", "<prompt>"}, 0},  // with its children
        {0, false, {"counter", "rec", "a", "b", "arr", "ch", "<prompt>"}, 1},
        {2, true, {"counter", "rec", "a", "b", "arr", "ch", "<prompt>"}, 2}, // a child stays
        {6, true, {"counter", "rec", "a", "b", "arr", "ch", "<prompt>"}, 5}, // the prompt selects above
        {0, true, {"counter", "rec", "a", "b", "arr", "ch", "<prompt>"}, 0}, // the first stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        Select(c.selected);
        c.up ? list.MoveRowUp() : list.MoveRowDown();
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(Selected(), c.selectedAfter);
    }
    // Dragged rows: a move to nowhere lands above the prompt, a copy to the prompt too.
    list.MoveRow(0, -1);
    EXPECT_EQ(Names(), (V{"rec", "a", "b", "arr", "ch", "counter", "<prompt>"}));
    list.MoveRow(4, list.PromptIndex());
    EXPECT_EQ(Names(), (V{"rec", "a", "b", "arr", "counter", "ch", "<prompt>"}));
    ASSERT_TRUE(list.CopyRow(0, 6));
    EXPECT_EQ(Names(), (V{"rec", "a", "b", "arr", "counter", "ch", "rec", "a", "b", "arr", "<prompt>"}));
    EXPECT_EQ(Row(7)->m_pParent, Row(6)); // the copy's children are its own
    EXPECT_FALSE(list.CopyRow(99, 0));
}

TEST_F(WatchListTest, TheCommandsFollowTheSelection) {
    Add({"counter", "rec"});
    Expand(Row(1));
    // counter, rec, a, b, arr, <prompt>
    struct Case {
        int selected;
        bool remove, up, down;
    } cases[] = {
        {-1, false, false, false}, {0, true, false, true},   {1, true, true, true},
        {2, true, false, false},   {5, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        EXPECT_EQ(list.CanDelete(Row(c.selected)), c.remove);
        EXPECT_EQ(list.CanMoveUp(c.selected), c.up);
        EXPECT_EQ(list.CanMoveDown(c.selected), c.down);
    }
    list.SetLocalMode(true);
    EXPECT_FALSE(list.CanDelete(Row(0)));
    EXPECT_FALSE(list.CanMoveDown(0));
}

TEST_F(WatchListTest, EditedValuesAreWrittenReadBackAndMarked) {
    // The debug table's second float code takes a decimal number as a float too.
    symparse.AddVariable(Var("fl2", WATCH_TYPE_FLOAT_ALT, 2, 0x74, 4, 0));
    Add({"counter", "fl", "fl2"});
    struct Case {
        int index;
        std::string typed;
        std::string shown;
        bool changed;
    } cases[] = {
        {0, "55", "0055", true},     // hexadecimal by the row's format
        {0, "0055", "0055", false},  // the same text: nothing committed
        {0, "1Q", "0055", false},    // no constant: nothing written
        {1, "3", "3.000000", true},  // decimal float: "3" reads as 3.
        {1, "3H", "0.000000", true}, // no point added: the bit pattern 3
        {2, "2", "2.000000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Row(c.index)->m_bChanged = 0;
        Select(c.index);
        list.CommitValue(c.typed);
        EXPECT_EQ(Value(c.index), c.shown);
        EXPECT_EQ(Row(c.index)->m_bChanged, c.changed ? 1 : 0);
    }
    EXPECT_EQ(mem[2][0x30], 0x00);
    EXPECT_EQ(mem[2][0x31], 0x55);
    // A format for the selected row, or for every row.
    Select(0);
    list.SetRowFormat(WATCH_FORMAT_DECIMAL);
    EXPECT_EQ(Value(0), "85");
    EXPECT_EQ(Row(0)->Cell(2).nImage, 1u);
    list.SetRowFormat(7); // no such format
    EXPECT_EQ(Value(0), "85");
    list.SetUnifiedFormat(WATCH_FORMAT_BINARY);
    EXPECT_EQ(Value(0), "0000000001010101");
    EXPECT_EQ(Row(2)->m_nFormat, WATCH_FORMAT_BINARY); // the prompt too, for rows typed later
}

TEST_F(WatchListTest, TheDisplayOptionFixesTheStartFormat) {
    struct Case {
        int option;
        const char* counter; // unsigned int 1234H
        const char* ch;      // char 41H
    } cases[] = {{WATCH_DISPLAY_BY_TYPE, "1234", "65"},
                 {WATCH_DISPLAY_HEX, "1234", "41"},
                 {WATCH_DISPLAY_DECIMAL, "4660", "65"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        g.pWindowOption->View_Value_Display = c.option;
        list.ClearAll();
        Add({"counter", "ch"});
        EXPECT_EQ(Value(0), c.counter);
        EXPECT_EQ(Value(1), c.ch);
    }
}

TEST_F(WatchListTest, ChildrenAreBuiltOnceAndArraysReadInBulk) {
    Add({"rec", "tbl", "big"});
    CGridNodeItem* rec = Row(0);
    ASSERT_TRUE(rec->HasChildren());
    view.ops.clear();
    Expand(rec);
    EXPECT_EQ(view.ops, (std::vector<int>{1, 2, 1, 2, 1, 2, 1}));
    ASSERT_EQ(rec->m_Children.size(), 3u);
    EXPECT_EQ(Value(1), "-2");
    EXPECT_EQ(Value(2), "258");
    // rec.arr: an array of one dimension comes in one dump.
    CGridNodeItem* arr = rec->m_Children[2].get();
    view.ops.clear();
    Expand(arr);
    EXPECT_EQ(view.ops, (std::vector<int>{1, 8}));
    ASSERT_EQ(arr->m_Children.size(), 3u);
    EXPECT_EQ(arr->m_Children[1]->m_strName, "[01]");
    EXPECT_EQ(arr->m_Children[2]->Cell(1).strText, "09");
    EXPECT_EQ(list.RowPath(arr->m_Children[1].get()), "rec.arr[01]");
    view.SelectRow(arr->m_Children[1].get());
    list.GotoMemory();
    EXPECT_EQ(view.memoryPaths, V{"rec.arr[01]"});
    // 3000 elements but the evaluator reads 4096 bytes: what lies beyond is unread.
    CGridNodeItem* big = rows[2].get();
    ASSERT_EQ(big->m_strName, "big");
    Expand(big);
    ASSERT_EQ(big->m_Children.size(), 3000u);
    EXPECT_EQ(big->m_Children[2047]->Cell(1).strText, "2047");
    EXPECT_EQ(big->m_Children[2048]->Cell(1).strText, "????");
    // A row the list never made is left alone.
    CGridNodeItem stranger;
    list.BuildChildren(&stranger);
    list.BuildChildren(nullptr);
    EXPECT_TRUE(stranger.m_Children.empty());
}

TEST_F(WatchListTest, RefreshMarksChangedValuesAndKeepsExpandedRows) {
    Add({"counter", "rec"});
    Expand(Row(1));
    mem[2][0x31] = 0x35;
    mem[1][0x100] = 0x05;
    const int repaints = view.repaints;
    list.RefreshValues();
    EXPECT_EQ(view.repaints, repaints + 1);
    EXPECT_EQ(Value(0), "1235");
    EXPECT_EQ(Row(0)->m_bChanged, 1);
    EXPECT_EQ(Value(2), "5");
    EXPECT_EQ(Row(2)->m_bChanged, 1);
    EXPECT_EQ(Row(3)->m_bChanged, 0);
    list.RefreshValues();
    EXPECT_EQ(Row(0)->m_bChanged, 0);
    EXPECT_TRUE(Row(1)->IsExpanded());
}

TEST_F(WatchListTest, TheExpressionListSurvivesACleanedPane) {
    // Long, broken and empty texts from the watch file: the empty one is no row.
    const std::string longText(5000, 'x');
    const std::string broken = "\xff\x81\x30\xfe";
    list.LoadList({"counter", longText, broken, "", "tbl[2]"});
    EXPECT_EQ(Names(), (V{"counter", longText, broken, "tbl[2]", "<prompt>"}));
    EXPECT_EQ(Value(3), "1002");
    std::vector<std::string> saved{"stale"};
    list.SaveList(saved);
    EXPECT_EQ(saved, (V{"counter", longText, broken, "tbl[2]"}));
    // After the project closes the pane has no prompt row, but an added expression is saved.
    list.CleanList();
    EXPECT_TRUE(rows.empty());
    Add({"ch"});
    list.SaveList(saved);
    EXPECT_EQ(saved, V{"ch"});
    list.ClearAll();
    EXPECT_EQ(Names(), V{"<prompt>"});
}

TEST_F(WatchListTest, TheLocalVariableModeKeepsRowsByName) {
    list.SetLocalMode(true);
    EXPECT_TRUE(rows.empty()); // no prompt row
    list.RefreshValues();
    ASSERT_EQ(Names(), (V{"counter", "rec", "tbl", "fl", "ch", "big"}));
    EXPECT_EQ(Row(0)->Cell(0).nFlags, 0u); // names are not edited
    EXPECT_EQ(Row(0)->Cell(1).nFlags, GRID_CELL_VALUE_EDIT);
    CGridNodeItem* rec = Row(1);
    Expand(rec);
    mem[1][0x100] = 0x11;
    list.RefreshValues();
    EXPECT_EQ(Row(1), rec);
    EXPECT_EQ(rec->m_Children[0]->Cell(1).strText, "17");
    // Nothing is added, deleted, inserted or moved.
    EXPECT_FALSE(list.AddExpression("ch", -1));
    Select(0);
    list.DeleteRowAt(0);
    list.MoveRowDown();
    EXPECT_EQ(list.InsertRow(), nullptr);
    list.CommitName("other");
    list.ClearAll();
    EXPECT_EQ(Row(0)->m_strName, "counter");
    EXPECT_EQ(list.PromptRow(), nullptr);
    // A variable that is gone loses its row; leaving the mode brings the prompt back.
    symparse.Reset();
    symparse.AddVariable(Var("ch", 2, 2, 0x34, 1, 0));
    list.RefreshValues();
    EXPECT_EQ(Names(), V{"ch"});
    list.SetLocalMode(false);
    EXPECT_EQ(Names(), (V{"ch", "<prompt>"}));
}

} // namespace
} // namespace kiv::test
