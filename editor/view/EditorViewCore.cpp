/*
 * Turns key presses and typed bytes into caret moves, selection changes and document edits, and
 * works out which lines of a folded view the caret may visit. A key or character first updates
 * mode flags, then a helper computes a target position, and Move or MoveOnly stores it and
 * refreshes the status, brackets and pending indent. Edits fill a range in the shared
 * m_OperateParam, which Operate hands to the document and then reads back to place the caret.
 * Columns are byte offsets in the caret but display columns in the goal column and in column
 * selections, so GetCursorPos and GetCaretPos convert between them. Visible-line counts are cached
 * and must be refreshed after an edit or a fold change, before lines are stepped over.
 */
#include "editor/view/EditorViewCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "abi/CommandIds.h"
#include "editor/document/KivEditorDoc.h"
#include "editor/engine/EditBuffer.h"
#include "editor/engine/EditorLink.h"
#include "editor/engine/LineState.h"
#include "editor/view/LineFormatter.h"

namespace kiv::editor {

namespace {
// One flag serves all views, so toggling it in one view changes how the next character typed in
// another is handled.
bool g_bOverlayFlag = false;
// Upper limit for a caret column that lies beyond the end of the text, both when a display column
// is converted and when a column selection is widened to the right.
constexpr int kMaxColumn = 2048;
} // namespace

// Static, so the views share one record. A range written here must be followed directly by its
// Operate call, or another edit may overwrite it.
UNDORETURN CEditorViewCore::m_OperateParam{};

bool IsOverlayState() {
    return g_bOverlayFlag;
}
void SetOverlayState(bool overwrite) {
    g_bOverlayFlag = overwrite;
}

// Options are read before the lines are counted, because the count depends on the structure-view
// option. A null document skips the count, but the methods that reach the buffer need a real one.
CEditorViewCore::CEditorViewCore(CKivEditorDoc* doc) : m_pDoc(doc) {
    ReadOptions();
    m_SelectBlock.Reset();
    m_KeptBlock.Reset();
    m_SelectBlock.m_bDefined = 0;
    if (m_pDoc) RecountVisibleLines();
}

CEditBuffer& CEditorViewCore::Buffer() const {
    return m_pDoc->Engine();
}

void CEditorViewCore::ReadOptions() {
    m_Options = ReadViewOptions();
}

// ---------------------------------------------------------------- lines

int CEditorViewCore::GetLineLen(int line) const {
    // Returns -1 for a line that cannot be read, which keeps it apart from an empty line. Callers
    // that need a column therefore clamp the result to zero.
    std::string text;
    return Buffer().GetLineText(line, text) ? int(text.size()) : -1;
}

std::string CEditorViewCore::GetLineText(int line) const {
    std::string text;
    Buffer().GetLineText(line, text);
    return text;
}

// Converts a byte column to a display column, with tabs widened to the document's tab size.
// GetCaretPos goes the other way.
int CEditorViewCore::GetCursorPos(int line, int column) const {
    return DisplayColumn(GetLineText(line), column, m_pDoc->GetTabSize());
}

// Walks the line character by character until the next one would pass the wanted display column,
// so the result falls on a character start. With tab size 4 and the text "\tab", display column 2
// gives byte 0, since the tab reaches to 4, and display column 5 gives byte 2. Returns -1 when the
// line cannot be read.
int CEditorViewCore::GetCaretPos(int line, int displayColumn) const {
    std::string text;
    if (!Buffer().GetLineText(line, text)) return -1;
    const bool beyond = m_Options.fullEdit || m_bColumnSelect;
    const int tab = m_pDoc->GetTabSize();
    int col = 0, disp = 0;
    while (col < int(text.size())) {
        const int len = CharLengthAt(text, col);
        // A tab runs to the next tab stop, so its width depends on where it starts: with size 4 it
        // goes from 5 to 8, but also from 4 to 8.
        const int next = text[col] == '\t' ? (disp / tab + 1) * tab : disp + len;
        if (next > displayColumn) return col;
        disp = next;
        col += len;
    }
    // Without full edit or column selection the caret stops at the end of the text. Otherwise each
    // further display column counts as one byte column: text of 3 bytes ending at display 6 gives
    // byte 7 for display 10.
    if (!beyond || displayColumn <= disp) return col;
    return std::min(col + (displayColumn - disp), kMaxColumn);
}

// Columns past the end are accepted, as virtual space has no characters to split. Within the text
// the column must not fall inside a two-byte character.
bool CEditorViewCore::IsCaretPosVaild(int line, int column) const {
    const std::string text = GetLineText(line);
    return column > int(text.size()) || IsCharBoundary(text, column);
}

// Hidden lines are stepped over only while the caret is being navigated. Once m_bEditing is set,
// line arithmetic runs over real buffer lines, so an edit can join a line with its true neighbour.
bool CEditorViewCore::IsSkipping() const {
    return m_Options.StructView(m_pDoc->GetDocType()) && m_bStructView && !m_bEditing;
}

// A folded line that has been opened temporarily counts as visible, although its IsHidden bit
// stays set.
bool CEditorViewCore::IsLineHide(int line) const {
    const EDITLINEINFO* r = Buffer().GetLineInfo(line);
    return r && (r->wStructState & IsHidden) && !(r->wStructState & IsTempShown);
}

// Stores the counts together with the buffer, change count, last line and mode they were taken
// from. RefreshVisibleLines compares these four values to decide whether the counts still hold.
void CEditorViewCore::RecountVisibleLines() {
    if (!m_pDoc) return;
    const int last = Buffer().GetLastLine();
    m_pCountedBuffer = &Buffer();
    m_nCountedChanges = Buffer().GetShownChangeCount();
    m_nCountedLast = last;
    // Leaves m_bEditing out, unlike IsSkipping, so switching between typing and navigating does
    // not force a recount.
    m_bCountedSkipping = m_Options.StructView(m_pDoc->GetDocType()) && m_bStructView;
    if (!m_bCountedSkipping) {
        m_nViewMinLine = 0, m_nViewMaxLine = last, m_nViewLineCount = last + 1;
        m_nShownLine = -1;
        return;
    }
    // The count is split at the top line, which leaves ShownBefore with a cached starting point
    // close to where the view is looking.
    const int top = std::clamp(m_nVertHead, 0, last);
    m_nShownBefore = Buffer().CountShownLines(0, top);
    m_nShownLine = top;
    const int count = m_nShownBefore + Buffer().CountShownLines(top, last + 1);
    // Trims hidden lines from both ends to find the first and last line the caret may visit. If
    // every line is hidden, both become 0 and the line count is still reported as 1.
    int first = 0, lastShown = last;
    while (first <= last && IsLineHide(first))
        ++first;
    while (lastShown > first && IsLineHide(lastShown))
        --lastShown;
    m_nViewMinLine = first > last ? 0 : first;
    m_nViewMaxLine = first > last ? 0 : lastShown;
    m_nViewLineCount = std::max(count, 1);
}

// Cheap when nothing changed, so it can be called after every edit or fold step. Fold flags
// changed without NoteShownChange would go unnoticed here.
void CEditorViewCore::RefreshVisibleLines() {
    if (!m_pDoc) return;
    const CEditBuffer& b = Buffer();
    if (m_pCountedBuffer == &b && m_nCountedChanges == b.GetShownChangeCount() &&
        m_nCountedLast == b.GetLastLine() &&
        m_bCountedSkipping == (m_Options.StructView(m_pDoc->GetDocType()) && m_bStructView))
        return;
    RecountVisibleLines();
}

int CEditorViewCore::ShownBefore(int line) const {
    if (!IsSkipping()) return line;
    const CEditBuffer& b = Buffer();
    // One past the last line is allowed, which yields the total number of visible lines.
    line = std::clamp(line, 0, b.GetLastLine() + 1);
    if (m_nShownLine < 0 || m_nShownLine > b.GetLastLine() + 1) {
        m_nShownBefore = b.CountShownLines(0, line);
    } else if (line >= m_nShownLine) {
        m_nShownBefore += b.CountShownLines(m_nShownLine, line);
    } else {
        m_nShownBefore -= b.CountShownLines(line, m_nShownLine);
    }
    m_nShownLine = line;
    return m_nShownBefore;
}

int CEditorViewCore::GetViewMinLine() const {
    return IsSkipping() ? m_nViewMinLine : 0;
}
int CEditorViewCore::GetViewMaxLine() const {
    // The cached maximum may be older than the buffer, so it is capped by the present last line.
    return IsSkipping() ? std::min(m_nViewMaxLine, Buffer().GetLastLine()) : Buffer().GetLastLine();
}
int CEditorViewCore::GetViewLines() const {
    return IsSkipping() ? m_nViewLineCount : Buffer().GetLineCount();
}

// Finds a visible line at or after the given one in the wanted direction, and returns the line
// itself if it is visible. Outside skipping mode it just clamps to the buffer.
int CEditorViewCore::AdjustLine(int line, bool down) const {
    const int last = Buffer().GetLastLine();
    line = std::clamp(line, 0, last);
    if (!IsSkipping()) return line;
    const int lo = GetViewMinLine(), hi = GetViewMaxLine();
    while (IsLineHide(line)) {
        if (down ? line >= hi : line <= lo) break;
        line += down ? 1 : -1;
    }
    if (IsLineHide(line)) { // nothing visible that way: look the other way
        while (IsLineHide(line) && line > lo && line < hi)
            line += down ? -1 : 1;
    }
    return std::clamp(line, lo, std::max(lo, hi));
}

int CEditorViewCore::AdjustLines(int line, int count, bool down) const {
    if (!IsSkipping()) return std::clamp(line + (down ? count : -count), 0, Buffer().GetLastLine());
    const int lo = GetViewMinLine(), hi = GetViewMaxLine();
    while (count > 0) {
        int next = line + (down ? 1 : -1);
        while (next >= lo && next <= hi && IsLineHide(next))
            next += down ? 1 : -1;
        if (next < lo || next > hi) break;
        line = next;
        --count;
    }
    return std::clamp(line, lo, std::max(lo, hi));
}

// Signed distance a minus b, measured in visible lines when hidden ones are skipped, so it can
// serve as a row offset.
int CEditorViewCore::GetDistance(int a, int b) const {
    if (!IsSkipping()) return a - b;
    const int sign = a >= b ? 1 : -1;
    return sign * Buffer().CountShownLines(std::min(a, b), std::max(a, b));
}

// While editing, the limits are those of the buffer. While navigating they are the first and last
// visible lines, so the caret does not try to step into a fold at either end.
bool CEditorViewCore::IsBeginLine(int line) const {
    return m_bEditing ? line < 1 : line <= GetViewMinLine();
}
bool CEditorViewCore::IsEndLine(int line) const {
    return m_bEditing ? line >= Buffer().GetLastLine() : line >= GetViewMaxLine();
}
bool CEditorViewCore::IsLineInScreen(int line) const {
    return line >= m_nVertHead && line < AdjustLines(m_nVertHead, PageOffset(), true);
}

// A positive delta scrolls down and a negative one up, in visible lines. The caret is not moved;
// callers pull it back into the page themselves.
void CEditorViewCore::ScrollLines(int delta) {
    m_nVertHead = AdjustLines(m_nVertHead, std::abs(delta), delta > 0);
    ApplyTopLine();
}

// ---------------------------------------------------------------- caret

void CEditorViewCore::SetEndFlag(bool v) {
    // While the flag is set, vertical moves follow the end of each line instead of the goal
    // column. Full edit turns this off, because there the caret may stand beyond the text.
    if (!m_Options.fullEdit && m_Options.keepLineEndPos)
        m_bEndFlag = v;
    else
        m_bEndFlag = false;
}

// Publishes the caret position after it changed. Timers are stopped first and the caret timer is
// started again at the end.
void CEditorViewCore::RefreshMove() {
    StopViewTimers();
    const int line = m_nCaretLine;
    const int disp = GetCursorPos(line, m_nCaretPos);
    const EDITLINEINFO* info = Buffer().GetLineInfo(line);
    // Status positions are 1-based. Bank and address are given for lines that carry code, and -1
    // for both otherwise.
    if (info && (info->wMarkState & HasCode))
        SetCaretStatus(line + 1, disp + 1, info->nBank, int(info->nAddress));
    else
        SetCaretStatus(line + 1, disp + 1, -1, -1);
    if (EditorHost* host = GetEditorHost()) host->SendToMainWindow(UM_SET_STATUS_TEXT, 0, 0);
    // Copies caret and scroll position to the open-file table, where the entry is found by path,
    // so a document without a path is skipped.
    if (!m_pDoc->GetPathName().empty())
        if (_OpenFileItem* r = FindOpenFileItem(GetOpenFileTable(), m_pDoc->GetPathName())) {
            r->nCaretLine = m_nCaretLine;
            r->nCaretPos = m_nCaretPos;
            r->nHorzHead = m_nHorzHead;
            r->nVertHead = m_nVertHead;
        }
    StartCaretTimer();
}

// Moves the caret and its goal column but leaves the selection as it is. Use Move where the
// selection should be extended or dropped.
bool CEditorViewCore::MoveOnly(int line, int column) {
    if (line != m_nCaretLine || column != m_nCaretPos) {
        m_nCaretLine = line;
        m_nCaretPos = column;
        m_bCaretChanged = true;
        RefreshMove();
    }
    // In column selection the goal holds a byte column, otherwise a display column. AdjustPos
    // relies on this difference.
    m_nGoalColumn = m_bColumnSelect ? column : GetCursorPos(line, column);
    CalculateBrackets(false);
    CleanAutoIndent();
    PlaceViewCaret(true);
    return true;
}

// Vertical line moves pass remember as false, so the goal column survives short lines: from column
// 20 through a 5-column line, the caret returns to 20 on the next long one.
bool CEditorViewCore::Move(int line, int column, bool remember) {
    if (line != m_nCaretLine || column != m_nCaretPos) {
        m_nCaretLine = line;
        m_nCaretPos = column;
        m_bCaretChanged = true;
        RefreshMove();
    }
    if (remember) m_nGoalColumn = m_bColumnSelect ? column : GetCursorPos(line, column);
    // Must follow the caret update, since DoBlock takes the new caret position as the moving end
    // of the selection.
    DoBlock();
    CalculateBrackets(false);
    CleanAutoIndent();
    PlaceViewCaret(true);
    return true;
}

void CEditorViewCore::CalculateBrackets(bool force) {
    if (kiv::editor::CalculateBrackets(Buffer(), m_nCaretLine, m_nCaretPos, m_Options.breackDisplay, force,
                                       m_Brackets))
        UpdateAllViews();
}

// Withdraws an automatic indent once the caret moves off without typing. The line, text and edit
// stamp saved by DoCharReturn are passed along so that the buffer can tell whether the indent is
// still the one inserted.
void CEditorViewCore::CleanAutoIndent() {
    if (m_bAutoIndent &&
        Buffer().ClearPendingIndent(m_nAutoIndentLine, m_strAutoIndent, m_nAutoIndentStamp)) {
        // The blanks under the caret are gone, so its old column would lie past the end. Full edit
        // permits that and keeps the column.
        if (m_nCaretLine == m_nAutoIndentLine && !m_Options.fullEdit) m_nCaretPos = 0;
        Invalidate();
    }
    m_bAutoIndent = false;
    m_nAutoIndentLine = -1;
    m_nPendingBracket = 0;
}

// Picks the column for a vertical move to the given line. With the end flag set this is the line's
// end, limited by the maximum edit width; otherwise it comes from the goal column.
int CEditorViewCore::AdjustPos(int line, int fromLine, int fromColumn) {
    m_bCaretChanged = true;
    if (m_bEndFlag && m_Options.keepLineEndPos && !m_Options.fullEdit) {
        const std::string text = GetLineText(line);
        return std::min<int>(int(text.size()),
                             ColumnToOffset(text, m_Options.maxEditLine, m_pDoc->GetTabSize(), false));
    }
    if (!m_bColumnSelect) return GetCaretPos(line, m_nGoalColumn);
    // The goal is a byte column here, so the display column of the starting position is used
    // instead. This keeps a column block's edge straight across lines with tabs.
    return GetCaretPos(line, GetCursorPos(fromLine, fromColumn));
}

// ---------------------------------------------------------------- selection

void CEditorViewCore::DefineBlockBegin(int line, int column) {
    // A negative line stands for the current caret position. Column selections store display
    // columns, since the same byte column may appear at different places on different lines.
    if (line < 0) line = m_nCaretLine, column = m_nCaretPos;
    if (m_bColumnSelect) column = GetCursorPos(line, column);
    m_SelectBlock.m_nStartLine = m_SelectBlock.m_nEndLine = line;
    m_SelectBlock.m_nStartCol = m_SelectBlock.m_nEndCol = column;
    // An empty range is only an anchor, so it is not yet a defined selection.
    m_SelectBlock.m_bDefined = 0;
    m_SelectBlock.m_bCaretAtEnd = 1;
    m_SelectBlock.m_bColumn = m_bColumnSelect;
}

// Moves one end of the selection while keeping the start before the end. When the moving end
// crosses the anchor, the two swap roles and m_bCaretAtEnd records which end follows the caret.
// From (5,4)-(5,9) with the caret at the end, moving to (3,2) gives (3,2)-(5,4) with the caret at
// the start.
void CEditorViewCore::SetBlock(int line, int column) {
    if (m_bColumnSelect) column = GetCursorPos(line, column);
    CBlockArea& b = m_SelectBlock;
    auto before = [](int l1, int c1, int l2, int c2) { return l1 < l2 || (l1 == l2 && c1 < c2); };
    if (b.m_bCaretAtEnd && before(line, column, b.m_nStartLine, b.m_nStartCol)) {
        b.m_nEndLine = b.m_nStartLine, b.m_nEndCol = b.m_nStartCol;
        b.m_nStartLine = line, b.m_nStartCol = column;
        b.m_bCaretAtEnd = 0;
    } else if (!b.m_bCaretAtEnd && before(b.m_nEndLine, b.m_nEndCol, line, column)) {
        b.m_nStartLine = b.m_nEndLine, b.m_nStartCol = b.m_nEndCol;
        b.m_nEndLine = line, b.m_nEndCol = column;
        b.m_bCaretAtEnd = 1;
    } else if (b.m_bCaretAtEnd) {
        b.m_nEndLine = line, b.m_nEndCol = column;
    } else {
        b.m_nStartLine = line, b.m_nStartCol = column;
    }
    b.m_bColumn = m_bColumnSelect;
    // Moving back onto the anchor leaves an empty range, which counts as no selection, so a
    // following delete acts on a character instead.
    b.m_bDefined = !(b.m_nStartLine == b.m_nEndLine && b.m_nStartCol == b.m_nEndCol);
    // A new selection replaces the one kept by ResetBlock.
    if (b.m_bDefined) m_KeptBlock.m_bDefined = 0;
    UpdateAllViews();
}

// With keepSelectBlock set, the selection is copied to m_KeptBlock before it is cleared. An
// undefined selection does not overwrite the kept one.
void CEditorViewCore::ResetBlock() {
    if (m_SelectBlock.m_bDefined) {
        if (m_Options.keepSelectBlock) m_KeptBlock = m_SelectBlock;
        UpdateAllViews();
    }
    m_SelectBlock.Reset();
    m_SelectBlock.m_bDefined = 0;
}

// Shift or sticky selection extends the range to the caret. Otherwise the range is dropped and the
// anchor set at the caret, ready for a later extending move.
void CEditorViewCore::DoBlock() {
    if (!m_bShiftDown && !m_bStickySelect) {
        ResetBlock();
        DefineBlockBegin(m_nCaretLine, m_nCaretPos);
    } else {
        SetBlock(m_nCaretLine, m_nCaretPos);
    }
}

bool CEditorViewCore::InBlock(int line, int column) const {
    const CBlockArea& b = m_SelectBlock;
    if (!b.m_bDefined || line < b.m_nStartLine || line > b.m_nEndLine) return false;
    if (b.m_bColumn) {
        // A column block is tested in display columns. Its two columns may be in reverse order
        // when it was dragged down and to the left, hence the min and max, and the right edge is
        // exclusive.
        const int d = GetCursorPos(line, column);
        return d >= std::min(b.m_nStartCol, b.m_nEndCol) && d < std::max(b.m_nStartCol, b.m_nEndCol);
    }
    if (line == b.m_nStartLine && column < b.m_nStartCol) return false;
    // In a stream selection the end column itself still counts as inside, unlike the right edge of
    // a column block.
    if (line == b.m_nEndLine && column > b.m_nEndCol) return false;
    return true;
}

// Selects from the first to the last line the view can reach.
void CEditorViewCore::SetAllSelect() {
    const int last = GetViewMaxLine();
    m_bColumnSelect = false;
    m_SelectBlock.Set(GetViewMinLine(), 0, last, std::max(GetLineLen(last), 0), 0, 0);
    // Move would run DoBlock and drop the selection just made, so MoveOnly is used.
    MoveOnly(0, 0);
    UpdateAllViews();
    PlaceViewCaret(true);
}

// Copies the selection into the shared record. In a column block the columns copied are display
// columns, and bColumn tells the document so.
void CEditorViewCore::SetOperateBlock() {
    m_OperateParam.nStartLine = m_SelectBlock.m_nStartLine;
    m_OperateParam.nStartCol = m_SelectBlock.m_nStartCol;
    m_OperateParam.nEndLine = m_SelectBlock.m_nEndLine;
    m_OperateParam.nEndCol = m_SelectBlock.m_nEndCol;
    m_OperateParam.bColumn = m_SelectBlock.m_bColumn;
}

// ---------------------------------------------------------------- editing

bool CEditorViewCore::Operate(int code, const char* text, int flag) {
    // The flag is cleared without removing the pending indent, so text typed after it keeps the
    // indent: CleanAutoIndent, run by the later Move, then finds nothing to withdraw.
    m_bAutoIndent = false;
    m_nErrorLine = -1;
    StopViewTimers();
    UNDORETURN& r = m_OperateParam;
    r.nTopLine = m_nVertHead;
    const bool sel = m_SelectBlock.m_bDefined != 0;
    // Codes 1 and 4 become 2 and 5 when there is a selection. Codes 7 and 8 take the selection as
    // it is, and 11 and 12 use either the selection or an empty range at the caret. Other codes,
    // such as 3 or a direct 2, expect the caller to have filled the range already.
    switch (code) {
    case 1:
    case 4:
        if (sel) {
            SetOperateBlock();
            code = code == 1 ? 2 : 5;
        } else {
            r.nStartLine = r.nEndLine = m_nCaretLine;
            r.nStartCol = r.nEndCol = m_nCaretPos;
            r.bColumn = 0;
        }
        break;
    case 7:
    case 8:
        SetOperateBlock();
        break;
    case 11:
    case 12:
        if (sel) {
            SetOperateBlock();
        } else {
            r.nStartLine = r.nEndLine = m_nCaretLine;
            r.nStartCol = r.nEndCol = m_nCaretPos;
            r.bColumn = 0;
        }
        break;
    default:
        break;
    }
    m_pDoc->SetOperateParam(&r);
    const bool ok = m_pDoc->Operate(code, text, flag);
    // The edit may have changed the number of lines or their fold state, so the counts are
    // refreshed before the caret is clamped and moved.
    RefreshVisibleLines();
    int line = r.nCaretLine, col = r.nCaretCol;
    // The caret position reported by the document is used unless the code calls for the start of
    // the range. Codes 7 and 8 return early, leaving caret and selection in place so that the same
    // block can be shifted again.
    if (code == 3) {
        line = r.nStartLine, col = r.nStartCol;
    } else if ((code == 4 || code == 5) && !m_Options.afterPastCursPos) {
        line = r.nStartLine, col = r.nStartCol;
    } else if (code == 7 || code == 8) {
        UpdateAllViews();
        return ok;
    }
    ResetBlock();
    // Shift is put aside because Move would otherwise extend a selection from the old anchor to
    // the position after the edit. It is restored for the next key.
    const bool shift = m_bShiftDown;
    m_bShiftDown = false;
    Move(std::clamp(line, 0, Buffer().GetLastLine()), std::max(col, 0), true);
    m_bShiftDown = shift;
    UpdateAllViews();
    return ok;
}

void CEditorViewCore::SaveDocument() {
    m_pDoc->DoSave(m_pDoc->GetPathName().empty() ? std::string() : m_pDoc->GetPathName());
}

// ---------------------------------------------------------------- keys

void CEditorViewCore::PrepareKeyDown(int key) {
    // These keys must not alter the selection mode or the editing flag, as Ctrl+Insert,
    // Shift+Insert and Delete act on the selection already made.
    if (key == VK_CONTROL || key == VK_DELETE || key == VK_INSERT) return;
    m_pDoc->RefreshMov(false);
    const bool column = m_bShiftDown && m_bAltDown;
    // The anchor is set before the caret moves, or the selection would start at the new position.
    // Switching between stream and column mode also restarts it, and the mode is stored first
    // because DefineBlockBegin uses it to convert the column.
    if (m_bShiftDown && (!m_SelectBlock.m_bDefined || column != m_bColumnSelect)) {
        m_bColumnSelect = column;
        DefineBlockBegin(-1, -1);
    }
    m_bColumnSelect = column;
    // From here on the key is navigation, so hidden lines are skipped again.
    m_bEditing = false;
}

bool CEditorViewCore::OnKeyDown(int key) {
    ReadOptions();
    PrepareKeyDown(key);
    bool handled = true;
    switch (key) {
    case VK_LEFT:
        DoKeyLeft();
        break;
    case VK_RIGHT:
        DoKeyRight();
        break;
    case VK_UP:
        if (m_bCtrlDown && m_bShiftDown)
            handled = OnCommandKey(key);
        else if (m_bCtrlDown) {
            if (m_nVertHead > GetViewMinLine()) {
                ScrollLines(-1);
                // Ctrl+Up scrolls and leaves the caret alone until it would fall below the page,
                // then pulls it up one visible line. The goal column is kept.
                if (m_nCaretLine >= AdjustLines(m_nVertHead, PageOffset(), true))
                    Move(AdjustLines(m_nCaretLine, 1, false),
                         AdjustPos(AdjustLines(m_nCaretLine, 1, false), m_nCaretLine, m_nCaretPos), false);
            }
        } else
            DoKeyUp();
        break;
    case VK_DOWN:
        if (m_bCtrlDown && m_bShiftDown)
            handled = OnCommandKey(key);
        else if (m_bCtrlDown) {
            if (m_nVertHead < GetViewMaxLine()) {
                ScrollLines(1);
                // Ctrl+Down pulls the caret to the new top line once it has scrolled out above.
                if (m_nCaretLine < m_nVertHead) {
                    const int l = AdjustLine(m_nVertHead, true);
                    Move(l, AdjustPos(l, m_nCaretLine, m_nCaretPos), false);
                }
            }
        } else
            DoKeyDown();
        break;
    case VK_PRIOR:
        if (m_bCtrlDown) {
            // Ctrl+PgUp moves the caret near the top of the current page, three visible lines
            // below its first line, without scrolling by a page. Ctrl+PgDn does the same near the
            // bottom.
            const int l = AdjustLines(m_nVertHead, 3, true);
            Move(l, AdjustPos(l, m_nCaretLine, m_nCaretPos), false);
        } else
            DoKeyPgUp();
        break;
    case VK_NEXT:
        if (m_bCtrlDown) {
            const int l = AdjustLines(m_nVertHead, std::max(PageOffset() - 3, 0), true);
            Move(l, AdjustPos(l, m_nCaretLine, m_nCaretPos), false);
        } else
            DoKeyPgDn();
        break;
    case VK_HOME:
        if (m_bCtrlDown) {
            SetEndFlag(false);
            Move(GetViewMinLine(), 0, true);
        } else
            DoKeyHome();
        break;
    case VK_END:
        if (m_bCtrlDown) {
            const int l = GetViewMaxLine();
            SetEndFlag(true);
            Move(l, std::min(std::max(GetLineLen(l), 0), GetCaretPos(l, m_Options.maxEditLine)), true);
        } else
            DoKeyEnd();
        break;
    case VK_INSERT:
        if (m_bCtrlDown)
            CopySelection();
        else if (m_bShiftDown) {
            m_bShiftDown = false;
            PasteClipboard();
        } else
            DoKeyInsert();
        break;
    case VK_DELETE:
        DoKeyDelete();
        break;
    case VK_F11:
        DoKeyF11();
        break;
    default:
        handled = OnCommandKey(key);
        break;
    }
    m_pDoc->RefreshMov(true);
    return handled;
}

// Computes the position one step to the left without moving the caret, so the same logic serves
// the arrow key and backspace. If line and column come back unchanged, there is nowhere to go.
void CEditorViewCore::GetKeyLeft(int& line, int& column, bool backspace) {
    if (m_bCtrlDown && !m_bColumnSelect && !backspace) {
        GetPrevWord(line, column);
        return;
    }
    if (column > 0) {
        const std::string text = GetLineText(line);
        if (column > int(text.size())) {
            --column;
            return;
        }
        --column;
        // Landing inside a two-byte character means one more step: from column 4, after a
        // character in bytes 2 and 3, the result is 2.
        if (!IsCharBoundary(text, column)) --column;
        return;
    }
    if (IsBeginLine(line)) return;
    // At column 0 backspace joins the previous line only if backKeyToPrev allows it. The arrow
    // wraps to the previous line unless full edit is on.
    if (backspace ? !m_Options.backKeyToPrev : m_Options.fullEdit) return;
    // The fold around the line is opened or closed first, so that the following AdjustLines sees
    // the lines as they will be shown.
    SetTempExpand(line, true);
    line = AdjustLines(line, 1, false);
    const std::string text = GetLineText(line);
    column = std::min<int>(int(text.size()),
                           ColumnToOffset(text, m_Options.maxEditLine, m_pDoc->GetTabSize(), false));
}

// Counterpart of GetKeyLeft. With del set, the result is the end of the range to delete, not a
// caret target.
void CEditorViewCore::GetKeyRight(int& line, int& column, bool del) {
    if (m_bCtrlDown && !m_bColumnSelect && !del) {
        GetNextWord(line, column);
        return;
    }
    const std::string text = GetLineText(line);
    const int len = int(text.size());
    // At the end of the line the range runs to the start of the next one, which deletes the line
    // break. When joining is off, it points one column further on the same line, which DoKeyDelete
    // recognises as nothing to delete.
    if (del && column >= len) {
        if (m_Options.delKeyCombineNextLine && !m_bColumnSelect) {
            if (IsEndLine(line)) return;
            SetTempExpand(line, false);
            line = AdjustLines(line, 1, true);
            column = 0;
        } else {
            column += 1;
        }
        return;
    }
    const bool atEnd = DisplayColumn(text, column, m_pDoc->GetTabSize()) >= m_Options.maxEditLine ||
                       (!m_Options.fullEdit && column >= len);
    if (!del && atEnd) {
        if (IsEndLine(line) || m_bColumnSelect) {
            // A column selection does not wrap to the next line but grows into the space past the
            // text, up to the column limit and the maximum edit width.
            if (m_bColumnSelect && column < kMaxColumn &&
                DisplayColumn(text, column, m_pDoc->GetTabSize()) < m_Options.maxEditLine)
                ++column;
            return;
        }
        SetTempExpand(line, false);
        line = AdjustLines(line, 1, true);
        column = 0;
        return;
    }
    column += column < len ? CharLengthAt(text, column) : 1;
}

// Skips the rest of the current token and any blanks behind it. In "foo  bar" column 1 leads to 3,
// the end of foo, and then to 5, the start of bar. At the end of a line it goes to the first
// non-blank of the next visible line.
void CEditorViewCore::GetNextWord(int& line, int& column) const {
    const std::string text = GetLineText(line);
    if (column >= int(text.size())) {
        if (IsEndLine(line)) return;
        line = AdjustLines(line, 1, true);
        const std::string next = GetLineText(line);
        int start = 0, length = 0;
        const int cls = next.empty() ? ClassEnd : GetTokenAt(next, 0, &start, &length);
        column = cls == ClassBlank ? length : 0;
        return;
    }
    int start = 0, length = 0;
    GetTokenAt(text, column, &start, &length);
    column = start + length;
    if (column < int(text.size())) {
        const int cls = GetTokenAt(text, column, &start, &length);
        if (cls == ClassBlank) column = start + length;
    }
}

// From inside a word it goes to the start of that word, and from the start to the word before. In
// "foo  bar" column 6 leads to 5, and column 5 leads over the blanks to 0.
void CEditorViewCore::GetPrevWord(int& line, int& column) const {
    std::string text = GetLineText(line);
    column = std::min<int>(column, int(text.size()));
    if (column == 0) {
        if (IsBeginLine(line)) return;
        // Moving back over a line break lands on the start of the last token of the line above, or
        // at column 0 if that line is empty.
        line = AdjustLines(line, 1, false);
        text = GetLineText(line);
        if (text.empty()) return;
        int start = 0, length = 0;
        GetTokenAt(text, int(text.size()) - 1, &start, &length);
        column = start;
        return;
    }
    int start = 0, length = 0;
    int cls = GetTokenAt(text, column, &start, &length);
    if (column < int(text.size()) && start < column && cls != ClassBlank) {
        column = start;
        return;
    }
    // At the start of a run (or the end of the line), or inside blanks.
    int pos = column < int(text.size()) && cls == ClassBlank ? start : column;
    // Here pos is the edge to look back from: the start of the blank run when the caret was in
    // blanks, otherwise the caret column itself.
    if (pos == 0) {
        column = 0;
        return;
    }
    cls = GetTokenAt(text, pos - 1, &start, &length);
    if (cls == ClassBlank) {
        // Blanks that begin the line have no word before them, so the caret stops at column 0
        // instead of reading before the text.
        if (start == 0) {
            column = 0;
            return;
        }
        GetTokenAt(text, start - 1, &start, &length);
    }
    column = start;
}

void CEditorViewCore::DoKeyLeft() {
    SetEndFlag(false);
    int line = m_nCaretLine, col = m_nCaretPos;
    GetKeyLeft(line, col, false);
    // Read before Move, which clears the flag through CleanAutoIndent. The brackets are then
    // recalculated by force, as removing the indent may have changed the line.
    const bool pending = m_bAutoIndent;
    Move(line, col, true);
    if (pending) CalculateBrackets(true);
}

void CEditorViewCore::DoKeyRight() {
    SetEndFlag(false);
    int line = m_nCaretLine, col = m_nCaretPos;
    GetKeyRight(line, col, false);
    Move(line, col, true);
}

void CEditorViewCore::DoKeyUp() {
    if (IsBeginLine(m_nCaretLine) && !m_bEditing) return;
    if (m_nCaretLine <= 0) return;
    // Entering or leaving a folded function changes which lines are visible, so this has to come
    // before AdjustLine looks for the next one.
    SetTempExpand(m_nCaretLine, true);
    int line = m_bEditing ? m_nCaretLine - 1 : AdjustLine(m_nCaretLine - 1, false);
    line = std::clamp(line, GetViewMinLine(), GetViewMaxLine());
    Move(line, AdjustPos(line, m_nCaretLine, m_nCaretPos), false);
}

void CEditorViewCore::DoKeyDown() {
    SetTempExpand(m_nCaretLine, false);
    int line =
        m_bEditing ? std::min(m_nCaretLine + 1, Buffer().GetLastLine()) : AdjustLine(m_nCaretLine + 1, true);
    line = std::clamp(line, GetViewMinLine(), GetViewMaxLine());
    Move(line, AdjustPos(line, m_nCaretLine, m_nCaretPos), false);
}

// Caret and top line move by the same number of visible lines, so the caret keeps its row where
// neither meets a limit. One line less than a page leaves an overlap between the two pages.
void CEditorViewCore::DoKeyPgUp() {
    const int step = std::max(PageOffset() - 1, 1);
    const int line = AdjustLines(m_nCaretLine, step, false);
    m_nVertHead = AdjustLines(m_nVertHead, step, false);
    ApplyTopLine();
    // A temporarily opened function is closed again unless the caret lands on a line that is
    // itself marked hidden and may belong to it.
    if (!(Buffer().GetLineInfo(line) && (Buffer().GetLineInfo(line)->wStructState & IsHidden)))
        CleanFunctionTempExp(m_nCaretLine);
    Move(line, AdjustPos(line, m_nCaretLine, m_nCaretPos), true);
    PlaceViewCaret(true);
}

void CEditorViewCore::DoKeyPgDn() {
    const int step = std::max(PageOffset() - 1, 1);
    const int line = AdjustLines(m_nCaretLine, step, true);
    const int maxTop = AdjustLines(GetViewMaxLine(), std::max(PageOffset() - 1, 0), false);
    m_nVertHead = std::min(AdjustLines(m_nVertHead, step, true), std::max(maxTop, GetViewMinLine()));
    ApplyTopLine();
    if (!(Buffer().GetLineInfo(line) && (Buffer().GetLineInfo(line)->wStructState & IsHidden)))
        CleanFunctionTempExp(m_nCaretLine);
    Move(line, AdjustPos(line, m_nCaretLine, m_nCaretPos), true);
    PlaceViewCaret(true);
}

// With homeFirstNonBlank set, Home toggles between the first non-blank and column 0. With an
// indent of 4, the caret goes from 9 to 4, and from 4 to 0. Lines of blanks alone use column 0.
void CEditorViewCore::DoKeyHome() {
    SetEndFlag(false);
    int col = 0;
    if (m_Options.homeFirstNonBlank) {
        const std::string text = GetLineText(m_nCaretLine);
        int start = 0, length = 0;
        if (!text.empty() && GetTokenAt(text, 0, &start, &length) == ClassBlank && length < int(text.size()))
            col = m_nCaretPos == length ? 0 : length;
    }
    Move(m_nCaretLine, col, true);
}

// Sets the end flag, so that up and down afterwards follow the line ends where keepLineEndPos
// allows it.
void CEditorViewCore::DoKeyEnd() {
    SetEndFlag(true);
    const std::string text = GetLineText(m_nCaretLine);
    Move(m_nCaretLine,
         std::min<int>(int(text.size()),
                       ColumnToOffset(text, m_Options.maxEditLine, m_pDoc->GetTabSize(), false)),
         true);
}

void CEditorViewCore::DoKeyInsert() {
    SetOverlayState(!IsOverlayState());
    SetOverwrite(IsOverlayState() ? 1 : 0);
    if (EditorHost* host = GetEditorHost()) host->SendToMainWindow(UM_SET_STATUS_TEXT, 0, 0);
}

void CEditorViewCore::DoKeyDelete() {
    HideListMembers();
    // Set first, so that GetKeyRight joins the real next line, even a hidden one, and not the next
    // visible line.
    m_bEditing = true;
    if (m_SelectBlock.m_bDefined) {
        // Shift+Delete cuts: the selection is copied before it is deleted. Without a selection it
        // does nothing.
        if (m_bShiftDown) CopySelection();
        SetOperateBlock();
        Operate(3, "");
        return;
    }
    if (m_bShiftDown) return;
    int line = m_nCaretLine, col = m_nCaretPos;
    GetKeyRight(line, col, true);
    if (line == m_nCaretLine && col == m_nCaretPos) return;
    const int len = GetLineLen(m_nCaretLine);
    if (line == m_nCaretLine && m_nCaretPos >= len) return; // nothing right of the caret
    UNDORETURN& r = m_OperateParam;
    r.nStartLine = m_nCaretLine, r.nStartCol = std::min(m_nCaretPos, len);
    r.nEndLine = line, r.nEndCol = col;
    r.bColumn = 0;
    Operate(3, "");
}

// Toggles sticky selection, in which plain caret moves extend the range as if Shift were held.
// Turning it off drops the selection.
void CEditorViewCore::DoKeyF11() {
    m_bStickySelect = !m_bStickySelect;
    if (!m_bStickySelect)
        ResetBlock();
    else if (!m_SelectBlock.m_bDefined)
        DefineBlockBegin(-1, -1);
}

// ---------------------------------------------------------------- characters

void CEditorViewCore::OnChar(unsigned code) {
    ReadOptions();
    // Typing works on real lines, so folded lines are no longer skipped until the next navigation
    // key resets this.
    m_bEditing = true;
    m_pDoc->RefreshMov(false);
    switch (code) {
    case 8:
        if (m_bCtrlDown)
            OnCommandChar(8);
        else
            DoCharBack();
        break;
    case 9:
        DoCharTab();
        break;
    case 13:
        if (m_bCtrlDown)
            DoCharDefault(13);
        else
            DoCharReturn();
        break;
    case 27:
        DoEscape();
        break;
    default:
        DoCharDefault(code);
        break;
    }
    m_pDoc->RefreshMov(true);
}

// Feeds the text through OnChar byte by byte, and DoCharDefault joins the halves of two-byte
// characters. Ctrl is switched off meanwhile, or the bytes would be taken as commands.
void CEditorViewCore::TypeText(std::string_view gbk) {
    const bool ctrl = m_bCtrlDown;
    m_bCtrlDown = false;
    for (unsigned char c : gbk)
        OnChar(c);
    m_bCtrlDown = ctrl;
}

void CEditorViewCore::DoEscape() {
    if (EditorHost* host = GetEditorHost()) {
        host->SendToMainWindow(WM_COMMAND, ID_DEBUG_MONITOR, 0);
        host->SendToMainWindow(UM_CLEAN_TERMINATE, 0, 0);
    }
}

void CEditorViewCore::DoCharBack() {
    if (m_SelectBlock.m_bDefined) {
        SetOperateBlock();
        Operate(3, "");
        return;
    }
    const int len = GetLineLen(m_nCaretLine);
    int line = m_nCaretLine, col = m_nCaretPos;
    GetKeyLeft(line, col, true);
    if (line == m_nCaretLine && col == m_nCaretPos) return;
    // Beyond the text there is nothing to delete, so backspace only brings the caret one column
    // closer.
    if (m_nCaretPos > len) { // beyond the end (full-screen edit): just move
        Move(line, col, true);
        return;
    }
    UNDORETURN& r = m_OperateParam;
    r.nStartLine = line, r.nStartCol = col;
    r.nEndLine = m_nCaretLine, r.nEndCol = m_nCaretPos;
    r.bColumn = 0;
    Operate(3, "");
    if (IsListMembersVisible()) RefreshListMemberSelect(0);
}

void CEditorViewCore::MovePrevTab() {
    const int tab = m_pDoc->GetTabSize();
    const int d = GetCursorPos(m_nCaretLine, m_nCaretPos);
    // Goes to the previous tab stop in display columns: with size 4, column 6 goes to 4 and column
    // 4 goes to 0.
    const int target = d % tab ? d - d % tab : std::max(d - tab, 0);
    MoveOnly(m_nCaretLine, GetCaretPos(m_nCaretLine, target));
}

void CEditorViewCore::MoveNextTab() {
    const int tab = m_pDoc->GetTabSize();
    const int d = GetCursorPos(m_nCaretLine, m_nCaretPos);
    const bool full = m_Options.fullEdit;
    // GetCaretPos would stop at the end of the text without full edit, so the option is switched
    // on for this conversion and then restored.
    m_Options.fullEdit = true; // tab stops lie beyond the end too
    MoveOnly(m_nCaretLine, GetCaretPos(m_nCaretLine, (d / tab + 1) * tab));
    m_Options.fullEdit = full;
}

void CEditorViewCore::DoCharTab() {
    HideListMembers();
    const CBlockArea& b = m_SelectBlock;
    if (b.m_bDefined && b.m_nStartLine != b.m_nEndLine) {
        // The selection is widened to whole lines before Operate copies it: (3,5)-(9,2) becomes
        // (3,0)-(10,0). An end at column 0 stays, so a line of which nothing is selected is left
        // out.
        m_SelectBlock.m_bColumn = 0;
        if (m_SelectBlock.m_nStartCol) m_SelectBlock.m_nStartCol = 0;
        if (m_SelectBlock.m_nEndCol) m_SelectBlock.m_nEndLine += 1, m_SelectBlock.m_nEndCol = 0;
        Operate(m_bShiftDown ? 8 : 7, "");
        return;
    }
    if (m_bShiftDown) {
        ResetBlock();
        MovePrevTab();
    } else if (IsOverlayState()) {
        // In overwrite state Tab moves the caret to the next stop without changing the text.
        ResetBlock();
        MoveNextTab();
    } else if (m_Options.useTabCharacter) {
        Operate(1, "\t");
    } else {
        const int tab = m_pDoc->GetTabSize();
        const int d = GetCursorPos(m_nCaretLine, m_nCaretPos);
        // Fills with spaces up to the next tab stop: at display column 6 with size 4, two spaces
        // are inserted.
        Operate(1, std::string(tab - d % tab, ' ').c_str());
    }
    UpdateAllViews();
}

// Returns the leading blanks a new line should start with. If the caret is past the line's own
// indent, that indent is used, or an empty string if there is none.
std::string CEditorViewCore::GetIndent(int line, int column) const {
    std::string text = GetLineText(line);
    int start = 0, length = 0;
    const bool leadingBlank = !text.empty() && GetTokenAt(text, 0, &start, &length) == ClassBlank;
    if (column > 0 && !(leadingBlank && column <= length)) return leadingBlank ? text.substr(0, length) : "";
    // At column 0 or within the indent, the first non-blank line from here upwards supplies the
    // indent, so a blank line does not break the indentation of the block above it.
    for (int l = line; l >= 0; --l) {
        const EDITLINEINFO* r = Buffer().GetLineInfo(l);
        if (!r || (r->wStructState & IsBlankLine)) continue;
        text = GetLineText(l);
        if (!text.empty() && GetTokenAt(text, 0, &start, &length) == ClassBlank)
            return text.substr(0, length);
        return "";
    }
    return "";
}

int CEditorViewCore::CurrentLevel() const {
    return GetLayerFromPos(Buffer(), m_nCaretLine, m_nCaretPos, BracketKind::Brace);
}

void CEditorViewCore::DoCharReturn() {
    if (IsListMembersVisible()) return;
    // In overwrite state Return only moves to the next visible line, placing the caret behind its
    // leading blanks when autoIndent is on.
    if (IsOverlayState()) {
        ResetBlock();
        if (IsEndLine(m_nCaretLine)) return;
        const int line = AdjustLines(m_nCaretLine, 1, true);
        int col = 0;
        if (m_Options.autoIndent) {
            const std::string t = GetLineText(line);
            int s = 0, l = 0;
            if (!t.empty() && GetTokenAt(t, 0, &s, &l) == ClassBlank) col = l;
        }
        Move(line, col, true);
        return;
    }
    const std::string lineText = GetLineText(m_nCaretLine);
    const bool atEnd = m_nCaretPos >= int(lineText.size());
    if (m_pDoc->GetDocType() == 2 && atEnd && m_nCaretPos >= 2) {
        int s = 0, l = 0;
        // The token must end exactly at the caret, so that "do" is a whole word and not the tail
        // of a longer one such as "undo".
        if (GetTokenAt(lineText, m_nCaretPos - 1, &s, &l) == ClassWord && s + l == m_nCaretPos &&
            lineText.substr(s, l) == "do") {
            const int level = CurrentLevel();
            const int line = m_nCaretLine;
            const std::string tabs(level, '\t');
            const std::string text = "\r\n" + tabs + "{\r\n" + tabs + "\t\r\n" + tabs + "}while()";
            Operate(1, text.c_str());
            // The caret goes to the empty body line. At level 1 the brace is on the next line and
            // the body, two lines down, holds two tabs, so the caret lands on column 2.
            Move(line + 2, level + 1, true);
            return;
        }
    }
    std::string indent = m_Options.autoIndent ? GetIndent(m_nCaretLine, m_nCaretPos) : "";
    // An indent that was never typed on is withdrawn before the next line break, so repeated
    // Return leaves no lines of blanks behind.
    if (m_bAutoIndent && m_nAutoIndentLine == m_nCaretLine) {
        if (Buffer().ClearPendingIndent(m_nAutoIndentLine, m_strAutoIndent, m_nAutoIndentStamp))
            m_nCaretPos = 0;
        m_bAutoIndent = false;
    }
    if (m_nPendingBracket) {
        // Return directly after an automatically closed "(" first steps over the closing bracket,
        // which keeps "()" together on the line.
        if (m_nCaretPos < GetLineLen(m_nCaretLine)) ++m_nCaretPos;
        m_nPendingBracket = 0;
    }
    const bool endNow = m_nCaretPos >= GetLineLen(m_nCaretLine);
    Operate(1, ("\r\n" + indent).c_str());
    // The indent counts as pending only if nothing was carried to the new line. This has to follow
    // Operate, which clears the flag, moves the caret to the new line and raises the edit count
    // saved as the stamp.
    if (!indent.empty() && endNow) {
        m_bAutoIndent = true;
        m_nAutoIndentLine = m_nCaretLine;
        m_strAutoIndent = indent;
        m_nAutoIndentStamp = Buffer().GetEditCount();
    }
}

// Decides whether a typed opener is completed and returns the full text to insert. It applies only
// at the end of a line, so text already behind the caret does not get a stray closer.
bool CEditorViewCore::GetMatchingText(char c, std::string& text) const {
    const int lang = m_pDoc->GetDocType();
    const std::string line = GetLineText(m_nCaretLine);
    if (m_nCaretPos < int(line.size())) return false;
    char closer = 0;
    switch (c) {
    case '"':
    case '\'':
        if (!m_Options.autoQuotationMatch) return false;
        closer = c;
        break;
    case '(':
        closer = ')';
        break;
    case '[':
        closer = ']';
        break;
    case '<':
        closer = '>';
        break;
    case '{':
        closer = '}';
        break;
    default:
        return false;
    }
    if (c != '"' && c != '\'' && !m_Options.autoSymbolMatch) return false;
    if (c == '<') {
        std::string packed;
        for (char ch : line)
            if (ch != ' ' && ch != '\t') packed += ch;
        // The angle bracket is completed only after #include, with blanks ignored, as elsewhere it
        // may be a comparison.
        if (lang != 2 || packed != "#include") return false;
    }
    if (c == '{') {
        if (lang == 1) {
            text = "{}";
            return true;
        }
        // For type 2 documents a brace is expanded to a block only on a line that starts with a
        // blank. At column 0 no closer is added.
        if (lang != 2 || line.empty() || (line[0] != ' ' && line[0] != '\t')) return false;
        int s = 0, l = 0;
        GetTokenAt(line, 0, &s, &l);
        std::string indent = line.substr(0, l);
        const int tab = m_pDoc->GetTabSize();
        // The indent is shortened until the body line, which has one tab more, fits within the
        // maximum edit width.
        while (!indent.empty() &&
               OffsetToColumn(indent + "\t", int(indent.size()) + 1, tab) > m_Options.maxEditLine)
            indent.pop_back();
        text = "{\r\n" + indent + "\t\r\n" + indent + "}";
        return true;
    }
    text = std::string{c, closer};
    return true;
}

// A space typed right after if, switch, while or for at the end of the line inserts the brackets
// and an empty block instead of a single space.
void CEditorViewCore::DoCharBlank() {
    const std::string line = GetLineText(m_nCaretLine);
    if (m_pDoc->GetDocType() == 2 && m_nCaretPos >= int(line.size()) && m_nCaretPos > 0) {
        int s = 0, l = 0;
        if (GetTokenAt(line, m_nCaretPos - 1, &s, &l) == ClassWord && s + l == m_nCaretPos) {
            const std::string word = line.substr(s, l);
            if (word == "if" || word == "switch" || word == "while" || word == "for") {
                const std::string tabs(CurrentLevel(), '\t');
                const std::string text =
                    std::string(" ") + (word == "for" ? "(;;)" : "()") + "\r\n" + tabs + "{\r\n" + tabs + "}";
                const int line0 = m_nCaretLine, col0 = m_nCaretPos;
                Operate(1, text.c_str());
                // The two columns are the space and the opening bracket: with the caret at 6 after
                // the keyword, it ends at 8, inside the brackets. The position was saved first
                // because Operate moves the caret.
                Move(line0, col0 + 2, true);
                return;
            }
        }
    }
    Operate(1, " ");
}

void CEditorViewCore::DoCharDefault(unsigned c) {
    if (m_bCtrlDown) {
        HideListMembers();
        // With Ctrl held, letters arrive as control codes, so 1, 19, 25 and 26 are Ctrl+A, S, Y
        // and Z.
        switch (c) {
        case 1:
            SetAllSelect();
            return;
        case 19:
            SaveDocument();
            return;
        case 25:
            DoRedo();
            return;
        case 26:
            DoUndo();
            return;
        case 127:
            DoCharBack();
            return;
        default:
            if (c < 128) OnCommandChar(int(c));
            return;
        }
    }
    // Shift merely chose the character here. Left on, the caret moves that follow would extend a
    // selection.
    m_bShiftDown = false;
    std::string text;
    // The first half of a two-byte character is held until its second byte arrives, so the pair
    // goes in as one edit. The second byte is taken as it comes, even if its value is below 128.
    if (m_nLeadByte) {
        text = {char(m_nLeadByte), char(c)};
        m_nLeadByte = 0;
    } else if (c > 128) {
        m_nLeadByte = c;
        return;
    } else {
        if (c < 32) return;
        text = std::string(1, char(c));
    }
    if (IsOverlayState()) {
        if (m_SelectBlock.m_bDefined) {
            Operate(1, text.c_str());
        } else {
            const std::string line = GetLineText(m_nCaretLine);
            UNDORETURN& r = m_OperateParam;
            r.nStartLine = r.nEndLine = m_nCaretLine;
            r.nStartCol = m_nCaretPos;
            // The range covers the whole character under the caret, one or two bytes. At the end
            // of the line it is empty, so the text is added without replacing anything.
            r.nEndCol =
                m_nCaretPos < int(line.size()) ? m_nCaretPos + CharLengthAt(line, m_nCaretPos) : m_nCaretPos;
            r.bColumn = 0;
            Operate(2, text.c_str());
        }
        if (text == " ")
            HideListMembers();
        else
            RefreshListMemberSelect(0);
        PlaceViewCaret(true);
        return;
    }
    if (text == " " && !m_SelectBlock.m_bDefined) {
        HideListMembers();
        const int tab = m_pDoc->GetTabSize();
        const int after = GetCursorPos(m_nCaretLine, m_nCaretPos) + 1;
        // When the typed space would reach a tab stop, it and the spaces before it are replaced by
        // a tab. With size 4 and three spaces before display column 3, the line gets one tab and
        // the caret still ends at column 4. At least one space must precede the caret, so single
        // spaces between words stay.
        if (m_Options.smartTab && after % tab == 0) {
            const std::string line = GetLineText(m_nCaretLine);
            int from = m_nCaretPos;
            while (from > 0 && m_nCaretPos - from < tab - 1 && from <= int(line.size()) &&
                   line[from - 1] == ' ')
                --from;
            if (from < m_nCaretPos && m_nCaretPos <= int(line.size())) {
                UNDORETURN& r = m_OperateParam;
                r.nStartLine = r.nEndLine = m_nCaretLine;
                r.nStartCol = from, r.nEndCol = m_nCaretPos;
                r.bColumn = 0;
                Operate(2, "\t");
                return;
            }
        }
        DoCharBlank();
        return;
    }
    std::string completed;
    // Must run before the edit, since it examines the line as it stands in front of the caret.
    const bool complete = text.size() == 1 && GetMatchingText(text[0], completed);
    const int line0 = m_nCaretLine;
    Operate(1, complete ? completed.c_str() : text.c_str());
    RefreshListMemberSelect(0);
    if (complete) {
        if (text[0] == '{' && m_pDoc->GetDocType() == 2) {
            // The inserted block has its empty body line right below the brace, and the caret goes
            // to the end of that line's indent.
            const int l = line0 + 1;
            Move(l, std::max(GetLineLen(l), 0), true);
        } else {
            Move(m_nCaretLine, m_nCaretPos - 1, true);
        }
        if (text[0] == '(') {
            CalculateBrackets(true);
            // Set after Move, which resets it through CleanAutoIndent. The next caret change
            // clears it too, so it matters only to a Return pressed at once.
            m_nPendingBracket = 1;
        }
    }
    PlaceViewCaret(true);
}

// ---------------------------------------------------------------- folding

bool CEditorViewCore::SetTempExpand(int line, bool up) {
    // Opens or closes the folded function around a line the caret is about to leave, where up
    // gives the direction. Returns whether a case applied, after the line counts have been
    // refreshed for the caller's next step.
    if (!IsSkipping()) return false;
    const EDITLINEINFO* r = Buffer().GetLineInfo(line);
    if (!r) return false;
    const bool head = r->wStructState & OpensFunction, end = r->wStructState & ClosesFunction;
    const bool inside = r->nBraceDepth != 0;
    bool changed = true;
    // Within a body the function is kept open in both directions.
    if (!head && !end && inside) {
        SetFunctionTempExp(line, 2);
    } else if (up && head) {
        // Leaving the opening line upwards closes the function below. If the same line also ends
        // another function, that one is opened, as the caret is about to enter it.
        CleanFunctionTempExp(line);
        if (end && inside) SetFunctionTempExp(line, 0);
    } else if (up && end) {
        SetFunctionTempExp(line, 0);
    } else if (!up && head) {
        // Leaving downwards is the mirror case: the function ending on this line is closed through
        // the line above it, then the one starting here is opened.
        if (end && inside) CleanFunctionTempExp(line - 1);
        SetFunctionTempExp(line, 1);
    } else if (!up && end) {
        CleanFunctionTempExp(line - 1);
    } else {
        changed = false;
    }
    if (changed) {
        RefreshVisibleLines();
        UpdateAllViews();
    }
    return changed;
}

// Marks lines as temporarily shown: mode 1 from the opening line down, mode 0 from the line above
// the given one up, and other modes both ways.
void CEditorViewCore::SetFunctionTempExp(int line, int mode) {
    CEditBuffer& b = Buffer();
    auto set = [&](int l) {
        EDITLINEINFO* r = b.GetLineInfo(l);
        if (!r || (r->wStructState & IsTempShown)) return;
        r->wStructState |= IsTempShown;
        // Noted only for lines that actually change, because this count is what makes
        // RefreshVisibleLines recount.
        b.NoteShownChange();
    };
    auto downward = [&](int from) {
        // The starting line is marked in any case. The run ends before the next line that closes a
        // function, which is left unmarked.
        for (int l = from; l <= b.GetLastLine(); ++l) {
            const EDITLINEINFO* r = b.GetLineInfo(l);
            if (!r || (l > line && (r->wStructState & ClosesFunction))) break;
            if (l != line && (r->wStructState & ClosesFunction)) break;
            set(l);
        }
    };
    auto upward = [&](int from) {
        for (int l = from; l >= 0; --l) {
            const EDITLINEINFO* r = b.GetLineInfo(l);
            if (!r) break;
            set(l);
            // The opening line is marked as well before the run stops, so the cleared run later
            // reaches from it to the end of the body.
            if (r->wStructState & OpensFunction) break;
        }
    };
    if (mode == 1) {
        const EDITLINEINFO* next = b.GetLineInfo(line + 1);
        // Opens downwards only if there is a body line below; a function that closes on the very
        // next line has nothing to show.
        if (next && next->nBraceDepth != 0 && !(next->wStructState & ClosesFunction)) downward(line);
    } else if (mode == 0) {
        const EDITLINEINFO* prev = b.GetLineInfo(line - 1);
        if (prev && prev->nBraceDepth != 0) upward(line - 1);
    } else {
        downward(line);
        upward(line - 1);
    }
}

// Clears the unbroken run of temporary marks around the line, stopping on either side at the first
// line without one. The given line need not be marked itself, so calling it from next to a run
// works too.
void CEditorViewCore::CleanFunctionTempExp(int line) {
    CEditBuffer& b = Buffer();
    auto clear = [&](int l) {
        EDITLINEINFO* r = b.GetLineInfo(l);
        if (!r || !(r->wStructState & IsTempShown)) return false;
        r->wStructState &= static_cast<std::uint16_t>(~IsTempShown);
        b.NoteShownChange();
        return true;
    };
    clear(line);
    // The loop body is empty because the condition does the work: clear removes the mark and
    // returns false at the end of the run.
    for (int l = line - 1; l >= 0 && clear(l); --l) {
    }
    for (int l = line + 1; l <= b.GetLastLine() && clear(l); ++l) {
    }
    RefreshVisibleLines();
}

} // namespace kiv::editor
