#pragma once
// Numbered texts per module, as the system's modules keep their messages:
// each module registers a static table of {number, text} (GBK bytes) under its
// name, and callers look a text up by module and number.
//
// Tables are not copied: they must outlive their registration (a static array
// in the module). A plug-in registers with a StringTableRegistration object
// at namespace scope, so its table is removed again before the plug-in is
// unloaded. All functions are thread-safe.
#include <cstddef>
#include <string>
#include <string_view>

namespace kiv {

struct StringEntry {
    unsigned number;
    const char* text;
};

// Registers (or replaces) the table of module. Module names compare ignoring
// ASCII case. When a number occurs twice in a table, the first counts.
void RegisterStringTable(std::string_view module, const StringEntry* entries, std::size_t count);
template <std::size_t N> void RegisterStringTable(std::string_view module, const StringEntry (&entries)[N]) {
    RegisterStringTable(module, entries, N);
}
void UnregisterStringTable(std::string_view module);

// The text of number in module's table; nullptr when the module or the
// number is unknown.
const char* FindString(std::string_view module, unsigned number);
// The same as a string; "" when unknown.
std::string LoadString(std::string_view module, unsigned number);

class StringTableRegistration {
  public:
    template <std::size_t N>
    StringTableRegistration(const char* module, const StringEntry (&entries)[N]) : module_(module) {
        RegisterStringTable(module, entries, N);
    }
    ~StringTableRegistration() { UnregisterStringTable(module_); }
    StringTableRegistration(const StringTableRegistration&) = delete;
    StringTableRegistration& operator=(const StringTableRegistration&) = delete;

  private:
    const char* module_;
};

} // namespace kiv
