// Compiling, building and cleaning the project, publishing the debug table
// and the debug-information queries answered by the Symparse library.
#include <cstring>

#include "abi/Messages.h"
#include "outside/symparse/Symparse.h"
#include "platform/core/Gbk.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/MessageBus.h"
#include "platform/core/WindowTypes.h"
#include "project/CalcExpress.h"
#include "project/ProjectCtrl.h"
#include "project/ProjectCtrlMessages.h"
#include "shared/HostHelpers.h"

namespace {

// Compiling, building and conversion go through m_KeilProjectCtrl, while each debug query loads a
// helper library for a single call and frees it again. Translate and Build mark the project busy
// for the length of the work and put the earlier state back. Convert takes ownership of the debug
// table and lends the same pointer to the global debug state, so both places have to be cleared
// together; CleanSymscope does that when source debugging ends. The variable queries read the
// controller's own table and give 0 while there is none, whereas the Symparse queries are handed
// the global data block.
constexpr char kSymparse[] = "Symparse.dll";
constexpr char kSymscope[] = "Symscope.dll";

void UpdateBreakPointPane() {
    GLOBALDATA* g = CustomGetGlobalData();
    if (g && g->pPaneTable) SendMessage(g->pPaneTable->hBreakPointWnd, UM_UPDATE_VIEW, 1, 0);
}

// Loads a library of the program folder by name for one call and frees it
// afterwards; a missing library or export shows 52060 with its name.
class ScopedLibrary {
  public:
    // Keeps the pointer, not a copy of the name, so the text has to outlive the object; the
    // constants above do.
    explicit ScopedLibrary(const char* name) : name_(name), module_(kiv::LoadModule(name)) {}
    ~ScopedLibrary() {
        if (module_) kiv::FreeModule(module_);
    }
    // A copy would free the same module handle a second time in its destructor.
    ScopedLibrary(const ScopedLibrary&) = delete;
    ScopedLibrary& operator=(const ScopedLibrary&) = delete;

    // A library that failed to load and an export that is absent end in the same message;
    // reported_ limits it to one per object, however many lookups fail.
    template <class Fn> Fn Find(const char* exportName) {
        Fn fn = module_ ? kiv::FindExportAs<Fn>(module_, exportName) : nullptr;
        if (!fn && !reported_) {
            reported_ = true;
            ProjectCtrlError(KIVPRJ_MSG_LIBRARY_MISSING, name_);
        }
        return fn;
    }
    kiv::ModuleHandle handle() const { return module_; }

  private:
    const char* name_;
    kiv::ModuleHandle module_;
    bool reported_ = false;
};

// Calls an export of Symparse with the parameter block first; fail is the
// result when the library or the export is missing.
template <class Fn, class R, class... Args> R CallSymparse(const char* name, R fail, Args... args) {
    // Declared before the call guard, so the guard is destroyed first and the library is freed
    // last. The arguments are taken by value, which is why callers pass the addresses of their
    // outputs.
    ScopedLibrary lib(kSymparse);
    Fn fn = lib.Find<Fn>(name);
    if (!fn) return fail;
    kiv::ModuleCall call(lib.handle());
    if (!call.ok()) return fail;
    return fn(CustomGetGlobalData(), args...);
}

} // namespace

// Gives 0 for an empty path, a declined question, a file outside the source group or a project
// that stays busy. A file the project lacks is offered for adding first and compiled only if it
// got in.
int CProjectCtrl::Translate(const char* path, HWND notify) {
    if (!path || !*path) return 0;
    int group = 0;
    if (IsFileInProject(path, group) < 0) {
        if (ProjectCtrlQuestion(KIVPRJ_MSG_NOT_IN_PROJECT, path) != IDOK) return 0;
        std::vector<std::string> one{path};
        // 0xA1 carries group number 1 in its low half. The false leaves the remembered dialog
        // folder alone, since no dialog chose this file.
        AddFiles(0xA1, &one, false);
        RefreshProjectFiles();
        // The addition may have been refused (a file of that name is already
        // in the project): never compile a file the project does not hold.
        if (!IsFileInSourceGroup(path)) return 0;
    } else if (!IsFileInSourceGroup(path)) {
        ProjectCtrlError(KIVPRJ_MSG_NOT_SOURCE, path);
        return 0;
    }
    UpdateBreakPointPane();
    if (!WaitForNotBusy()) return 0;
    // Read after the wait has succeeded, so the value restored below is the state at that moment
    // and not one from before the wait.
    const unsigned char before = m_nProjectState;
    m_nProjectState = kStateBusy;
    const int result = GetProjectFormat() == 0 ? m_KeilProjectCtrl.Translate(path, notify) : 0;
    m_nProjectState = before;
    return result;
}

