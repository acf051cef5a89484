// Keys as a person presses them in the real main window, with the focus in
// each kind of window: a source editor, a memory window, the disassembly
// window and every docked pane. Each key of the program's shortcut table and
// each of the editor's own keys goes as a real key event to the widget that
// has the focus; the command of its row must run once, in the window the
// table says, and no window may close or lose what it shows. Around it the
// faults a new user met: the popup of words left over a menu, address
// dialogs that swallowed what was typed, and F2 in the docked disassembly
// pane sent back to the program counter by the next poll.
#include "shell/tests/road/RoadFixture.h"

#include <QAction>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTreeWidget>

#include "abi/CommandIds.h"
#include "editor/engine/EditorLink.h"
#include "memview/CustomDumpCtrl.h"
#include "memview/DumpPageModel.h"
#include "memview/DumpPanes.h"
#include "panes/DockBar.h"
#include "platform/testing/ModalDialogs.h"
#include "shell/InfoWindows.h"
#include "shell/ShellTiming.h"
#include "shell/ShortcutTable.h"

namespace {

namespace fs = std::filesystem;
using kiv::editor::CKivEditorView;
using kiv::memview::CCustomDumpCtrl;

// The caret's home in MAIN.ASM: line 25, "        INC     COUNT", in COUNT.
constexpr int kHomeLine = 24, kHomeColumn = 18;

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier, kCtrl = Qt::ControlModifier,
                                kShift = Qt::ShiftModifier, kAlt = Qt::AltModifier;

// What a window shows, to tell that it kept it.
struct Scene {
    QList<QMdiSubWindow*> windows;
    QString clipboard;
    std::string text; // MAIN.ASM
    int caretLine = 0, caretPos = 0;
    bool block = false;
    std::uint16_t marks = 0; // the home line's mark bits
    std::map<int, bool> panes;
    int pc = -1;
    std::uint64_t refreshes = 0; // of all windows
    bool overwrite = false;
    bool sticky = false;
    bool canUndo = false, canRedo = false;
    bool valueShown = false;
    bool watched = false; // COUNT in a watch pane
    int watchRows = 0;
    int lastLine = 0;
    // The memory or disassembly control that has the focus, if one has.
    std::int64_t dumpCaret = -1;
    int dumpBreak = 0; // the driver's breakpoint at that caret
    bool dumpSelection = false;
};

class RoadKeys : public road::Road {
  protected:
    // The example built and loaded, MAIN.ASM in front; the first memory and
    // disassembly windows of the View menu behind it.
    void SetUpWindows() {
        folder = StartWithExample();
        ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
        Command(road::commands::kFirstMemoryWindow);
        memory = ActiveDumpControl();
        ASSERT_NE(memory, nullptr);
        Command(road::commands::kFirstDisasmWindow);
        disasm = ActiveDumpControl();
        ASSERT_NE(disasm, nullptr);
        editor = OpenSource(folder / "MAIN.ASM", kHomeLine + 1);
        ASSERT_NE(editor, nullptr);
        Poll(3);
    }
    CCustomDumpCtrl* DisasmPane() {
        auto* pane = dynamic_cast<kiv::memview::CDockBarDisasm*>(frame->PaneAt(DOCKBAR_DISASM));
        return pane ? pane->Control() : nullptr;
    }
    // The main window active again (a dialog that closed leaves no window
    // active offscreen, where no window manager hands the activation back).
    void ActivateFrame() {
        for (int i = 0; i < 100 && QApplication::activeWindow() != frame; ++i) {
            frame->activateWindow();
            QCoreApplication::processEvents();
        }
    }
    // Brings the document window holding w to the front.
    void Front(QWidget* w) {
        for (QMdiSubWindow* sub : frame->Area()->subWindowList())
            if (sub->isAncestorOf(w) && frame->Area()->activeSubWindow() != sub)
                frame->Area()->setActiveSubWindow(sub);
    }
    // Brings the document window holding w to the front and focuses w.
    QWidget* FocusDocument(QWidget* w) {
        ActivateFrame();
        Front(w);
        if (QApplication::focusWidget() != w) w->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        return w;
    }
    // Shows and activates pane n; the widget that took the focus in it.
    QWidget* FocusPane(int n) {
        kiv::ui::Pane* pane = frame->PaneAt(n);
        if (!pane) return nullptr;
        ActivateFrame();
        Front(editor);
        QWidget* focus = QApplication::focusWidget();
        if (!pane->IsPaneVisible() || !focus || !pane->isAncestorOf(focus)) {
            pane->ShowPane(true, true);
            QCoreApplication::processEvents();
            focus = QApplication::focusWidget();
        }
        if (!focus || !pane->isAncestorOf(focus)) {
            // A pane whose view passes the focus on to none of its controls:
            // the first that takes it, as a click would.
            for (QWidget* w : pane->widget()->findChildren<QWidget*>())
                if (w->isVisible() && (w->focusPolicy() & Qt::ClickFocus)) {
                    w->setFocus(Qt::MouseFocusReason);
                    break;
                }
            focus = QApplication::focusWidget();
            if (!focus || !pane->isAncestorOf(focus)) return nullptr;
        }
        // The workspace trees' own Delete removes the chosen project or file
        // and their Enter opens it: the root, which is neither, is chosen.
        // In the function list nothing is chosen (its Enter goes there).
        if (auto* tree = qobject_cast<QTreeWidget*>(focus)) {
            if ((n == 2 || n == 3) && tree->topLevelItemCount() > 0)
                tree->setCurrentItem(tree->topLevelItem(0));
            if (n == 4) tree->setCurrentItem(nullptr);
        }
        return focus;
    }
    // A key pressed where the focus is, as a person presses it.
    void Press(Qt::Key key, Qt::KeyboardModifiers mods) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no widget has the focus";
        QTest::keyClick(target, key, mods);
        QCoreApplication::processEvents();
    }
    std::string EditorText() const {
        std::string text;
        for (int i = 0; i <= editor->Buffer().GetLastLine(); ++i)
            text += editor->GetLineText(i) + '\n';
        return text;
    }
    Scene Take() {
        Scene s;
        s.windows = frame->Area()->subWindowList();
        s.clipboard = QApplication::clipboard()->text();
        s.text = EditorText();
        s.caretLine = editor->m_nCaretLine;
        s.caretPos = editor->m_nCaretPos;
        s.block = editor->BlockDefined();
        if (const EDITLINEINFO* info = editor->Buffer().GetLineInfo(kHomeLine)) s.marks = info->wMarkState;
        for (int n = 0; n < CMainFrame::kPaneCount; ++n)
            if (kiv::ui::Pane* p = frame->PaneAt(n)) s.panes[n] = p->IsPaneVisible();
        s.pc = EmulatorPc();
        s.refreshes = kiv::shell::RefreshesDone();
        s.overwrite = kiv::editor::IsOverlayState();
        s.sticky = editor->m_bStickySelect;
        s.canUndo = kiv::ui::RouteUpdate({editor}, ID_EDIT_UNDO).enabled;
        s.canRedo = kiv::ui::RouteUpdate({editor}, ID_EDIT_REDO).enabled;
        s.valueShown = frame->ValueWindow() && frame->ValueWindow()->isVisible();
        s.watched = Watched("COUNT");
        s.watchRows = WatchRows();
        s.lastLine = editor->Buffer().GetLastLine();
        if (auto* dump = dynamic_cast<CCustomDumpCtrl*>(QApplication::focusWidget())) {
            s.dumpCaret = dump->IsDisasmWindow() ? kiv::memview::DisasmCaretAddress(dump->State())
                                                 : dump->CaretAddress();
            s.dumpBreak = dump->IsDisasmWindow() ? dump->Model().GetBreakPoint(s.dumpCaret) : 0;
            s.dumpSelection = dump->State().selKind != kiv::memview::kSelectNone;
        }
        return s;
    }
    // The emulator stopped, the editor's text, caret, marks and modes, the
    // panes' visibility as in scene, MAIN.ASM in front.
    void Restore(const Scene& scene) {
        dialogs.clear();
        bool running = false;
        EmulatorPc(&running);
        if (running || app.Host().State().bProgramRunning) {
            Command(ID_DEBUG_MONITOR);
            PollUntilStopped();
        }
        for (int i = 0; i < 8 && EditorText() != scene.text; ++i)
            editor->DoUndo();
        ASSERT_EQ(EditorText(), scene.text) << "undo did not bring MAIN.ASM back";
        editor->GetDocument()->SetModifiedFlag(false);
        const EDITLINEINFO* info = editor->Buffer().GetLineInfo(kHomeLine);
        ASSERT_NE(info, nullptr);
        if ((info->wMarkState ^ scene.marks) & kiv::editor::HasBreakpoint) {
            editor->MoveOnly(kHomeLine, 0);
            editor->OnKeyDown(kiv::VK_F2);
        }
        if ((info->wMarkState ^ scene.marks) & kiv::editor::HasBookmark) {
            editor->MoveOnly(kHomeLine, 0);
            editor->SetModifiers(false, true, false);
            editor->OnChar(2);
        }
        editor->SetModifiers(false, false, false);
        kiv::editor::SetOverlayState(scene.overwrite);
        editor->m_bStickySelect = scene.sticky;
        editor->ResetBlock();
        editor->MoveOnly(scene.caretLine, scene.caretPos);
        QApplication::clipboard()->setText(scene.clipboard);
        if (!scene.valueShown && frame->ValueWindow()) frame->ValueWindow()->hide();
        for (const auto& [n, shown] : scene.panes)
            if (frame->PaneAt(n)->IsPaneVisible() != shown) frame->PaneAt(n)->ShowPane(shown, false);
    }
    // Closes every modal dialog as it opens, noting its name.
    void CloseDialogs() {
        closer.setInterval(1);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            dialogs.push_back(modal->objectName().toStdString());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        closer.start();
    }
    // The rows of the four watch panes.
    int WatchRows() {
        int rows = 0;
        for (int n = 11; n <= 14; ++n)
            if (auto* watch = dynamic_cast<CDockBarWatch*>(frame->PaneAt(n)))
                for (int r = 0; r < watch->GetView()->model()->rowCount(); ++r)
                    rows += !watch->GetView()->model()->index(r, 0).data().toString().isEmpty();
        return rows;
    }
    // The watch panes hold a row of expression.
    bool Watched(const std::string& expression) {
        for (int n = 11; n <= 14; ++n)
            if (auto* watch = dynamic_cast<CDockBarWatch*>(frame->PaneAt(n))) {
                QAbstractItemModel* model = watch->GetView()->model();
                if (!model
                         ->match(model->index(0, 0), Qt::DisplayRole, QString::fromStdString(expression), 1,
                                 Qt::MatchExactly)
                         .isEmpty())
                    return true;
            }
        return false;
    }
    int LineAddress(int line) { return Road::LineAddress(editor, line + 1); }

