/*
 * Loads plug-in modules and calls their exports by name, handing most of them the shared parameter
 * block. Calls end in CallFound, which counts those into the emulator driver in depth_, logs them
 * and runs postponed actions once the count is back at 0. AllocateBlock has to come first, because
 * module handles, driver names and tables live in the block's buffers. A driver session then runs
 * from LoadEmulatorDriver to UnloadEmulatorDriver; TakeNewDriver switches the configured name
 * between sessions, and FreeBlock comes last.
 */
#include "shell/PluginHost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "abi/DriverExports.h"
#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"
#include "platform/core/UserInteraction.h"

namespace {

// One fixed name in the user's store, so staging another driver replaces the copy before it.
constexpr const char* kStagedDriver = "KivDriver.so";

// A looked-up export is a bare address without a type. The cast at each call has to match the
// parameters the export really takes, or the call is undefined behaviour.
typedef int (*PFN_Block)(GLOBALDATA*);
typedef int (*PFN_BlockPointer)(GLOBALDATA*, void*);
typedef int (*PFN_BlockInt)(GLOBALDATA*, int);
typedef int (*PFN_NoArgs)();
typedef void (*PFN_CallSetupdesk)(GLOBALDATA*, int);

void UnloadModule(HMODULE module) {
    kiv::FreeModule(module);
}

// Copies src to dst through a temporary file in dst's folder and a rename,
// so a failed copy never leaves a damaged dst. False when the folder cannot
// be written or the copy failed (dst then unchanged).
bool CopyThroughTemporary(const std::string& src, const std::string& dst) {
    const std::string folder = kiv::FolderOf(dst);
    // The temporary file sits beside dst because a rename cannot cross file systems.
    std::string name = kiv::JoinPath(folder, ".KivDriver.XXXXXX");
    const int out = kiv::SysMkstemp(name);
    if (out < 0) return false;
    const int in = kiv::SysOpen(src, O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so the loop goes on from done until the whole
        // chunk is out.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    if (in >= 0) ::close(in);
    // The call stands left of "&& ok" here and at the close below, so both run even after a failed
    // copy. A close error counts as a failure too, since a write error can surface that late.
    ok = ::fchmod(out, 0755) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (ok) ok = kiv::SysRename(name, dst) == 0;
    if (!ok) kiv::SysUnlink(name);
    return ok;
}

} // namespace

// The cut moves back to the start of the character that holds byte max. With two two-byte
// characters and max 3, byte 3 is the second half of the second character, so 2 bytes remain.
std::string CutGbkText(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    return std::string(text.substr(0, kiv::GbkCharStart(text, max)));
}

bool CopyWholeText(char* field, std::size_t size, std::string_view text) {
    if (!field || size == 0) return false;
    // Equal lengths are refused as well, because the terminator needs a byte: a field of 8 takes
    // at most 7 characters.
    if (text.size() >= size) {
        field[0] = 0;
        return false;
    }
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = 0;
    return true;
}

// ".." is refused anywhere in the name, so "a..so" fails too, not just a step to the parent
// folder.
bool IsPlainDriverName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// Counts a driver call for the length of a scope, so depth_ also falls again when the call leaves
// by an exception. Calls into other modules pass counted as false and leave depth_ alone.
class CPluginHost::DepthGuard {
  public:
    DepthGuard(CPluginHost& host, bool counted) : host_(host), counted_(counted) {
        if (counted_) ++host_.depth_;
    }
    ~DepthGuard() {
        if (counted_) --host_.depth_;
    }

