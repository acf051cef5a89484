// The view's commands without a window: undo and redo, finds and replaces
// on the shared edit record, go-to, the debugger's program counter and
// breakpoints, bookmarks, hidden lines, case conversion, the clipboard's
// ranges and the words that tooltips and list members work on.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "abi/MessageRecords.h"
#include "editor/document/KivEditorDoc.h"
#include "editor/engine/EditBuffer.h"
#include "editor/engine/EditorLink.h"
#include "editor/engine/LineState.h"
#include "editor/view/EditorViewCore.h"
#include "platform/core/Gbk.h"
#include "platform/core/RadixNumber.h"

namespace kiv::editor {

int CEditorViewCore::m_bDebugStatic = 0;

namespace {

// A go-to text: decimal digits, or with hexAllowed "0x" and hexadecimal
// digits, after an optional sign; blanks around it are passed over.
bool ParseNumber(const char* text, bool hexAllowed, long& value) {
    if (!text) return false;
    const std::string s = kiv::GbkUpperAscii(kiv::TrimSpacesAndTabs(text));
    std::string_view digits = s;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    kiv::RadixRules rules;
    // Suffix letters are switched off in both modes, so the base is chosen by the prefix alone.
    rules.prefix = hexAllowed ? kiv::RadixRules::Prefix::ZeroX : kiv::RadixRules::Prefix::None;
    rules.suffixes = "";
    const kiv::RadixNumber n = kiv::ScanRadixNumber(digits, rules);
    // The limit keeps the conversion to long and the negation in range. On failure value is left
    // untouched. A text such as "-12" is accepted here, and callers must check the range they
    // need.
    if (!n.ok || n.value > std::uint64_t(LONG_MAX)) return false;
    value = negative ? -long(n.value) : long(n.value);
    return true;
}

// The joined path made absolute, "\" read as "/", "." and ".." resolved.
std::string NormalPath(std::string path) {
    // Made for comparing two paths, not for opening files: a leading slash is always put in front,
    // and case is kept. "proj\src\..\a.c" gives the parts proj and a.c and so "/proj/a.c". A ".."
    // with nothing left to remove is dropped.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(at, next - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = next + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

} // namespace

// ---------------------------------------------------------------- undo

void CEditorViewCore::DoUndo() {
    UndoOrRedo(false);
}

void CEditorViewCore::DoRedo() {
    UndoOrRedo(true);
}

// Undo and redo differ only in the document's step and in where each kind of
// step leaves the caret.
void CEditorViewCore::UndoOrRedo(bool redo) {
    // Pending input state goes first, because it refers to the text as it was before the step. The
    // remembered error line is dropped for the same reason, as the step can shift line numbers.
    CleanAutoIndent();
    m_nPendingBracket = 0;
    m_nErrorLine = -1;
    StopViewTimers();
    ResetBlock();
    UNDORETURN& r = m_OperateParam;
    // After the document's step, m_OperateParam describes what was undone or redone, and the caret
    // target below is taken from it. If there was no step, the caret stays and the views are just
    // redrawn.
    if (redo ? m_pDoc->DoRedo() : m_pDoc->DoUndo()) {
        // The step can add or remove lines, so the count must be renewed before the screen test
        // and the caret move.
        RecountVisibleLines();
        int line = m_nCaretLine, col = m_nCaretPos;
        if (redo) {
            // The low byte alone gives the kind of step. Kind 3 is a deletion: redoing it takes
            // the text away and leaves the caret at the start, while undoing it brings the text
            // back and puts the caret at its end.
            switch (r.nOperate & 0xFF) {
            case 1:
            case 2:
            case 4:
            case 5:
            case 6:
                line = r.nResultLine, col = r.nCaretCol;
                break;
            case 3:
                line = r.nStartLine, col = r.nStartCol;
                break;
            default:
                break;
            }
        } else {
            switch (r.nOperate & 0xFF) {
            case 1:
            case 6:
            case 3:
            case 5:
                line = r.nEndLine, col = r.nEndCol;
                break;
            // Undoing an insertion or replacement takes the new text away again, so the caret
            // returns to where it began.
            case 2:
            case 10:
            case 4:
                line = r.nStartLine, col = r.nStartCol;
                break;
            default:
                break;
            }
        }
        // The line is limited first, because the column limit depends on the length of the final
        // line. The inner maximum keeps the upper bound of the clamp from falling below 0.
        line = std::clamp(line, 0, Buffer().GetLastLine());
        col = std::clamp(col, 0, std::max(GetLineLen(line), 0));
        // The view scrolls to the recorded top line only when the target is off the screen, so
        // small steps do not make the text jump.
        if (!IsLineInScreen(line)) {
            m_nVertHead = std::clamp(r.nTopLine, 0, Buffer().GetLastLine());
            ApplyTopLine();
        }
        // Shift may still be held from the key combination. It is cleared around Move, so the call
        // acts as a plain caret move, and is put back afterwards.
        const bool shift = m_bShiftDown;
        m_bShiftDown = false;
        Move(line, col, true);
        m_bShiftDown = shift;
    }
    PlaceViewCaret(true);
    CalculateBrackets(true);
    UpdateAllViews();
}

// ---------------------------------------------------------------- find and replace

bool CEditorViewCore::DoFindNext() {
    UNDORETURN& r = m_OperateParam;
    r.nStartLine = m_nCaretLine, r.nStartCol = m_nCaretPos;
    // With a match still selected, the search goes on from its far end so that it does not find
    // the same match again. For a match at columns 4 to 7 it starts at 7 going down and at 4 going
    // up.
    if (m_SelectBlock.m_bDefined) {
        const bool down = GetSearchOptions().directionDown;
        r.nStartLine = down ? m_SelectBlock.m_nEndLine : m_SelectBlock.m_nStartLine;
        r.nStartCol = down ? m_SelectBlock.m_nEndCol : m_SelectBlock.m_nStartCol;
        ResetBlock();
    }
    r.nEndLine = r.nStartLine, r.nEndCol = r.nStartCol;
    r.bColumn = 0;
    m_pDoc->SetOperateParam(&r);
    // On failure the selection has already been cleared, but the caret has not moved.
    if (!m_pDoc->DoFindNext()) return false;
    // The find writes its result into the same record that carried the start position. Both ends
    // of the match lie on one line.
    const int line = r.nStartLine, s = r.nStartCol, e = r.nEndCol;
    // A match on a hidden line is unfolded before the caret goes there.
    if (IsLineHide(line)) SetTempExpand(line, false);
    m_bColumnSelect = false;
    const bool atEnd = GetEditorOption(EditorOption::AfterFindCursPos) != 0;
    // The flag for the caret's end and the column given to MoveOnly come from the same option and
    // must agree, since later finds and moves rely on where the caret stands in the block.
    m_SelectBlock.Set(line, s, line, e, atEnd ? 1 : 0, 0);
    MoveOnly(line, atEnd ? e : s);
    PlaceViewCaret(true);
    UpdateAllViews();
    return true;
}

void CEditorViewCore::DoFindMarkAll() {
    ResetBlock();
    UNDORETURN& r = m_OperateParam;
    r.nStartLine = r.nEndLine = m_nCaretLine;
    r.nStartCol = r.nEndCol = m_nCaretPos;
    r.bColumn = 0;
    m_pDoc->SetOperateParam(&r);
    if (m_pDoc->DoFindMarkAll()) {
        MoveOnly(std::clamp(r.nCaretLine, 0, Buffer().GetLastLine()), std::max(r.nCaretCol, 0));
        // Marks can change on many lines at once, so the bookmark table is rebuilt as a whole
        // instead of being updated for one line.
        m_pDoc->ProduceBookMarkTable(m_pDoc->GetPathName());
        UpdateAllViews();
    }
}

void CEditorViewCore::DoFindRemakAll() {
    ResetBlock();
    UNDORETURN& r = m_OperateParam;
    // The first shown line is noted in the record; UndoOrRedo scrolls by this field when its caret
    // target is off the screen.
    r.nTopLine = m_nVertHead;
    r.nStartLine = r.nEndLine = m_nCaretLine;
    r.nStartCol = r.nEndCol = m_nCaretPos;
    r.bColumn = 0;
    m_pDoc->SetOperateParam(&r);
    // Each hold needs its release. An early return between the two calls would leave the views
    // without repainting.
    HoldRepaint(true);
    const bool commented = m_pDoc->DoFindRemarkAll();
    HoldRepaint(false);
    if (commented) {
        RecountVisibleLines();
        MoveOnly(std::clamp(r.nCaretLine, 0, Buffer().GetLastLine()), std::max(r.nCaretCol, 0));
        UpdateAllViews();
    }
}

void CEditorViewCore::Replace() {
    UNDORETURN& r = m_OperateParam;
    r.nTopLine = m_nVertHead;
    r.nStartLine = r.nEndLine = m_nCaretLine;
    r.nStartCol = r.nEndCol = m_nCaretPos;
    if (m_SelectBlock.m_bDefined) {
        // The match found last is selected: replace from its start.
        r.nStartLine = r.nEndLine = m_SelectBlock.m_nStartLine;
        r.nStartCol = r.nEndCol = m_SelectBlock.m_nStartCol;
    }
    r.bColumn = 0;
    m_pDoc->SetOperateParam(&r);
    // A replacement can add or remove lines, after which the remembered error line would mark the
    // wrong one.
    m_nErrorLine = -1;
    if (m_pDoc->DoReplace()) RecountVisibleLines();
    ResetBlock();
    const bool shift = m_bShiftDown;
    m_bShiftDown = false;
    Move(std::clamp(r.nCaretLine, 0, Buffer().GetLastLine()), std::max(r.nCaretCol, 0), true);
    m_bShiftDown = shift;
    UpdateAllViews();
}

void CEditorViewCore::DoReplaceAll(bool inSelection) {
    UNDORETURN& r = m_OperateParam;
    const bool sel = inSelection && m_SelectBlock.m_bDefined;
    // The block and caret are saved because the run reuses the shared record and leaves its own
    // positions there.
    const CBlockArea saved = m_SelectBlock;
    const int startLine = m_nCaretLine, startCol = m_nCaretPos;
    if (sel) {
        SetOperateBlock();
        m_SelectBlock.m_bDefined = 0;
    } else {
        r.nStartLine = r.nEndLine = m_nCaretLine;
        r.nStartCol = r.nEndCol = m_nCaretPos;
        r.bColumn = 0;
    }
    r.nTopLine = m_nVertHead;
    m_pDoc->SetOperateParam(&r);
    m_nErrorLine = -1;
    HoldRepaint(true);
    const bool ok = m_pDoc->DoReplaceAll(sel);
    HoldRepaint(false);
    RecountVisibleLines();
    if (!sel) {
        ResetBlock();
        const bool shift = m_bShiftDown;
        m_bShiftDown = false;
        // Without a selection the caret returns to where it stood before the run, limited to the
        // lines that are left.
        Move(std::clamp(startLine, 0, Buffer().GetLastLine()), std::max(startCol, 0), true);
        m_bShiftDown = shift;
    } else {
        m_SelectBlock = saved;
        if (ok && r.nCaretLine > m_SelectBlock.m_nEndLine) m_SelectBlock.m_nEndLine = r.nCaretLine;
        const int last = Buffer().GetLastLine();
        m_SelectBlock.m_nEndLine = std::min(m_SelectBlock.m_nEndLine, last);
        m_SelectBlock.m_nEndCol =
            std::min(m_SelectBlock.m_nEndCol, std::max(GetLineLen(m_SelectBlock.m_nEndLine), 0));
        m_SelectBlock.m_bDefined = 1;
        // The caret goes back to the end of the block that it held before, so extending the
        // selection continues from the right side.
        if (m_SelectBlock.m_bCaretAtEnd)
            MoveOnly(m_SelectBlock.m_nEndLine, m_SelectBlock.m_nEndCol);
        else
            MoveOnly(m_SelectBlock.m_nStartLine, m_SelectBlock.m_nStartCol);
    }
    UpdateAllViews();
}

void CEditorViewCore::RefreshFindReplace() {
    ResetBlock();
    UNDORETURN& r = m_OperateParam;
    // Takes the caret from the shared record, so a view that did not start the operation ends up
    // at its result too. RnewViewCaret, in contrast, keeps the view's own caret and only limits it
    // to the text.
    m_nCaretLine = std::clamp(r.nCaretLine, 0, Buffer().GetLastLine());
    m_nCaretPos = std::clamp(r.nCaretCol, 0, std::max(GetLineLen(m_nCaretLine), 0));
    RecountVisibleLines();
    PlaceViewCaret(true);
    UpdateAllViews();
}

void CEditorViewCore::RnewViewCaret() {
    m_nCaretLine = std::clamp(m_nCaretLine, 0, Buffer().GetLastLine());
    m_nCaretPos = std::clamp(m_nCaretPos, 0, std::max(GetLineLen(m_nCaretLine), 0));
    m_SelectBlock.Reset();
    m_SelectBlock.m_bDefined = 0;
    // Both blocks are dropped because their positions may no longer fit the changed text.
    m_KeptBlock.m_bDefined = 0;
    RecountVisibleLines();
    CalculateBrackets(true);
    PlaceViewCaret(true);
    UpdateAllViews();
}

void CEditorViewCore::DirectFind(const char* text, bool down) {
    // The direction is changed in the shared search options and stays so for later finds, even
    // when there is no word to look for.
    GetSearchOptions().directionDown = down;
    std::string word = text ? std::string(text) : GetWord();
    if (word.empty()) return;
    // An earlier entry is removed before the word is added, so the history does not gain a second
    // copy. The loop must stop after the removal, as the remaining indices have shifted.
    // DoFindNext takes no word, which is why the history is updated first.
    for (int i = 0; i < GetFindHistoryCount(); ++i)
        if (GetFindHistory(i) == word) {
            RemoveFindHistory(i);
            break;
        }
    AddFindHistory(word);
    DoFindNext();
}

// ---------------------------------------------------------------- go to

void CEditorViewCore::GotoLine(int line) {
    if (line < 1) return;
    // Lines are counted from 1 here and from 0 inside. Numbers below 1 are ignored, while a number
    // past the end goes to the last line.
    const int target = std::min(line - 1, Buffer().GetLastLine());
    // Temporary unfolding around the old caret is undone before the target is unfolded; the other
    // way round could hide the target again. The count follows, because both steps change which
    // lines are shown.
    CleanFunctionTempExp(m_nCaretLine);
    if (IsLineHide(target)) SetTempExpand(target, false);
    RecountVisibleLines();
    if (!IsLineInScreen(target)) {
        // The new top line is taken a short way from the target so that some context shows: half
        // of PageOffset, but at most 5. A value of 6 gives 3, and 30 gives 5.
        const int offset = std::min(PageOffset() / 2, 5);
        m_nVertHead = AdjustLines(target, offset, false);
        ApplyTopLine();
    }
    const bool shift = m_bShiftDown;
    m_bShiftDown = false;
    Move(target, 0, true);
    m_bShiftDown = shift;
    UpdateAllViews();
}

void CEditorViewCore::GotoErrorLine(int line) {
    GotoLine(line);
    // Stored counting from 0. A line below 1 leaves an earlier error line in place.
    if (line >= 1) m_nErrorLine = std::min(line - 1, Buffer().GetLastLine());
    m_pDoc->RefreshDocumentActive(m_pDoc->GetPathName(), false);
    UpdateAllViews();
}

void CEditorViewCore::GotoDefinition(const std::string& name) {
    const int line = m_pDoc->GetDefinition(name);
    if (line >= 0) GotoLine(line + 1);
}

void CEditorViewCore::GotoAddress(std::uint32_t address) {
    for (int i = 0; i <= Buffer().GetLastLine(); ++i) {
        const EDITLINEINFO* r = Buffer().GetLineInfo(i);
        if (!r) return;
        // The bank is not compared, so the first line with this address wins in any bank. HasCode
        // is needed because the address of a line without code means nothing.
        if ((r->wMarkState & HasCode) && r->nAddress == address) {
            GotoLine(i + 1);
            return;
        }
    }
}

void CEditorViewCore::OnEditGoto(int kind, std::intptr_t value) {
    // value holds a text pointer for some kinds and a plain yes or no for the two next-or-previous
    // kinds. The pointer may be read only in the cases that expect text.
    const char* text = reinterpret_cast<const char*>(value);
    long number = 0;
    switch (kind) {
    case 44006:
        // The upper bound matters where long is wider than int, since the cast would otherwise
        // change the number.
        if (ParseNumber(text, false, number) && number >= 1 && number <= 0x7FFFFFFF) GotoLine(int(number));
        break;
    case 44007:
        value ? gotoNextBookMark() : gotoPrevBookMark();
        break;
    case 44008:
        if (text) GotoDefinition(text);
        break;
    case 44009:
        value ? gotoNextBreakPoint() : gotoPrevBreakPoint();
        break;
    case 44010:
        if (ParseNumber(text, true, number) && number >= 0) GotoAddress(std::uint32_t(number));
        break;
    default:
        break;
    }
}

void CEditorViewCore::OnEditFreshStep(int startLine) {
    const int bank = GetPcBank();
    const std::uint32_t address = std::uint32_t(GetPcAddress());
    const int last = Buffer().GetLastLine();
    // A start past the text begins at the last line.
    const int start = std::clamp(startLine, 0, last);
    auto matches = [&](int i) {
        const EDITLINEINFO* r = Buffer().GetLineInfo(i);
        return r && (r->wMarkState & HasCode) && int(r->nBank) == bank && r->nAddress == address;
    };
    for (int i = start; i <= last; ++i)
        if (matches(i)) {
            GotoLine(i + 1);
            return;
        }
    for (int i = start - 1; i >= 0; --i)
        if (matches(i)) {
            GotoLine(i + 1);
            return;
        }
}

// ---------------------------------------------------------------- debugger

namespace {
void CallDriverPcExport(const char* name, int bank, std::uint32_t address) {
    EditorHost* host = GetEditorHost();
    const std::uint32_t module = GetDriverModule();
    if (!host || !module) return;
    using Fn = std::int32_t (*)(GLOBALDATA*, std::int32_t, std::int32_t);
    GLOBALDATA* block = GetGlobalData();
    // The type Fn must match the driver's export exactly, as nothing checks the cast. The driver's
    // own result is ignored. The lambda captures by reference, so it has to run before CallExport
    // returns.
    host->CallExport(module, name, [&](void* fn) {
        reinterpret_cast<Fn>(fn)(block, bank, std::int32_t(address));
        return std::int32_t(0);
    });
}
} // namespace

void CEditorViewCore::DebugNewPc() {
    if (!GetSourceDebug()) return;
    const EDITLINEINFO* r = Buffer().GetLineInfo(m_nCaretLine);
    // Without code the line has no address to hand to the driver.
    if (!r || !(r->wMarkState & HasCode)) return;
    CallDriverPcExport("Cmd_NewPC", r->nBank, r->nAddress);
    UpdateAllViews();
}

void CEditorViewCore::RuntoCurrentCusor() {
    const EDITLINEINFO* r = Buffer().GetLineInfo(m_nCaretLine);
    if (!r || !(r->wMarkState & HasCode)) return;
    CallDriverPcExport("Cmd_Here", r->nBank, r->nAddress);
    UpdateAllViews();
}

// ---------------------------------------------------------------- breakpoints

void CEditorViewCore::SetBreakPoint(int line) {
    if (!m_pDoc->IsInProject()) return;
    if (line < 0) line = m_nCaretLine;
    EDITLINEINFO* r = Buffer().GetLineInfo(line);
    if (!r) return;
    // For a line with code the driver has the last word: it is told to change the breakpoint and
    // then asked for the state, and the mark follows the answer, so a refused breakpoint is not
    // shown. A line without code has just its mark toggled. The table is updated once the mark is
    // settled.
    if (r->wMarkState & HasCode) {
        CKivEditorDoc::SetBreakPoint(r->nBank, int(r->nAddress), 0);
        const int state = QueryDriverBreakPoint(r->nBank, int(r->nAddress));
        SetStateBit(&r->wMarkState, HasBreakpoint, state == 1 || state == 2);
    } else {
        r->wMarkState ^= HasBreakpoint;
    }
    m_pDoc->ChangeBreakPointTableBySet(m_pDoc->GetPathName(), 0, line);
    UpdateAllViews();
}

void CEditorViewCore::OnEnableBreakPoint() {
    if (!m_pDoc->IsInProject()) return;
    const EDITLINEINFO* r = Buffer().GetLineInfo(m_nCaretLine);
    if (!r || !(r->wMarkState & HasCode)) return;
    // Passes 2 where SetBreakPoint passes 0. The line's mark and the breakpoint table are left
    // alone here.
    CKivEditorDoc::SetBreakPoint(r->nBank, int(r->nAddress), 2);
    UpdateAllViews();
}

namespace {
template <typename Pred> int FindMarkedLine(const CEditorViewCore& v, int from, bool down, Pred pred) {
    const int last = v.Buffer().GetLastLine();
    // The search starts beside the given line, so repeated calls move on. It does not wrap around
    // at either end, and marked lines that are hidden are passed over.
    for (int i = from + (down ? 1 : -1); i >= 0 && i <= last; i += down ? 1 : -1) {
        const EDITLINEINFO* r = v.Buffer().GetLineInfo(i);
        if (!r) return -1;
        if (pred(*r) && !v.IsLineHide(i)) return i;
    }
    return -1;
}
} // namespace

void CEditorViewCore::gotoNextBreakPoint() {
    if (!m_pDoc->IsInProject()) return;
    const int line = FindMarkedLine(*this, m_nCaretLine, true,
                                    [](const EDITLINEINFO& r) { return r.wMarkState & HasBreakpoint; });
    if (line < 0) return;
    MoveOnly(line, AdjustPos(line, m_nCaretLine, m_nCaretPos));
    UpdateAllViews();
}

void CEditorViewCore::gotoPrevBreakPoint() {
    if (!m_pDoc->IsInProject()) return;
    const int line = FindMarkedLine(*this, m_nCaretLine, false,
                                    [](const EDITLINEINFO& r) { return r.wMarkState & HasBreakpoint; });
    if (line < 0) return;
    MoveOnly(line, AdjustPos(line, m_nCaretLine, m_nCaretPos));
    UpdateAllViews();
}

void CEditorViewCore::RemoveAllBreakPoint() {
    if (!m_pDoc->IsInProject()) return;
    m_pDoc->ChangeBreakPointTableBySet(m_pDoc->GetPathName(), 1, 1);
    UpdateAllViews();
}

void CEditorViewCore::RemoveBreakPointFromManager(int kind, const _BreakPntItem* record) {
    // Kind 0 without a record clears all breakpoints of this document. With a record, kind 1
    // removes one breakpoint and kind 2 changes its group.
    if (kind == 0 && !record) {
        RemoveAllBreakPoint();
        return;
    }
    if (record && (kind == 1 || kind == 2) && m_pDoc->IsInProject()) {
        std::string folder = GetProjectSysPath();
        // The file names in the records are joined to the folder above the project path.
        // "/work/demo/" loses its final slash and then its last part, leaving "/work", so a record
        // naming "demo/a.c" becomes "/work/demo/a.c".
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        const std::size_t cut = folder.find_last_of("/\\");
        folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
        // The field may be filled to its last byte without a terminator. The extra zeroed byte
        // makes sure the copy ends.
        char file[sizeof record->szFile + 1] = {};
        std::memcpy(file, record->szFile, sizeof record->szFile);
        const std::string joined = NormalPath(folder + "/" + file);
        if (!m_pDoc->GetPathName().empty() && joined == NormalPath(m_pDoc->GetPathName())) {
            // Records count lines from 1. A record line of 0 gives -1, which the test below
            // rejects.
            const int line = record->nLine - 1;
            EDITLINEINFO* r = Buffer().GetLineInfo(line);
            if (line >= 0 && r && (r->wMarkState & HasBreakpoint)) {
                if (kind == 1)
                    r->wMarkState &= std::uint16_t(~HasBreakpoint);
                else
                    SetBreakpointKind(&r->wMarkState, record->nGroup);
                // The table uses other numbers than the manager: removal of one breakpoint is 0,
                // as in SetBreakPoint, and a change of group is 2.
                m_pDoc->ChangeBreakPointTableBySet(m_pDoc->GetPathName(), kind == 1 ? 0 : 2, line);
            }
        }
    }
    UpdateAllViews();
}

void CEditorViewCore::OnEditModifyBreakPoint(std::uint32_t bankAddress, int value) {
    // The top byte is the bank and the lower 24 bits are the address: 0x02001234 means bank 2,
    // address 0x1234.
    const std::uint32_t address = bankAddress & 0xFFFFFF;
    const int bank = int(bankAddress >> 24);
    bool any = false;
    for (int i = 0; i <= Buffer().GetLastLine(); ++i) {
        EDITLINEINFO* r = Buffer().GetLineInfo(i);
        if (!r) break;
        if ((r->wMarkState & HasCode) && r->nAddress == address && int(r->nBank) == bank) {
            // The loop goes on after a match, because several lines may share the address and all
            // must show the same mark. The table is then rebuilt once, and only if something
            // matched.
            SetStateBit(&r->wMarkState, HasBreakpoint, value != 0);
            any = true;
        }
    }
    if (any) m_pDoc->ProduceBreakPointTable(m_pDoc->GetPathName());
    UpdateAllViews();
}

// ---------------------------------------------------------------- bookmarks

void CEditorViewCore::SetBookMark(int line) {
    if (line < 0) line = m_nCaretLine;
    EDITLINEINFO* r = Buffer().GetLineInfo(line);
    if (!r) return;
    // Flips the mark and then updates the table for this line. Bookmarks, unlike breakpoints, do
    // not require the file to be in a project.
    r->wMarkState ^= HasBookmark;
    m_pDoc->ChangeBookMarkTableBySet(m_pDoc->GetPathName(), 0, line);
    UpdateAllViews();
}

void CEditorViewCore::RemoveAllBookMark() {
    m_pDoc->ChangeBookMarkTableBySet(m_pDoc->GetPathName(), 1, -1);
    UpdateAllViews();
}

void CEditorViewCore::gotoNextBookMark() {
    const int line = FindMarkedLine(*this, m_nCaretLine, true,
                                    [](const EDITLINEINFO& r) { return r.wMarkState & HasBookmark; });
    if (line < 0) return;
    MoveOnly(line, AdjustPos(line, m_nCaretLine, m_nCaretPos));
    UpdateAllViews();
}

void CEditorViewCore::gotoPrevBookMark() {
    const int line = FindMarkedLine(*this, m_nCaretLine, false,
                                    [](const EDITLINEINFO& r) { return r.wMarkState & HasBookmark; });
    if (line < 0) return;
    MoveOnly(line, AdjustPos(line, m_nCaretLine, m_nCaretPos));
    UpdateAllViews();
}

// ---------------------------------------------------------------- functions and hidden lines

void CEditorViewCore::MovePrevFunction() {
    const int line = FindMarkedLine(*this, m_nCaretLine, false,
                                    [](const EDITLINEINFO& r) { return r.wStructState & OpensFunction; });
    if (line < 0) return;
    // Shift is left as it is here, unlike in GotoLine, so Move sees the real key state.
    Move(line, 0, true);
}

void CEditorViewCore::MoveNextFunction() {
    const int line = FindMarkedLine(*this, m_nCaretLine, true,
                                    [](const EDITLINEINFO& r) { return r.wStructState & OpensFunction; });
    if (line < 0) return;
    Move(line, 0, true);
}

void CEditorViewCore::ToggleHide(int kind) {
    // The kind is also an index into the five hide flags, so it has to be checked before the flag
    // is flipped. The new value of the flag is what the document receives.
    if (kind < 0 || kind > 4) return;
    m_bHideFlags[kind] = !m_bHideFlags[kind];
    const bool on = m_bHideFlags[kind] != 0;
    m_bStructView = true;
    switch (kind) {
    case 0:
        m_pDoc->SetCommentState(on);
        break;
    case 1:
        m_pDoc->SetBlankState(on);
        break;
    case 2:
        m_pDoc->SetPreprocessState(on);
        break;
    case 3:
        m_pDoc->SetDefineState(on);
        break;
    default:
        m_pDoc->SetAllFunctionsState(on);
        break;
    }
    AdjustScreen();
}

void CEditorViewCore::OnShowAll() {
    m_pDoc->SetAllState(false);
    AdjustScreen();
    // The flags are cleared too, so the next ToggleHide hides its lines again instead of repeating
    // the show.
    std::fill(std::begin(m_bHideFlags), std::end(m_bHideFlags), 0);
}

void CEditorViewCore::AdjustScreen() {
    m_bStructView = true;
    RecountVisibleLines();
    // The caret and the top line may both have become hidden, so each is adjusted after the
    // recount. The column is limited only once the final line is known.
    m_nCaretLine = AdjustLine(m_nCaretLine, true);
    m_nCaretPos = std::clamp(m_nCaretPos, 0, std::max(GetLineLen(m_nCaretLine), 0));
    m_nVertHead = AdjustLine(m_nVertHead, true);
    ApplyTopLine();
    PlaceViewCaret(true);
    UpdateAllViews();
}

void CEditorViewCore::DoBlockShowHide() {
    if (!m_Options.keepSelectBlock) return;
    // The first use moves the selection into the kept block and leaves it switched off. Further
    // uses switch the kept block on and off. GetCopyRange takes it into account only while it is
    // on.
    if (m_SelectBlock.m_bDefined) {
        m_KeptBlock = m_SelectBlock;
        m_KeptBlock.m_bDefined = 0;
        m_SelectBlock.Reset();
        m_SelectBlock.m_bDefined = 0;
    } else {
        m_KeptBlock.m_bDefined = !m_KeptBlock.m_bDefined;
    }
    UpdateAllViews();
}

void CEditorViewCore::ChangeWord(bool upper, bool keywordsOnly, bool wholeWord) {
    UNDORETURN& r = m_OperateParam;
    r.nTopLine = m_nVertHead;
    if (m_SelectBlock.m_bDefined) {
        SetOperateBlock();
    } else {
        const int last = Buffer().GetLastLine();
        r.nStartLine = 0, r.nStartCol = 0;
        r.nEndLine = last, r.nEndCol = std::max(GetLineLen(last), 0);
        // The record is shared with earlier operations and could still carry a column flag, which
        // would limit the change to a rectangle.
        r.bColumn = 0;
    }
    m_pDoc->SetOperateParam(&r);
    m_pDoc->ChangeWord(upper, keywordsOnly, wholeWord);
    UpdateAllViews();
}

void CEditorViewCore::CommentSelection(bool remove) {
    Operate(remove ? 12 : 11, "");
    UpdateAllViews();
}

// ---------------------------------------------------------------- words

std::string CEditorViewCore::GetWord() const {
    const CBlockArea& b = m_SelectBlock;
    // A selection within one line is taken as it is, blanks included. One that spans lines is
    // ignored, and the token at the caret is used.
    if (b.m_bDefined && b.m_nStartLine == b.m_nEndLine) {
        const std::string text = GetLineText(b.m_nStartLine);
        int s = b.m_nStartCol, e = b.m_nEndCol;
        if (b.m_bColumn) {
            // Column selections may have been drawn from right to left, so the smaller column is
            // converted first.
            s = GetCaretPos(b.m_nStartLine, std::min(b.m_nStartCol, b.m_nEndCol));
            e = GetCaretPos(b.m_nStartLine, std::max(b.m_nStartCol, b.m_nEndCol));
        }
        s = std::clamp(s, 0, int(text.size()));
        // The end is limited from below by the start, so the length cannot be negative. In a line
        // of 5 bytes, 3 to 9 becomes 3 to 5.
        e = std::clamp(e, s, int(text.size()));
        return text.substr(s, e - s);
    }
    const std::string text = GetLineText(m_nCaretLine);
    if (text.empty()) return "";
    int col = m_nCaretPos;
    // A caret behind the text uses the last byte, so in "abc" a caret at 3 still gives the word.
    if (col >= int(text.size())) col = int(text.size()) - 1;
    int start = 0, length = 0;
    GetTokenAt(text, col, &start, &length);
    return text.substr(start, length);
}

std::string CEditorViewCore::GetToolTipWord(int line, int column, std::size_t limit) const {
    std::string word;
    const CBlockArea& b = m_SelectBlock;
    if (b.m_bDefined && b.m_nStartLine == b.m_nEndLine) {
        // The selected text of its own line.
        word = GetWord();
    } else {
        const std::string text = GetLineText(line);
        if (column >= 0 && column < int(text.size())) {
            int start = 0, length = 0;
            GetTokenAt(text, column, &start, &length);
            word = text.substr(start, length);
            const int after = start + length;
            // In this document type a dot joins a bit to its name. In "MOV P1.3" at column 4 the
            // token is P1, the dot follows at 6, and the next token is added to give "P1.3". A dot
            // at the very end of the line is not joined.
            if (m_pDoc->GetDocType() == 1 && after + 1 < int(text.size()) && text[after] == '.') {
                int s2 = 0, l2 = 0;
                if (GetTokenAt(text, after + 1, &s2, &l2) != ClassEnd) word += "." + text.substr(s2, l2);
            }
        }
    }
    // The evaluator answers in a buffer of limit bytes: a longer word shows nothing.
    if (word.size() >= limit) return "";
    return word;
}

bool CEditorViewCore::IsBeforeIncludeReserve() const {
    if (m_pDoc->GetDocType() != 1) return false;
    const std::string text = GetLineText(m_nCaretLine);
    if (text.empty() || m_nCaretPos == 0) return false;
    int at = 0;
    while (at < int(text.size())) {
        int start = 0, length = 0;
        const int cls = GetTokenAt(text, at, &start, &length);
        if (length <= 0) break;
        // A token that touches the caret is still being typed and does not count. In "MOV A" a
        // caret at 3 gives false, while a caret at 5 has MOV complete before it and gives true.
        if (start + length >= m_nCaretPos) return false;
        if (cls == ClassWord) {
            const std::string word = text.substr(start, length);
            // The first reserved word decides, and later ones are not looked at. SEGMENT is the
            // exception that answers false.
            if (m_pDoc->IsReservedWord(word)) return !kiv::GbkEqualNoCase(word, "SEGMENT");
        }
        at = start + length;
    }
    return false;
}

void CEditorViewCore::AddWordFromListMember(const std::string& chosen) {
    std::string text;
    int holeStart = -1, holeEnd = -1;
    for (char c : chosen) {
        // A pair of backquotes marks a placeholder, and no backquote reaches the text. "MOV `A`,"
        // becomes "MOV A," with the placeholder from 4 to 5. A single one marks nothing.
        if (c == '`') {
            if (holeStart < 0)
                holeStart = int(text.size());
            else if (holeEnd < 0)
                holeEnd = int(text.size());
            continue;
        }
        text += c;
    }
    if (holeEnd < 0) holeStart = -1;
    ResetBlock();
    const std::string line = GetLineText(m_nCaretLine);
    int start = m_nCaretPos;
    if (m_nCaretPos > 0 && m_nCaretPos <= int(line.size())) {
        int s = 0, l = 0;
        // The word is looked up at the byte before the caret, so a caret right behind a half-typed
        // word finds it. Only the part up to the caret is replaced; after a blank the text is
        // simply inserted.
        if (GetTokenAt(line, m_nCaretPos - 1, &s, &l) == ClassWord) start = s;
    }
    if (start < m_nCaretPos) {
        UNDORETURN& r = m_OperateParam;
        r.nStartLine = r.nEndLine = m_nCaretLine;
        r.nStartCol = start, r.nEndCol = m_nCaretPos;
        r.bColumn = 0;
        Operate(2, text.c_str());
    } else {
        Operate(1, text.c_str());
    }
    if (holeStart >= 0) {
        // Columns from the end of the insertion back to the placeholder.
        const int endLine = m_nCaretLine, endCol = m_nCaretPos;
        const std::size_t lastBreak = text.rfind('\n');
        const int tailStart = lastBreak == std::string::npos ? 0 : int(lastBreak) + 1;
        // This relies on Operate leaving the caret at the end of the new text. "MOV A," inserted
        // at column 2 ends at 8, so its line starts at 2 and the placeholder lies at 6 to 7. An
        // empty placeholder just receives the caret. One above the last inserted line is not
        // selected.
        if (holeStart >= tailStart) {
            const int tail = int(text.size()) - tailStart;
            const int lineStart = endCol - tail;
            const int s = lineStart + holeStart - tailStart, e = lineStart + holeEnd - tailStart;
            m_bColumnSelect = false;
            if (e > s) {
                m_SelectBlock.Set(endLine, s, endLine, e, 1, 0);
                MoveOnly(endLine, e);
            } else {
                MoveOnly(endLine, s);
            }
            UpdateAllViews();
        }
    }
}

void CEditorViewCore::AddWatch(bool viaMainWindow) {
    std::string word = GetWord();
    word.erase(std::remove(word.begin(), word.end(), '\r'), word.end());
    if (word.find_first_not_of(" \t") == std::string::npos) return;
    EditorHost* host = GetEditorHost();
    if (!host) return;
    if (viaMainWindow) {
        // The message carries a pointer to a local string, so the receiver must finish with it or
        // copy it before the call returns. The same holds for the buffer in the other branch.
        host->SendToMainWindow(UM_ADD_WATCH_EXPRESSION, reinterpret_cast<WPARAM>(word.c_str()), 0);
    } else if (auto* panes = static_cast<_PaneTable*>(GetSlot(SLOT_PANE_TABLE));
               panes && panes->hWorkspace2Wnd) {
        char buffer[256] = {};
        kiv::GbkCopyToField(buffer, word);
        host->SendToWindow(panes->hWorkspace2Wnd, UM_CALC_EXPRESS, 7, reinterpret_cast<LPARAM>(buffer));
    }
}

// ---------------------------------------------------------------- clipboard

bool CEditorViewCore::GetCopyRange(CBlockArea& range, bool lineOption) const {
    // A real selection comes first, then the kept block if it is on, and the caret's line only if
    // the caller allows it.
    if (m_SelectBlock.m_bDefined) {
        range = m_SelectBlock;
        return true;
    }
    if (m_KeptBlock.m_bDefined) {
        range = m_KeptBlock;
        return true;
    }
    if (!lineOption) return false;
    const int line = m_nCaretLine;
    range.Reset();
    // Reaching to the start of the next line takes the line break along. The last line has none
    // and ends at its own length, so an empty last line gives an empty range.
    if (line < Buffer().GetLastLine())
        range.Set(line, 0, line + 1, 0, 1, 0);
    else
        range.Set(line, 0, line, std::max(GetLineLen(line), 0), 1, 0);
    range.m_bDefined = 1;
    return true;
}

std::string CEditorViewCore::GetRangeText(const CBlockArea& b) const {
    CMemDump dump;
    if (!m_pDoc->GetText(dump, b.m_nStartLine, b.m_nStartCol, b.m_nEndLine, b.m_nEndCol, b.m_bColumn != 0))
        return "";
    return dump.ToString();
}

void CEditorViewCore::BlockCopy() {
    if (Buffer().GetLineCount() <= 0) return;
    CBlockArea range;
    if (!GetCopyRange(range, GetEditorOption(EditorOption::CopyLineSelect) != 0)) return;
    const std::string text = GetRangeText(range);
    if (range.m_bColumn) {
        // Static because its address is handed on and has to stay valid after this call. The next
        // column copy overwrites it in place, whichever view makes it.
        static std::string columnText;
        columnText = text;
        SetColumnCopyText(&columnText);
    }
    SetClipboardText(text);
}

void CEditorViewCore::BlockDel() {
    if (m_SelectBlock.m_bDefined) {
        SetOperateBlock();
        Operate(3, "");
        return;
    }
    if (!GetEditorOption(EditorOption::CutLineSelect)) return;
    CBlockArea range;
    const CBlockArea kept = m_KeptBlock;
    // The kept block is switched off for this one call; otherwise GetCopyRange would return it and
    // the wrong text would be deleted instead of the caret's line.
    m_KeptBlock.m_bDefined = 0;
    GetCopyRange(range, true);
    m_KeptBlock = kept;
    UNDORETURN& r = m_OperateParam;
    r.nStartLine = range.m_nStartLine, r.nStartCol = range.m_nStartCol;
    r.nEndLine = range.m_nEndLine, r.nEndCol = range.m_nEndCol;
    r.bColumn = 0;
    // An empty last line leaves nothing to delete, so no step is made.
    if (r.nStartLine == r.nEndLine && r.nStartCol == r.nEndCol) return;
    Operate(3, "");
}

void CEditorViewCore::OnEditCut() {
    if (!m_SelectBlock.m_bDefined && GetEditorOption(EditorOption::CutLineSelect)) {
        // Cutting a line always puts it on the clipboard, whatever Copy does.
        CBlockArea range;
        // The range is found in the same way as in BlockDel, so what lands on the clipboard is
        // what is deleted. It must be read before the deletion.
        const CBlockArea kept = m_KeptBlock;
        m_KeptBlock.m_bDefined = 0;
        GetCopyRange(range, true);
        m_KeptBlock = kept;
        SetClipboardText(GetRangeText(range));
    } else {
        BlockCopy();
    }
    // With no selection and line cutting switched off this deletes nothing, so the cut acts as a
    // copy.
    BlockDel();
}

void CEditorViewCore::BlockPaste() {
    std::string text;
    if (!GetClipboardText(text)) return;
    Operate(4, text.c_str());
}

// ---------------------------------------------------------------- command keys

bool CEditorViewCore::OnCommandKey(int key) {
    switch (key) {
    case VK_F2:
        // Ctrl+F2 still counts as handled but changes nothing.
        if (!m_bCtrlDown) SetBreakPoint(-1);
        return true;
    case VK_F3:
        DoFindNext();
        return true;
    case VK_F4:
        RuntoCurrentCusor();
        return true;
    case VK_UP:
        MovePrevFunction();
        return true;
    case VK_DOWN:
        MoveNextFunction();
        return true;
    default:
        return false;
    }
}

bool CEditorViewCore::OnCommandChar(int c) {
    // Runs before the character is known, so the member list closes even for one that is not
    // handled here.
    HideListMembers();
    // These are control characters: Ctrl with a letter gives the letter's place in the alphabet,
    // so Ctrl+C is 3 and Ctrl+V is 22.
    switch (c) {
    case 2:
        SetBookMark(-1);
        return true;
    case 3:
        BlockCopy();
        return true;
    case 4:
        OnShowAll();
        return true;
    case 5:
        ToggleHide(4);
        return true;
    case 6:
        DoFind();
        return true;
    case 7:
        OnGoto();
        return true;
    case 8:
        DoReplace();
        return true;
    case 10:
        if (EditorHost* host = GetEditorHost())
            if (auto* panes = static_cast<_PaneTable*>(GetSlot(SLOT_PANE_TABLE));
                panes && panes->hWorkspace2Wnd && !m_pDoc->GetPathName().empty())
                host->SendToWindow(panes->hWorkspace2Wnd, UM_EDIT_ASK_FILE_PROPERTY,
                                   reinterpret_cast<WPARAM>(m_pDoc->GetPathName().c_str()), 0);
        return true;
    case 12:
    case 24:
        OnEditCut();
        return true;
    case 13:
        AddWatch(false);
        return true;
    case 14:
        // Shift does not change the control character, so the tracked key state separates the two
        // commands.
        m_bShiftDown ? gotoNextBookMark() : DebugNewPc();
        return true;
    case 16:
        gotoPrevBookMark();
        return true;
    case 20:
        DoBlockShowHide();
        return true;
    case 22:
        BlockPaste();
        return true;
    case 23:
        AddWatch(true);
        return true;
    default:
        return false;
    }
}

} // namespace kiv::editor
