// The editing side as a new user meets it in the real main window: typing in
// a source, the popups that come and go over it, and what the screen shows
// after them.
#include "shell/tests/road/RoadFixture.h"

#include "editor/popups/EditPopups.h"
#include "platform/testing/ScreenPicture.h"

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
        QCoreApplication::processEvents();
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
        QCoreApplication::processEvents();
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
