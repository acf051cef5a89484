/*
 * Wraps the text engine with the work that must go with changes to an open file. Operate, undo and
 * redo stop the refresh timer, change the text, then set the modified mark and restart the timer;
 * its tick rebuilds the function, bookmark and breakpoint tables. Opening, saving and reloading
 * work on this file's record in the shared open-file table, held under its busy flag, and take
 * language and project membership from that record. A save writes atomically and puts the modified
 * mark back on failure. The document's path itself changes only in DoSave, OnOpenDocument and
 * OnNewDocument or through SetPathName.
 */
#include "editor/document/KivEditorDoc.h"

#include <algorithm>
#include <cstring>

#include "editor/engine/LineState.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"
#include "shared/PathHelpers.h"

using namespace kiv::editor;

namespace {
// The messages are kept as escaped GBK bytes, the encoding EditorDocHost takes, so the encoding of
// this source cannot change them. Where a path belongs in a message, the caller appends it.
const char kCannotOpen[] = "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE\xA3\xBA";
const char kCannotSave[] = "\xB2\xBB\xC4\xDC\xB1\xA3\xB4\xE6\xCE\xC4\xBC\xFE\xA3\xBA";
const char kNulBytes[] =
    "\xCE\xC4\xBC\xFE\xD6\xD0\xBA\xAC\xD3\xD0\xBF\xD5\xD7\xD6\xB7\xFB(NUL)\xA3\xAC\xBD\xAB\xD2\xD4"
    "\xD6\xBB\xB6\xC1\xB7\xBD\xCA\xBD\xB4\xF2\xBF\xAA\xA3\xBA";
const char kReloadQuestion[] =
    "\xCE\xC4\xBC\xFE\xD2\xD1\xB1\xBB\xC6\xE4\xCB\xFB\xB3\xCC\xD0\xF2\xD0\xDE\xB8\xC4\xA1\xA3"
    "\xCA\xC7\xB7\xF1\xD6\xD8\xD0\xC2\xD4\xD8\xC8\xEB\xB2\xA2\xB7\xC5\xC6\xFA\xCB\xF9\xD7"
    "\xF6\xB5\xC4\xD0\xDE\xB8\xC4\xA3\xBF";
const char kReadOnly[] =
    "\xB8\xC3\xCE\xC4\xBC\xFE\xD2\xD4\xD6\xBB\xB6\xC1\xB7\xBD\xCA\xBD\xB4\xF2\xBF\xAA\xA3\xAC"
    "\xB2\xBB\xC4\xDC\xB1\xA3\xB4\xE6\xA3\xBA";

// 文件中以下行超过行缓冲长度(2048字节)，编辑器只保留了每行的前2048字节，保存时超过的部分将被截除：
const char kLinesCut[] =
    "\xCE\xC4\xBC\xFE\xD6\xD0\xD2\xD4\xCF\xC2\xD0\xD0\xB3\xAC\xB9\xFD\xD0\xD0\xBB\xBA\xB3\xE5\xB3\xA4\xB6\xC8"
    "(2048\xD7\xD6\xBD\xDA)"
    "\xA3\xAC\xB1\xE0\xBC\xAD\xC6\xF7\xD6\xBB\xB1\xA3\xC1\xF4\xC1\xCB\xC3\xBF\xD0\xD0\xB5\xC4"
    "\xC7\xB0"
    "2048\xD7\xD6\xBD\xDA\xA3\xAC\xB1\xA3\xB4\xE6\xCA\xB1\xB3\xAC\xB9\xFD\xB5\xC4\xB2\xBF\xB7\xD6\xBD\xAB"
    "\xB1\xBB\xBD\xD8\xB3\xFD\xA3\xBA";
// 保存将截除以下行超过行缓冲长度(2048字节)的部分： ... 是否仍然保存？
const char kSaveCutsLines[] =
    "\xB1\xA3\xB4\xE6\xBD\xAB\xBD\xD8\xB3\xFD\xD2\xD4\xCF\xC2\xD0\xD0\xB3\xAC\xB9\xFD\xD0\xD0\xBB\xBA\xB3\xE5"
    "\xB3\xA4\xB6\xC8(2048\xD7\xD6\xBD\xDA)\xB5\xC4\xB2\xBF\xB7\xD6\xA3\xBA";
const char kSaveAnyway[] = "\xCA\xC7\xB7\xF1\xC8\xD4\xC8\xBB\xB1\xA3\xB4\xE6\xA3\xBF";
constexpr std::size_t kCutLinesNamed = 10;

// "第12行(100000字节)", one a line, the first few of them.
std::string CutLinesText(const std::vector<CEditBuffer::CutLine>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // With 12 cut lines, the entries for i = 0 to 9 are added and i = 10 returns with the
        // dots. With exactly 10 the loop ends first and no dots appear.
        if (i == kCutLinesNamed) return out + "\n...";
        out += "\n\xB5\xDA" + std::to_string(lines[i].line) + "\xD0\xD0(" + std::to_string(lines[i].length) +
               "\xD7\xD6\xBD\xDA)";
    }
    return out;
}

