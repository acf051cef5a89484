#pragma once
// GLOBALDATA: the parameter block every module shares, and the records of
// its nineteen slots.
//
// The main program allocates, zeroes and owns every buffer (see
// abi/SharedBuffers.h); other modules read and write fields in place and never
// allocate or free a buffer. Integers are little-endian; char[n] fields hold
// NUL-terminated GBK text of at most n - 1 bytes. Reserved bytes stay zero.
//
// Records without data pointers keep their binary layout exactly (sizes and
// offsets are pinned below and in abi/tests). Records that hold real pointers
// (_DebugState, _BreakPointBuffer, _SfrTable, _DriverBuffer,
// _DebugWindowTable, _PaneTable and the table itself) use native pointers:
// copy them with sizeof, never with a fixed byte count.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "abi/CommandIds.h"
#include "abi/MessageRecords.h"
#include "abi/WinTypes.h"

class CBookMarkList;
class CBreakPointList;

// ---------------------------------------------------------------- slot 0
struct _EditorOption {
    std::int32_t StructView_C;           // 0
    std::int32_t StructView_Asm;         // 4
    std::int32_t AutoIndent;             // 8
    std::int32_t FullEdit;               // 12
    char FontName[256];                  // 16
    std::int32_t FontSize;               // 272
    std::int32_t HomeKeyAction;          // 276
    std::int32_t KeepLineEndPos;         // 280
    std::int32_t BackKeyToPrev;          // 284
    std::int32_t DelKeyCombineNextLine;  // 288
    std::int32_t CutLineSelect;          // 292
    std::int32_t CopyLineSelect;         // 296
    std::int32_t EnableDrag;             // 300
    std::int32_t KeepSelectBlock;        // 304
    std::int32_t MatchWithSelectText;    // 308
    std::int32_t SearchAround;           // 312
    std::int32_t SearchCloseWindow;      // 316
    std::int32_t AfterFindCursPos;       // 320
    std::int32_t ReplacePosAtFirstMacth; // 324
    std::int32_t ReplaceQuestion;        // 328
    std::int32_t AfterPastCursPos;       // 332
    std::int32_t MaxEditLine;            // 336
    std::int32_t LineTooLong;            // 340: 1 wrap, 0 cut
    std::int32_t AutoSymbolMatch;        // 344
    std::int32_t AutoQuotationMatch;     // 348
    std::int32_t SmartTab;               // 352
    std::int32_t UseTabCharacter;        // 356
    std::int32_t MaxUndo;                // 360
    std::int32_t BreackDisplay;          // 364: 0 block background, 1 bold brackets, 2 none
    std::int32_t SaveBackUp;             // 368
    std::int32_t ClearUndoAfterSave;     // 372
    std::int32_t AutoRTrim;              // 376
    std::int32_t AutoSave;               // 380
    std::int32_t AutoSaveTime;           // 384: minutes
    std::int32_t TabCharacterDone;       // 388: 1 tabs to blanks, 2 blanks to tabs
    std::uint8_t reserved[1024 - 392];
};

// ---------------------------------------------------------------- slot 1
// Holds a true pointer: layout differs from the 40-byte 32-bit form.
struct _DebugState {
    std::int32_t bSourceDebug; // debug information matches the loaded program
    std::int32_t nRefreshMark; // cleared at start-up and by each debugger refresh; unread
    std::int32_t reserved8;
    std::uint8_t* pDebugTable;     // debug-table image, owned by the project library
    std::uint32_t nDebugTableSize; // its size in bytes
    std::int32_t nStarted;         // 1 at start-up and before the environment is written; unread
    std::int32_t reserved24[4];
};

// ---------------------------------------------------------------- slot 2
// Holds a true pointer.
struct _BreakPointBuffer {
    HMODULE hBreakPointModule;    // breakpoint library, loaded once and kept
    std::uint32_t nBufferSize;    // as its GetBreakPointSize reported (24640)
    std::uint8_t* pBreakPointMap; // zeroed buffer of nBufferSize bytes (malloc'd)
};

