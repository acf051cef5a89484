#pragma once
// The editor library's link to the main program's parameter block and main
// window. The block is a table of slot pointers to buffers whose fields sit
// at fixed byte offsets; every accessor reads through the module pointer at
// the time of the call. Window messages, the message pump and module export
// look-ups go through the EditorHost that the program (or a test) installs.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "abi/GlobalData.h"
#include "abi/Messages.h"

class CBookMarkItems;
class CBreakPointItems;

namespace kiv::editor {

// What PumpOneMessage found waiting.
enum class PumpResult { Idle, Dispatched, Escape, Close };

class EditorHost {
  public:
    virtual ~EditorHost() = default;
    // Stands in for SendMessage to the application's main window.
    virtual std::intptr_t SendToMainWindow(std::uint32_t msg, std::uintptr_t wParam,
                                           std::intptr_t lParam) = 0;
    // SendMessage to another window (the panes) by handle; 0 when it is gone.
    virtual std::intptr_t SendToWindow(std::uint32_t hwnd, std::uint32_t msg, std::uintptr_t wParam,
                                       std::intptr_t lParam) = 0;
    // Removes one waiting message. Input other than an Esc key-down is not
    // taken; an Esc key-down and a close request are reported and not
    // dispatched; everything else is dispatched.
    virtual PumpResult PumpOneMessage() = 0;
    // An export of a loaded module, null when the module or export is missing.
    virtual void* FindModuleExport(std::uint32_t module, const char* name) = 0;
    // Calls an export through call(address) while the module is held loaded;
    // 0 without calling when the module or the export is missing.
    virtual std::int32_t CallExport(std::uint32_t module, const char* name,
                                    const std::function<std::int32_t(void*)>& call) {
        void* fn = FindModuleExport(module, name);
        return fn ? call(fn) : 0;
    }
};

void SetEditorHost(EditorHost* host);
EditorHost* GetEditorHost();

// Fetches the block from the main window and empties both histories; done
// at every construction of a text engine.
void GetParameterBlock();
// Fetches the block afresh only; the histories stay as they are.
void FetchParameterBlock();
GLOBALDATA* GetGlobalData();
// Installs a block directly (tests, and hosts without a main window).
void SetGlobalData(GLOBALDATA* block);
// The buffer of a slot; null when the block or the slot is missing.
void* GetSlot(int slot);

// Integer fields of the editor options (byte offsets in the slot).
enum class EditorOption : int {
    AutoIndent = 8,
    FullEdit = 12,
    HomeKeyAction = 276,
    KeepLineEndPos = 280,
    CutLineSelect = 292,
    CopyLineSelect = 296,
    EnableDrag = 300,
    KeepSelectBlock = 304,
    MatchWithSelectText = 308,
    SearchAround = 312,
    SearchCloseWindow = 316,
    AfterFindCursPos = 320,
    ReplacePosAtFirstMacth = 324,
    ReplaceQuestion = 328,
    AfterPastCursPos = 332,
    MaxEditLine = 336,
    LineTooLong = 340,
    AutoSymbolMatch = 344,
    AutoQuotationMatch = 348,
    SmartTab = 352,
    UseTabCharacter = 356,
    BreackDisplay = 364,
    SaveBackUp = 368,
    ClearUndoAfterSave = 372,
    AutoRTrim = 376,
    AutoSave = 380,
    AutoSaveTime = 384,
    TabCharacterDone = 388,
};
// 0 when the block is missing. HomeKeyAction answers the field's negation.
int GetEditorOption(EditorOption field);
void SetEditorOption(EditorOption field, int value);

// General options: extension lists and tab sizes.
std::string GetAsmExtendName();
std::string GetCExtendName();
int GetAsmTabSize();
int GetCTabSize();
int GetOtherTabSize();

// Debug options, with their defaults when the block or slot is missing.
int GetShowListMember();
int GetShowListMemberStye();
int GetShowListMemberSelect();
int GetHitTimeMs();
int GetListMemberTimeMs();

// Debug state.
bool GetSourceDebug();
const unsigned char* GetDebugTable();
std::size_t GetDebugTableSize();

// System state.
void SetDocumentModified();
void SetOverwrite(int value);
std::uint32_t GetDriverModule();
int GetPcBank();
int GetPcAddress();
void SetCaretStatus(int line, int column, int bank, int address);
std::string GetCaretStatus();
void ClearStopRequest();
bool GetStopRequest();
void SetStopRequest(bool value);
// Takes one waiting message: an Esc key-down sets the stop request.
// Answers the stop request, or 1 when the window is asked to close (the
// loop ends first; the host closes the window afterwards).
int PollStopRequest();
// The view may always change the document.
inline bool IsDocCanModify() {
    return true;
}

// Word tables of the list table: a count and 16-byte sorted entries.
struct WordTable {
    const char* entries = nullptr;
    int count = 0;
};
enum class WordTableKind { C, Assembler, Preprocessor };
WordTable GetWordTable(WordTableKind kind);

// Find and replace histories (32 entries, most recent first) and recent files.
constexpr int kHistorySize = 32;
constexpr int kRecentFileCount = 10;
void AddFindHistory(std::string_view text);
void RemoveFindHistory(int index);
void AddReplaceHistory(std::string_view text);
void RemoveReplaceHistory(int index);
int GetFindHistoryCount();
std::string GetFindHistory(int index);
int GetReplaceHistoryCount();
std::string GetReplaceHistory(int index);
void AddRecentFile(std::string_view path);
int GetRecentFileCount();
std::string GetRecentFile(int index);

constexpr int kOpenFileCapacity = 512;
_OpenFileList* GetOpenFileTable();
int FindOpenFileIndex(_OpenFileList* table, std::string_view path);
_OpenFileItem* FindOpenFileItem(_OpenFileList* table, std::string_view path);
enum OpenFileOp : int { kOpenFileTouch = 0, kOpenFileGet = 1, kOpenFileMoveToEnd = 2, kOpenFileRemove = 3 };
// Touch refuses (null) a new record when the table is full.
_OpenFileItem* OpenDocumentTableOp(_OpenFileList* table, std::string_view path, int op);
void InitOpenFileItem(_OpenFileItem* record, std::string_view path);
// The file's modification time as a FILETIME (100 ns since 1601); zero
// when the file cannot be examined.
FILETIME GetFileLastWriteTime(std::string_view path);

int GetOpenFileBusy();
// One atomic step: takes the flag (9) when it is 0.
bool SetOpenFileBusy();
void ClearOpenFileBusy();
// Waits until the flag is 0 and takes it.
void AcquireOpenFileBusy();

bool IsExtensionInList(std::string_view list, std::string_view extension);

// The project's breakpoint file: <system folder>/<project folder name>.bpf.
bool GetBreakPointFilePath(std::string& out);
// The project's system folder; empty when no project is open.
std::string GetProjectSysPath();

// The emulator driver's breakpoint state of a code address (0 when the
// driver or its export is missing).
int QueryDriverBreakPoint(int bank, int address);
// The driver's SetBreakPoint export; 0 when missing.
int CallDriverSetBreakPoint(int bank, int address, int mode);

// Pane windows and the project's bookmark and breakpoint lists.
std::uint32_t GetBookMarkWnd();
std::uint32_t GetBreakPointWnd();
std::uint32_t GetFuncListWnd();
CBookMarkList* GetProjectBookMarkList();
CBreakPointList* GetProjectBreakPointList();
CBookMarkItems* FindBookMarkItems(std::string_view path);
CBreakPointItems* FindBreakPointItems(std::string_view path);
int FindBookMarkItemsIndex(std::string_view path);
int FindBreakPointItemsIndex(std::string_view path);

// The editor's string table (GBK texts).
const char* EditorString(int id);
// Sends a string of the table to the main window's status bar.
void SendStatusText(int id);

// Fixed values.
constexpr int kAsmCommentColumn = 60;
constexpr int kCaretEdgeLines = 3;

} // namespace kiv::editor
