// What the editor view shows against what is there, and what it gives up
// when the focus goes: after caret moves by real keys and clicks the picture
// on the screen equals a fresh paint of the same state; the mouse cursor
// follows the margin's columns and the text; Esc and the close box of the
// find and replace dialogs take back the word they proposed; the
// list-members popup closes when its view loses the focus.
#include "editor/view/tests/EditorWidgetFixture.h"

#include <QComboBox>
#include <QMenu>

#include "editor/dialogs/EditDialogs.h"
#include "editor/engine/EditorLink.h"
#include "editor/popups/EditPopups.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/ModalDialogs.h"
#include "platform/testing/ScreenPicture.h"
#include "platform/ui/Images.h"

namespace kiv::editor::test {
namespace {

void SaveArtifact(const QImage& image, const char* name) {
    image.save(kiv::test::ArtifactFolder(QStringLiteral("editor")) + "/" + name);
}

std::vector<std::string> FindHistory() {
    std::vector<std::string> h;
    for (int i = 0; i < GetFindHistoryCount(); ++i)
        h.push_back(GetFindHistory(i));
    return h;
}

class EditorScreen : public EditorWidgets {
  protected:
    // Forty short lines around one of 300 characters (line 5), ending in a
    // line "WORD target".
    CKivEditorView* OpenLongLine() {
        std::string text;
        for (int i = 0; i < 40; ++i) {
            if (i == 5) {
                for (int c = 0; c < 300; ++c)
                    text += char('A' + c % 26);
            } else {
                text += "\tMOV\tA,#" + std::to_string(i);
            }
            text += "\r\n";
        }
        text += "WORD target\r\n";
        const std::string path = Write("long.asm", text);
        rig.languages[path] = 0x10001; // in the project: every margin column shows
        EditorDocument* doc = Open(path);
        if (!doc) return nullptr;
        CKivEditorView* v = View();
        v->setFocus();
        QApplication::processEvents();
        return v;
    }
};

// Caret moves that scroll the view sideways or down leave on the screen
// exactly what a fresh paint shows: the text where the caret says it is.
TEST_F(EditorScreen, AfterEachCaretMoveTheScreenShowsAFreshPaint) {
    CKivEditorView* v = OpenLongLine();
    ASSERT_NE(v, nullptr);
    const int cw = v->Grid().CellWidth(), ch = v->Grid().CellHeight();
    struct Step {
        const char* what;
        int line, column; // caret placed first (-1: where the last step left it)
        Qt::Key key;      // Qt::Key_unknown: a click in the middle of the long line's row
        Qt::KeyboardModifiers mods;
        int presses;
    };
    const int edge = v->ViewColumnCount();
    const Step steps[] = {
        {"End of the long line", 5, 0, Qt::Key_End, Qt::NoModifier, 1},
        {"a click in the long line scrolled sideways", -1, -1, Qt::Key_unknown, Qt::NoModifier, 1},
        {"Home", 5, 0, Qt::Key_Home, Qt::NoModifier, 1},
        {"Right across the right edge", 5, edge - 2, Qt::Key_Right, Qt::NoModifier, 4},
        {"Left across the left edge", -1, -1, Qt::Key_Left, Qt::NoModifier, 30},
        {"Page Down", 0, 0, Qt::Key_PageDown, Qt::NoModifier, 2},
        {"Ctrl+End", -1, -1, Qt::Key_End, Qt::ControlModifier, 1},
        {"Ctrl+Home", -1, -1, Qt::Key_Home, Qt::ControlModifier, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.line >= 0) v->MoveOnly(s.line, s.column);
        QApplication::processEvents();
        for (int i = 0; i < s.presses; ++i) {
            const int before = v->m_nHorzHead;
            if (s.key == Qt::Key_unknown) {
                ASSERT_GT(v->m_nHorzHead, 0);
                const int row = v->GetDistance(5, v->m_nVertHead);
                QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(v->TextStart() + edge / 2 * cw + 1, row * ch + ch / 2));
            } else {
                QTest::keyClick(QApplication::focusWidget(), s.key, s.mods);
            }
            const QImage screen = kiv::test::OnScreen(v);
            ASSERT_EQ(screen, kiv::test::FreshPaint(v))
                << "press " << i + 1 << ": caret at line " << v->m_nCaretLine + 1 << " column "
                << v->m_nCaretPos + 1 << ", first column " << v->m_nHorzHead << " (was " << before << ")";
        }
    }
}

// The long line after End: the text ends at the caret, on the screen as in
// the state; kept as a screenshot.
TEST_F(EditorScreen, LongLineAfterEndShowsItsEndAtTheCaret) {
    CKivEditorView* v = OpenLongLine();
    ASSERT_NE(v, nullptr);
    v->MoveOnly(5, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    const QImage screen = kiv::test::OnScreen(v);
    SaveArtifact(screen, "long_line_after_end.png");
    ASSERT_EQ(v->m_nCaretPos, 300);
    ASSERT_GT(v->m_nHorzHead, 0);
    const QRect caret = v->CaretRect();
    ASSERT_FALSE(caret.isNull()) << "the caret is shown after End";
    const int cw = v->Grid().CellWidth();
    // Ink in the cell left of the caret (the line's last letter), none right of it.
    auto ink = [&](int x0) {
        int n = 0;
        for (int y = caret.top() + 1; y < caret.bottom(); ++y)
            for (int x = x0; x < x0 + cw; ++x)
                n += screen.pixel(x, y) != screen.pixel(caret.left() + 3 * cw, caret.top() + 1);
        return n;
    };
    EXPECT_GT(ink(caret.left() - cw), 3) << "the last letter stands left of the caret";
    EXPECT_EQ(ink(caret.left() + cw), 0) << "nothing after the line's end";
}

// The I-beam over text, the arrow over a selection, the bookmark and
// breakpoint columns' own cursors, the arrow over the line numbers.
TEST_F(EditorScreen, TheMouseCursorFollowsTheMarginColumnsAndTheText) {
    rig.fake.block.pWindowOption->View_BreakPointStyle = 1; // a breakpoint column of icons
    CKivEditorView* v = OpenLongLine();
    ASSERT_NE(v, nullptr);
    const int cw = v->Grid().CellWidth(), ch = v->Grid().CellHeight();
    const MarginLayout& m = v->Margin();
    ASSERT_TRUE(m.gutterStyle && m.bookmarkIcons && m.breakpointIcons);
    v->MoveOnly(0, 0);
    QTest::keyClick(v, Qt::Key_End, Qt::ShiftModifier); // line 1 selected
    struct Spot {
        const char* what;
        QPoint at;
        int cursor; // a resource number, or a Qt::CursorShape
    };
    const Spot spots[] = {
        {"bookmark column", {m.BookmarkX() + 8, ch / 2}, 9036},
        {"breakpoint column", {m.BreakpointX() + 8, ch / 2}, 9035},
        {"text", {v->TextStart() + 10 * cw, 2 * ch + ch / 2}, Qt::IBeamCursor},
        {"the selection", {v->TextStart() + 10 * cw, ch / 2}, Qt::ArrowCursor},
        {"line numbers", {cw + 2, 2 * ch + ch / 2}, Qt::ArrowCursor},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.what);
        QTest::mouseMove(v, s.at);
        QApplication::processEvents();
        const QCursor cursor = v->cursor();
        if (s.cursor > 1000) {
            ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
            EXPECT_EQ(cursor.pixmap().toImage(), kiv::ui::ResourceImage(s.cursor).toImage());
        } else {
            EXPECT_EQ(cursor.shape(), Qt::CursorShape(s.cursor));
        }
    }
}

// Ctrl+F and Ctrl+H propose the word at the caret; Esc or the close box
// leave the find history as it was, and the toolbar's find box is not told.
TEST_F(EditorScreen, EscOrTheCloseBoxOfFindAndReplaceTakeBackTheProposedWord) {
    rig.fake.block.pEditorOption->MatchWithSelectText = 1;
    CKivEditorView* v = OpenLongLine();
    ASSERT_NE(v, nullptr);
    while (GetFindHistoryCount() > 0)
        RemoveFindHistory(0);
    AddFindHistory("older");
    struct Case {
        Qt::Key open;
        bool closeBox; // else Esc
    };
    for (const Case& c :
         {Case{Qt::Key_F, false}, Case{Qt::Key_F, true}, Case{Qt::Key_H, false}, Case{Qt::Key_H, true}}) {
        SCOPED_TRACE(std::string(c.open == Qt::Key_F ? "find" : "replace") +
                     (c.closeBox ? ", close box" : ", Esc"));
        v->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(v->window()));
        v->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), v);
        v->MoveOnly(40, 7); // in "target"
        rig.messages.clear();
        bool shown = false;
        QString proposed;
        kiv::test::WhenModalFocused([&](QWidget* dialog, QWidget* focus) {
            shown = true;
            if (auto* box = dialog->findChild<QComboBox*>("9016")) proposed = box->currentText();
            if (c.closeBox)
                dialog->close();
            else
                QTest::keyClick(focus, Qt::Key_Escape);
        });
        QTest::keyClick(QApplication::focusWidget(), c.open, Qt::ControlModifier);
        ASSERT_TRUE(shown);
        EXPECT_EQ(proposed, "target");
        EXPECT_EQ(FindHistory(), std::vector<std::string>{"older"});
        EXPECT_EQ(rig.Count(UM_TOOLBAR_FIND_COMBO), 0);
    }
}

