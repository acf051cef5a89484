#pragma once
// The popup menus of the memory windows and panes, and their command ids.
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

enum DumpCommand : UINT {
    ID_EDIT_FIND_NEXT = 32020,
    ID_FIND_BACKWARD = 32037, // the caret's byte, towards lower addresses
    ID_FIND_FORWARD = 32038,
    ID_RUN_TO_CURSOR = 32159,
    ID_SET_PC = 32166,
    ID_ADD_WATCH = 32168,
    ID_TOGGLE_BREAKPOINT = 32190,
    ID_GOTO = 32901,
    ID_LINE_ASSEMBLE = 32902,
    ID_LOAD_HEX = 32903,
    ID_LOAD_BINARY = 32904,
    ID_FILL = 32905,
    ID_SAVE_BINARY = 32906,
    ID_SAVE_HEX = 32907,
    ID_DUMP_NOTHING1 = 32909,
    ID_DUMP_NOTHING2 = 32910,
    ID_WIDTH_BYTE = 32913,
    ID_WIDTH_WORD = 32914,
    ID_WIDTH_DWORD = 32915,
    ID_ADVANCE_AFTER_MODIFY = 32916,
    ID_SHOW_SOURCE = 32917,
    ID_INVERT_BIT = 32918,
    ID_FILE_SAVE = 57603,
    ID_EDIT_COPY = 57634,
    ID_EDIT_FIND = 57636,
};

// Registers menus 210-215 once per process.
void RegisterDumpMenus();

} // namespace kiv::memview
