// The watch grid against the real evaluator: the prompt row's life, the
// commit and Esc rules of the in-place editors, typing, expanding structures
// and arrays, moving rows, the watch-file list, the local-variable pane,
// the active watch pane, drops and the tooltip description.
#include <QClipboard>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "panes/DockBar.h"
#include "panes/WatchTexts.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/ui/MenuTable.h"
#include "panes/tests/WatchRig.h"

namespace kiv::test {
namespace {

using WatchGridTest = WatchRig;

// The prompt text as GBK bytes, with the quotation marks as part of it. Names lists the real
// prompt row as <prompt>, but a freshly inserted row bears the same text and appears as this
// string; that is how the two are told apart below.
const std::string kPrompt = "\"\xb5\xe3\xbb\xf7\xca\xe4\xc8\xeb\xb1\xed\xb4\xef\xca\xbd\"";

// Follows the last row through its changes. Column 0 holds the expression, 1 the value, 2 the
// display format and 3 the address and type.
TEST_F(WatchGridTest, PromptRowTurnsIntoAWatchRowAndComesBack) {
    CWatchGridCtrl grid;
    Make(grid);
    ASSERT_EQ(grid.GetItemCount(), 1);
    EXPECT_EQ(grid.FindRow(0)->m_strName, kPrompt);
    EXPECT_TRUE(grid.FindRow(0)->m_bPrompt);

    // Typing on an empty selection starts on the prompt row.
    Type(grid, "counter");
    // The prompt row itself becomes the watch row, and a new prompt row is put below it, so there
    // is again a place to type.
    ASSERT_EQ(Names(grid), (std::vector<std::string>{"counter", "<prompt>"}));
    const CGridNodeItem* row = grid.FindRow(0);
    EXPECT_EQ(Value(row), "1234"); // unsigned int: hexadecimal by type
    EXPECT_EQ(row->Cell(3).strText, "data:0030, unsigned int");
    EXPECT_EQ(row->Cell(2).nFlags, GRID_CELL_ICON | GRID_CELL_COMBO);
    // The format's number serves as its image: 0 is binary, 1 decimal, 2 hexadecimal.
    EXPECT_EQ(row->Cell(2).nImage, 2u);

    // An expression the evaluator rejects keeps its row with the error text.
    grid.SelectIndex(1);
    Type(grid, "nosuch");
    EXPECT_EQ(Names(grid), (std::vector<std::string>{"counter", "nosuch", "<prompt>"}));
    // The rejected expression stays in the list and its value cell shows the text of error 52066.
    // The cell's flags are 0, so there is no value to edit.
    EXPECT_EQ(Value(grid.FindRow(1)), WatchErrorText(52066));
    EXPECT_EQ(grid.FindRow(1)->Cell(1).nFlags, 0u);

    // Emptying a middle row deletes it; emptying the prompt restores it.
    grid.SelectIndex(1);
    grid.SetCurrentColumn(0);
    Key(&grid, Qt::Key_Return);
    ASSERT_TRUE(grid.EditBox()->isVisible());
    // Return on an existing row opens the editor with the present expression, so that it can be
    // corrected. On the prompt row it opens empty, as the check further down shows.
    EXPECT_EQ(grid.EditBox()->text(), QStringLiteral("nosuch"));
    grid.EditBox()->clear();
    Key(grid.EditBox(), Qt::Key_Return);
    EXPECT_EQ(Names(grid), (std::vector<std::string>{"counter", "<prompt>"}));
    grid.SelectIndex(1);
    Key(&grid, Qt::Key_Return);
    EXPECT_EQ(grid.EditBox()->text(), QString()); // the prompt text is not edited
    Key(grid.EditBox(), Qt::Key_Return);
    EXPECT_EQ(Names(grid), (std::vector<std::string>{"counter", "<prompt>"}));

    // Esc on a fresh row (Insert) takes it away; Esc on the prompt keeps it.
    grid.SelectIndex(0);
    Key(&grid, Qt::Key_Insert);
    ASSERT_TRUE(grid.EditBox()->isVisible());
    // Insert puts the new row above the selected one and opens its editor at once. Until something
    // is typed it carries the prompt text without being the prompt row.
    EXPECT_EQ(Names(grid), (std::vector<std::string>{kPrompt, "counter", "<prompt>"}));
    Key(grid.EditBox(), Qt::Key_Escape);
    // The row had not been given an expression yet, so cancelling removes it. On the real prompt
    // row the same key only closes the editor.
    EXPECT_EQ(Names(grid), (std::vector<std::string>{"counter", "<prompt>"}));
    grid.SelectIndex(1);
    Key(&grid, Qt::Key_Return);
    Key(grid.EditBox(), Qt::Key_Escape);
    EXPECT_EQ(Names(grid), (std::vector<std::string>{"counter", "<prompt>"}));
    // Delete refuses the prompt row.
    Key(&grid, Qt::Key_Delete);
    EXPECT_EQ(grid.GetItemCount(), 2);
}

// The value column opens for characters a number can begin with: F and 7 do, g does not. The
// expression column takes any printable character, and Ctrl+V there opens the editor with the
// clipboard's text. Ctrl+X is a shortcut and not text, and the format column has a list, so
// neither opens the edit box.
TEST_F(WatchGridTest, TypingOpensTheEditBoxOnlyWhereTheCellTakesTheCharacter) {
    CWatchGridCtrl grid;
    Make(grid);
    Type(grid, "counter");
    // The paste cases depend on this text, so it is set before the table is run.
    QApplication::clipboard()->setText(QStringLiteral("tbl"));
    struct Case {
        int column;
        QString text;
        Qt::KeyboardModifiers mods;
        int key;
        bool opens;
        QString editText;
    } cases[] = {
        {1, "g", Qt::NoModifier, 0, false, ""},
        {1, "F", Qt::NoModifier, 0, true, "F"},
        {1, "7", Qt::NoModifier, 0, true, "7"},
        {0, "1", Qt::NoModifier, 0, true, "1"},
        {0, "x", Qt::ControlModifier, Qt::Key_X, false, ""},
        {0, "", Qt::ControlModifier, Qt::Key_V, true, "tbl"},
        {1, "", Qt::ControlModifier, Qt::Key_V, false, ""},
        {2, "F", Qt::NoModifier, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in column " + std::to_string(c.column));
        grid.SelectIndex(0);
        grid.SetCurrentColumn(c.column);
        Key(&grid, c.key, c.mods, c.text);
        EXPECT_EQ(grid.EditBox()->isVisible(), c.opens);
        if (c.opens) {
            EXPECT_EQ(grid.EditBox()->text(), c.editText);
        }
        // Esc goes to the edit box even where it did not open. Each case must leave the grid
        // without an editor, or the next one would type into it.
        Key(grid.EditBox(), Qt::Key_Escape);
        EXPECT_FALSE(grid.IsEditing());
    }
    // Cancelling changed nothing.
    EXPECT_EQ(Names(grid), (std::vector<std::string>{"counter", "<prompt>"}));
    EXPECT_EQ(Value(grid.FindRow(0)), "1234");
}

// Typed text is converted according to the row's type and format, written to memory, read back and
// formatted again. The value shown is therefore what memory holds, not what was typed.
TEST_F(WatchGridTest, EditedValuesAreWrittenReadBackAndMarked) {
    CWatchGridCtrl grid;
    Make(grid);
    for (const char* e : {"counter", "fl"})
        ASSERT_TRUE(grid.AddExpression(e, -1));
    struct Case {
        int index;
        std::string typed;
        std::string shown; // after the commit
        bool changed;
    } cases[] = {
        {0, "55", "0055", true},     // hexadecimal by the row's format
        {0, "0055", "0055", false},  // the same text: nothing committed
        {1, "3", "3.000000", true},  // decimal float: "3" reads as 3.
        {1, "3H", "0.000000", true}, // no point added: the bit pattern 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CGridNodeItem* row = grid.FindRow(c.index);
        // The mark is cleared by hand so that its state after the commit comes from this commit
        // and not from an earlier case.
        row->m_bChanged = 0;
        grid.SelectIndex(c.index);
        grid.SetCurrentColumn(1);
        Key(&grid, Qt::Key_Return);
        ASSERT_TRUE(grid.EditBox()->isVisible());
        grid.EditBox()->selectAll();
        QTest::keyClicks(grid.EditBox(), QString::fromStdString(c.typed));
        Key(grid.EditBox(), Qt::Key_Return);
        // For the counter "55" means 0x55 and comes back as 0055. The float reads "3" as 3.0, but
        // "3H" as the bits 00000003, a number so small that six decimals show zero.
        EXPECT_EQ(Value(row), c.shown);
        EXPECT_EQ(row->m_bChanged, c.changed ? 1 : 0);
    }
    // The two bytes of the counter lie high byte first: 00 at 0x30 and 55 at 0x31.
    EXPECT_EQ(mem[2][0x30], 0x00);
    EXPECT_EQ(mem[2][0x31], 0x55);
    // Text that is no constant changes nothing.
    grid.SelectIndex(0);
    Key(&grid, Qt::Key_Return);
    grid.EditBox()->selectAll();
    QTest::keyClicks(grid.EditBox(), QStringLiteral("1Q"));
    // The edit box accepts the letters; it is the commit that finds no constant in "1Q". Memory
    // and the row both keep 0x55.
    Key(grid.EditBox(), Qt::Key_Return);
    EXPECT_EQ(mem[2][0x31], 0x55);
    EXPECT_EQ(Value(grid.FindRow(0)), "0055");

    // The format list: decimal for the counter.
    grid.SelectIndex(0);
    grid.SetCurrentColumn(2);
    Key(&grid, Qt::Key_Return);
    ASSERT_TRUE(grid.ComboBox()->isVisible());
    // The list opens on the row's present format, 2 for hexadecimal. Choosing 1 shows the same
    // 0x55 as decimal 85 and changes the icon to match.
    EXPECT_EQ(grid.ComboBox()->currentIndex(), 2);
    grid.ComboBox()->setCurrentIndex(1);
    Key(grid.ComboBox(), Qt::Key_Return);
    EXPECT_FALSE(grid.ComboBox()->isVisible());
    EXPECT_EQ(Value(grid.FindRow(0)), "85");
    EXPECT_EQ(grid.FindRow(0)->Cell(2).nImage, 1u);
}

// ops records the operations the evaluator is asked for, in order. The checks count requests as
// well as values, since asking for each element of a large array singly would be slow.
TEST_F(WatchGridTest, ExpandingAskesForChildrenOnceAndReadsArraysInBulk) {
    CWatchGridCtrl grid;
    Make(grid);
    for (const char* e : {"rec", "tbl", "big"})
        ASSERT_TRUE(grid.AddExpression(e, -1));
    CGridNodeItem* rec = grid.FindRow(0);
    ASSERT_TRUE(rec->HasChildren());
    ops.clear();
    grid.Expand(rec);
    // Each of the three children takes a 1 and a 2; the last 1 has no 2 after it and ends the
    // series.
    EXPECT_EQ(ops, (std::vector<int>{1, 2, 1, 2, 1, 2, 1}));
    ASSERT_EQ(rec->m_Children.size(), 3u);
    EXPECT_EQ(Names(grid)[1], "a");
    EXPECT_EQ(Value(rec->m_Children[0].get()), "-2");
    EXPECT_EQ(Value(rec->m_Children[1].get()), "258");
    // Three top rows, three children and the prompt row make 7. Collapsed children are not
    // counted, so the number falls to 4 below, although the child rows still exist.
    EXPECT_EQ(grid.GetItemCount(), 3 + 3 + 1);
    // Collapsing and expanding again reads the values, builds nothing.
    grid.Collapse(rec);
    EXPECT_EQ(grid.GetItemCount(), 4);
    ops.clear();
    grid.Expand(rec);
    EXPECT_EQ(Count(1), 0);
    EXPECT_EQ(Count(2), 0);
    EXPECT_EQ(rec->m_Children.size(), 3u);

    // rec.arr: an array of one dimension comes in one dump.
    CGridNodeItem* arr = rec->m_Children[2].get();
    ops.clear();
    grid.Expand(arr);
    // One 1 and one 8 serve all three elements, where separate requests would need a pair for
    // each.
    EXPECT_EQ(ops, (std::vector<int>{1, 8}));
    ASSERT_EQ(arr->m_Children.size(), 3u);
    EXPECT_EQ(arr->m_Children[1]->m_strName, "[01]");
    EXPECT_EQ(Value(arr->m_Children[2].get()), "09");
    // The path is put together from the parent rows: a member is joined with a dot, an element's
    // name already has its brackets and follows directly. Ctrl+M passes the same path on.
    EXPECT_EQ(grid.RowPath(arr->m_Children[1].get()), "rec.arr[01]");
    grid.SelectRow(arr->m_Children[1].get());
    Key(&grid, Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(memoryPaths.size(), 1u);
    EXPECT_EQ(memoryPaths[0], "rec.arr[01]");

    // Counted from the end, because the expanded rows above have moved the later ones. The last
    // three rows are tbl, big and the prompt; after tbl is expanded the count is taken afresh for
    // big.
    CGridNodeItem* tbl = grid.FindRow(grid.GetItemCount() - 3);
    ASSERT_EQ(Name(tbl), "tbl");
    grid.Expand(tbl);
    ASSERT_EQ(tbl->m_Children.size(), 4u);
    EXPECT_EQ(Value(tbl->m_Children[3].get()), "1003");

    // 3000 elements but the evaluator reads 4096 bytes: what lies beyond is unread.
    CGridNodeItem* big = grid.FindRow(grid.GetItemCount() - 2);
    ASSERT_EQ(Name(big), "big");
    grid.Expand(big);
    ASSERT_EQ(big->m_Children.size(), 3000u);
    // An element has 2 bytes, so 4096 bytes hold 2048 of them. Element 2047 lies in the last two
    // bytes read, and 2048 is the first without data; it shows question marks instead of a made-up
    // zero.
    EXPECT_EQ(Value(big->m_Children[2047].get()), "2047");
    EXPECT_EQ(Value(big->m_Children[2048].get()), "????");
    EXPECT_EQ(Value(big->m_Children[2999].get()), "????");
}

// A row without children looks the same before and after its first expansion, so the grid has to
// remember that it has asked. Otherwise each reopening would send the request again.
TEST_F(WatchGridTest, TheFirstExpansionAsksForChildrenEvenWhenNoneCome) {
    struct Counting : CGridCtrl {
        int asked = 0;
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
            if (m == UM_ADD_WATCH) ++asked;
            // The message is passed on after counting, so the grid behaves as the base class does.
            return CGridCtrl::WindowProc(m, w, l);
        }
    } grid;
    ASSERT_TRUE(grid.Create(nullptr));
    grid.InsertColumn(0, "x", 100);
    // Rows are changed directly here, so the change is enclosed in BeginChange and EndChange. The
    // flags are set inside that pair, so the row is complete when the grid takes it up.
    grid.BeginChange();
    grid.Rows().push_back(std::make_unique<CGridNodeItem>());
    grid.Rows().back()->m_nFlags = GRID_ROW_EXPANDABLE | GRID_ROW_COLLAPSED;
    grid.EndChange();
    CGridNodeItem* row = grid.FindRow(0);
    grid.Toggle(row);
    // The three calls open, close and open the row. Only the first may ask, and the row ends up
    // open.
    grid.Toggle(row);
    grid.Toggle(row);
    EXPECT_EQ(grid.asked, 1);
    EXPECT_TRUE(row->IsExpanded());
}

TEST_F(WatchGridTest, RowsMoveButNeverBelowThePromptRow) {
    CWatchGridCtrl grid;
    Make(grid);
    for (const char* e : {"counter", "rec", "ch"})
        grid.AddExpression(e, -1);
    grid.Expand(grid.FindRow(1));
    using V = std::vector<std::string>;
    // The visible rows are numbered through, children included: rec is 1, its children are 2 to 4,
    // ch is 5 and the prompt 6. The indexes used below refer to this order.
    ASSERT_EQ(Names(grid), (V{"counter", "rec", "a", "b", "arr", "ch", "<prompt>"}));
    // The row just above the prompt moves nothing, it selects the prompt.
    grid.SelectIndex(5);
    Key(&grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(grid.GetSelectedIndex(), 6);
    EXPECT_EQ(Names(grid), (V{"counter", "rec", "a", "b", "arr", "ch", "<prompt>"}));
    // An expanded row moves with its children.
    grid.SelectIndex(1);
    Key(&grid, Qt::Key_Up, Qt::ShiftModifier);
    // Four rows change places with one: rec and its three children pass counter together. The
    // selection goes with the moved row, from 1 to 0.
    EXPECT_EQ(Names(grid), (V{"rec", "a", "b", "arr", "counter", "ch", "<prompt>"}));
    EXPECT_EQ(grid.GetSelectedIndex(), 0);
    Key(&grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Names(grid), (V{"counter", "rec", "a", "b", "arr", "ch", "<prompt>"}));
    EXPECT_EQ(grid.GetSelectedIndex(), 1);
    // Child rows and the prompt row stay where they are.
    grid.SelectIndex(2);
    Key(&grid, Qt::Key_Up, Qt::ShiftModifier);
    grid.SelectIndex(6);
    Key(&grid, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Names(grid), (V{"counter", "rec", "a", "b", "arr", "ch", "<prompt>"}));
    // The prompt row did not move, but Shift+Up on it still selected the row above, index 5.
    EXPECT_EQ(grid.GetSelectedIndex(), 5);

    // The menu's states follow the selection.
    grid.SelectIndex(6);
    std::unique_ptr<QMenu> menu(grid.BuildMenu());
    ASSERT_TRUE(menu);
    // A command that is not in the menu counts as disabled. Further down delete and move-up are
    // expected to be enabled, which shows that both are present.
    auto enabled = [&](UINT id) {
        for (QAction* a : menu->actions())
            if (kiv::ui::CommandOf(a) == id) return a->isEnabled();
        return false;
    };
    kiv::ui::UpdateMenu(menu.get(), &grid);
    EXPECT_FALSE(enabled(ID_WATCH_DELETE));
    EXPECT_FALSE(enabled(ID_WATCH_MOVE_UP));
    EXPECT_TRUE(enabled(ID_WATCH_CLEAR));
    grid.SelectIndex(1);
    // The menu is the same object as before; its states are those of the last UpdateMenu, so it
    // has to be asked again after the selection changes.
    kiv::ui::UpdateMenu(menu.get(), &grid);
    EXPECT_TRUE(enabled(ID_WATCH_DELETE));
    EXPECT_TRUE(enabled(ID_WATCH_MOVE_UP));
    EXPECT_TRUE(enabled(ID_WATCH_MOVE_DOWN));
}

// UM_WATCH_LIST works in both directions: with lParam 0 the grid takes the expressions from the
// vector, with 1 it writes its own into it.
TEST_F(WatchGridTest, TheWatchFileListSurvivesACleanedPane) {
    CWatchGridCtrl grid;
    Make(grid);
    const HWND h = grid.GetHwnd();
    std::vector<std::string> list{"counter", "rec.b", "tbl[2]"};
    SendMessage(h, UM_WATCH_LIST, reinterpret_cast<WPARAM>(&list), 0);
    EXPECT_EQ(Names(grid), (std::vector<std::string>{"counter", "rec.b", "tbl[2]", "<prompt>"}));
    EXPECT_EQ(Value(grid.FindRow(2)), "1002");
    std::vector<std::string> saved{"stale"};
    SendMessage(h, UM_WATCH_LIST, reinterpret_cast<WPARAM>(&saved), 1);
    // The old content "stale" is replaced, not added to, and the prompt row is left out.
    EXPECT_EQ(saved, list);

    // After the project closes the pane has no prompt row: typing does nothing,
    // but an expression added from elsewhere is a row that is saved.
    SendMessage(h, UM_CLEAN_WATCH_LIST, 0, 0);
    EXPECT_EQ(grid.GetItemCount(), 0);
    Key(&grid, 0, Qt::NoModifier, QStringLiteral("c"));
    EXPECT_FALSE(grid.EditBox()->isVisible());
    SendMessage(h, UM_ADD_WATCH_EXPRESSION, reinterpret_cast<WPARAM>("ch"), 0);
    SendMessage(h, UM_ADD_WATCH_EXPRESSION, reinterpret_cast<WPARAM>("counter"), 0);
    SendMessage(h, UM_WATCH_LIST, reinterpret_cast<WPARAM>(&saved), 1);
    // Without a prompt row there is no fixed last row to leave out. Both added rows have to be
    // saved, the last one too.
    EXPECT_EQ(saved, (std::vector<std::string>{"ch", "counter"}));
    grid.OnCmdMsg(ID_WATCH_CLEAR);
    // The clear command brings the prompt row back, whereas the message that cleans the pane
    // leaves it without any row.
    EXPECT_EQ(Names(grid), (std::vector<std::string>{"<prompt>"}));
}

TEST_F(WatchGridTest, DamagedInputFromOtherModules) {
    CWatchGridCtrl grid;
    Make(grid);
    const HWND h = grid.GetHwnd();
    // A very long expression, bytes that are no GBK text, and an empty one.
    const std::string longText(5000, 'x');
    const std::string broken = "\xff\x81\x30\xfe";
    std::vector<std::string> list{longText, broken, "", "counter"};
    // Loaded while a child row of an earlier list is selected.
    grid.AddExpression("rec", -1);
    grid.Expand(grid.FindRow(0));
    // Row 2 is a child of rec, and loading the list deletes it together with its parent. The
    // selection must not keep pointing to it.
    grid.SelectIndex(2);
    SendMessage(h, UM_WATCH_LIST, reinterpret_cast<WPARAM>(&list), 0);
    // Three rows and the prompt: the empty expression is skipped. That puts counter at index 2.
    EXPECT_EQ(grid.GetItemCount(), 4);
    EXPECT_EQ(Value(grid.FindRow(2)), "1234");
    SendMessage(h, UM_REFRESH_WATCH_VALUES, 0, 0);
    grid.resize(200, 120);
    // Painting the rows makes the grid convert and measure the long and the undecodable text,
    // which loading alone need not do.
    grid.grab();
    // Messages without their argument, and a row the grid never made.
    EXPECT_EQ(SendMessage(h, UM_WATCH_LIST, 0, 1), 1);
    EXPECT_EQ(SendMessage(h, UM_ADD_WATCH_EXPRESSION, 0, 0), 1);
    EXPECT_EQ(SendMessage(h, UM_FORMAT_WATCH_VALUE, 0, 0), 1);
    CGridNodeItem stranger;
    // The row belongs to no grid. The message is answered with 1 like the others, but no children
    // are added to it.
    EXPECT_EQ(SendMessage(h, UM_ADD_WATCH, reinterpret_cast<WPARAM>(&stranger), 0), 1);
    EXPECT_TRUE(stranger.m_Children.empty());
    std::vector<std::string> saved;
    SendMessage(h, UM_WATCH_LIST, reinterpret_cast<WPARAM>(&saved), 1);
    // The expressions come back byte for byte, so text that is no valid GBK must not be stored in
    // converted form.
    EXPECT_EQ(saved, (std::vector<std::string>{longText, broken, "counter"}));
}

TEST_F(WatchGridTest, RefreshMarksChangedValuesRed) {
    CWatchGridCtrl grid;
    Make(grid);
    SendMessage(grid.GetHwnd(), UM_ADD_WATCH_EXPRESSION, reinterpret_cast<WPARAM>("counter"), 0);
    SendMessage(grid.GetHwnd(), UM_ADD_WATCH_EXPRESSION, reinterpret_cast<WPARAM>("rec"), 0);
    grid.Expand(grid.FindRow(1));
    // This is the counter's low byte, so 0x1234 becomes 0x1235. The byte below is the whole of
    // rec.a, which goes from -2 to 5.
    mem[2][0x31] = 0x35;
    mem[1][0x100] = 0x05;
    SendMessage(grid.GetHwnd(), UM_REFRESH_WATCH_VALUES, 0, 0);
    EXPECT_EQ(Value(grid.FindRow(0)), "1235");
    EXPECT_EQ(grid.FindRow(0)->m_bChanged, 1);
    EXPECT_EQ(Value(grid.FindRow(2)), "5");
    EXPECT_EQ(grid.FindRow(2)->m_bChanged, 1);
    // rec.b was not touched, so it stays unmarked though its neighbour changed.
    EXPECT_EQ(grid.FindRow(3)->m_bChanged, 0);
    SendMessage(grid.GetHwnd(), UM_REFRESH_WATCH_VALUES, 0, 0);
    // The mark compares with the previous refresh only. As nothing changed in between, it goes out
    // again.
    EXPECT_EQ(grid.FindRow(0)->m_bChanged, 0);
    EXPECT_TRUE(grid.FindRow(1)->IsExpanded());
    // Without the file tree nothing is asked and the rows keep their values.
    g.pPaneTable->hWorkspace2Wnd = 0;
    mem[2][0x31] = 0x36;
    SendMessage(grid.GetHwnd(), UM_REFRESH_WATCH_VALUES, 0, 0);
    EXPECT_EQ(Value(grid.FindRow(0)), "1235");
}

TEST_F(WatchGridTest, LocalVariablePaneKeepsRowsByName) {
    CDockBarWatch pane(32465, QStringLiteral("变量窗口"));
    // The number is set before Create, as the view gets its prompt row, or none, when it is made.
    // With -1 the grid starts empty and takes its rows from the variables at each refresh.
    pane.SetWatchNumb(-1);
    ASSERT_TRUE(pane.Create());
    CWatchGridCtrl& grid = *pane.GetView();
    EXPECT_EQ(grid.GetItemCount(), 0);
    SendMessage(grid.GetHwnd(), UM_REFRESH_WATCH_VALUES, 0, 0);
    ASSERT_EQ(Names(grid), (std::vector<std::string>{"counter", "rec", "tbl", "fl", "ch", "big"}));
    EXPECT_EQ(grid.FindRow(0)->Cell(0).nFlags, 0u); // names are not edited
    EXPECT_EQ(grid.FindRow(0)->Cell(1).nFlags, GRID_CELL_VALUE_EDIT);
    CGridNodeItem* rec = grid.FindRow(1);
    grid.Expand(rec);
    mem[1][0x100] = 0x11;
    SendMessage(grid.GetHwnd(), UM_REFRESH_WATCH_VALUES, 0, 0);
    // The same row object is still there after the refresh. Rows are matched by name, which is
    // what keeps rec expanded and lets its child show the new 0x11 as 17.
    EXPECT_EQ(grid.FindRow(1), rec);
    EXPECT_TRUE(rec->IsExpanded());
    EXPECT_EQ(Value(rec->m_Children[0].get()), "17");
    // Nothing is added, deleted or moved in this pane.
    SendMessage(grid.GetHwnd(), UM_ADD_WATCH_EXPRESSION, reinterpret_cast<WPARAM>("ch"), 0);
    grid.SelectIndex(0);
    Key(&grid, Qt::Key_Delete);
    Key(&grid, Qt::Key_Down, Qt::ShiftModifier);
    Key(&grid, Qt::Key_Insert);
    // Six variables and the three children of rec. The message, Delete, the move and Insert have
    // all left them alone.
    EXPECT_EQ(grid.GetItemCount(), 6 + 3);
    EXPECT_EQ(Name(grid.FindRow(0)), "counter");
    // A variable that is gone loses its row.
    symparse.Reset();
    symparse.AddVariable(Var("ch", 2, 2, 0x34, 1, 0));
    SendMessage(grid.GetHwnd(), UM_REFRESH_WATCH_VALUES, 0, 0);
    EXPECT_EQ(Names(grid), (std::vector<std::string>{"ch"}));
}

TEST_F(WatchGridTest, FocusMakesANumberedPaneTheActiveOne) {
    CDockBarWatch second(32462, QStringLiteral("观察窗口2"));
    second.SetWatchNumb(2);
    CDockBarWatch locals(32465, QStringLiteral("变量窗口"));
    locals.SetWatchNumb(-1);
    ASSERT_TRUE(second.Create());
    ASSERT_TRUE(locals.Create());
    g.pPaneTable->nActiveWatch = 0;
    // The event is sent directly to each view, so the test does not depend on the desktop giving a
    // window the focus.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(locals.GetView(), &in);
    // The local-variable pane has no number to enter, so the former active pane remains.
    EXPECT_EQ(g.pPaneTable->nActiveWatch, 0);
    QApplication::sendEvent(second.GetView(), &in);
    EXPECT_EQ(g.pPaneTable->nActiveWatch, 2);
    EXPECT_EQ(second.GetView()->GetItemCount(), 1); // a numbered pane has its prompt row
}

TEST_F(WatchGridTest, DroppedTextAndDraggedRows) {
    CWatchGridCtrl grid;
    Make(grid);
    for (const char* e : {"counter", "rec"})
        grid.AddExpression(e, -1);
    // Sends the whole series of a drag, enter, move and drop, and returns the action the grid
    // chose during the move. An index of -1 aims at the bottom of the view, below the rows; the
    // cell rectangle is not used then.
    auto drop = [&](int index, Qt::KeyboardModifiers mods, QMimeData* data) {
        const QRect r = grid.CellRect(grid.FindRow(index), 0);
        const QPoint at = index >= 0 ? r.center() : QPoint(10, grid.viewport()->height() - 2);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, mods);
        QApplication::sendEvent(grid.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, mods);
        QApplication::sendEvent(grid.viewport(), &move);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, mods);
        QApplication::sendEvent(grid.viewport(), &dropped);
        return move.dropAction();
    };
    using V = std::vector<std::string>;
    QMimeData text;
    text.setText(QStringLiteral("ch"));
    EXPECT_EQ(drop(1, Qt::NoModifier, &text), Qt::CopyAction);
    // Text goes in above the row it is dropped on: released over index 1, ch becomes the new row 1
    // and rec moves down.
    EXPECT_EQ(Names(grid), (V{"counter", "ch", "rec", "<prompt>"}));
    // Below the rows: above the prompt row.
    text.setText(QStringLiteral("fl"));
    drop(-1, Qt::NoModifier, &text);
    EXPECT_EQ(Names(grid), (V{"counter", "ch", "rec", "fl", "<prompt>"}));

    // A row dragged within the grid moves, or is copied with Ctrl held.
    std::unique_ptr<QMimeData> row(grid.BeginRowDrag(0));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), QStringLiteral("counter"));
    EXPECT_EQ(drop(2, Qt::NoModifier, row.get()), Qt::MoveAction);
    // Counter was row 0 and was dropped on row 2, rec. Taking it out moves the others up by one,
    // and it ends at index 2, behind rec.
    EXPECT_EQ(Names(grid), (V{"ch", "rec", "counter", "fl", "<prompt>"}));
    grid.Expand(grid.FindRow(1));
    row.reset(grid.BeginRowDrag(1));
    EXPECT_EQ(drop(0, Qt::ControlModifier, row.get()), Qt::CopyAction);
    // The copy goes in at index 0 with its children and is expanded like the original. The five
    // rows in front of the old rec put it at index 5, and the two must be separate objects.
    EXPECT_EQ(Names(grid),
              (V{"rec", "a", "b", "arr", "ch", "rec", "a", "b", "arr", "counter", "fl", "<prompt>"}));
    EXPECT_NE(grid.FindRow(0), grid.FindRow(5));
    EXPECT_FALSE(grid.IsDragging());
    // Neither the prompt row nor a child row is dragged.
    EXPECT_EQ(grid.BeginRowDrag(11), nullptr);
    EXPECT_EQ(grid.BeginRowDrag(1), nullptr);
}

