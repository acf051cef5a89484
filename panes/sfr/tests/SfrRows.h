#pragma once
// Rows of a special-function-register table for the pane's tests.
#include <cstdint>
#include <cstring>

#include "abi/MessageRecords.h"

namespace sfrtest {

// A row; byteAddress 0 means the register's own address.
inline _SfrViewItem Row(const char* group, const char* name, unsigned address, int type, int order,
                        unsigned byteAddress = 0, unsigned bit = 0, const char* description = "") {
    _SfrViewItem row{};
    std::strncpy(row.szGroup, group, sizeof row.szGroup);
    std::strncpy(row.szName, name, sizeof row.szName);
    std::strncpy(row.szDescription, description, sizeof row.szDescription - 1);
    row.nAddress = address;
    row.nByteAddress = byteAddress ? byteAddress : address;
    row.nBit = bit;
    row.nType = static_cast<std::uint8_t>(type);
    row.nGroupIndex = order;
    return row;
}

} // namespace sfrtest
