#pragma once
// The window-free half of the editor view: caret, selection, hidden lines,
// the key and character tables and the one edit path through the document.
// The Qt view derives from it and supplies the window through the hooks;
// tests drive it with a fake.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/engine/Containers.h"
#include "editor/engine/UndoReturn.h"
#include "editor/view/BracketMatcher.h"
#include "editor/view/ViewOptions.h"
#include "platform/core/VirtualKeys.h"

class CKivEditorDoc;
class CEditBuffer;
struct EDITLINEINFO;

namespace kiv::editor {

// Insert (false) or overwrite (true), one state for every editor.
bool IsOverlayState();
void SetOverlayState(bool overwrite);

class CEditorViewCore {
  public:
    explicit CEditorViewCore(CKivEditorDoc* doc);
    virtual ~CEditorViewCore() = default;
    CEditorViewCore(const CEditorViewCore&) = delete;
    CEditorViewCore& operator=(const CEditorViewCore&) = delete;

    CKivEditorDoc* Doc() const { return m_pDoc; }
    CEditBuffer& Buffer() const;
    // Rereads the options of the parameter block (each key and paint does).
    void ReadOptions();
    const ViewOptions& Options() const { return m_Options; }

    // --- input
    void SetModifiers(bool shift, bool ctrl, bool alt) {
        m_bShiftDown = shift, m_bCtrlDown = ctrl, m_bAltDown = alt;
    }
    // A key went down; false for keys the view leaves to default processing.
    bool OnKeyDown(int key);
    // A character: bytes of GBK text arrive one at a time (a lead byte waits
    // for its trail byte), control characters as their codes.
    void OnChar(unsigned code);
    // Typed text from the keyboard or an input method, already GBK.
    void TypeText(std::string_view gbk);

    // --- caret and selection
    bool Move(int line, int column, bool remember);
    bool MoveOnly(int line, int column);
    void RefreshMove();
    void DefineBlockBegin(int line, int column);
    void SetBlock(int line, int column);
    void ResetBlock();
    void DoBlock();
    bool InBlock(int line, int column) const;
    void SetAllSelect();
    bool BlockDefined() const { return m_SelectBlock.m_bDefined != 0; }
    bool Operate(int code, const char* text, int flag = 1);
    void SetOperateBlock();
    void CleanAutoIndent();

    // --- line arithmetic (hidden lines skipped while structure view is active)
    int GetLineLen(int line) const;
    std::string GetLineText(int line) const;
    int GetCursorPos(int line, int column) const;
    int GetCaretPos(int line, int displayColumn) const;
    bool IsCaretPosVaild(int line, int column) const;
    bool IsLineHide(int line) const;
    bool IsSkipping() const;
    int AdjustLine(int line, bool down) const;
    int AdjustLines(int line, int count, bool down) const;
    int GetDistance(int from, int to) const;
    int GetViewMinLine() const;
    int GetViewMaxLine() const;
    int GetViewLines() const;
    bool IsBeginLine(int line) const;
    bool IsEndLine(int line) const;
    bool IsLineInScreen(int line) const;
    int PageOffset() const { return std::max(1, ViewRows() - 1); }
    // Counts the visible lines again; run when lines are hidden or shown.
    void RecountVisibleLines();
    // Counts again only when lines may have been hidden, shown, added or
    // removed since the last count (an edit, another view's edit, a
    // temporary expansion); typing within a line leaves the counts alone.
    void RefreshVisibleLines();
    // The visible lines above line (its index among the shown lines). The
    // count for the last line asked is kept and moved by the lines between,
    // so scrolling and typing do not walk the text from its start.
    int ShownBefore(int line) const;

    // --- word and key positions
    void GetKeyLeft(int& line, int& column, bool backspace);
    void GetKeyRight(int& line, int& column, bool del);
    void GetNextWord(int& line, int& column) const;
    void GetPrevWord(int& line, int& column) const;
    int AdjustPos(int line, int fromLine, int fromColumn);
    void SetEndFlag(bool v);

