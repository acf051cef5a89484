// The main window's menus walked on the example project as a person uses
// them: the memory and disassembly windows of the View menu show the
// emulator's memory and the loaded program, and the File menu's close and
// exit are offered and work.
#include "shell/tests/road/RoadFixture.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QHelpEvent>
#include <QToolBar>
#include <QToolTip>

#include <fstream>
#include <iterator>

#include "abi/CommandIds.h"
#include "editor/engine/LineState.h"
#include "memview/DumpState.h"
#include "memview/DumpText.h"
#include "shell/MainMenu.h"

namespace {

namespace fs = std::filesystem;
using namespace road::commands;

constexpr UINT kWorkbookMode = ID_WINDOW_SHEET_MODEL;

class RoadMenus : public road::Road {
  protected:
    bool Enabled(UINT id) {
        frame->UpdateCommandUI();
        QAction* action = frame->ActionFor(id);
        return action && action->isEnabled();
    }
};

// The View menu's memory window shows the space it was opened for, read
// from the emulator; its disassembly window lists the loaded program from
// address 0. Both were empty windows before.
TEST_F(RoadMenus, MemoryAndDisassemblyWindowsShowWhatTheyWereOpenedFor) {
    ASSERT_NO_FATAL_FAILURE(StartWithExample());
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());

    Command(kFirstMemoryWindow);
    Poll(5);
    kiv::memview::CCustomDumpCtrl* memory = ActiveDumpControl();
    ASSERT_NE(memory, nullptr) << "no memory window in front";
    const kiv::memview::DumpState& m = memory->State();
    EXPECT_EQ(m.mode, kiv::memview::kModeDump);
    EXPECT_EQ(m.EndAddress(), 0xFF) << "IData is 256 bytes on the 8052";
    std::vector<std::uint8_t> data(16), valid(16);
    memory->Model().GetRow(m, 0, data.data(), valid.data(), 16);
    const std::string row = kiv::memview::FormatDumpRow(m, data.data(), valid.data(), 16);
    EXPECT_EQ(row.find("??"), std::string::npos) << "the first row is read from the emulator: " << row;
    Shot("menus-memory-window");

    Command(kFirstDisasmWindow);
    Poll(5);
    kiv::memview::CCustomDumpCtrl* disasm = ActiveDumpControl();
    ASSERT_NE(disasm, nullptr) << "no disassembly window in front";
    ASSERT_NE(disasm, memory);
    const kiv::memview::DumpState& d = disasm->State();
    EXPECT_EQ(d.mode, kiv::memview::kModeDisasm);
    ASSERT_FALSE(d.lines.empty()) << "the disassembly window lists nothing";
    bool instructionAtZero = false;
    for (const auto& line : d.lines)
        instructionAtZero |= line.kind == kiv::memview::kLineInstruction && line.address == 0;
    EXPECT_TRUE(instructionAtZero) << "the program's first instruction at 0000 is listed";
    Shot("menus-disasm-window");
}

// File > Close closes the source in front; File > Exit is offered with or
// without a document and closes the main window.
TEST_F(RoadMenus, FileCloseAndExitWork) {
    const auto folder = StartWithExample();
    EXPECT_TRUE(Enabled(kExit));
    EXPECT_FALSE(Enabled(kCloseDocument)) << "nothing to close yet";
    ASSERT_NE(OpenSource(folder / "MAIN.ASM"), nullptr);
    EXPECT_TRUE(Enabled(kCloseDocument));
    EXPECT_TRUE(Enabled(kExit));
    Command(kCloseDocument);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->Area()->ActiveView(), nullptr) << "File > Close left the source open";
    ASSERT_TRUE(frame->isVisible());
    Command(kExit);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->isVisible()) << "File > Exit left the main window open";
}

// Window > workbook mode off turns the tabs into document windows a person
// can use: the source opened as a tab becomes a full window, not a minimised
// title bar, and the windows carry the program's icon.
TEST_F(RoadMenus, LeavingWorkbookModeShowsTheDocumentWindowWhole) {
    const auto folder = StartWithExample();
    ASSERT_NE(OpenSource(folder / "MAIN.ASM"), nullptr);
    ASSERT_EQ(frame->Area()->viewMode(), QMdiArea::TabbedView);
    Command(kWorkbookMode);
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->Area()->viewMode(), QMdiArea::SubWindowView);
    const auto windows = frame->Area()->subWindowList();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_FALSE(windows[0]->isMinimized()) << "the source window became a minimised title bar";
    EXPECT_GE(windows[0]->width(), frame->Area()->viewport()->width() / 2);
    EXPECT_GE(windows[0]->height(), frame->Area()->viewport()->height() / 2);
    EXPECT_FALSE(frame->windowIcon().isNull()) << "the main window has no icon of its own";
    Shot("menus-workbook-off");
    // Back to tabs and out again: the same.
    Command(kWorkbookMode);
    Command(kWorkbookMode);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->Area()->subWindowList().value(0)->isMinimized());
}

