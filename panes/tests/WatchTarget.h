#pragma once
// The project tests' stand-in driver (memory arrays) and debug-information
// reader (a small program's variables) behind a parameter block, so the
// real evaluator (CalcExpressDispatch) answers a watch list. Window-free.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"
#include "platform/core/ModuleLoader.h"

namespace kiv::test {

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

class WatchTarget {
  public:
    // Loads the stand-ins into g (KIV_TEST_HELPER_DIR holds them) and adds the program.
    void Load(GLOBALDATA& g) {
        target = kiv::LoadModuleFromPath(std::string(KIV_TEST_HELPER_DIR) + "/FakeTarget.so");
        symparse = kiv::LoadModuleFromPath(std::string(KIV_TEST_HELPER_DIR) + "/FakeSymparse.so");
        ASSERT_NE(target, 0u);
        ASSERT_NE(symparse, 0u);
        kiv::FindExportAs<void (*)()>(target, "FakeTarget_Reset")();
        kiv::FindExportAs<void (*)()>(symparse, "FakeSymparse_Reset")();
        auto memory = kiv::FindExportAs<std::uint8_t* (*)(int)>(target, "FakeTarget_Memory");
        for (int s = 0; s < 5; ++s)
            mem[s] = memory(s);
        g.pSystemState->hDriver = target;
        g.pSystemState->hSymparse = symparse;
        const char* names[5][3] = {{"CODE", "Read_Code", "Write_Code"},
                                   {"XData", "Read_XData", "Write_XData"},
                                   {"Data", "Read_Data", "Write_Data"},
                                   {"IData", "Read_IData", "Write_IData"},
                                   {"bit", "Read_Bit", "Write_Bit"}};
        items.resize(5);
        for (int i = 0; i < 5; ++i) {
            std::strcpy(items[std::size_t(i)].szName, names[i][0]);
            std::strcpy(items[std::size_t(i)].szReadExport, names[i][1]);
            std::strcpy(items[std::size_t(i)].szWriteExport, names[i][2]);
        }
        g.pDebugWindowTable->pMemoryItems = items.data();
        g.pDebugWindowTable->nMemoryItems = 5;
        AddProgram();
    }
    void Unload(GLOBALDATA& g) {
        g.pDebugWindowTable->pMemoryItems = nullptr;
        g.pDebugWindowTable->nMemoryItems = 0;
    }
    // After the block is freed.
    void FreeModules() {
        if (target) kiv::FreeModule(target);
        if (symparse) kiv::FreeModule(symparse);
        target = symparse = 0;
    }

    void AddVariable(const _WatchItem& w) {
        kiv::FindExportAs<void (*)(const _WatchItem*)>(symparse, "FakeSymparse_AddVariable")(&w);
    }
    void AddEntry(int handle, const _WatchItem& w) {
        kiv::FindExportAs<void (*)(int, const _WatchItem*)>(symparse, "FakeSymparse_AddEntry")(handle, &w);
    }

    // unsigned int counter (data 30H) = 1234H; struct {char a; int b;
    // unsigned char arr[3];} rec (xdata 100H); int tbl[4] (code 200H) =
    // {1000..1003}; float fl (data 70H); unsigned char ch (data 34H) = 41H;
    // int big[3000] (xdata 1000H).
    void AddProgram() {
        AddVariable(Var("counter", 5, 2, 0x30, 2));
        AddVariable(Var("rec", 32, 1, 0x100, 6, 10, 3));
        AddEntry(10, Var("a", 2, 255, 0, 1));
        AddEntry(10, Var("b", 4, 255, 1, 2));
        AddEntry(10, Var("arr", 38, 255, 3, 3, 20, 1));
        AddEntry(20, Var("", 3, 255, 3, 1));
        AddVariable(Var("tbl", 38, 0, 0x200, 8, 50, 1));
        AddEntry(50, Var("", 4, 255, 4, 2));
        AddVariable(Var("fl", 8, 2, 0x70, 4, 0));
        AddVariable(Var("ch", 2, 2, 0x34, 1, 0));
        AddVariable(Var("big", 38, 1, 0x1000, 6000, 60, 1));
        AddEntry(60, Var("", 4, 255, 3000, 2));
        mem[2][0x30] = 0x12;
        mem[2][0x31] = 0x34;
        mem[1][0x100] = 0xFE;
        mem[1][0x101] = 0x01;
        mem[1][0x102] = 0x02;
        mem[1][0x103] = 7;
        mem[1][0x104] = 8;
        mem[1][0x105] = 9;
        for (int i = 0; i < 4; ++i) {
            mem[0][0x200 + 2 * i] = static_cast<std::uint8_t>((1000 + i) >> 8);
            mem[0][0x201 + 2 * i] = static_cast<std::uint8_t>((1000 + i) & 0xFF);
        }
        mem[2][0x34] = 0x41;
        for (int i = 0; i < 3000; ++i) {
            mem[1][0x1000 + 2 * i] = static_cast<std::uint8_t>(i >> 8);
            mem[1][0x1001 + 2 * i] = static_cast<std::uint8_t>(i & 0xFF);
        }
    }

    kiv::ModuleHandle target = 0, symparse = 0;
    std::uint8_t* mem[5] = {};
    std::vector<_MemoryItem> items;
};

} // namespace kiv::test