TEST_F(WatchGridTest, TooltipDescriptionInBothStyles) {
    CWatchGridCtrl grid;
    Make(grid);
    _WatchItem item = Var("ch", 2, 2, 0x30, 1);
    item.nStatus = 15;
    item.Value[0] = 0x41;
    // The buffer is input as well as output: its first byte chooses the style. With 1, the value
    // 0x41 is written as 65, 41H and 01000001B; with 0, as 65 and 0x41.
    char buffer[kWatchTextBufferSize] = {1};
    EXPECT_EQ(SendMessage(grid.GetHwnd(), UM_FORMAT_WATCH_VALUE, reinterpret_cast<WPARAM>(buffer),
                          reinterpret_cast<LPARAM>(&item)),
              1);
    EXPECT_STREQ(buffer, "65,41H,01000001B(data:0030)");
    // The first call wrote its text over the style byte, so this has to be set again before the
    // second.
    buffer[0] = 0;
    SendMessage(grid.GetHwnd(), UM_FORMAT_WATCH_VALUE, reinterpret_cast<WPARAM>(buffer),
                reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(buffer, "65,0x41(data:0030)");
}

TEST_F(WatchGridTest, ScreenshotWithAStructExpandedARedValueAndTheFormatIcons) {
    CWatchGridCtrl grid;
    Make(grid);
    for (const char* e : {"counter", "rec", "ch", "fl", "tbl[9]"})
        grid.AddExpression(e, -1);
    grid.Expand(grid.FindRow(1));
    // Format, icon and value text are set together, because nothing here goes through the format
    // list that would keep them in step. The refresh below then starts from a row that agrees with
    // itself.
    grid.FindRow(3)->m_nFormat = 0; // rec.b in binary
    grid.FindRow(3)->Cell(2).nImage = 0;
    grid.FindRow(3)->Cell(1).strText = FormatWatchRow(grid.FindRow(3)->Item(), 0).value;
    // The counter goes from 0x1234 to 0x1299 and is the only value that changes, so it alone
    // should be red.
    mem[2][0x31] = 0x99;
    SendMessage(grid.GetHwnd(), UM_REFRESH_WATCH_VALUES, 0, 0);
    ASSERT_EQ(grid.FindRow(0)->m_bChanged, 1);
    // Selects ch, a row that none of the colour checks look at, so the selection's own colour
    // cannot disturb them.
    grid.SelectIndex(5);
    grid.resize(720, 260);
    QApplication::processEvents();
    QImage shot;
    SaveShot(grid, "watch-grid.png", &shot);

    // Cell rectangles are relative to the viewport, while the picture also has the header and
    // frame; the shift makes the two match.
    const QPoint origin = grid.viewport()->mapTo(&grid, QPoint(0, 0));
    auto area = [&](int index, int column) {
        return grid.CellRect(grid.FindRow(index), column).translated(origin);
    };
    auto count = [&](const QRect& r, auto match) { return kiv::test::CountPixels(shot, r, match); };
    // Saturation and lightness limits leave room for smoothed edges, which are paler than the pure
    // colour.
    auto red = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    auto ink = [](QColor c) { return c.lightness() < 160; };
    auto coloured = [](QColor c) { return c.saturation() > 120 && c.value() > 60; };
    EXPECT_GT(count(area(0, 1), red), 10);      // the changed counter
    EXPECT_EQ(count(area(2, 1), red), 0);       // rec.a did not change
    EXPECT_GT(count(area(0, 2), coloured), 10); // the H icon
    EXPECT_GT(count(area(3, 2), coloured), 10); // the B icon of rec.b
    // The prompt row's Chinese text is drawn with real glyphs.
    const QString prompt = kiv::ui::FromGbk(kPrompt);
    const QFontMetrics metrics(grid.font());
    for (QChar c : prompt)
        if (c.unicode() > 127) {
            EXPECT_TRUE(metrics.inFontUcs4(c.unicode())) << int(c.unicode());
        }
    // The prompt is the last row. Having glyphs in the font does not show that anything was
    // painted, so the dark pixels of its first cell are counted too.
    EXPECT_GT(count(area(grid.GetItemCount() - 1, 0), ink), 40);
}

} // namespace
} // namespace kiv::test
