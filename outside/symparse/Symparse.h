#pragma once
// Symparse: answers queries on the loaded program's debug information, read
// from the debug-table image that GLOBALDATA's debug state publishes
// (pDebugTable, nDebugTableSize). Every export takes the parameter block
// first and uses C linkage; the typedefs below are for callers that look the
// exports up by name. Without a published table every query finds nothing
// (0, -1 ranges, null pointers).
//
// Banks are bank entries of the table: 0 the common code, b + 1 code bank b.
// Lines count from 1. Queries that fill a caller's buffer take its capacity
// (bytes for texts and raw records, records for arrays) and never write past
// it; a list that does not fit whole is filled as far as it fits and the
// call returns 0.
#include <cstdint>

#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"

#pragma pack(push, 1)
// Symbol record of the variable lists (77 bytes).
struct SymVariableRecord {
    char szModule[32];      // 0: module name ("" for a public outside modules)
    char szName[32];        // 32
    std::uint8_t nKind;     // 64: 0 local in a scope, 1 module level, 2 public
    std::uint8_t nSpace;    // 65: 0 code, 1 xdata, 2 data, 3 idata, 4 bit, 5 number
    std::uint8_t nBank;     // 66
    std::uint16_t nAddress; // 67
    std::uint8_t nType;     // 69: type code
    std::int32_t nHandle;   // 70: type description handle, -1 for a basic type
    std::uint8_t reserved74[3];
};
// Scope record (40 bytes).
struct SymScopeRecord {
    std::uint8_t nBank;       // 0
    std::uint16_t nLow;       // 1
    std::uint16_t nHigh;      // 3
    char szName[32];          // 5
    std::uint8_t nDepth;      // 37: 1 directly in the module
    std::uint16_t nVariables; // 38
};
// Line information of one code address: bytes 0 and 1 are both not FFH
// exactly when the address starts a source line.
struct SymLineBodyInfo {
    std::uint8_t nModule;    // FFH: no code at the address
    std::uint8_t nLineStart; // 0 at the first address of a line, else FFH
    std::uint16_t nScope;    // innermost scope, FFFFH for none
    std::uint32_t nLine;     // the line that starts at the address, 0 when none
};
#pragma pack(pop)
static_assert(sizeof(SymVariableRecord) == 77);
static_assert(sizeof(SymScopeRecord) == 40);

// First and last address of a bank entry's code range; first -1 when none.
struct SymBankRange {
    std::int32_t nFirst;
    std::int32_t nLast;
};

#define SYMPARSE_API extern "C" __attribute__((visibility("default")))

// ---- source positions
// Source file (zero-terminated, cut never: 0 when it does not fit) and line
// of the code at (bank, address). 1 when found.
SYMPARSE_API int GetSrcFile(GLOBALDATA* g, unsigned char bank, unsigned long address, char* file,
                            unsigned long fileSize, unsigned long* line);
// Bank and address of the first instruction of a line of a file. 1 when the
// line has code.
SYMPARSE_API int GetSrcAddr(GLOBALDATA* g, const char* file, unsigned long line, unsigned char* bank,
                            unsigned long* address);
// Line of the code at (bank, address) when that code belongs to file. 1.
SYMPARSE_API int GetSrcLine(GLOBALDATA* g, const char* file, unsigned char bank, unsigned long address,
                            unsigned long* line);
// Line information of one address of a bank entry's own map (the driver asks
// for every address of a range); 1 when the address holds code.
SYMPARSE_API int GetAddrLineBodyInfo(GLOBALDATA* g, int bank, int address, SymLineBodyInfo* info);
// A module's line table: u32 count N, then N entries of u8 has code, u8 bank,
// u16 address (entry i for line i + 1). Points into the table; null.
SYMPARSE_API const unsigned char* GetLineAddrList(GLOBALDATA* g, int module);

// ---- code lists: one per module, then one for the code outside modules.
SYMPARSE_API int GetCodeListCount(GLOBALDATA* g);
SYMPARSE_API int GetCodeListItemCount(GLOBALDATA* g, int list);
// u8 bank, u16 address, u16 length, then the bytes. Points into the table,
// valid while it is published; copy it at once. Null when there is none.
SYMPARSE_API const unsigned char* GetCodeList(GLOBALDATA* g, int list, int item);

// ---- banks
SYMPARSE_API int GetBankCount(GLOBALDATA* g);
SYMPARSE_API int GetBankRange(GLOBALDATA* g, int bank, SymBankRange* range);

// ---- modules and scopes
SYMPARSE_API int GetModuleCounts(GLOBALDATA* g);
// Copies the module's 1024-byte record (name at 0, has-source flag at 308),
// as far as capacity bytes reach. 1 on success.
SYMPARSE_API int GetModuleInfo(GLOBALDATA* g, int module, unsigned char* record, int capacity);
SYMPARSE_API int GetModuleScopeCount(GLOBALDATA* g, int module);
// Returns the number of records written.
SYMPARSE_API int GetModuleScopeList(GLOBALDATA* g, int module, SymScopeRecord* records, int capacity);

