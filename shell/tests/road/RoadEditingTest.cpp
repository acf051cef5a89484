// The editing side as a new user meets it in the real main window: typing in
// a source, the popups that come and go over it, and what the screen shows
// after them.
#include "shell/tests/road/RoadFixture.h"

#include "editor/popups/EditPopups.h"
#include "platform/testing/ScreenPicture.h"

#include <QTabBar>

namespace {

namespace fs = std::filesystem;
using road::Road;

class RoadEditing : public Road {};

// A comment typed at the end of MAIN.ASM opens the list of words below the
// last line; when Esc closes it, the rows it covered show nothing again, as
// a fresh paint of the view does (the last line was drawn again there).
TEST_F(RoadEditing, ClosingTheListOfWordsBelowTheLastLineLeavesNoGhostOfIt) {
    const fs::path folder = StartWithExample();
    _DebugOption& options = *app.Host().Block()->pDebugOption;
    options.ShowListMember = 1;
    options.ShowListMemberSelect = 0; // the list stays while nothing matches
    options.ListMemberTime = 0;       // and opens at once
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM");
    ASSERT_NE(main, nullptr);
    KeyIn(main, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(main->m_nCaretLine, main->Buffer().GetLastLine());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("; hello"));
    Poll(3);
    ASSERT_TRUE(main->IsListMembersVisible()) << "typing a word showed no list of words";
    const QRect list = main->ListMembers()->geometry();
    ASSERT_GT(main->mapFrom(main->window(), list.topLeft()).y(),
              main->GetDistance(main->m_nCaretLine, main->m_nVertHead) * main->Grid().CellHeight())
        << "the list is not below the last line";
    KeyIn(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_FALSE(main->IsListMembersVisible());
    const QImage screen = kiv::test::OnScreen(main);
    screen.save(road::ArtifactFolder() + "/editing-list-closed.png");
    EXPECT_EQ(screen, kiv::test::FreshPaint(main)) << "the rows the list covered show another picture";
}

// A source whose tab is behind another while the debugger moves shows its
// text when it comes to the front: F2 in DELAY.ASM, MAIN.ASM in front, run
// to the caret, the memory and disassembly panes shown (the document area
// shrinks), a reset, then DELAY.ASM's tab clicked. The view behind had no
// size, and the caret's move scrolled it sideways past the end of every
// line: the margin showed, the text did not, until Ctrl+Home.
TEST_F(RoadEditing, ASourceBehindAnotherWhileTheDebuggerMovesShowsItsTextInFront) {
    const fs::path folder = StartWithExample();
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    kiv::editor::CKivEditorView* delay = OpenSource(folder / "DELAY.ASM", 12);
    ASSERT_NE(delay, nullptr);
    KeyIn(delay, Qt::Key_End); // "INNER:  DJNZ    R6,INNER", the caret after it
    KeyIn(delay, Qt::Key_F2);
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 22);
    ASSERT_NE(main, nullptr);
    KeyIn(main, Qt::Key_F4);
    ASSERT_TRUE(PollUntilStopped());
    KeyIn(main, Qt::Key_4, Qt::ControlModifier); // the memory pane
    KeyIn(main, Qt::Key_3, Qt::ControlModifier); // the disassembly pane
    ASSERT_TRUE(frame->PaneAt(DOCKBAR_DUMP)->IsPaneVisible());
    ASSERT_TRUE(frame->PaneAt(DOCKBAR_DISASM)->IsPaneVisible());
    KeyIn(main, Qt::Key_F2, Qt::ControlModifier); // 程序复位
    ASSERT_TRUE(PollUntilStopped());

    // DELAY.ASM's tab clicked.
    auto* tabs = frame->Area()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    int tab = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i).startsWith(QStringLiteral("DELAY.ASM"), Qt::CaseInsensitive)) tab = i;
    ASSERT_GE(tab, 0) << "no tab for DELAY.ASM";
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(tab).center());
    Poll(2);
    ASSERT_EQ(ActiveEditor(), delay);

    const QImage screen = kiv::test::OnScreen(delay);
    screen.save(road::ArtifactFolder() + "/editing-tab-in-front-again.png");
    EXPECT_EQ(screen, kiv::test::FreshPaint(delay)) << "the screen shows another picture than a paint";
    EXPECT_TRUE(delay->IsLineInScreen(delay->m_nCaretLine));
    EXPECT_EQ(delay->m_nHorzHead, 0) << "the caret's column fits the view, yet it is scrolled sideways";
    // Every row of a line with text has ink in its text part (the row's
    // paper taken from its right end, past the text of these short lines).
    const int ch = delay->Grid().CellHeight();
    const int right = screen.width() - 16;
    int row = 0;
    for (int line = delay->m_nVertHead;
         line <= delay->Buffer().GetLastLine() && (row + 1) * ch <= screen.height(); ++line, ++row) {
        if (kiv::TrimSpacesAndTabs(delay->GetLineText(line)).empty()) continue;
        const QRect text(delay->TextStart(), row * ch, right - delay->TextStart(), ch);
        const QColor paper = screen.pixelColor(right - 2, row * ch + 1);
        EXPECT_GT(kiv::test::PixelsApart(screen, text, paper), 0) << "line " << line + 1 << " shows no text";
    }
}

