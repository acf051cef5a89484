#pragma once
// The popup menus of the memory windows and panes (their command ids are in
// abi/CommandIds.h).
#include "abi/WinTypes.h"

namespace kiv::memview {

enum DumpMenu : UINT {
    IDR_DUMP_MENU = 210,        // memory window
    IDR_DISASM_MENU = 211,      // disassembly window
    IDR_BIT_MENU = 212,         // bit-memory window
    IDR_BINARY_MENU = 213,      // binary-file window
    IDR_DUMP_PANE_MENU = 214,   // memory pane
    IDR_DISASM_PANE_MENU = 215, // disassembly pane
};

// Registers menus 210-215 once per process.
void RegisterDumpMenus();

} // namespace kiv::memview
