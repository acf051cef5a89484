#pragma once
// The editor document: one open source file. It owns the text engine and
// adds what the rest of the system relies on around every edit: the
// modified mark, the debounced refresh of the function list and of the
// project's bookmark and breakpoint lists, the open-document record, ".bak"
// backups, ".temp" autosaves, reloading after outside changes, the file's
// language and project membership, and the code marks from the debug table.
// Views, frames and the framework reach it through EditorDocHost.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/engine/EditBuffer.h"
#include "editor/engine/EditorLink.h"

// What the framework and the document's views do for the document.
class EditorDocHost {
  public:
    virtual ~EditorDocHost() = default;
    // One-shot timers on the document's first view window.
    virtual void SetTimer(int id, unsigned milliseconds) = 0;
    virtual void KillTimer(int id) = 0;
    // Every view: UpdateSizes, RnewViewCaret, RefreshFindReplace, a redraw.
    virtual void UpdateSizes() {}
    virtual void RenewViewCaret() {}
    virtual void RefreshFindReplace() {}
    virtual void RedrawViews() {}
    // After opening: fonts, and the caret and scroll position of the record.
    virtual void InitViews(const _OpenFileItem* record) {}
    virtual void TitleChanged(const std::string& title) {}
    // Messages to the user (GBK text). AskQuestion answers true for OK.
    virtual void ShowError(const std::string& text) = 0;
    virtual void ShowWarning(const std::string& text) = 0;
    virtual bool AskQuestion(const std::string& text) = 0;
    // The save dialog of an untitled document: the chosen path, empty on cancel.
    virtual std::string AskSavePath(const std::string& proposedName, const std::string& folder,
                                    bool saveAs) = 0;
};

class CKivEditorDoc {
  public:
    enum TimerId : int { kTimerAutoSave = 1, kTimerRefresh = 3, kTimerActivate = 5 };

    explicit CKivEditorDoc(EditorDocHost* host);
    virtual ~CKivEditorDoc();
    CKivEditorDoc(const CKivEditorDoc&) = delete;
    CKivEditorDoc& operator=(const CKivEditorDoc&) = delete;

