// The view's window-free rules: colouring, line formatting, brackets,
// margin geometry, and caret, selection and hidden-line arithmetic.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "editor/document/KivEditorDoc.h"
#include "editor/engine/EditBuffer.h"
#include "editor/engine/LineState.h"
#include "editor/tests/FakeHost.h"
#include "editor/view/BracketMatcher.h"
#include "editor/view/EditorViewCore.h"
#include "editor/view/LineFormatter.h"
#include "editor/view/MarginGeometry.h"
#include "editor/view/SyntaxColour.h"

using namespace kiv::editor;
using namespace kiv; // the virtual-key codes

namespace {

class NullDocHost : public EditorDocHost {
  public:
    void SetTimer(int, unsigned) override {}
    void KillTimer(int) override {}
    void ShowError(const std::string&) override {}
    void ShowWarning(const std::string&) override {}
    bool AskQuestion(const std::string&) override { return false; }
    std::string AskSavePath(const std::string&, const std::string&, bool) override { return savePath; }
    std::string savePath;
};

// A view without a window: ten rows.
class TestCore : public CEditorViewCore {
  public:
    using CEditorViewCore::CEditorViewCore;
    using CEditorViewCore::m_bStructView;
    using CEditorViewCore::m_nViewLineCount;
    using CEditorViewCore::m_nViewMaxLine;
    using CEditorViewCore::m_nViewMinLine;
    int rows = 10;
    int ViewRows() const override { return rows; }
    // The clipboard: what Copy put there and what Paste takes.
    std::string clipboard;
    bool clipboardHasText = false;
    bool GetClipboardText(std::string& gbk) const override {
        gbk = clipboard;
        return clipboardHasText;
    }
    void SetClipboardText(const std::string& gbk) override {
        clipboard = gbk;
        clipboardHasText = true;
    }
};

class Rules : public ::testing::Test {
  protected:
    FakeHost host;
    NullDocHost docHost;
    std::unique_ptr<CKivEditorDoc> doc;
    std::unique_ptr<TestCore> view;
    UNDORETURN r{};