// ---------------------------------------------------------------- slot 3
struct _GeneralOption {
    std::int32_t OpenLastProject;         // 0
    std::int32_t OpenLastProjectAction;   // 4
    std::int32_t OpenDisasm;              // 8
    std::int32_t FileModifyAction;        // 12
    std::int32_t SaveDocWindowPostion;    // 16
    std::int32_t SaveDataWindowPostion;   // 20
    std::int32_t SaveMemoryWindowPostion; // 24
    std::int32_t SaveBreakPointer;        // 28
    std::int32_t SaveBookMark;            // 32
    std::int32_t SaveWatchVariableData;   // 36
    std::int32_t reserved40[2];
    char AsmExtendName[256];              // 48: patterns separated by ";"
    std::int32_t AsmTabSize;              // 304
    char CExtendName[256];                // 308
    std::int32_t CTabSize;                // 564
    std::int32_t TabSize;                 // 568
    std::int32_t DriverManagerAlwaysShow; // 572: the driver manager always shows its dialog
    std::int32_t WindowStatus;            // 576
    std::int32_t DesktopModel;            // 580
    std::int32_t UserModel;               // 584
    std::int32_t SheetModel;              // 588
    char DockFontName[256];               // 592
    std::int32_t DockFontSize;            // 848
    std::int32_t HexDisplay;              // 852: 0 "12H" notation, 1 "0x12"
    std::int32_t InputModel;              // 856
    std::int32_t ValueModel;              // 860: 0 automatic, 1 decimal, 2 hexadecimal
    std::int32_t FillModel;               // 864
    std::int32_t FillValue;               // 868
    std::uint8_t reserved[1020 - 872];
};

// ---------------------------------------------------------------- slot 4
// Holds true pointers; each array is the main program's private copy.
struct _SfrTable {
    _BitSfrItem* pBitSfr;
    std::int32_t nBitSfrCount;
    _SfrItem* pSfr;
    std::int32_t nSfrCount;
    _SfrViewItem* pSfrView;
    std::int32_t nSfrViewCount;
};

// ---------------------------------------------------------------- slot 5
struct _RegisterTable {
    _RegisterItem List1[128]; // 0
    std::int32_t nList1Count; // 14592
    _RegisterItem List2[128]; // 14596
    std::int32_t nList2Count; // 29188
};

// ---------------------------------------------------------------- slot 6
// Whether each debugger command may be chosen now (written by the driver).
enum CommandStateIndex : int {
    CS_RESET = 0,            // 32150
    CS_RETURN_MONITOR = 1,   // 32151
    CS_TRACE = 2,            // 32152-32154
    CS_STEP = 3,             // 32155-32157
    CS_RUN = 4,              // 32158
    CS_RUN_TO_CURSOR = 5,    // 32159
    CS_ALT_TRACE = 6,        // 32160
    CS_RUN_TO_RET = 7,       // 32161
    CS_RUN_NO_BREAK = 8,     // 32162
    CS_RUN_CONDITION = 9,    // 32163
    CS_AUTO_TRACE = 10,      // 32164
    CS_AUTO_STEP = 11,       // 32165
    CS_SET_PC = 12,          // 32166
    CS_RUN_BREAK_COUNT = 13, // 32167
    CS_DOWNLOAD = 14,        // 32180
    CS_MEMORY_CONFIG = 15,   // 32181
    CS_BREAK_FIRST = 16,     // 32190..32198 in id order, indexes 16..24
    CS_BREAK_LAST = 24,
    CS_EMU_SETTINGS = 25,    // 32220
    CS_EMU_INIT = 26,        // 32221
    CS_GROUP_RUN_FIRST = 29, // 32169..32172, indexes 29..32
    CS_GROUP_RUN_LAST = 32,
    CS_EMU_DIAGNOSIS = 33, // 32230
    CS_COUNT = 34
};
struct _CommandState {
    std::int32_t bEnabled[CS_COUNT];
};