// Holds the open-document table's busy flag for a scope.
class BusyFlag {
  public:
    // The destructor gives the flag back on every way out of the scope, which the early returns in
    // opening and saving depend on. A copy would clear the flag twice, hence the deleted copy
    // operations.
    BusyFlag() { AcquireOpenFileBusy(); }
    ~BusyFlag() { ClearOpenFileBusy(); }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;
};

std::string Extension(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "v1.2/main" has no extension, while
    // "v1.2/main.c" gives ".c", dot included.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}
} // namespace

CKivEditorDoc::CKivEditorDoc(EditorDocHost* host) : m_pHost(host) {
    m_EditBuffer.SetLanguage(kLanguageOther);
    // A tab size of 0 or less from the options is raised to 1.
    m_EditBuffer.SetTabSize(std::max(GetOtherTabSize(), 1));
}

CKivEditorDoc::~CKivEditorDoc() {
    m_EditBuffer.m_bFuncFlag = false;
}

// ---------------------------------------------------------------- title and flags

void CKivEditorDoc::SetTitle(const std::string& title) {
    // The present title wins over the argument, which counts only while the title is empty.
    std::string t = m_strTitle.empty() ? title : m_strTitle;
    // Old marks are stripped before one is added, so repeated calls do not pile them up: "main.c
    // *" becomes "main.c" and then, if still modified, "main.c *" again.
    for (std::size_t p; (p = t.find(" *")) != std::string::npos;)
        t.erase(p, 2);
    if (m_bModified) t += " *";
    m_strTitle = t;
    if (m_pHost) m_pHost->TitleChanged(m_strTitle);
}

void CKivEditorDoc::SetModifiedFlag(bool modified) {
    // Changes the flag alone. ModifyFlagChanged is the call that also brings the title up to date.
    m_bModified = modified;
}

void CKivEditorDoc::SetPathName(const std::string& path) {
    m_strPathName = path;
}

void CKivEditorDoc::ModifyFlagChanged(bool flag) {
    if (flag) SetDocumentModified();
    // The flag must be set before SetTitle, which reads it to decide on the " *" mark.
    SetModifiedFlag(flag);
    SetTitle(m_strTitle);
}

void CKivEditorDoc::UpdateAllSizes(bool force) {
    // Without force, the views are told only when the number of the last line has changed since
    // the previous call.
    if (!force && m_EditBuffer.GetLastLine() == m_nMaxLine) return;
    m_nMaxLine = m_EditBuffer.GetLastLine();
    if (m_pHost) m_pHost->UpdateSizes();
}

void CKivEditorDoc::SendToPane(std::uint32_t hwnd, std::uintptr_t wParam, std::intptr_t lParam) {
    // A pane that has no window has handle 0, and the message is dropped.
    if (EditorHost* host = GetEditorHost(); host && hwnd)
        host->SendToWindow(hwnd, UM_UPDATE_VIEW, wParam, lParam);
}

// ---------------------------------------------------------------- timers

void CKivEditorDoc::SetTimer(int id) {
    if (!m_pHost) return;
    switch (id) {
    case kTimerAutoSave:
        // The option is in minutes: 5 gives 300000 milliseconds, and anything below 1 counts as 1.
        // It is read at each start, so a new interval applies from the next restart.
        if (GetEditorOption(EditorOption::AutoSave))
            m_pHost->SetTimer(
                id, static_cast<unsigned>(std::max(GetEditorOption(EditorOption::AutoSaveTime), 1)) * 60000u);
        break;
    case kTimerRefresh:
    case kTimerActivate:
        // One second. As each edit kills and restarts the refresh timer, a run of quick edits
        // leads to one refresh after the last of them.
        m_pHost->SetTimer(id, 1000);
        break;
    default:
        break;
    }
}

