#pragma once
// Loading plug-in libraries (.so) the way the system loads its DLLs, but
// safely: only from the program folder or by absolute path, never through the
// library search path; RTLD_NOW | RTLD_LOCAL; an export must lie in the module
// itself, not in a library it depends on.
//
// Modules are named by 32-bit handles (0 = none). Loading the same file again
// gives the same handle and counts up; FreeModule counts down and unloads at
// zero. A module is never unloaded while a ModuleCall for it is alive: wrap
// every call into a module in one. All functions are thread-safe.
#include <cstdint>
#include <string>

namespace kiv {

using ModuleHandle = std::uint32_t;

// Loads a module by the name the system knows it by ("Prefpanel.dll",
// "KivDriver.dll"): the name is mapped (.dll -> .so, .exe -> none) and looked
// up ignoring case in ProgramDir(). A name with a '/' is refused. 0 (with
// *error) on failure.
ModuleHandle LoadModule(const std::string& logicalName, std::string* error = nullptr);

// Loads a module by absolute path. A relative path is refused.
ModuleHandle LoadModuleFromPath(const std::string& path, std::string* error = nullptr);

// The address of an export of the module, or nullptr when the module has no
// such export, or when the name resolves to a symbol in another object (a
// library the module depends on, or the program). Each name is looked up
// and checked once; the answer is kept until the module is unloaded.
void* FindExport(ModuleHandle module, const char* name, std::string* error = nullptr);

template <typename Fn> Fn FindExportAs(ModuleHandle module, const char* name, std::string* error = nullptr) {
    return reinterpret_cast<Fn>(FindExport(module, name, error));
}

// Drops one load of the module; at the last one the library is unloaded.
// Refused (false, module unchanged) while a ModuleCall for it is alive, and
// for an unknown handle.
bool FreeModule(ModuleHandle module, std::string* error = nullptr);

// The file the module was loaded from ("" for an unknown handle).
std::string ModulePath(ModuleHandle module);
bool IsModuleLoaded(ModuleHandle module);

// Marks a call into a module as running for its lifetime; FreeModule refuses
// until it ends. ok() is false when the handle is unknown (then nothing is
// marked and the caller must not call into it).
class ModuleCall {
  public:
    explicit ModuleCall(ModuleHandle module);
    ~ModuleCall();
    ModuleCall(const ModuleCall&) = delete;
    ModuleCall& operator=(const ModuleCall&) = delete;
    bool ok() const { return ok_; }

  private:
    ModuleHandle module_;
    bool ok_;
};

} // namespace kiv
