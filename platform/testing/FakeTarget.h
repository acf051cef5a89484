#pragma once
// The stand-ins the watch-expression tests load from their helper folder and
// publish in a parameter block: a driver whose five memory spaces are plain
// arrays (FakeTarget.so) and a debug-information reader that knows the
// variables a test adds (FakeSymparse.so).
#include "abi/GlobalData.h"
#include "platform/core/ModuleLoader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kiv::test {

// A symbol as the debug-information reader describes it.
inline _WatchItem Var(const char* name, int type, int space, int address, int width, int handle = 0,
                      int elements = 0, int pointerSpace = 255) {
    _WatchItem w{};
    std::snprintf(w.szName, sizeof w.szName, "%s", name);
    w.nType = type;
    w.nSpace = space;
    w.nAddress = address;
    w.nSize = width;
    w.nTypeDesc = handle;
    w.nElements = elements;
    w.nPointerSpace = pointerSpace;
    return w;
}

// The memory spaces' names as a driver publishes them, in the stand-in's
// order: code, xdata, data, idata, bit.
using MemoryNames = std::array<const char*, 5>;

// A loaded stand-in, freed with its owner.
class StandIn {
  public:
    StandIn() = default;
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn() {
        if (module) kiv::FreeModule(module);
    }

    kiv::ModuleHandle module = 0;
};

class FakeTarget : public StandIn {
  public:
    // Loads the stand-in with its memory cleared and publishes it in g as the
    // driver, with memory items called names (g frees them, as it frees a
    // driver's): ASSERT_NO_FATAL_FAILURE(target.Load(...)).
    void Load(GLOBALDATA& g, const std::string& folder, const MemoryNames& names) {
        module = kiv::LoadModuleFromPath(folder + "/FakeTarget.so");
        ASSERT_NE(module, 0u);
        kiv::FindExportAs<void (*)()>(module, "FakeTarget_Reset")();
        auto memory = kiv::FindExportAs<std::uint8_t* (*)(int)>(module, "FakeTarget_Memory");
        for (int s = 0; s < 5; ++s)
            mem[s] = memory(s);
        g.pSystemState->hDriver = module;
        static const char* const kExports[5][2] = {{"Read_Code", "Write_Code"},
                                                   {"Read_XData", "Write_XData"},
                                                   {"Read_Data", "Write_Data"},
                                                   {"Read_IData", "Write_IData"},
                                                   {"Read_Bit", "Write_Bit"}};
        auto* items = static_cast<_MemoryItem*>(std::calloc(5, sizeof(_MemoryItem)));
        for (int i = 0; i < 5; ++i) {
            std::snprintf(items[i].szName, sizeof items[i].szName, "%s", names[std::size_t(i)]);
            std::snprintf(items[i].szReadExport, sizeof items[i].szReadExport, "%s", kExports[i][0]);
            std::snprintf(items[i].szWriteExport, sizeof items[i].szWriteExport, "%s", kExports[i][1]);
        }
        g.pDebugWindowTable->pMemoryItems = items;
        g.pDebugWindowTable->nMemoryItems = 5;
    }
    // Every memory call fails from now on (or works again).
    void Fail(bool fail) { kiv::FindExportAs<void (*)(int)>(module, "FakeTarget_Fail")(fail ? 1 : 0); }
    // The byte count of the last memory call.
    int LastCount() const { return kiv::FindExportAs<int (*)()>(module, "FakeTarget_LastCount")(); }

    std::uint8_t* mem[5] = {};
};

class FakeSymparse : public StandIn {
  public:
    // Loads the stand-in knowing no symbol and publishes it in g:
    // ASSERT_NO_FATAL_FAILURE(symbols.Load(...)).
    void Load(GLOBALDATA& g, const std::string& folder) {
        module = kiv::LoadModuleFromPath(folder + "/FakeSymparse.so");
        ASSERT_NE(module, 0u);
        Reset();
        g.pSystemState->hSymparse = module;
    }
    void Reset() { kiv::FindExportAs<void (*)()>(module, "FakeSymparse_Reset")(); }
    void AddVariable(const _WatchItem& w) {
        kiv::FindExportAs<void (*)(const _WatchItem*)>(module, "FakeSymparse_AddVariable")(&w);
    }
    // An entry of the type description handle (a member, a dimension).
    void AddEntry(int handle, const _WatchItem& w) {
        kiv::FindExportAs<void (*)(int, const _WatchItem*)>(module, "FakeSymparse_AddEntry")(handle, &w);
    }
};

} // namespace kiv::test
