#pragma once
// Exports of the environment library ("KivEnvironment.dll", loaded from the
// program folder as KivEnvironment.so), which keeps the user's settings
// between runs. Both take the GLOBALDATA address and return 1 when done, 0
// otherwise; callers do not rely on the result.
#include "abi/GlobalData.h"

extern "C" {
// Fills the option records, the tables and histories of _ListTable, the work
// directories, the tool settings and szDriverFile from the store; defaults
// when nothing usable is stored.
typedef int (*PFN_InitKivoraParameter)(GLOBALDATA* g);
// Stores the same fields so that the next InitKivoraParameter restores them.
typedef int (*PFN_WriteEnvironment)(GLOBALDATA* g);

// For modules that link the library instead of loading it.
int InitKivoraParameter(GLOBALDATA* g);
int WriteEnvironment(GLOBALDATA* g);
}

inline constexpr const char* kEnvironmentLibraryName = "KivEnvironment.dll";