void CKivEditorDoc::KillTimer(int id) {
    if (!m_pHost) return;
    if (id == kTimerAutoSave && GetEditorOption(EditorOption::AutoSave)) m_pHost->KillTimer(id);
    if (id == kTimerRefresh) m_pHost->KillTimer(id);
}

void CKivEditorDoc::OnTimer(int id) {
    switch (id) {
    case kTimerAutoSave:
        AutoSave();
        break;
    case kTimerRefresh:
        RefreshDocumentOperate(m_strPathName);
        break;
    case kTimerActivate:
        RefreshDocumentActive(m_strPathName, true);
        break;
    default:
        break;
    }
}

void CKivEditorDoc::AutoSave() {
    if (!m_strPathName.empty()) {
        std::string text;
        // The autosave goes to a file beside the document, so neither the document's file nor the
        // modified mark changes. An untitled document has no place to write to and is skipped.
        if (m_EditBuffer.WriteAllLines(text)) kiv::WriteFileAtomic(m_strPathName + ".temp", text);
    }
    // The timer is one-shot, so it is started again even when nothing was written.
    SetTimer(kTimerAutoSave);
}

int CKivEditorDoc::RefreshMov(bool flag) {
    // The flag and the refresh timer move together: set and running, or cleared and stopped.
    m_EditBuffer.m_bFuncFlag = flag;
    if (flag)
        SetTimer(kTimerRefresh);
    else
        KillTimer(kTimerRefresh);
    return 1;
}

// ---------------------------------------------------------------- text operations

bool CKivEditorDoc::FinishEdit(bool ok, bool modified) {
    if (!ok) return false;
    // The caller chooses the mark: Operate passes true, while undo and redo pass the engine's own
    // answer, so stepping back to an unmodified state can remove the mark.
    ModifyFlagChanged(modified);
    UpdateAllSizes(false);
    m_EditBuffer.m_bFuncFlag = true;
    SetTimer(kTimerRefresh);
    return true;
}

bool CKivEditorDoc::Operate(int code, const char* text, int flag) {
    if (m_bReadOnly) return false;
    // The pending refresh is stopped before the text changes and started again by FinishEdit.
    m_EditBuffer.m_bFuncFlag = false;
    KillTimer(kTimerRefresh);
    return FinishEdit(m_EditBuffer.Operate(code, text, flag), true);
}

bool CKivEditorDoc::DoUndo() {
    m_EditBuffer.m_bFuncFlag = false;
    KillTimer(kTimerRefresh);
    // Undo runs in a statement of its own because C++ does not fix the order in which arguments
    // are evaluated, and IsModified must be asked after the undo.
    bool ok = m_EditBuffer.DoUndo();
    return FinishEdit(ok, m_EditBuffer.IsModified());
}

bool CKivEditorDoc::DoRedo() {
    m_EditBuffer.m_bFuncFlag = false;
    KillTimer(kTimerRefresh);
    bool ok = m_EditBuffer.DoRedo();
    return FinishEdit(ok, m_EditBuffer.IsModified());
}

bool CKivEditorDoc::DoFindRemarkAll() {
    // The order matters: a read-only document is refused before UpdateLine runs, and a failed
    // UpdateLine stops the operation before the search touches the text.
    if (m_bReadOnly || !m_EditBuffer.UpdateLine()) return false;
    if (!m_EditBuffer.DoFindRemarkAll()) return false;
    ModifyFlagChanged(true);
    UpdateAllSizes(false);
    return true;
}

bool CKivEditorDoc::DoReplace() {
    if (m_bReadOnly || !m_EditBuffer.UpdateLine() || !m_EditBuffer.DoReplace()) return false;
    ModifyFlagChanged(true);
    UpdateAllSizes(false);
    if (m_pHost) m_pHost->RefreshFindReplace();
    return true;
}

bool CKivEditorDoc::DoReplaceAll(bool selectionOnly) {
    if (m_bReadOnly || !m_EditBuffer.UpdateLine() || !m_EditBuffer.DoReplaceAll(selectionOnly)) return false;
    ModifyFlagChanged(true);
    UpdateAllSizes(false);
    if (m_pHost) m_pHost->RefreshFindReplace();
    return true;
}

