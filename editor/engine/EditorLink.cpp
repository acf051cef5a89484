/*
 * Gives the editor its view of the parameter block shared with the main program, and carries its
 * requests to the main window and the emulator driver. A host has to be installed before the block
 * can be fetched by message; a block can also be set directly. Accessors then look their slot up
 * at the time of the call and fall back to a default when it is missing. History, recent-file,
 * open-file and word counts are clamped before they index anything. The open-file functions do not
 * take the busy flag themselves, so callers needing exclusion hold it around the whole sequence.
 */
#include "editor/engine/EditorLink.h"
#include "abi/DriverExports.h"
#include "editor/marks/MarkLists.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace kiv::editor {

namespace {
// Neither pointer is owned here: nothing in these functions frees the host or the block, so both
// must stay valid while installed.
EditorHost* g_host = nullptr;
GLOBALDATA* g_block = nullptr;

// The cast is unchecked, so the slot number and T have to be changed together; a wrong pair would
// read another buffer's bytes as T.
template <class T> T* SlotAs(int slot) {
    return static_cast<T*>(GetSlot(slot));
}

using kiv::FieldText;

// Texts go into the block's fixed fields cut on a character boundary.
void CopyText(char* dst, std::size_t size, std::string_view src) {
    kiv::GbkCopyToField(dst, size, src);
}

// Puts the text at index 0 and shifts the rest down by one. At most 31 entries are kept, so with a
// count of 32 the oldest drops out and the count is 32 again; with 3, three move and it becomes 4.
// Equal texts are not merged: a caller wanting no duplicates removes the old entry first.
void AddHistory(std::int32_t& count, char (*entries)[256], std::string_view text) {
    int kept = std::clamp<int>(count, 0, kHistorySize - 1);
    std::memmove(entries[1], entries[0], static_cast<std::size_t>(kept) * 256);
    CopyText(entries[0], 256, text);
    count = kept + 1;
}

// Closes the gap by moving the later entries up. With 5 entries and index 1, three entries move,
// the old last place is zeroed and the count becomes 4. An index outside the clamped count changes
// nothing.
void RemoveHistory(std::int32_t& count, char (*entries)[256], int index) {
    int n = std::clamp<int>(count, 0, kHistorySize);
    if (index < 0 || index >= n) return;
    std::memmove(entries[index], entries[index + 1], static_cast<std::size_t>(n - index - 1) * 256);
    std::memset(entries[n - 1], 0, 256);
    count = n - 1;
}

// Takes a pointer to member so that one null check serves the int32 fields of the system state.
// The result points into the shared block, so a write through it is seen by the main program at
// once.
std::int32_t* SystemField(std::int32_t _SystemState::*field) {
    auto* s = SlotAs<_SystemState>(SLOT_SYSTEM_STATE);
    return s ? &(s->*field) : nullptr;
}
} // namespace

void SetEditorHost(EditorHost* host) {
    g_host = host;
}
EditorHost* GetEditorHost() {
    return g_host;
}

void FetchParameterBlock() {
    // The message carries the address of g_block itself, and the receiver writes the block pointer
    // there. Without a host the pointer held so far stays in place.
    if (g_host) g_host->SendToMainWindow(UM_GET_GLOBALDATA, 0, reinterpret_cast<LPARAM>(&g_block));
}

void GetParameterBlock() {
    FetchParameterBlock();
    // Zeroing the counts is enough to empty the histories: the old texts stay in the buffers, but
    // the getters refuse an index at or above the count.
    if (auto* lists = SlotAs<_ListTable>(SLOT_LIST_TABLE)) {
        lists->nFindText = 0;
        lists->nReplaceText = 0;
    }
}

GLOBALDATA* GetGlobalData() {
    return g_block;
}
void SetGlobalData(GLOBALDATA* block) {
    g_block = block;
}
void* GetSlot(int slot) {
    return g_block ? g_block->Slot(slot) : nullptr;
}

// The enum value is a byte offset into the slot, not an index. The field is copied out with memcpy
// because the slot is handled as raw bytes, which avoids any alignment or aliasing demand.
int GetEditorOption(EditorOption field) {
    auto* opt = static_cast<unsigned char*>(GetSlot(SLOT_EDITOR_OPTION));
    if (!opt) return 0;
    std::int32_t v;
    std::memcpy(&v, opt + static_cast<int>(field), sizeof v);
    // A stored 0 is answered as 1 and a stored nonzero value as 0.
    return field == EditorOption::HomeKeyAction ? !v : v;
}