// The _CommandState index that governs a debugger command id; -1 for a
// command the record does not cover.
constexpr int CommandStateIndexOf(UINT commandId) {
    struct Range {
        UINT first, last;
        int index;
        bool perId; // each id of the range has its own index
    };
    constexpr Range ranges[] = {
        {ID_DEBUG_RESET, ID_DEBUG_MONITOR, CS_RESET, true},
        {ID_DEBUG_TRACE, ID_DEBUG_TRACE_SOURCE, CS_TRACE, false},
        {ID_DEBUG_STEP, ID_DEBUG_STEP_SOURCE, CS_STEP, false},
        {ID_DEBUG_RUN, ID_DEBUG_RUN_BREAK_COUNT, CS_RUN, true},
        {ID_DEBUG_GROUP_RUN1, ID_DEBUG_GROUP_RUN4, CS_GROUP_RUN_FIRST, true},
        {ID_MEMORY_DOWNLOAD, ID_MEMORY_CONFIG, CS_DOWNLOAD, true},
        {ID_BREAK_TOGGLE, ID_BREAK_WAVE_RECORDER, CS_BREAK_FIRST, true},
        {ID_SETTINGS_EMULATOR, ID_SETTINGS_EMULATOR_INIT, CS_EMU_SETTINGS, true},
        {ID_SETTINGS_DIAGNOSE, ID_SETTINGS_DIAGNOSE, CS_EMU_DIAGNOSIS, true},
    };
    for (const Range& r : ranges)
        if (commandId >= r.first && commandId <= r.last)
            return r.perId ? r.index + static_cast<int>(commandId - r.first) : r.index;
    return -1;
}

// ---------------------------------------------------------------- slot 7
struct _WindowOption {
    std::int32_t View_ValidAddr;         // 0
    std::int32_t View_ValidAddrStyle;    // 4
    std::int32_t View_ProgramCount;      // 8
    std::int32_t View_ProgramCountStyle; // 12
    std::int32_t View_BreakPoint;        // 16
    std::int32_t View_BreakPointStyle;   // 20
    std::int32_t View_BookMark;          // 24
    std::int32_t View_BookMarkStyle;     // 28
    std::int32_t View_GutterStyle;       // 32
    std::int32_t LeftMargin;             // 36
    std::int32_t View_LineNumber;        // 40
    std::int32_t View_Value_Display;     // 44
    std::int32_t reserved48[5];
    std::int32_t View_Message_Expend;        // 68
    std::int32_t View_Data_ModifyAction;     // 72
    std::int32_t View_Data_StartAddr;        // 76
    char View_Data_Area[256];                // 80
    std::int32_t View_Data_Format;           // 336
    std::int32_t View_SFR_DisplayModel;      // 340
    std::int32_t View_SFR_Expend;            // 344
    std::int32_t View_REG_DisplayModel;      // 348
    std::int32_t View_REG_Expend;            // 352
    std::int32_t View_Disasm_DisplayModel;   // 356
    std::int32_t View_Scaffold_DisplayModel; // 360: 0 name, 1 alias, 2 both
    std::int32_t View_Scaffold_SortModel;    // 364
    std::uint8_t reserved[1024 - 368];
};

// ---------------------------------------------------------------- slot 8
struct _ColorOption {
    std::int32_t EditorSchemeIndex; // 0: editor colour scheme 0-4
    std::int32_t ColorText;         // 4: syntax colouring on
    std::int32_t reserved8[2];
    COLORREF Text_FG, Text_BG;             // 16, 20
    COLORREF Comment_FG, Comment_BG;       // 24, 28
    COLORREF KeyWord_FG, KeyWord_BG;       // 32, 36
    COLORREF Variable_FG, Variable_BG;     // 40, 44
    COLORREF Operate_FG, Operate_BG;       // 48, 52
    COLORREF String_FG, String_BG;         // 56, 60
    COLORREF SelectText_FG, SelectText_BG; // 64, 68
    COLORREF ErrorLine_FG, ErrorLine_BG;   // 72, 76
    COLORREF Number_FG, Number_BG;         // 80, 84
    COLORREF PreProcess_FG, PreProcess_BG; // 88, 92
    COLORREF Function_FG, Function_BG;     // 96, 100
    COLORREF Break_FG, Break_BG;           // 104, 108
    COLORREF BookMark_FG, BookMark_BG;     // 112, 116
    COLORREF PC_FG, PC_BG;                 // 120, 124
    COLORREF ActivateLine;                 // 128
    std::int32_t PaneSchemeIndex;          // 132
    COLORREF Head_BG;                      // 136
    COLORREF Head_FG;                      // 140
    COLORREF SrcText_BG;                   // 144
    COLORREF SrcText_FG;                   // 148
    COLORREF PaneText_BG;                  // 152
    COLORREF PaneText_FG;                  // 156
    COLORREF PanePC_BG;                    // 160
    COLORREF Caret_BG;                     // 164
    COLORREF BkPt_BG;                      // 168
    std::uint8_t reserved[1024 - 172];
};