// Common end of the three reformatting commands. It does nothing when the engine reports failure;
// otherwise it marks the document and renews the caret, since the text around it may have moved.
bool CKivEditorDoc::ReformatDone(bool ok) {
    if (!ok) return false;
    ModifyFlagChanged(true);
    UpdateAllSizes(false);
    if (m_pHost) m_pHost->RenewViewCaret();
    return true;
}

bool CKivEditorDoc::DoRemoveAsmMarkSpace() {
    if (m_bReadOnly || !m_EditBuffer.UpdateLine() || GetDocType() != kLanguageAsm) return false;
    return ReformatDone(m_EditBuffer.DoRemoveAsmMarkSpace());
}

bool CKivEditorDoc::DoPackAsm() {
    if (m_bReadOnly || !m_EditBuffer.UpdateLine() || GetDocType() != kLanguageAsm) return false;
    return ReformatDone(m_EditBuffer.DoPackAsm());
}

bool CKivEditorDoc::DoPackC() {
    if (m_bReadOnly || !m_EditBuffer.UpdateLine() || GetDocType() != kLanguageC) return false;
    return ReformatDone(m_EditBuffer.DoPackC());
}

bool CKivEditorDoc::ChangeWord(bool upper, bool keywordsOnly, bool wholeWord) {
    if (m_bReadOnly || !m_EditBuffer.UpdateLine()) return false;
    if (!m_EditBuffer.ChangeWord(upper, keywordsOnly, wholeWord)) return false;
    ModifyFlagChanged(true);
    UpdateAllSizes(false);
    return true;
}

bool CKivEditorDoc::GetText(CMemDump& dump, int line1, int col1, int line2, int col2, bool columnMode) {
    if (!m_EditBuffer.UpdateLine()) return false;
    return m_EditBuffer.GetText(dump, line1, col1, line2, col2, columnMode);
}

// ---------------------------------------------------------------- language and project

_OpenFileItem* CKivEditorDoc::GetOpenDocumentAttribute(const std::string& path) {
    _OpenFileItem* record = OpenDocumentTableOp(GetOpenFileTable(), path, kOpenFileTouch);
    if (!record) return nullptr;
    // Starts at the value that means "not in the project", so a missing host or a message without
    // an answer falls back to the extension. The reply is a local variable, so the message must be
    // handled before the call returns.
    std::uint32_t reply = 0xFFFF;
    if (EditorHost* host = GetEditorHost())
        host->SendToMainWindow(UM_GET_LANGUAGE_IN_SOURCE_GROUP, reinterpret_cast<WPARAM>(path.c_str()),
                               reinterpret_cast<LPARAM>(&reply));
    // Only the low 16 bits count, both in this test and as the language.
    if ((reply & 0xFFFF) == 0xFFFF) {
        record->nLanguage = GetLanugeBaseExt(path);
        record->bInProject = 0;
    } else {
        record->bInProject = 1;
        record->nLanguage = static_cast<std::int32_t>(reply & 0xFFFF);
    }
    // Applies to both sources of the language, so the record ends up with one of three values.
    if (record->nLanguage != kLanguageAsm && record->nLanguage != kLanguageC)
        record->nLanguage = kLanguageOther;
    return record;
}

int CKivEditorDoc::GetLanugeBaseExt(const std::string& path) {
    std::string ext = Extension(path);
    // The assembler list is asked first, so an extension found in both lists counts as assembler.
    if (IsExtensionInList(GetAsmExtendName(), ext)) return kLanguageAsm;
    if (IsExtensionInList(GetCExtendName(), ext)) return kLanguageC;
    return kLanguageOther;
}

void CKivEditorDoc::SetDocumentLanguageAndTabSize(int language) {
    if (language != kLanguageAsm && language != kLanguageC) language = kLanguageOther;
    // The language is set first, because SetDocumentTabSize picks the tab size by the buffer's
    // language.
    m_EditBuffer.SetLanguage(language);
    SetDocumentTabSize();
}

void CKivEditorDoc::SetDocumentTabSize() {
    int tab = GetDocType() == kLanguageAsm ? GetAsmTabSize()
              : GetDocType() == kLanguageC ? GetCTabSize()
                                           : GetOtherTabSize();
    m_EditBuffer.SetTabSize(std::max(tab, 1));
}

