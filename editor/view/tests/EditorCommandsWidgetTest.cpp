// The editor view's commands, messages, dialogs, popups, clipboard and drag
// and drop as widgets, offscreen, against a main window and a project file
// tree on the message bus.
#include <QMenu>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <set>

#include "abi/CommandIds.h"
#include "abi/MessageRecords.h"
#include "editor/dialogs/EditDialogs.h"
#include "editor/engine/EditBuffer.h"
#include "editor/engine/LineState.h"
#include "editor/popups/EditPopups.h"
#include "editor/view/tests/EditorWidgetFixture.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Commands.h"
#include "platform/ui/MenuTable.h"

using namespace kiv::editor;
using namespace kiv::editor::test;

namespace {

// A window standing in for the view a dialog talks to.
struct FakeViewWindow {
    kiv::ui::MessageWindow window;
    std::vector<Message> messages;
    std::vector<std::string> gotoTexts;
    FakeViewWindow() {
        window.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            messages.push_back({m, w, l});
            if (m == UM_EDIT_GOTO && w != 44007 && w != 44009 && l)
                gotoTexts.push_back(reinterpret_cast<const char*>(l));
            return 0;
        });
    }
    std::vector<UINT> Numbers() const {
        std::vector<UINT> n;
        for (const Message& m : messages)
            n.push_back(m.msg);
        return n;
    }
};

std::vector<std::string> FindHistory() {
    std::vector<std::string> h;
    for (int i = 0; i < GetFindHistoryCount(); ++i)
        h.push_back(GetFindHistory(i));
    return h;
}

void SetFindHistory(const std::vector<std::string>& entries) {
    while (GetFindHistoryCount() > 0)
        RemoveFindHistory(0);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        AddFindHistory(*it);
}

template <typename W> W* Child(QWidget* dialog, int id) {
    return dialog->findChild<W*>(QString::number(id));
}

class EditorCommands : public EditorWidgets {
  protected:
    EditorCommands() {
        rig.fake.block.pDebugOption->ShowListMember = 1;
        rig.fake.block.pDebugOption->ShowListMemberStye = 2;
        rig.fake.block.pDebugOption->ShowListMemberSelect = 1;
        rig.fake.block.pDebugOption->ListMemberTime = 1;
        rig.fake.block.pDebugOption->HitTime = 3;
    }
    ~EditorCommands() override { EditDialogRunner() = nullptr; }
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) { return ::SendMessage(View()->GetSafeHwnd(), m, w, l); }
    kiv::ui::CmdUI Update(UINT id) { return kiv::ui::RouteUpdate({View()}, id); }
    // A project document: the file is in the source group (assembly).
    EditorDocument* OpenInProject(const std::string& name, const std::string& text) {
        const std::string path = Write(name, text);
        rig.languages[path] = 0x10001;
        return Open(path);
    }
};

// ---------------------------------------------------------------- commands

TEST_F(EditorCommands, UpdateRulesThroughTheCommandRoute) {
    Open(Write("a.asm", "MAIN:\tMOV\tA,#1\r\n\tEND\r\n"));
    CKivEditorView* v = View();
    auto enabled = [&](UINT id) { return Update(id).enabled; };
    EXPECT_FALSE(enabled(ID_EDIT_UNDO)); // nothing to undo yet
    EXPECT_FALSE(enabled(ID_EDIT_REDO));
    rig.fake.block.pEditorOption->CutLineSelect = 0;
    rig.fake.block.pEditorOption->CopyLineSelect = 0;
    EXPECT_FALSE(enabled(ID_EDIT_CUT));
    EXPECT_FALSE(enabled(ID_EDIT_COPY));
    v->SetAllSelect();
    EXPECT_TRUE(enabled(ID_EDIT_CUT));
    EXPECT_TRUE(enabled(ID_EDIT_COPY));
    v->ResetBlock();
    rig.fake.block.pEditorOption->CutLineSelect = 1;
    EXPECT_TRUE(enabled(ID_EDIT_CUT));
    v->TypeText("x");
    EXPECT_TRUE(enabled(ID_EDIT_UNDO));
    QApplication::clipboard()->setText("text");
    EXPECT_TRUE(enabled(ID_EDIT_PASTE));
    QApplication::clipboard()->clear();
    EXPECT_FALSE(enabled(ID_EDIT_PASTE));
    // By document: an assembly file with a path, outside the project.
    EXPECT_TRUE(enabled(ID_EDIT_FORMAT_ASM_LABELS));
    EXPECT_TRUE(enabled(ID_EDIT_FORMAT_ASM));
    EXPECT_FALSE(enabled(ID_EDIT_FORMAT_C));
    EXPECT_TRUE(enabled(ID_EDIT_ADD_FILE_TO_PROJECT));
    EXPECT_TRUE(enabled(ID_EDIT_FILE_PROPERTIES));
    EXPECT_FALSE(enabled(ID_EDIT_NEXT_BREAKPOINT)); // breakpoints need the project
    EXPECT_TRUE(enabled(ID_EDIT_SELECT_ALL));       // no rule: enabled
    EXPECT_FALSE(enabled(ID_BREAK_CLEAR_ALL));      // not the view's: the main window's route decides
    // Hide commands show a check mark while their lines are hidden.
    EXPECT_FALSE(Update(ID_EDIT_HIDE_FUNCTION_BODIES).checked.value_or(false));
    ASSERT_TRUE(v->OnCmdMsg(ID_EDIT_HIDE_FUNCTION_BODIES));
    EXPECT_TRUE(Update(ID_EDIT_HIDE_FUNCTION_BODIES).checked.value_or(false));
    v->OnCmdMsg(ID_EDIT_SHOW_ALL_LINES);
    EXPECT_FALSE(Update(ID_EDIT_HIDE_FUNCTION_BODIES).checked.value_or(false));
    // Adding to the project sends the path in a string array.
    rig.messages.clear();
    ASSERT_TRUE(v->OnCmdMsg(ID_EDIT_ADD_FILE_TO_PROJECT));
    ASSERT_EQ(rig.Count(UM_ADD_FILE), 1);
    for (const Message& m : rig.messages)
        if (m.msg == UM_ADD_FILE) {
            EXPECT_EQ(m.wParam, 161u);
        }
}