void SetEditorOption(EditorOption field, int value) {
    auto* opt = static_cast<unsigned char*>(GetSlot(SLOT_EDITOR_OPTION));
    if (!opt) return;
    std::int32_t v = value;
    std::memcpy(opt + static_cast<int>(field), &v, sizeof v);
}

std::string GetAsmExtendName() {
    auto* g = SlotAs<_GeneralOption>(SLOT_GENERAL_OPTION);
    return g ? FieldText(g->AsmExtendName, sizeof g->AsmExtendName) : std::string();
}
std::string GetCExtendName() {
    auto* g = SlotAs<_GeneralOption>(SLOT_GENERAL_OPTION);
    return g ? FieldText(g->CExtendName, sizeof g->CExtendName) : std::string();
}
int GetAsmTabSize() {
    auto* g = SlotAs<_GeneralOption>(SLOT_GENERAL_OPTION);
    return g ? g->AsmTabSize : 0;
}
int GetCTabSize() {
    auto* g = SlotAs<_GeneralOption>(SLOT_GENERAL_OPTION);
    return g ? g->CTabSize : 0;
}
int GetOtherTabSize() {
    auto* g = SlotAs<_GeneralOption>(SLOT_GENERAL_OPTION);
    return g ? g->TabSize : 0;
}

int GetShowListMember() {
    auto* d = SlotAs<_DebugOption>(SLOT_DEBUG_OPTION);
    return d ? d->ShowListMember : 1;
}
int GetShowListMemberStye() {
    auto* d = SlotAs<_DebugOption>(SLOT_DEBUG_OPTION);
    // The style also depends on the general options: if that slot is missing the default 2 is
    // answered, even when the debug options are there.
    return (d && GetSlot(SLOT_GENERAL_OPTION)) ? d->ShowListMemberStye : 2;
}
int GetShowListMemberSelect() {
    auto* d = SlotAs<_DebugOption>(SLOT_DEBUG_OPTION);
    return d ? d->ShowListMemberSelect : 1;
}
int GetHitTimeMs() {
    auto* d = SlotAs<_DebugOption>(SLOT_DEBUG_OPTION);
    // The field counts seconds, so 3 gives 3000, the same as the default.
    return d ? d->HitTime * 1000 : 3000;
}
int GetListMemberTimeMs() {
    auto* d = SlotAs<_DebugOption>(SLOT_DEBUG_OPTION);
    // The field counts tenths of a second, so 5 gives 500 ms; the default equals a field of 1.
    return d ? d->ListMemberTime * 100 : 100;
}

bool GetSourceDebug() {
    auto* d = SlotAs<_DebugState>(SLOT_DEBUG_STATE);
    return d && d->bSourceDebug != 0;
}
const unsigned char* GetDebugTable() {
    auto* d = SlotAs<_DebugState>(SLOT_DEBUG_STATE);
    return d ? d->pDebugTable : nullptr;
}

std::size_t GetDebugTableSize() {
    auto* d = SlotAs<_DebugState>(SLOT_DEBUG_STATE);
    // The size is 0 whenever the table pointer is null, whatever the size field holds, so a loop
    // bounded by it never touches a null table.
    return d && d->pDebugTable ? d->nDebugTableSize : 0;
}

void SetDocumentModified() {
    if (auto* f = SystemField(&_SystemState::bDocumentModified)) *f = 1;
}
void SetOverwrite(int value) {
    if (auto* f = SystemField(&_SystemState::bOverwrite)) *f = value;
}
std::uint32_t GetDriverModule() {
    auto* s = SlotAs<_SystemState>(SLOT_SYSTEM_STATE);
    return s ? s->hDriver : 0;
}
int GetPcBank() {
    auto* f = SystemField(&_SystemState::nPcBank);
    // 0 also stands for a missing block, so a caller cannot tell that case from a real bank 0.
    return f ? *f : 0;
}
int GetPcAddress() {
    auto* f = SystemField(&_SystemState::nPcAddress);
    return f ? *f : 0;
}

