/*
 * Checks the main window from its saved layout and keyboard focus to its menus, toolbars, popup
 * menus and pictures. Static tables are turned into actions, and a triggered action or a
 * WM_COMMAND message is offered to the active view before the frame; greying and check marks come
 * from update handlers when UpdateCommandUI runs. Popup menus work with whatever CommandMap they
 * are given as owner. The layout tests save through a Registry file and load into a freshly built
 * frame, so nothing but the file can carry the state across.
 */
#include "abi/CommandIds.h"
#include "platform/core/Registry.h"
#include "platform/testing/InterruptedWrite.h"
#include "platform/ui/Images.h"
#include "platform/ui/MainFrame.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/core/UserInteraction.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QLabel>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest/QTest>
#include <QApplication>
#include <QTimer>

using namespace kiv::ui;

namespace {

// Builds and shows a frame with panes 0 and 1 on the left and pane 2 at the bottom, each holding a
// label. The caller owns the frame; the tests put it into a unique_ptr.
MainFrame* MakeFrame() {
    auto* frame = new MainFrame;
    for (int id = 0; id < 3; ++id) {
        auto* pane = new Pane(id, QStringLiteral("pane %1").arg(id));
        pane->SetView(new QLabel(QStringLiteral("view %1").arg(id)));
        frame->AddPane(pane, id == 2 ? Qt::BottomDockWidgetArea : Qt::LeftDockWidgetArea);
    }
    frame->resize(800, 600);
    frame->show();
    return frame;
}

// A view that handles command 200 itself and greys 201.
class CommandView : public View, public CommandMap {
  public:
    int runs = 0;
    CommandView() {
        // Counting the runs lets a test see that the view, and not the frame, took the command.
        OnCommand(200, [this](UINT) { ++runs; });
        // Only an update handler is set for 201, with no command handler beside it.
        OnUpdateCommand(201, [](CmdUI& ui) { ui.Enable(false); });
    }
};

} // namespace

TEST(MainFrame, HiddenPaneStaysHiddenThroughSavedWorkspace) {
    QTemporaryDir dir;
    kiv::Registry registry(QFile::encodeName(dir.filePath("registry.ini")).toStdString());
    {
        // The inner scope destroys this frame before the second one is built.
        std::unique_ptr<MainFrame> frame(MakeFrame());
        frame->FindPane(1)->ShowPane(false);
        EXPECT_FALSE(frame->FindPane(1)->IsPaneVisible());
        ASSERT_TRUE(frame->SaveWorkspace(registry));
    }
    EXPECT_TRUE(registry.GetBinary(kWorkspaceKey, "WindowState").has_value());

    std::unique_ptr<MainFrame> again(MakeFrame());
    // A new frame shows pane 1, so its being hidden after the load can only come from the store.
    EXPECT_TRUE(again->FindPane(1)->IsPaneVisible());
    ASSERT_TRUE(again->LoadWorkspace(registry));
    EXPECT_FALSE(again->FindPane(1)->IsPaneVisible());
    EXPECT_TRUE(again->FindPane(0)->IsPaneVisible());
    EXPECT_TRUE(again->FindPane(2)->IsPaneVisible());
    // Pane 2 is the one pane outside the left area, which makes it the one to show that places
    // survive as well as visibility.
    EXPECT_EQ(again->dockWidgetArea(again->FindPane(2)), Qt::BottomDockWidgetArea);

    // Nothing stored, or something else stored: the layout is left alone.
    kiv::Registry empty(QFile::encodeName(dir.filePath("empty.ini")).toStdString());
    EXPECT_FALSE(again->LoadWorkspace(empty));
    // Now the value exists but is no layout. The load must return false here too, and leave the
    // panes as they are.
    ASSERT_TRUE(empty.SetBinary(kWorkspaceKey, "WindowState", "garbage"));
    EXPECT_FALSE(again->LoadWorkspace(empty));
    EXPECT_TRUE(again->FindPane(0)->IsPaneVisible());
}

// The layout goes to the store in one rewrite: a full disk or a kill leaves
// the old layout or the new one, never state and geometry of two sessions.
TEST(MainFrame, InterruptedWorkspaceSaveLeavesTheStoreWhole) {
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.filePath("registry.ini")).toStdString();
    kiv::Registry registry(path);
    // An unrelated value in the same file, which the rewrite has to carry over unharmed.
    ASSERT_TRUE(registry.SetBinary("Software\\Kivora\\Driver", "Port", "kept"));
    std::unique_ptr<MainFrame> frame(MakeFrame());
    ASSERT_TRUE(frame->SaveWorkspace(registry));
    // A geometry shorter than the one written next: a write of the state alone
    // fits a limit the whole layout does not.
    ASSERT_TRUE(registry.SetBinary(kWorkspaceKey, "Geometry", "x"));
    // Makes the layout to be saved differ from the stored one, so that an old and a new state can
    // be told apart.
    frame->FindPane(1)->ShowPane(false);
    // The save is passed as a callback so that the helper can run it itself and then look at the
    // file.
    kiv::test::ExpectWholeOrUntouched({path}, [&] { return frame->SaveWorkspace(registry); });
}

