#pragma once
// The parameter block and everything the program binds at run time by file
// and export name: plug-ins loaded for one call, the emulator driver (staged
// as "KivDriver.dll" and kept loaded for its session), the breakpoint library,
// the debug-information reader and the driver's descriptor arrays.
//
// Runs on the user-interface thread. Driver code may pump messages and so
// re-enter the host; an unload asked for while driver code is on the stack
// (CallDepth() > 0) waits until the outermost driver call has returned.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "abi/GlobalData.h"

class CPluginHost {
  public:
    // Upper bound of the sizes plug-ins report for buffers the host allocates.
    static constexpr long kMaxPluginBuffer = 16L * 1024 * 1024;
    // Upper bound of a descriptor array's count.
    static constexpr long kMaxDescriptors = 4096;

    CPluginHost();
    ~CPluginHost();
    CPluginHost(const CPluginHost&) = delete;
    CPluginHost& operator=(const CPluginHost&) = delete;

    GLOBALDATA* Block() { return &block_; }
    _SystemState& State() { return *block_.pSystemState; }
    bool IsAllocated() const { return block_.pSystemState != nullptr; }
    // Allocates the nineteen zeroed buffers; false when memory ran out.
    bool AllocateBlock();
    // Frees the buffers (and with them the breakpoint library and the
    // descriptor copies). The driver must have been unloaded.
    void FreeBlock();

    // ---- binding helpers
    // Loads file, calls export(block), frees it. A missing library shows
    // 57669 with the file name and gives 0; a missing export gives 0.
    int CallPluginExport(const char* file, const char* exportName);
    // Calls an export of a loaded module: (block), (block, pointer),
    // (block, integer) or (). 0 without module or export.
    int CallModuleExport(HMODULE module, const char* exportName);
    int CallModuleExport(HMODULE module, const char* exportName, void* argument);
    int CallModuleExportInt(HMODULE module, const char* exportName, int argument);
    int CallModuleExportNoBlock(HMODULE module, const char* exportName);
    // Loads "Setupdesk.dll" for one call of CallSetupdesk(block, mode);
    // nothing is shown when it is missing.
    void OpenDriverManager(int mode);

    // ---- driver exports (each a counted call; 0 without driver or export)
    int CallDriver(const char* exportName) { return CallModuleExport(State().hDriver, exportName); }
    // The status poll's call: its export is bound once per loaded driver.
    int ReadState();
    // UM_CALL_DRIVER_EXPORT: clears the block's valid flags, then calls.
    int CallDriverExport(const char* exportName, _DriverCallBlock* block);

    // ---- the driver session
    // Copies the configured driver to "KivDriver.dll" in the user's store
    // (through a temporary file): the one the driver manager installed for
    // the user (FindInstalledDriverFile), else the program folder's; when the store cannot
    // be written the configured file itself is loaded. Returns the path to
    // load, "" when the driver file is missing or its name is not a plain
    // file name.
    std::string StageDriverFile();
    // Loads the driver, sizes and allocates its work buffer and calls
    // DriveInit. Missing or unusable driver: 42037, session without driver.
    void LoadEmulatorDriver();
    // DriveFree, work buffer freed, driver unloaded (deferred while a driver
    // call runs).
    void UnloadEmulatorDriver();
    // szNewDriverFile becomes szDriverFile; the driver's descriptor copies go.
    void TakeNewDriver();
    // Haltlist: loaded once; its size reallocates the breakpoint map.
    void LoadBreakpointLibrary();
    void LoadSymparse();
    void UnloadSymparse();

    // ---- descriptor copies (UM_SET_*_ITEMS): keeps a copy of count records;
    // a null array or a count outside 0..kMaxDescriptors keeps the old one.
    void SetDescriptors(UINT message, const void* array, long count);

    // ---- re-entrancy
    int CallDepth() const { return depth_; }
    // Runs action now at depth 0, else once the outermost driver call returns.
    void WhenNoDriverCall(std::function<void()> action);

    // The last kCallLogSize driver exports called, oldest first, for
    // diagnostics and tests. The status poll calls the driver a hundred times
    // a second: the log keeps only the latest.
    static constexpr std::size_t kCallLogSize = 64;
    std::vector<std::string> CallLog() const;
    void ClearCallLog() { logged_ = 0; }

  private:
    class DepthGuard;
    int CallCounted(HMODULE module, const char* exportName, const std::function<int(void*)>& call);
    // The same with the export already found (fn null: not called, 0).
    int CallFound(HMODULE module, const char* exportName, void* fn, const std::function<int(void*)>& call);
    void FreeDriverModule();

    GLOBALDATA block_{};
    int depth_ = 0;
    std::vector<std::function<void()>> deferred_;
    std::array<std::string, kCallLogSize> log_;
    std::size_t logged_ = 0; // calls logged since the last clear
    struct BoundExport {
        HMODULE module = 0; // module handles are not reused while the program runs
        void* fn = nullptr;
    } readState_;

    bool loadedFromStage_ = false;
};

// The text cut to at most max bytes without splitting a two-byte character.
std::string CutGbkText(std::string_view text, std::size_t max);
// Copies text into field when it fits whole; else the field becomes empty
// and false is returned (paths are never cut).
bool CopyWholeText(char* field, std::size_t size, std::string_view text);
// A driver file name as stored: a plain file name without folders.
bool IsPlainDriverName(std::string_view name);