void SetCaretStatus(int line, int column, int bank, int address) {
    auto* s = SlotAs<_SystemState>(SLOT_SYSTEM_STATE);
    if (!s) return;
    s->nCaretLine = line;
    s->nCaretColumn = column;
    char text[300];
    // The address form is chosen when either value differs from -1. The bank only takes part in
    // this choice and is not printed; address 0x1A2B appears as 1A2B and 0x5 as 0005.
    if (bank != -1 || address != -1)
        std::snprintf(text, sizeof text, "\xB5\xD8\xD6\xB7 %04X,\xD0\xD0 %d,\xC1\xD0 %d", address, line,
                      column);
    else
        std::snprintf(text, sizeof text, "\xD0\xD0 %d,\xC1\xD0 %d", line, column);
    // The local text is formatted first and cut to the block's field here, so a long status cannot
    // end in half a two-byte character.
    CopyText(s->szCaretStatus, sizeof s->szCaretStatus, text);
}

std::string GetCaretStatus() {
    auto* s = SlotAs<_SystemState>(SLOT_SYSTEM_STATE);
    return s ? FieldText(s->szCaretStatus, sizeof s->szCaretStatus) : std::string();
}

void ClearStopRequest() {
    SetStopRequest(false);
}

// The flag is a plain int32 in the shared block; the atomic_ref here and in SetStopRequest lets
// one thread raise it while another polls. A missing block counts as no request.
bool GetStopRequest() {
    auto* f = SystemField(&_SystemState::bStopRequest);
    return f && std::atomic_ref<std::int32_t>(*f).load() != 0;
}

void SetStopRequest(bool value) {
    if (auto* f = SystemField(&_SystemState::bStopRequest))
        std::atomic_ref<std::int32_t>(*f).store(value ? 1 : 0);
}

// Meant to be called repeatedly from a long loop: each call handles at most one message. Esc is
// stored in the flag, so later calls go on answering 1 until ClearStopRequest; a flag left over
// from an earlier run would end the next loop at once.
int PollStopRequest() {
    if (g_host) {
        switch (g_host->PumpOneMessage()) {
        case PumpResult::Escape:
            SetStopRequest(true);
            return 1;
        case PumpResult::Close:
            // The flag is not set here, so this 1 holds for this call only and the loop has to act
            // on it straight away.
            return 1; // the window closes after the loop has ended
        default:
            break;
        }
    }
    return GetStopRequest() ? 1 : 0;
}

// Hands out a pointer into the block, not a copy, so the table must not be used after the block is
// gone. Counts are held to 0..256; a missing list table gives null entries with count 0.
WordTable GetWordTable(WordTableKind kind) {
    auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE);
    if (!l) return {};
    switch (kind) {
    case WordTableKind::C:
        return {l->szCKeyword[0], std::clamp<int>(l->nCKeyword, 0, 256)};
    case WordTableKind::Assembler:
        return {l->szAsmKeyword[0], std::clamp<int>(l->nAsmKeyword, 0, 256)};
    case WordTableKind::Preprocessor:
        return {l->szPreKeyword[0], std::clamp<int>(l->nPreKeyword, 0, 256)};
    }
    return {};
}

void AddFindHistory(std::string_view text) {
    if (auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE)) AddHistory(l->nFindText, l->szFindText, text);
}
void RemoveFindHistory(int index) {
    if (auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE)) RemoveHistory(l->nFindText, l->szFindText, index);
}
void AddReplaceHistory(std::string_view text) {
    if (auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE)) AddHistory(l->nReplaceText, l->szReplaceText, text);
}
void RemoveReplaceHistory(int index) {
    if (auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE))
        RemoveHistory(l->nReplaceText, l->szReplaceText, index);
}
int GetFindHistoryCount() {
    auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE);
    return l ? std::clamp<int>(l->nFindText, 0, kHistorySize) : 0;
}
// Index 0 is the newest text. An index out of range gives an empty string, so callers check the
// count when that difference matters.
std::string GetFindHistory(int index) {
    auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE);
    if (!l || index < 0 || index >= GetFindHistoryCount()) return {};
    return FieldText(l->szFindText[index], 256);
}
int GetReplaceHistoryCount() {
    auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE);
    return l ? std::clamp<int>(l->nReplaceText, 0, kHistorySize) : 0;
}
std::string GetReplaceHistory(int index) {
    auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE);
    if (!l || index < 0 || index >= GetReplaceHistoryCount()) return {};
    return FieldText(l->szReplaceText[index], 256);
}