TEST(MainFrame, PaneForwardsFocusToItsView) {
    std::unique_ptr<MainFrame> frame(MakeFrame());
    frame->activateWindow();
    // Qt gives keyboard focus only to widgets of the active window, so hasFocus below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    Pane* pane = frame->FindPane(0);
    // The second argument asks for the focus as well; the pane passes it on to the view inside it.
    pane->ShowPane(true, true);
    // Qt's saveState and restoreState recognise dock widgets by object name, so this name must be
    // unique and the same in every session.
    EXPECT_EQ(pane->objectName(), "Pane_0");
    EXPECT_TRUE(pane->View()->hasFocus());
}

// A message box closed over a dialog gives the keys back to the dialog's
// box, and the dialog closed gives them back to the frame's view.
TEST(MainFrame, ClosedModalWindowsGiveTheKeysBackToTheWindowUnder) {
    std::unique_ptr<MainFrame> frame(MakeFrame());
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QWidget* view = frame->FindPane(0)->View();
    // A QLabel has the policy NoFocus by default; this makes it an ordinary target for clicks and
    // the Tab key.
    view->setFocusPolicy(Qt::StrongFocus);
    frame->FindPane(0)->ShowPane(true, true);
    ASSERT_EQ(QApplication::focusWidget(), view);
    QDialog dialog(frame.get());
    auto* box = new QLineEdit(&dialog);
    QWidget* afterBox = nullptr;
    // Runs once dialog.exec has started its loop. Naming the dialog as context drops the call if
    // the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&] {
        box->setFocus();
        QMessageBox message(QMessageBox::Information, QStringLiteral("title"), QStringLiteral("text"),
                            QMessageBox::Ok, &dialog);
        // Set up before exec blocks, it closes the message box from inside the box's own loop.
        QTimer::singleShot(0, &message, [&message] { QTest::keyClick(&message, Qt::Key_Escape); });
        message.exec();
        // Activation and focus changes may still be in the queue when exec returns, so they are
        // handled before the focus is read.
        QApplication::processEvents();
        afterBox = QApplication::focusWidget();
        // Esc where the keys go; without a window for them the dialog is
        // closed by hand so that the checks report it.
        if (afterBox) QTest::keyClick(afterBox, Qt::Key_Escape);
        // Without this, a dialog that did not get the Escape would keep exec waiting forever.
        if (dialog.isVisible()) dialog.reject();
    });
    dialog.exec();
    QApplication::processEvents();
    EXPECT_EQ(afterBox, box) << "after the message box";
    EXPECT_EQ(QApplication::focusWidget(), view) << "after the dialog";
}

