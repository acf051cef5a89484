// Entry points of the plug-in for memory files and fill, the disassembler,
// symbol lookup, code download and breakpoints.
#include "driver/Breakpoints.h"
#include "platform/core/ExportGuard.h"
#include "driver/DebugInfoReader.h"
#include "driver/Disassembler.h"
#include "driver/Download.h"
#include "driver/MemoryFiles.h"
#include "driver/PluginInstance.h"
#include "driver/Tq38Driver.h"
#include "plugin-common/GlobalAccess.h"

#include <mutex>

#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

namespace kiv::driver {

MemoryFiles& PluginMemoryFiles() {
    // PluginDriver() runs while the arguments are evaluated, so the driver is finished before this
    // object and, statics being destroyed in reverse order, outlives it.
    static MemoryFiles files(PluginDriver(), MemoryFileDialogs::Platform());
    return files;
}

// Hands out a reference so that the dialog can be assigned from elsewhere. Until that happens the
// function is empty, and SetAtBreakPoint below passes it on in that state.
std::function<bool(GLOBALDATA*, std::uint32_t&)>& PluginBreakAddressDialog() {
    static std::function<bool(GLOBALDATA*, std::uint32_t&)> dialog;
    return dialog;
}

// Keeps one reader for the symbol module named in the system state and rebuilds it when the handle
// changes. Callers get a shared pointer, so a reader still in use survives a rebuild made by
// another call.
std::shared_ptr<const DebugInfoReader> PluginReader(GLOBALDATA* p) {
    const _SystemState* s = kiv::plugin::GetSystemState(p);
    const HMODULE module = s ? s->hSymparse : 0;
    // Module handles are not reused, so a handle names one load of the reader.
    static std::mutex mutex;
    // The starting value 0 matches the default-built reader below, so a missing state or an unset
    // handle gets that reader without a call to FromModule.
    static HMODULE boundTo = 0;
    static std::shared_ptr<const DebugInfoReader> bound = std::make_shared<DebugInfoReader>();
    // Held until the return value has been copied, so no thread can see a new handle paired with
    // the old reader.
    std::lock_guard lock(mutex);
    if (module != boundTo) {
        // The reader is replaced before the handle is recorded: if building it throws, boundTo
        // keeps its old value and the next call tries again.
        bound = std::make_shared<DebugInfoReader>(DebugInfoReader::FromModule(module));
        boundTo = module;
    }
    return bound;
}

} // namespace kiv::driver

namespace {

using namespace kiv::driver;

// The status poll downloads after a re-initialisation and names the code
// symbol at the program counter.
const bool kHooked = [] {
    // Runs while the library's globals are initialised. Going through PluginDriver() creates the
    // driver on demand, so the order in which the source files are initialised does not matter.
    Tq38Driver& driver = PluginDriver();
    // The reader is looked up on each call, not captured, so a module loaded later is picked up.
    // The temporary shared pointer lasts until the call has finished.
    driver.downloadCode = [](GLOBALDATA* p) { return DownLoadCode(PluginDriver(), p, *PluginReader(p)); };
    driver.codeSymbol = [](GLOBALDATA* p, std::uint32_t pc) {
        std::string name;
        // The result is not examined: name starts empty, and whatever the lookup leaves in it is
        // returned.
        FindSymbolName(*PluginReader(p), p, SymbolClass::Code, pc, name);
        return name;
    };
    return true;
}();

} // namespace

// ---- memory files and fill
#define KIV_MEMORY_FILES(name, space)                                                                        \
    KIV_EXPORT int Save_##name(GLOBALDATA* p, int format) {                                                  \
        return PluginMemoryFiles().Save(p, space, format);                                                   \
    }                                                                                                        \
    KIV_EXPORT int Load_##name(GLOBALDATA* p, int format) {                                                  \
        return PluginMemoryFiles().Load(p, space, format);                                                   \
    }                                                                                                        \
    KIV_EXPORT int Fill_##name(GLOBALDATA* p, int start, int end) {                                          \
        return PluginMemoryFiles().Fill(p, space, static_cast<std::uint32_t>(start),                         \
                                        static_cast<std::uint32_t>(end));                                    \
    }
// Each line makes a Save_, a Load_ and a Fill_ entry point that share one MemoryFiles object; only
// the space differs.
KIV_MEMORY_FILES(IData, MemorySpace::IData)
KIV_MEMORY_FILES(Data, MemorySpace::Data)
KIV_MEMORY_FILES(XData, MemorySpace::XData)
KIV_MEMORY_FILES(Code, MemorySpace::Code)
KIV_MEMORY_FILES(PData, MemorySpace::PData)
#undef KIV_MEMORY_FILES

// ---- disassembly and symbols
KIV_EXPORT int LineDiassemble(GLOBALDATA* p, _DisasmLineRequest* request) {
    // The odd spelling is part of the exported name, so correcting it would break lookups by that
    // name.
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return kiv::driver::LineDiassemble(PluginDriver(), p, request); });
}

// No size is passed with out, so the caller's buffer must suit what GetVariable writes.
#define KIV_GET_VARIABLE(name, memoryClass)                                                                  \
    KIV_EXPORT int GetVariable_##name(GLOBALDATA* p, int address, char* out) {                               \
        return GetVariable(*PluginReader(p), p, memoryClass, static_cast<std::uint32_t>(address), out);      \
    }
KIV_GET_VARIABLE(Code, SymbolClass::Code)
KIV_GET_VARIABLE(XData, SymbolClass::XData)
KIV_GET_VARIABLE(Data, SymbolClass::Data)
KIV_GET_VARIABLE(IData, SymbolClass::IData)
KIV_GET_VARIABLE(Bit, SymbolClass::Bit)
#undef KIV_GET_VARIABLE

// ---- download and breakpoints
KIV_EXPORT int DownLoadCode(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        return kiv::driver::DownLoadCode(PluginDriver(), p, *PluginReader(p));
    });
}
KIV_EXPORT int SetBreakPoint(GLOBALDATA* p, int bank, int address, int flag) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        return kiv::driver::SetBreakPoint(PluginDriver(), p, bank, address, flag);
    });
}
KIV_EXPORT int SetAtBreakPoint(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        return kiv::driver::SetAtBreakPoint(PluginDriver(), p, PluginBreakAddressDialog());
    });
}
KIV_EXPORT int GetBreakPoint(GLOBALDATA* p, int bank, int address) {
    // The qualification is needed because the entry point has the same name and takes the same
    // arguments. Unlike its neighbours, this query is not given the driver.
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return kiv::driver::GetBreakPoint(p, bank, address); });
}
KIV_EXPORT int EnableBreakPoint(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return kiv::driver::EnableBreakPoint(PluginDriver(), p); });
}
KIV_EXPORT int DisableBreakPoint(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return kiv::driver::DisableBreakPoint(PluginDriver(), p); });
}
KIV_EXPORT int ClearBreakPoint(GLOBALDATA* p) {
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return kiv::driver::ClearBreakPoint(PluginDriver(), p); });
}
KIV_EXPORT int Write_BP(GLOBALDATA* p, int address, int type, int value) {
    return kiv::GuardedCall(__func__, int(0),
                            [&]() -> int { return WriteBP(PluginDriver(), p, address, type, value); });
}