// ---------------------------------------------------------------- slot 9
struct _OptionDialogState {
    std::int32_t nActivePage;  // last active page index
    std::int32_t nFocusedNode; // focused tree node of that page
};

// ---------------------------------------------------------------- slot 10
struct _SystemState {
    std::int32_t nDriverInitDone;   // 0: driver-private
    char szDriverFile[64];          // 4
    char szCpuName[16];             // 68: driver-private
    char szCpuKey[32];              // 84: driver-private
    std::int32_t bDocumentModified; // 116
    std::int32_t nWinPlatform;      // 120: driver-private
    std::int32_t bReidentify;       // 124: driver-private
    char szDeviceName[64];          // 128: driver-private
    char szDeviceText[3][64];       // 192, 256, 320: driver-private
    std::int32_t nRunState;         // 384: 0 off line, 1 stopped, 2 running
    HMODULE hDriver;                // 388
    std::int32_t reserved392;
    char szUnknownEmulator[64];     // 396
    std::int32_t nDriverBusy;       // 460: driver-private
    std::int32_t nDriverPrivate464; // 464
    std::int32_t nDriverPrivate468; // 468
    std::int32_t bRunInProgress;    // 472: driver-private
    std::int32_t bStopRequest;      // 476
    std::int32_t nCaretLine;        // 480
    std::int32_t nCaretColumn;      // 484
    std::int32_t reserved488[2];
    std::int32_t nPcBank;        // 496
    std::int32_t nPcAddress;     // 500
    std::uint32_t nTotalRunTime; // 504: driver-private, quarter microseconds
    std::uint32_t nLastRunTime;  // 508: driver-private
    std::int32_t reserved512;
    HWND hDriverManagerWnd;       // 516
    std::int32_t bOverwrite;      // 520
    char szNewDriverFile[64];     // 524
    char szTotalRunTime[64];      // 588
    char szLastRunTime[64];       // 652
    char szPcText[32];            // 716
    char szEmulatorStatus[512];   // 748
    std::int32_t nMessageLayer;   // 1260
    HWND hMainWnd;                // 1264
    char szCaretStatus[256];      // 1268
    std::int32_t bProgramRunning; // 1524
    std::int32_t nLanguage;       // 1528
    std::int32_t nProjectOpen;    // 1532: 0 closed, 1 open, 2 busy
    HMODULE hSymparse;            // 1536
    std::uint8_t reserved1540[1796 - 1540];
    std::int32_t nDriverStatus[10]; // 1796-1835: driver-private status words
    char szCodeSymbol[256];         // 1836: driver-private
    char szLinkCaption[64];         // 2092
    std::int32_t nTargetState;      // 2156
    char szTargetText[64];          // 2160
    std::uint8_t reserved2224[2480 - 2224];
};

// ---------------------------------------------------------------- slot 11
struct _WorkPath {
    char szWorkDir[256];      // 0: the active work directory
    char szDialogDir[6][256]; // 256..1536: current folders of file dialogs
};
enum : int { WORKPATH_OPEN_DIALOG = 2 }; // szDialogDir index of offset 768

// ---------------------------------------------------------------- slot 12
struct _ListTable {
    std::int32_t nCKeyword;      // 0
    char szCKeyword[256][16];    // 4: sorted
    std::int32_t nAsmKeyword;    // 4100
    char szAsmKeyword[256][16];  // 4104: upper case, sorted
    std::int32_t nPreKeyword;    // 8200
    char szPreKeyword[256][16];  // 8204: sorted
    std::int32_t nWorkDir;       // 12300: at most 16
    char szWorkDir[16][256];     // 12304
    std::int32_t nFindText;      // 16400: at most 32
    char szFindText[32][256];    // 16404: most recent first
    std::int32_t nReplaceText;   // 24596
    char szReplaceText[32][256]; // 24600
    std::int32_t nRecentFile;    // 32792: at most 10
    char szRecentFile[10][256];  // 32796
};

