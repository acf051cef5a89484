#pragma once
// Records that window messages and driver exports carry between modules.
// Pointer-free records keep their binary layout (pinned below); records with
// pointers (_DriverCallBlock) use native pointers.
#include <cstddef>
#include <cstdint>

#include "abi/WinTypes.h"

// A line of the build, find-in-files and debug-message views
// (UM_ADD_MESSAGE_LINE, UM_INSERT_MESSAGE_LINE). The receiver copies it.
struct _MessageLineItem {
    std::int32_t nLevel; // 0: indentation level; negative counts as 0
    std::int32_t reserved4;
    char szMessage[512];       // 8
    std::int32_t bHasLocation; // 520: szFile and nLine name a source position
    char szFile[256];          // 524
    std::int32_t nLine;        // 780: from 1
    char reserved784[256];
};

// Breakpoint record of UM_REMOVE_BREAK_PNT and UM_REMOVE_BREAK_POINT_FROM_MANAGER.
struct _BreakPntItem {
    char szFile[256];    // path relative to the project folder
    std::int32_t nLine;  // 256
    std::int32_t nGroup; // 260
};

// Reply buffer of UM_EDIT_GET_SRC_FILE_TEXT, zeroed by the sender.
struct _SrcTextBuffer {
    std::int32_t bFound;     // 0
    std::int32_t nSize;      // 4: length of the text with its NUL, plus 4
    std::int32_t nLine;      // 8: 0-based
    char szText[10240 - 12]; // tabs expanded to four blanks
};

// Argument block of the driver's memory, register and SFR exports and of
// UM_CALL_DRIVER_EXPORT. Holds true pointers.
struct _DriverCallBlock {
    std::uint32_t nCount; // bytes (bits for Read_Bit)
    std::uint32_t nAddress;
    std::uint32_t nType;  // type-width code
    std::uint8_t* pData;  // bytes read or to write
    std::uint8_t* pValid; // one flag byte per data byte
};

// One memory space of the emulator (UM_SET_MEMORY_ITEMS).
struct _MemoryItem {
    char szName[32];            // 0: "IData"
    char szLowerName[32];       // 32: "idata"
    char szMenuText[32];        // 64: "IData(&1)"
    char szCaption[64];         // 96
    std::uint32_t nLowAddress;  // 160
    std::uint32_t nHighAddress; // 164
    std::uint8_t nCellKind;     // 168: 2 byte memory, 1 bit memory
    std::uint8_t nAddrFormat;   // 169
    std::uint8_t nHeadWidth;    // 170
    char szReadExport[32];      // 171
    char szWriteExport[32];     // 203
    char szLoadExport[32];      // 235
    char szSaveExport[32];      // 267
    char szGotoExport[32];      // 299
    char szVariableExport[32];  // 331
    char szFillExport[32];      // 363
    std::uint8_t reserved395;
};

// A disassembly window (UM_SET_DISASM_ITEMS).
struct _DisasmItem {
    char szName[32];            // 0
    char szMenuText[32];        // 32
    char szCaption[64];         // 64
    std::uint32_t nLowAddress;  // 128
    std::uint32_t nHighAddress; // 132
    std::uint8_t nAddrFormat;   // 136
    std::uint8_t nHeadWidth;    // 137
    char szLineExport[32];      // 138
    char szImmediateExport[32]; // 170
    char szGotoExport[32];      // 202
    std::uint8_t reserved234[2];
};

// A further status window (UM_SET_STATUS_ITEMS). The shell reads only the
// menu text and the export name.
struct _StatusItem {
    char szMenuText[96]; // 0
    char szExport[64];   // 96
};

// A CPU register descriptor (GLOBALDATA slot 5).
struct _RegisterItem {
    char szGroup[32];       // 0
    char szName[16];        // 32
    std::uint8_t nType;     // 48: 1 bit, 3 byte, 5 word
    std::uint8_t bMain;     // 49: PSW, A and B
    char szReadExport[32];  // 50
    char szWriteExport[32]; // 82
};

// Device registers as the driver publishes them (UM_SET_*_SFR_ITEMS).
struct _BitSfrItem {
    char szName[16];
    std::uint32_t nAddress; // bit address
};
struct _SfrItem {
    char szName[16];
    std::uint32_t nAddress;
    std::uint8_t nType; // 3
    std::uint8_t reserved21[3];
};
struct _SfrViewItem {
    char szGroup[32];           // 0
    char szName[16];            // 32
    std::uint32_t nAddress;     // 48
    std::uint32_t nByteAddress; // 52
    std::uint32_t nBit;         // 56
    std::uint8_t nType;         // 60: 1 bit, 3 byte
    char szDescription[256];    // 61
    std::uint8_t reserved317[3];
    std::int32_t nGroupIndex; // 320: -1 for bits and unknown groups
};