    fs::path folder;
    QPointer<CKivEditorView> editor;
    CCustomDumpCtrl* memory = nullptr;
    CCustomDumpCtrl* disasm = nullptr;
    QTimer closer;
    std::vector<std::string> dialogs;
};

// Where the focus is for one pass of the sweep.
enum class Where { Editor, Memory, Disasm, DisasmPane, Pane };

struct Trial {
    Where where;
    const Scene& before;
    const Scene& after;
    const std::vector<UINT>& posted;
    const std::vector<std::string>& dialogs;
    int homeAddress; // the code address of the caret's home line
    bool Dialog(const char* name) const {
        return std::find(dialogs.begin(), dialogs.end(), name) != dialogs.end();
    }
    bool TextChanged() const { return after.text != before.text; }
    bool CaretMoved() const {
        return after.caretLine != before.caretLine || after.caretPos != before.caretPos;
    }
};

// One key of the sweep: the command the shortcut table posts for it from
// any window (0: none), and what it does with the focus in the editor.
struct KeyRow {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    UINT command;
    std::function<void(const Trial&)> inEditor;
    // The emulator runs for a while (a step, a run to the caret): polled until it stops.
    bool waits = false;
    // What it does with the focus in a memory or disassembly window or the
    // docked disassembly pane.
    std::function<void(const Trial&)> inDump;
};

