/*
 * Loads shared libraries, hands out small handles for them and looks up their exports. LoadModule
 * resolves a plain name in the program folder and passes the path to LoadModuleFromPath, which
 * holds one dlopen reference per table entry and counts further loads itself. FindExport answers
 * from a per-module cache, and FreeModule unloads on the last release unless a ModuleCall is open
 * on the module. One mutex guards the table and is not held across dlopen or dlclose, since
 * library code run there may come back here.
 */
#include "platform/core/ModuleLoader.h"

#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"

#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string_view>

namespace kiv {

namespace {

// An export as first found: its address, or null and why not.
struct Export {
    void* address = nullptr;
    std::string error;
};

// Names not found are remembered up to this many per module, so that junk
// names asked for cannot grow the table without end.
constexpr std::size_t kMaxMissingExports = 256;

// loads counts the successful loads not yet freed, calls the ModuleCall objects now open on the
// module. map identifies the library itself, so that an export can be told from a symbol of one of
// its dependencies.
struct Module {
    void* dl = nullptr;
    const link_map* map = nullptr;
    std::string path;
    unsigned loads = 0;
    unsigned calls = 0;
    // Looked up once for the module's life: dlsym and the dladdr check cost
    // microseconds, and the status poll asks for the same exports a hundred
    // times a second.
    std::map<std::string, Export, std::less<>> exports;
    // How many entries in exports record a failure; it is held to kMaxMissingExports.
    std::size_t missing = 0;
};

struct ModuleTable {
    std::mutex mutex;
    std::map<ModuleHandle, Module> modules;
    ModuleHandle next = 1;
};

ModuleTable& Modules() {
    static ModuleTable* r = new ModuleTable; // outlives static destructors of modules
    return *r;
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

} // namespace

ModuleHandle LoadModuleFromPath(const std::string& path, std::string* error) {
    if (path.empty() || path[0] != '/') {
        SetError(error, "Refused to load \"" + path + "\": not an absolute path");
        return 0;
    }
    // dlopen runs the library's initialisers, which may load modules
    // themselves: no lock is held across it.
    void* dl = SysDlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* why = dlerror();
        SetError(error, "Cannot load \"" + path + "\": " + (why ? why : "unknown error"));
        return 0;
    }
    ModuleTable& r = Modules();
    std::unique_lock lock(r.mutex);
    // Matched by the dlopen handle, not by path: the same library reached through two paths gives
    // one entry and one module handle.
    for (auto& [handle, m] : r.modules) {
        if (m.dl == dl) {
            ++m.loads;
            lock.unlock();
            dlclose(dl); // dlopen counted once more; m.loads counts instead
            return handle;
        }
    }
    link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        lock.unlock();
        dlclose(dl);
        SetError(error, "Cannot inspect \"" + path + "\"");
        return 0;
    }
    // 0 is the failure result of the load functions, so it is never given out, nor is a handle
    // still in the table.
    ModuleHandle handle = r.next++;
    while (handle == 0 || r.modules.count(handle))
        handle = r.next++;
    r.modules[handle] = Module{dl, map, path, 1, 0};
    return handle;
}

ModuleHandle LoadModule(const std::string& logicalName, std::string* error) {
    // A slash or a dot name would point at something other than a file directly in the program
    // folder.
    if (logicalName.empty() || logicalName.find('/') != std::string::npos || logicalName == "." ||
        logicalName == "..") {
        SetError(error, "Refused to load \"" + logicalName + "\": not a plain file name");
        return 0;
    }
    std::string folder = ProgramDir();
    auto found = FindFixedFile(folder, logicalName);
    if (!found) {
        SetError(error, "Cannot find \"" + MapFixedFileName(logicalName) + "\" in \"" + folder + "\"");
        return 0;
    }
    return LoadModuleFromPath(MakeAbsolute(*found), error);
}