// ---------------------------------------------------------------- slot 13
struct _CompileInfo {
    std::int32_t nToolMode;      // 0: 0 own tools, 1 Keil under one root, 2 paths as entered
    char szReserved[256];        // 4: first word read by the breakpoint library, must be 1
    char szCompiler[256];        // 260
    char szAssembler[256];       // 516
    char szLinker[256];          // 772
    char szIncludePath[256];     // 1028
    char szLibraryPath[256];     // 1284
    char szUserToolPath[6][256]; // 1540: root, compiler, assembler, linker, include, library
};
enum UserToolIndex : int {
    USER_TOOL_ROOT = 0,
    USER_TOOL_COMPILER,
    USER_TOOL_ASSEMBLER,
    USER_TOOL_LINKER,
    USER_TOOL_INCLUDE,
    USER_TOOL_LIBRARY
};

// ---------------------------------------------------------------- slot 14
struct _OpenFileItem {
    std::int32_t bValid;         // 0: record flag
    char szPath[256];            // 4
    std::int32_t reserved260;    // 260
    std::int32_t bChangedOnDisk; // 264: set by the file check
    FILETIME ftLastWrite;        // 268
    std::int32_t bInProject;     // 276: copied into the document
    std::int32_t nLanguage;      // 280: 0 other, 1 assembler, 2 C
    std::int32_t nVertHead;      // 284: top line (first shown line)
    std::int32_t nHorzHead;      // 288: horizontal offset (first shown display column)
    std::int32_t nCaretLine;     // 292
    std::int32_t nCaretPos;      // 296
};
struct _OpenFileList {
    std::int32_t nCount;      // 0
    std::int32_t nBusy;       // 4: 9 editor, 1 project reopening, 0 idle
    _OpenFileItem Items[512]; // 8
};

// ---------------------------------------------------------------- slot 15
// Holds a true pointer.
struct _DriverBuffer {
    void* pWorkBuffer; // calloc'd at DriveBufferSize() bytes before DriveInit
};

// ---------------------------------------------------------------- slot 16
// Holds true pointers; each array is the main program's private copy.
struct _DebugWindowTable {
    _MemoryItem* pMemoryItems;
    std::int32_t nMemoryItems;
    _DisasmItem* pDisasmItems;
    std::int32_t nDisasmItems;
    _StatusItem* pStatusItems;
    std::int32_t nStatusItems;
};

// ---------------------------------------------------------------- slot 17
// Holds two true pointers (the project library's lists).
struct _PaneTable {
    HWND hBookMarkWnd;
    HWND hBreakPointWnd;
    HWND hFuncListWnd;
    CBookMarkList* pBookMarkList;
    CBreakPointList* pBreakPointList;
    HWND hWorkspace1Wnd;
    HWND hWorkspace2Wnd;
    HWND hMessageWnd;
    HWND hSearchWnd;
    HWND hDebugMessageWnd;
    HWND hWatchWnd[5];         // watch 1-4, local variables
    std::int32_t nActiveWatch; // 0-3
};

// ---------------------------------------------------------------- slot 18
struct _DebugOption {
    std::int32_t ShowListMember;       // 0
    std::int32_t ShowListMemberStye;   // 4: 0 keywords, 1 labels, 2 both, 3 smart
    std::int32_t ShowListMemberSelect; // 8
    std::int32_t HitTime;              // 12: seconds
    std::int32_t ListMemberTime;       // 16: tenths of a second
    std::int32_t InitAction;           // 20: low byte only
    std::uint8_t reserved[280 - 24];
};

// ---------------------------------------------------------------- the table
enum GlobalSlot : int {
    SLOT_EDITOR_OPTION = 0,
    SLOT_DEBUG_STATE = 1,
    SLOT_BREAKPOINT_BUFFER = 2,
    SLOT_GENERAL_OPTION = 3,
    SLOT_SFR_TABLE = 4,
    SLOT_REGISTER_TABLE = 5,
    SLOT_COMMAND_STATE = 6,
    SLOT_WINDOW_OPTION = 7,
    SLOT_COLOR_OPTION = 8,
    SLOT_OPTION_DIALOG_STATE = 9,
    SLOT_SYSTEM_STATE = 10,
    SLOT_WORK_PATH = 11,
    SLOT_LIST_TABLE = 12,
    SLOT_COMPILE_INFO = 13,
    SLOT_OPEN_FILE_LIST = 14,
    SLOT_DRIVER_BUFFER = 15,
    SLOT_DEBUG_WINDOW_TABLE = 16,
    SLOT_PANE_TABLE = 17,
    SLOT_DEBUG_OPTION = 18,
    GLOBALDATA_SLOTS = 19
};

