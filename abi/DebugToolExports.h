#pragma once
// Exports of the debug tools: the breakpoint library ("Haltlist.dll", loaded
// from the program folder as Haltlist.so).
#include "abi/GlobalData.h"

extern "C" {
// The size of the breakpoint buffer the host allocates (24640), whatever the block holds.
typedef int (*PFN_GetBreakPointSize)(GLOBALDATA* block);
// mode 0 inverts the code address's bit in bit maps 1 and 2, mode 1 in map 2
// only, other modes change nothing; 1 when done. 0 and nothing touched when
// the library is not enabled (first word of _CompileInfo's szReserved not 1),
// the buffer of slot 2 is missing or short, or the address is outside 0-FFFFH.
typedef int (*PFN_SetBreakPointState)(HWND window, GLOBALDATA* block, int unused, int address, int mode);
// 3 when the address is set in map 3, else 1 in map 1, else 2 in map 2,
// else 0; 0 under the same conditions as above.
typedef int (*PFN_GetBreakPointState)(GLOBALDATA* block, int unused, int address);
// The breakpoint manager, owned by window; 1 after its Close button, 2 when
// closed otherwise.
typedef int (*PFN_BreakPointManager)(HWND window, GLOBALDATA* block);
}

inline constexpr const char* kHaltlistLibraryName = "Haltlist.dll";

// Exports of the symbol viewers ("Symscope.dll", loaded from the program
// folder as Symscope.so): AAA the variable list, BBB the code map, CCC the
// program structure. Each shows its viewer modally and returns 1 whatever
// happens; a null block shows nothing.
extern "C" {
typedef int (*PFN_SymscopeViewer)(GLOBALDATA* block);
}

inline constexpr const char* kSymscopeLibraryName = "Symscope.dll";
