// The bookmark, breakpoint and function-list trees: entry texts and padding,
// lines reused in place, the stale flag of a build, clicks on a list that
// shrank, the 3,000-entry warning, type-ahead and the keys.
#include <QMenu>
#include <QTest>

#include "panes/DockBar.h"
#include "panes/DockBarMenus.h"
#include "panes/tests/PaneRig.h"
#include "platform/core/Gbk.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/QtText.h"

namespace kiv::test {
namespace {

// Both type arguments have to be spelled out by the caller, because Item appears in no parameter.
// The entries are added in the order of the given lines and carry GBK text, the encoding the
// trees' texts are compared in. The result is a bare pointer that the tests hand to a list's Add
// and do not delete themselves.
template <class Items, class Item>
Items* FileList(const std::string& file, std::initializer_list<int> lines) {
    auto* items = new Items;
    items->m_strFileName = file;
    for (int line : lines) {
        auto* item = new Item;
        item->nLine = line;
        item->SetText(kiv::Utf8ToGbk("闪灯主循环 " + std::to_string(line)));
        items->Add(item);
    }
    return items;
}

// Puts its own two lists where the panes look for them, in the shared pane table. A test changes a
// list directly and then sends the refresh message, so it decides when the tree learns of a
// change.
class MarkTreeTest : public PaneRig {
  protected:
    // The base SetUp has to run first: g starts zeroed, and the pane table written to here is
    // there only after the shared buffers are allocated.
    void SetUp() override {
        PaneRig::SetUp();
        g.pPaneTable->pBookMarkList = &bookmarks;
        g.pPaneTable->pBreakPointList = &breakpoints;
        ASSERT_TRUE(bookmarkPane.Create());
        ASSERT_TRUE(breakpointPane.Create());
        bookTree = bookmarkPane.GetView();
        breakTree = breakpointPane.GetView();
    }
    // The list pointers are taken out while the pane table still exists; the base TearDown frees
    // the buffers, after which g.pPaneTable could not be written through. The lists themselves are
    // members and go later, with the fixture.
    void TearDown() override {
        g.pPaneTable->pBookMarkList = nullptr;
        g.pPaneTable->pBreakPointList = nullptr;
        PaneRig::TearDown();
    }
    // SendMessage returns after the tree has handled the message, so a test can look at the rows
    // on the next line. A w of 1 is the refresh a build sends, 0 the ordinary one.
    void Refresh(HWND view, WPARAM w = 0) { SendMessage(view, UM_UPDATE_VIEW, w, 0); }
    // Turns the row text back into GBK, because the padding is counted in bytes: a Chinese
    // character is one QChar but two GBK bytes.
    std::string Gbk(const QTreeWidgetItem* item) { return kiv::ui::ToGbk(item->text(0)); }