// Toolbars shown from the View menu show all their buttons: each has a row
// of its own rather than a sliver of the standard toolbar's row.
TEST_F(RoadMenus, ToolbarsShownFromTheViewMenuShowAllTheirButtons) {
    ASSERT_NO_FATAL_FAILURE(StartWithExample());
    for (UINT id : {32483u, 32481u, 32485u, 32482u, 32484u, 32487u, 32486u}) {
        // An earlier session may have left a bar shown: its command would hide it.
        QToolBar* bar = frame->ToolBarById(ToolbarOfToggle(id));
        ASSERT_NE(bar, nullptr) << id;
        if (bar->isHidden()) Command(id);
    }
    QCoreApplication::processEvents();
    int shown = 0;
    for (QToolBar* bar : frame->findChildren<QToolBar*>()) {
        if (bar->isHidden()) continue;
        ++shown;
        auto* more = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
        EXPECT_FALSE(more && more->isVisible())
            << bar->windowTitle().toStdString() << " hides buttons behind its extension arrow";
    }
    EXPECT_EQ(shown, 8);
    Shot("menus-all-toolbars");
}

// The edit toolbar shown from the View menu: hovering its first button
// names the bookmark toggle, and a click sets and then clears the caret
// line's bookmark.
TEST_F(RoadMenus, TheEditToolbarsFirstButtonSaysAndTogglesABookmark) {
    const auto folder = StartWithExample();
    kiv::editor::CKivEditorView* view = OpenSource(folder / "MAIN.ASM", 5);
    ASSERT_NE(view, nullptr);
    QToolBar* bar = frame->ToolBarById(104);
    ASSERT_NE(bar, nullptr);
    if (!bar->isVisible()) Command(ID_VIEW_TOOLBAR_EDIT); // an earlier session may have left it shown
    ASSERT_TRUE(bar->isVisible());
    QWidget* button = bar->widgetForAction(bar->actions().value(0));
    ASSERT_NE(button, nullptr);

    const QPoint centre = button->rect().center();
    QTest::mouseMove(button, centre);
    QHelpEvent hover(QEvent::ToolTip, centre, button->mapToGlobal(centre));
    QApplication::sendEvent(button, &hover);
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8("设置或清除书签")) << QToolTip::text().toStdString();
    Shot("menus-edit-toolbar");
    QToolTip::hideText();

    auto marked = [view] {
        const EDITLINEINFO* info = view->Buffer().GetLineInfo(4);
        return info && (info->wMarkState & kiv::editor::HasBookmark);
    };
    ASSERT_FALSE(marked());
    frame->UpdateCommandUI(true);
    QTest::mouseClick(button, Qt::LeftButton, {}, centre);
    Poll(3);
    EXPECT_TRUE(marked()) << "the button did not set the caret line's bookmark";
    QTest::mouseClick(button, Qt::LeftButton, {}, centre);
    Poll(3);
    EXPECT_FALSE(marked()) << "a second click did not clear it";
}

// A source with a line longer than a line holds, opened through File > Open:
// the user is told which line is cut; Ctrl+S then asks before it writes
// the cut line, and Cancel keeps the file. A binary file larger than the
// memory window holds is refused with a message, no window.
TEST_F(RoadMenus, CutLinesAreNamedAtOpenAndCtrlSAsksBeforeCuttingThem) {
    const auto folder = StartWithExample();
    ASSERT_EQ(app.Host().Block()->pEditorOption->LineTooLong, 0) << "cutting is the default";
    const fs::path file = folder / "LONG.ASM";
    const std::string original = "\tNOP\r\n; " + std::string(99998, 'x') + "\r\n\tEND\r\n";
    { std::ofstream(file, std::ios::binary) << original; }
    script.Take();
    kiv::editor::CKivEditorView* view = OpenSource(file, 3);
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> warnings = kiv::ScriptedInteraction::MessageTexts(script.Take());
    ASSERT_EQ(warnings.size(), 1u) << "one warning at open";
    EXPECT_NE(warnings[0].find("LONG.ASM\n\xB5\xDA"
                               "2\xD0\xD0(100000"),
              std::string::npos)
        << warnings[0];
    QTest::keyClicks(view, ";");
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->GetDocument()->IsModified());

    script.AnswerMessage(IDCANCEL);
    KeyIn(view, Qt::Key_S, Qt::ControlModifier);
    const auto asked = script.Take();
    ASSERT_EQ(asked.size(), 1u) << "Ctrl+S asks before cutting";
    EXPECT_EQ(asked[0].style & 0xF, UINT(MB_OKCANCEL));
    EXPECT_EQ(kiv::test::ReadFile(file), original) << "Cancel writes nothing";
    EXPECT_TRUE(view->GetDocument()->IsModified());
    script.AnswerMessage(IDOK);
    KeyIn(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(view->GetDocument()->IsModified()) << "OK saves, cutting the line";
    EXPECT_LT(fs::file_size(file), 2100u);

    const fs::path huge = folder / "HUGE.BIN";
    { std::ofstream(huge, std::ios::binary) << std::string("\x02\x00", 2); }
    fs::resize_file(huge, kiv::memview::kMaxBinaryFileSize + 1);
    script.AnswerFiles({huge.string()});
    Command(ID_FILE_OPEN);
    const auto refused = script.Take();
    ASSERT_FALSE(refused.empty());
    EXPECT_NE(refused.back().text.find("HUGE.BIN"), std::string::npos) << refused.back().text;
    EXPECT_EQ(ActiveDumpControl(), nullptr) << "no memory window for a file it cannot hold";
}

} // namespace
