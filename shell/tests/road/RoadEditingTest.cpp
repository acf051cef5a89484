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

} // namespace