void CKivEditorDoc::SetRelativeFile(const std::string& path) {
    std::string result = path;
    std::string sys = GetProjectSysPath();
    // Trailing separators go first, or the cut below would remove only the separator.
    // "D:\work\demo\" becomes "D:\work\demo", and the cut then gives "D:\work": paths are shown
    // relative to the folder above the project's. A lone "/" is kept.
    while (sys.size() > 1 && (sys.back() == '/' || sys.back() == '\\'))
        sys.pop_back();
    if (!sys.empty()) {
        std::size_t cut = sys.find_last_of("/\\");
        std::string folder = cut == std::string::npos ? std::string() : sys.substr(0, cut);
        char rel[KIV_PATH_BUFFER] = {};
        // When no relative path can be made, the full path stays in use.
        if (!folder.empty() && PathRelativePathToEx(rel, path.c_str(), folder.c_str()) == 1) result = rel;
    }
    std::snprintf(m_szRelativeFile, sizeof m_szRelativeFile, "%s", result.c_str());
    // SetTitle prefers an existing title, so the old one is cleared to let the new path in.
    m_strTitle.clear();
    SetTitle(m_szRelativeFile);
}

// ---------------------------------------------------------------- open, save, close

bool CKivEditorDoc::OnNewDocument() {
    // The empty path is what marks a document as untitled for DoSave and AutoSave.
    m_strPathName.clear();
    m_bModified = false;
    return true;
}

bool CKivEditorDoc::OnOpenDocument(const std::string& path) {
    _OpenFileItem* record;
    {
        // The scope ends before the warnings at the bottom, so the flag is not held while the user
        // reads them.
        BusyFlag busy;
        record = GetOpenDocumentAttribute(path);
        if (record) {
            m_bInProject = record->bInProject;
            // Done before the load, so the engine already has the right language and tab size when
            // it reads the lines.
            SetDocumentLanguageAndTabSize(record->nLanguage);
        }
        // The whole file is read before anything is shown: a file that
        // cannot be read or does not fit never opens empty or partial.
        if (!record || !m_EditBuffer.LoadFileLines(path)) {
            // The record was touched for this attempt; left in the table, it would show the file
            // as open.
            if (record) OpenDocumentTableOp(GetOpenFileTable(), path, kOpenFileRemove);
            if (m_pHost) {
                int error = m_EditBuffer.GetLoadError();
                m_pHost->ShowError(error == 44003 ? std::string(EditorString(44003)) : kCannotOpen + path);
            }
            return false;
        }
        m_nMaxLine = m_EditBuffer.GetLastLine();
        m_strPathName = path;
        m_bModified = false;
        // A file with NUL bytes can be looked at, but Operate and OnSaveDocument refuse it.
        m_bReadOnly = m_EditBuffer.HasNulBytes();
        RefreshDocumentOpen(path);
    }
    if (m_bReadOnly && m_pHost) m_pHost->ShowWarning(kNulBytes + path);
    if (!m_EditBuffer.GetCutLines().empty() && m_pHost)
        m_pHost->ShowWarning(kLinesCut + path + CutLinesText(m_EditBuffer.GetCutLines()));
    return true;
}

int CKivEditorDoc::RefreshDocumentOpen(const std::string& path) {
    AddRecentFile(path);
    SetRelativeFile(path);
    LoadSourceBreakpoint(path);
    LoadBookMark(path);
    SetTimer(kTimerActivate);
    // Depends on m_bInProject, which the caller has set by now, and ends in SetBreakPointAll, so
    // it follows LoadSourceBreakpoint.
    LoadFormatData(path);
    if (m_pHost) m_pHost->InitViews(FindOpenFileItem(GetOpenFileTable(), path));
    SetTimer(kTimerAutoSave);
    return 1;
}

bool CKivEditorDoc::Serialize(std::string& out) const {
    return m_EditBuffer.WriteAllLines(out);
}

int CKivEditorDoc::SaveBakFile(const std::string& path) {
    if (!GetEditorOption(EditorOption::SaveBackUp)) return 1;
    std::string old;
    if (!kiv::ReadWholeFile(path, old)) return 1; // nothing saved before
    // Copies what is on disk, not the edited text, so it must run before the new text is written.
    // The result is ignored: a failed backup does not stop the save.
    kiv::WriteFileAtomic(kiv::ReplaceExtension(path, ".bak"), old);
    return 1;
}

