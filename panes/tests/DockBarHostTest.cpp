// The pane hosts: made by pane number, no view handle before Create, views
// on the bus afterwards, and tiny sizes.
#include "panes/DockBar.h"
#include "panes/WorkspaceDockBars.h"
#include "panes/tests/PaneRig.h"
#include "platform/ui/WidgetWindow.h"

namespace kiv::test {
namespace {

using DockBarHostTest = PaneRig;

TEST_F(DockBarHostTest, HostsByPaneNumberHaveTheirViewHandleOnlyAfterCreate) {
    // The object name tells which view a number produced. The three message panes share one view
    // class, so their mode has to be compared as well.
    struct Case {
        int number;
        const char* viewName;
        int mode; // message panes; -1 otherwise
    } cases[] = {
        {DOCKBAR_BREAKPOINT, "CBreakPointListTreeCtrl", -1},
        {DOCKBAR_BOOKMARK, "CBookMarkListTreeCtrl", -1},
        {DOCKBAR_FUNCLIST, "CFuncListTreeCtrl", -1},
        {DOCKBAR_WORKSPACE1, "CWorkSpaceTree1", -1},
        {DOCKBAR_WORKSPACE2, "CWorkSpaceTree2", -1},
        {DOCKBAR_SEARCH, "CMessageRichView", CMessageRichView::kSearch},
        {DOCKBAR_BUILD, "CMessageRichView", CMessageRichView::kBuild},
        {DOCKBAR_DEBUG_MESSAGE, "CMessageRichView", CMessageRichView::kDebug},
        {DOCKBAR_WATCH1, "CWatchGridCtrl", -1},
        {DOCKBAR_WATCH4, "CWatchGridCtrl", -1},
        {DOCKBAR_LOCAL_VARIABLES, "CWatchGridCtrl", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        std::unique_ptr<CDockBarBase> pane =
            CreateDockBar(c.number, 32450 + c.number, QStringLiteral("窗口"));
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->PaneId(), 32450 + c.number);
        EXPECT_EQ(pane->windowTitle(), QStringLiteral("窗口"));
        EXPECT_EQ(pane->GetViewHwnd(), 0u);
        ASSERT_TRUE(pane->Create());
        // Kept by value so that it can still be tested after the pane has been destroyed.
        const HWND view = pane->GetViewHwnd();
        ASSERT_NE(view, 0u);
        ASSERT_TRUE(kiv::IsWindow(view));
        QWidget* widget = kiv::ui::WidgetFromHandle(view);
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->objectName(), QString::fromLatin1(c.viewName));
        EXPECT_EQ(pane->View(), widget);
        if (c.mode >= 0) {
            // The cast is valid only for message views, and the mode of -1 keeps the other rows
            // out of this branch.
            EXPECT_EQ(static_cast<CMessageRichView*>(widget)->GetMode(), c.mode);
        }
        // A pane squeezed below two pixels still lays its view out.
        pane->show();
        pane->resize(1, 1);
        // Lets pending show and layout events run while the pane still exists at its tiny size.
        QApplication::processEvents();
        // Destroying the host must take its view along, so the saved handle has to become invalid.
        pane.reset();
        EXPECT_FALSE(kiv::IsWindow(view));
    }
    // The shell drives projects through the file pane's tree.
    auto files = CreateDockBar(DOCKBAR_WORKSPACE2, 32453, QStringLiteral("文件管理器"));
    // The factory returns the base type, and the tree is reached through the derived pane.
    auto* page = dynamic_cast<CDockBarWorkspace2*>(files.get());
    ASSERT_TRUE(page);
    ASSERT_TRUE(files->Create());
    // The tree is the pane's view itself, not a child inside it, so both handles agree.
    EXPECT_EQ(kiv::ui::HandleFromWidget(page->GetPageCtrl()), files->GetViewHwnd());
    // No project has been opened yet, so the tree reports it as closed.
    EXPECT_EQ(page->GetPageCtrl()->IsProjectClose(), 1);
    // Numbers without a pane here yield null, not a default pane, so callers have to check the
    // result.
    for (int number : {5, 6, 7, 8, 17, -1})
        EXPECT_FALSE(CreateDockBar(number, 1, QStringLiteral("x"))) << number;
}

} // namespace
} // namespace kiv::test
