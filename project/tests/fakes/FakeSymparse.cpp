// A stand-in debug-information reader for the evaluator tests: the variable
// queries over tables that the test fills through test-only exports.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "abi/GlobalData.h"

namespace {
std::vector<_WatchItem> g_variables;
std::map<int, std::vector<_WatchItem>> g_entries;
} // namespace

#define KIV_FAKE extern "C" __attribute__((visibility("default")))
KIV_FAKE int FindVariable(GLOBALDATA*, const char* name, _WatchItem* out) {
    for (const _WatchItem& v : g_variables)
        if (std::strncmp(v.szName, name, sizeof v.szName) == 0) {
            *out = v;
            return 1;
        }
    return 0;
}
KIV_FAKE int GetVariableMem(GLOBALDATA*, int handle, int index, _WatchItem* out) {
    auto it = g_entries.find(handle);
    if (it == g_entries.end() || index < 0 || index >= static_cast<int>(it->second.size())) return 0;
    *out = it->second[static_cast<std::size_t>(index)];
    return 1;
}
KIV_FAKE int GetVariableMemCount(GLOBALDATA*, int handle) {
    auto it = g_entries.find(handle);
    return it == g_entries.end() ? 0 : static_cast<int>(it->second.size());
}
KIV_FAKE int GetWatchPrivateVariableListCount(GLOBALDATA*) {
    return static_cast<int>(g_variables.size());
}
KIV_FAKE int GetWatchPrivateVariableList(GLOBALDATA*, _LocalVariableItem* items, int capacity) {
    std::size_t i = 0;
    for (; i < g_variables.size() && i < static_cast<std::size_t>(capacity); ++i) {
        std::memset(&items[i], 0, sizeof items[i]);
        const _WatchItem& v = g_variables[i];
        std::memcpy(items[i].szName, v.szName, sizeof items[i].szName);
        items[i].nSpace = static_cast<std::uint8_t>(v.nSpace);
        items[i].nAddress = static_cast<std::uint16_t>(v.nAddress);
        items[i].nType = static_cast<std::uint8_t>(v.nType);
        items[i].nTypeDesc = static_cast<std::uint32_t>(v.nTypeDesc);
        items[i].nSize = static_cast<std::uint16_t>(v.nSize);
        items[i].nPointerSpace = static_cast<std::uint8_t>(v.nPointerSpace);
        items[i].nElements = static_cast<std::uint32_t>(v.nElements);
    }
    return i == g_variables.size() ? 1 : 0;
}

KIV_FAKE void FakeSymparse_Reset() {
    g_variables.clear();
    g_entries.clear();
}
KIV_FAKE void FakeSymparse_AddVariable(const _WatchItem* item) {
    g_variables.push_back(*item);
}
KIV_FAKE void FakeSymparse_AddEntry(int handle, const _WatchItem* item) {
    g_entries[handle].push_back(*item);
}
