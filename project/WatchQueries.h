#pragma once
// What the watch-expression evaluator calls outside this library: the
// debug-information reader's variable queries and the emulator driver's
// memory exports. Both modules are loaded and kept by the main program
// (_SystemState hSymparse and hDriver); every export is looked up by name on
// each use, and a missing export counts as "not found".
//
// Contract of the variable queries (every function receives the parameter
// block first; results are _WatchItem records, offsets as in abi/):
//   FindVariable(g, name, out)      non-zero when name is a variable of the
//                                   loaded program in the current scope; fills
//                                   name, type, space, pointer space, width,
//                                   address, handle (+60) and count (+64).
//   GetVariableMem(g, h, i, out)    non-zero on success: entry i behind handle
//                                   h. For a struct or union: member i, whose
//                                   +56 is its offset in the struct. For a
//                                   pointer: entry 0 is the pointed-to type.
//                                   For an array: one entry per dimension,
//                                   outermost first, each the element type
//                                   (its own handle and count) with that
//                                   dimension at +56; the evaluator makes
//                                   the sub-arrays of a multi-dimensional
//                                   array itself. For a function: entry 0
//                                   the return value, then the parameters.
//                                   For a list: its entries.
//                                   Count (+64) of an array: its number of
//                                   dimensions (the evaluator counts it down
//                                   as it indexes); of a struct, function or
//                                   list: its entries.
//   GetVariableMemCount(g, h)       number of entries behind h.
//   GetWatchPrivateVariableListCount(g)     number of local variables.
//   GetWatchPrivateVariableList(g, items, capacity)
//                                   fills at most capacity local-variable
//                                   records; non-zero when all fitted.
#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"

extern "C" {
typedef int (*PFN_FindVariable)(GLOBALDATA* g, const char* name, _WatchItem* out);
typedef int (*PFN_GetVariableMem)(GLOBALDATA* g, int handle, int index, _WatchItem* out);
typedef int (*PFN_GetVariableMemCount)(GLOBALDATA* g, int handle);
typedef int (*PFN_GetWatchPrivateVariableListCount)(GLOBALDATA* g);
typedef int (*PFN_GetWatchPrivateVariableList)(GLOBALDATA* g, _LocalVariableItem* items, int capacity);
// A driver memory export (read or write), named in the space's _MemoryItem.
typedef int (*PFN_WatchMemoryExport)(GLOBALDATA* g, _DriverCallBlock* block);
}