bool CKivEditorDoc::OnSaveDocument(const std::string& path) {
    _OpenFileList* table = GetOpenFileTable();
    _OpenFileItem* own = m_strPathName.empty() ? nullptr : FindOpenFileItem(table, m_strPathName);
    _OpenFileItem* target = FindOpenFileItem(table, path);
    // A record for the target path is accepted only if it is this document's own. An untitled
    // document has none, so any record found there refuses the save.
    if (target && target != own) return false; // open in another editor
    if (m_bReadOnly) {
        if (m_pHost) m_pHost->ShowError(kReadOnly + path);
        return false;
    }
    // Lines cut when the file was read are written as they are kept: the
    // user agrees to that before the first such save.
    if (!m_EditBuffer.GetCutLines().empty() && m_pHost &&
        !m_pHost->AskQuestion(kSaveCutsLines + path + CutLinesText(m_EditBuffer.GetCutLines()) + "\n" +
                              kSaveAnyway))
        return false;
    const std::string oldPath = m_strPathName;
    // Decides three things below: whether a backup is made, how a failure is cleaned up and which
    // refresh follows. It is false for an untitled document.
    const bool sameFile = !oldPath.empty() && kiv::SamePath(oldPath, path);
    // Taken after the question above, so the flag is not held while the user decides.
    BusyFlag busy;
    // The record is dropped and made anew, so language and project membership are worked out
    // afresh for the target path.
    OpenDocumentTableOp(table, path, kOpenFileRemove);
    _OpenFileItem* record = GetOpenDocumentAttribute(path);
    if (!record) return false;
    // Remembered because the mark is removed before the write; the failure branch puts it back.
    const bool wasModified = m_bModified;
    ModifyFlagChanged(false);
    KillTimer(kTimerAutoSave);

    std::string text, error;
    bool written = m_EditBuffer.WriteAllLines(text);
    // The previous version goes to the backup before it is replaced.
    if (written && sameFile) SaveBakFile(path);
    written = written && kiv::WriteFileAtomic(path, text, &error);
    if (!written) {
        SetTimer(kTimerAutoSave);
        // Under a new name the record was made by this attempt: left behind,
        // it would refuse every later save to that path as open elsewhere.
        if (!sameFile)
            OpenDocumentTableOp(table, path, kOpenFileRemove);
        else if ((record = FindOpenFileItem(table, path)))
            record->bValid = 0;
        ModifyFlagChanged(wasModified);
        if (m_pHost) m_pHost->ShowError(kCannotSave + path + (error.empty() ? "" : "\n" + error));
        return false;
    }
    // The record was made anew above, so the time of the file just written has to be stored in it.
    if ((record = FindOpenFileItem(table, path))) record->ftLastWrite = GetFileLastWriteTime(path);
    // The file now holds the lines as the buffer keeps them, so later saves need not ask again.
    m_EditBuffer.ForgetCutLines();
    if (!sameFile)
        RefreshDocumentSaveAs(path, oldPath);
    else
        RefreshDocumentSave(path);
    if (GetEditorOption(EditorOption::ClearUndoAfterSave)) m_EditBuffer.RebuildFromFile(path);
    SetRelativeFile(path);
    SetTimer(kTimerAutoSave);
    return true;
}

int CKivEditorDoc::RefreshDocumentSave(const std::string& path) {
    if (GetEditorOption(EditorOption::TabCharacterDone)) {
        // Reads back the file just written, so this must not run before the write has succeeded.
        // The line count may differ afterwards, hence the size update.
        m_EditBuffer.RebuildFromFile(path);
        UpdateAllSizes(false);
        if (m_pHost) m_pHost->RenewViewCaret();
    }
    return 1;
}

