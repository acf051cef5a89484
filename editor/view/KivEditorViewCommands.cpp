// The view's commands, messages, popups, clipboard, mouse and drag and
// drop: the window half of what CEditorViewCore's commands need.
#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "abi/CommandIds.h"
#include "abi/MessageRecords.h"
#include "editor/dialogs/EditDialogs.h"
#include "editor/document/KivEditorDoc.h"
#include "editor/engine/EditBuffer.h"
#include "editor/engine/EditorLink.h"
#include "editor/engine/LineState.h"
#include "editor/popups/EditPopups.h"
#include "editor/view/EditorDocument.h"
#include "editor/view/KivEditorView.h"
#include "platform/core/Gbk.h"
#include "platform/ui/Images.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/QtText.h"
#include "shared/HostHelpers.h"

namespace kiv::editor {

namespace {

// The first number of an entry is its depth: the depth-0 entry is the root, and a depth-1 entry
// with id 0 and a text heads the depth-2 entries that follow it. Order therefore carries the
// structure; an entry moved across such a heading lands in another submenu. Id 0 with a null text
// stands between groups.
const kiv::ui::MenuEntry kMenu246[] = {
    {0, 0, "edit menu"},
    {1, ID_EDIT_CUT, "\xBC\xF4\xC7\xD0\tCtrl+X"},
    {1, ID_EDIT_COPY, "\xB8\xB4\xD6\xC6\tCtrl+C"},
    {1, ID_EDIT_PASTE, "\xD5\xB3\xCC\xF9\tCtrl+V"},
    {1, 0, nullptr},
    {1, ID_EDIT_SELECT_ALL, "\xC8\xAB\xD1\xA1\tCtrl+A"},
    {1, 0, nullptr},
    {1, ID_EDIT_FIND, "\xB2\xE9\xD5\xD2\tCtrl+F"},
    {1, ID_EDIT_REPLACE, "\xCC\xE6\xBB\xBB\tCtrl+H"},
    {1, 0, nullptr},
    {1, ID_EDIT_COMMENT_BLOCK, "\xCC\xED\xBC\xD3\xBF\xE9\xD7\xA2\xCA\xCD"},
    {1, ID_EDIT_UNCOMMENT_BLOCK, "\xC8\xA1\xCF\xFB\xBF\xE9\xD7\xA2\xCA\xCD"},
    {1, 0, nullptr},
    {1, ID_BREAK_TOGGLE, "\xC9\xE8\xD6\xC3\xBB\xF2\xC7\xE5\xB3\xFD\xB6\xCF\xB5\xE3\tF2"},
    {1, ID_BREAK_CLEAR_ALL, "\xC7\xE5\xB3\xFD\xCB\xF9\xD3\xD0\xB6\xCF\xB5\xE3"},
    {1, 0, nullptr},
    {1, ID_EDIT_TOGGLE_BOOKMARK, "\xC9\xE8\xD6\xC3\xBB\xF2\xC7\xE5\xB3\xFD\xCA\xE9\xC7\xA9\tCtrl+B"},
    {1, ID_EDIT_CLEAR_ALL_BOOKMARK, "\xC7\xE5\xB3\xFD\xCB\xF9\xD3\xD0\xCA\xE9\xC7\xA9(&K)"},
    {1, 0, nullptr},
    {1, ID_DEBUG_SET_PC, "\xC9\xE8\xD6\xC3\xB3\xCC\xD0\xF2\xBC\xC6\xCA\xFD\xC6\xF7\tCtrl+N"},
    {1, 0, nullptr},
    {1, 0, "\xB6\xA8\xCE\xBB"},
    {2, ID_EDIT_PREV_BREAKPOINT, "\xB6\xA8\xCE\xBB\xB5\xBD\xC7\xB0\xD2\xBB\xB8\xF6\xB6\xCF\xB5\xE3"},
    {2, ID_EDIT_NEXT_BREAKPOINT, "\xB6\xA8\xCE\xBB\xB5\xBD\xBA\xF3\xD2\xBB\xB8\xF6\xB6\xCF\xB5\xE3"},
    {2, ID_EDIT_PREV_BOOKMARK,
     "\xB6\xA8\xCE\xBB\xB5\xBD\xC7\xB0\xD2\xBB\xB8\xF6\xCA\xE9\xC7\xA9\tCtrl+Shift+P"},
    {2, ID_EDIT_NEXT_BOOKMARK,
     "\xB6\xA8\xCE\xBB\xB5\xBD\xBA\xF3\xD2\xBB\xB8\xF6\xCA\xE9\xC7\xA9\tCtrl+Shift+N"},
    {2, ID_EDIT_PREV_FUNCTION,
     "\xB6\xA8\xCE\xBB\xB5\xBD\xC7\xB0\xD2\xBB\xB8\xF6\xBA\xAF\xCA\xFD\tCtrl+Shift+Up"},
    {2, ID_EDIT_NEXT_FUNCTION,
     "\xB6\xA8\xCE\xBB\xB5\xBD\xBA\xF3\xD2\xBB\xB8\xF6\xBA\xAF\xCA\xFD\tCtrl+Shift+Down"},
    {2, ID_EDIT_SCREEN_TOP, "\xB6\xA8\xCE\xBB\xB5\xBD\xC6\xC1\xC4\xBB\xCA\xD7\xD0\xD0\tCtrl+PgUp"},
    {2, ID_EDIT_SCREEN_BOTTOM, "\xB6\xA8\xCE\xBB\xB5\xBD\xC6\xC1\xC4\xBB\xCE\xB4\xD0\xD0\tCtrl+PgDn"},
    {2, ID_EDIT_GOTO, "\xB6\xA8\xCE\xBB...\tCtrl+G"},
    {1, 0, "\xBD\xE1\xB9\xB9\xCF\xD4\xCA\xBE"},
    {2, ID_EDIT_HIDE_COMMENT_LINES, "\xD2\xFE\xB2\xD8\xD7\xA2\xCA\xCD\xD0\xD0"},
    {2, ID_EDIT_HIDE_BLANK_LINES, "\xD2\xFE\xB2\xD8\xBF\xD5\xB0\xD7\xD0\xD0"},
    {2, ID_EDIT_HIDE_PREPROCESSOR_LINES, "\xD2\xFE\xB2\xD8\xD4\xA4\xB6\xA8\xD2\xE5\xD0\xD0"},
    {2, ID_EDIT_HIDE_DEFINITION_LINES, "\xD2\xFE\xB2\xD8\xB6\xA8\xD2\xE5\xD0\xD0"},
    {2, ID_EDIT_HIDE_FUNCTION_BODIES, "\xD2\xFE\xB2\xD8\xBA\xAF\xCA\xFD\xCC\xE5\tCtrl+E"},
    {2, 0, nullptr},
    {2, ID_EDIT_SHOW_ALL_LINES, "\xCF\xD4\xCA\xBE\xC8\xAB\xB2\xBF\tCtrl+D"},
    {1, 0, "\xB8\xA8\xD6\xFA\xB9\xA6\xC4\xDC"},
    {2, ID_EDIT_FORMAT_ASM_LABELS,
     "\xBB\xE3\xB1\xE0\xD3\xEF\xD1\xD4\xB1\xEA\xBA\xC5\xB8\xF1\xCA\xBD\xBB\xAF"},
    {2, ID_EDIT_FORMAT_ASM, "\xBB\xE3\xB1\xE0\xD3\xEF\xD1\xD4\xB3\xCC\xD0\xF2\xB8\xF1\xCA\xBD\xBB\xAF"},
    {2, ID_EDIT_FORMAT_C, "C\xD3\xEF\xD1\xD4\xB3\xCC\xD0\xF2\xB8\xF1\xCA\xBD\xBB\xAF"},
    {2, 0, nullptr},
    {2, ID_EDIT_KEYWORDS_UPPER, "\xB9\xD8\xBC\xFC\xD7\xD6\xB4\xF3\xD0\xB4"},
    {2, ID_EDIT_KEYWORDS_LOWER, "\xB9\xD8\xBC\xFC\xD7\xD6\xD0\xA1\xD0\xB4"},
    {2, 0, nullptr},
    {2, ID_EDIT_CAPITALIZE_NON_KEYWORDS,
     "\xB7\xC7\xB9\xD8\xBC\xFC\xD7\xD6\xCA\xD7\xD7\xD6\xB7\xFB\xB4\xF3\xD0\xB4"},
    {2, 0, nullptr},
    {2, ID_EDIT_WORDS_UPPER, "\xD0\xA1\xD0\xB4\xD7\xAA\xB4\xF3\xD0\xB4"},
    {2, ID_EDIT_WORDS_LOWER, "\xB4\xF3\xD0\xB4\xD7\xAA\xD0\xA1\xD0\xB4"},
    {1, 0, nullptr},
    {1, ID_EDIT_SHOW_FUNCTION_LIST, "\xBC\xA4\xBB\xEE\xB3\xCC\xD0\xF2\xB1\xEA\xBA\xC5\xB1\xED"},
    {1, ID_EDIT_ADD_FILE_TO_PROJECT, "\xCC\xED\xBC\xD3\xCE\xC4\xBC\xFE\xB5\xBD\xCF\xEE\xC4\xBF"},
    {1, ID_EDIT_FILE_PROPERTIES, "\xCE\xC4\xBC\xFE\xCA\xF4\xD0\xD4(&P)...\tCtrl+Enter"},
    {1, ID_EDIT_LIST_MEMBERS, "List Members\tCtrl+Alt+T"},
};
// Its command ids also occur in kMenu246, so a changed handler or enable rule shows in both menus.
const kiv::ui::MenuEntry kMenu247[] = {
    {0, 0, "Head"},
    {1, ID_BREAK_TOGGLE, "\xC9\xE8\xD6\xC3\xBB\xF2\xC7\xE5\xB3\xFD\xB6\xCF\xB5\xE3\tF2"},
    {1, ID_EDIT_PREV_BREAKPOINT, "\xC7\xB0\xD2\xBB\xB8\xF6\xB6\xCF\xB5\xE3"},
    {1, ID_EDIT_NEXT_BREAKPOINT, "\xBA\xF3\xD2\xBB\xB8\xF6\xB6\xCF\xB5\xE3"},
    {1, ID_BREAK_CLEAR_ALL, "\xC7\xE5\xB3\xFD\xCB\xF9\xD3\xD0\xB6\xCF\xB5\xE3"},
    {1, 0, nullptr},
    {1, ID_EDIT_TOGGLE_BOOKMARK, "\xC9\xE8\xD6\xC3\xBB\xF2\xC7\xE5\xB3\xFD\xCA\xE9\xC7\xA9\tCtrl+B"},
    {1, ID_EDIT_PREV_BOOKMARK, "\xC7\xB0\xD2\xBB\xB8\xF6\xCA\xE9\xC7\xA9\tCtrl+Shift+P"},
    {1, ID_EDIT_NEXT_BOOKMARK, "\xBA\xF3\xD2\xBB\xB8\xF6\xCA\xE9\xC7\xA9\tCtrl+Shift+N"},
    {1, ID_EDIT_CLEAR_ALL_BOOKMARK, "\xC7\xE5\xB3\xFD\xCB\xF9\xD3\xD0\xCA\xE9\xC7\xA9(&K)"},
};

// Text from the clipboard or a drop: GBK with CR LF between lines. Text
// holding a character GBK cannot hold is refused.
bool QtTextToGbk(const QString& text, std::string& out) {
    QString normal = text;
    // The CR LF pairs have to go first. If lone CRs were replaced before them, "a\r\nb" would
    // become "a\n\nb" and gain an empty line. Once LF is the sole line end, the last replace
    // cannot double a CR.
    normal.replace("\r\n", "\n");
    normal.replace('\r', '\n');
    normal.replace("\n", "\r\n");
    // The strict conversion gives no value for a character outside GBK, and out is then left as
    // the caller had it.
    const std::optional<std::string> gbk = kiv::Utf8ToGbkStrict(normal.toStdString());
    if (!gbk) return false;
    out = *gbk;
    return true;
}

} // namespace

// May be called any number of times, and contextMenuEvent does so before each popup: a number that
// is already registered is left alone, so the first registration wins.
void CKivEditorView::RegisterEditorMenus() {
    if (!kiv::ui::HasMenuResource(246))
        kiv::ui::RegisterMenuResource(
            246, std::vector<kiv::ui::MenuEntry>(std::begin(kMenu246), std::end(kMenu246)));
    if (!kiv::ui::HasMenuResource(247))
        kiv::ui::RegisterMenuResource(
            247, std::vector<kiv::ui::MenuEntry>(std::begin(kMenu247), std::end(kMenu247)));
}

// ---------------------------------------------------------------- command table

void CKivEditorView::BuildCommandMap() {
    using kiv::ui::CmdUI;
    // A command gets a run handler and, where its menu state varies, an update handler that
    // enables or checks the item. The lambdas keep a bare this, which works because the map
    // storing them is a base class of this same view. Update handlers test m_pDoc first, so a view
    // without a document shows those commands disabled.
    OnCommand(ID_EDIT_UNDO, [this](UINT) { DoUndo(); });
    OnUpdateCommand(ID_EDIT_UNDO, [this](CmdUI& ui) { ui.Enable(m_pDoc && m_pDoc->IsCanDoUndo()); });
    OnCommand(ID_EDIT_REDO, [this](UINT) { DoRedo(); });
    OnUpdateCommand(ID_EDIT_REDO, [this](CmdUI& ui) { ui.Enable(m_pDoc && m_pDoc->IsCanDoRedo()); });
    OnCommand(ID_EDIT_CUT, [this](UINT) { OnEditCut(); });
    OnUpdateCommand(ID_EDIT_CUT, [this](CmdUI& ui) {
        // With the option on, the command stays enabled without a selection; otherwise a defined
        // block is needed. Copy below follows the same pattern with its own option.
        ui.Enable(GetEditorOption(EditorOption::CutLineSelect) ? true : BlockDefined());
    });
    OnCommand(ID_EDIT_COPY, [this](UINT) { BlockCopy(); });
    OnUpdateCommand(ID_EDIT_COPY, [this](CmdUI& ui) {
        ui.Enable(GetEditorOption(EditorOption::CopyLineSelect) ? true : BlockDefined());
    });
    OnCommand(ID_EDIT_PASTE, [this](UINT) { BlockPaste(); });
    OnUpdateCommand(ID_EDIT_PASTE, [](CmdUI& ui) {
        // This just asks whether the clipboard has text. Whether GBK can hold that text is found
        // out later, when GetClipboardText converts it.
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ui.Enable(data && data->hasText());
    });
    OnCommand(ID_EDIT_DELETE, [this](UINT) { DoKeyDelete(); });
    OnCommand(ID_EDIT_CLEAR, [this](UINT) { DoKeyDelete(); });
    OnCommand(ID_EDIT_SELECT_ALL, [this](UINT) { SetAllSelect(); });
    OnCommand(ID_EDIT_FIND, [this](UINT) { DoFind(); });
    OnCommand(ID_EDIT_FIND_NEXT, [this](UINT) { DoFindNext(); });
    OnCommand(ID_EDIT_REPLACE, [this](UINT) { DoReplace(); });
    OnCommand(ID_EDIT_DIRECT_FIND_PREV, [this](UINT) { DirectFind(nullptr, false); });
    OnCommand(ID_EDIT_DIRECT_FIND_NEXT, [this](UINT) { DirectFind(nullptr, true); });
    OnCommand(ID_EDIT_GOTO, [this](UINT) { OnGoto(); });
    OnCommand(ID_EDIT_TOGGLE_BOOKMARK, [this](UINT) { SetBookMark(-1); });
    OnCommand(ID_EDIT_PREV_BOOKMARK, [this](UINT) { gotoPrevBookMark(); });
    OnCommand(ID_EDIT_NEXT_BOOKMARK, [this](UINT) { gotoNextBookMark(); });
    OnCommand(ID_BREAK_TOGGLE, [this](UINT) { SetBreakPoint(-1); });
    OnCommand(ID_BREAK_ENABLE, [this](UINT) { OnEnableBreakPoint(); });
    OnCommand(ID_EDIT_PREV_BREAKPOINT, [this](UINT) { gotoPrevBreakPoint(); });
    OnUpdateCommand(ID_EDIT_PREV_BREAKPOINT,
                    [this](CmdUI& ui) { ui.Enable(m_pDoc && m_pDoc->IsInProject()); });
    OnCommand(ID_EDIT_NEXT_BREAKPOINT, [this](UINT) { gotoNextBreakPoint(); });
    OnUpdateCommand(ID_EDIT_NEXT_BREAKPOINT,
                    [this](CmdUI& ui) { ui.Enable(m_pDoc && m_pDoc->IsInProject()); });
    OnCommand(ID_EDIT_PREV_FUNCTION, [this](UINT) { MovePrevFunction(); });
    OnCommand(ID_EDIT_NEXT_FUNCTION, [this](UINT) { MoveNextFunction(); });
    OnCommand(ID_EDIT_SCREEN_TOP, [this](UINT) {
        // The target lies three visible lines under the top line, with folded lines not counted.
        // AdjustPos then carries the caret's position over to that line.
        const int l = AdjustLines(m_nVertHead, 3, true);
        Move(l, AdjustPos(l, m_nCaretLine, m_nCaretPos), false);
    });
    OnCommand(ID_EDIT_SCREEN_BOTTOM, [this](UINT) {
        const int l = AdjustLines(m_nVertHead, std::max(PageOffset() - 3, 0), true);
        Move(l, AdjustPos(l, m_nCaretLine, m_nCaretPos), false);
    });
    // The kind numbers are the arguments of ToggleHide and IsHideOn, so they must keep the meaning
    // those two give them, whatever the order of the menu.
    static const struct {
        UINT id;
        int kind;
    } kHide[] = {{ID_EDIT_HIDE_COMMENT_LINES, 0},
                 {ID_EDIT_HIDE_BLANK_LINES, 1},
                 {ID_EDIT_HIDE_PREPROCESSOR_LINES, 2},
                 {ID_EDIT_HIDE_DEFINITION_LINES, 3},
                 {ID_EDIT_HIDE_FUNCTION_BODIES, 4}};
    for (const auto& h : kHide) {
        // Copied so that the handlers own their number instead of referring to the loop variable.
        const int kind = h.kind;
        OnCommand(h.id, [this, kind](UINT) { ToggleHide(kind); });
        OnUpdateCommand(h.id, [this, kind](CmdUI& ui) { ui.SetCheck(IsHideOn(kind)); });
    }
    OnCommand(ID_EDIT_SHOW_ALL_LINES, [this](UINT) { OnShowAll(); });
    OnCommand(ID_EDIT_COMMENT_BLOCK, [this](UINT) { CommentSelection(false); });
    OnCommand(ID_EDIT_UNCOMMENT_BLOCK, [this](UINT) { CommentSelection(true); });
    // One handler serves three commands and picks the work by id. The last branch is a plain else,
    // so another id registered with it would run the C formatter.
    auto reformat = [this](UINT id) {
        UNDORETURN& r = m_OperateParam;
        // The scroll top and the caret, written as an empty range, are handed to the document
        // before the formatter changes the text. Taken afterwards, they would no longer describe
        // the state the user started from.
        r.nTopLine = m_nVertHead;
        r.nStartLine = r.nEndLine = m_nCaretLine;
        r.nStartCol = r.nEndCol = m_nCaretPos;
        m_pDoc->SetOperateParam(&r);
        if (id == ID_EDIT_FORMAT_ASM_LABELS)
            m_pDoc->DoRemoveAsmMarkSpace();
        else if (id == ID_EDIT_FORMAT_ASM)
            m_pDoc->DoPackAsm();
        else
            m_pDoc->DoPackC();
        RnewViewCaret();
    };
    OnCommand(ID_EDIT_FORMAT_ASM_LABELS, reformat);
    // Document type 1 enables the two assembler formatters and type 2 the C formatter. ShowToolTip
    // tests the same two numbers.
    OnUpdateCommand(ID_EDIT_FORMAT_ASM_LABELS,
                    [this](CmdUI& ui) { ui.Enable(m_pDoc && m_pDoc->GetDocType() == 1); });
    OnCommand(ID_EDIT_FORMAT_ASM, reformat);
    OnUpdateCommand(ID_EDIT_FORMAT_ASM,
                    [this](CmdUI& ui) { ui.Enable(m_pDoc && m_pDoc->GetDocType() == 1); });
    OnCommand(ID_EDIT_FORMAT_C, reformat);
    OnUpdateCommand(ID_EDIT_FORMAT_C, [this](CmdUI& ui) { ui.Enable(m_pDoc && m_pDoc->GetDocType() == 2); });
    // The five case commands share ChangeWord and differ in its flags: the first is true for upper
    // case, the second is true for the two keyword commands, and the third is false just for the
    // capitalize command.
    OnCommand(ID_EDIT_KEYWORDS_UPPER, [this](UINT) { ChangeWord(true, true, true); });
    OnCommand(ID_EDIT_KEYWORDS_LOWER, [this](UINT) { ChangeWord(false, true, true); });
    OnCommand(ID_EDIT_CAPITALIZE_NON_KEYWORDS, [this](UINT) { ChangeWord(true, false, false); });
    OnCommand(ID_EDIT_WORDS_UPPER, [this](UINT) { ChangeWord(true, false, true); });
    OnCommand(ID_EDIT_WORDS_LOWER, [this](UINT) { ChangeWord(false, false, true); });
    OnCommand(ID_EDIT_SHOW_FUNCTION_LIST, [](UINT) {
        if (EditorHost* host = GetEditorHost()) host->SendToMainWindow(UM_SHOW_FUNCTION_LIST, 0, 0);
    });
    OnCommand(ID_EDIT_ADD_FILE_TO_PROJECT, [this](UINT) {
        if (!m_pDoc || m_pDoc->GetPathName().empty()) return;
        // The vector lives in this handler's frame and its address travels in lParam. The receiver
        // has to finish with it before SendToMainWindow returns; a posted message would leave it a
        // dangling pointer.
        std::vector<std::string> files{m_pDoc->GetPathName()};
        if (EditorHost* host = GetEditorHost())
            host->SendToMainWindow(UM_ADD_FILE, 161, reinterpret_cast<LPARAM>(&files));
    });
    OnUpdateCommand(ID_EDIT_ADD_FILE_TO_PROJECT, [this](CmdUI& ui) {
        ui.Enable(m_pDoc && !m_pDoc->GetPathName().empty() && !m_pDoc->IsInProject());
    });
    OnCommand(ID_EDIT_FILE_PROPERTIES, [this](UINT) { OnCommandChar(10); });
    OnUpdateCommand(ID_EDIT_FILE_PROPERTIES,
                    [this](CmdUI& ui) { ui.Enable(m_pDoc && !m_pDoc->GetPathName().empty()); });
    OnCommand(ID_DEBUG_SET_PC, [this](UINT) { DebugNewPc(); });
    OnCommand(ID_EDIT_LIST_MEMBERS, [this](UINT) { OnEditShowListMembers(); });
}

// ---------------------------------------------------------------- messages

LRESULT CKivEditorView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The cases below use m_pDoc without a test of their own because of this line. The result is 0
    // on every path, so a sender that wants an answer passes a buffer, as UM_GET_WORD does.
    if (!m_pDoc || !GetDocument()) return 0; // a view whose document is gone
    switch (message) {
    case UM_EDIT_GET_SRC_FILE_TEXT:
        // wParam packs two numbers: the bits from 24 up and the low 24 bits. 0x03000120, for
        // instance, is passed on as 3 and 288. A null buffer makes the message do nothing.
        if (lParam)
            m_pDoc->EditGetSrcFileText(int(wParam >> 24), int(wParam & 0xFFFFFF),
                                       reinterpret_cast<unsigned char*>(lParam));
        return 0;
    case UM_DIRECT_FIND_NEXT:
        DirectFind(reinterpret_cast<const char*>(wParam), true);
        return 0;
    case UM_REMOVE_ALL_BOOKMARK:
        RemoveAllBookMark();
        return 0;
    case UM_EDIT_FIND_NEXT:
        DoFindNext();
        return 0;
    case UM_EDIT_MARK_ALL:
        DoFindMarkAll();
        return 0;
    case UM_EDIT_REPLACE:
        Replace();
        return 0;
    case UM_EDIT_REPLACE_ALL:
        DoReplaceAll(wParam != 0);
        return 0;
    case UM_EDIT_REMARK_ALL:
        DoFindRemakAll();
        return 0;
    case UM_EDIT_GOTO:
        OnEditGoto(int(wParam), std::intptr_t(lParam));
        return 0;
    case UM_EDIT_ACTIVE_VIEW:
        GotoLine(int(lParam));
        m_pDoc->RefreshDocumentActive(m_pDoc->GetPathName(), false);
        return 0;
    case UM_EDIT_REFRESH_VIEW:
        m_pDoc->RefreshDocumentAttrChange(m_pDoc->GetPathName());
        CreateNewFont();
        ReadOptions();
        // Has to follow ReadOptions, so that the test sees the new setting: when keeping the block
        // has just been switched off, a block kept until now is dropped.
        if (!m_Options.keepSelectBlock) m_KeptBlock.m_bDefined = 0;
        m_pDoc->SetDocumentTabSize();
        RnewViewCaret();
        return 0;
    case UM_EDIT_LOAD_FORMAT_DATA:
        m_pDoc->LoadFormatData(m_pDoc->GetPathName());
        UpdateAllViews();
        return 0;
    case UM_EDIT_FRESH_STEP:
        OnEditFreshStep(int(wParam));
        return 0;
    case UM_EDIT_CHECK_FILE_MODIFY:
        if (m_pDoc->CheckFileOutModify()) UpdateAllViews();
        return 0;
    case UM_EDIT_SAVE_BREAK_POINT:
        m_pDoc->SetBreakPointAll(false);
        return 0;
    case UM_EDIT_MODIFY_BREAK_POINT:
        OnEditModifyBreakPoint(std::uint32_t(wParam), int(lParam));
        return 0;
    case UM_GOTO_ERROR_LINE:
        GotoErrorLine(int(lParam));
        return 0;
    case UM_GET_WORD:
        // The sender's buffer must have room for 256 bytes, since that size is assumed here and
        // not passed in the message.
        if (lParam) kiv::GbkCopyToField(reinterpret_cast<char*>(lParam), 256, GetWord());
        return 0;
    case UM_REMOVE_BREAK_POINT_FROM_MANAGER:
        RemoveBreakPointFromManager(int(wParam), reinterpret_cast<const _BreakPntItem*>(lParam));
        return 0;
    case UM_SET_DEBUG_STATIC:
        m_bDebugStatic = int(wParam);
        return 0;
    case UM_ADD_WORD_FROM_LIST_MEMBER:
        if (wParam) AddWordFromListMember(reinterpret_cast<const char*>(wParam));
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- clipboard

bool CKivEditorView::GetClipboardText(std::string& gbk) const {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Without text, and likewise when the conversion is refused, the result is false and gbk keeps
    // its old content.
    if (!data || !data->hasText()) return false;
    return QtTextToGbk(data->text(), gbk);
}

void CKivEditorView::SetClipboardText(const std::string& gbk) {
    QApplication::clipboard()->setText(kiv::ui::FromGbk(gbk));
}

// ---------------------------------------------------------------- dialogs

std::string CKivEditorView::DialogInitialText() const {
    // Supplies the starting text of the find and replace dialogs: the word from GetWord when the
    // option is on, otherwise nothing.
    if (!GetEditorOption(EditorOption::MatchWithSelectText)) return "";
    return GetWord();
}

// The dialog is given the handle of this view's message window rather than a pointer to the view.
// The find, mark and replace requests have their cases in WindowProc, which call the matching core
// methods.
void CKivEditorView::DoFind() {
    CEditFindDlg dialog(GetSafeHwnd(), DialogInitialText(), window());
    RunEditDialog(dialog);
}

void CKivEditorView::DoReplace() {
    CEditReplaceDlg dialog(GetSafeHwnd(), DialogInitialText(), BlockDefined(), window());
    RunEditDialog(dialog);
}

void CKivEditorView::OnGoto() {
    CEditGotoDlg dialog(GetSafeHwnd(), 0, window());
    RunEditDialog(dialog);
}

// ---------------------------------------------------------------- popups

void CKivEditorView::CreatePopups() {
    // The popups are children of the main frame, or of the top-level window when the frame has no
    // widget, and not of this view. Qt would therefore not delete them along with the view, which
    // is why both are tied to its destroyed signal below. A second call would create another pair.
    QWidget* host = kiv::ui::WidgetFromHandle(GetMainFrameWindow());
    if (!host) host = window();
    m_pToolTip = new CEditToolTipWnd(host);
    m_pListMembers = new CListMembersWnd(host, GetSafeHwnd());
    // The popups belong to this view: they go with it.
    connect(this, &QObject::destroyed, m_pToolTip, &QObject::deleteLater);
    connect(this, &QObject::destroyed, m_pListMembers, &QObject::deleteLater);
}

// Opens nothing itself: it arms the timer whose action is DoShowListMember.
// RefreshListMemberSelect calls it for word characters typed while the list is closed, and each
// call starts the wait again, so fast typing keeps postponing the list. The tooltip timer stops so
// that no tip appears during the wait.
void CKivEditorView::OnEditShowListMembers() {
    m_ToolTipTimer.stop();
    m_ListTimer.stop();
    m_ListTimer.start(GetListMemberTimeMs());
}

void CKivEditorView::HideListMembers() {
    if (m_pListMembers) m_pListMembers->hide();
}

bool CKivEditorView::IsListMembersVisible() const {
    return m_pListMembers && m_pListMembers->isVisible();
}

void CKivEditorView::DoShowListMember() {
    if (!m_pDoc || !m_pListMembers) return;
    if (m_pToolTip) m_pToolTip->hide();
    // One row is added so that the list opens beneath the caret's line instead of covering it.
    // With the caret 5 visible lines below the top and cells 16 pixels high, y is 6 * 16 = 96, the
    // lower edge of the caret's row.
    const int row = GetDistance(m_nCaretLine, m_nVertHead) + 1;
    const std::string line = GetLineText(m_nCaretLine);
    int before = 0;
    // The list lines up with the character before the caret. GbkPrevChar finds where that
    // character starts, so a two-byte character is not split, and min guards against a caret
    // standing beyond the end of the line. GetCursorPos turns the byte offset into a display
    // column. At offset 0 the column stays 0.
    if (m_nCaretPos > 0) {
        const int prev =
            int(kiv::GbkPrevChar(line, std::size_t(std::min<int>(m_nCaretPos, int(line.size())))));
        before = GetCursorPos(m_nCaretLine, prev);
    }
    // Columns scrolled off to the left are subtracted: with the text starting at x 60, cells 8
    // wide, display column 12 and first shown column 4, x is 60 + 8 * 8 = 124.
    const QPoint local(TextStart() + m_pGrid->CellWidth() * (before - m_nHorzHead),
                       row * m_pGrid->CellHeight());
    const CFuncSeekItems* list = m_pDoc->Engine().BuildListMemberWords(IsBeforeIncludeReserve());
    m_pListMembers->SetList(list, mapToGlobal(local));
    m_pListMembers->Open(m_Options.fontName, m_Options.fontSize);
    // Must come after Open, because a hidden list makes this call return early. The argument 1
    // marks the opening, which lets the list stay although no word character stands before the
    // caret.
    RefreshListMemberSelect(1);
}

void CKivEditorView::RefreshListMemberSelect(int initial) {
    if (!m_pDoc || !m_pListMembers) return;
    const std::string line = GetLineText(m_nCaretLine);
    const int caret = std::min<int>(m_nCaretPos, int(line.size()));
    // At the start of the line there is no previous character, so prev is -1, and the tests on it
    // below come before any indexing.
    const int prev = caret > 0 ? int(kiv::GbkPrevChar(line, std::size_t(caret))) : -1;
    const bool wordBefore = prev >= 0 && GetCharClass(static_cast<unsigned char>(line[prev])) == ClassWord;
    // While the list is closed, a word character before the caret just arms the timer. While it is
    // open, the call either moves its selection to the typed word or hides it.
    if (!IsListMembersVisible()) {
        if (wordBefore && !initial) OnEditShowListMembers();
        return;
    }
    if (!initial && !wordBefore) {
        HideListMembers();
        return;
    }
    int start = 0, length = 0;
    // With prev at -1 the token lookup is skipped. No word before the caret leads to a seek with a
    // null word, which is reached just on opening, as the test above has already hidden the list
    // otherwise.
    if (prev < 0 || GetTokenAt(line, prev, &start, &length) != ClassWord) {
        ::SendMessage(m_pListMembers->GetSafeHwnd(), UM_SEEK_LIST_MEMBER, 0, 0);
        return;
    }
    // The seek uses the part of the word left of the caret: with the caret after "Get" in
    // "GetLine", it is "Get". The list receives a pointer into this local string, which holds
    // because SendMessage returns after the message is handled.
    const std::string typed = line.substr(start, caret - start);
    // A token starting with a digit is a number and not a name to complete, so the list closes,
    // even when it has just been opened.
    if (!typed.empty() && typed[0] >= '0' && typed[0] <= '9') {
        HideListMembers();
        return;
    }
    ::SendMessage(m_pListMembers->GetSafeHwnd(), UM_SEEK_LIST_MEMBER, reinterpret_cast<WPARAM>(typed.c_str()),
                  0);
}

// Shows one of two tips for the place where the mouse rested: in the fold column the text of a
// folded function, over the text the value of the word there. An open member list suppresses both.
void CKivEditorView::ShowToolTip() {
    if (!m_pDoc || !m_pToolTip || IsListMembersVisible()) return;
    int line = 0, column = 0;
    const QPoint at = m_ptLastMouse;
    // The point starts as (-1, -1), meaning that no mouse movement has been seen yet.
    if (at.x() < 0 || at.y() < 0) return;
    const int row = at.y() / m_pGrid->CellHeight();
    line = AdjustLines(m_nVertHead, row, true);
    // AdjustLines stops at the last line. If 10 visible lines follow the top line and the mouse
    // rests on row 15, the distance is 10 and not 15, and no tip appears.
    if (GetDistance(line, m_nVertHead) != row) return; // below the last line
    const int cw = m_pGrid->CellWidth();
    const int keep = GetHitTimeMs();
    const EDITLINEINFO* info = Buffer().GetLineInfo(line);
    if (!info) return;
    if (at.x() < TextStart()) {
        // Left of headWidth lie the number and mark columns, which have no tip. What remains up to
        // TextStart is the fold column.
        if (at.x() < m_Margin.headWidth) return;
        if (!(info->wStructState & OpensFunction) || !(info->wStructState & IsFoldHead) ||
            (info->wStructState & IsTempShown))
            return;
        int end = line + 1;
        while (end <= Buffer().GetLastLine() && IsLineHide(end))
            ++end;
        end = std::min(end, Buffer().GetLastLine());
        std::string text;
        // Starts at 1 so that a text of empty lines still gives the tip a width. The lengths are
        // taken after tab expansion, since a tab counts as several columns.
        int columns = 1;
        for (int l = line; l <= end; ++l) {
            const std::string t = ExpandTabs(GetLineText(l), m_pDoc->GetTabSize());
            columns = std::max(columns, int(t.size()));
            text += (l > line ? "\n" : "") + t;
        }
        m_pToolTip->ShowAt(text, end - line + 1, columns, mapToGlobal(at), keep);
        return;
    }
    // From pixels to a display column, with the horizontal scroll added, and from there to a byte
    // offset in the line, which is what the word lookup takes.
    const int disp = (at.x() - TextStart()) / cw + m_nHorzHead;
    column = ColumnToOffset(GetLineText(line), disp, m_pDoc->GetTabSize(), false);
    const int lang = m_pDoc->GetDocType();
    if (lang != 1 && lang != 2) return;
    std::string word = GetToolTipWord(line, column, 256);
    if (word.empty()) return;
    if (lang == 1) kiv::GbkToUpperAscii(word);
    auto* panes = static_cast<_PaneTable*>(GetSlot(SLOT_PANE_TABLE));
    EditorHost* host = GetEditorHost();
    if (!panes || !panes->hWorkspace2Wnd || !host) return;
    // The buffer carries data both ways: it goes out holding the word and is read back as the
    // result after the call. Left empty, it means there is nothing to show. It has to stay valid
    // during the call, so the message is sent and not posted.
    char buffer[256] = {};
    kiv::GbkCopyToField(buffer, word);
    host->SendToWindow(panes->hWorkspace2Wnd, UM_CALC_EXPRESS, lang == 1 ? 6 : 9,
                       reinterpret_cast<LPARAM>(buffer));
    const std::string value = kiv::FieldText(buffer);
    if (value.empty()) return;
    m_pToolTip->ShowAt(value, 1, int(value.size()), mapToGlobal(at), keep);
}

// ---------------------------------------------------------------- mouse

int CKivEditorView::GetPointState(QPoint point) const {
    // The text area ends after the last shown column: a text start of 60 and 80 columns of 8
    // pixels put the limit at x 700.
    int cls = PointClass(m_Margin, point.x(), TextStart() + m_nViewColumns * m_pGrid->CellWidth());
    // Outside a project the breakpoint column counts as the bookmark column. As clicks, cursor and
    // context menu go through this method, they switch together.
    if (cls == 3 && !(m_pDoc && m_pDoc->IsInProject())) cls = 2;
    return cls;
}

int CKivEditorView::ContextMenuFor(QPoint point) const {
    const int cls = GetPointState(point);
    // The fold column, class 4, gets the text menu, like the area right of the text.
    return cls >= 1 && cls <= 3 ? 247 : 246;
}

// Closes the temporarily opened function at the caret, unless the clicked line itself carries
// IsHidden and so belongs to folded text now on view. It reads m_nCaretLine and must run before
// the caret moves. The clicked line stays valid although rows shift, because it counts document
// lines and not screen rows.
void CKivEditorView::ClearTempExpandForClick(int line) {
    const EDITLINEINFO* r = Buffer().GetLineInfo(line);
    if (!(r && (r->wStructState & IsHidden))) {
        CleanFunctionTempExp(m_nCaretLine);
        RecountVisibleLines();
    }
}

// A press either acts at once, by column, or sets the state that mouseMoveEvent continues and
// mouseReleaseEvent ends: m_bLineSelect for selecting by line numbers, m_bDragPending for a press
// on the selection.
void CKivEditorView::mousePressEvent(QMouseEvent* event) {
    m_bRestoredCaret = false;
    setFocus(Qt::MouseFocusReason);
    HideListMembers();
    if (!m_pDoc) return;
    const QPoint pt = event->position().toPoint();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods.testFlag(Qt::ShiftModifier), alt = mods.testFlag(Qt::AltModifier);
    int line = 0, column = 0;
    GetLocaOfPoint(pt, line, column);
    m_ptPress = pt;
    if (event->button() == Qt::RightButton) {
        SetEndFlag(false);
        if (GetPointState(pt) == 5) {
            ClearTempExpandForClick(line);
            // A right click inside the selection leaves it alone, so that the context menu opening
            // next can act on it. Elsewhere the caret moves to the click first.
            if (!InBlock(line, column)) {
                SetModifiers(false, false, false);
                Move(line, column, true);
            }
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    SetEndFlag(false);
    switch (GetPointState(pt)) {
    case 1: {
        const int next = AdjustLines(line, 1, true);
        m_bColumnSelect = false;
        if (next > line)
            m_SelectBlock.Set(line, 0, next, 0, 1, 0);
        else
            m_SelectBlock.Set(line, 0, line, std::max(GetLineLen(line), 0), 1, 0);
        m_bLineSelect = true;
        MoveOnly(line, 0);
        UpdateAllViews();
        break;
    }
    case 2:
        SetBookMark(line);
        MoveOnly(line, 0);
        break;
    case 3:
        SetBreakPoint(line);
        MoveOnly(line, 0);
        break;
    case 4:
        if (const EDITLINEINFO* r = Buffer().GetLineInfo(line); r && (r->wStructState & OpensFunction)) {
            if (m_pToolTip) m_pToolTip->hide();
            // A function shown temporarily counts as not folded, so a click on its head folds it
            // for good instead of unfolding it.
            const bool folded = (r->wStructState & IsFoldHead) && !(r->wStructState & IsTempShown);
            m_bStructView = true;
            m_pDoc->SetPresentFunctionState(line, !folded);
            RecountVisibleLines();
        }
        MoveOnly(line, 0);
        UpdateAllViews();
        break;
    case 5:
        ClearTempExpandForClick(line);
        // Whether this press begins a drag or is a plain click is not known yet, so caret and
        // selection stay as they are. mouseMoveEvent starts the drag after enough movement;
        // mouseReleaseEvent otherwise treats it as a click.
        if (BlockDefined() && !m_SelectBlock.m_bColumn && InBlock(line, column) &&
            GetEditorOption(EditorOption::EnableDrag)) {
            m_bDragPending = true;
            break;
        }
        // Here the caret moves before the block begins, so a new column block starts at the
        // clicked place. In the Shift case further down the block begins before the move and so
        // runs from the old caret to the click.
        if (!BlockDefined() && shift && alt) {
            m_bColumnSelect = true;
            SetModifiers(false, false, false);
            Move(line, column, true);
            DefineBlockBegin(-1, -1);
            break;
        }
        m_bColumnSelect = shift && alt;
        if (shift && (!BlockDefined() || m_SelectBlock.m_bColumn != int(m_bColumnSelect))) {
            if (!BlockDefined()) DefineBlockBegin(-1, -1);
        }
        SetModifiers(shift, false, alt);
        Move(line, column, true);
        break;
    default:
        break;
    }
}

void CKivEditorView::SetCursorFor(QPoint point) {
    if (!m_pDoc) return;
    switch (GetPointState(point)) {
    case 2:
        setCursor(kiv::ui::ResourceCursor(9036));
        return;
    case 3:
        setCursor(kiv::ui::ResourceCursor(9035));
        return;
    case 5: {
        int line = 0, column = 0;
        GetLocaOfPoint(point, line, column);
        setCursor(InBlock(line, column) ? Qt::ArrowCursor : Qt::IBeamCursor);
        return;
    }
    default:
        setCursor(Qt::ArrowCursor);
    }
}

void CKivEditorView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pDoc) return;
    const QPoint pt = event->position().toPoint();
    SetCursorFor(pt);
    if (!(event->buttons() & Qt::LeftButton)) {
        // Moves that report the same point are ignored; they would otherwise hide a tip that has
        // just appeared. A real movement hides the tip and starts the wait for the next one, which
        // is as long as the member list's.
        if (pt != m_ptLastMouse) {
            m_ptLastMouse = pt;
            if (m_pToolTip) m_pToolTip->hide();
            m_ToolTipTimer.start(GetListMemberTimeMs());
        }
        return;
    }
    if (!hasFocus()) return;
    m_bCaptured = true;
    int line = 0, column = 0;
    GetLocaOfPoint(pt, line, column);
    if (m_bLineSelect && GetPointState(pt) == 1) {
        if (line >= m_SelectBlock.m_nStartLine) {
            const int next = AdjustLines(line, 1, true);
            m_SelectBlock.m_nEndLine = next > line ? next : line;
            m_SelectBlock.m_nEndCol = next > line ? 0 : std::max(GetLineLen(line), 0);
        } else {
            m_SelectBlock.m_nStartLine = line, m_SelectBlock.m_nStartCol = 0;
            m_SelectBlock.m_bCaretAtEnd = 0;
        }
        MoveOnly(line, 0);
        UpdateAllViews();
        return;
    }
    // Leaving the number column ends selecting by lines for the rest of this drag; coming back
    // does not resume it.
    m_bLineSelect = false;
    if (m_bDragPending) {
        // From a press at (100, 50) to (106, 54) the distance is 6 + 4 = 10, enough when the
        // platform's drag distance is 10. The flag is cleared before DoDrop because that call does
        // not return until the drag is over, and moves handled meanwhile must not start another.
        if ((pt - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
            m_bDragPending = false;
            DoDrop();
        }
        return;
    }
    // An undefined, empty block lying away from the caret is a leftover. Beginning it anew at the
    // caret makes the selection grow from where the press put the caret and not from the old
    // place.
    if (!BlockDefined() && m_SelectBlock.m_nStartLine == m_SelectBlock.m_nEndLine &&
        m_SelectBlock.m_nStartCol == m_SelectBlock.m_nEndCol &&
        (m_SelectBlock.m_nStartLine != m_nCaretLine || m_SelectBlock.m_nStartCol != m_nCaretPos))
        DefineBlockBegin(-1, -1);
    // Dragging is done as a caret move with Shift held. The modifiers are cleared right after, so
    // that the next move does not extend the selection by accident.
    SetModifiers(true, false, m_bColumnSelect);
    Move(line, column, true);
    SetModifiers(false, false, false);
}

void CKivEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_bCaptured = false;
    m_bLineSelect = false;
    // The press on the selection never became a drag, so it takes effect now as a click: the
    // selection goes and the caret moves to the pointer.
    if (m_bDragPending) {
        m_bDragPending = false;
        int line = 0, column = 0;
        GetLocaOfPoint(event->position().toPoint(), line, column);
        ResetBlock();
        SetModifiers(false, false, false);
        Move(line, column, true);
        return;
    }
    if (BlockDefined() && !m_SelectBlock.m_bColumn) {
        if (m_SelectBlock.m_bCaretAtEnd)
            MoveOnly(m_SelectBlock.m_nEndLine, m_SelectBlock.m_nEndCol);
        else
            MoveOnly(m_SelectBlock.m_nStartLine, m_SelectBlock.m_nStartCol);
    }
}

void CKivEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_pDoc || event->button() != Qt::LeftButton) return;
    const QPoint pt = event->position().toPoint();
    int line = 0, column = 0;
    GetLocaOfPoint(pt, line, column);
    const int cls = GetPointState(pt);
    // Selects the same range as a single press in this column, but leaves the caret at its end
    // instead of its start.
    if (cls == 1) {
        const int next = AdjustLines(line, 1, true);
        m_bColumnSelect = false;
        if (next > line) {
            m_SelectBlock.Set(line, 0, next, 0, 1, 0);
            MoveOnly(next, 0);
        } else {
            const int len = std::max(GetLineLen(line), 0);
            m_SelectBlock.Set(line, 0, line, len, 1, 0);
            MoveOnly(line, len);
        }
        UpdateAllViews();
        return;
    }
    if (cls != 5) return;
    // The press before it placed the caret; a lone double click does too.
    ResetBlock();
    MoveOnly(line, column);
    const std::string text = GetLineText(m_nCaretLine);
    if (m_nCaretPos >= int(text.size())) return;
    int start = 0, length = 0;
    GetTokenAt(text, m_nCaretPos, &start, &length);
    // The token is cut at the longest editable column. For a token from offset 70 to 95 in a line
    // of single-byte characters without tabs and a limit of 80, the selection ends at 80.
    const int end =
        std::min(start + length, ColumnToOffset(text, m_Options.maxEditLine, m_pDoc->GetTabSize(), false));
    m_bColumnSelect = false;
    m_SelectBlock.Set(m_nCaretLine, start, m_nCaretLine, end, 1, 0);
    MoveOnly(m_nCaretLine, end);
    UpdateAllViews();
}