  private:
    CPluginHost& host_;
    bool counted_;
};

CPluginHost::CPluginHost() = default;

CPluginHost::~CPluginHost() {
    FreeBlock();
}

bool CPluginHost::AllocateBlock() {
    if (IsAllocated()) return true;
    return kiv::AllocateSharedBuffers(block_) == 1;
}

void CPluginHost::FreeBlock() {
    if (!IsAllocated()) return;
    // Both handles are kept inside the block, so these modules must go before the buffers do. This
    // drops the driver without calling kDriveFree; that call belongs to UnloadEmulatorDriver.
    if (State().hDriver) FreeDriverModule();
    UnloadSymparse();
    kiv::FreeSharedBuffers(block_, &UnloadModule);
}

int CPluginHost::CallCounted(HMODULE module, const char* exportName, const std::function<int(void*)>& call) {
    if (!module || !exportName) return 0;
    return CallFound(module, exportName, kiv::FindExport(module, exportName), call);
}

int CPluginHost::ReadState() {
    if (!IsAllocated()) return 0;
    const HMODULE driver = State().hDriver;
    if (!driver) return 0;
    // The handle is the cache key: a newly loaded driver brings a new lookup. A null result is
    // kept as well, so a driver without this export is not searched again at every poll.
    if (readState_.module != driver) readState_ = {driver, kiv::FindExport(driver, kRead_State)};
    return CallFound(driver, kRead_State, readState_.fn,
                     [this](void* fn) { return reinterpret_cast<PFN_Block>(fn)(&block_); });
}

int CPluginHost::CallFound(HMODULE module, const char* exportName, void* fn,
                           const std::function<int(void*)>& call) {
    if (!fn) return 0;
    // Decided before the call, because the driver code may change State() while it runs.
    const bool driver = IsAllocated() && module == State().hDriver;
    int result = 0;
    {
        kiv::ModuleCall running(module);
        if (!running.ok()) return 0;
        // Logged before the call, so nested driver calls appear after the one that caused them.
        // The slots form a ring: with 64 of them, the 65th call overwrites slot 0.
        if (driver) log_[logged_++ % kCallLogSize].assign(exportName);
        DepthGuard depth(*this, driver);
        result = call(fn);
    }
    // The scope above has ended, so the count no longer includes this call. A nested call comes
    // back here at depth 1 or more and leaves the queue alone; the outermost one finds 0 and runs
    // it.
    if (driver && depth_ == 0 && !deferred_.empty()) {
        // The queue is moved out first, since an action may call the driver or postpone something
        // again, which would otherwise change the vector during the loop.
        auto actions = std::move(deferred_);
        deferred_.clear();
        for (auto& action : actions)
            action();
    }
    return result;
}

std::vector<std::string> CPluginHost::CallLog() const {
    std::vector<std::string> calls;
    // Starts at the oldest entry still held. After 65 calls i runs from 1 to 64, which reads slots
    // 1 to 63 and then slot 0.
    for (std::size_t i = logged_ > kCallLogSize ? logged_ - kCallLogSize : 0; i < logged_; ++i)
        calls.push_back(log_[i % kCallLogSize]);
    return calls;
}

int CPluginHost::CallModuleExport(HMODULE module, const char* exportName) {
    return CallCounted(module, exportName,
                       [this](void* fn) { return reinterpret_cast<PFN_Block>(fn)(&block_); });
}

int CPluginHost::CallModuleExport(HMODULE module, const char* exportName, void* argument) {
    return CallCounted(module, exportName,
                       [&](void* fn) { return reinterpret_cast<PFN_BlockPointer>(fn)(&block_, argument); });
}

int CPluginHost::CallModuleExportInt(HMODULE module, const char* exportName, int argument) {
    return CallCounted(module, exportName,
                       [&](void* fn) { return reinterpret_cast<PFN_BlockInt>(fn)(&block_, argument); });
}

int CPluginHost::CallModuleExportNoBlock(HMODULE module, const char* exportName) {
    return CallCounted(module, exportName, [](void* fn) { return reinterpret_cast<PFN_NoArgs>(fn)(); });
}

int CPluginHost::CallPluginExport(const char* file, const char* exportName) {
    const HMODULE module = kiv::LoadModule(file);
    if (!module) {
        // State() dereferences the block, so the owner window is asked for only when the block
        // exists.
        kiv::ErrorMessage1(57669, file, IsAllocated() ? State().hMainWnd : 0);
        return 0;
    }
    const int result = CallModuleExport(module, exportName);
    kiv::FreeModule(module);
    return result;
}

void CPluginHost::OpenDriverManager(int mode) {
    const HMODULE module = kiv::LoadModule("Setupdesk.dll");
    if (!module) return;
    CallCounted(module, "CallSetupdesk", [&](void* fn) {
        reinterpret_cast<PFN_CallSetupdesk>(fn)(&block_, mode);
        // CallSetupdesk returns nothing; the 0 just satisfies the common call type.
        return 0;
    });
    kiv::FreeModule(module);
}

int CPluginHost::CallDriverExport(const char* exportName, _DriverCallBlock* block) {
    // Cleared before any check that could skip the call, so without a driver the caller finds no
    // valid flags left from an earlier request.
    if (block && block->pValid) std::memset(block->pValid, 0, block->nCount);
    if (!IsAllocated()) return 0;
    return CallModuleExport(State().hDriver, exportName, block);
}

std::string CPluginHost::StageDriverFile() {
    // The field may lack a terminator, so the length is bounded by its size.
    const std::string name(State().szDriverFile, strnlen(State().szDriverFile, sizeof State().szDriverFile));
    if (!IsPlainDriverName(name)) return {};
    const std::string store = kiv::UserStoreDir();
    const std::string target = kiv::JoinPath(store, kStagedDriver);
    // A driver the driver manager installed for this user comes before one
    // of the same name shipped in the program folder.
    auto source = kiv::FindInstalledDriverFile(name);
    if (!source) source = kiv::FindFixedFile(kiv::ProgramDir(), name);
    if (!source) {
        // Without a source the earlier staged copy goes too, so a previous driver cannot stand in
        // for the missing one.
        kiv::SysUnlink(target);
        return {};
    }
    if (kiv::SamePath(*source, target)) return target;
    // A store that cannot be written keeps its old copy: load the configured
    // file itself.
    return kiv::MakeFolders(store) && CopyThroughTemporary(*source, target) ? target : *source;
}

// An empty szDriverFile is a session without driver and shows no message. The failures below share
// one flag, so the user sees a single message however many steps went wrong.
void CPluginHost::LoadEmulatorDriver() {
    _SystemState& s = State();
    bool failed = false;
    if (s.szDriverFile[0] && !s.hDriver) {
        const std::string path = StageDriverFile();
        if (!path.empty()) s.hDriver = kiv::LoadModuleFromPath(path);
        failed = s.hDriver == 0;
    }
    std::free(block_.pDriverBuffer->pWorkBuffer);
    block_.pDriverBuffer->pWorkBuffer = nullptr;

    long size = s.hDriver ? CallModuleExportNoBlock(s.hDriver, kDriveBufferSize) : 0;
    // The size comes from the driver. A result of -1 or one above kMaxPluginBuffer drops the
    // driver and goes on with size 0.
    if (size < 0 || size > kMaxPluginBuffer) {
        FreeDriverModule();
        size = 0;
        failed = true;
    }
    // At least one byte is requested, so pWorkBuffer is not null even when there is no driver or
    // it reports 0.
    void* buffer = std::calloc(1, size_t(size > 0 ? size : 1));
    if (!buffer) {
        FreeDriverModule();
        buffer = std::calloc(1, 1);
        failed = true;
    }
    block_.pDriverBuffer->pWorkBuffer = buffer;
    if (failed) kiv::ErrorMessage1(42037, s.szDriverFile, s.hMainWnd);
    // Last, because the driver may use its work buffer from this call on.
    if (s.hDriver) CallDriver(kDriveInit);
}

void CPluginHost::FreeDriverModule() {
    _SystemState& s = State();
    if (!s.hDriver) return;
    kiv::FreeModule(s.hDriver);
    s.hDriver = 0;
}

void CPluginHost::UnloadEmulatorDriver() {
    if (!IsAllocated()) return;
    if (depth_ > 0) {
        // Unloading now would remove code that is still on the stack. The queued action calls this
        // method again and then finds depth 0.
        WhenNoDriverCall([this] { UnloadEmulatorDriver(); });
        return;
    }
    // The driver gets this call while its work buffer and its code still exist; the buffer goes
    // next, the module last.
    if (State().hDriver) CallDriver(kDriveFree);
    std::free(block_.pDriverBuffer->pWorkBuffer);
    block_.pDriverBuffer->pWorkBuffer = nullptr;
    FreeDriverModule();
}

// Loads nothing itself: the new name takes effect at the next LoadEmulatorDriver.
void CPluginHost::TakeNewDriver() {
    if (State().hDriver) UnloadEmulatorDriver();
    _SystemState& s = State();
    const std::string next(s.szNewDriverFile, strnlen(s.szNewDriverFile, sizeof s.szNewDriverFile));
    // The field sizes match, so only an unterminated field can fail to fit.
    CopyWholeText(s.szDriverFile, sizeof s.szDriverFile, next);
    _DebugWindowTable& t = *block_.pDebugWindowTable;
    std::free(t.pMemoryItems);
    std::free(t.pDisasmItems);
    std::free(t.pStatusItems);
    // Resetting the whole table clears the counts along with the pointers, so no count outlives
    // its array.
    t = _DebugWindowTable{};
}

// Each call asks for the size again and, on success, installs a zeroed map. Size 0 gives a null
// map with nBufferSize 0. The old map is freed only once its replacement exists, so a failed
// allocation leaves pointer and size matching.
void CPluginHost::LoadBreakpointLibrary() {
    _BreakPointBuffer& b = *block_.pBreakPointBuffer;
    if (!b.hBreakPointModule) b.hBreakPointModule = kiv::LoadModule("Haltlist.dll");
    if (!b.hBreakPointModule) return;
    const long size = CallModuleExport(b.hBreakPointModule, "GetBreakPointSize");
    if (size < 0 || size > kMaxPluginBuffer) return; // an implausible size keeps the old map
    std::uint8_t* map = size ? static_cast<std::uint8_t*>(std::calloc(1, size_t(size))) : nullptr;
    if (size && !map) return;
    std::free(b.pBreakPointMap);
    b.pBreakPointMap = map;
    b.nBufferSize = std::uint32_t(size);
}

void CPluginHost::LoadSymparse() {
    // A failed load leaves the handle null, so the next call tries again.
    if (!State().hSymparse) State().hSymparse = kiv::LoadModule("Symparse.dll");
}

void CPluginHost::UnloadSymparse() {
    if (!IsAllocated() || !State().hSymparse) return;
    kiv::FreeModule(State().hSymparse);
    State().hSymparse = 0;
}

namespace {
// Replaces array with a malloc copy of n records, not bytes; T comes from the destination, so
// source must hold that same record type. The old array is freed after the copy succeeds, and n of
// 0 leaves a null array with count 0.
template <class T> void KeepCopy(T*& array, std::int32_t& count, const void* source, long n) {
    T* copy = nullptr;
    if (n > 0) {
        copy = static_cast<T*>(std::malloc(sizeof(T) * size_t(n)));
        if (!copy) return;
        std::memcpy(copy, source, sizeof(T) * size_t(n));
    }
    std::free(array);
    array = copy;
    count = std::int32_t(n);
}
} // namespace

void CPluginHost::SetDescriptors(UINT message, const void* array, long count) {
    // A list is emptied by a non-null array with count 0; a null array is ignored whatever the
    // count.
    if (!array || count < 0 || count > kMaxDescriptors || !IsAllocated()) return;
    _DebugWindowTable& d = *block_.pDebugWindowTable;
    _SfrTable& s = *block_.pSfrTable;
    switch (message) {
    case UM_SET_MEMORY_ITEMS:
        KeepCopy(d.pMemoryItems, d.nMemoryItems, array, count);
        break;
    case UM_SET_DISASM_ITEMS:
        KeepCopy(d.pDisasmItems, d.nDisasmItems, array, count);
        break;
    case UM_SET_STATUS_ITEMS:
        KeepCopy(d.pStatusItems, d.nStatusItems, array, count);
        break;
    case UM_SET_BIT_SFR_ITEMS:
        KeepCopy(s.pBitSfr, s.nBitSfrCount, array, count);
        break;
    case UM_SET_SFR_ITEMS:
        KeepCopy(s.pSfr, s.nSfrCount, array, count);
        break;
    case UM_SET_SFR_VIEW_ITEMS:
        KeepCopy(s.pSfrView, s.nSfrViewCount, array, count);
        break;
    default:
        break;
    }
}

// A postponed action runs after the caller has returned, so whatever it captures must live until
// then. Actions run in the order they were queued.
void CPluginHost::WhenNoDriverCall(std::function<void()> action) {
    if (depth_ == 0)
        action();
    else
        deferred_.push_back(std::move(action));
}
