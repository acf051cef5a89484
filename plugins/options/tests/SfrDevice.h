#pragma once
// A small device as the parameter block lists its special function
// registers: P1 (90H) and TMOD (89H); grouped, P1 with its bit P1.0 under
// PORT, TMOD under TIMER, and P3 (B0H), listed last, under PORT again.
#include "abi/GlobalData.h"

#include <cstring>

namespace kiv::options {

struct SfrDevice {
    SfrDevice() {
        std::strcpy(regs[0].szName, "P1");
        regs[0].nAddress = 0x90;
        std::strcpy(regs[1].szName, "TMOD");
        regs[1].nAddress = 0x89;
        Row(rows[0], "PORT", "P1", 0, 0x90, 3);
        Row(rows[1], "", "P1.0", 0x90, 0x90, 1);
        Row(rows[2], "TIMER", "TMOD", 0, 0x89, 3);
        Row(rows[3], "PORT", "P3", 0, 0xB0, 3);
    }
    _SfrTable Table() { return {nullptr, 0, regs, 2, rows, 4}; }

    _SfrItem regs[2] = {};
    _SfrViewItem rows[4] = {};

  private:
    static void Row(_SfrViewItem& r, const char* group, const char* name, unsigned address,
                    unsigned byteAddress, int type) {
        std::strcpy(r.szGroup, group);
        std::strcpy(r.szName, name);
        r.nAddress = address;
        r.nByteAddress = byteAddress;
        r.nType = static_cast<std::uint8_t>(type);
    }
};

} // namespace kiv::options