namespace {

// dlsym on a library handle also searches the library's dependencies. dladdr1 therefore reports
// which loaded object holds the address, and a symbol from any object but this module is refused,
// with the place it was found named in the error.
Export LookUpExport(const Module& m, const char* name) {
    dlerror();
    void* sym = dlsym(m.dl, name);
    if (!sym) return {nullptr, std::string("\"") + m.path + "\" has no export \"" + name + "\""};
    Dl_info info{};
    void* extra = nullptr;
    if (!dladdr1(sym, &info, &extra, RTLD_DL_LINKMAP) || extra != m.map)
        return {nullptr, std::string("\"") + name + "\" is not an export of \"" + m.path + "\" itself" +
                             (info.dli_fname ? std::string(" (found in \"") + info.dli_fname + "\")" : "")};
    return {sym, {}};
}

} // namespace

// The address is valid only while the module stays loaded; an open ModuleCall keeps FreeModule
// from unloading it during use.
void* FindExport(ModuleHandle module, const char* name, std::string* error) {
    ModuleTable& r = Modules();
    std::lock_guard lock(r.mutex);
    auto it = r.modules.find(module);
    if (it == r.modules.end() || !name) {
        SetError(error, "Unknown module");
        return nullptr;
    }
    Module& m = it->second;
    // The transparent comparator lets a cached name be found without building a std::string.
    auto known = m.exports.find(std::string_view(name));
    if (known == m.exports.end()) {
        Export found = LookUpExport(m, name);
        // With 256 failures stored, a further missing name is looked up anew on each request and
        // not kept; exports that are found are still cached.
        if (!found.address && m.missing >= kMaxMissingExports) {
            SetError(error, std::move(found.error));
            return nullptr;
        }
        if (!found.address) ++m.missing;
        known = m.exports.emplace(name, std::move(found)).first;
    }
    if (!known->second.address) SetError(error, known->second.error);
    return known->second.address;
}

bool FreeModule(ModuleHandle module, std::string* error) {
    ModuleTable& r = Modules();
    void* dl = nullptr;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.modules.find(module);
        if (it == r.modules.end()) {
            SetError(error, "Unknown module");
            return false;
        }
        // Tested before the count drops, so a refused call changes nothing and the caller still
        // owes the release. It refuses even when other loads would have kept the library in place.
        if (it->second.calls > 0) {
            SetError(error, "\"" + it->second.path + "\" is in use and cannot be unloaded now");
            return false;
        }
        // After two loads the first call brings the count to 1 and returns with the library still
        // loaded; the second reaches 0 and unloads it.
        if (--it->second.loads > 0) return true;
        dl = it->second.dl;
        // Erasing first means no other thread can find the handle, or its cached addresses, once
        // dlclose starts.
        r.modules.erase(it);
    }
    // Outside the lock: the library's destructors may load or free modules.
    dlclose(dl);
    return true;
}

std::string ModulePath(ModuleHandle module) {
    ModuleTable& r = Modules();
    std::lock_guard lock(r.mutex);
    auto it = r.modules.find(module);
    return it == r.modules.end() ? std::string() : it->second.path;
}

bool IsModuleLoaded(ModuleHandle module) {
    ModuleTable& r = Modules();
    std::lock_guard lock(r.mutex);
    return r.modules.count(module) != 0;
}

// Marks the module as in use for the lifetime of this object. An unknown handle leaves ok_ false
// and counts nothing.
ModuleCall::ModuleCall(ModuleHandle module) : module_(module), ok_(false) {
    ModuleTable& r = Modules();
    std::lock_guard lock(r.mutex);
    auto it = r.modules.find(module);
    if (it != r.modules.end()) {
        ++it->second.calls;
        ok_ = true;
    }
}

ModuleCall::~ModuleCall() {
    // Only a constructor that raised the count may lower it; otherwise another caller's mark would
    // be removed.
    if (!ok_) return;
    ModuleTable& r = Modules();
    std::lock_guard lock(r.mutex);
    auto it = r.modules.find(module_);
    if (it != r.modules.end() && it->second.calls > 0) --it->second.calls;
}

} // namespace kiv