    Rules() {
        SetWordTable(host.block.pListTable, WordTableKind::Assembler, {"MOV", "A", "DB", "END", "MAIN"});
        SetWordTable(host.block.pListTable, WordTableKind::C,
                     {"int", "if", "void", "while", "return", "char"});
        SetWordTable(host.block.pListTable, WordTableKind::Preprocessor, {"define", "include"});
        host.block.pColorOption->ColorText = 1;
    }
    // A document of the language holding text ("\n" between lines).
    void Load(const std::string& text, int language, int tab = 4) {
        view.reset();
        doc = std::make_unique<CKivEditorDoc>(&docHost);
        doc->OnNewDocument();
        doc->SetDocumentLanguageAndTabSize(language);
        doc->SetDocTabSize(tab);
        doc->SetOperateParam(&r);
        CEditBuffer& b = doc->Engine();
        r = {};
        if (!text.empty()) b.OperateDispatch(kOpInsert, text);
        b.ResetUndoHistory();
        b.ReanalyseAllLines();
        view = std::make_unique<TestCore>(doc.get());
    }
    std::string Letters(int line, bool overlay = false) {
        FormatState s;
        s.language = doc->GetDocType();
        s.tabSize = doc->GetTabSize();
        s.select = &view->m_SelectBlock;
        s.kept = &view->m_KeptBlock;
        s.brace = &view->Brackets().brace;
        s.round = &view->Brackets().round;
        s.braceLayer = view->Brackets().braceLayer;
        s.caretLine = view->m_nCaretLine;
        s.errorLine = view->m_nErrorLine;
        FormattedLine f;
        EXPECT_TRUE(FormatLine(doc->Engine(), line, ReadViewOptions(), s, f));
        return overlay ? f.overlay : f.marks;
    }
    FormattedLine Format(int line) {
        FormatState s;
        s.language = doc->GetDocType();
        s.tabSize = doc->GetTabSize();
        s.select = &view->m_SelectBlock;
        s.kept = &view->m_KeptBlock;
        s.errorLine = view->m_nErrorLine;
        FormattedLine f;
        FormatLine(doc->Engine(), line, ReadViewOptions(), s, f);
        return f;
    }
    // Colour letters of the raw text only.
    std::string Colour(const std::string& text, int language, std::uint16_t word = 0) {
        Load(text, language);
        std::string m(text.size(), 'N'), o(text.size(), 'N');
        ColourLine(language, text, word ? word : doc->Engine().GetLineInfo(0)->wStructState, doc->Engine(),
                   m.data(), o.data());
        EXPECT_EQ(m, o);
        return m;
    }
};

// ---------------------------------------------------------------- colouring

TEST_F(Rules, ColouringFollowsTheScannerTable) {
    struct Case {
        int language;
        const char* text;
        const char* letters;
    } cases[] = {
        {1, "MOV A,#0FFH ; load", "RRRNROODDDDNMMMMMM"},
        {1, "x//y", "VOOV"},
        {2, "x//y", "VMMM"},
        {2, "s=\"a\\\"b\"c", "VOSSSSVSS"},
        {2, "f (x)", "FNOVO"},
        {2, "if (x)", "RRNOVO"},
        {1, "$NOMOD51 ;c", "PPPPPPPPPMM"},
        {2, "# define X 1", "PPPPPPPPPPPP"},
        {2, "#defin X", "OVVVVVNV"},
        {1, "AB?C ?D", "VVVVNVV"},
        {2, "a?b", "VOV"},
        {2, "x=1.5e3;", "VODDDDDO"},
        {2, "a/*b*/c", "VMMMMMV"},
        {2, "'q", "SS"},
        {0, "MOV A", "NNNNN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Colour(c.text, c.language), c.letters) << c.text;
}

TEST_F(Rules, TwoByteNamesAreNeverSplit) {
    // "变量(" : a GBK name followed by a parenthesis becomes a function name.
    const std::string name = "\xB1\xE4\xC1\xBF";
    EXPECT_EQ(Colour(name + "(1)", 2), "FFFFODO");
    EXPECT_EQ(Colour("x" + name + " 1", 1), "VVVVVND");
    // A comment holding Chinese stays comment to its end.
    EXPECT_EQ(Colour("; " + name, 1), "MMMMMM");
}

TEST_F(Rules, LinesInsideABlockCommentAreCommentWithoutScanning) {
    Load("/* start\nint \"x\nend */ y", 2);
    EXPECT_EQ(Letters(1).substr(0, 6), "MMMMMM");
    EXPECT_EQ(Letters(2).substr(0, 8), "MMMMMMNV");
}

// ---------------------------------------------------------------- formatting

TEST_F(Rules, WholeLineColoursWinOverSyntaxAndSelectionWinsOverThem) {
    Load("MOV A,#1\nNOP\nNOP", 1);
    host.block.pWindowOption->View_BookMark = 1;
    doc->Engine().GetLineInfo(0)->wMarkState |= HasBookmark;
    const std::string marks = Letters(0);
    EXPECT_EQ(marks.substr(0, 8), "KKKKKKKK");
    EXPECT_EQ(int(marks.size()), ReadViewOptions().maxEditLine + 1);
    // The error line wins over the bookmark.
    view->m_nErrorLine = 0;
    EXPECT_EQ(Letters(0)[0], 'E');
    // A selected line shows its syntax and the selection instead.
    view->m_SelectBlock.Set(0, 0, 0, 3, 1, 0);
    EXPECT_EQ(Letters(0).substr(0, 6), "BBBNRO");
    // Colouring off: black on white, whole-line colours kept.
    view->m_SelectBlock.Reset();
    view->m_SelectBlock.m_bDefined = 0;
    host.block.pColorOption->ColorText = 0;
    EXPECT_EQ(Letters(1).substr(0, 3), "WWW");
    EXPECT_EQ(Letters(0)[0], 'E');
}

TEST_F(Rules, TabsExpandWithTheirLettersAndLongLinesAreCut) {
    Load("\tMOV\tA\n" + std::string(300, 'x') + "\n" + std::string(127, 'y') + "\xD6\xD0", 1, 8);
    FormattedLine f = Format(0);
    EXPECT_EQ(f.text.substr(0, 17), "        MOV     A");
    EXPECT_EQ(f.marks.substr(0, 17), "NNNNNNNNRRRNNNNNR");
    host.block.pEditorOption->MaxEditLine = 5; // clamped to 128
    f = Format(1);
    EXPECT_TRUE(f.longLine);
    EXPECT_EQ(int(f.text.size()), 129);
    EXPECT_EQ(f.text[127], 'x');
    EXPECT_EQ(f.text[128], ' ');
    // A two-byte character across the limit is not cut in half.
    f = Format(2);
    EXPECT_TRUE(f.longLine);
    EXPECT_EQ(f.text[127], ' ');
    EXPECT_EQ(f.text.find('\xD6'), std::string::npos);
    // Letter arrays follow the line, not the maximum length.
    host.block.pEditorOption->MaxEditLine = 2048;
    EXPECT_EQ(Format(0).marks.size(), Format(0).text.size());
    EXPECT_LT(Format(0).marks.size(), 40u);
}

TEST_F(Rules, StreamAndColumnSelectionsOverTabsAndBeyondTheEnd) {
    Load("a\tb\nxyz\n12345", 0, 4);
    view->m_SelectBlock.Set(0, 1, 1, 1, 1, 0);
    EXPECT_EQ(Format(0).marks.substr(0, 7), "NBBBBBN"); // the tab, b and the line break
    EXPECT_EQ(Format(1).marks.substr(0, 2), "BN");
    view->m_SelectBlock.Set(1, 1, 2, 3, 1, 1); // display columns 1..3
    EXPECT_EQ(Format(2).marks.substr(0, 5), "NBBNN");
}

TEST_F(Rules, RunsMergeEqualLettersAndKeepTwoByteCharactersWhole) {
    Load("; \xD6\xD0\xCE\xC4 x", 1);
    FormattedLine f = Format(0);
    std::vector<LetterRun> runs = SplitRuns(f);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].mark, 'M');
    EXPECT_EQ(runs[0].length, 8);
    host.block.pColorOption->Comment_FG = 0x123456;
    EXPECT_EQ(ColoursOf('M', 'G', *host.block.pColorOption).fg, 0x123456u);
    EXPECT_EQ(ColoursOf('M', 'G', *host.block.pColorOption).bg, host.block.pColorOption->ActivateLine);
    EXPECT_TRUE(ColoursOf('A', 'B', *host.block.pColorOption).bold);
    EXPECT_EQ(ColoursOf('A', 'B', *host.block.pColorOption).bg, host.block.pColorOption->SelectText_BG);
}

// ---------------------------------------------------------------- brackets

TEST_F(Rules, BracketsInNestedCSkipStringsAndComments) {
    Load("void f()\n{\n  if (a) {\n    s = \"}\"; /* } */ x(1, (2));\n  }\n}\n", 2);
    struct Case {
        int line, col, brace, paren;
    } cases[] = {{0, 0, 0, 0},  {1, 1, 1, 0},  {2, 6, 1, 1}, {3, 4, 2, 0}, {3, 24, 2, 1},
                 {3, 27, 2, 2}, {3, 30, 2, 0}, {4, 3, 1, 0}, {5, 1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetLayerFromPos(doc->Engine(), c.line, c.col, BracketKind::Brace), c.brace)
            << c.line << ":" << c.col;
        EXPECT_EQ(GetLayerFromPos(doc->Engine(), c.line, c.col, BracketKind::Paren), c.paren)
            << c.line << ":" << c.col;
    }
    CBlockArea b;
    ASSERT_TRUE(FindBlock(doc->Engine(), 3, 4, 2, BracketKind::Brace, b));
    EXPECT_EQ(b.m_nStartLine, 2);
    EXPECT_EQ(b.m_nStartCol, 9);
    EXPECT_EQ(b.m_nEndLine, 4);
    EXPECT_EQ(b.m_nEndCol, 3);
    // The caret inside the innermost block: its background, and with bold
    // brackets the two braces only.
    view->Move(3, 4, true);
    EXPECT_EQ(view->Brackets().braceLayer, 2);
    EXPECT_EQ(Letters(3, true)[0], 'G');
    EXPECT_NE(Letters(1, true)[0], 'G');
    host.block.pEditorOption->BreackDisplay = 1;
    view->ReadOptions();
    EXPECT_EQ(Letters(2)[9], 'A');
    EXPECT_EQ(Letters(4)[2], 'A');
    EXPECT_NE(Letters(3, true)[0], 'G');
    host.block.pEditorOption->BreackDisplay = 2;
    EXPECT_EQ(Letters(2).find('A'), std::string::npos);
}

TEST_F(Rules, InAssemblyTheBraceBlockIsTheCaretLine) {
    Load("MOV A,#1\n\t\tRET", 1, 8);
    view->Move(1, 1, true);
    EXPECT_EQ(Letters(1, true).substr(0, 19), std::string(19, 'G'));
    EXPECT_NE(Letters(0, true)[0], 'G');
}

// ---------------------------------------------------------------- margin

TEST_F(Rules, MarginGeometryByOptions) {
    ViewOptions o;
    const int w = 8;
    struct Case {
        bool inProject, gutter, book, bp, exec, addrIcon, addrText;
        int lines, head;
    } cases[] = {
        {false, true, true, true, true, false, false, 9, w + 20 + w},
        {false, false, false, true, false, false, false, 9, 2 * w},
        {true, true, true, true, false, true, false, 9, w + 20 + 20 + 20 + w},
        {true, true, false, false, true, false, false, 9, w + 20 + w},
        {true, true, false, false, false, false, true, 9, w + 7 * w + w},
        {true, true, true, false, false, false, true, 9, w + 20 + 6 * w + w},
        {true, false, true, true, true, false, true, 9, 20 + 6 * w + 2 * w},
        {true, false, false, false, false, false, true, 9, 7 * w + 2 * w},
    };
    for (const Case& c : cases) {
        o.viewGutterStyle = c.gutter;
        o.viewBookMark = o.viewBookMarkStyle = c.book;
        o.viewBreakPoint = o.viewBreakPointStyle = c.bp;
        o.viewProgramCount = o.viewProgramCountStyle = c.exec;
        o.viewValidAddr = c.addrIcon || c.addrText;
        o.viewValidAddrStyle = c.addrText;
        EXPECT_EQ(ComputeMargin(o, w, c.inProject, c.lines).headWidth, c.head) << &c - cases;
    }
    o = ViewOptions{};
    o.viewLineNumber = true;
    o.leftMargin = 1;
    o.structViewC = true;
    const MarginLayout nine = ComputeMargin(o, w, false, 9), ten = ComputeMargin(o, w, false, 10);
    EXPECT_EQ(nine.digits, 1);
    EXPECT_EQ(ten.digits, 2);
    EXPECT_EQ(ten.TextStart() - nine.TextStart(), w);
    EXPECT_EQ(nine.structWidth, 3 * w);
    EXPECT_EQ(PointClass(ten, 1, 1000), 1);
    EXPECT_EQ(PointClass(ten, ten.headWidth + 1, 1000), 4);
    EXPECT_EQ(PointClass(ten, ten.TextStart(), 1000), 5);
    EXPECT_EQ(PointClass(ten, 1000, 1000), 6);
}

// ---------------------------------------------------------------- caret

TEST_F(Rules, CaretColumnsOverTabsAndTwoByteCharacters) {
    Load("\tab\xD6\xD0x\nq", 0, 4);
    struct Case {
        int display, column;
    } cases[] = {{0, 0}, {2, 0}, {4, 1}, {6, 3}, {7, 3}, {8, 5}, {9, 6}, {40, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(view->GetCaretPos(0, c.display), c.column) << c.display;
    EXPECT_EQ(view->GetCursorPos(0, 5), 8);
    EXPECT_FALSE(view->IsCaretPosVaild(0, 4));
    host.block.pEditorOption->FullEdit = 1;
    view->ReadOptions();
    EXPECT_EQ(view->GetCaretPos(0, 40), 6 + 31);
    // Right and Left step over the whole character.
    host.block.pEditorOption->FullEdit = 0;
    view->ReadOptions();
    view->MoveOnly(0, 3);
    view->OnKeyDown(VK_RIGHT);
    EXPECT_EQ(view->m_nCaretPos, 5);
    view->OnKeyDown(VK_LEFT);
    EXPECT_EQ(view->m_nCaretPos, 3);
    // Right at the end goes to the next line, Left at its start back.
    view->MoveOnly(0, 6);
    view->OnKeyDown(VK_RIGHT);
    EXPECT_EQ(view->m_nCaretLine, 1);
    view->OnKeyDown(VK_LEFT);
    EXPECT_EQ(view->m_nCaretLine, 0);
    EXPECT_EQ(view->m_nCaretPos, 6);
}

TEST_F(Rules, EdgesOfTheTextChangeNothing) {
    Load("ab\ncd", 0);
    view->OnKeyDown(VK_LEFT);
    view->OnKeyDown(VK_UP);
    EXPECT_EQ(view->m_nCaretLine, 0);
    EXPECT_EQ(view->m_nCaretPos, 0);
    view->OnChar(8);
    EXPECT_EQ(view->GetLineText(0), "ab");
    view->MoveOnly(1, 2);
    view->OnKeyDown(VK_RIGHT);
    view->OnKeyDown(VK_DOWN);
    view->OnKeyDown(VK_DELETE);
    EXPECT_EQ(view->m_nCaretLine, 1);
    EXPECT_EQ(view->GetLineText(1), "cd");
    EXPECT_EQ(doc->Engine().GetLineCount(), 2);
}

TEST_F(Rules, VerticalMovesKeepTheGoalColumnOverTabs) {
    Load("abcdefgh\n\tx\nabcdefgh", 0, 4);
    view->MoveOnly(0, 5);
    view->OnKeyDown(VK_DOWN);
    EXPECT_EQ(view->m_nCaretPos, 2); // display 5 lies after the tab and x
    view->OnKeyDown(VK_DOWN);
    EXPECT_EQ(view->m_nCaretPos, 5);
    // End makes vertical moves keep to line ends when asked.
    host.block.pEditorOption->KeepLineEndPos = 1;
    view->OnKeyDown(VK_UP);
    view->OnKeyDown(VK_END);
    view->OnKeyDown(VK_UP);
    EXPECT_EQ(view->m_nCaretPos, 8);
}

TEST_F(Rules, ShiftSelectsStreamsAndShiftAltColumns) {
    Load("abcd\nef\ngh\tij", 0, 4);
    view->SetModifiers(true, false, false);
    view->OnKeyDown(VK_RIGHT);
    view->OnKeyDown(VK_DOWN);
    const CBlockArea& b = view->m_SelectBlock;
    EXPECT_TRUE(b.m_bDefined);
    EXPECT_FALSE(b.m_bColumn);
    EXPECT_EQ(b.m_nEndLine, 1);
    EXPECT_EQ(b.m_nEndCol, 1);
    // A plain move drops the selection.
    view->SetModifiers(false, false, false);
    view->OnKeyDown(VK_LEFT);
    EXPECT_FALSE(view->BlockDefined());
    // Shift+Alt makes a column block in display columns.
    view->MoveOnly(0, 1);
    view->SetModifiers(true, false, true);
    view->OnKeyDown(VK_DOWN);
    view->OnKeyDown(VK_DOWN);
    view->OnKeyDown(VK_RIGHT);
    view->OnKeyDown(VK_RIGHT);
    EXPECT_TRUE(b.m_bColumn);
    EXPECT_EQ(b.m_nStartCol, 1);
    EXPECT_EQ(b.m_nEndLine, 2);
    EXPECT_EQ(b.m_nEndCol, 4); // the tab: byte 3 is display column 4
    // F11 extends without Shift until switched off.
    view->SetModifiers(false, false, false);
    view->OnKeyDown(VK_LEFT);
    view->OnKeyDown(VK_F11);
    view->OnKeyDown(VK_RIGHT);
    EXPECT_TRUE(view->BlockDefined());
    view->OnKeyDown(VK_F11);
    EXPECT_FALSE(view->BlockDefined());
}

TEST_F(Rules, HiddenLinesAreSkippedUntilSomethingIsTyped) {
    Load("int f(void)\n{\n  a();\n  b();\n}\nint x;\n", 2);
    host.block.pEditorOption->StructView_C = 1;
    view->ReadOptions();
    doc->Engine().SetAllFunctionsState(true);
    view->SetStructViewActive(true);
    EXPECT_TRUE(view->IsLineHide(2));
    EXPECT_EQ(view->GetViewLines(), 5);
    // From the function end upward the body opens temporarily.
    view->MoveOnly(5, 0);
    view->OnKeyDown(VK_UP);
    EXPECT_EQ(view->m_nCaretLine, 4);
    view->OnKeyDown(VK_UP);
    EXPECT_EQ(view->m_nCaretLine, 3);
    EXPECT_FALSE(view->IsLineHide(3));
    view->OnKeyDown(VK_UP);
    view->OnKeyDown(VK_UP);
    view->OnKeyDown(VK_UP);
    EXPECT_EQ(view->m_nCaretLine, 0);
    // Going down from the head past the end closes it again.
    doc->Engine().SetAllFunctionsState(true);
    view->RecountVisibleLines();
    view->MoveOnly(4, 0);
    view->OnKeyDown(VK_DOWN);
    EXPECT_EQ(view->m_nCaretLine, 5);
    view->MoveOnly(0, 0);
    view->OnKeyDown(VK_END);
    view->OnChar('x');
    EXPECT_EQ(view->GetLineText(0), "int f(void)x");
    EXPECT_TRUE(view->m_bEditing);
    EXPECT_EQ(view->AdjustLines(0, 2, true), 2); // no skipping while editing
    // Ctrl+A then Delete removes everything between first and last visible line.
    view->SetModifiers(false, true, false);
    view->OnChar(1);
    view->SetModifiers(false, false, false);
    view->OnKeyDown(VK_DELETE);
    EXPECT_EQ(doc->Engine().GetLineCount(), 1);
}

// ---------------------------------------------------------------- typing

TEST_F(Rules, TypedCharactersCompleteBracketsAndPairBytes) {
    Load("", 2);
    host.block.pEditorOption->AutoSymbolMatch = 1;
    host.block.pEditorOption->AutoQuotationMatch = 1;
    view->TypeText("f(");
    EXPECT_EQ(view->GetLineText(0), "f()");
    EXPECT_EQ(view->m_nCaretPos, 2);
    view->OnChar(13); // steps over ")" first
    EXPECT_EQ(view->GetLineText(0), "f()");
    EXPECT_EQ(view->GetLineText(1), "");
    // A two-byte character whose trail byte is a bracket: no completion.
    view->TypeText("\xB0\x28");
    EXPECT_EQ(view->GetLineText(1), "\xB0\x28");
    EXPECT_EQ(view->m_nCaretPos, 2);
    view->TypeText("\"");
    EXPECT_EQ(view->GetLineText(1), "\xB0\x28\"\"");
}

TEST_F(Rules, SmartTabAndOverwrite) {
    Load("abcd", 0, 4);
    host.block.pEditorOption->SmartTab = 1;
    view->MoveOnly(0, 4);
    view->TypeText("    ");
    EXPECT_EQ(view->GetLineText(0), "abcd\t");
    SetOverlayState(true);
    view->MoveOnly(0, 0);
    view->TypeText("XY");
    SetOverlayState(false);
    EXPECT_EQ(view->GetLineText(0), "XYcd\t");
}

TEST_F(Rules, PendingIndentationIsClearedOnlyWhereItStillStands) {
    Load("  abc", 0);
    host.block.pEditorOption->AutoIndent = 1;
    view->MoveOnly(0, 5);
    view->OnChar(13);
    EXPECT_EQ(view->GetLineText(1), "  ");
    view->OnChar(13); // twice: the first new line is left empty
    EXPECT_EQ(view->GetLineText(1), "");
    EXPECT_EQ(view->GetLineText(2), "  ");
    // Another edit since (here undo) keeps the line as it is: nothing is
    // written into a line that moved or changed.
    TestCore other(doc.get());
    doc->Engine().GetLineCount();
    other.MoveOnly(0, 0);
    other.TypeText("Z");
    view->OnKeyDown(VK_UP);
    EXPECT_EQ(view->GetLineText(0), "Z  abc");
    EXPECT_EQ(view->GetLineText(2), "  ");
}

TEST_F(Rules, PendingIndentationSurvivesUndo) {
    Load("  abc\nnext", 0);
    host.block.pEditorOption->AutoIndent = 1;
    view->MoveOnly(0, 5);
    view->OnChar(13);
    ASSERT_EQ(view->GetLineText(1), "  ");
    // Undo removes the new line: the pending line number now names "next".
    view->SetModifiers(false, true, false);
    view->OnChar(26);
    view->SetModifiers(false, false, false);
    ASSERT_EQ(doc->Engine().GetLineCount(), 2);
    view->MoveOnly(1, 0);
    view->OnKeyDown(VK_DOWN);
    EXPECT_EQ(view->GetLineText(0), "  abc");
    EXPECT_EQ(view->GetLineText(1), "next");
    // The engine call itself refuses a stale edit count or another text.
    const std::uint64_t count = doc->Engine().GetEditCount();
    EXPECT_FALSE(doc->Engine().ClearPendingIndent(1, "  ", count));
    EXPECT_FALSE(doc->Engine().ClearPendingIndent(1, "next", count - 1));
    EXPECT_TRUE(doc->Engine().ClearPendingIndent(1, "next", count));
    EXPECT_EQ(view->GetLineText(1), "");
}

// ---------------------------------------------------------------- commands

TEST_F(Rules, CStatementTemplatesExpandAtTheEndOfTheLine) {
    struct Case {
        const char* text;
        const char* typed; // " " or "\r"
        std::vector<std::string> lines;
        int caretLine, caretPos;
    } cases[] = {
        // One tab per brace level of the caret: none at the top level.
        {"\tif", " ", {"\tif ()", "{", "}"}, 0, 5},
        {"void f(){\n\tswitch", " ", {"void f(){", "\tswitch ()", "\t{", "\t}"}, 1, 9},
        {"for", " ", {"for (;;)", "{", "}"}, 0, 5},
        {"do", "\r", {"do", "{", "\t", "}while()"}, 2, 1},
        {"iff", " ", {"iff "}, 0, 4}, // not a template word
        {"If", " ", {"If "}, 0, 3},   // case-sensitive
    };
    for (const Case& c : cases) {
        Load(c.text, 2);
        const int last = doc->Engine().GetLastLine();
        view->MoveOnly(last, view->GetLineLen(last));
        if (c.typed[0] == '\r')
            view->OnChar(13);
        else
            view->TypeText(c.typed);
        std::vector<std::string> lines;
        for (int i = 0; i < doc->Engine().GetLineCount(); ++i)
            lines.push_back(view->GetLineText(i));
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(view->m_nCaretLine, c.caretLine) << c.text;
        EXPECT_EQ(view->m_nCaretPos, c.caretPos) << c.text;
    }
}

TEST_F(Rules, OverwriteTakesAWholeTwoByteCharacterAndTrailBracketsAreNotCompleted) {
    Load("\xB0\xA1x", 2);
    host.block.pEditorOption->AutoSymbolMatch = 1;
    SetOverlayState(true);
    view->MoveOnly(0, 0);
    view->TypeText("A");
    SetOverlayState(false);
    EXPECT_EQ(view->GetLineText(0), "Ax");
    // A character whose trail byte is "[" is one insertion, never completed.
    view->MoveOnly(0, 2);
    view->TypeText("\x81[");
    EXPECT_EQ(view->GetLineText(0), "Ax\x81[");
    EXPECT_EQ(view->m_nCaretPos, 4);
    view->SetModifiers(false, true, false);
    view->OnChar(26); // one undo takes the whole character
    view->SetModifiers(false, false, false);
    EXPECT_EQ(view->GetLineText(0), "Ax");
}

TEST_F(Rules, CutWithoutSelectionCarriesTheLineBreakToTheClipboard) {
    struct Case {
        int copyLine, cutLine;
        bool lineGone;
        const char* clip;
    } cases[] = {
        {1, 1, true, "two\r\n"},
        {0, 1, true, "two\r\n"}, // the cut line is never lost
        {1, 0, false, "two\r\n"},
        {0, 0, false, ""},
    };
    for (const Case& c : cases) {
        Load("one\ntwo\nthree", 0);
        host.block.pEditorOption->CopyLineSelect = c.copyLine;
        host.block.pEditorOption->CutLineSelect = c.cutLine;
        view->MoveOnly(1, 1);
        view->OnEditCut();
        EXPECT_EQ(view->clipboard, c.clip) << c.copyLine << c.cutLine;
        EXPECT_EQ(doc->Engine().GetLineCount(), c.lineGone ? 2 : 3) << c.copyLine << c.cutLine;
        if (c.lineGone) {
            EXPECT_EQ(view->GetLineText(1), "three");
            view->clipboardHasText = true;
            view->MoveOnly(0, 0);
            view->BlockPaste(); // pastes back as a whole line
            EXPECT_EQ(view->GetLineText(0), "two");
            EXPECT_EQ(view->GetLineText(1), "one");
        }
    }
    // On the last line: to its end.
    Load("one\ntwo", 0);
    host.block.pEditorOption->CutLineSelect = 1;
    view->MoveOnly(1, 0);
    view->OnEditCut();
    EXPECT_EQ(view->clipboard, "two");
    EXPECT_EQ(view->GetLineText(1), "");
}

TEST_F(Rules, ColumnCopyPastesAsAColumnAndUndoPutsTheCaretAtThePasteStart) {
    Load("abcd\nefgh\nijkl", 0);
    view->m_bColumnSelect = true;
    view->m_SelectBlock.Set(0, 1, 1, 3, 1, 1);
    view->BlockCopy();
    EXPECT_EQ(view->clipboard, "bc\r\nfg");
    view->ResetBlock();
    view->m_bColumnSelect = false;
    view->MoveOnly(1, 4);
    view->BlockPaste();
    EXPECT_EQ(view->GetLineText(1), "efghbc");
    EXPECT_EQ(view->GetLineText(2), "ijklfg");
    // Undo of the paste: caret at the start of the pasted text.
    view->MoveOnly(0, 0);
    view->DoUndo();
    EXPECT_EQ(view->GetLineText(1), "efgh");
    EXPECT_EQ(view->m_nCaretLine, 1);
    EXPECT_EQ(view->m_nCaretPos, 4);
    // Other text, even equal bytes plus a blank, pastes as a stream.
    view->clipboard = "bc\r\nfg ";
    view->MoveOnly(0, 4);
    view->BlockPaste();
    EXPECT_EQ(view->GetLineText(0), "abcdbc");
    EXPECT_EQ(view->GetLineText(1), "fg ");
    EXPECT_EQ(view->GetLineText(2), "efgh");
}

TEST_F(Rules, StepRefreshFindsTheProgramCounterBelowThenAbove) {
    Load("a\nb\nc\nd\ne", 1);
    for (int i = 0; i < 5; ++i) {
        EDITLINEINFO* r = doc->Engine().GetLineInfo(i);
        r->wMarkState |= HasCode;
        r->nAddress = std::uint32_t(0x10 * i);
    }
    host.block.pSystemState->nPcBank = 0;
    struct Case {
        int pc, start, expectLine;
    } cases[] = {
        {0x20, 0, 2},  // found going down
        {0x10, 3, 1},  // found by the upward search
        {0x30, 99, 3}, // a start past the text begins at the last line
        {0x40, 99, 4}, // the last line itself
        {0x99, 0, -1}, // no such line: the caret stays
    };
    for (const Case& c : cases) {
        host.block.pSystemState->nPcAddress = c.pc;
        view->MoveOnly(0, 0);
        view->OnEditFreshStep(c.start);
        EXPECT_EQ(view->m_nCaretLine, c.expectLine < 0 ? 0 : c.expectLine) << c.pc << " " << c.start;
    }
}

TEST_F(Rules, GoToKindsReadTheirTexts) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "L" + std::to_string(i) + "\n";
    Load(text, 1);
    doc->Engine().GetLineInfo(7)->wMarkState |= HasCode;
    doc->Engine().GetLineInfo(7)->nAddress = 0x1A;
    doc->Engine().GetLineInfo(30)->wMarkState |= HasBookmark;
    struct Case {
        int kind;
        const char* text;
        int expectLine; // -1: the caret stays on line 5
    } cases[] = {
        {44006, "12", 11},
        {44006, " 12 ", 11},
        {44006, "0", -1},
        {44006, "abc", -1},
        {44006, "12x", -1},
        {44006, "0x10", -1},
        {44006, "999", 40},
        {44010, "0x1A", 7},
        {44010, "26", 7},
        {44010, "1A", -1},
        {44010, "0x99", -1},
        {44008, "nothing", -1},
        {44010, "0x1a", 7},
        {44010, "+0x1A", 7},
        // Digits follow the prefix at once: no sign or blank between them.
        {44010, "0x+1A", -1},
        {44010, "0x 1A", -1},
        {44010, "0x-1A", -1},
    };
    for (const Case& c : cases) {
        view->MoveOnly(5, 0);
        view->OnEditGoto(c.kind, reinterpret_cast<std::intptr_t>(c.text));
        EXPECT_EQ(view->m_nCaretLine, c.expectLine < 0 ? 5 : c.expectLine) << c.kind << " " << c.text;
    }
    // Bookmarks: next and previous, no wrap-around.
    view->MoveOnly(5, 0);
    view->OnEditGoto(44007, 1);
    EXPECT_EQ(view->m_nCaretLine, 30);
    view->OnEditGoto(44007, 1);
    EXPECT_EQ(view->m_nCaretLine, 30);
    view->OnEditGoto(44007, 0);
    EXPECT_EQ(view->m_nCaretLine, 30);
}

TEST_F(Rules, DirectFindMovesTheTextToTheFrontOfTheHistory) {
    Load("alpha beta\nBeta beta", 0);
    AddFindHistory("beta");
    AddFindHistory("Beta");
    AddFindHistory("other");
    view->MoveOnly(0, 7); // in "beta"
    view->DirectFind(nullptr, true);
    ASSERT_EQ(GetFindHistoryCount(), 3);
    EXPECT_EQ(GetFindHistory(0), "beta");
    EXPECT_EQ(GetFindHistory(1), "other");
    EXPECT_EQ(GetFindHistory(2), "Beta"); // another case is another entry
    // Found the next "beta" (case ignored): "Beta" on line 1, selected.
    EXPECT_EQ(view->m_nCaretLine, 1);
    EXPECT_TRUE(view->BlockDefined());
    EXPECT_EQ(view->GetWord(), "Beta");
}

TEST_F(Rules, ReplaceAllInsideTheSelectionKeepsItGrownToTheLastLine) {
    Load("x\nab\nab ab\nab\nab", 0);
    AddFindHistory("ab");
    AddReplaceHistory("abab\r\nz");
    host.block.pEditorOption->ReplacePosAtFirstMacth = 1; // the result is the last replacement
    view->m_SelectBlock.Set(1, 0, 3, 2, 1, 0);
    view->DoReplaceAll(true);
    EXPECT_TRUE(view->BlockDefined());
    EXPECT_EQ(view->m_SelectBlock.m_nStartLine, 1);
    EXPECT_GE(view->m_SelectBlock.m_nEndLine, 3 + 3); // three replacements add three lines before its end
    EXPECT_EQ(view->GetLineText(0), "x");
    EXPECT_EQ(view->GetLineText(doc->Engine().GetLastLine()), "ab"); // after the selection: untouched
}

TEST_F(Rules, ChosenTemplatesLeaveTheirPlaceholderSelected) {
    struct Case {
        const char* line;
        int caret;
        const char* chosen;
        const char* result;
        int selStart, selEnd; // -1: no selection, the caret at selEnd
    } cases[] = {
        {"\tAD", 3, "ADD\tA, R`n`", "\tADD\tA, Rn", 9, 10},
        {"\t", 1, "ADD\tA, ``direct``", "\tADD\tA, direct", -1, 8},
        {"mo", 2, "MOV", "MOV", -1, 3},
    };
    for (const Case& c : cases) {
        Load(c.line, 1);
        view->MoveOnly(0, c.caret);
        view->AddWordFromListMember(c.chosen);
        EXPECT_EQ(view->GetLineText(0), c.result) << c.chosen;
        if (c.selStart >= 0) {
            EXPECT_TRUE(view->BlockDefined()) << c.chosen;
            EXPECT_EQ(view->m_SelectBlock.m_nStartCol, c.selStart) << c.chosen;
            EXPECT_EQ(view->m_SelectBlock.m_nEndCol, c.selEnd) << c.chosen;
        } else {
            EXPECT_FALSE(view->BlockDefined()) << c.chosen;
        }
        EXPECT_EQ(view->m_nCaretPos, c.selEnd) << c.chosen;
    }
}

TEST_F(Rules, TooltipWordsAndTheirLimit) {
    Load("\tSETB\tP1.0\t; x\n" + std::string(300, 'A'), 1);
    EXPECT_EQ(view->GetToolTipWord(0, 7, 256), "P1.0"); // a bit as name, dot and number
    EXPECT_EQ(view->GetToolTipWord(0, 2, 256), "SETB");
    EXPECT_EQ(view->GetToolTipWord(0, 40, 256), "");
    EXPECT_EQ(view->GetToolTipWord(1, 5, 256), ""); // longer than the evaluator's buffer
    // A one-line selection: its own text, wherever the mouse rests.
    view->m_SelectBlock.Set(0, 1, 0, 3, 1, 0);
    EXPECT_EQ(view->GetToolTipWord(1, 5, 256), "SE");
}

TEST_F(Rules, ShownLineCountsFollowHidingScrollingAndEditing) {
    std::string text;
    for (int f = 0; f < 40; ++f)
        text += "void f" + std::to_string(f) + "(void)\n{\n    a();\n    b();\n}\n";
    Load(text, 2);
    host.block.pEditorOption->StructView_C = 1;
    view->ReadOptions();
    doc->SetAllFunctionsState(true);
    view->SetStructViewActive(true);
    auto naive = [&](int line) {
        int n = 0;
        for (int i = 0; i < line; ++i)
            n += !view->IsLineHide(i);
        return n;
    };
    // Asked in any order, from the kept answer both ways.
    for (int line : {0, 57, 3, 199, 120, 121, 5, 200})
        EXPECT_EQ(view->ShownBefore(line), naive(line)) << line;
    EXPECT_EQ(view->GetDistance(150, 20), naive(150) - naive(20));
    // A temporary expansion and an edit change the counts; a recount follows each.
    view->MoveOnly(50, 0);
    view->SetTempExpand(50, false);
    for (int line : {49, 53, 120})
        EXPECT_EQ(view->ShownBefore(line), naive(line)) << line;
    view->m_nVertHead = 60;
    view->MoveOnly(60, 0);
    view->TypeText("x");
    EXPECT_EQ(view->ShownBefore(61), 61); // while typing nothing is skipped
    view->OnKeyDown(VK_LEFT);             // a key that moves skips again
    for (int line : {61, 10, 199})
        EXPECT_EQ(view->ShownBefore(line), naive(line)) << line;
}

TEST_F(Rules, KeptShownLineCountsMatchAFreshCountAfterEveryEdit) {
    // Edits only recount when lines may have been hidden, shown, added or
    // removed, and a second view of the text only when the first one's
    // commands or edits did so. Whatever a mixed run of keys and hide
    // commands does, the kept counts of both views must be those a full
    // count gives.
    std::string text = "#define N 1\n\n";
    for (int f = 0; f < 30; ++f)
        text += "int x" + std::to_string(f) + ";\n// f" + std::to_string(f) + "\nvoid f" + std::to_string(f) +
                "(void)\n{\n    a = 1;\n    b();\n\n}\n";
    Load(text, 2);
    host.block.pEditorOption->StructView_C = 1;
    host.block.pEditorOption->AutoSymbolMatch = 0;
    view->ReadOptions();
    TestCore other(doc.get());
    doc->SetAllFunctionsState(true);
    view->SetStructViewActive(true);
    other.SetStructViewActive(true);
    CEditBuffer& b = doc->Engine();

    // Typing inside a shown line hides and shows nothing: no recount is due.
    view->MoveOnly(2, 2);
    view->OnKeyDown(VK_LEFT);
    const std::uint64_t before = b.GetShownChangeCount();
    view->TypeText("zz");
    EXPECT_EQ(b.GetShownChangeCount(), before);

    auto check = [&](TestCore& v, int step) {
        int shown = 0, first = -1, last = 0;
        for (int i = 0; i <= b.GetLastLine(); ++i)
            if (!v.IsLineHide(i)) {
                ++shown;
                if (first < 0) first = i;
                last = i;
            }
        ASSERT_EQ(v.m_nViewLineCount, std::max(shown, 1)) << step;
        ASSERT_EQ(v.m_nViewMinLine, std::max(first, 0)) << step;
        ASSERT_EQ(v.m_nViewMaxLine, first < 0 ? 0 : last) << step;
        const bool editing = v.m_bEditing;
        v.m_bEditing = false;
        for (int line : {0, b.GetLastLine() / 2, b.GetLastLine() + 1}) {
            int above = 0;
            for (int i = 0; i < line; ++i)
                above += !v.IsLineHide(i);
            ASSERT_EQ(v.ShownBefore(line), above) << step << " line " << line;
        }
        v.m_bEditing = editing;
    };
    std::mt19937 random(2026);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    static const char* const kTyped[] = {"x", "{", "}", "/*", "*/", " ", "(", ";"};
    for (int step = 0; step < 2000; ++step) {
        switch (pick(13)) {
        case 0:
            view->MoveOnly(pick(b.GetLastLine() + 1), 0);
            break;
        case 1:
            view->OnKeyDown(pick(2) ? VK_UP : VK_DOWN);
            break;
        case 2:
            view->OnKeyDown(pick(2) ? VK_PRIOR : VK_NEXT);
            break;
        case 3:
        case 4:
            view->TypeText(kTyped[pick(8)]);
            break;
        case 5:
            view->OnChar(13);
            break;
        case 6:
            view->OnChar(8);
            break;
        case 7:
            view->OnKeyDown(VK_DELETE);
            break;
        case 8:
            view->DoUndo();
            break;
        case 9:
            view->DoRedo();
            break;
        case 10:
            view->SetTempExpand(view->m_nCaretLine, pick(2) != 0);
            break;
        case 11:
            if (pick(6))
                view->ToggleHide(pick(5));
            else
                view->OnShowAll();
            break;
        default:
            doc->SetAllFunctionsState(pick(2) != 0);
            view->RecountVisibleLines();
            break;
        }
        other.RefreshVisibleLines(); // as the window view does for the others after each edit
        check(*view, step);
        check(other, step);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

} // namespace
