#pragma once
// What the watch panes and the expression evaluator exchange through
// UM_CALC_EXPRESS: the operations, the codes of a _WatchItem and the blocks
// some operations carry.
#include <cstddef>
#include <cstdint>

#include "abi/DebugTypeNames.h"
#include "abi/MessageRecords.h"

// Memory spaces of a _WatchItem (its type codes are in abi/DebugTypeNames.h).
enum : int {
    WATCH_SPACE_CODE = 0,
    WATCH_SPACE_XDATA = 1,
    WATCH_SPACE_DATA = 2,
    WATCH_SPACE_IDATA = 3,
    WATCH_SPACE_BIT = 4,
    WATCH_SPACE_CONST = 5,
    WATCH_SPACE_PDATA = 7,
    WATCH_SPACE_SYS = 9,
    WATCH_SPACE_NUMBER = 10,
    WATCH_SPACE_NONE = 255,
};
enum : std::uint8_t { WATCH_STATE_INVALID = 0, WATCH_STATE_VALUE = 15, WATCH_STATE_OPERATOR = 240 };

// Operations of the evaluator (wParam); any other wParam is the expression text.
enum : int {
    CALC_WRITE_VALUE = 0,
    CALC_CHILD_COUNT = 1,
    CALC_GET_CHILD = 2,
    CALC_REFRESH = 3,
    CALC_LOCAL_COUNT = 4,
    CALC_LOCAL_LIST = 5,
    CALC_FORMAT = 6,
    CALC_INFO_WINDOW = 7,
    CALC_DUMP = 8,
    CALC_FORMAT_CLEAR = 9,
};

// Size of the text buffer of operations 6 and 9: the expression comes in it
// and the watch pane writes the value text back into it.
inline constexpr std::size_t kWatchTextBufferSize = 256;
// The most bytes a memory dump (operation 8) reads.
inline constexpr std::size_t kWatchDumpLimit = 4096;

// Block of operation 8: four pointers. The data and flag buffers are
// malloc'd with WatchDumpSize(*pSource, *pTarget) bytes each, the target
// being element 0 after the call (null when the size is 0); the caller frees
// them with free().
struct WatchDumpRequest {
    const _WatchItem* pSource;
    _WatchItem* pTarget;
    std::uint8_t* pData;  // out
    std::uint8_t* pFlags; // out
};
// Argument of operation 5: room for nCapacity local-variable records; the
// evaluator writes no more than that.
struct WatchLocalListRequest {
    std::int32_t nCapacity;
    _LocalVariableItem* pItems;
};

// Names of the spaces 0-10 and widths in bytes of the types 0-12.
inline constexpr const char* kWatchSpaceNames[11] = {"code",  "xdata", "data", "idata", "bit",   "const",
                                                     "stack", "pdata", "file", "sys",   "number"};
inline constexpr int kWatchTypeWidths[13] = {0, 1, 1, 1, 2, 2, 2, 4, 4, 4, 2, 0, 4};

// Bytes a dump reads: the source's child count (+68) times the width of
// element 0, at most kWatchDumpLimit; 0 when that is not positive.
inline std::uint32_t WatchDumpSize(const _WatchItem& source, const _WatchItem& element0) {
    const std::int64_t size = std::int64_t(source.nChildren) * element0.nSize;
    if (size <= 0) return 0;
    return static_cast<std::uint32_t>(size > std::int64_t(kWatchDumpLimit) ? kWatchDumpLimit : size);
}

// Type and space names as the watch panes show them ("" for unnamed codes).
inline const char* WatchTypeName(int type) {
    return type >= 0 && type < int(kDebugTypeNames.size()) ? kDebugTypeNames[std::size_t(type)].data() : "";
}
// Null for spaces without a name.
inline const char* WatchSpaceName(int space) {
    return space >= 0 && space <= 10 ? kWatchSpaceNames[space] : nullptr;
}
// Width in bytes of types 0-12; -1 for the others.
inline int WatchTypeWidth(int type) {
    return type >= 0 && type <= 12 ? kWatchTypeWidths[type] : -1;
}
