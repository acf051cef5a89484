#pragma once
// Variable lists as the debug-information reader answers them, for the
// tests of the symbol lookup and the symbol lists of the address dialogs.
#include "driver/DebugInfoReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kiv::driver::test {

using SymbolBytes = std::array<std::uint8_t, kSymbolRecordSize>;

// A symbol record; a name of 32 characters or more fills its field with no NUL.
inline SymbolBytes Symbol(const std::string& name, std::uint8_t space, std::uint16_t address) {
    SymbolBytes r{};
    std::memcpy(r.data() + kSymbolNameOffset, name.data(), std::min<std::size_t>(name.size(), 32));
    r[kSymbolSpaceOffset] = space;
    r[kSymbolAddressOffset] = std::uint8_t(address);
    r[kSymbolAddressOffset + 1] = std::uint8_t(address >> 8);
    return r;
}

// Makes a reader's count and list calls answer records (a list call with
// less room than the records fails, as the reader's does).
inline void AnswerList(std::function<int(GLOBALDATA*)>& count,
                       std::function<int(GLOBALDATA*, std::uint8_t*, int)>& list,
                       std::vector<SymbolBytes> records) {
    count = [records](GLOBALDATA*) { return int(records.size()); };
    list = [records](GLOBALDATA*, std::uint8_t* out, int capacity) {
        if (capacity < int(records.size())) return 0;
        for (const SymbolBytes& r : records)
            out = std::copy(r.begin(), r.end(), out);
        return 1;
    };
}

} // namespace kiv::driver::test