TEST(MainFrame, MenusToolbarsAndStatusPanes) {
    // The first number is the nesting level, the second the command. Command 0 with a text opens a
    // menu, and with a null text it is a separator: "Recent" at level 1 becomes a submenu that
    // holds "one" at level 2.
    static const MenuEntry menu[] = {
        {0, 0, "&File"},  {1, 100, "&Open\tCtrl+O"}, {1, 0, nullptr},  {1, 0, "Recent"},  {2, 101, "one"},
        {0, 0, "&Debug"}, {1, 200, "Run"},           {1, 201, "Step"}, {1, 202, "Trace"},
    };
    static const ToolEntry tools[] = {{100, 1, "Open"}, {0, 0, nullptr}, {200, 6, "Run"}};
    static const StatusPaneInfo status[] = {{1, 0, "Ready"}, {2, 80, "Ln 1"}};
    std::unique_ptr<MainFrame> frame(MakeFrame());
    frame->SetMenuTable(menu, std::size(menu));
    QToolBar* bar = frame->AddToolBarTable("ToolBar_Debug", "Debug", 599, 18, tools, std::size(tools));
    frame->SetStatusPanes(status, std::size(status));

    // Only the two level 0 entries appear in the menu bar.
    ASSERT_EQ(frame->menuBar()->actions().size(), 2);
    // The separator counts as an action, so Run is at index 2.
    EXPECT_EQ(bar->actions().size(), 3);
    EXPECT_FALSE(bar->actions()[0]->icon().isNull()) << "toolbar buttons take pictures from the strip";
    EXPECT_EQ(frame->PaneText(0), "Ready");
    frame->SetPaneText(1, "Ln 7");
    EXPECT_EQ(frame->PaneText(1), "Ln 7");

    int opened = 0;
    bool traceOn = false;
    // 100 and 202 are handled by the frame and 200 only by the view, while 101 has no handler at
    // all. Together they cover the routes checked below.
    frame->OnCommand(100, [&](UINT) { ++opened; });
    frame->OnCommand(202, [&](UINT) { traceOn = !traceOn; });
    frame->OnUpdateCommand(202, [&](CmdUI& ui) { ui.SetCheck(traceOn); });

    auto* doc = new Document;
    DocTemplate* t = frame->Area()->AddDocTemplate(std::make_unique<DocTemplate>(
        "Doc", "", [doc] { return doc; }, [] { return new CommandView; }));
    // An empty path opens a new document, and its view becomes the active one that commands go to
    // first.
    ASSERT_NE(t->OpenDocumentFile(""), nullptr);
    auto* view = static_cast<CommandView*>(frame->Area()->ActiveView());

    // The view has no handler for 100, so the command goes on to the frame.
    frame->ActionFor(100)->trigger();
    EXPECT_EQ(opened, 1);
    frame->ActionFor(200)->trigger(); // the active view takes it first
    EXPECT_EQ(view->runs, 1);
    // A WM_COMMAND message takes the same route as an action, and the result 1 says that it was
    // handled.
    EXPECT_EQ(SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 202, 0), 1);
    EXPECT_TRUE(traceOn);

    // Actions keep their old state until this runs. It must follow the toggle of traceOn for the
    // check mark on 202 to appear.
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->ActionFor(100)->isEnabled());
    EXPECT_FALSE(frame->ActionFor(101)->isEnabled()) << "no handler anywhere: greyed";
    EXPECT_FALSE(frame->ActionFor(201)->isEnabled());
    EXPECT_TRUE(frame->ActionFor(202)->isChecked());
    // The shortcut after the tab stays part of the action's text.
    EXPECT_EQ(frame->ActionFor(100)->text(), "&Open\tCtrl+O");
    // Enabled through the view's handler for 200; the frame has none.
    EXPECT_EQ(bar->actions()[2]->isEnabled(), true);
}

// The File menu's close and exit and the Window menu's cascade and tile
// work in every main window: close asks to save a changed document (Cancel
// keeps it open), cascade and tile need document windows, exit closes the
// main window.
TEST(MainFrame, StandardCloseCascadeTileAndExitCommands) {
    static const MenuEntry menu[] = {
        {0, 0, "&File"},   {1, ID_FILE_CLOSE, "&Close"},       {1, ID_APP_EXIT, "E&xit"},
        {0, 0, "&Window"}, {1, ID_WINDOW_CASCADE, "&Cascade"}, {1, ID_WINDOW_TILE, "&Tile"},
    };
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction use{script};
    std::unique_ptr<MainFrame> frame(MakeFrame());
    frame->SetMenuTable(menu, std::size(menu));
    // Tiling and cascading move subwindows about, which has no visible effect when the area shows
    // its documents as tabs.
    frame->Area()->setViewMode(QMdiArea::SubWindowView);
    // Refreshes first, because an action's enabled state is only as new as the last update.
    auto enabled = [&](UINT id) {
        frame->UpdateCommandUI();
        return frame->ActionFor(id)->isEnabled();
    };
    EXPECT_FALSE(enabled(ID_FILE_CLOSE)) << "nothing to close";
    EXPECT_FALSE(enabled(ID_WINDOW_CASCADE));
    EXPECT_FALSE(enabled(ID_WINDOW_TILE));
    EXPECT_TRUE(enabled(ID_APP_EXIT)) << "exit is always offered";

    DocTemplate* t = frame->Area()->AddDocTemplate(std::make_unique<DocTemplate>(
        "Doc", "", [] { return new Document; }, [] { return new CommandView; }));
    Document* first = t->OpenDocumentFile("");
    Document* second = t->OpenDocumentFile("");
    ASSERT_TRUE(first && second);
    // Lets the new subwindows finish showing and activating before the state is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(enabled(ID_FILE_CLOSE));
    EXPECT_TRUE(enabled(ID_WINDOW_CASCADE));
    EXPECT_TRUE(enabled(ID_WINDOW_TILE));

    frame->ActionFor(ID_WINDOW_TILE)->trigger();
    QCoreApplication::processEvents();
    const auto windows = frame->Area()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_FALSE(windows[0]->geometry().intersects(windows[1]->geometry())) << "tiled side by side";
    frame->ActionFor(ID_WINDOW_CASCADE)->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(windows[0]->geometry().intersects(windows[1]->geometry())) << "cascaded over each other";

    // Close on the changed document in front: Cancel keeps it, No closes it.
    Document* front = frame->Area()->ActiveView()->GetDocument();
    front->SetModifiedFlag(true);
    // The answer has to be queued before the trigger, since the question is asked while the
    // command runs.
    script.AnswerMessage(IDCANCEL);
    frame->ActionFor(ID_FILE_CLOSE)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->Area()->subWindowList().size(), 2) << "Cancel keeps the document open";
    // The document is still marked as changed after the Cancel, so the second close asks again; No
    // then drops the changes and closes it.
    script.AnswerMessage(IDNO);
    frame->ActionFor(ID_FILE_CLOSE)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->Area()->subWindowList().size(), 1);
    // Both answers were taken, so each of the two close commands did ask.
    EXPECT_TRUE(script.AllAnswersUsed());

    ASSERT_TRUE(frame->isVisible());
    // The document that is left was not marked as changed, so no further answer is queued for the
    // exit.
    frame->ActionFor(ID_APP_EXIT)->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->isVisible()) << "exit closes the main window";
}