// Nineteen buffer pointers in slot order. Plug-in exports receive its
// address; the pointers never change between allocation and release.
struct GLOBALDATA {
    _EditorOption* pEditorOption;
    _DebugState* pDebugState;
    _BreakPointBuffer* pBreakPointBuffer;
    _GeneralOption* pGeneralOption;
    _SfrTable* pSfrTable;
    _RegisterTable* pRegisterTable;
    _CommandState* pCommandState;
    _WindowOption* pWindowOption;
    _ColorOption* pColorOption;
    _OptionDialogState* pOptionDialogState;
    _SystemState* pSystemState;
    _WorkPath* pWorkPath;
    _ListTable* pListTable;
    _CompileInfo* pCompileInfo;
    _OpenFileList* pOpenFileList;
    _DriverBuffer* pDriverBuffer;
    _DebugWindowTable* pDebugWindowTable;
    _PaneTable* pPaneTable;
    _DebugOption* pDebugOption;

    // Slot n as an untyped pointer; null for n outside 0..18.
    void* Slot(int n) const {
        switch (n) {
        case SLOT_EDITOR_OPTION:
            return pEditorOption;
        case SLOT_DEBUG_STATE:
            return pDebugState;
        case SLOT_BREAKPOINT_BUFFER:
            return pBreakPointBuffer;
        case SLOT_GENERAL_OPTION:
            return pGeneralOption;
        case SLOT_SFR_TABLE:
            return pSfrTable;
        case SLOT_REGISTER_TABLE:
            return pRegisterTable;
        case SLOT_COMMAND_STATE:
            return pCommandState;
        case SLOT_WINDOW_OPTION:
            return pWindowOption;
        case SLOT_COLOR_OPTION:
            return pColorOption;
        case SLOT_OPTION_DIALOG_STATE:
            return pOptionDialogState;
        case SLOT_SYSTEM_STATE:
            return pSystemState;
        case SLOT_WORK_PATH:
            return pWorkPath;
        case SLOT_LIST_TABLE:
            return pListTable;
        case SLOT_COMPILE_INFO:
            return pCompileInfo;
        case SLOT_OPEN_FILE_LIST:
            return pOpenFileList;
        case SLOT_DRIVER_BUFFER:
            return pDriverBuffer;
        case SLOT_DEBUG_WINDOW_TABLE:
            return pDebugWindowTable;
        case SLOT_PANE_TABLE:
            return pPaneTable;
        case SLOT_DEBUG_OPTION:
            return pDebugOption;
        default:
            return nullptr;
        }
    }
};
static_assert(sizeof(GLOBALDATA) == GLOBALDATA_SLOTS * sizeof(void*));

// Flags that another thread or a nested message loop may change while a loop
// polls them (bStopRequest, nBusy) are read and written through this.
inline std::atomic_ref<std::int32_t> AtomicField(std::int32_t& field) {
    return std::atomic_ref<std::int32_t>(field);
}