// ---- variable lists (77-byte records). Each list function returns 1 when
// the whole list fitted into capacity records.
SYMPARSE_API int Get_PublicVariableListCount(GLOBALDATA* g);
SYMPARSE_API int Get_PublicVariableList(GLOBALDATA* g, SymVariableRecord* records, int capacity);
SYMPARSE_API int GetPublicVariableListCount(GLOBALDATA* g);
SYMPARSE_API int GetPublicVariableList(GLOBALDATA* g, SymVariableRecord* records, int capacity);
// Every module's local symbols, module by module.
SYMPARSE_API int Get_PrivateVariableListCount(GLOBALDATA* g);
SYMPARSE_API int Get_PrivateVariableList(GLOBALDATA* g, SymVariableRecord* records, int capacity);
SYMPARSE_API int GetModulePrivateVariableListCount(GLOBALDATA* g, int module);
SYMPARSE_API int GetModulePrivateVariableList(GLOBALDATA* g, int module, SymVariableRecord* records,
                                              int capacity);
// The symbols visible in a scope (its record's variable count of them).
SYMPARSE_API int GetModuleScopeVariableList(GLOBALDATA* g, int module, int scope, SymVariableRecord* records,
                                            int capacity);

// ---- the watch evaluator's lookups. The current scope is the one holding
// the program counter (_SystemState nPcBank, nPcAddress). Type codes are the
// callers' (0-12 basic, 32 struct, 35 pointer, 36 general pointer, 37
// function, 38 array, 39 list, 40 typedef), in the variable lists as well.
// A variable visible at the program counter: the innermost scope's symbols,
// then the module's, then the publics. Fills name, type, space, pointer
// space, width, address, handle and count: for an array the number of its
// dimensions, for a structure, function or list its entries. A NUMBER
// symbol comes as a constant (space 5) with its value at +80.
SYMPARSE_API int FindVariable(GLOBALDATA* g, const char* name, _WatchItem* item);
// Entries behind a type handle: a structure's members (+56 the member's
// offset), a pointer's target (entry 0), a function's return value and
// parameter list, an array's dimensions outermost first (each entry the
// element type with that dimension at +56).
SYMPARSE_API int GetVariableMemCount(GLOBALDATA* g, int handle);
SYMPARSE_API int GetVariableMem(GLOBALDATA* g, int handle, int index, _WatchItem* item);
// The variables of the function holding the program counter.
SYMPARSE_API int GetWatchPrivateVariableListCount(GLOBALDATA* g);
SYMPARSE_API int GetWatchPrivateVariableList(GLOBALDATA* g, _LocalVariableItem* items, int capacity);

// Types of the exports, for lookups by name.
typedef int (*PFN_GetSrcFile)(GLOBALDATA*, unsigned char, unsigned long, char*, unsigned long,
                              unsigned long*);
typedef int (*PFN_GetSrcAddr)(GLOBALDATA*, const char*, unsigned long, unsigned char*, unsigned long*);
typedef int (*PFN_GetSrcLine)(GLOBALDATA*, const char*, unsigned char, unsigned long, unsigned long*);
typedef int (*PFN_GetAddrLineBodyInfo)(GLOBALDATA*, int, int, SymLineBodyInfo*);
typedef const unsigned char* (*PFN_GetLineAddrList)(GLOBALDATA*, int);
typedef int (*PFN_GetCodeListCount)(GLOBALDATA*);
typedef int (*PFN_GetCodeListItemCount)(GLOBALDATA*, int);
typedef const unsigned char* (*PFN_GetCodeList)(GLOBALDATA*, int, int);
typedef int (*PFN_GetBankCount)(GLOBALDATA*);
typedef int (*PFN_GetBankRange)(GLOBALDATA*, int, SymBankRange*);
typedef int (*PFN_GetModuleCounts)(GLOBALDATA*);
typedef int (*PFN_GetModuleInfo)(GLOBALDATA*, int, unsigned char*, int);
typedef int (*PFN_GetModuleScopeCount)(GLOBALDATA*, int);
typedef int (*PFN_GetModuleScopeList)(GLOBALDATA*, int, SymScopeRecord*, int);
typedef int (*PFN_GetVariableListCount)(GLOBALDATA*);
typedef int (*PFN_GetVariableList)(GLOBALDATA*, SymVariableRecord*, int);
typedef int (*PFN_GetModuleVariableListCount)(GLOBALDATA*, int);
typedef int (*PFN_GetModuleVariableList)(GLOBALDATA*, int, SymVariableRecord*, int);
typedef int (*PFN_GetModuleScopeVariableList)(GLOBALDATA*, int, int, SymVariableRecord*, int);
typedef int (*PFN_FindVariable)(GLOBALDATA*, const char*, _WatchItem*);
typedef int (*PFN_GetVariableMemCount)(GLOBALDATA*, int);
typedef int (*PFN_GetVariableMem)(GLOBALDATA*, int, int, _WatchItem*);
typedef int (*PFN_GetWatchPrivateVariableListCount)(GLOBALDATA*);
typedef int (*PFN_GetWatchPrivateVariableList)(GLOBALDATA*, _LocalVariableItem*, int);