void CKivEditorView::contextMenuEvent(QContextMenuEvent* event) {
    // The popup is looked up by its number, so the menus have to be registered before it opens.
    RegisterEditorMenus();
    kiv::ui::TrackPopupMenu(UINT(ContextMenuFor(event->pos())), 0, event->globalPos(), this, this);
}

// ---------------------------------------------------------------- drag and drop

void CKivEditorView::DoDrop() {
    // The drag object takes ownership of the MIME data, and Qt disposes of the drag itself. exec
    // runs its own event loop, so this view's drag and drop handlers are called before it returns,
    // and m_bDragSource tells them that the text is their own. The result of exec is not used:
    // dropEvent carries out a move within this view completely.
    if (!BlockDefined()) return;
    const std::string text = GetRangeText(m_SelectBlock);
    auto* data = new QMimeData;
    data->setText(kiv::ui::FromGbk(text));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    m_bDragSource = true;
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    m_bDragSource = false;
}

void CKivEditorView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CKivEditorView::dragMoveEvent(QDragMoveEvent* event) {
    setFocus(Qt::OtherFocusReason);
    if (!m_pDoc || !event->mimeData() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    int line = 0, column = 0;
    GetLocaOfPoint(event->position().toPoint(), line, column);
    // The caret follows the pointer to show where the text would land. MoveOnly could change the
    // selection on the way, above all with Shift down, so Shift is switched off and the block is
    // put back afterwards. dropEvent still needs that block to know what is being moved.
    const bool shift = m_bShiftDown;
    m_bShiftDown = false;
    const CBlockArea keep = m_SelectBlock;
    MoveOnly(line, column);
    m_SelectBlock = keep;
    m_bShiftDown = shift;
    m_bDragCtrl = event->modifiers().testFlag(Qt::ControlModifier);
    const bool fromHere = m_bDragSource;
    // Ctrl always means copy. Without it, text dragged from this view is moved and text from
    // elsewhere is copied.
    event->setDropAction(m_bDragCtrl ? Qt::CopyAction : fromHere ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void CKivEditorView::dragLeaveEvent(QDragLeaveEvent*) {
    // The caret had been following the pointer, so it returns to the end of the selection once the
    // drag leaves the view.
    if (m_bDragSource && BlockDefined()) MoveOnly(m_SelectBlock.m_nEndLine, m_SelectBlock.m_nEndCol);
}

void CKivEditorView::dropEvent(QDropEvent* event) {
    setFocus(Qt::OtherFocusReason);
    std::string text;
    // The conversion is part of the test, so text that GBK cannot hold is refused before caret,
    // selection or document change.
    if (!m_pDoc || !event->mimeData() || !event->mimeData()->hasText() ||
        !QtTextToGbk(event->mimeData()->text(), text)) {
        event->ignore();
        return;
    }
    int line = 0, column = 0;
    GetLocaOfPoint(event->position().toPoint(), line, column);
    // Text from another source is inserted as a copy, whatever action was proposed, so the source
    // is never told to delete its own.
    if (!m_bDragSource) {
        ResetBlock();
        SetModifiers(false, false, false);
        MoveOnly(line, column);
        DoDropCopy(text);
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    m_bDragPending = false;
    if (InBlock(line, column)) {
        // A drop onto the selection changes nothing.
        ResetBlock();
        UpdateAllViews();
        event->ignore();
        return;
    }
    MoveOnly(line, column);
    const bool copy =
        event->modifiers().testFlag(Qt::ControlModifier) || event->dropAction() == Qt::CopyAction;
    if (copy)
        DoDropCopy(text);
    else
        DoDropMove(text);
    event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    // The move already happened inside this document: the source deletes nothing.
    event->accept();
    if (!copy) event->setDropAction(Qt::IgnoreAction);
    PlaceViewCaret(true);
    UpdateAllViews();
}

void CKivEditorView::DoDropCopy(const std::string& text) {
    if (text.empty()) return;
    ResetBlock();
    // The caret is noted before the insertion and read again after it, and the two places bound
    // the new selection: "abc" dropped at column 2 ends up selected from 2 to 5.
    const int line0 = m_nCaretLine, col0 = m_nCaretPos;
    Operate(4, text.c_str());
    m_bColumnSelect = false;
    m_SelectBlock.Set(line0, col0, m_nCaretLine, m_nCaretPos, 1, 0);
    UpdateAllViews();
}

void CKivEditorView::DoDropMove(const std::string& text) {
    if (text.empty() || !BlockDefined()) return;
    // r refers to the member that Operate works with. SetOperateBlock fills in the selection as
    // the source, so the stream setting and the caret as the target have to be written after it.
    UNDORETURN& r = m_OperateParam;
    SetOperateBlock();
    r.bColumn = 0;
    r.nCaretLine = m_nCaretLine;
    r.nCaretCol = m_nCaretPos;
    Operate(6, text.c_str());
    // The start is read back after the operation, not taken from the old caret, because removing
    // the source can shift the target. Moving columns 0 to 3 to column 10 of the same line leaves
    // the text at 7 to 10.
    const int startLine = r.nStartLine, startCol = r.nStartCol;
    m_bColumnSelect = false;
    m_SelectBlock.Set(startLine, startCol, m_nCaretLine, m_nCaretPos, 1, 0);
    UpdateAllViews();
}

} // namespace kiv::editor