// The popup of words closes when its view loses the focus: to a menu or
// to another window in front.
TEST_F(EditorScreen, TheListOfWordsClosesWhenTheViewLosesTheFocus) {
    rig.fake.block.pDebugOption->ShowListMember = 1;
    rig.fake.block.pDebugOption->ShowListMemberSelect = 1;
    rig.fake.block.pDebugOption->ListMemberTime = 0; // the list opens at once
    CKivEditorView* v = OpenLongLine();
    ASSERT_NE(v, nullptr);
    EditorDocument* d = v->GetEditorDocument();
    d->EditorDoc().ProduceVarTable(d->EditorDoc().GetPathName(), false);
    auto open = [&] {
        v->window()->activateWindow();
        QApplication::processEvents();
        v->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), v);
        v->MoveOnly(41, 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
        QApplication::processEvents();
        ASSERT_TRUE(v->IsListMembersVisible()) << "Ctrl+Alt+T showed no list of words";
    };
    ASSERT_NO_FATAL_FAILURE(open());
    QMenu menu(v->window());
    menu.addAction(QStringLiteral("item"));
    menu.popup(v->mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    EXPECT_FALSE(v->IsListMembersVisible()) << "a menu opened over the view";
    menu.close();
    ASSERT_NO_FATAL_FAILURE(open());
    QWidget other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_FALSE(v->window()->isActiveWindow());
    EXPECT_FALSE(v->IsListMembersVisible()) << "another window came to the front";
}

} // namespace
} // namespace kiv::editor::test