TEST_F(EditorCommands, MenusAreResourcesAndTheMarginGetsTheHeadMenu) {
    Open(Write("a.c", "int x;\r\n"));
    CKivEditorView* v = View();
    EXPECT_TRUE(kiv::ui::HasMenuResource(246));
    EXPECT_TRUE(kiv::ui::HasMenuResource(247));
    EXPECT_EQ(v->ContextMenuFor(QPoint(2, 2)), 247);
    EXPECT_EQ(v->ContextMenuFor(QPoint(v->TextStart() + 20, 2)), 246);
    std::unique_ptr<QMenu> menu(kiv::ui::BuildPopupMenu(247, 0, v));
    ASSERT_NE(menu, nullptr);
    int commands = 0;
    for (QAction* a : menu->actions())
        commands += kiv::ui::CommandOf(a) != 0;
    EXPECT_EQ(commands, 8);
}

// Every command of the two context menus is one the view handles, except
// the two that go on to the main window's route.
TEST_F(EditorCommands, EveryContextMenuCommandHasItsHandler) {
    Open(Write("a.c", "int x;\r\n"));
    CKivEditorView* v = View();
    const std::set<UINT> mainWindows = {ID_BREAK_CLEAR_ALL, ID_EDIT_CLEAR_ALL_BOOKMARK};
    std::function<void(QMenu*, std::vector<UINT>&)> collect = [&](QMenu* menu, std::vector<UINT>& ids) {
        for (QAction* a : menu->actions()) {
            if (a->menu()) collect(a->menu(), ids);
            if (const UINT id = kiv::ui::CommandOf(a)) ids.push_back(id);
        }
    };
    for (UINT resource : {246u, 247u}) {
        SCOPED_TRACE(resource);
        std::unique_ptr<QMenu> menu(kiv::ui::BuildPopupMenu(resource, 0, v));
        ASSERT_NE(menu, nullptr);
        std::vector<UINT> ids;
        collect(menu.get(), ids);
        EXPECT_FALSE(ids.empty());
        for (UINT id : ids)
            EXPECT_EQ(v->HasCommand(id), !mainWindows.count(id)) << "command " << id;
    }
}