// Moves a known path to the front or inserts a new one. If the path is found at index 3, entries 0
// to 2 shift down over the old copy and the count stays. If it is new and the list holds 10, nine
// entries shift, the last is lost and the count stays 10. The front entry takes the spelling given
// now, even if only the case differs.
void AddRecentFile(std::string_view path) {
    auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE);
    if (!l) return;
    int count = std::clamp<int>(l->nRecentFile, 0, kRecentFileCount);
    int found = -1;
    for (int i = 0; i < count; ++i)
        if (kiv::GbkEqualNoCase(FieldText(l->szRecentFile[i], 256), path)) {
            found = i;
            break;
        }
    int moved = found >= 0 ? found : std::min(count, kRecentFileCount - 1);
    std::memmove(l->szRecentFile[1], l->szRecentFile[0], static_cast<std::size_t>(moved) * 256);
    CopyText(l->szRecentFile[0], 256, path);
    l->nRecentFile = found >= 0 ? count : std::min(count + 1, kRecentFileCount);
}
int GetRecentFileCount() {
    auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE);
    return l ? std::clamp<int>(l->nRecentFile, 0, kRecentFileCount) : 0;
}
std::string GetRecentFile(int index) {
    auto* l = SlotAs<_ListTable>(SLOT_LIST_TABLE);
    if (!l || index < 0 || index >= GetRecentFileCount()) return {};
    return FieldText(l->szRecentFile[index], 256);
}

_OpenFileList* GetOpenFileTable() {
    return SlotAs<_OpenFileList>(SLOT_OPEN_FILE_LIST);
}

// A linear search that ignores case. The index is good only until the next move or removal, which
// shifts the records behind it.
int FindOpenFileIndex(_OpenFileList* table, std::string_view path) {
    if (!table) return -1;
    int count = std::clamp<int>(table->nCount, 0, kOpenFileCapacity);
    for (int i = 0; i < count; ++i)
        if (kiv::GbkEqualNoCase(FieldText(table->Items[i].szPath, 256), path)) return i;
    return -1;
}

// The pointer refers to a place in the table, not to a particular file: after a move to the end or
// a removal another record may lie there.
_OpenFileItem* FindOpenFileItem(_OpenFileList* table, std::string_view path) {
    int i = FindOpenFileIndex(table, path);
    return i < 0 ? nullptr : &table->Items[i];
}