// A source saved as UTF-8 shows its Chinese as other characters (the files
// are GBK), but every byte of a line is drawn: a byte that is no character
// (the ninth of "定时器" before "(", the last of "测" at a line's end, a
// pair of "中断程序" the code page leaves unmapped) shows as "?" in its own
// cell, one per byte, and the text after it stands where the same
// text stands on a line of as many plain bytes. The caret at the line's end
// and the status bar's column agree with the cells drawn. Such lines lost
// their last characters on screen: "(test progra".
TEST_F(RoadEditing, EveryByteOfALineThatIsNotGbkIsDrawnInItsOwnCell) {
    const fs::path folder = StartWithExample();
    const fs::path file = folder / "UTF8.ASM";
    // Lines 1, 3 and 5 hold UTF-8; 2, 4 and 6 as many plain bytes before "(".
    const std::string lines[] = {
        "; \xE5\xAE\x9A\xE6\x97\xB6\xE5\x99\xA8(test program)", "; xxxxxxxxx(test program)",
        "        MOV     A,#1    ; \xE5\xAE\x9A\xE6\x97\xB6\xE5\x99\xA8(test program)",
        "        MOV     A,#1    ; xxxxxxxxx(test program)",
        // 中断程序: its second pair is one the code page leaves unmapped.
        "; \xE4\xB8\xAD\xE6\x96\xAD\xE7\xA8\x8B\xE5\xBA\x8F(test program)", "; xxxxxxxxxxxx(test program)",
        "; \xE6\xB5\x8B", // 测: a pair and a byte that leads nothing
    };
    {
        std::ofstream out(file, std::ios::binary);
        for (const std::string& line : lines)
            out << line << "\r\n";
    }
    kiv::editor::CKivEditorView* view = OpenSource(file, 7);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->m_nVertHead, 0);
    const QImage screen = kiv::test::OnScreen(view);
    screen.save(road::ArtifactFolder() + "/editing-utf8-source.png");
    const int cw = view->Grid().CellWidth(), ch = view->Grid().CellHeight(), t = view->TextStart();
    for (int pair : {0, 2, 4}) {
        SCOPED_TRACE("line " + std::to_string(pair + 1));
        const int paren = int(lines[pair].find('('));
        const QRect rest(t + paren * cw, 0, screen.width() - 16 - t - paren * cw, ch);
        EXPECT_EQ(screen.copy(rest.translated(0, pair * ch)),
                  screen.copy(rest.translated(0, (pair + 1) * ch)))
            << "\"(test program)\" is not drawn as on the line of plain bytes below";
    }
    const QColor paper = screen.pixelColor(screen.width() - 18, 6 * ch + 1);
    EXPECT_GT(kiv::test::PixelsApart(screen, QRect(t + 4 * cw, 6 * ch, cw, ch), paper), 0)
        << "the last byte of line 7 shows nothing";

    // The caret at the end of each line (Ctrl+Home, Down, End): the status
    // bar's column is the line's cells plus one.
    KeyIn(view, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < int(std::size(lines)); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        if (i > 0) KeyIn(view, Qt::Key_Down);
        KeyIn(view, Qt::Key_End);
        const int cells = int(lines[i].size());
        EXPECT_EQ(view->m_nCaretLine, i);
        EXPECT_EQ(view->GetCursorPos(i, view->m_nCaretPos), cells);
        char status[64];
        std::snprintf(status, sizeof status, "\xD0\xD0 %d,\xC1\xD0 %d", i + 1, cells + 1); // 行 n,列 m
        EXPECT_EQ(kiv::GbkToUtf8(frame->StatusPaneText(3)), kiv::GbkToUtf8(status));
    }
}

// Each dialog of the File, Edit and Project menus closed by Esc gives the
// keys back to the source they were opened over: the next key typed lands
// in MAIN.ASM. A closed dialog left no window active, and what the user
// typed next went nowhere.
TEST_F(RoadEditing, KeysGoBackToTheSourceWhenADialogClosesByEsc) {
    const fs::path folder = StartWithExample();
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 4);
    ASSERT_NE(main, nullptr);
    const struct {
        const char* menu;
        UINT command;
    } dialogs[] = {
        {"项目 > 属性", ID_PROJECT_PROPERTIES},
        {"项目 > 新建项目", ID_PROJECT_NEW},
        {"项目 > 导出项目", ID_PROJECT_EXPORT},
        {"编辑 > 查找", ID_EDIT_FIND},
        {"编辑 > 替换", ID_EDIT_REPLACE},
        {"编辑 > 项目中查找", ID_EDIT_FIND_IN_PROJECT},
        {"编辑 > 文件中查找", ID_EDIT_FIND_IN_FILES},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.menu);
        main->window()->activateWindow();
        main->setFocus(Qt::OtherFocusReason);
        main->MoveOnly(3, 0); // the empty line 4
        // A busy machine may deliver the focus a little later.
        (void)QTest::qWaitFor([main] { return QApplication::focusWidget() == main; }, 5000);
        ASSERT_EQ(QApplication::focusWidget(), main);
        bool shown = false;
        WhenModalMatching([](QWidget*) { return true; },
                          [&shown](QWidget* dialog) {
                              shown = true;
                              QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                                              Qt::Key_Escape);
                          });
        Command(d.command);
        ASSERT_TRUE(shown) << "no dialog";
        ASSERT_EQ(QApplication::activeModalWidget(), nullptr) << "Esc left the dialog open";
        (void)QTest::qWaitFor([main] { return QApplication::focusWidget() == main; }, 5000);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, main) << "the keys went to "
                               << (focus ? focus->metaObject()->className() : "nothing");
        if (focus) QTest::keyClick(focus, Qt::Key_X);
        std::string line;
        main->Buffer().GetLineText(3, line);
        EXPECT_EQ(line, "x") << "the key typed after the dialog closed";
        if (line == "x") KeyIn(main, Qt::Key_Backspace);
    }
}

} // namespace