// Each hide command hides its own kind of line and checks only its own item.
TEST_F(EditorCommands, EachHideCommandHidesItsOwnLines) {
    Open(Write("h.c", "// c\r\n\r\n#include <x>\r\nint v;\r\nvoid f(void)\r\n{\r\n\t// inner\r\n}"));
    CKivEditorView* v = View();
    const struct {
        UINT id;
        std::vector<int> hidden;
    } cases[] = {
        {ID_EDIT_HIDE_COMMENT_LINES, {0}},      {ID_EDIT_HIDE_BLANK_LINES, {1}},
        {ID_EDIT_HIDE_PREPROCESSOR_LINES, {2}}, {ID_EDIT_HIDE_DEFINITION_LINES, {3}},
        {ID_EDIT_HIDE_FUNCTION_BODIES, {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.id);
        ASSERT_TRUE(v->OnCmdMsg(c.id));
        std::vector<int> hidden;
        for (int i = 0; i <= v->Buffer().GetLastLine(); ++i)
            if (v->Buffer().GetLineInfo(i)->wStructState & IsHidden) hidden.push_back(i);
        EXPECT_EQ(hidden, c.hidden);
        for (const auto& other : cases)
            EXPECT_EQ(Update(other.id).checked.value_or(false), other.id == c.id) << "item " << other.id;
        ASSERT_TRUE(v->OnCmdMsg(ID_EDIT_SHOW_ALL_LINES));
    }
}

TEST_F(EditorCommands, MessagesOfOtherWindows) {
    std::string text;
    for (int i = 1; i <= 60; ++i)
        text += "L" + std::to_string(i) + ":\tNOP\r\n";
    OpenInProject("m.asm", text);
    CKivEditorView* v = View();
    CEditBuffer& b = v->Buffer();
    for (int i = 0; i < 60; ++i) {
        b.GetLineInfo(i)->wMarkState |= HasCode;
        b.GetLineInfo(i)->nAddress = std::uint32_t(i);
        b.GetLineInfo(i)->nBank = i == 40 ? 1 : 0;
    }
    // Go to an error line; the mark goes with any edit.
    Send(UM_GOTO_ERROR_LINE, 0, 25);
    EXPECT_EQ(v->m_nCaretLine, 24);
    EXPECT_EQ(v->m_nErrorLine, 24);
    Send(UM_EDIT_ACTIVE_VIEW, 0, 10);
    EXPECT_EQ(v->m_nCaretLine, 9);
    // Step refresh: bank and address both count.
    rig.fake.block.pSystemState->nPcBank = 1;
    rig.fake.block.pSystemState->nPcAddress = 40;
    Send(UM_EDIT_FRESH_STEP, 1000);
    EXPECT_EQ(v->m_nCaretLine, 40);
    // Breakpoint bits from the breakpoint pane: bank << 24 | address.
    Send(UM_EDIT_MODIFY_BREAK_POINT, (1u << 24) | 40u, 1);
    EXPECT_TRUE(b.GetLineInfo(40)->wMarkState & HasBreakpoint);
    Send(UM_EDIT_MODIFY_BREAK_POINT, 40u, 1); // bank 0: no such line
    EXPECT_FALSE(b.GetLineInfo(39)->wMarkState & HasBreakpoint);
    // The word at the caret, into 256 bytes.
    char word[256];
    std::memset(word, 'Z', sizeof word);
    v->MoveOnly(4, 1);
    Send(UM_GET_WORD, 0, reinterpret_cast<LPARAM>(word));
    EXPECT_STREQ(word, "L5");
    Send(UM_SET_DEBUG_STATIC, 1);
    EXPECT_EQ(CEditorViewCore::m_bDebugStatic, 1);
    Send(UM_SET_DEBUG_STATIC, 0);
    // Go to by kind, through the string table's numbers.
    const char* line = "33";
    Send(UM_EDIT_GOTO, 44006, reinterpret_cast<LPARAM>(line));
    EXPECT_EQ(v->m_nCaretLine, 32);
    // Bookmarks: all removed at once.
    v->SetBookMark(3);
    ASSERT_TRUE(b.GetLineInfo(3)->wMarkState & HasBookmark);
    Send(UM_REMOVE_ALL_BOOKMARK);
    EXPECT_FALSE(b.GetLineInfo(3)->wMarkState & HasBookmark);
    // A direct find of a given text.
    const char* what = "L50";
    Send(UM_DIRECT_FIND_NEXT, reinterpret_cast<WPARAM>(what));
    EXPECT_EQ(GetFindHistory(0), "L50");
    EXPECT_EQ(v->m_nCaretLine, 49);
    // Find next, mark all, replace.
    AddFindHistory("NOP");
    v->ResetBlock();
    v->MoveOnly(0, 0);
    Send(UM_EDIT_FIND_NEXT);
    EXPECT_EQ(v->m_nCaretLine, 0);
    EXPECT_EQ(v->GetWord(), "NOP");
    Send(UM_EDIT_MARK_ALL);
    EXPECT_TRUE(b.GetLineInfo(59)->wMarkState & HasBookmark);
    AddReplaceHistory("RET");
    v->MoveOnly(0, 0);
    Send(UM_EDIT_REPLACE);
    EXPECT_EQ(v->GetLineText(0), "L1:\tRET");
    Send(UM_EDIT_REPLACE_ALL, 0);
    EXPECT_EQ(v->GetLineText(59), "L60:\tRET");
    // An option change refreshes fonts and the caret.
    Send(UM_EDIT_REFRESH_VIEW);
    EXPECT_LE(v->m_nCaretLine, b.GetLastLine());
}

TEST_F(EditorCommands, BreakpointsFromTheManagerMatchThePathExactly) {
    const std::string proj = dir / "proj";
    std::filesystem::create_directories(proj + "/sys");
    rig.projectSysPath = proj + "/sys";
    const std::string path = proj + "/a.asm";
    kiv::test::WriteFile(path, "\tNOP\r\n\tNOP\r\n\tNOP\r\n");
    rig.languages[path] = 0x10001;
    Open(path);
    CEditBuffer& b = View()->Buffer();
    b.GetLineInfo(1)->wMarkState |= HasBreakpoint;
    struct Case {
        int kind;
        const char* file;
        bool bitAfter;
        int kindAfter;
    } cases[] = {
        {1, "A.ASM", true, 0},                                 // another file on Linux
        {1, "other/../b.asm", true, 0}, {2, "a.asm", true, 5}, // the kind changes
        {2, ".\\a.asm", true, 6},                              // "\" read as "/"
        {1, "a.asm", false, 6},                                // removed
    };
    int group = 5;
    for (const Case& c : cases) {
        _BreakPntItem item{};
        std::strcpy(item.szFile, c.file);
        item.nLine = 2;
        item.nGroup = c.kind == 2 ? group++ : 0;
        Send(UM_REMOVE_BREAK_POINT_FROM_MANAGER, WPARAM(c.kind), reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ((b.GetLineInfo(1)->wMarkState & HasBreakpoint) != 0, c.bitAfter) << c.file;
        EXPECT_EQ(GetBreakpointKind(b.GetLineInfo(1)->wMarkState), c.kindAfter) << c.file;
    }
    View()->SetBreakPoint(2); // through the project's list
    ASSERT_TRUE(b.GetLineInfo(2)->wMarkState & HasBreakpoint);
    Send(UM_REMOVE_BREAK_POINT_FROM_MANAGER, 0, 0);
    EXPECT_FALSE(b.GetLineInfo(2)->wMarkState & HasBreakpoint);
}

// A GBK character whose second byte is 0x5C ("\\") is no separator: the
// record of a file in the folder "誠." is not this document's in "誠".
TEST_F(EditorCommands, BreakpointsFromTheManagerInAFolderOfChineseName) {
    const std::string proj = dir / "proj";
    std::filesystem::create_directories(proj + "/sys");
    rig.projectSysPath = proj + "/sys";
    const std::string path = proj + "/\xD5\x5C/a.asm"; // 誠
    kiv::test::WriteFile(kiv::ToSystemName(path).value(), "\tNOP\r\n\tNOP\r\n");
    rig.languages[path] = 0x10001;
    Open(path);
    CEditBuffer& b = View()->Buffer();
    b.GetLineInfo(1)->wMarkState |= HasBreakpoint;
    for (const auto& [file, bitAfter] : {std::pair{"\xD5\x5C.\\a.asm", true}, {"\xD5\x5C\\a.asm", false}}) {
        _BreakPntItem item{};
        std::strcpy(item.szFile, file);
        item.nLine = 2;
        Send(UM_REMOVE_BREAK_POINT_FROM_MANAGER, WPARAM(1), reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ((b.GetLineInfo(1)->wMarkState & HasBreakpoint) != 0, bitAfter) << kiv::GbkToUtf8(file);
    }
}

TEST_F(EditorCommands, DebuggerKeysCallTheDriverOnlyWhereTheyMay) {
    OpenInProject("MAIN.ASM", kMainAsm);
    CKivEditorView* v = View();
    MarkMainAsm(v->Buffer());
    v->setFocus();
    DriverBreakpoints().clear();
    // F2 on a code line: the driver toggles, its answer sets the bit.
    v->MoveOnly(4, 0);
    Key(Qt::Key_F2);
    EXPECT_EQ(DriverCalls().size(), 1u);
    EXPECT_TRUE(v->Buffer().GetLineInfo(4)->wMarkState & HasBreakpoint);
    Key(Qt::Key_F2);
    EXPECT_FALSE(v->Buffer().GetLineInfo(4)->wMarkState & HasBreakpoint);
    // F2 on a comment line: only the bit, no driver call.
    DriverCalls().clear();
    v->MoveOnly(0, 0);
    Key(Qt::Key_F2);
    EXPECT_TRUE(v->Buffer().GetLineInfo(0)->wMarkState & HasBreakpoint);
    EXPECT_TRUE(DriverCalls().empty());
    // Ctrl+N and F4 on a code line; nothing on a line without code or without
    // debug information (Ctrl+N only).
    v->MoveOnly(6, 0);
    Key(Qt::Key_N, Qt::ControlModifier);
    Key(Qt::Key_F4);
    v->MoveOnly(1, 0);
    Key(Qt::Key_N, Qt::ControlModifier);
    Key(Qt::Key_F4);
    rig.fake.block.pDebugState->bSourceDebug = 0;
    v->MoveOnly(6, 0);
    Key(Qt::Key_N, Qt::ControlModifier);
    Key(Qt::Key_F4);
    const std::vector<std::pair<std::string, int>> expected = {
        {"Cmd_NewPC", 5}, {"Cmd_Here", 5}, {"Cmd_Here", 5}};
    EXPECT_EQ(DriverCalls(), expected);
    // A driver without the exports: nothing happens.
    rig.host.hasExports = false;
    DriverCalls().clear();
    rig.fake.block.pDebugState->bSourceDebug = 1;
    Key(Qt::Key_N, Qt::ControlModifier);
    Key(Qt::Key_F4);
    EXPECT_TRUE(DriverCalls().empty());
}

TEST_F(EditorCommands, OutsideTheProjectF2DoesNothing) {
    Open(Write("x.asm", kMainAsm));
    CKivEditorView* v = View();
    MarkMainAsm(v->Buffer());
    v->setFocus();
    v->MoveOnly(0, 0);
    Key(Qt::Key_F2);
    v->MoveOnly(4, 0);
    Key(Qt::Key_F2);
    EXPECT_FALSE(v->Buffer().GetLineInfo(0)->wMarkState & HasBreakpoint);
    EXPECT_FALSE(v->Buffer().GetLineInfo(4)->wMarkState & HasBreakpoint);
    EXPECT_TRUE(DriverCalls().empty());
}

// ---------------------------------------------------------------- dialogs

TEST_F(EditorCommands, FindDialogHistoryCases) {
    const std::vector<std::string> start = {"e0", "e1", "e2", "e3", "e4", "word", "e6"};
    struct Case {
        const char* name;
        const char* initial;
        std::function<void(CEditFindDlg&)> act;
        std::vector<std::string> expected;
    } cases[] = {
        {"new word, cancel", "fresh", [](CEditFindDlg& d) { d.OnCancel(); }, start},
        {"entry 5, cancel",
         "word",
         [](CEditFindDlg& d) { d.OnCancel(); },
         {"word", "e0", "e1", "e2", "e3", "e4", "e6"}},
        {"another entry chosen",
         "fresh",
         [](CEditFindDlg& d) {
             d.FindCombo()->setCurrentIndex(3); // "e2" (the pushed word is entry 0)
             d.OnFindNext();
         },
         {"e2", "e0", "e1", "e3", "e4", "word", "e6"}},
        {"case variant replaces its entry",
         "",
         [](CEditFindDlg& d) {
             d.FindCombo()->setEditText("WORD");
             d.OnFindNext();
         },
         {"WORD", "e0", "e1", "e2", "e3", "e4", "e6"}},
        {"empty text does nothing", "",
         [](CEditFindDlg& d) {
             d.FindCombo()->setEditText("");
             d.OnFindNext();
         },
         start},
    };
    FakeViewWindow view;
    for (const Case& c : cases) {
        SetFindHistory(start);
        CEditFindDlg dialog(view.window.hwnd(), c.initial);
        c.act(dialog);
        EXPECT_EQ(FindHistory(), c.expected) << c.name;
    }
    // A full history drops its oldest entry.
    std::vector<std::string> full;
    for (int i = 0; i < 32; ++i)
        full.push_back("h" + std::to_string(i));
    SetFindHistory(full);
    CEditFindDlg dialog(view.window.hwnd(), "");
    dialog.FindCombo()->setEditText("new");
    dialog.OnFindNext();
    ASSERT_EQ(GetFindHistoryCount(), 32);
    EXPECT_EQ(GetFindHistory(0), "new");
    EXPECT_EQ(GetFindHistory(31), "h30");
}

TEST_F(EditorCommands, FindDialogStaysOpenAndTheViewShowsTheMatch) {
    Open(Write("f.txt", "one\r\ntwo target\r\nthree\r\n"));
    CKivEditorView* v = View();
    rig.fake.block.pEditorOption->SearchCloseWindow = 0;
    rig.fake.block.pEditorOption->AfterFindCursPos = 1;
    rig.fake.block.pEditorOption->MatchWithSelectText = 1;
    v->MoveOnly(1, 5); // in "target"
    bool visibleAfterFind = false;
    int rows = 0;
    EditDialogRunner() = [&](QDialog& d) {
        auto& find = static_cast<CEditFindDlg&>(d);
        EXPECT_EQ(find.FindCombo()->currentText(), "target"); // the word at the caret
        v->MoveOnly(0, 0);
        rig.messages.clear();
        Child<QPushButton>(&find, 9019)->click();
        visibleAfterFind = !find.result();
        rows = find.FindCombo()->count();
        return 0;
    };
    v->OnCmdMsg(57636);
    EXPECT_TRUE(visibleAfterFind);
    EXPECT_GE(rows, 1);
    EXPECT_EQ(rig.Count(UM_TOOLBAR_FIND_COMBO), 1);
    EXPECT_EQ(v->m_nCaretLine, 1);
    EXPECT_EQ(v->m_nCaretPos, 10); // caret after the match
    EXPECT_TRUE(v->BlockDefined());
}

TEST_F(EditorCommands, ReplaceAllSendsItsRangeAndTheConfirmationSendsTheWholeDocument) {
    FakeViewWindow view;
    SetFindHistory({"a", "b", "c", "d", "e", "moved"});
    {
        CEditReplaceDlg dialog(view.window.hwnd(), "moved", true);
        dialog.OnCancel(); // an existing entry stays, moved to the front
        EXPECT_EQ(GetFindHistory(0), "moved");
        EXPECT_EQ(GetFindHistoryCount(), 6);
    }
    {
        CEditReplaceDlg dialog(view.window.hwnd(), "x", true);
        EXPECT_TRUE(Child<QRadioButton>(&dialog, 9017)->isChecked());
        dialog.ReplaceCombo()->setEditText("y");
        dialog.OnReplaceAll();
        ASSERT_FALSE(view.messages.empty());
        EXPECT_EQ(view.messages.back().msg, UM_EDIT_REPLACE_ALL);
        EXPECT_EQ(view.messages.back().wParam, 1u);
        EXPECT_EQ(GetReplaceHistory(0), "y");
    }
    {
        CEditReplaceDlg dialog(view.window.hwnd(), "", false);
        EXPECT_FALSE(Child<QRadioButton>(&dialog, 9017)->isEnabled());
        dialog.OnReplaceAll();
        EXPECT_EQ(view.messages.back().wParam, 0u);
    }
    view.messages.clear();
    CReplaceConfirmDlg confirm(view.window.hwnd());
    Child<QPushButton>(&confirm, 9027)->click();
    Child<QPushButton>(&confirm, 9023)->click();
    Child<QPushButton>(&confirm, 9026)->click();
    EXPECT_EQ(view.Numbers(), (std::vector<UINT>{UM_EDIT_REPLACE, UM_EDIT_FIND_NEXT, UM_EDIT_REPLACE_ALL}));
    EXPECT_EQ(view.messages.back().wParam, 0u);
    // With the question on, Replace opens the confirmation instead of replacing.
    rig.fake.block.pEditorOption->ReplaceQuestion = 1;
    int confirmations = 0;
    EditDialogRunner() = [&](QDialog& d) {
        confirmations += d.objectName() == "8602";
        return 0;
    };
    view.messages.clear();
    CEditReplaceDlg ask(view.window.hwnd(), "x", false);
    ask.OnReplace();
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(EditorCommands, ReplaceAllAndCommentAllPaintTheViewsOnlyOnceTheyHaveEnded) {
    // The window is pumped at every step of the run, with a repaint of the
    // view waiting: neither view of the document may show the text half done.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    };
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += i % 2 ? "\tMOV\tFOO,A\r\n" : "\tNOP\r\n";
    EditorDocument* doc = Open(Write("MANY.ASM", text));
    ASSERT_NE(doc, nullptr);
    CKivEditorView* v = View();
    auto* second = qobject_cast<CKivEditorView*>(docTemplate->CreateNewFrame(doc)->GetActiveView());
    ASSERT_NE(second, nullptr);
    area.tileSubWindows(); // both views shown
    QApplication::processEvents();
    PaintCount first, other;
    v->installEventFilter(&first);
    second->installEventFilter(&other);
    SetFindHistory({"FOO"});
    AddReplaceHistory("BAR");
    const struct {
        const char* name;
        std::function<void()> run;
        std::string line1;
    } runs[] = {
        {"replace-all", [&] { v->DoReplaceAll(false); }, "\tMOV\tBAR,A"},
        {"comment-all", [&] { SetFindHistory({"BAR"}), v->DoFindRemakAll(); }, ";\tMOV\tBAR,A"},
    };
    for (const auto& run : runs) {
        v->MoveOnly(2, 0);
        v->update();
        second->update();
        first.paints = other.paints = 0;
        rig.host.pumpEveryStep = true;
        run.run();
        rig.host.pumpEveryStep = false;
        EXPECT_EQ(first.paints, 0) << run.name;
        EXPECT_EQ(other.paints, 0) << run.name;
        QApplication::processEvents();
        EXPECT_GE(first.paints, 1) << run.name;
        EXPECT_GE(other.paints, 1) << run.name;
        EXPECT_EQ(Line(1), run.line1) << run.name;
        EXPECT_EQ(second->GetLineText(39), run.line1) << run.name;
    }
}

TEST_F(EditorCommands, GoToDialogFiltersTypingAndKeepsTheAddressRowDisabled) {
    FakeViewWindow view;
    CEditGotoDlg dialog(view.window.hwnd(), 0);
    dialog.show();
    QLineEdit* edit = dialog.TargetCombo()->lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, "1a2b");
    EXPECT_EQ(edit->text(), "12");
    Child<QPushButton>(&dialog, 1)->click();
    ASSERT_EQ(view.gotoTexts.size(), 1u);
    EXPECT_EQ(view.gotoTexts[0], "12");
    EXPECT_EQ(view.messages.back().wParam, 44006u);
    // The address row, as the editor opens the dialog: text and Go disabled.
    dialog.KindList()->setCurrentRow(2);
    EXPECT_FALSE(dialog.TargetCombo()->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(&dialog, 1)->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(&dialog, 9031)->isEnabled());
    // Bookmarks step instead.
    dialog.KindList()->setCurrentRow(3);
    EXPECT_TRUE(Child<QPushButton>(&dialog, 9031)->isEnabled());
    Child<QPushButton>(&dialog, 9031)->click();
    EXPECT_EQ(view.messages.back().wParam, 44007u);
    EXPECT_EQ(view.messages.back().lParam, 1);
    // Opened on another row, the address row takes hexadecimal digits.
    CEditGotoDlg other(view.window.hwnd(), 2);
    other.show();
    EXPECT_TRUE(other.TargetCombo()->isEnabled());
    other.TargetCombo()->lineEdit()->setFocus();
    QTest::keyClicks(other.TargetCombo()->lineEdit(), "1fGz0");
    EXPECT_EQ(other.TargetCombo()->lineEdit()->text(), "1f0");
    EXPECT_EQ(dialog.KindList()->item(0)->text(), QString::fromUtf8("行"));
}

// ---------------------------------------------------------------- list members

TEST_F(EditorCommands, ListMembersSeekByHalvingWithAndWithoutTheFilter) {
    CFuncSeekItems list;
    for (const char* n : {"ACALL", "ADD", "ADD\tA, R`n`", "ADD\tA, #``data``", "ADDC", "MOV", "MOV\tA, R`n`",
                          "MOVC", "MOVX", "NOP"})
        list.Add(new CFuncSeekItem("", n, "", -2));
    struct Case {
        const char* text;
        bool filter;
        bool open;
        int selected, first, last;
    } cases[] = {
        {"A", true, true, 0, 0, 4},
        {"ad", true, true, 1, 1, 4},
        {"ADD", true, true, 1, 1, 4}, // ADDC continues it otherwise than with a blank
        {"MOV", true, true, 5, 5, 8},
        {"MOVC", true, false, -1, -1, -1}, // complete single word: closes
        {"NOP", true, false, -1, -1, -1},
        {"XYZ", true, false, -1, -1, -1}, // nothing matches: closes with the filter
        {"XYZ", false, true, -1, -1, -1}, // stays without it, nothing selected
        {nullptr, true, true, -1, 0, 9},
    };
    for (const Case& c : cases) {
        ListMembersState s;
        s.list = &list;
        s.filter = c.filter;
        EXPECT_EQ(s.Seek(c.text), c.open) << (c.text ? c.text : "(none)");
        if (!c.open) continue;
        EXPECT_EQ(s.selected, c.selected) << (c.text ? c.text : "(none)");
        EXPECT_EQ(s.rangeFirst, c.first) << (c.text ? c.text : "(none)");
        EXPECT_EQ(s.rangeLast, c.last) << (c.text ? c.text : "(none)");
    }
    // An entry alone with its descriptions: the bare name closes.
    CFuncSeekItems described;
    for (const char* n : {"INC", "INC\tA", "INC\tDPTR"})
        described.Add(new CFuncSeekItem("", n, "", -2));
    ListMembersState s;
    s.list = &described;
    EXPECT_FALSE(s.Seek("INC"));
    // Keys stay inside the matching range with the filter.
    ListMembersState k;
    k.list = &list;
    ASSERT_TRUE(k.Seek("MOV"));
    k.MoveSelection(9);
    EXPECT_EQ(k.selected, 8);
    k.SelectEdge(false);
    EXPECT_EQ(k.selected, 5);
}

TEST_F(EditorCommands, TypingOpensTheListAndReturnInsertsTheTemplate) {
    OpenInProject("t.asm", "START:\tNOP\r\nLOOP1:\tNOP\r\n\r\n");
    CKivEditorView* v = View();
    v->GetEditorDocument()->EditorDoc().ProduceVarTable(v->GetEditorDocument()->EditorDoc().GetPathName(),
                                                        false);
    v->setFocus();
    v->MoveOnly(2, 0);
    QTest::keyClicks(v, "\tMO");
    QTRY_VERIFY_WITH_TIMEOUT(v->IsListMembersVisible(), 2000);
    CListMembersWnd* list = v->ListMembers();
    ASSERT_GE(list->State().selected, 0);
    EXPECT_EQ(list->State().NameAt(list->State().selected).substr(0, 2), "MO");
    // Down to the template "MOV\tA, R`n`"-like entry with a placeholder.
    int guard = 0;
    while (list->State().NameAt(list->State().selected).find('`') == std::string::npos && guard++ < 40)
        Key(Qt::Key_Down);
    const std::string chosen = list->State().NameAt(list->State().selected);
    ASSERT_NE(chosen.find('`'), std::string::npos);
    Key(Qt::Key_Return);
    EXPECT_FALSE(v->IsListMembersVisible());
    std::string expected;
    for (char c : chosen)
        if (c != '`') expected += c;
    EXPECT_EQ(v->GetLineText(2), std::string(8, ' ') + expected); // Tab typed blanks to the stop
    EXPECT_TRUE(v->BlockDefined() || chosen.find("``") != std::string::npos);
    // A word that begins with a digit closes the list.
    v->MoveOnly(2, v->GetLineLen(2));
    Key(Qt::Key_Return);
    QTest::keyClicks(v, "LO");
    QTRY_VERIFY_WITH_TIMEOUT(v->IsListMembersVisible(), 2000);
    EXPECT_EQ(list->State().NameAt(list->State().selected), "LOOP1");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(v->IsListMembersVisible());
}

// ---------------------------------------------------------------- tooltip and screenshot

TEST_F(EditorCommands, ScreenshotOfTheListAndAValueTooltip) {
    // Labels with Chinese names ("延时", "主循环").
    OpenInProject("s.asm", "\xD1\xD3\xCA\xB1:\tNOP\r\n\xD6\xF7\xD1\xAD\xBB\xB7:\tMOV\tA,COUNT\r\n\r\n");
    rig.values["COUNT"] = "COUNT = 0x2A (42)";
    CKivEditorView* v = View();
    EditorDocument* d = v->GetEditorDocument();
    d->EditorDoc().ProduceVarTable(d->EditorDoc().GetPathName(), false);
    v->setFocus();
    // The tooltip: the mouse rests on "COUNT".
    const int ch = v->Grid().CellHeight(), cw = v->Grid().CellWidth();
    const std::string line1 = v->GetLineText(1);
    auto at = [&](const char* word) {
        const int col = v->GetCursorPos(1, int(line1.find(word)));
        return QPoint(v->TextStart() + col * cw + cw / 2, ch + ch / 2);
    };
    v->SetLastMousePoint(at("COUNT"));
    v->ShowToolTip();
    ASSERT_FALSE(rig.evaluated.empty());
    EXPECT_EQ(rig.evaluated.back(), (std::pair<int, std::string>{6, "COUNT"}));
    ASSERT_TRUE(v->ToolTip()->isVisible());
    EXPECT_EQ(v->ToolTip()->Text(), "COUNT = 0x2A (42)");
    // An unknown word shows nothing.
    v->ToolTip()->hide();
    v->SetLastMousePoint(at("MOV"));
    v->ShowToolTip();
    EXPECT_FALSE(v->ToolTip()->isVisible());
    v->SetLastMousePoint(at("COUNT"));
    v->ShowToolTip();
    QWidget* top = v->window();
    const QString artifacts = kiv::test::ArtifactFolder(QStringLiteral("editor"));
    QApplication::processEvents();
    top->grab().toImage().save(artifacts + "/value_tooltip.png");
    // The list: open at the empty third line; End shows the last rows, where
    // the Chinese labels sort; Up selects the row above.
    v->MoveOnly(2, 0);
    v->DoShowListMember();
    ASSERT_TRUE(v->IsListMembersVisible());
    EXPECT_FALSE(v->ToolTip()->isVisible()); // the list hides the tooltip
    CListMembersWnd* list = v->ListMembers();
    Key(Qt::Key_End);
    Key(Qt::Key_Up);
    QApplication::processEvents();
    top->grab().toImage().save(artifacts + "/list_members_over_view.png");
    const QImage popup = list->grab().toImage();
    const int rh = list->RowHeight();
    const int iconX = popup.width() / 50 + 1; // one average character width in
    auto ink = [&](QRect r, QColor bg) { return kiv::test::PixelsApart(popup, r, bg); };
    const int sel = list->State().selected - list->State().top;
    ASSERT_GE(sel, 0);
    ASSERT_LT(sel, 10);
    const QColor highlight = list->palette().color(QPalette::Highlight);
    // Icons drawn on every row; the selected row's background is the highlight.
    for (int r = 0; r < 10; ++r)
        if (r != sel && list->State().EntryOfRow(r) >= 0) {
            EXPECT_GT(ink(QRect(iconX, 1 + r * rh + 1, 18, rh - 2), Qt::white), 20) << r;
        }
    EXPECT_EQ(QColor(popup.pixel(popup.width() / 2 + 60, 1 + sel * rh + 1)), highlight);
    EXPECT_GT(ink(QRect(iconX, 1 + sel * rh + 1, 18, rh - 2), highlight), 20);
    // The Chinese labels are drawn with ink, not boxes: a box is a few
    // straight lines, a character many strokes.
    int chineseRow = -1;
    for (int r = 0; r < 10; ++r) {
        const int e = list->State().EntryOfRow(r);
        if (e >= 0 && r != sel && static_cast<unsigned char>(list->State().NameAt(e)[0]) >= 0x80)
            chineseRow = r;
    }
    ASSERT_GE(chineseRow, 0);
    const QRect glyphs(iconX + 20, 1 + chineseRow * rh, 4 * popup.width() / 50, rh);
    EXPECT_GT(ink(glyphs, Qt::white), 40);
    popup.save(artifacts + "/list_members.png");
}

// ---------------------------------------------------------------- drag and drop

TEST_F(EditorCommands, DragAndDropMovesInOneUndoStepAndADropOnTheSelectionChangesNothing) {
    Open(Write("d.txt", "abc def\r\nxyz\r\n"));
    CKivEditorView* v = View();
    const int cw = v->Grid().CellWidth(), ch = v->Grid().CellHeight();
    auto point = [&](int line, int col) {
        return QPointF(v->TextStart() + col * cw + 1, line * ch + ch / 2);
    };
    auto drop = [&](QPointF at, Qt::DropAction action, const QString& text) {
        QMimeData data;
        data.setText(text);
        // Straight to the widget's handlers: no drag loop runs offscreen.
        QObject* target = v;
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        target->event(&move);
        QDropEvent ev(at, action, &data, Qt::LeftButton, Qt::NoModifier);
        target->event(&ev);
        return ev.isAccepted();
    };
    // Onto the selection itself: nothing changes, the selection goes.
    v->m_SelectBlock.Set(0, 0, 0, 3, 1, 0);
    v->SetDragSource(true);
    EXPECT_FALSE(drop(point(0, 1), Qt::MoveAction, "abc"));
    v->SetDragSource(false);
    EXPECT_EQ(v->GetLineText(0), "abc def");
    EXPECT_FALSE(v->BlockDefined());
    // A move within the view, then one undo.
    v->m_SelectBlock.Set(0, 0, 0, 3, 1, 0);
    v->SetDragSource(true);
    EXPECT_TRUE(drop(point(1, 3), Qt::MoveAction, "abc"));
    v->SetDragSource(false);
    EXPECT_EQ(v->GetLineText(0), " def");
    EXPECT_EQ(v->GetLineText(1), "xyzabc");
    EXPECT_TRUE(v->BlockDefined());
    v->DoUndo();
    EXPECT_EQ(v->GetLineText(0), "abc def");
    EXPECT_EQ(v->GetLineText(1), "xyz");
    // Text from another window is copied in and selected.
    EXPECT_TRUE(drop(point(1, 0), Qt::CopyAction, QString::fromUtf8("中")));
    EXPECT_EQ(v->GetLineText(1), "\xD6\xD0xyz");
    EXPECT_TRUE(v->BlockDefined());
    // Text GBK cannot hold is refused and changes nothing.
    EXPECT_FALSE(drop(point(1, 0), Qt::CopyAction, QString::fromUtf8("\xF0\x9F\x98\x80")));
    EXPECT_EQ(v->GetLineText(1), "\xD6\xD0xyz");
}

TEST_F(EditorCommands, ClipboardRoundTripKeepsAColumnAColumn) {
    Open(Write("c.txt", "abcd\r\nefgh\r\n\r\n"));
    CKivEditorView* v = View();
    v->m_bColumnSelect = true;
    v->m_SelectBlock.Set(0, 1, 1, 3, 1, 1);
    v->OnCmdMsg(57634);
    EXPECT_EQ(QApplication::clipboard()->text(), "bc\r\nfg");
    v->ResetBlock();
    v->m_bColumnSelect = false;
    v->MoveOnly(0, 4);
    v->OnCmdMsg(57637);
    EXPECT_EQ(v->GetLineText(0), "abcdbc");
    EXPECT_EQ(v->GetLineText(1), "efghfg");
    // Text with bare line feeds from another program pastes with CR LF.
    QApplication::clipboard()->setText("p\nq");
    v->MoveOnly(2, 0);
    v->OnCmdMsg(57637);
    EXPECT_EQ(v->GetLineText(2), "p");
    EXPECT_EQ(v->GetLineText(3), "q");
}

// ---------------------------------------------------------------- mouse

TEST_F(EditorCommands, MouseByPointClass) {
    rig.fake.block.pWindowOption->View_GutterStyle = 1;
    rig.fake.block.pWindowOption->View_BreakPointStyle = 1; // a breakpoint column
    const std::string path = Write("m.c", "void f(void)\r\n{\r\n    int alpha_1 = 2;\r\n}\r\nint z;\r\n");
    rig.languages[path] = 0x10002; // in the project, C
    Open(path);
    CKivEditorView* v = View();
    v->setFocus();
    const int ch = v->Grid().CellHeight(), cw = v->Grid().CellWidth();
    auto y = [&](int line) { return line * ch + ch / 2; };
    const MarginLayout& m = v->Margin();
    // Line numbers: the whole line; a drag down the numbers adds lines.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(cw, y(1)));
    EXPECT_EQ(v->GetPointState(QPoint(cw, y(1))), 1);
    EXPECT_TRUE(v->BlockDefined());
    EXPECT_EQ(v->m_SelectBlock.m_nStartLine, 1);
    EXPECT_EQ(v->m_SelectBlock.m_nEndLine, 2);
    QTest::mouseMove(v, QPoint(cw, y(2)));
    QMouseEvent drag(QEvent::MouseMove, QPointF(cw, y(2)), v->mapToGlobal(QPointF(cw, y(2))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &drag);
    EXPECT_EQ(v->m_SelectBlock.m_nEndLine, 3);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(cw, y(2)));
    // Bookmark and breakpoint columns toggle their marks.
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(m.BookmarkX() + 4, y(2)));
    EXPECT_TRUE(v->Buffer().GetLineInfo(2)->wMarkState & HasBookmark);
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(m.BreakpointX() + 4, y(4)));
    EXPECT_TRUE(v->Buffer().GetLineInfo(4)->wMarkState & HasBreakpoint);
    // Text: a click moves the caret, Shift extends, a double click takes the word.
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(v->TextStart() + 4 * cw + 1, y(4)));
    EXPECT_EQ(v->m_nCaretLine, 4);
    EXPECT_EQ(v->m_nCaretPos, 4);
    EXPECT_FALSE(v->BlockDefined());
    QTest::mouseClick(v, Qt::LeftButton, Qt::ShiftModifier, QPoint(v->TextStart() + 6 * cw + 1, y(4)));
    EXPECT_TRUE(v->BlockDefined());
    EXPECT_EQ(v->GetWord(), "z;");
    QTest::mouseDClick(v, Qt::LeftButton, {}, QPoint(v->TextStart() + 9 * cw + 1, y(2)));
    EXPECT_EQ(v->GetWord(), "alpha_1");
    // The fold column folds the function; the next click opens it again.
    int head = 0;
    while (head < 4 && !(v->Buffer().GetLineInfo(head)->wStructState & OpensFunction))
        ++head;
    ASSERT_EQ(v->GetPointState(QPoint(m.headWidth + 2, y(head))), 4);
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(m.headWidth + 2, y(head)));
    EXPECT_TRUE(v->IsLineHide(2));
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(m.headWidth + 2, y(head)));
    EXPECT_FALSE(v->IsLineHide(2));
    // Resting the mouse starts the tooltip's delay.
    rig.values["alpha_1"] = "alpha_1 = 2";
    QTest::mouseMove(v, QPoint(v->TextStart() + 10 * cw + 1, y(2)));
    v->ResetBlock();
    QTRY_VERIFY_WITH_TIMEOUT(v->ToolTip()->isVisible(), 2000);
    EXPECT_EQ(rig.evaluated.back(), (std::pair<int, std::string>{9, "alpha_1"}));
}

} // namespace

// ---------------------------------------------------------------- layout

// The find, replace, replace-question and go-to dialogs at their own size:
// each control whole, none over another.
TEST_F(EditorCommands, EveryDialogShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    FakeViewWindow view;
    std::string report;
    auto check = [&report](QDialog& d, const QString& name) {
        d.show();
        report += kiv::test::CheckPage(&d, "editor", name);
        d.hide();
    };
    CEditFindDlg find(view.window.hwnd(), "COUNT");
    check(find, "find");
    CEditReplaceDlg replace(view.window.hwnd(), "COUNT", true);
    check(replace, "replace");
    CReplaceConfirmDlg confirm(view.window.hwnd());
    check(confirm, "replace-question");
    for (int kind = 0; kind < 5; ++kind) {
        CEditGotoDlg go(view.window.hwnd(), kind);
        check(go, QString("go-to-%1").arg(kind + 1));
    }
    EXPECT_EQ(report, "");
}