// Carries out one operation on the record of a path. Order matters in the table, since touching or
// moving a record puts it last. Remove answers null even when it succeeds, so its result says
// nothing about whether the path was there.
_OpenFileItem* OpenDocumentTableOp(_OpenFileList* table, std::string_view path, int op) {
    if (!table) return nullptr;
    int count = std::clamp<int>(table->nCount, 0, kOpenFileCapacity);
    int i = FindOpenFileIndex(table, path);
    auto moveToEnd = [&](int index) {
        // The record is copied out first because the memmove overwrites its place. With 5 records
        // and index 1, records 2 to 4 move up to 1 to 3 and the copy goes to 4.
        _OpenFileItem item = table->Items[index];
        std::memmove(&table->Items[index], &table->Items[index + 1],
                     static_cast<std::size_t>(count - index - 1) * sizeof(_OpenFileItem));
        table->Items[count - 1] = item;
        return &table->Items[count - 1];
    };
    switch (op) {
    case kOpenFileTouch:
        if (i < 0) {
            if (count >= kOpenFileCapacity) return nullptr;
            InitOpenFileItem(&table->Items[count], path);
            table->nCount = count + 1;
            return &table->Items[count];
        } else {
            _OpenFileItem* r = moveToEnd(i);
            r->bValid = 1;
            // The time is read again on each touch, so the record then reflects the file as it is
            // on disk now.
            r->ftLastWrite = GetFileLastWriteTime(FieldText(r->szPath, 256));
            return r;
        }
    case kOpenFileGet:
        return i < 0 ? nullptr : &table->Items[i];
    case kOpenFileMoveToEnd:
        return i < 0 ? nullptr : moveToEnd(i);
    case kOpenFileRemove:
        if (i >= 0) {
            std::memmove(&table->Items[i], &table->Items[i + 1],
                         static_cast<std::size_t>(count - i - 1) * sizeof(_OpenFileItem));
            // Clears the place left over at the end, which would otherwise still hold a second
            // copy of the last record.
            std::memset(&table->Items[count - 1], 0, sizeof(_OpenFileItem));
            table->nCount = count - 1;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

void InitOpenFileItem(_OpenFileItem* record, std::string_view path) {
    // Zeroing first gives a reused place no remains of an earlier record in the fields not set
    // below.
    std::memset(record, 0, sizeof *record);
    CopyText(record->szPath, sizeof record->szPath, path);
    record->ftLastWrite = GetFileLastWriteTime(path);
    record->bValid = 1;
}

FILETIME GetFileLastWriteTime(std::string_view path) {
    FILETIME ft{0, 0};
    struct stat st;
    if (kiv::SysStat(std::string(path), &st) != 0) return ft;
    // 100 ns intervals between 1601-01-01 and 1970-01-01.
    constexpr std::uint64_t kEpochDelta = 116444736000000000ull;
    // Seconds become 10,000,000 units each and nanoseconds are divided by 100: 1 s and 500 ns
    // after 1970 adds 10,000,005 to the delta.
    std::uint64_t t = kEpochDelta + static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
                      static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
    ft.dwLowDateTime = static_cast<std::uint32_t>(t);
    ft.dwHighDateTime = static_cast<std::uint32_t>(t >> 32);
    return ft;
}

int GetOpenFileBusy() {
    auto* t = GetOpenFileTable();
    return t ? std::atomic_ref<std::int32_t>(t->nBusy).load() : 0;
}
bool SetOpenFileBusy() {
    auto* t = GetOpenFileTable();
    // A missing table counts as taken; answering false would leave AcquireOpenFileBusy spinning
    // forever.
    if (!t) return true;
    std::int32_t expected = 0;
    return std::atomic_ref<std::int32_t>(t->nBusy).compare_exchange_strong(expected, 9);
}
// Clears the flag without checking who took it, so only the holder may call this.
void ClearOpenFileBusy() {
    if (auto* t = GetOpenFileTable()) std::atomic_ref<std::int32_t>(t->nBusy).store(0);
}
// The flag does not count nested takes: a thread that already holds it would wait here for itself
// without end.
void AcquireOpenFileBusy() {
    while (!SetOpenFileBusy())
        std::this_thread::yield();
}

bool IsExtensionInList(std::string_view list, std::string_view extension) {
    if (extension.empty()) return false;
    std::string l = kiv::GbkUpperAscii(list), e = kiv::GbkUpperAscii(extension);
    // A hit counts only if the list ends after it or a character other than a letter or digit
    // follows. Looking for ".c" in ".cpp;.c", the hit at 0 is followed by P and passed over, and
    // the one at 5 ends the list and matches. Both sides are upper-cased beforehand, so case does
    // not matter.
    for (std::size_t pos = l.find(e); pos != std::string::npos; pos = l.find(e, pos + 1)) {
        std::size_t after = pos + e.size();
        if (after >= l.size()) return true;
        unsigned char c = static_cast<unsigned char>(l[after]);
        bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) return true;
    }
    return false;
}

std::string GetProjectSysPath() {
    char buffer[256] = {};
    if (g_host) g_host->SendToMainWindow(UM_GET_PROJECT_SYS_PATH, reinterpret_cast<WPARAM>(buffer), 0);
    // The buffer starts zeroed, so no answer gives an empty path; the forced last zero makes the
    // conversion to a string stop inside the buffer.
    buffer[255] = '\0';
    return buffer;
}

bool GetBreakPointFilePath(std::string& out) {
    out = kiv::ProjectSideFilePath(GetProjectSysPath(), ".bpf");
    return !out.empty();
}

// The function type must match the driver's export exactly, as the cast from void* hides any
// difference. The call runs inside CallExport, which keeps the module loaded meanwhile, so the
// address must not be kept for later.
int QueryDriverBreakPoint(int bank, int address) {
    std::uint32_t module = GetDriverModule();
    if (!module || !g_host) return 0;
    using Fn = std::int32_t (*)(GLOBALDATA*, std::int32_t, std::int32_t);
    return g_host->CallExport(module, kGetBreakPoint,
                              [&](void* fn) { return reinterpret_cast<Fn>(fn)(g_block, bank, address); });
}

int CallDriverSetBreakPoint(int bank, int address, int mode) {
    std::uint32_t module = GetDriverModule();
    if (!module || !g_host) return 0;
    using Fn = std::int32_t (*)(GLOBALDATA*, std::int32_t, std::int32_t, std::int32_t);
    return g_host->CallExport(module, kSetBreakPoint, [&](void* fn) {
        return reinterpret_cast<Fn>(fn)(g_block, bank, address, mode);
    });
}

std::uint32_t GetBookMarkWnd() {
    auto* p = SlotAs<_PaneTable>(SLOT_PANE_TABLE);
    return p ? p->hBookMarkWnd : 0;
}
std::uint32_t GetBreakPointWnd() {
    auto* p = SlotAs<_PaneTable>(SLOT_PANE_TABLE);
    return p ? p->hBreakPointWnd : 0;
}
std::uint32_t GetFuncListWnd() {
    auto* p = SlotAs<_PaneTable>(SLOT_PANE_TABLE);
    return p ? p->hFuncListWnd : 0;
}
CBookMarkList* GetProjectBookMarkList() {
    auto* p = SlotAs<_PaneTable>(SLOT_PANE_TABLE);
    return p ? p->pBookMarkList : nullptr;
}
CBreakPointList* GetProjectBreakPointList() {
    auto* p = SlotAs<_PaneTable>(SLOT_PANE_TABLE);
    return p ? p->pBreakPointList : nullptr;
}

// Null entries in the list are skipped but still counted, so the result is a true list index for
// GetAt.
int FindBookMarkItemsIndex(std::string_view path) {
    CBookMarkList* list = GetProjectBookMarkList();
    if (!list) return -1;
    for (int i = 0; i < list->GetSize(); ++i)
        if (list->GetAt(i) && kiv::SamePath(list->GetAt(i)->m_strFileName, path)) return i;
    return -1;
}
CBookMarkItems* FindBookMarkItems(std::string_view path) {
    int i = FindBookMarkItemsIndex(path);
    // The list is not checked again, because an index of 0 or more already shows that it exists.
    return i < 0 ? nullptr : GetProjectBookMarkList()->GetAt(i);
}
int FindBreakPointItemsIndex(std::string_view path) {
    CBreakPointList* list = GetProjectBreakPointList();
    if (!list) return -1;
    for (int i = 0; i < list->GetSize(); ++i)
        if (list->GetAt(i) && kiv::SamePath(list->GetAt(i)->m_strFileName, path)) return i;
    return -1;
}
CBreakPointItems* FindBreakPointItems(std::string_view path) {
    int i = FindBreakPointItemsIndex(path);
    return i < 0 ? nullptr : GetProjectBreakPointList()->GetAt(i);
}

// Texts are written as GBK bytes, independent of the source file's encoding. They are literals, so
// the pointer stays valid after the call. When editing, note that a hex escape swallows any hex
// digits that follow it; split the literal there.
const char* EditorString(int id) {
    switch (id) {
    case 44001:
        return "\xBF\xD5\xBC\xE4\xD2\xD1\xC2\xFA\xA3\xAC\xCA\xCD\xB7\xC5\xCE\xB4\xB1\xBB\xCA\xB9\xD3\xC3\xB5"
               "\xC4"
               "\xBF\xD5\xBC\xE4\xA3\xAC\xC1\xED\xCB\xF9\xD3\xD0\xB5\xC4Undo\xB2\xD9\xD7\xF7\xB6\xBC\xBD\xAB"
               "\xCA"
               "\xCD\xB7\xC5";
    case 44002:
        return "\xD0\xD0\xCC\xAB\xB3\xA4\xA3\xAC\xCF\xB5\xCD\xB3\xBD\xAB\xB8\xF9\xBE\xDD\xC4\xFA\xB5\xC4\xC9"
               "\xE8"
               "\xD6\xC3\xD7\xD4\xB6\xAF\xBB\xBB\xD0\xD0\xBB\xF2\xD5\xDF\xC8\xA5\xB5\xF4\xA3\xA1";
    // LoadFileLines stores this same number in m_nLoadError for a file that exceeds the limits, so
    // the two must stay in step.
    case 44003:
        return "\xCE\xC4\xBC\xFE\xCC\xAB\xB4\xF3\xA3\xAC\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xA3\xA1";
    case 44004:
        return "\xB2\xE9\xB5\xBD\xD7\xEE\xBA\xF3\xD0\xD0\xC1\xCB\xA1\xA3";
    case 44005:
        return "\xB2\xE9\xB5\xBD\xCA\xD7\xD0\xD0\xC1\xCB ";
    case 44006: // the go-to kinds: line, bookmark, definition, breakpoint, address
        return "\xD0\xD0";
    case 44007:
        return "\xCA\xE9\xC7\xA9";
    case 44008:
        return "\xB6\xA8\xD2\xE5";
    case 44009:
        return "\xB6\xCF\xB5\xE3";
    case 44010:
        return "\xB5\xD8\xD6\xB7";
    default:
        return "";
    }
}

// An unknown id sends an empty text, not a null pointer.
void SendStatusText(int id) {
    if (g_host) g_host->SendToMainWindow(UM_SET_STATUS_TEXT, 1, reinterpret_cast<LPARAM>(EditorString(id)));
}

} // namespace kiv::editor