    CBookMarkList bookmarks;
    CBreakPointList breakpoints;
    // The panes are declared after the lists and so are destroyed before them. The two tree
    // pointers below belong to the panes and are valid only as long as these live.
    CDockBarBookMark bookmarkPane{32451, QStringLiteral("书签窗口")};
    CDockBarBrkpnt breakpointPane{32450, QStringLiteral("断点窗口")};
    CBookMarkListTreeCtrl* bookTree = nullptr;
    CBreakPointListTreeCtrl* breakTree = nullptr;
};

TEST_F(MarkTreeTest, EntryTextsAreRelativeInsideTheProjectAndPaddedTo25Bytes) {
    const std::string head = kiv::Utf8ToGbk("(文件:");
    const std::string mid = kiv::Utf8ToGbk(", 行:");
    struct Case {
        std::string file;
        int line;
        std::string shownFile;
        bool padded;
    } cases[] = {
        {"/work/proj/MAIN.ASM", 3, "MAIN.ASM", true},
        {"/work/proj/src/iox.asm", 12, "src/iox.asm", false}, // exactly 25 bytes
        {"/elsewhere/x.asm", 7, "/elsewhere/x.asm", false},
        {"/work/projects/y.asm", 1, "/work/projects/y.asm", false}, // a sibling folder is outside
    };
    for (const Case& c : cases) {
        const std::string fileLine = head + c.shownFile + mid + std::to_string(c.line) + ")";
        // The comparison comes before the subtraction because size() is unsigned: for a text of 29
        // bytes, 25 - 29 would wrap to a huge count.
        const size_t blanks = fileLine.size() < 25 ? 25 - fileLine.size() : 0;
        EXPECT_EQ(blanks > 0, c.padded) << fileLine.size();
        CBookMarkItems* items = FileList<CBookMarkItems, CBookMarkItem>(c.file, {c.line});
        bookmarks.Add(items);
        Refresh(bookmarkPane.GetViewHwnd());
        // The cases pile up in one list, one bookmark for each file, so the newest row has the
        // index of the newest file.
        const QTreeWidgetItem* row = bookTree->topLevelItem(bookmarks.GetSize() - 1);
        ASSERT_TRUE(row);
        EXPECT_EQ(Gbk(row), fileLine + std::string(blanks, ' ') + items->GetAt(0)->szText) << c.file;
        EXPECT_EQ(bookTree->ItemImage(row), 4);
    }
}

// Keeps the item pointers from the first refresh and compares them after the second. A tree that
// was cleared and filled again would show the same texts but lose its selection and scroll
// position.
TEST_F(MarkTreeTest, RefreshReusesLinesInPlaceAndDeletesOnlyTheSurplus) {
    bookmarks.Add(FileList<CBookMarkItems, CBookMarkItem>("/work/proj/a.asm", {1, 5, 9}));
    bookmarks.Add(FileList<CBookMarkItems, CBookMarkItem>("/work/proj/b.asm", {2, 4}));
    Refresh(bookmarkPane.GetViewHwnd());
    ASSERT_EQ(bookTree->topLevelItemCount(), 5);
    std::vector<QTreeWidgetItem*> before;
    for (int i = 0; i < 5; ++i)
        before.push_back(bookTree->topLevelItem(i));
    // A row stores where its entry stands, not a pointer to it: file index and entry index share
    // one number, 16 bits each. Rows 0 to 2 belong to a.asm, so row 4 is entry 1 of file 1, which
    // gives 0x10001.
    EXPECT_EQ(CListTreeBase::ItemData(before[4]), (1u << 16) | 1u);

    bookmarks.GetAt(0)->GetAt(1)->SetText("changed");
    // Five entries become four, so just the last row is surplus. The loop below stops at 4 because
    // before[4] points to an item that the refresh has deleted.
    bookmarks.GetAt(1)->DeleteAt(1); // the last bookmark of b.asm goes
    Refresh(bookmarkPane.GetViewHwnd());
    ASSERT_EQ(bookTree->topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bookTree->topLevelItem(i), before[static_cast<size_t>(i)]) << i;
    EXPECT_TRUE(bookTree->topLevelItem(1)->text(0).endsWith(QStringLiteral("changed")));
}

TEST_F(MarkTreeTest, BuildRefreshesWaitForTheEndAndDrawBreakpointsInactiveMeanwhile) {
    breakpoints.Add(FileList<CBreakPointItems, CBreakPointItem>("/work/proj/a.asm", {1, 2}));
    // Only the entry in row 0 is made valid. Row 1 therefore shows image 7 in every step, build or
    // not, and serves as the comparison.
    breakpoints.GetAt(0)->GetAt(0)->bValid = 1;
    const HWND view = breakpointPane.GetViewHwnd();
    struct Step {
        WPARAM w;
        int addLine;    // a breakpoint added before the message, 0 for none
        int rows;       // rows shown after it
        int firstImage; // image of the active breakpoint
    } steps[] = {
        {0, 0, 2, 6}, {1, 3, 3, 7}, {1, 4, 3, 7}, // the second build refresh is ignored
        {0, 0, 4, 6}, {0, 5, 5, 6},
    };
    for (const Step& s : steps) {
        if (s.addLine) {
            auto* item = new CBreakPointItem;
            item->nLine = s.addLine;
            breakpoints.GetAt(0)->Add(item);
        }
        Refresh(view, s.w);
        EXPECT_EQ(breakTree->topLevelItemCount(), s.rows) << s.w << " " << s.addLine;
        EXPECT_EQ(breakTree->ItemImage(breakTree->topLevelItem(0)), s.firstImage);
        EXPECT_EQ(breakTree->ItemImage(breakTree->topLevelItem(1)), 7);
    }
}

// Rows hold positions in the lists, and these can go out of date between refreshes. Each click
// here therefore has to check the list pointer, the file index and the entry index before anything
// is sent.
TEST_F(MarkTreeTest, ClicksLookEntriesUpInTheCurrentListsAndIgnoreVanishedOnes) {
    bookmarks.Add(FileList<CBookMarkItems, CBookMarkItem>("/work/proj/a.asm", {3, 8}));
    bookmarks.Add(FileList<CBookMarkItems, CBookMarkItem>("/work/proj/b.asm", {6}));
    Refresh(bookmarkPane.GetViewHwnd());
    bookmarkPane.resize(400, 200);
    bookmarkPane.show();
    // The tree must be shown and laid out before visualItemRect gives a rectangle that a mouse
    // click can hit.
    QApplication::processEvents();
    auto click = [&](int row) {
        const QRect r = bookTree->visualItemRect(bookTree->topLevelItem(row));
        QTest::mouseClick(bookTree->viewport(), Qt::LeftButton, {}, r.center());
    };
    click(1);
    ASSERT_EQ(Sent(UM_EDIT_ACTIVE_VIEW).size(), 1u);
    EXPECT_EQ(Sent(UM_EDIT_ACTIVE_VIEW)[0].text, "/work/proj/a.asm");
    EXPECT_EQ(Sent(UM_EDIT_ACTIVE_VIEW)[0].lParam, 8);

    // The lists shrink without a refresh (a build ignores refreshes; a
    // document closed its list): the old lines send nothing.
    bookmarks.GetAt(0)->DeleteAt(1);
    // Row 1 still stands for entry 1 of a.asm, but that file now has entry 0 only.
    click(1);
    bookmarks.DeleteAt(1);
    // Row 2 stands for file 1, and the whole list of b.asm is gone. The go-to command on the same
    // selected row counts as handled, though it sends nothing either.
    click(2);
    EXPECT_TRUE(bookTree->OnCmdMsg(ID_BOOKMARK_SEEK));
    g.pPaneTable->pBookMarkList = nullptr; // the project closed
    click(0);
    // The one message is still that of the first click. Row 0 would name a bookmark that exists,
    // but without a list pointer there is nothing to look it up in.
    EXPECT_EQ(Sent(UM_EDIT_ACTIVE_VIEW).size(), 1u);

    // A click on no line clears the selection; the go-to item is then disabled.
    QTest::mouseClick(bookTree->viewport(), Qt::LeftButton, {}, QPoint(5, 190));
    EXPECT_EQ(bookTree->SelectedItem(), nullptr);
    std::unique_ptr<QMenu> menu(bookTree->BuildMenu());
    // Sets the items' states by asking the tree, so it has to run after the selection is cleared
    // and before isEnabled is read.
    kiv::ui::UpdateMenu(menu.get(), bookTree);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
}

// The clear commands are passed on to the main window as WM_COMMAND, with the command number in
// wParam. The fake window records them in the order sent, hence the indexes 0 and 1.
TEST_F(MarkTreeTest, ClearAllAsksTheMainWindowAndKeysStopOrRefresh) {
    EXPECT_TRUE(bookTree->OnCmdMsg(ID_EDIT_CLEAR_ALL_BOOKMARK));
    EXPECT_TRUE(breakTree->OnCmdMsg(ID_EDIT_CLEAR_ALL_BKPT));
    const auto commands = Sent(WM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].wParam, 32014u);
    EXPECT_EQ(commands[1].wParam, 32194u);
    // Esc does two things: it sets the stop flag in the shared state and sends UM_CLEAN_TERMINATE,
    // which is counted at the end. One key is tried on each tree.
    QTest::keyClick(breakTree, Qt::Key_Escape);
    EXPECT_EQ(g.pSystemState->bStopRequest, 1);
    QTest::keyClick(bookTree, Qt::Key_F5);
    EXPECT_EQ(Sent(UM_KEY_F5_REFRESH_WND).size(), 1u);
    EXPECT_EQ(Sent(UM_CLEAN_TERMINATE).size(), 1u);
}

// ------------------------------------------------------------- function list

class FuncListTest : public PaneRig {
  protected:
    // Unlike the mark trees, this one needs nothing in the pane table: the function list arrives
    // with each message.
    void SetUp() override {
        PaneRig::SetUp();
        ASSERT_TRUE(pane.Create());
        tree = pane.GetView();
    }
    static std::unique_ptr<CFuncSeekItems> Functions(std::initializer_list<const char*> names) {
        auto list = std::make_unique<CFuncSeekItems>();
        int line = 10;
        for (const char* n : names)
            list->Add(new CFuncSeekItem("", n, "", line++));
        return list;
    }
    // Odd entries have a return type and parameters, even ones just a name, so both forms of the
    // row text occur. Entry i is at line i + 1.
    static std::unique_ptr<CFuncSeekItems> Many(int n) {
        auto list = std::make_unique<CFuncSeekItems>();
        for (int i = 0; i < n; ++i)
            list->Add(
                new CFuncSeekItem(i % 2 ? "void" : "", "f" + std::to_string(i), i % 2 ? "(int)" : "", i + 1));
        return list;
    }
    // The file name travels in wParam and the list in lParam. A null file or a null list becomes
    // 0, which some tests send on purpose.
    void Show(const char* file, const CFuncSeekItems* list, UINT message = UM_UPDATE_VIEW) {
        SendMessage(pane.GetViewHwnd(), message, reinterpret_cast<WPARAM>(file),
                    reinterpret_cast<LPARAM>(list));
    }
    // Counts all message boxes of the test so far. It is not reset, so the expected numbers are
    // running totals.
    int Warnings() const { return static_cast<int>(ui.requests().size()); }

