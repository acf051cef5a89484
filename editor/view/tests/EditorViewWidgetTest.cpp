// The editor view, frame and document as widgets, offscreen, against a
// main window on the message bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <filesystem>
#include <QImage>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QRawFont>
#include <QTest>

#include "abi/CommandIds.h"
#include "editor/document/KivEditorDoc.h"
#include "editor/engine/EditBuffer.h"
#include "editor/view/EditorDocument.h"
#include "editor/view/KivEditorView.h"
#include "editor/view/KivEditorWnd.h"
#include "editor/view/tests/EditorViewRig.h"
#include "editor/view/tests/EditorWidgetFixture.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/DocumentArea.h"
#include "platform/core/ScriptedInteraction.h"

using namespace kiv::editor;
using namespace kiv::editor::test;

namespace {

QColor Rgb(COLORREF c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TEST_F(EditorWidgets, KeysMoveAndSelect) {
    Open(Write("a.txt", "abcd\nef\ngh\tij\nlast"));
    CKivEditorView* v = View();
    v->setFocus();
    Key(Qt::Key_Right);
    Key(Qt::Key_Down);
    EXPECT_EQ(v->m_nCaretLine, 1);
    EXPECT_EQ(v->m_nCaretPos, 1);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(v->BlockDefined());
    Key(Qt::Key_Home);
    EXPECT_FALSE(v->BlockDefined());
    // Alt+Shift selects a column block.
    Key(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(v->m_SelectBlock.m_bColumn);
    EXPECT_EQ(v->m_SelectBlock.m_nEndLine, 2);
    // F11 keeps selecting without Shift.
    Key(Qt::Key_Left);
    Key(Qt::Key_F11);
    Key(Qt::Key_End);
    EXPECT_TRUE(v->BlockDefined());
    Key(Qt::Key_F11);
    EXPECT_FALSE(v->BlockDefined());
    // Ctrl+End, typing, Backspace.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v->m_nCaretLine, 3);
    QTest::keyClicks(v, "xy");
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Line(3), "lastx");
    // A character GBK cannot hold is refused, not typed as '?'.
    QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xF0\x9F\x98\x80"));
    QApplication::sendEvent(v, &emoji);
    EXPECT_EQ(Line(3), "lastx");
    // Chinese from an input method arrives as GBK.
    QInputMethodEvent ime;
    ime.setCommitString(QString::fromUtf8("\xE4\xB8\xAD"));
    QApplication::sendEvent(v, &ime);
    EXPECT_EQ(Line(3), "lastx\xD6\xD0");
    EXPECT_EQ(v->m_nCaretPos, 7);
}

TEST_F(EditorWidgets, EscapeAndCaretMovesReachTheMainWindow) {
    Open(Write("b.asm", "MOV A,#1\nNOP\n"));
    CKivEditorView* v = View();
    v->setFocus();
    rig.messages.clear();
    Key(Qt::Key_Down);
    EXPECT_EQ(rig.Count(UM_SET_STATUS_TEXT), 1);
    EXPECT_EQ(rig.fake.block.pSystemState->nCaretLine, 2);
    EXPECT_EQ(GetCaretStatus(), "\xD0\xD0 2,\xC1\xD0 1");
    rig.messages.clear();
    Key(Qt::Key_Escape);
    ASSERT_EQ(rig.messages.size(), 2u);
    EXPECT_EQ(rig.messages[0].msg, WM_COMMAND);
    EXPECT_EQ(rig.messages[0].wParam, 32151u);
    EXPECT_EQ(rig.messages[1].msg, UM_CLEAN_TERMINATE);
    // Insert toggles overwrite and tells the status bar.
    rig.messages.clear();
    Key(Qt::Key_Insert);
    EXPECT_EQ(rig.fake.block.pSystemState->bOverwrite, 1);
    EXPECT_EQ(rig.Count(UM_SET_STATUS_TEXT), 1);
    Key(Qt::Key_Insert);
    EXPECT_EQ(rig.fake.block.pSystemState->bOverwrite, 0);
}

// A document opened again from its record shows its caret. A recorded top
// line that leaves the caret out of sight (written before Ctrl+End scrolled)
// gives way, also in a view laid out small and then enlarged, which ends
// filled around the caret; one that shows the caret is kept.
TEST_F(EditorWidgets, AReopenedDocumentShowsItsCaret) {
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += "line " + std::to_string(i) + "\n";
    _OpenFileList* table = GetOpenFileTable();
    ASSERT_NE(table, nullptr);
    const auto record = [&](int slot, const std::string& path, int top, int caret) {
        _OpenFileItem& r = table->Items[slot];
        r = {};
        r.bValid = 1;
        std::snprintf(r.szPath, sizeof r.szPath, "%s", path.c_str());
        r.nVertHead = top;
        r.nCaretLine = caret;
        table->nCount = slot + 1;
    };
    const std::string far = Write("far.txt", text), near = Write("near.txt", text);
    record(0, far, 0, 110);
    record(1, near, 50, 60);

    area.resize(900, 160);
    Open(far);
    CKivEditorView* v = View();
    EXPECT_EQ(v->m_nCaretLine, 110);
    EXPECT_TRUE(v->IsLineInScreen(110)) << "top line " << v->m_nVertHead;
    area.resize(900, 560);
    QApplication::processEvents();
    EXPECT_TRUE(v->IsLineInScreen(110)) << "top line " << v->m_nVertHead;
    EXPECT_LE(v->m_nVertHead + v->ViewLineCount() - 1, v->Buffer().GetLineCount())
        << "rows left empty below the last line";

    Open(near);
    EXPECT_EQ(View()->m_nCaretLine, 60);
    EXPECT_EQ(View()->m_nVertHead, 50);
}

TEST_F(EditorWidgets, SplitRowsScrollTogetherAndColumnsApart) {
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "line " + std::to_string(i) + "\n";
    Open(Write("long.txt", text));
    CKivEditorWnd* f = Frame();
    f->SetSplit(1, 2);
    ASSERT_NE(f->Pane(0, 1), nullptr);
    EXPECT_EQ(area.ActiveDocument()->Views().size(), 2u);
    f->Pane(0, 0)->setFocus();
    QApplication::processEvents();
    f->Pane(0, 0)->VerticalBar()->setValue(100);
    EXPECT_EQ(f->Pane(0, 0)->m_nVertHead, 100);
    EXPECT_EQ(f->Pane(0, 1)->m_nVertHead, 100);
    f->SetSplit(2, 1);
    ASSERT_NE(f->Pane(1, 0), nullptr);
    EXPECT_EQ(f->Pane(0, 1), nullptr);
    const int lower = f->Pane(1, 0)->m_nVertHead;
    f->Pane(0, 0)->VerticalBar()->setValue(200);
    EXPECT_EQ(f->Pane(1, 0)->m_nVertHead, lower);
    EXPECT_TRUE(CKivEditorWnd::IsCanScrollBy(2, 2, 1, 0, 1, 1));
    EXPECT_FALSE(CKivEditorWnd::IsCanScrollBy(2, 2, 1, 0, 0, 1));
    // A focused pane becomes the active view.
    f->Pane(1, 0)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f->GetActiveView(), f->Pane(1, 0));
    // Dragging the split box at the end of a scroll bar splits the other way.
    emit f->Pane(1, 0)->splitRequested(Qt::Horizontal, QPoint());
    EXPECT_EQ(f->Columns(), 2);
    EXPECT_EQ(area.ActiveDocument()->Views().size(), 4u);
    // A divider pressed to the edge removes the pane it covered.
    auto* rows = f->findChild<QSplitter*>();
    ASSERT_NE(rows, nullptr);
    rows->setSizes({0, 1000});
    emit rows->splitterMoved(0, 1);
    QApplication::processEvents();
    EXPECT_EQ(f->Rows(), 1);
    EXPECT_EQ(area.ActiveDocument()->Views().size(), 2u);
}

TEST_F(EditorWidgets, CtrlSOnAnUntitledDocumentAsksForAName) {
    auto* doc = qobject_cast<EditorDocument*>(area.OpenDocumentFile(""));
    ASSERT_NE(doc, nullptr);
    Frame()->showMaximized();
    CKivEditorView* v = View();
    v->setFocus();
    QTest::keyClicks(v, "hello");
    const std::string target = dir / "new.txt";
    script.AnswerSave(target);
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(script.requests().empty());
    EXPECT_EQ(script.requests().back().kind, kiv::ScriptedInteraction::Kind::SaveFile);
    EXPECT_EQ(kiv::test::ReadFile(target), "hello");
    EXPECT_EQ(doc->GetPathName(), target);
    EXPECT_FALSE(doc->IsModified());
    // Titled and unchanged: written again without a dialog.
    std::filesystem::remove(target);
    const size_t asked = script.requests().size();
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(script.requests().size(), asked);
    EXPECT_EQ(kiv::test::ReadFile(target), "hello");
    // The save command does the same.
    std::filesystem::remove(target);
    EXPECT_TRUE(doc->OnCmdMsg(ID_FILE_SAVE));
    EXPECT_EQ(kiv::test::ReadFile(target), "hello");
    EXPECT_EQ(script.requests().size(), asked);
}

// Save as on a titled document asks for a name (offering its own file name)
// and moves the document to the chosen path; a cancelled dialog writes
// nothing and keeps the old path.
TEST_F(EditorWidgets, SaveAsAsksForANameAndMovesTheDocument) {
    const std::string first = Write("old.asm", "NOP\n");
    EditorDocument* doc = Open(first);
    ASSERT_NE(doc, nullptr);
    const std::string target = dir / "copy.asm";
    script.AnswerSave("");
    EXPECT_TRUE(doc->OnCmdMsg(ID_FILE_SAVE_AS));
    ASSERT_FALSE(script.requests().empty());
    EXPECT_EQ(script.requests().back().kind, kiv::ScriptedInteraction::Kind::SaveFile);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(doc->GetPathName(), first);

    script.AnswerSave(target);
    EXPECT_TRUE(doc->OnCmdMsg(ID_FILE_SAVE_AS));
    EXPECT_EQ(kiv::test::ReadFile(target).rfind("NOP", 0), 0u) << "the text written under the new name";
    EXPECT_EQ(doc->GetPathName(), target);
    EXPECT_EQ(kiv::test::ReadFile(first), "NOP\n") << "the old file stays as it was";
    EXPECT_TRUE(script.AllAnswersUsed());
}

TEST_F(EditorWidgets, PendingIndentationLeavesOtherViewsEditsIntact) {
    Open(Write("c.c", "int a;\n    x = 1;\nint b;\n"));
    rig.fake.block.pEditorOption->AutoIndent = 1;
    rig.fake.block.pEditorOption->DelKeyCombineNextLine = 1;
    CKivEditorWnd* f = Frame();
    f->SetSplit(2, 1);
    CKivEditorView* upper = f->Pane(0, 0);
    CKivEditorView* lower = f->Pane(1, 0);
    upper->setFocus();
    QApplication::processEvents();
    upper->MoveOnly(1, 10);
    QTest::keyClick(upper, Qt::Key_Return);
    EXPECT_EQ(upper->GetLineText(2), "    ");
    // The other view edits: a line above is removed, so the pending line moves.
    lower->setFocus();
    QApplication::processEvents();
    lower->MoveOnly(0, 0);
    QTest::keyClick(lower, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(lower, Qt::Key_Delete);
    QTest::keyClick(lower, Qt::Key_Delete);
    upper->setFocus();
    QApplication::processEvents();
    QTest::keyClick(upper, Qt::Key_Up);
    EXPECT_EQ(upper->GetLineText(0), "    x = 1;");
    EXPECT_EQ(upper->GetLineText(1), "    ");
    EXPECT_EQ(upper->GetLineText(2), "int b;");
}

TEST_F(EditorWidgets, ClosingAsksOnceAndRemovesEveryView) {
    EditorDocument* doc = Open(Write("d.txt", "abc\n"));
    Frame()->SetSplit(2, 2);
    EXPECT_EQ(doc->Views().size(), 4u);
    View()->setFocus();
    QTest::keyClicks(View(), "z");
    script.AnswerMessage(IDNO);
    QPointer<EditorDocument> alive(doc);
    Frame()->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int questions = 0;
    for (const auto& r : script.requests())
        questions += r.kind == kiv::ScriptedInteraction::Kind::Message;
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(kiv::test::ReadFile(dir / "d.txt"), "abc\n");
}

// ---------------------------------------------------------------- screenshots

QImage Shot(QWidget* w, const std::string& name) {
    QImage img = w->grab().toImage();
    img.save(kiv::test::ArtifactFolder(QStringLiteral("editor")) + "/" + QString::fromStdString(name));
    return img;
}

// Pixels of a cell clearly apart from colour.
int Ink(const QImage& img, QRect cell, QColor colour) {
    return kiv::test::PixelsApart(img, cell, colour, 120);
}

TEST_F(EditorWidgets, ScreenshotOfMainAsmShowsMarksColoursAndChinese) {
    const std::string path = Write("MAIN.ASM", kMainAsm);
    rig.languages[path] = 0x10001; // in the project's source group, assembly
    EditorDocument* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    CKivEditorView* v = View();
    MarkMainAsm(doc->EditorDoc().Engine());
    rig.fake.block.pWindowOption->View_ProgramCountStyle = 0; // the PC line coloured
    v->CreateNewFont();
    v->setFocus();
    v->MoveOnly(8, 0);
    QApplication::processEvents();
    const QImage img = Shot(v, "main_asm.png");
    const int cw = v->Grid().CellWidth(), ch = v->Grid().CellHeight(), t = v->TextStart();
    const _ColorOption& c = *rig.fake.block.pColorOption;
    // The margin is F0F0F0 (sampled below the line numbers' ink).
    EXPECT_EQ(img.pixelColor(2, 1), QColor(0xF0, 0xF0, 0xF0));
    // The PC line (address 0005, line 7) is PC_BG; the breakpoint line (0003, line 6) Break_BG.
    EXPECT_EQ(img.pixelColor(t + 40 * cw, 6 * ch + 1), Rgb(c.PC_BG));
    EXPECT_EQ(img.pixelColor(t + 40 * cw, 5 * ch + 1), Rgb(c.Break_BG));
    // Code lines show their "%06X" address in the margin; others do not.
    const QRect address(v->Margin().AddressTextX(), 3 * ch, 6 * cw, ch);
    EXPECT_GT(Ink(img, address, QColor(0xF0, 0xF0, 0xF0)), 10);
    EXPECT_EQ(Ink(img, QRect(v->Margin().AddressTextX(), 1 * ch, 6 * cw, ch), QColor(0xF0, 0xF0, 0xF0)), 0);
    EXPECT_GT(Ink(img, QRect(v->Margin().BookmarkX() + 2, 3 * ch, 16, ch), QColor(0xF0, 0xF0, 0xF0)), 10);
    // With the execution mark as an icon, the icon stands on the PC line
    // and the line keeps its syntax colours.
    rig.fake.block.pWindowOption->View_ProgramCountStyle = 1;
    v->CreateNewFont();
    QApplication::processEvents();
    const QImage icons = Shot(v, "main_asm_icons.png");
    EXPECT_GT(Ink(icons, QRect(v->Margin().AddressX() + 2, 6 * ch, 16, ch), QColor(0xF0, 0xF0, 0xF0)), 10);
    EXPECT_EQ(Ink(icons, QRect(v->Margin().AddressX() + 2, 4 * ch, 16, ch), QColor(0xF0, 0xF0, 0xF0)), 0);
    EXPECT_NE(icons.pixelColor(t + 40 * cw, 6 * ch + 1), Rgb(c.PC_BG));
    // The Chinese comment: each character spans two cells, both inked, with
    // a real glyph (not a missing-glyph box) from the fonts in use.
    const QColor commentBg = Rgb(c.Comment_BG);
    for (int k = 0; k < 3; ++k) { // the three characters before the full-width colon
        const int col = 2 + 2 * k;
        EXPECT_GT(Ink(img, QRect(t + col * cw, 0, cw, ch), commentBg), 3) << k;
        EXPECT_GT(Ink(img, QRect(t + (col + 1) * cw, 0, cw, ch), commentBg), 3) << k;
    }
    QRawFont cjk = QRawFont::fromFont(QFont("WenQuanYi Micro Hei Mono"));
    EXPECT_TRUE(QRawFont::fromFont(v->Grid().font()).supportsCharacter(QChar(0x4E3B)) ||
                cjk.supportsCharacter(QChar(0x4E3B)));
    // Syntax colours: "ORG" keyword on line 3 after two tabs (8 cells each).
    EXPECT_GT(Ink(img, QRect(t + 16 * cw, 2 * ch, 3 * cw, ch), Rgb(c.KeyWord_BG)), 5);
    EXPECT_GT(kiv::test::CountPixels(img, QRect(t + 16 * cw, 2 * ch, 3 * cw, ch),
                                     [](QColor c) { return c.blue() > 200 && c.red() < 80; }),
              0);
}

TEST_F(EditorWidgets, ALongLineScrolledSidewaysShowsEveryCellAtBothEdges) {
    // One long run of two-byte and one-byte characters: scrolled by three
    // cells, the text area shows exactly what it showed three cells further
    // right before, and every cell up to the right edge holds a glyph, so
    // nothing is lost where a long run is cut to what the window shows.
    std::string line;
    for (int i = 0; i < 200; ++i)
        line += "ab\xD6\xD0\xCE\xC4"; // "ab" and two Chinese characters
    EditorDocument* doc = Open(Write("long.txt", "short\r\n" + line + "\r\nshort\r\n"));
    ASSERT_NE(doc, nullptr);
    CKivEditorView* v = View();
    v->clearFocus();
    QApplication::processEvents();
    const int cw = v->Grid().CellWidth(), ch = v->Grid().CellHeight(), t = v->TextStart();
    const int columns = v->ViewColumnCount();
    ASSERT_GT(columns, 20);
    const QImage start = Shot(v, "long_line_start.png");
    for (int shift : {3, 4}) { // the cut falls inside, then before, a Chinese character
        v->SetHorzHead(shift);
        QApplication::processEvents();
        const QImage moved = Shot(v, "long_line_shift" + std::to_string(shift) + ".png");
        int differing = 0;
        for (int y = ch; y < 2 * ch; ++y)
            for (int x = t; x < t + (columns - shift) * cw; ++x)
                differing += moved.pixel(x, y) != start.pixel(x + shift * cw, y);
        EXPECT_EQ(differing, 0) << shift;
        const QColor bg = moved.pixelColor(t + (columns - 1) * cw, 2 * ch + 1); // beyond "short"
        for (int col = 0; col < columns; ++col)
            EXPECT_GT(Ink(moved, QRect(t + col * cw, ch, cw, ch), bg), 0) << shift << " cell " << col;
    }
}

TEST_F(EditorWidgets, ScreenshotOfACBraceBlock) {
    EditorDocument* doc = Open(Write("blink.c", kBlinkC));
    ASSERT_NE(doc, nullptr);
    CKivEditorView* v = View();
    v->setFocus();
    v->MoveOnly(5, 12);
    QApplication::processEvents();
    const QImage img = Shot(v, "blink_c.png");
    const int ch = v->Grid().CellHeight(), cw = v->Grid().CellWidth(), t = v->TextStart();
    const QColor active = Rgb(rig.fake.block.pColorOption->ActivateLine);
    // The innermost block (the while body, lines 5 to 7) has the caret-block background.
    EXPECT_EQ(img.pixelColor(t + 1, 5 * ch + 1), active);
    EXPECT_NE(img.pixelColor(t + 1, 2 * ch + 1), active);
    (void)cw;
}

} // namespace
