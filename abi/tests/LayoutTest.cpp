// Every size and offset the shared records fix, checked at run time as one
// table (the headers also pin them at compile time).
#include <gtest/gtest.h>

#include <cstddef>

#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"

namespace {

// One row of the check. Sizes and offsets are both std::size_t, so a single row type and a single
// loop cover the two kinds, and the row's text tells which kind failed. Rows are filled by
// position through OFF and SIZE, as text, measured value, expected value. Keep the members in that
// order: swapping the last two would still compile and would only turn the failure output round.
struct Pin {
  // A string literal joined at compile time, so it lives for the whole run and nothing has to own
  // or free it. It holds the macro arguments as they are spelt, index included: a failing row for
  // the last command flag prints "_CommandState::bEnabled[CS_EMU_DIAGNOSIS]" and not the index 33.
  const char* what;
  // What the compiler of this build gives for the record, so it follows the packing, field widths
  // and enumerator values that the included headers set.
  std::size_t actual;
  // A number written out by hand and not derived from the record, because a value computed from
  // the same header would move along with a mistake in it and the row would still pass.
  std::size_t expected;
};

// This has to be a macro: a function can take neither a member name for offsetof nor its spelling
// for the text. The field may be an array element, which checks the element width and the
// enumerator together. Flags are four bytes each, so CS_BREAK_LAST, index 24, must give 24 * 4 =
// 96, and CS_GROUP_RUN_FIRST, index 29, must give 116.
#define OFF(rec, field, off) {#rec "::" #field, offsetof(rec, field), off}
// The size includes padding at the tail, which no offset can show. That padding matters for
// records kept in arrays, where the size is also the step from one element to the next.
#define SIZE(rec, n) {"sizeof " #rec, sizeof(rec), n}

// Size rows catch growth at the tail; offset rows catch moves inside a record whose total stays
// the same. Rows for last elements also pin array counts: Items[511] lies at 8 + 511 * 300 =
// 153308, and one more item of 300 bytes ends at the size, 153608. In the same way
// szRecentFile[9][255] is 32796 + 9 * 256 + 255 = 35355, the last byte of 35356. Gaps such as 36
// to 48 in _GeneralOption are bytes no row names, so a field placed there shows up only if it
// moves a later row.
const Pin kPins[] = {
    SIZE(_EditorOption, 1024),
    OFF(_EditorOption, StructView_Asm, 4), OFF(_EditorOption, AutoIndent, 8),
    OFF(_EditorOption, FullEdit, 12), OFF(_EditorOption, FontName, 16),
    OFF(_EditorOption, FontSize, 272), OFF(_EditorOption, HomeKeyAction, 276),
    OFF(_EditorOption, KeepLineEndPos, 280), OFF(_EditorOption, BackKeyToPrev, 284),
    OFF(_EditorOption, DelKeyCombineNextLine, 288), OFF(_EditorOption, CutLineSelect, 292),
    OFF(_EditorOption, CopyLineSelect, 296), OFF(_EditorOption, EnableDrag, 300),
    OFF(_EditorOption, KeepSelectBlock, 304), OFF(_EditorOption, MatchWithSelectText, 308),
    OFF(_EditorOption, SearchAround, 312), OFF(_EditorOption, SearchCloseWindow, 316),
    OFF(_EditorOption, AfterFindCursPos, 320), OFF(_EditorOption, ReplacePosAtFirstMacth, 324),
    OFF(_EditorOption, ReplaceQuestion, 328), OFF(_EditorOption, AfterPastCursPos, 332),
    OFF(_EditorOption, MaxEditLine, 336), OFF(_EditorOption, LineTooLong, 340),
    OFF(_EditorOption, AutoSymbolMatch, 344), OFF(_EditorOption, AutoQuotationMatch, 348),
    OFF(_EditorOption, SmartTab, 352), OFF(_EditorOption, UseTabCharacter, 356),
    OFF(_EditorOption, MaxUndo, 360), OFF(_EditorOption, BreackDisplay, 364),
    OFF(_EditorOption, SaveBackUp, 368), OFF(_EditorOption, ClearUndoAfterSave, 372),
    OFF(_EditorOption, AutoRTrim, 376), OFF(_EditorOption, AutoSave, 380),
    OFF(_EditorOption, AutoSaveTime, 384), OFF(_EditorOption, TabCharacterDone, 388),

    SIZE(_GeneralOption, 1020),
    OFF(_GeneralOption, OpenLastProjectAction, 4), OFF(_GeneralOption, OpenDisasm, 8),
    OFF(_GeneralOption, FileModifyAction, 12), OFF(_GeneralOption, SaveDocWindowPostion, 16),
    OFF(_GeneralOption, SaveDataWindowPostion, 20), OFF(_GeneralOption, SaveMemoryWindowPostion, 24),
    OFF(_GeneralOption, SaveBreakPointer, 28), OFF(_GeneralOption, SaveBookMark, 32),
    OFF(_GeneralOption, SaveWatchVariableData, 36), OFF(_GeneralOption, AsmExtendName, 48),
    OFF(_GeneralOption, AsmTabSize, 304), OFF(_GeneralOption, CExtendName, 308),
    OFF(_GeneralOption, CTabSize, 564), OFF(_GeneralOption, TabSize, 568),
    OFF(_GeneralOption, DriverManagerAlwaysShow, 572), OFF(_GeneralOption, WindowStatus, 576),
    OFF(_GeneralOption, DesktopModel, 580), OFF(_GeneralOption, UserModel, 584),
    OFF(_GeneralOption, SheetModel, 588), OFF(_GeneralOption, DockFontName, 592),
    OFF(_GeneralOption, DockFontSize, 848), OFF(_GeneralOption, HexDisplay, 852),
    OFF(_GeneralOption, InputModel, 856), OFF(_GeneralOption, ValueModel, 860),
    OFF(_GeneralOption, FillModel, 864), OFF(_GeneralOption, FillValue, 868),

    SIZE(_RegisterTable, 29192), OFF(_RegisterTable, nList1Count, 14592),
    OFF(_RegisterTable, List2, 14596), OFF(_RegisterTable, nList2Count, 29188),
    SIZE(_CommandState, 136), OFF(_CommandState, bEnabled[CS_EMU_DIAGNOSIS], 132),
    OFF(_CommandState, bEnabled[CS_BREAK_LAST], 96), OFF(_CommandState, bEnabled[CS_GROUP_RUN_FIRST], 116),

    SIZE(_WindowOption, 1024),
    OFF(_WindowOption, View_ValidAddrStyle, 4), OFF(_WindowOption, View_ProgramCount, 8),
    OFF(_WindowOption, View_ProgramCountStyle, 12), OFF(_WindowOption, View_BreakPoint, 16),
    OFF(_WindowOption, View_BreakPointStyle, 20), OFF(_WindowOption, View_BookMark, 24),
    OFF(_WindowOption, View_BookMarkStyle, 28), OFF(_WindowOption, View_GutterStyle, 32),
    OFF(_WindowOption, LeftMargin, 36), OFF(_WindowOption, View_LineNumber, 40),
    OFF(_WindowOption, View_Value_Display, 44), OFF(_WindowOption, View_Message_Expend, 68),
    OFF(_WindowOption, View_Data_ModifyAction, 72), OFF(_WindowOption, View_Data_StartAddr, 76),
    OFF(_WindowOption, View_Data_Area, 80), OFF(_WindowOption, View_Data_Format, 336),
    OFF(_WindowOption, View_SFR_DisplayModel, 340), OFF(_WindowOption, View_SFR_Expend, 344),
    OFF(_WindowOption, View_REG_DisplayModel, 348), OFF(_WindowOption, View_REG_Expend, 352),
    OFF(_WindowOption, View_Disasm_DisplayModel, 356),
    OFF(_WindowOption, View_Scaffold_DisplayModel, 360),
    OFF(_WindowOption, View_Scaffold_SortModel, 364),

    SIZE(_ColorOption, 1024),
    OFF(_ColorOption, ColorText, 4), OFF(_ColorOption, Text_FG, 16), OFF(_ColorOption, Text_BG, 20),
    OFF(_ColorOption, Comment_FG, 24), OFF(_ColorOption, Comment_BG, 28),
    OFF(_ColorOption, KeyWord_FG, 32), OFF(_ColorOption, KeyWord_BG, 36),
    OFF(_ColorOption, Variable_FG, 40), OFF(_ColorOption, Variable_BG, 44),
    OFF(_ColorOption, Operate_FG, 48), OFF(_ColorOption, Operate_BG, 52),
    OFF(_ColorOption, String_FG, 56), OFF(_ColorOption, String_BG, 60),
    OFF(_ColorOption, SelectText_FG, 64), OFF(_ColorOption, SelectText_BG, 68),
    OFF(_ColorOption, ErrorLine_FG, 72), OFF(_ColorOption, ErrorLine_BG, 76),
    OFF(_ColorOption, Number_FG, 80), OFF(_ColorOption, Number_BG, 84),
    OFF(_ColorOption, PreProcess_FG, 88), OFF(_ColorOption, PreProcess_BG, 92),
    OFF(_ColorOption, Function_FG, 96), OFF(_ColorOption, Function_BG, 100),
    OFF(_ColorOption, Break_FG, 104), OFF(_ColorOption, Break_BG, 108),
    OFF(_ColorOption, BookMark_FG, 112), OFF(_ColorOption, BookMark_BG, 116),
    OFF(_ColorOption, PC_FG, 120), OFF(_ColorOption, PC_BG, 124),
    OFF(_ColorOption, ActivateLine, 128), OFF(_ColorOption, PaneSchemeIndex, 132),
    OFF(_ColorOption, Head_BG, 136), OFF(_ColorOption, Head_FG, 140),
    OFF(_ColorOption, SrcText_BG, 144), OFF(_ColorOption, SrcText_FG, 148),
    OFF(_ColorOption, PaneText_BG, 152), OFF(_ColorOption, PaneText_FG, 156),
    OFF(_ColorOption, PanePC_BG, 160), OFF(_ColorOption, Caret_BG, 164),
    OFF(_ColorOption, BkPt_BG, 168),

    SIZE(_OptionDialogState, 8), OFF(_OptionDialogState, nFocusedNode, 4),

    SIZE(_SystemState, 2480),
    OFF(_SystemState, szDriverFile, 4), OFF(_SystemState, szCpuName, 68),
    OFF(_SystemState, szCpuKey, 84), OFF(_SystemState, bDocumentModified, 116),
    OFF(_SystemState, nWinPlatform, 120), OFF(_SystemState, bReidentify, 124),
    OFF(_SystemState, szDeviceName, 128), OFF(_SystemState, szDeviceText, 192),
    OFF(_SystemState, nRunState, 384), OFF(_SystemState, hDriver, 388),
    OFF(_SystemState, szUnknownEmulator, 396), OFF(_SystemState, nDriverBusy, 460),
    OFF(_SystemState, nDriverPrivate464, 464), OFF(_SystemState, bRunInProgress, 472),
    OFF(_SystemState, bStopRequest, 476), OFF(_SystemState, nCaretLine, 480),
    OFF(_SystemState, nCaretColumn, 484), OFF(_SystemState, nPcBank, 496),
    OFF(_SystemState, nPcAddress, 500), OFF(_SystemState, nTotalRunTime, 504),
    OFF(_SystemState, nLastRunTime, 508), OFF(_SystemState, hDriverManagerWnd, 516),
    OFF(_SystemState, bOverwrite, 520), OFF(_SystemState, szNewDriverFile, 524),
    OFF(_SystemState, szTotalRunTime, 588), OFF(_SystemState, szLastRunTime, 652),
    OFF(_SystemState, szPcText, 716), OFF(_SystemState, szEmulatorStatus, 748),
    OFF(_SystemState, nMessageLayer, 1260), OFF(_SystemState, hMainWnd, 1264),
    OFF(_SystemState, szCaretStatus, 1268), OFF(_SystemState, bProgramRunning, 1524),
    OFF(_SystemState, nLanguage, 1528), OFF(_SystemState, nProjectOpen, 1532),
    OFF(_SystemState, hSymparse, 1536), OFF(_SystemState, nDriverStatus, 1796),
    OFF(_SystemState, szCodeSymbol, 1836), OFF(_SystemState, szLinkCaption, 2092),
    OFF(_SystemState, nTargetState, 2156), OFF(_SystemState, szTargetText, 2160),

    SIZE(_WorkPath, 1792), OFF(_WorkPath, szDialogDir, 256),
    OFF(_WorkPath, szDialogDir[WORKPATH_OPEN_DIALOG], 768), OFF(_WorkPath, szDialogDir[5], 1536),

    SIZE(_ListTable, 35356),
    OFF(_ListTable, szCKeyword, 4), OFF(_ListTable, nAsmKeyword, 4100),
    OFF(_ListTable, szAsmKeyword, 4104), OFF(_ListTable, nPreKeyword, 8200),
    OFF(_ListTable, szPreKeyword, 8204), OFF(_ListTable, nWorkDir, 12300),
    OFF(_ListTable, szWorkDir, 12304), OFF(_ListTable, nFindText, 16400),
    OFF(_ListTable, szFindText, 16404), OFF(_ListTable, nReplaceText, 24596),
    OFF(_ListTable, szReplaceText, 24600), OFF(_ListTable, nRecentFile, 32792),
    OFF(_ListTable, szRecentFile, 32796), OFF(_ListTable, szRecentFile[9][255], 35355),

    SIZE(_CompileInfo, 3076),
    OFF(_CompileInfo, szReserved, 4), OFF(_CompileInfo, szCompiler, 260),
    OFF(_CompileInfo, szAssembler, 516), OFF(_CompileInfo, szLinker, 772),
    OFF(_CompileInfo, szIncludePath, 1028), OFF(_CompileInfo, szLibraryPath, 1284),
    OFF(_CompileInfo, szUserToolPath[USER_TOOL_ROOT], 1540),
    OFF(_CompileInfo, szUserToolPath[USER_TOOL_COMPILER], 1796),
    OFF(_CompileInfo, szUserToolPath[USER_TOOL_ASSEMBLER], 2052),
    OFF(_CompileInfo, szUserToolPath[USER_TOOL_LINKER], 2308),
    OFF(_CompileInfo, szUserToolPath[USER_TOOL_INCLUDE], 2564),
    OFF(_CompileInfo, szUserToolPath[USER_TOOL_LIBRARY], 2820),

    SIZE(_OpenFileItem, 300),
    OFF(_OpenFileItem, szPath, 4), OFF(_OpenFileItem, reserved260, 260),
    OFF(_OpenFileItem, bChangedOnDisk, 264), OFF(_OpenFileItem, ftLastWrite, 268),
    OFF(_OpenFileItem, bInProject, 276), OFF(_OpenFileItem, nLanguage, 280),
    OFF(_OpenFileItem, nHorzHead, 284), OFF(_OpenFileItem, nVertHead, 288),
    OFF(_OpenFileItem, nCaretLine, 292), OFF(_OpenFileItem, nCaretPos, 296),
    SIZE(_OpenFileList, 153608), OFF(_OpenFileList, nBusy, 4), OFF(_OpenFileList, Items, 8),
    OFF(_OpenFileList, Items[511], 153308),

    SIZE(_DebugOption, 280),
    OFF(_DebugOption, ShowListMemberStye, 4), OFF(_DebugOption, ShowListMemberSelect, 8),
    OFF(_DebugOption, HitTime, 12), OFF(_DebugOption, ListMemberTime, 16),
    OFF(_DebugOption, InitAction, 20),

    SIZE(_MessageLineItem, 1040), OFF(_MessageLineItem, szMessage, 8),
    OFF(_MessageLineItem, bHasLocation, 520), OFF(_MessageLineItem, szFile, 524),
    OFF(_MessageLineItem, nLine, 780),
    SIZE(_BreakPntItem, 264), OFF(_BreakPntItem, nLine, 256), OFF(_BreakPntItem, nGroup, 260),
    SIZE(_SrcTextBuffer, 10240), OFF(_SrcTextBuffer, nSize, 4), OFF(_SrcTextBuffer, nLine, 8),
    OFF(_SrcTextBuffer, szText, 12),
    SIZE(_MemoryItem, 396), OFF(_MemoryItem, szLowerName, 32), OFF(_MemoryItem, szMenuText, 64),
    OFF(_MemoryItem, szCaption, 96), OFF(_MemoryItem, nLowAddress, 160),
    OFF(_MemoryItem, nHighAddress, 164), OFF(_MemoryItem, nCellKind, 168),
    OFF(_MemoryItem, nAddrFormat, 169), OFF(_MemoryItem, nHeadWidth, 170),
    OFF(_MemoryItem, szReadExport, 171), OFF(_MemoryItem, szWriteExport, 203),
    OFF(_MemoryItem, szLoadExport, 235), OFF(_MemoryItem, szSaveExport, 267),
    OFF(_MemoryItem, szGotoExport, 299), OFF(_MemoryItem, szVariableExport, 331),
    OFF(_MemoryItem, szFillExport, 363), OFF(_MemoryItem, reserved395, 395),
    SIZE(_DisasmItem, 236), OFF(_DisasmItem, szMenuText, 32), OFF(_DisasmItem, szCaption, 64),
    OFF(_DisasmItem, nLowAddress, 128), OFF(_DisasmItem, nHighAddress, 132),
    OFF(_DisasmItem, nAddrFormat, 136), OFF(_DisasmItem, nHeadWidth, 137),
    OFF(_DisasmItem, szLineExport, 138), OFF(_DisasmItem, szImmediateExport, 170),
    OFF(_DisasmItem, szGotoExport, 202),
    SIZE(_StatusItem, 160), OFF(_StatusItem, szExport, 96),
    SIZE(_RegisterItem, 114), OFF(_RegisterItem, szName, 32), OFF(_RegisterItem, nType, 48),
    OFF(_RegisterItem, bMain, 49), OFF(_RegisterItem, szReadExport, 50),
    OFF(_RegisterItem, szWriteExport, 82),
    SIZE(_BitSfrItem, 20), OFF(_BitSfrItem, nAddress, 16),
    SIZE(_SfrItem, 24), OFF(_SfrItem, nAddress, 16), OFF(_SfrItem, nType, 20),
    SIZE(_SfrViewItem, 324), OFF(_SfrViewItem, szName, 32), OFF(_SfrViewItem, nAddress, 48),
    OFF(_SfrViewItem, nByteAddress, 52), OFF(_SfrViewItem, nBit, 56),
    OFF(_SfrViewItem, nType, 60), OFF(_SfrViewItem, szDescription, 61),
    OFF(_SfrViewItem, nGroupIndex, 320),
    SIZE(_WatchItem, 84), OFF(_WatchItem, szName, 1), OFF(_WatchItem, nType, 36),
    OFF(_WatchItem, nSpace, 40), OFF(_WatchItem, nPointerSpace, 44), OFF(_WatchItem, nSize, 48),
    OFF(_WatchItem, nPassThrough, 52), OFF(_WatchItem, nAddress, 56),
    OFF(_WatchItem, nTypeDesc, 60), OFF(_WatchItem, nElements, 64),
    OFF(_WatchItem, nChildren, 68), OFF(_WatchItem, bReadFailed, 72),
    OFF(_WatchItem, nError, 76), OFF(_WatchItem, Value, 80),
    SIZE(_LocalVariableItem, 82), OFF(_LocalVariableItem, szName, 32),
    OFF(_LocalVariableItem, nSpace, 65), OFF(_LocalVariableItem, nPassThrough, 66),
    OFF(_LocalVariableItem, nAddress, 67), OFF(_LocalVariableItem, nType, 69),
    OFF(_LocalVariableItem, nTypeDesc, 70), OFF(_LocalVariableItem, nSize, 75),
    OFF(_LocalVariableItem, nPointerSpace, 77), OFF(_LocalVariableItem, nElements, 78),
    SIZE(_ValueInfoItem, 396), OFF(_ValueInfoItem, nAddress, 160),
    OFF(_ValueInfoItem, nCount, 164), OFF(_ValueInfoItem, bValid, 168),
    OFF(_ValueInfoItem, szReadExport, 171),
    SIZE(FILETIME, 8),
};

// Runs through the whole table even after a mismatch, since EXPECT_EQ notes the failure and
// carries on. A field that changes width shifts the later offsets of its record, so the first
// failing offset row points at the member just before it. If FontSize in _EditorOption grew by
// four bytes, FontName and FontSize would still pass at 16 and 272, while HomeKeyAction would give
// 280 where 276 is expected.
TEST(Layout, EveryPinnedOffsetAndSize) {
  // All rows share this one line, so without the streamed text a failure would show two bare
  // numbers and no hint of the record or field they belong to.
  for (const Pin& p : kPins) EXPECT_EQ(p.actual, p.expected) << p.what;
}

// Pointer-holding records keep field order; the table has one pointer per slot.
TEST(Layout, PointerRecordsKeepFieldOrder) {
  // With 8-byte pointers this is 152 bytes, with 4-byte pointers 76. The size is a multiple of the
  // pointer width, so even a small flag or count added to the table would fail here, as would a
  // slot added or removed without changing the 19.
  EXPECT_EQ(sizeof(GLOBALDATA), 19 * sizeof(void*));
  // Order is compared here, not a literal offset, because a pointer takes four or eight bytes
  // depending on the build and may bring alignment padding with it. A fixed number for fields at
  // or behind the pointer would hold for one pointer width only.
  EXPECT_LT(offsetof(_DebugState, reserved8), offsetof(_DebugState, pDebugTable));
  // Together with the line above this fixes a chain of three: reserved8, then the table pointer,
  // then its size. The size field sits behind the pointer, so its own offset differs between
  // 32-bit and 64-bit builds while its place in the order does not.
  EXPECT_LT(offsetof(_DebugState, pDebugTable), offsetof(_DebugState, nDebugTableSize));
  // Window ids are 32 bits wide on any build, but pBookMarkList is not, and padding may come
  // before it to align it. The order is therefore the part that can be stated for both pointer
  // widths.
  EXPECT_LT(offsetof(_PaneTable, hFuncListWnd), offsetof(_PaneTable, pBookMarkList));
  // Covers the order of these two fields; the last line of this test pins the exact distance
  // between them.
  EXPECT_LT(offsetof(_PaneTable, hWatchWnd), offsetof(_PaneTable, nActiveWatch));
  // An exact distance can be tested here although the absolute offsets may vary: both fields are
  // window ids, and an HWND is four bytes on any build. The 4 therefore says that the second id
  // follows the first directly. A field inserted between them, or a handle type widened to pointer
  // size, would break it.
  EXPECT_EQ(offsetof(_PaneTable, hWorkspace2Wnd), offsetof(_PaneTable, hWorkspace1Wnd) + 4);
  // Twenty bytes is the room of five 32-bit window ids (5 * 4), counted from the start of
  // hWatchWnd. The number holds for both pointer widths only as long as no pointer sits in that
  // stretch, so a new pointer field belongs outside it.
  EXPECT_EQ(offsetof(_PaneTable, nActiveWatch), offsetof(_PaneTable, hWatchWnd) + 20);
}

}  // namespace