    // --- life cycle
    bool OnNewDocument();
    bool OnOpenDocument(const std::string& path);
    bool OnSaveDocument(const std::string& path);
    void OnCloseDocument();
    bool DoSave(const std::string& path, bool replace = true);
    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return m_strTitle; }
    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(const std::string& path);
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified);
    bool IsReadOnly() const { return m_bReadOnly; }
    // Writes the text as a save would.
    bool Serialize(std::string& out) const;

    // --- text operations with their bookkeeping
    bool Operate(int code, const char* text, int flag = 0);
    bool DoUndo();
    bool DoRedo();
    bool DoFindRemarkAll();
    bool DoReplace();
    bool DoReplaceAll(bool selectionOnly);
    bool DoRemoveAsmMarkSpace();
    bool DoPackAsm();
    bool DoPackC();
    bool ChangeWord(bool upper, bool keywordsOnly, bool wholeWord);
    bool DoFindNext() { return m_EditBuffer.DoFindNext(); }
    bool DoFindMarkAll() { return m_EditBuffer.DoFindMarkAll(); }
    bool GetText(CMemDump& dump, int line1, int col1, int line2, int col2, bool columnMode);
    bool UpdateLine() { return m_EditBuffer.UpdateLine(); }
    EDITLINEINFO* GetLineInfo(int line) const { return m_EditBuffer.GetLineInfo(line, true); }
    bool GetLineText(int line, char* buffer) const { return m_EditBuffer.GetLineText(line, buffer); }
    bool GetLineText(int line, std::string& out) const { return m_EditBuffer.GetLineText(line, out); }
    std::string GetDataBufferText() const { return m_EditBuffer.GetDataBufferText(); }
    bool IsReservedWord(std::string_view w) const { return m_EditBuffer.IsReservedWord(w); }
    bool IsPreprocessWord(std::string_view w) const { return m_EditBuffer.IsPreprocessWord(w); }
    int GetDefinition(std::string_view w) { return m_EditBuffer.GetDefinition(w); }
    CFuncSeekItems* AppendListMemeberKeyWord(bool labelsOnly) {
        return m_EditBuffer.BuildListMemberWords(labelsOnly);
    }
    void SetAllState(bool f) { m_EditBuffer.SetAllState(f); }
    void SetBlankState(bool f) { m_EditBuffer.SetBlankState(f); }
    void SetCommentState(bool f) { m_EditBuffer.SetCommentState(f); }
    void SetPreprocessState(bool f) { m_EditBuffer.SetPreprocessState(f); }
    void SetDefineState(bool f) { m_EditBuffer.SetDefineState(f); }
    void SetAllFunctionsState(bool f) { m_EditBuffer.SetAllFunctionsState(f); }
    void SetPresentFunctionState(int line, bool f) { m_EditBuffer.SetPresentFunctionState(line, f); }
    bool IsCanDoUndo() const { return m_EditBuffer.IsCanDoUndo(); }
    bool IsCanDoRedo() const { return m_EditBuffer.IsCanDoRedo(); }
    int GetMaxLineLen() const { return m_EditBuffer.GetMaxLineLen(); }
    int GetTabSize() const { return m_EditBuffer.GetTabSize(); }
    void SetDocTabSize(int n) { m_EditBuffer.SetTabSize(n); }
    int GetDocType() const { return m_EditBuffer.GetLanguage(); }
    void SetOperateParam(UNDORETURN* p) { m_EditBuffer.SetOperateParam(p); }
    CEditBuffer& Engine() { return m_EditBuffer; }

    int GetMaxLine() const { return m_nMaxLine; }
    int IsInProject() const { return m_bInProject; }
    void SetFuncFlag(int b) { m_EditBuffer.m_bFuncFlag = b != 0; }
    int GetFuncFlag() const { return m_EditBuffer.m_bFuncFlag ? 1 : 0; }
    bool IsFileModifyAfterCompile() const { return false; }
    const char* GetRelativeFile() const { return m_szRelativeFile; }
    int GetModuleId() const { return m_nModuleId; }

    void ModifyFlagChanged(bool flag);
    void UpdateAllSizes(bool force);
    void SetTimer(int id);
    void KillTimer(int id);
    // A one-shot timer fired (the view kills it first).
    void OnTimer(int id);
    void AutoSave();
    static int SaveBakFile(const std::string& path);
    void SetRelativeFile(const std::string& path);
    bool CheckFileOutModify();
    bool ReloadFile(const std::string& path);
    _OpenFileItem* GetOpenDocumentAttribute(const std::string& path);
    static int GetLanugeBaseExt(const std::string& path);
    void SetDocumentLanguageAndTabSize(int language);
    void SetDocumentTabSize();

    int RefreshDocumentOpen(const std::string& path);
    int RefreshDocumentActive(const std::string& path, bool fromTimer);
    int RefreshMov(bool flag);
    int RefreshDocumentSave(const std::string& path);
    int RefreshDocumentSaveAs(const std::string& newPath, const std::string& oldPath);
    int RefreshDocumentClose(const std::string& path);
    int RefreshDocumentOperate(const std::string& path);
    int RefreshDocumentReload(const std::string& path);
    int RefreshDocumentAttrChange(const std::string& path);

    // --- code marks from the debug table
    void LoadFormatData(const std::string& path);
    static int GetModuleId(const unsigned char* table, std::size_t size, const std::string& path);
    void LoadLineAddrTable(const unsigned char* table, std::size_t size, int moduleId);
    static bool IsValidLine(const unsigned char* table, std::size_t size, int bank, int address, int moduleId,
                            int line);
    static bool GetLineFromAddresLines(const unsigned char* table, std::size_t size, int bank, int address,
                                       int* moduleId, int* line);
    // Fills a _SrcTextBuffer reply for a code address of this document.
    void EditGetSrcFileText(int bank, int address, unsigned char* buffer);

    // --- bookmark, breakpoint and function lists
    void LoadBookMark(const std::string& path);
    void LoadSourceBreakpoint(const std::string& path);
    void ProduceVarTable(const std::string& path, bool send);
    void ProduceBookMarkTable(const std::string& path);
    void ProduceBreakPointTable(const std::string& path);
    void ChangeBookMarkTableBySet(const std::string& path, int mode, int line);
    void ChangeBreakPointTableBySet(const std::string& path, int mode, int line);
    static int GetBookMarkItem(const CBookMarkItems* list, int line);
    static int GetBreakPointItem(const CBreakPointItems* list, int line);
    static int SetBreakPoint(int bank, int address, int flag);
    void SetBreakPointAll(bool test);
    void SetSourceBreakpoint(const std::string& path);
    void SetBreakPointAllAndTestValid(const std::string& path);

  private:
    bool FinishEdit(bool ok, bool modified);
    bool ReformatDone(bool ok);
    void SendToPane(std::uint32_t hwnd, std::uintptr_t wParam, std::intptr_t lParam);
    CBookMarkItems* FindOrCreateBookMarks(const std::string& path);
    CBreakPointItems* FindOrCreateBreakPoints(const std::string& path);
    std::string BreakpointSection() const;
    void WriteBreakpointSection(const std::string& bpf,
                                const std::vector<std::pair<std::string, std::string>>& entries);
    // Line text with tabs as four blanks, cut at 2048 characters.
    bool MarkText(int line, std::string& out) const;

    EditorDocHost* m_pHost;
    CEditBuffer m_EditBuffer;
    int m_nMaxLine = 0;
    char m_szRelativeFile[260] = {};
    int m_bInProject = 0;
    int m_nModuleId = -1;
    bool m_bVarTableStale = true;

    std::string m_strPathName;
    std::string m_strTitle;
    bool m_bModified = false;
    bool m_bReadOnly = false;
};