// m_nUserCommands holds the answer: 0 not asked yet, 1 agreed, -1 refused. A command counts only
// when its check flag is set and its text is not empty. Without one the result is true but nothing
// is stored, so the question still comes up if a command is added later.
bool CProjectCtrl::AllowUserCommands() {
    if (m_nUserCommands != 0) return m_nUserCommands > 0;
    CKeilOutPutCtrl* out = GetKeilProjectItem()->GetOutPutCtrl();
    const bool any = out && ((out->OutPutBeforExeCheck && !out->OutPutBeforExe.empty()) ||
                             (out->OutPutAfterExeCheck && !out->OutPutAfterExe.empty()));
    if (!any) return true;
    m_nUserCommands = ProjectCtrlQuestion(KIVPRJ_MSG_RUN_COMMANDS, GetProjectFile()) == IDOK ? 1 : -1;
    return m_nUserCommands > 0;
}

int CProjectCtrl::Build(int rebuild, HWND notify) {
    UpdateBreakPointPane();
    if (!WaitForNotBusy()) return 0;
    // Asked before the state turns busy, so the question is not shown in the middle of a marked
    // build.
    const bool commands = AllowUserCommands();
    const unsigned char before = m_nProjectState;
    m_nProjectState = kStateBusy;
    int result = 0;
    if (GetProjectFormat() == 0) {
        CKeilOutPutCtrl* out = GetKeilProjectItem()->GetOutPutCtrl();
        // After a refusal both flags are zeroed for this one build and then put back, so the
        // project's settings stay as the user left them.
        const std::int32_t beforeCheck = out->OutPutBeforExeCheck;
        const std::int32_t afterCheck = out->OutPutAfterExeCheck;
        if (!commands) out->OutPutBeforExeCheck = out->OutPutAfterExeCheck = 0;
        result = m_KeilProjectCtrl.Build(rebuild, notify);
        out->OutPutBeforExeCheck = beforeCheck;
        out->OutPutAfterExeCheck = afterCheck;
    }
    m_nProjectState = before;
    return result;
}

// Format 1 counts as success with nothing done; other formats except 0 give 0.
int CProjectCtrl::Clean() {
    const int format = GetProjectFormat();
    if (format == 0) return m_KeilProjectCtrl.Clean();
    return format == 1 ? 1 : 0;
}

int CProjectCtrl::CheckSrcFileGroup() {
    return GetProjectFormat() == 0 ? m_KeilProjectCtrl.CheckSrcFileGroup() : 0;
}

std::string CProjectCtrl::GetOutPutName() {
    return GetProjectFormat() == 0 ? GetKeilProjectItem()->GetProjectOmfFile() : std::string();
}

int CProjectCtrl::Convert(const char* omfFile) {
    GLOBALDATA* g = CustomGetGlobalData();
    // The shared pointer is cleared only if it is this controller's table; a different one
    // published there stays. The old table goes before the format is looked at, so a failed
    // conversion leaves no table rather than an outdated one.
    _DebugState* state = g ? g->pDebugState : nullptr;
    // No module may ever see a released image.
    if (state && m_pDebugTable && state->pDebugTable == m_pDebugTable) {
        state->pDebugTable = nullptr;
        state->nDebugTableSize = 0;
    }
    delete[] m_pDebugTable;
    m_pDebugTable = nullptr;
    m_nDebugTableSize = 0;

    const int format = GetProjectFormat();
    if (format == 1) return 1;
    if (format != 0) return 0;
    // The images are written whatever the conversion gives; their result
    // is reported in the message pane by the facade.
    m_KeilProjectCtrl.ProduceKeilOutPutFile(omfFile);
    unsigned char* table = nullptr;
    const unsigned long size = m_KeilProjectCtrl.Convert(omfFile, table);
    // A table that came back with size 0 is still owned here and has to be freed; delete[] accepts
    // null for the other case.
    if (size == 0 || !table) {
        delete[] table;
        return 0;
    }
    m_pDebugTable = table;
    m_nDebugTableSize = size;
    g = CustomGetGlobalData();
    if (g && g->pDebugState) {
        g->pDebugState->pDebugTable = m_pDebugTable;
        g->pDebugState->nDebugTableSize = static_cast<std::uint32_t>(m_nDebugTableSize);
    }
    return 1;
}

void CProjectCtrl::CleanSymscope() {
    GLOBALDATA* g = CustomGetGlobalData();
    if (!g || !g->pDebugState) return;
    g->pDebugState->bSourceDebug = 0;
    // Withdrawn before the memory is released, and the refresh is sent last, so the views redraw
    // with no table published.
    g->pDebugState->pDebugTable = nullptr;
    g->pDebugState->nDebugTableSize = 0;
    delete[] m_pDebugTable;
    m_pDebugTable = nullptr;
    m_nDebugTableSize = 0;
    SendMessage(GetMainFrameWindow(), UM_EDIT_REFRESH_VIEW, 0, 0);
}

