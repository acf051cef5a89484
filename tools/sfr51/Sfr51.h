// The 8051-family chips and their special function registers and bits,
// written down once. The assembler's predefined names, the register
// definition files beside it (REG51.INC ...) and the debugger's device
// library (TQ38UX.LIB) are all made from this table; none keeps its own list.
//
// A chip has every register of the chips before it in the table, plus the
// rows whose `since` is that chip. Texts are UTF-8; the device library turns
// the Chinese ones into GBK.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sfr51 {

// The register groups of the debugger's SFR pane, in the order it lists them.
enum class Group : uint8_t { Cpu, Ports, Timers, Serial, Interrupts };

struct GroupName {
    const char* chinese;
    const char* english;
};

// Chips, each a superset of the one before it.
enum class Chip : uint8_t { C8051, C8052 };

struct Register {
    const char* name;
    bool bit;             // an addressable bit; else a byte register
    std::uint8_t address; // SFR address, or bit address for a bit
    Group group;
    Chip since; // the first chip that has it
    const char* chinese;
    const char* english;
};

struct ChipInfo {
    Chip chip;
    const char* key;         // the CPU key the emulator reports ("8051")
    const char* cpuName;     // the CPU name of the device library ("AT89C51")
    const char* includeFile; // its register definition file ("REG51.INC")
    // Memory sizes in bytes: on-chip ROM, internal RAM, program memory,
    // external data memory, on-chip external RAM.
    std::int32_t chipRom, idata, code, xdata, xram;
    const char* chinese; // a description of the chip
    const char* english;
};

// The groups, indexed by Group.
std::span<const GroupName> Groups();
const GroupName& NameOf(Group group);

// The chips, in table order.
std::span<const ChipInfo> Chips();
const ChipInfo& Info(Chip chip);

// The registers of a chip, in table order (grouped as the SFR pane shows them).
std::vector<Register> RegistersOf(Chip chip);

// The chip whose registers the assembler predefines (its MOD51 names).
inline constexpr Chip kAssemblerChip = Chip::C8051;

// The text of a chip's register definition file: a comment line, the byte
// registers as "name DATA address" and the bits as "name BIT address", each
// part in address order, every line ending in CR LF. The assembler reads it
// after $NOMOD51.
std::string IncludeFileText(Chip chip);

} // namespace sfr51