// Watch row exchanged with the evaluator (UM_CALC_EXPRESS, UM_FORMAT_WATCH_VALUE).
struct _WatchItem {
    std::uint8_t nStatus; // 0: 0 no value, 15 evaluated
    char szName[32];      // 1
    std::uint8_t reserved33[3];
    std::int32_t nType;         // 36
    std::int32_t nSpace;        // 40: 255 no value to show
    std::int32_t nPointerSpace; // 44
    std::int32_t nSize;         // 48
    std::int32_t nPassThrough;  // 52
    std::int32_t nAddress;      // 56
    std::int32_t nTypeDesc;     // 60
    std::int32_t nElements;     // 64
    std::int32_t nChildren;     // 68
    std::int32_t bReadFailed;   // 72
    std::int32_t nError;        // 76: string number
    std::uint8_t Value[4];      // 80: little-endian
};

// Local-variable record of the debug-information reader. Packed: its fields
// lie at odd offsets.
#pragma pack(push, 1)
struct _LocalVariableItem {
    std::uint8_t reserved0[32];
    char szName[32]; // 32
    std::uint8_t reserved64;
    std::uint8_t nSpace;       // 65
    std::uint8_t nPassThrough; // 66
    std::uint16_t nAddress;    // 67
    std::uint8_t nType;        // 69
    std::uint32_t nTypeDesc;   // 70
    std::uint8_t reserved74;
    std::uint16_t nSize;        // 75
    std::uint8_t nPointerSpace; // 77
    std::uint32_t nElements;    // 78
};
#pragma pack(pop)

// Value record of UM_SHOW_INFO_WINDOW, laid out like a _MemoryItem. The
// success flag is read as its low byte: the export name starts at 171.
struct _ValueInfoItem {
    char szCaption[32]; // 0: "error" when evaluation failed
    std::uint8_t reserved32[128];
    std::uint32_t nAddress; // 160
    std::uint32_t nCount;   // 164
    std::uint8_t bValid;    // 168
    std::uint8_t reserved169[2];
    char szReadExport[225]; // 171: empty when nothing is to be read
};

#define KIV_PIN(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "::" #field)
static_assert(sizeof(_MessageLineItem) == 1040);
KIV_PIN(_MessageLineItem, szMessage, 8);
KIV_PIN(_MessageLineItem, bHasLocation, 520);
KIV_PIN(_MessageLineItem, szFile, 524);
KIV_PIN(_MessageLineItem, nLine, 780);
static_assert(sizeof(_BreakPntItem) == 264);
KIV_PIN(_BreakPntItem, nLine, 256);
KIV_PIN(_BreakPntItem, nGroup, 260);
static_assert(sizeof(_SrcTextBuffer) == 10240);
KIV_PIN(_SrcTextBuffer, szText, 12);
static_assert(sizeof(_MemoryItem) == 396);
KIV_PIN(_MemoryItem, szMenuText, 64);
KIV_PIN(_MemoryItem, nLowAddress, 160);
KIV_PIN(_MemoryItem, nCellKind, 168);
KIV_PIN(_MemoryItem, szReadExport, 171);
KIV_PIN(_MemoryItem, szWriteExport, 203);
KIV_PIN(_MemoryItem, szFillExport, 363);
static_assert(sizeof(_DisasmItem) == 236);
KIV_PIN(_DisasmItem, szMenuText, 32);
KIV_PIN(_DisasmItem, nLowAddress, 128);
KIV_PIN(_DisasmItem, szLineExport, 138);
KIV_PIN(_DisasmItem, szGotoExport, 202);
static_assert(sizeof(_StatusItem) == 160);
KIV_PIN(_StatusItem, szExport, 96);
static_assert(sizeof(_RegisterItem) == 114);
KIV_PIN(_RegisterItem, nType, 48);
KIV_PIN(_RegisterItem, szReadExport, 50);
KIV_PIN(_RegisterItem, szWriteExport, 82);
static_assert(sizeof(_BitSfrItem) == 20);
static_assert(sizeof(_SfrItem) == 24);
KIV_PIN(_SfrItem, nType, 20);
static_assert(sizeof(_SfrViewItem) == 324);
KIV_PIN(_SfrViewItem, nAddress, 48);
KIV_PIN(_SfrViewItem, nType, 60);
KIV_PIN(_SfrViewItem, szDescription, 61);
KIV_PIN(_SfrViewItem, nGroupIndex, 320);
static_assert(sizeof(_WatchItem) == 84);
KIV_PIN(_WatchItem, szName, 1);
KIV_PIN(_WatchItem, nType, 36);
KIV_PIN(_WatchItem, nError, 76);
KIV_PIN(_WatchItem, Value, 80);
static_assert(sizeof(_LocalVariableItem) == 82);
KIV_PIN(_LocalVariableItem, nAddress, 67);
KIV_PIN(_LocalVariableItem, nTypeDesc, 70);
KIV_PIN(_LocalVariableItem, nSize, 75);
KIV_PIN(_LocalVariableItem, nElements, 78);
static_assert(sizeof(_ValueInfoItem) == 396);
KIV_PIN(_ValueInfoItem, nAddress, 160);
KIV_PIN(_ValueInfoItem, bValid, 168);
KIV_PIN(_ValueInfoItem, szReadExport, 171);
static_assert(sizeof(void*) != 4 || sizeof(_DriverCallBlock) == 20);
#undef KIV_PIN