#define EXPECT_CARET(t, line, column)                                                                        \
    EXPECT_EQ(std::make_pair((t).after.caretLine, (t).after.caretPos), std::make_pair(line, column))

std::vector<KeyRow> SweepRows() {
    auto same = [](const Trial& t) { EXPECT_FALSE(t.TextChanged()); };
    auto edits = [](const Trial& t) { EXPECT_TRUE(t.TextChanged()); };
    auto selects = [](const Trial& t) {
        EXPECT_TRUE(t.after.block);
        EXPECT_FALSE(t.TextChanged());
    };
    auto dialog = [](const char* name) {
        return [name](const Trial& t) { EXPECT_TRUE(t.Dialog(name)) << "dialog " << name; };
    };
    auto caret = [](int line, int column) {
        return [line, column](const Trial& t) {
            EXPECT_CARET(t, line, column);
            EXPECT_FALSE(t.after.block);
        };
    };
    auto pcAtHome = [](const Trial& t) { EXPECT_EQ(t.after.pc, t.homeAddress); };
    // Copy and cut without a selection take the caret line (the options are set so).
    auto copies = [](const Trial& t) {
        EXPECT_FALSE(t.TextChanged());
        EXPECT_TRUE(t.after.clipboard.contains(QStringLiteral("INC"))) << t.after.clipboard.toStdString();
    };
    auto cuts = [](const Trial& t) {
        EXPECT_TRUE(t.TextChanged());
        EXPECT_TRUE(t.after.clipboard.contains(QStringLiteral("INC"))) << t.after.clipboard.toStdString();
    };
    // Undo and redo change the text exactly when there was something to undo or redo.
    auto undoes = [](bool redo) {
        return [redo](const Trial& t) {
            EXPECT_EQ(t.TextChanged(), redo ? t.before.canRedo : t.before.canUndo);
        };
    };
    // In the memory and disassembly windows.
    auto inMemory = [](std::function<void(const Trial&)> check) {
        return [check](const Trial& t) {
            if (t.where == Where::Memory) check(t);
        };
    };
    auto dumpMoves = [](const Trial& t) { EXPECT_NE(t.after.dumpCaret, t.before.dumpCaret); };
    auto dumpSelects = inMemory([](const Trial& t) { EXPECT_TRUE(t.after.dumpSelection); });
    auto pcAtDumpCaret = [](const Trial& t) {
        if (t.where != Where::Memory) {
            EXPECT_EQ(t.after.pc, t.before.dumpCaret) << "the program counter";
        }
    };
    auto breakpointAtDumpCaret = [](const Trial& t) {
        if (t.where != Where::Memory) {
            EXPECT_NE(t.after.dumpBreak, t.before.dumpBreak) << "the breakpoint";
        }
    };
    const int L = kHomeLine, C = kHomeColumn;
    return {
        // ---- the program's shortcut table
        {"Ctrl+S", Qt::Key_S, kCtrl, ID_FILE_SAVE, same},
        {"Ctrl+Shift+S", Qt::Key_S, kCtrl | kShift, ID_FILE_SAVE_ALL, same},
        {"Ctrl+P", Qt::Key_P, kCtrl, ID_FILE_PRINT, same},
        {"Ctrl+F5", Qt::Key_F5, kCtrl, ID_PROJECT_BUILD, same},
        {"Ctrl+F6", Qt::Key_F6, kCtrl, ID_PROJECT_REBUILD, same},
        {"Ctrl+F7", Qt::Key_F7, kCtrl, ID_PROJECT_COMPILE, same},
        {"Ctrl+F8", Qt::Key_F8, kCtrl, ID_PROJECT_BUILD_AND_LOAD, same},
        {"Ctrl+F9", Qt::Key_F9, kCtrl, ID_PROJECT_REBUILD_AND_LOAD, same},
        {"Esc", Qt::Key_Escape, kNone, ID_DEBUG_MONITOR, same},
        {"Ctrl+F2", Qt::Key_F2, kCtrl, ID_DEBUG_RESET, [](const Trial& t) { EXPECT_EQ(t.after.pc, 0); },
         true},
        {"Alt+F2", Qt::Key_F2, kAlt, ID_BREAK_SET_AT, same},
        {"F7", Qt::Key_F7, kNone, ID_DEBUG_TRACE, same, true},
        {"Shift+F7", Qt::Key_F7, kShift, ID_DEBUG_TRACE_SOURCE, same, true},
        {"F8", Qt::Key_F8, kNone, ID_DEBUG_STEP, same, true},
        {"Shift+F8", Qt::Key_F8, kShift, ID_DEBUG_STEP_SOURCE, same, true},
        {"F9", Qt::Key_F9, kNone, ID_DEBUG_RUN, same},
        {"F11", Qt::Key_F11, kNone, ID_DEBUG_RUN_BREAK_COUNT, same},
        {"F12", Qt::Key_F12, kNone, ID_DEBUG_RUN_TO_RETURN, same, true},
        {"Alt+F5", Qt::Key_F5, kAlt, ID_DEBUG_GROUP_RUN1, same},
        {"Alt+F6", Qt::Key_F6, kAlt, ID_DEBUG_GROUP_RUN2, same},
        {"Alt+F7", Qt::Key_F7, kAlt, ID_DEBUG_GROUP_RUN3, same},
        {"Alt+F8", Qt::Key_F8, kAlt, ID_DEBUG_GROUP_RUN4, same},
        {"Alt+F9", Qt::Key_F9, kAlt, ID_DEBUG_RUN_NO_BREAK, same},
        {"Ctrl+N", Qt::Key_N, kCtrl, ID_DEBUG_SET_PC, pcAtHome, false, pcAtDumpCaret},
        {"F5", Qt::Key_F5, kNone, ID_WINDOW_REFRESH, same},
        {"Ctrl+0", Qt::Key_0, kCtrl, ID_VIEW_PROJECT_MANAGER, same},
        {"Ctrl+1", Qt::Key_1, kCtrl, ID_VIEW_FILE_MANAGER, same},
        {"Ctrl+2", Qt::Key_2, kCtrl, ID_VIEW_FUNCTION_LIST, same},
        {"Ctrl+3", Qt::Key_3, kCtrl, ID_VIEW_PROGRAM, same},
        {"Ctrl+4", Qt::Key_4, kCtrl, ID_VIEW_MEMORY, same},
        {"Ctrl+5", Qt::Key_5, kCtrl, ID_VIEW_FIND_IN_FILES, same},
        {"Ctrl+6", Qt::Key_6, kCtrl, ID_VIEW_BOOKMARKS, same},
        {"Ctrl+7", Qt::Key_7, kCtrl, ID_VIEW_BREAKPOINTS, same},
        {"Ctrl+8", Qt::Key_8, kCtrl, ID_VIEW_DEBUG_MESSAGES, same},
        {"Ctrl+9", Qt::Key_9, kCtrl, ID_VIEW_BUILD, same},
        // ---- the editor's own keys
        {"Left", Qt::Key_Left, kNone, 0, caret(L, C - 1)},
        {"Right", Qt::Key_Right, kNone, 0, caret(L, C + 1)},
        {"Up", Qt::Key_Up, kNone, 0, caret(L - 1, C)},
        {"Down", Qt::Key_Down, kNone, 0, caret(L + 1, C), false, dumpMoves},
        {"Page Up", Qt::Key_PageUp, kNone, 0,
         [](const Trial& t) { EXPECT_LT(t.after.caretLine, kHomeLine); }},
        {"Page Down", Qt::Key_PageDown, kNone, 0,
         [](const Trial& t) { EXPECT_GT(t.after.caretLine, kHomeLine); }},
        {"Home", Qt::Key_Home, kNone, 0, caret(L, 8)}, // the first non-blank first
        {"End", Qt::Key_End, kNone, 0, caret(L, 21)},
        {"Ctrl+Left", Qt::Key_Left, kCtrl, 0, caret(L, 16)},
        {"Ctrl+Right", Qt::Key_Right, kCtrl, 0,
         [](const Trial& t) { EXPECT_GT(t.after.caretPos, kHomeColumn); }},
        {"Ctrl+Up", Qt::Key_Up, kCtrl, 0, same},
        {"Ctrl+Down", Qt::Key_Down, kCtrl, 0, same},
        {"Ctrl+Page Up", Qt::Key_PageUp, kCtrl, 0, same},
        {"Ctrl+Page Down", Qt::Key_PageDown, kCtrl, 0, same},
        {"Ctrl+Home", Qt::Key_Home, kCtrl, 0, caret(0, 0)},
        {"Ctrl+End", Qt::Key_End, kCtrl, 0,
         [](const Trial& t) { EXPECT_EQ(t.after.caretLine, t.after.lastLine); }},
        {"Shift+Left", Qt::Key_Left, kShift, 0, selects},
        {"Shift+Right", Qt::Key_Right, kShift, 0, selects},
        {"Shift+Up", Qt::Key_Up, kShift, 0, selects},
        {"Shift+Down", Qt::Key_Down, kShift, 0, selects},
        {"Shift+Home", Qt::Key_Home, kShift, 0, selects},
        {"Shift+End", Qt::Key_End, kShift, 0, selects},
        {"Insert", Qt::Key_Insert, kNone, 0,
         [](const Trial& t) { EXPECT_NE(t.after.overwrite, t.before.overwrite); }},
        {"Ctrl+Insert", Qt::Key_Insert, kCtrl, 0, copies},
        {"Shift+Insert", Qt::Key_Insert, kShift, 0, edits},
        {"Delete", Qt::Key_Delete, kNone, 0, edits},
        {"Shift+Delete", Qt::Key_Delete, kShift, 0, same},
        {"F2", Qt::Key_F2, kNone, 0,
         [](const Trial& t) { EXPECT_TRUE(t.after.marks & kiv::editor::HasBreakpoint); }, false,
         breakpointAtDumpCaret},
        {"F3", Qt::Key_F3, kNone, 0, same},
        {"F4", Qt::Key_F4, kNone, 0, pcAtHome, true},
        {"Shift+F11", Qt::Key_F11, kShift, 0, [](const Trial& t) { EXPECT_TRUE(t.after.sticky); }},
        {"Backspace", Qt::Key_Backspace, kNone, 0, edits},
        {"Ctrl+Backspace", Qt::Key_Backspace, kCtrl, 0, edits},
        {"Ctrl+H", Qt::Key_H, kCtrl, 0, dialog("8601")},
        {"Tab", Qt::Key_Tab, kNone, 0, edits},
        {"Ctrl+Tab", Qt::Key_Tab, kCtrl, 0, edits},
        {"Ctrl+F4", Qt::Key_F4, kCtrl, 0, pcAtHome, true},
        {"Return", Qt::Key_Return, kNone, 0, edits},
        {"x", Qt::Key_X, kNone, 0, edits},
        {"Ctrl+A", Qt::Key_A, kCtrl, 0, selects, false, dumpSelects},
        {"Ctrl+B", Qt::Key_B, kCtrl, 0,
         [](const Trial& t) { EXPECT_TRUE(t.after.marks & kiv::editor::HasBookmark); }},
        {"Ctrl+C", Qt::Key_C, kCtrl, 0, copies},
        {"Ctrl+D", Qt::Key_D, kCtrl, 0, same},
        {"Ctrl+E", Qt::Key_E, kCtrl, 0, same},
        {"Ctrl+F", Qt::Key_F, kCtrl, 0, dialog("8600"), false, inMemory(dialog("8507"))},
        {"Ctrl+G", Qt::Key_G, kCtrl, 0, dialog("8603"), false, dialog("Frm_GoTo")},
        {"Ctrl+L", Qt::Key_L, kCtrl, 0, cuts},
        {"Ctrl+M", Qt::Key_M, kCtrl, 0,
         [](const Trial& t) {
             EXPECT_FALSE(t.TextChanged());
             EXPECT_TRUE(t.after.valueShown) << "the value of COUNT is shown";
         }},
        {"Ctrl+Shift+N", Qt::Key_N, kCtrl | kShift, 0, same},
        {"Ctrl+Shift+P", Qt::Key_P, kCtrl | kShift, 0, same},
        {"Ctrl+T", Qt::Key_T, kCtrl, 0, same},
        {"Ctrl+V", Qt::Key_V, kCtrl, 0, edits},
        {"Ctrl+W", Qt::Key_W, kCtrl, 0,
         [](const Trial& t) {
             EXPECT_FALSE(t.TextChanged());
             EXPECT_TRUE(t.after.watched) << "the word at the caret in a watch pane";
         },
         false, inMemory([](const Trial& t) { EXPECT_GT(t.after.watchRows, t.before.watchRows); })},
        {"Ctrl+X", Qt::Key_X, kCtrl, 0, cuts},
        {"Ctrl+Y", Qt::Key_Y, kCtrl, 0, undoes(true)},
        {"Ctrl+Z", Qt::Key_Z, kCtrl, 0, undoes(false)},
    };
}