int CKivEditorDoc::RefreshDocumentSaveAs(const std::string& newPath, const std::string& oldPath) {
    if (GetEditorOption(EditorOption::TabCharacterDone)) {
        m_EditBuffer.RebuildFromFile(newPath);
        UpdateAllSizes(false);
    }
    if (CBookMarkList* list = GetProjectBookMarkList(); list && !oldPath.empty()) {
        int oldIndex = FindBookMarkItemsIndex(oldPath);
        int newIndex = FindBookMarkItemsIndex(newPath);
        if (oldIndex >= 0) {
            // A list already stored under the new name gives way to this document's own. Deleting
            // shifts the indexes: with the old list at 3 and the new at 1, the old one is at 2
            // afterwards, so it is looked up again.
            if (newIndex >= 0 && newIndex != oldIndex) {
                list->DeleteAt(newIndex);
                oldIndex = FindBookMarkItemsIndex(oldPath);
            }
            list->GetAt(oldIndex)->m_strFileName = newPath;
        }
    }
    if (RefreshDocumentAttrChange(newPath) && m_pHost) m_pHost->RenewViewCaret();
    return 1;
}

bool CKivEditorDoc::DoSave(const std::string& path, bool replace) {
    // An empty path means "save in place" for a titled document when replace is true; otherwise
    // the user is asked.
    std::string target = path;
    if (!m_strPathName.empty()) {
        if (target.empty() && replace) target = m_strPathName;
        if (target.empty()) {
            if (!m_pHost) return false;
            target = m_pHost->AskSavePath(m_strTitle, "", replace);
            if (target.empty()) return false;
        }
        if (!OnSaveDocument(target)) return false;
        // With replace false the text is written to the target, but the document keeps its present
        // path.
        if (replace) SetPathName(target);
        return true;
    }
    if (target.empty()) {
        std::string proposed = m_strTitle;
        // Cuts the title down to a usable file name: "Text1 *" is proposed as "Text1".
        std::size_t cut = proposed.find_first_of(" #%;/\\");
        if (cut != std::string::npos) proposed.resize(cut);
        std::string folder;
        // The stored folder is read up to 256 bytes at most, so a field without a terminator is
        // not overrun.
        if (auto* work = static_cast<_WorkPath*>(GetSlot(SLOT_WORK_PATH)))
            folder.assign(work->szDialogDir[3], strnlen(work->szDialogDir[3], 256));
        if (!m_pHost) return false;
        target = m_pHost->AskSavePath(proposed, folder, replace);
        if (target.empty()) return false;
        if (auto* work = static_cast<_WorkPath*>(GetSlot(SLOT_WORK_PATH))) {
            char dir[KIV_PATH_BUFFER] = {};
            GetPathFilePath(dir, target.c_str());
            std::snprintf(work->szDialogDir[3], 256, "%s", dir);
        }
    }
    // A failed save leaves any existing file as it was (saves are atomic),
    // so nothing is deleted afterwards.
    if (!OnSaveDocument(target)) return false;
    // An untitled document takes the new path whatever replace says, but only after the save has
    // worked.
    SetPathName(target);
    return true;
}

void CKivEditorDoc::OnCloseDocument() {
    BusyFlag busy;
    RefreshDocumentClose(m_strPathName);
}

int CKivEditorDoc::RefreshDocumentClose(const std::string& path) {
    KillTimer(kTimerAutoSave);
    // Emptied before it is sent, so the function list pane is handed an empty table for the
    // closing file.
    m_EditBuffer.GetLabelTable().ReleaseAllItems();
    SendToPane(GetFuncListWnd(), reinterpret_cast<WPARAM>(path.c_str()),
               reinterpret_cast<LPARAM>(&m_EditBuffer.GetLabelTable()));
    // Bookmarks of a file outside the project go when it closes; those of a project file stay in
    // the list.
    if (!m_bInProject) {
        int index = FindBookMarkItemsIndex(path);
        if (index >= 0) GetProjectBookMarkList()->DeleteAt(index);
        SendToPane(GetBookMarkWnd(), 0, 0);
    }
    OpenDocumentTableOp(GetOpenFileTable(), path, kOpenFileRemove);
    SetBreakPointAll(false);
    return 1;
}

// ---------------------------------------------------------------- outside changes