TEST(PopupMenu, BuiltFromAResourceShowsUpdatesAndRunsOnTheOwner) {
    // The resource has two level 0 entries, so it holds two popups, picked by index 0 or 1 when a
    // menu is built.
    RegisterMenuResource(7001, {{0, 0, "popup"},
                                {1, 32001, "Cut"},
                                {1, 32002, "Copy"},
                                {1, 0, nullptr},
                                {1, 32003, "Word wrap"},
                                {0, 0, "second"},
                                {1, 32100, "Other"}});
    CommandMap owner;
    std::vector<UINT> ran;
    // One handler serves all three ids and is told which one ran.
    owner.OnCommandRange(32001, 32003, [&](UINT id) { ran.push_back(id); });
    owner.OnUpdateCommand(32001, [](CmdUI& ui) { ui.Enable(false); });
    owner.OnUpdateCommand(32003, [](CmdUI& ui) {
        ui.SetCheck(1);
        ui.SetText("Wrap (on)");
    });

    // An unknown resource and an index past the last popup both give null instead of an empty
    // menu.
    EXPECT_EQ(BuildPopupMenu(9999, 0, &owner), nullptr);
    EXPECT_EQ(BuildPopupMenu(7001, 5, &owner), nullptr);
    std::unique_ptr<QMenu> second(BuildPopupMenu(7001, 1, &owner));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->actions().front()->text(), "Other");

    std::unique_ptr<QMenu> popup(BuildPopupMenu(7001, 0, &owner));
    ASSERT_NE(popup, nullptr);
    // Cut, Copy, the separator and Word wrap make four, which puts Word wrap at index 3.
    ASSERT_EQ(popup->actions().size(), 4);
    popup->popup(QPoint(10, 10)); // update handlers run before it shows
    QAction* cut = popup->actions()[0];
    QAction* wrap = popup->actions()[3];
    EXPECT_FALSE(cut->isEnabled());
    // Copy has no update handler; the range handler alone is enough to keep it enabled.
    EXPECT_TRUE(popup->actions()[1]->isEnabled());
    EXPECT_TRUE(wrap->isChecked());
    EXPECT_EQ(wrap->text(), "Wrap (on)");
    popup->actions()[1]->trigger();
    EXPECT_EQ(ran, std::vector<UINT>{32002});
    popup->hide();

    // TrackPopupMenu returns the chosen command after running it.
    QTimer::singleShot(0, [] {
        // An open menu is a popup and not a modal widget, so it is looked up with
        // activePopupWidget.
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr);
        QAction* wrapItem = shown->actions()[3];
        QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(wrapItem).center());
    });
    // Blocks until the click queued above picks Word wrap, whose id is then returned.
    EXPECT_EQ(TrackPopupMenu(7001, 0, QPoint(20, 20), &owner), 32003u);
    // The owner's handler ran as well, so a caller must not run the returned command a second
    // time.
    EXPECT_EQ(ran.back(), 32003u);
}

TEST(Images, StripsAreCutIntoTheirPictures) {
    EXPECT_EQ(ImageStrip(857, 18).size(), 18);
    EXPECT_EQ(ImageStrip(599, 18).size(), 9);
    EXPECT_EQ(ImageStrip(11001, 18).size(), 6);
    for (int id : {234, 235, 236, 237, 238, 239, 242})
        EXPECT_EQ(ResourceImage(id).size(), QSize(16, 16)) << id;
    // An unknown id gives a null picture, not an error.
    EXPECT_TRUE(ResourceImage(1).isNull());
    // Different pictures are different drawings.
    const QList<QPixmap> list = ImageStrip(599, 18);
    // Compared as images because QPixmap has no comparison of its own. Two neighbours would be
    // equal if the strip were cut at the same place each time.
    EXPECT_NE(list[6].toImage(), list[7].toImage());
}