TEST_F(RoadKeys, EveryKeyRunsItsCommandWhereTheFocusIsAndKeepsEveryWindow) {
    ASSERT_NO_FATAL_FAILURE(SetUpWindows());
    frame->resize(800, 600); // a smaller window paints faster, hundreds of times
    QCoreApplication::processEvents();
    // No window of the toolkit keeps keys of its own that would come before
    // the program's (a document window's Close on Ctrl+W, say).
    for (QAction* action : frame->findChildren<QAction*>())
        EXPECT_TRUE(action->shortcuts().isEmpty())
            << action->text().toStdString() << " of " << action->parent()->metaObject()->className()
            << " has key " << action->shortcut().toString().toStdString();
    // The builds run from the editor; from the other windows their keys are
    // only seen to reach the main window (a build does not look where the
    // focus is, and five builds in every window would take minutes).
    std::vector<UINT> posted;
    bool builds = true;
    app.Shortcuts()->SetPoster([&](UINT command) {
        posted.push_back(command);
        if (builds || command < ID_PROJECT_BUILD || command > ID_PROJECT_REBUILD_AND_LOAD)
            PostMessage(frame->GetSafeHwnd(), WM_COMMAND, command, 0);
    });
    CloseDialogs();
    // Home goes to the first non-blank first; copy and cut without a
    // selection take the caret line.
    _EditorOption& options = *app.Host().Block()->pEditorOption;
    options.HomeKeyAction = 1;
    options.CopyLineSelect = 1;
    options.CutLineSelect = 1;
    QApplication::clipboard()->setText(QStringLiteral("PASTED"));
    editor->MoveOnly(kHomeLine, kHomeColumn);
    const Scene home = Take();

    struct Place {
        std::string name;
        Where where;
        std::function<QWidget*()> focus;
    };
    std::vector<Place> places = {
        {"the source editor", Where::Editor, [&] { return FocusDocument(editor); }},
        {"the memory window", Where::Memory, [&] { return FocusDocument(memory); }},
        {"the disassembly window", Where::Disasm, [&] { return FocusDocument(disasm); }},
    };
    for (int n = 0; n < CMainFrame::kPaneCount; ++n)
        places.push_back({"pane " + std::to_string(n), n == DOCKBAR_DISASM ? Where::DisasmPane : Where::Pane,
                          [this, n] { return FocusPane(n); }});
    const std::vector<KeyRow> rows = SweepRows();
    for (const Place& place : places) {
        // Each window starts its keys as the first one finds it.
        ASSERT_NO_FATAL_FAILURE(Restore(home));
        ASSERT_NE(place.focus(), nullptr) << "nothing in " << place.name << " takes the focus";
        const Scene start = Take();
        for (const KeyRow& row : rows) {
            SCOPED_TRACE(row.name + std::string(" with the focus in ") + place.name);
            ASSERT_NO_FATAL_FAILURE(Restore(start));
            QWidget* focus = place.focus();
            ASSERT_NE(focus, nullptr) << "nothing in " << place.name << " takes the focus";
            const Scene before = Take();
            posted.clear();
            dialogs.clear();
            builds = place.where == Where::Editor;
            ASSERT_NO_FATAL_FAILURE(Press(row.key, row.mods));
            // The driver's answers come with the polls; the view's own keys need none.
            if (row.command) Poll(1);
            if (row.waits && (row.command || place.where == Where::Editor)) PollUntilStopped();
            if (!editor) {
                ADD_FAILURE() << "MAIN.ASM's window closed";
                return;
            }
            const Scene after = Take();
            const Trial t{place.where, before, after, posted, dialogs, LineAddress(kHomeLine)};
            // The command of the row, once (Esc also comes back from the
            // windows that pass it on as a stop request).
            if (row.key == Qt::Key_Escape)
                EXPECT_TRUE(std::count(posted.begin(), posted.end(), row.command) >= 1);
            else if (row.command)
                EXPECT_EQ(posted, std::vector<UINT>{row.command});
            else
                EXPECT_EQ(posted, std::vector<UINT>{});
            // No window closed or lost what it shows.
            for (QMdiSubWindow* w : before.windows)
                if (!after.windows.contains(w)) {
                    ADD_FAILURE() << w->windowTitle().toStdString() << " closed";
                    return;
                }
            EXPECT_EQ(memory->State().mode, kiv::memview::kModeDump);
            EXPECT_GT(memory->State().RowCount(), 0);
            EXPECT_EQ(disasm->State().mode, kiv::memview::kModeDisasm);
            EXPECT_FALSE(disasm->State().lines.empty());
            for (int n = 0; n < CMainFrame::kPaneCount; ++n) {
                kiv::ui::Pane* pane = frame->PaneAt(n);
                ASSERT_NE(pane, nullptr);
                EXPECT_FALSE(pane->isFloating()) << "pane " << n;
                if (pane->IsPaneVisible()) {
                    EXPECT_TRUE(pane->widget() && pane->widget()->isVisible()) << "pane " << n;
                }
            }
            // F5 refreshes every window, a pane key shows or hides its pane,
            // wherever the focus is.
            if (row.command == ID_WINDOW_REFRESH) {
                EXPECT_GT(after.refreshes, before.refreshes);
            }
            if (const int pane = CommandRouter::PaneOfCommand(row.command); pane >= 0) {
                EXPECT_NE(after.panes.at(pane), before.panes.at(pane)) << "pane " << pane;
            }
            if (place.where != Where::Editor && place.where != Where::Pane && row.inDump) row.inDump(t);
            if (place.where == Where::Editor) {
                if (row.inEditor) row.inEditor(t);
            } else {
                EXPECT_FALSE(t.TextChanged()) << "the editor behind took the key";
                EXPECT_EQ(after.block, before.block);
                EXPECT_EQ(after.marks, before.marks);
                if (!row.command) {
                    EXPECT_FALSE(t.CaretMoved()) << "the editor behind took the key";
                }
            }
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// The popup of words over MAIN.ASM closes when the File menu opens, by a
// click on the menu bar as by its key: the view has lost the focus to the menu.
TEST_F(RoadKeys, TheListOfWordsClosesWhenTheFileMenuOpens) {
    ASSERT_NO_FATAL_FAILURE(SetUpWindows());
    _DebugOption& options = *app.Host().Block()->pDebugOption;
    options.ShowListMember = 1;
    options.ListMemberTime = 0; // the list opens at once
    QMenuBar* bar = frame->menuBar();
    QAction* file = bar->actions().value(0);
    ASSERT_NE(file, nullptr);
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Alt+F" : "a click on the menu bar");
        FocusDocument(editor);
        editor->MoveOnly(29, 0); // the empty line after SJMP LOOP
        Press(Qt::Key_T, kCtrl | kAlt);
        QCoreApplication::processEvents();
        ASSERT_TRUE(editor->IsListMembersVisible()) << "Ctrl+Alt+T showed no list of words";
        if (byKey)
            Press(Qt::Key_F, kAlt);
        else
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file).center());
        QCoreApplication::processEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no menu opened";
        EXPECT_EQ(menu, file->menu());
        EXPECT_FALSE(editor->IsListMembersVisible()) << "the popup of words stays over the File menu";
        if (!byKey) Shot("keys-file-menu-over-editor");
        menu->close();
        QCoreApplication::processEvents();
    }
}

