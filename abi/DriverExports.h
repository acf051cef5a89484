#pragma once
// Signatures of the emulator driver's exports, as the host and the views look
// them up by name on the loaded driver module, and the records only these
// exports take. Every export but DriveBufferSize and GetDriverVerInfo takes
// the parameter block first; results are 1 when done and 0 when refused or
// failed unless noted.
#include <cstdint>

#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"

// The request of the line-disassembly export (a disassembly view fills it).
// Holds a true pointer.
struct _DisasmLineRequest {
    std::uint32_t nReadAddress; // where the caller would read from when the cache lacks the instruction
    std::int32_t nLineCount;    // lines the caller shows (a read covers 3 bytes per line, at most 64)
    std::int32_t nAddress;      // the instruction to disassemble
    std::uint32_t nLength;      // out: its length
    char* pText;                // out: 256 bytes
};
inline constexpr int kDisasmLineTextSize = 256;

extern "C" {
typedef int (*PFN_DriveBufferSize)();            // always 337504
typedef int (*PFN_DriverSession)(GLOBALDATA* p); // DriveInit, DriveFree, ClearMap, Read_State, ...
typedef int (*PFN_DriverBlock)(GLOBALDATA* p, _DriverCallBlock* block); // Read_/Write_ exports
typedef int (*PFN_Cmd_Run)(GLOBALDATA* p, int mode);                    // mode 0 run, 1 without breakpoints
typedef int (*PFN_Cmd_Here)(GLOBALDATA* p, int bank, int address);
typedef int (*PFN_Cmd_NewPC)(GLOBALDATA* p, int bank, int address);       // 0 when written, 1 otherwise
typedef int (*PFN_GetDriverVerInfo)(const char* libraryPath, char* info); // info: 1344 bytes
typedef int (*PFN_LineDiassemble)(GLOBALDATA* p, _DisasmLineRequest* request);
typedef int (*PFN_GetBreakPoint)(GLOBALDATA* p, int bank,
                                 int address); // 2 set, 1 toggled, 3 disabled, 0 none
typedef int (*PFN_SetBreakPoint)(GLOBALDATA* p, int bank, int address, int flag);
typedef int (*PFN_GetVariable)(GLOBALDATA* p, int address, char* name); // name: 256 bytes
typedef int (*PFN_Goto)(GLOBALDATA* p, int address);                    // the new address, -1 when cancelled
typedef int (*PFN_MemoryFile)(GLOBALDATA* p, int format);               // Load_/Save_ exports
typedef int (*PFN_Fill)(GLOBALDATA* p, int start, int end);             // Fill_ exports
}
