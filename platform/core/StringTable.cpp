/*
 * Keeps one process-wide map from lower-cased module name to number to text, guarded by a single
 * mutex. Registering replaces a module's whole table, and a lookup hands back the registered
 * pointer itself, not a copy.
 */
#include "platform/core/StringTable.h"

#include "platform/core/Gbk.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace kiv {

namespace {

struct Tables {
    std::mutex mutex;
    // folded module name -> number -> text
    std::map<std::string, std::unordered_map<unsigned, const char*>> modules;
};

Tables& AllTables() {
    static Tables* t = new Tables; // plug-ins unregister during static destruction
    return *t;
}

} // namespace

void RegisterStringTable(std::string_view module, const StringEntry* entries, std::size_t count) {
    std::unordered_map<unsigned, const char*> table;
    table.reserve(count);
    // emplace leaves a number already present alone: {5, "a"} followed by {5, "b"} yields "a". An
    // entry with null text is skipped, so a later one with its number can still count.
    for (std::size_t i = 0; i < count; ++i)
        if (entries[i].text) table.emplace(entries[i].number, entries[i].text);
    // Locked only once the table is complete, so lookups never see a half-filled one.
    Tables& t = AllTables();
    std::lock_guard lock(t.mutex);
    t.modules[GbkLowerAscii(module)] = std::move(table);
}

void UnregisterStringTable(std::string_view module) {
    Tables& t = AllTables();
    std::lock_guard lock(t.mutex);
    t.modules.erase(GbkLowerAscii(module));
}

const char* FindString(std::string_view module, unsigned number) {
    Tables& t = AllTables();
    std::lock_guard lock(t.mutex);
    auto m = t.modules.find(GbkLowerAscii(module));
    if (m == t.modules.end()) return nullptr;
    auto e = m->second.find(number);
    return e == m->second.end() ? nullptr : e->second;
}

std::string LoadString(std::string_view module, unsigned number) {
    const char* text = FindString(module, number);
    return text ? std::string(text) : std::string();
}

} // namespace kiv