bool CKivEditorDoc::CheckFileOutModify() {
    FetchParameterBlock();
    _OpenFileList* table = GetOpenFileTable();
    if (!table) return false;
    _OpenFileItem* record = FindOpenFileItem(table, m_strPathName);
    if (!record) return false;
    bool reload = false;
    {
        BusyFlag busy;
        // The first lookup was made without the busy flag, so the record is fetched again now that
        // the table is held.
        record = FindOpenFileItem(table, m_strPathName);
        if (record && record->bChangedOnDisk == 1) {
            // Unsaved edits are never replaced without asking.
            reload = !m_bModified || (m_pHost && m_pHost->AskQuestion(kReloadQuestion));
            if (reload) ReloadFile(m_strPathName);
        }
        // Looked up once more, since the question and the reload came in between. The time is
        // stored even if the user keeps the edits.
        if ((record = FindOpenFileItem(table, m_strPathName)))
            record->ftLastWrite = GetFileLastWriteTime(m_strPathName);
    }
    if (reload && m_pHost) m_pHost->RedrawViews();
    return reload;
}

bool CKivEditorDoc::ReloadFile(const std::string& path) {
    m_EditBuffer.ReloadFile(path);
    // The new content may have gained or lost NUL bytes, so the read-only state is worked out
    // again.
    m_bReadOnly = m_EditBuffer.HasNulBytes();
    RefreshDocumentReload(path);
    ModifyFlagChanged(false);
    // Forced, because the new text can differ while having the same number of lines.
    UpdateAllSizes(true);
    return true;
}

int CKivEditorDoc::RefreshDocumentReload(const std::string& path) {
    // The reload replaced the lines, so their breakpoints and bookmarks are loaded again.
    LoadSourceBreakpoint(path);
    LoadBookMark(path);
    if (RefreshDocumentAttrChange(path) && m_pHost) m_pHost->RenewViewCaret();
    return 1;
}

// Brings the document in line with its record. Returns 1 only when project membership changed; a
// missing record, a failed analysis or a change of language alone gives 0, so callers then leave
// the caret as it is.
int CKivEditorDoc::RefreshDocumentAttrChange(const std::string& path) {
    _OpenFileItem* record = FindOpenFileItem(GetOpenFileTable(), path);
    if (!record) return 0;
    // A new language changes how every line is read, so all lines are analysed again before the
    // function table is rebuilt and sent.
    if (record->nLanguage != GetDocType()) {
        SetDocumentLanguageAndTabSize(record->nLanguage);
        if (!m_EditBuffer.ReanalyseAllLines()) return 0;
        m_EditBuffer.m_bFuncFlag = true;
        ProduceVarTable(path, true);
    }
    if (record->bInProject == m_bInProject) return 0;
    m_bInProject = record->bInProject;
    if (m_bInProject) {
        // On joining the project, breakpoints come before the code marks, as when opening.
        // m_bInProject is already set, without which LoadFormatData would return at once.
        LoadSourceBreakpoint(path);
        LoadFormatData(path);
    } else {
        m_EditBuffer.ClearMarks(1);
        int index = FindBreakPointItemsIndex(path);
        // A file that left the project has no place in its breakpoint list; -1 means it had no
        // entry.
        if (index >= 0) GetProjectBreakPointList()->DeleteAt(index);
    }
    SendToPane(GetBookMarkWnd(), 0, 0);
    SendToPane(GetBreakPointWnd(), 0, 0);
    return 1;
}

// ---------------------------------------------------------------- refreshes

int CKivEditorDoc::RefreshDocumentActive(const std::string& path, bool fromTimer) {
    EditorHost* host = GetEditorHost();
    if (fromTimer) {
        // Rebuilt without sending, because the message below hands over the same table. A direct
        // activation skips the rebuild and sends a different message.
        if (m_bVarTableStale) ProduceVarTable(path, false);
        if (host && GetFuncListWnd())
            host->SendToWindow(GetFuncListWnd(), UM_UPDATE_VIEW, reinterpret_cast<WPARAM>(path.c_str()),
                               reinterpret_cast<LPARAM>(&m_EditBuffer.GetLabelTable()));
    } else if (!path.empty() && host && GetFuncListWnd()) {
        host->SendToWindow(GetFuncListWnd(), UM_FUNC_LIST_FILE, reinterpret_cast<WPARAM>(path.c_str()),
                           reinterpret_cast<LPARAM>(&m_EditBuffer.GetLabelTable()));
    }
    return 1;
}

int CKivEditorDoc::RefreshDocumentOperate(const std::string& path) {
    // Runs when the refresh timer fires, so the three tables follow the text after a pause in
    // editing, not at each keystroke.
    ProduceVarTable(path, true);
    ProduceBookMarkTable(path);
    ProduceBreakPointTable(path);
    return 1;
}