// The limit 256 is passed along whatever the caller's buffer really holds, so fileOut needs at
// least 256 bytes.
int CProjectCtrl::GetSrcFile(unsigned char bank, unsigned long address, char* fileOut,
                             unsigned long& lineOut) {
    using Fn = int (*)(GLOBALDATA*, unsigned char, unsigned long, char*, unsigned long, unsigned long*);
    if (!fileOut) return 0;
    return CallSymparse<Fn>("GetSrcFile", 0, bank, address, fileOut, 256ul, &lineOut);
}

// When the library or the export cannot be used, the result is 0 and both outputs keep what the
// caller had in them.
int CProjectCtrl::GetSrcAddr(const char* file, unsigned long line, unsigned char& bankOut,
                             unsigned long& addressOut) {
    using Fn = int (*)(GLOBALDATA*, const char*, unsigned long, unsigned char*, unsigned long*);
    return CallSymparse<Fn>("GetSrcAddr", 0, file, line, &bankOut, &addressOut);
}

int CProjectCtrl::GetSrcLine(const char* file, unsigned char bank, unsigned long address,
                             unsigned long& lineOut) {
    using Fn = int (*)(GLOBALDATA*, const char*, unsigned char, unsigned long, unsigned long*);
    return CallSymparse<Fn>("GetSrcLine", 0, file, bank, address, &lineOut);
}

int CProjectCtrl::GetCodeListCount() {
    using Fn = int (*)(GLOBALDATA*);
    return CallSymparse<Fn>("GetCodeListCount", 0);
}

// The pointers point into the published table and stay valid while it is.
const unsigned char* CProjectCtrl::GetCodeList(int index) {
    using Fn = const unsigned char* (*)(GLOBALDATA*, int, int);
    // The cast fixes the template's result type; a bare nullptr would be deduced as nullptr_t,
    // which cannot take the pointer the export returns.
    return CallSymparse<Fn>("GetCodeList", static_cast<const unsigned char*>(nullptr), index, 0);
}

const unsigned char* CProjectCtrl::GetLineAddrList(int index) {
    using Fn = const unsigned char* (*)(GLOBALDATA*, int);
    return CallSymparse<Fn>("GetLineAddrList", static_cast<const unsigned char*>(nullptr), index);
}

// The export returns nothing, so 1 says that it was called, not that it showed something.
int CProjectCtrl::ShowVariableList() {
    if (!m_pDebugTable) return 0;
    ScopedLibrary lib(kSymscope);
    using Fn = void (*)(GLOBALDATA*);
    Fn fn = lib.Find<Fn>("AAA");
    if (!fn) return 0;
    kiv::ModuleCall call(lib.handle());
    if (!call.ok()) return 0;
    fn(CustomGetGlobalData());
    return 1;
}

// On success the caller owns the block and releases it with delete[]; on 0 records is left
// untouched.
int CProjectCtrl::GetVariableDump(int filter, unsigned char*& records) {
    if (!m_pDebugTable) return 0;
    ScopedLibrary lib(kSymscope);
    using CountFn = int (*)(const unsigned char*, unsigned long, int);
    using InfoFn = int (*)(const unsigned char*, unsigned long, int, int, unsigned char*);
    CountFn count = lib.Find<CountFn>("GetVariable_Count");
    InfoFn info = count ? lib.Find<InfoFn>("GetVariable_Info") : nullptr;
    if (!count || !info) return 0;
    kiv::ModuleCall call(lib.handle());
    if (!call.ok()) return 0;
    const int n = count(m_pDebugTable, m_nDebugTableSize, filter);
    if (n <= 0) return 0;
    constexpr int kRecord = 76;
    // The count is widened before the multiplication, and the trailing () zeroes the block, so
    // bytes the export does not fill read as 0.
    auto* block = new unsigned char[static_cast<std::size_t>(n) * kRecord]();
    // The export counts from 1, the block from 0: with n = 5 the block has 380 bytes and record 3
    // starts at (3 - 1) * 76 = 152.
    for (int i = 1; i <= n; ++i)
        info(m_pDebugTable, m_nDebugTableSize, filter, i, block + (i - 1) * kRecord);
    records = block;
    return n;
}

void CProjectCtrl::CalcExpress(WPARAM wParam, LPARAM lParam) {
    if (GetProjectFormat() != 0) return;
    CCalcExpress calc(CustomGetGlobalData());
    // wParam is an operation code or the address of an expression text: it
    // travels at full pointer width.
    calc.Dispatch(wParam, lParam);
}
