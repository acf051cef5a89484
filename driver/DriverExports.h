#pragma once
// Signatures of the driver's exports, as the host looks them up by name on
// the loaded driver module. Every export but DriveBufferSize and
// GetDriverVerInfo takes the parameter block first; results are 1 when done
// and 0 when refused or failed unless noted.
#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"

extern "C" {
typedef int (*PFN_DriveBufferSize)();            // always 337504
typedef int (*PFN_DriverSession)(GLOBALDATA* p); // DriveInit, DriveFree, ClearMap, Read_State, ...
typedef int (*PFN_DriverBlock)(GLOBALDATA* p, _DriverCallBlock* block); // Read_/Write_ exports
typedef int (*PFN_Cmd_Run)(GLOBALDATA* p, int mode);                    // mode 0 run, 1 without breakpoints
typedef int (*PFN_Cmd_Here)(GLOBALDATA* p, int bank, int address);
typedef int (*PFN_Cmd_NewPC)(GLOBALDATA* p, int bank, int address);       // 0 when written, 1 otherwise
typedef int (*PFN_GetDriverVerInfo)(const char* libraryPath, char* info); // info: 1344 bytes
}