    CDockBarFuncList pane{32454, QStringLiteral("程序标号表")};
    CFuncListTreeCtrl* tree = nullptr;
};

// 3001 entries are cut to 3000 with one warning, and the same list shown again adds none. Exactly
// 3000 is within the limit. A different list with 3002 entries warns again, which makes 2.
TEST_F(FuncListTest, MoreThan3000EntriesShow3000AndWarnOncePerList) {
    auto big = Many(3001);
    Show("/p/a.c", big.get());
    EXPECT_EQ(tree->topLevelItemCount(), 3000);
    ASSERT_EQ(Warnings(), 1);
    EXPECT_EQ(ui.requests()[0].text, kiv::Utf8ToGbk("函数列表已超过3000，只显示前3000个！"));
    EXPECT_EQ(ui.requests()[0].caption, kiv::Utf8ToGbk("错误"));
    Show("/p/a.c", big.get());
    EXPECT_EQ(Warnings(), 1);
    auto exact = Many(3000);
    Show("/p/a.c", exact.get());
    EXPECT_EQ(Warnings(), 1);
    auto other = Many(3002);
    Show("/p/a.c", other.get());
    EXPECT_EQ(Warnings(), 2);
    // Type and name are joined with a blank, the parameters follow without one. Without a type
    // there is no leading blank, as f2 shows.
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("void f1(int)"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("f2"));
    EXPECT_EQ(tree->ItemImage(tree->topLevelItem(2)), 1);
}

// The file shown is told by its whole path: the same file named another way
// is the same, a file whose name differs only in case is another file.
TEST_F(FuncListTest, SameFileNameIgnoresTheFileMessageButNotTheUpdate) {
    auto first = Functions({"alpha", "beta"});
    auto second = Functions({"gamma"});
    auto third = Functions({"delta", "epsilon", "zeta"});
    Show("/p/Main.asm", first.get(), UM_FUNC_LIST_FILE);
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    Show("/p/src/../Main.asm", second.get(), UM_FUNC_LIST_FILE);
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    Show("/p/Main.asm", second.get(), UM_UPDATE_VIEW);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    Show("/p/MAIN.ASM", third.get(), UM_FUNC_LIST_FILE);
    EXPECT_EQ(tree->topLevelItemCount(), 3) << "/p/MAIN.ASM is another file than /p/Main.asm";
    // Another file without a list empties the tree, so no rows of the former file remain. An
    // update without a file name then leaves it empty although it brings a list.
    Show("/p/other.asm", nullptr, UM_FUNC_LIST_FILE);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    Show(nullptr, first.get());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// The search starts below the selected row, wraps round at the end and ignores case. From row 0,
// 'a' goes to 1 (and), then round to 0 (add); 'b' finds 2, 'B' 3, and 'b' wraps back to 2. No
// entry begins with 'z', so 2 stays selected.
TEST_F(FuncListTest, TypeAheadStepsThroughTheEntriesOfALetterWithoutTheEditorsList) {
    auto list = Functions({"add", "and", "bit", "Bcd", "cpl"});
    Show("/p/m.asm", list.get());
    list.reset(); // the document is gone; the tree keeps its copies
    struct Step {
        char typed;
        int selected;
    } steps[] = {{'a', 1}, {'a', 0}, {'a', 1}, {'b', 2}, {'B', 3}, {'b', 2}, {'z', 2}, {'c', 4}, {'a', 0}};
    // The expected rows depend on where the search starts, so the selection is set before the
    // first key.
    tree->SetSelItem(0);
    for (const Step& s : steps) {
        QTest::keyClicks(tree, QString(QChar(s.typed)));
        EXPECT_EQ(tree->GetSelAbsoult(), s.selected) << s.typed;
    }
    const auto gotos = Sent(UM_GOTO_FUNCTION);
    ASSERT_FALSE(gotos.empty());
    EXPECT_EQ(gotos.back().text, "/p/m.asm");
    EXPECT_EQ(gotos.back().lParam, 10);
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_EQ(Sent(UM_EDIT_ACTIVE_VIEW).size(), 1u);
    EXPECT_EQ(Sent(UM_EDIT_ACTIVE_VIEW)[0].lParam, 10);
}

TEST_F(FuncListTest, CaretLineSelectsItsEntryAndRefreshKeepsItems) {
    auto list = Functions({"one", "two", "three"});
    Show("/p/m.asm", list.get());
    QTreeWidgetItem* first = tree->topLevelItem(0);
    SendMessage(pane.GetViewHwnd(), UM_EDIT_VAR_SEEK, 12, 0);
    EXPECT_EQ(tree->GetSelAbsoult(), 2);
    SendMessage(pane.GetViewHwnd(), UM_EDIT_VAR_SEEK, 99, 0);
    EXPECT_EQ(tree->GetSelAbsoult(), 2);
    // Three cases in one refresh: row 0 differs in case only, row 1 gets a new name, and row 2 has
    // no entry any more and is removed.
    auto renamed = Functions({"ONE", "zwei"});
    Show("/p/m.asm", renamed.get());
    EXPECT_EQ(tree->topLevelItem(0), first);
    EXPECT_EQ(first->text(0), QStringLiteral("one")); // a change of case alone keeps the text
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("zwei"));
    EXPECT_EQ(tree->topLevelItemCount(), 2);
}

TEST_F(FuncListTest, TheColumnFitsItsWidestEntryAsDrawnAndNeverNarrows) {
    // Wide letters in few bytes, many narrow ones, and the widest entry neither
    // first nor last: the column must take the widest row as drawn, in the
    // list's own fixed-pitch font and in a proportional one.
    const std::string wide = kiv::Utf8ToGbk("闪灯主循环闪灯主循环闪灯");
    // A second pane of the same kind, so that the rows are measured in two fonts. The font is
    // changed after Create because the view is fetched from the created pane.
    CDockBarFuncList proportional{32454, QStringLiteral("程序标号表")};
    ASSERT_TRUE(proportional.Create());
    QFont sans(QStringLiteral("DejaVu Sans"), 10);
    sans.setStyleHint(QFont::SansSerif);
    proportional.GetView()->setFont(sans);
    for (CDockBarFuncList* each : {&pane, &proportional}) {
        CFuncListTreeCtrl* list = each->GetView();
        SCOPED_TRACE(list->font().family().toStdString());
        auto show = [&](const CFuncSeekItems* items) {
            SendMessage(each->GetViewHwnd(), UM_UPDATE_VIEW, reinterpret_cast<WPARAM>("/p/m.c"),
                        reinterpret_cast<LPARAM>(items));
        };
        // Asks the view itself for the width of each row, image and margins included, instead of
        // measuring the text apart from how it is drawn.
        auto widestRow = [&] {
            int w = 0;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                w = std::max(w, list->sizeHintForIndex(list->model()->index(i, 0)).width());
            return w;
        };
        // The wide text has 12 characters in 24 bytes. A column sized by byte count, or by the
        // first or last entry, would miss the widest row.
        auto first = Functions({"i", "iiiiiiiiiiiiiiiiiiii", wide.c_str(), "mm"});
        show(first.get());
        const int before = list->columnWidth(0);
        EXPECT_EQ(before, widestRow());
        auto wider = Functions({"i", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"});
        show(wider.get());
        EXPECT_GT(list->columnWidth(0), before);
        EXPECT_EQ(list->columnWidth(0), widestRow());
        const int grown = list->columnWidth(0);
        auto narrow = Functions({"a"});
        show(narrow.get());
        // The list now holds one short entry, so widestRow() would be smaller; the column is
        // compared with its earlier width instead.
        EXPECT_EQ(list->columnWidth(0), grown);
    }
    // Makes sure the two rounds really used two kinds of font. If the system replaced one of them,
    // the loop would test the same case twice.
    EXPECT_TRUE(kiv::ui::IsFixedPitch(pane.GetView()->font())) << "the first round is fixed-pitch";
    EXPECT_FALSE(kiv::ui::IsFixedPitch(proportional.GetView()->font())) << "the second round is proportional";
}

} // namespace
} // namespace kiv::test