    // --- folding seen from the caret
    bool SetTempExpand(int line, bool up);
    void SetFunctionTempExp(int line, int mode);
    void CleanFunctionTempExp(int line);
    void SetStructViewActive(bool on) {
        m_bStructView = on;
        RecountVisibleLines();
    }

    // --- commands (menus, keys and the messages of other windows)
    void DoUndo();
    void DoRedo();
    void UndoOrRedo(bool redo);
    bool DoFindNext();
    void DoFindMarkAll();
    void DoFindRemakAll();
    void Replace();
    void DoReplaceAll(bool inSelection);
    // After the document replaced: selection dropped, caret at the result.
    void RefreshFindReplace();
    // Caret limited to the text, selections dropped, caret shown.
    void RnewViewCaret();
    // Direct find: text null takes the word at the caret.
    void DirectFind(const char* text, bool down);
    void GotoLine(int line);
    void GotoErrorLine(int line);
    void GotoDefinition(const std::string& name);
    void GotoAddress(std::uint32_t address);
    void OnEditGoto(int kind, std::intptr_t value);
    void OnEditFreshStep(int startLine);
    void DebugNewPc();
    void RuntoCurrentCusor();
    void SetBreakPoint(int line);
    void OnEnableBreakPoint();
    void gotoNextBreakPoint();
    void gotoPrevBreakPoint();
    void RemoveAllBreakPoint();
    void RemoveBreakPointFromManager(int kind, const struct _BreakPntItem* record);
    void OnEditModifyBreakPoint(std::uint32_t bankAddress, int value);
    void SetBookMark(int line);
    void RemoveAllBookMark();
    void gotoNextBookMark();
    void gotoPrevBookMark();
    void MovePrevFunction();
    void MoveNextFunction();
    // Hide commands: 0 comment, 1 blank, 2 preprocessor, 3 definition,
    // 4 function-body lines.
    void ToggleHide(int kind);
    bool IsHideOn(int kind) const { return m_bHideFlags[kind] != 0; }
    void OnShowAll();
    void AdjustScreen();
    void DoBlockShowHide();
    void ChangeWord(bool upper, bool keywordsOnly, bool wholeWord);
    void CommentSelection(bool remove);
    // The selection's text on one line, else the run at the caret.
    std::string GetWord() const;
    // The word a tooltip evaluates at (line, column); at most limit - 1 bytes,
    // empty when longer.
    std::string GetToolTipWord(int line, int column, std::size_t limit) const;
    bool IsBeforeIncludeReserve() const;
    void AddWordFromListMember(const std::string& text);
    void AddWatch(bool viaMainWindow);

    // --- clipboard
    void BlockCopy();
    void BlockDel();
    void BlockPaste();
    void OnEditCut();
    // The range that Copy takes: the selection, the saved one, or the caret
    // line with its break (CopyLineSelect); false for none.
    bool GetCopyRange(CBlockArea& range, bool lineOption) const;
    std::string GetRangeText(const CBlockArea& range) const;

    // Module-wide: the last UM_SET_DEBUG_STATIC value.
    static int m_bDebugStatic;

    // --- brackets
    void CalculateBrackets(bool force);
    const BracketState& Brackets() const { return m_Brackets; }

    // State read by the painter and the tests.
    int m_nCaretLine = 0, m_nCaretPos = 0;
    int m_nVertHead = 0, m_nHorzHead = 0;
    int m_nErrorLine = -1;
    CBlockArea m_SelectBlock, m_KeptBlock;
    bool m_bColumnSelect = false;
    bool m_bStickySelect = false;
    bool m_bEditing = false;
    bool m_bEndFlag = false;
    int m_nGoalColumn = 0;
    bool m_bCaretChanged = false;

