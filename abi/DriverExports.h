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
typedef int (*PFN_Cmd_BPRun)(GLOBALDATA* p, int group);                 // group 1-4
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

// The fixed export names the host and the views look up, each once, by the
// signature it has. The memory, register and SFR exports a view reads come
// from the driver's own descriptors and are not here. A driver that lacks an
// export makes the command that calls it do nothing: the shipped driver has
// no Cmd_AlternateTrace, Cmd_Diag, Cmd_Release or Cmd_SetPC.

// PFN_DriveBufferSize
inline constexpr char kDriveBufferSize[] = "DriveBufferSize";

// PFN_DriverSession: the session, the state poll and the debugger's dialogs
inline constexpr char kDriveInit[] = "DriveInit";
inline constexpr char kDriveFree[] = "DriveFree";
inline constexpr char kDriveSettings[] = "DriveSettings";
inline constexpr char kClearMap[] = "ClearMap";
inline constexpr char kRead_State[] = "Read_State";
inline constexpr char kResetRunTime[] = "ResetRunTime";
inline constexpr char kDownLoadCode[] = "DownLoadCode";
inline constexpr char kEmulatorSetting[] = "EmulatorSetting";
inline constexpr char kMemory_Download[] = "Memory_Download";
inline constexpr char kMemory_Config[] = "Memory_Config";
inline constexpr char kBreakPointManager[] = "BreakPointManager";
inline constexpr char kClearBreakPoint[] = "ClearBreakPoint";
inline constexpr char kEnableBreakPoint[] = "EnableBreakPoint";
inline constexpr char kDisableBreakPoint[] = "DisableBreakPoint";
inline constexpr char kSetAtBreakPoint[] = "SetAtBreakPoint";
inline constexpr char kWrite_RepeatCount[] = "Write_RepeatCount";

// PFN_DriverSession: run control
inline constexpr char kCmd_Reset[] = "Cmd_Reset";
inline constexpr char kCmd_Init[] = "Cmd_Init";
inline constexpr char kCmd_Monitor[] = "Cmd_Monitor";
inline constexpr char kCmd_Trace_Disasm[] = "Cmd_Trace_Disasm";
inline constexpr char kCmd_Trace_Source[] = "Cmd_Trace_Source";
inline constexpr char kCmd_Step_Disasm[] = "Cmd_Step_Disasm";
inline constexpr char kCmd_Step_Source[] = "Cmd_Step_Source";
inline constexpr char kCmd_UntilRet[] = "Cmd_UntilRet";
inline constexpr char kCmd_ExecuteTo[] = "Cmd_ExecuteTo";
inline constexpr char kCmd_AlternateTrace[] = "Cmd_AlternateTrace";
inline constexpr char kCmd_Diag[] = "Cmd_Diag";
inline constexpr char kCmd_Release[] = "Cmd_Release";
inline constexpr char kCmd_SetPC[] = "Cmd_SetPC";

// PFN_DriverBlock
inline constexpr char kRead_SFR[] = "Read_SFR";
inline constexpr char kWrite_SFR[] = "Write_SFR";

// PFN_Cmd_Run, PFN_Cmd_BPRun, PFN_Cmd_Here, PFN_Cmd_NewPC
inline constexpr char kCmd_Run[] = "Cmd_Run";
inline constexpr char kCmd_BPRun[] = "Cmd_BPRun";
inline constexpr char kCmd_Here[] = "Cmd_Here";
inline constexpr char kCmd_NewPC[] = "Cmd_NewPC";

// PFN_GetBreakPoint, PFN_SetBreakPoint
inline constexpr char kGetBreakPoint[] = "GetBreakPoint";
inline constexpr char kSetBreakPoint[] = "SetBreakPoint";