// ---------------------------------------------------------------- layout pins
// Records without pointers: exact sizes and the offsets the layout fixes.
#define KIV_PIN(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "::" #field)
static_assert(sizeof(_EditorOption) == 1024);
KIV_PIN(_EditorOption, FontName, 16);
KIV_PIN(_EditorOption, FontSize, 272);
KIV_PIN(_EditorOption, MaxEditLine, 336);
KIV_PIN(_EditorOption, TabCharacterDone, 388);
static_assert(sizeof(_GeneralOption) == 1020);
KIV_PIN(_GeneralOption, SaveWatchVariableData, 36);
KIV_PIN(_GeneralOption, AsmExtendName, 48);
KIV_PIN(_GeneralOption, AsmTabSize, 304);
KIV_PIN(_GeneralOption, CExtendName, 308);
KIV_PIN(_GeneralOption, CTabSize, 564);
KIV_PIN(_GeneralOption, DriverManagerAlwaysShow, 572);
KIV_PIN(_GeneralOption, DockFontName, 592);
KIV_PIN(_GeneralOption, DockFontSize, 848);
KIV_PIN(_GeneralOption, FillValue, 868);
static_assert(sizeof(_RegisterTable) == 29192);
KIV_PIN(_RegisterTable, nList1Count, 14592);
KIV_PIN(_RegisterTable, List2, 14596);
KIV_PIN(_RegisterTable, nList2Count, 29188);
static_assert(sizeof(_CommandState) == 136);
static_assert(sizeof(_WindowOption) == 1024);
KIV_PIN(_WindowOption, View_Value_Display, 44);
KIV_PIN(_WindowOption, View_Message_Expend, 68);
KIV_PIN(_WindowOption, View_Data_Area, 80);
KIV_PIN(_WindowOption, View_Data_Format, 336);
KIV_PIN(_WindowOption, View_Scaffold_SortModel, 364);
static_assert(sizeof(_ColorOption) == 1024);
KIV_PIN(_ColorOption, Text_FG, 16);
KIV_PIN(_ColorOption, PC_BG, 124);
KIV_PIN(_ColorOption, ActivateLine, 128);
KIV_PIN(_ColorOption, BkPt_BG, 168);
static_assert(sizeof(_OptionDialogState) == 8);
static_assert(sizeof(_SystemState) == 2480);
KIV_PIN(_SystemState, szDriverFile, 4);
KIV_PIN(_SystemState, bDocumentModified, 116);
KIV_PIN(_SystemState, nRunState, 384);
KIV_PIN(_SystemState, hDriver, 388);
KIV_PIN(_SystemState, szUnknownEmulator, 396);
KIV_PIN(_SystemState, bStopRequest, 476);
KIV_PIN(_SystemState, nPcBank, 496);
KIV_PIN(_SystemState, nPcAddress, 500);
KIV_PIN(_SystemState, hDriverManagerWnd, 516);
KIV_PIN(_SystemState, szNewDriverFile, 524);
KIV_PIN(_SystemState, szEmulatorStatus, 748);
KIV_PIN(_SystemState, nMessageLayer, 1260);
KIV_PIN(_SystemState, hMainWnd, 1264);
KIV_PIN(_SystemState, szCaretStatus, 1268);
KIV_PIN(_SystemState, bProgramRunning, 1524);
KIV_PIN(_SystemState, nProjectOpen, 1532);
KIV_PIN(_SystemState, hSymparse, 1536);
KIV_PIN(_SystemState, nDriverStatus, 1796);
KIV_PIN(_SystemState, szCodeSymbol, 1836);
KIV_PIN(_SystemState, szLinkCaption, 2092);
KIV_PIN(_SystemState, nTargetState, 2156);
KIV_PIN(_SystemState, szTargetText, 2160);
static_assert(sizeof(_WorkPath) == 1792);
static_assert(sizeof(_ListTable) == 35356);
KIV_PIN(_ListTable, nAsmKeyword, 4100);
KIV_PIN(_ListTable, nPreKeyword, 8200);
KIV_PIN(_ListTable, nWorkDir, 12300);
KIV_PIN(_ListTable, nFindText, 16400);
KIV_PIN(_ListTable, nReplaceText, 24596);
KIV_PIN(_ListTable, nRecentFile, 32792);
KIV_PIN(_ListTable, szRecentFile, 32796);
static_assert(sizeof(_CompileInfo) == 3076);
KIV_PIN(_CompileInfo, szCompiler, 260);
KIV_PIN(_CompileInfo, szLibraryPath, 1284);
KIV_PIN(_CompileInfo, szUserToolPath, 1540);
static_assert(sizeof(_OpenFileItem) == 300);
KIV_PIN(_OpenFileItem, ftLastWrite, 268);
KIV_PIN(_OpenFileItem, nCaretPos, 296);
static_assert(sizeof(_OpenFileList) == 153608);
KIV_PIN(_OpenFileList, Items, 8);
static_assert(sizeof(_DebugOption) == 280);
KIV_PIN(_DebugOption, InitAction, 20);
static_assert(sizeof(void*) != 4 ||
              (sizeof(_DebugState) == 40 && sizeof(_BreakPointBuffer) == 12 && sizeof(_SfrTable) == 24 &&
               sizeof(_DriverBuffer) == 4 && sizeof(_DebugWindowTable) == 24 && sizeof(_PaneTable) == 64));
#undef KIV_PIN