// Ctrl+G in the memory window opens the go-to dialog with its address field
// focused and its text selected: "80H" typed and Enter go to 80H.
TEST_F(RoadKeys, GoToInTheMemoryWindowTakesTheTypedAddress) {
    ASSERT_NO_FATAL_FAILURE(SetUpWindows());
    FocusDocument(memory);
    ASSERT_NE(memory->CaretAddress(), 0x80);
    bool typed = false;
    kiv::test::WhenModalFocused([&](QWidget*, QWidget* focus) {
        QTest::keyClicks(focus, QStringLiteral("80H"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        typed = true;
    });
    Press(Qt::Key_G, kCtrl);
    ASSERT_TRUE(typed) << "Ctrl+G opened no dialog";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Enter left the dialog open";
    EXPECT_EQ(memory->CaretAddress(), 0x80);
}

// F2 in the docked disassembly pane sets a breakpoint at its caret; the poll
// that follows does not take the caret back to the program counter, so Down
// and F2 set a second one on the next instruction.
TEST_F(RoadKeys, F2TwiceInTheDisassemblyPaneSetsTwoBreakpoints) {
    ASSERT_NO_FATAL_FAILURE(SetUpWindows());
    Command(ID_VIEW_PROGRAM);
    CCustomDumpCtrl* pane = DisasmPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(FocusPane(DOCKBAR_DISASM), nullptr);
    ASSERT_EQ(QApplication::focusWidget(), pane);
    std::vector<std::int64_t> set;
    for (int i = 0; i < 2; ++i) {
        Press(Qt::Key_Down, kNone);
        const std::int64_t at = kiv::memview::DisasmCaretAddress(pane->State());
        Press(Qt::Key_F2, kNone);
        Poll(3);
        set.push_back(at);
        EXPECT_EQ(kiv::memview::DisasmCaretAddress(pane->State()), at) << "the poll moved the caret";
    }
    ASSERT_EQ(set.size(), 2u);
    EXPECT_GT(set[1], set[0]) << "the second F2 was not on the next instruction";
    for (std::int64_t at : set)
        EXPECT_NE(pane->Model().GetBreakPoint(at), 0) << "no breakpoint at " << at;
    Shot("keys-disasm-pane-breakpoints");
}

} // namespace