  protected:
    // --- what the window supplies
    virtual int ViewRows() const { return 30; }
    virtual void Invalidate() {}
    virtual void UpdateAllViews() { Invalidate(); }
    // While a replace-all or a comment-all runs, the document's views are
    // not painted when the window is pumped: they would show the text half
    // done, and they are painted again once the run ends.
    virtual void HoldRepaint(bool /*hold*/) {}
    virtual void PlaceViewCaret(bool /*scroll*/) {}
    // Makes m_nVertHead the shown top line.
    virtual void ApplyTopLine() {}
    virtual void StopViewTimers() {}
    virtual void StartCaretTimer() {}
    // Scrolls by one line (Ctrl+Up/Down); the window moves m_nVertHead.
    virtual void ScrollLines(int delta);
    // Keys and Ctrl characters that run commands (bookmarks, finds,
    // clipboard ...): false when the view does not handle them.
    virtual bool OnCommandKey(int key);
    virtual bool OnCommandChar(int c);
    virtual void SaveDocument();
    // Copies the text of the selection to the clipboard.
    virtual void CopySelection() { BlockCopy(); }
    virtual void PasteClipboard() { BlockPaste(); }
    // The clipboard's text (GBK, CR LF between lines); false when it holds none.
    virtual bool GetClipboardText(std::string& /*gbk*/) const { return false; }
    virtual void SetClipboardText(const std::string& /*gbk*/) {}
    // Dialogs and popups the window opens.
    virtual void DoFind() {}
    virtual void DoReplace() {}
    virtual void OnGoto() {}
    virtual void OnEditShowListMembers() {}
    virtual void HideListMembers() {}
    virtual bool IsListMembersVisible() const { return false; }
    virtual void RefreshListMemberSelect(int /*initial*/) {}

    void DoKeyLeft();
    void DoKeyRight();
    void DoKeyUp();
    void DoKeyDown();
    void DoKeyPgUp();
    void DoKeyPgDn();
    void DoKeyHome();
    void DoKeyEnd();
    void DoKeyInsert();
    void DoKeyDelete();
    void DoKeyF11();
    void DoCharBack();
    void DoCharTab();
    void DoCharReturn();
    void DoCharDefault(unsigned c);
    void DoCharBlank();
    void DoEscape();
    void PrepareKeyDown(int key);
    bool GetMatchingText(char c, std::string& text) const;
    void MovePrevTab();
    void MoveNextTab();
    std::string GetIndent(int line, int column) const;
    int CurrentLevel() const;

    CKivEditorDoc* m_pDoc;
    ViewOptions m_Options;
    // The edit record every view hands to its document.
    static UNDORETURN m_OperateParam;
    BracketState m_Brackets;
    bool m_bShiftDown = false, m_bCtrlDown = false, m_bAltDown = false;
    bool m_bStructView = false;
    unsigned m_nLeadByte = 0;
    int m_nPendingBracket = 0;
    // Pending auto-indentation: the line that holds only it, its text, and
    // the engine's edit count when it was left.
    bool m_bAutoIndent = false;
    int m_nAutoIndentLine = -1;
    std::string m_strAutoIndent;
    std::uint64_t m_nAutoIndentStamp = 0;
    unsigned char m_bHideFlags[5] = {};
    // Visible-line bookkeeping while lines are hidden.
    int m_nViewMinLine = 0, m_nViewMaxLine = 0, m_nViewLineCount = 1;
    // ShownBefore's kept answer (line -1: none), valid until the next recount.
    mutable int m_nShownLine = -1, m_nShownBefore = 0;
    // What the last count saw: the text's change count of shown lines, its
    // last line and whether lines were skipped.
    const CEditBuffer* m_pCountedBuffer = nullptr;
    std::uint64_t m_nCountedChanges = 0;
    int m_nCountedLast = -1;
    bool m_bCountedSkipping = false;
};

} // namespace kiv::editor
