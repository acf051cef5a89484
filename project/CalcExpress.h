#pragma once
// The watch-expression evaluator: a tokenizer and a precedence parser that
// computes while it parses, over the loaded program's variables (through the
// debug-information reader) and the target's memory (through the driver's
// memory exports). Results and errors travel in a _WatchItem.
//
// One object serves one call: construct it, call Dispatch once, destroy it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"

// Type codes and memory spaces of a _WatchItem.
enum : int {
    WATCH_TYPE_BIT = 1,
    WATCH_TYPE_CHAR = 2,
    WATCH_TYPE_UCHAR = 3,
    WATCH_TYPE_INT = 4,
    WATCH_TYPE_UINT = 5,
    WATCH_TYPE_LONG = 6,
    WATCH_TYPE_ULONG = 7,
    WATCH_TYPE_FLOAT = 8,
    WATCH_TYPE_DOUBLE = 9,
    WATCH_TYPE_STRUCT = 32,
    WATCH_TYPE_POINTER = 35,
    WATCH_TYPE_GENERIC_POINTER = 36,
    WATCH_TYPE_FUNCTION = 37,
    WATCH_TYPE_ARRAY = 38,
    WATCH_TYPE_LIST = 39,
    WATCH_TYPE_ADDRESS = 41,
};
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

// Operations of CalcExpress (wParam); any other wParam is the expression text.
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

// Bytes a dump reads: the source's child count (+68) times the width of
// element 0, at most kWatchDumpLimit; 0 when that is not positive.
std::uint32_t WatchDumpSize(const _WatchItem& source, const _WatchItem& element0);

// Type and space names as the watch panes show them ("" for unnamed codes).
const char* WatchTypeName(int type);
const char* WatchSpaceName(int space); // null for spaces without a name
// Width in bytes of types 0-12; -1 for the others.
int WatchTypeWidth(int type);

class CCalcExpress {
  public:
    explicit CCalcExpress(GLOBALDATA* g);
    virtual ~CCalcExpress();
    CCalcExpress(const CCalcExpress&) = delete;
    CCalcExpress& operator=(const CCalcExpress&) = delete;

    // Runs one operation (table above); the result of the operation.
    LRESULT Dispatch(WPARAM wParam, LPARAM lParam);

    // Evaluates text into item: 1 with state 15 (and the child count), or 0
    // with state 0 and the error number (52060-52072) at +76.
    int Evaluate(const char* text, _WatchItem* item);
    int WriteValue(_WatchItem* item);
    int ChildCount(_WatchItem* item);
    int GetChild(_WatchItem* item);
    int Refresh(_WatchItem* item);
    int FormatValue(char* buffer, bool clear);
    int InfoWindow(const char* text);
    int Dump(WatchDumpRequest* request);
    // The information-window block of operation 7 for text (without sending it).
    void BuildInfo(const char* text, _ValueInfoItem& info);

  private:
    int NextToken(_WatchItem& tok);
    int RawToken(std::string& text);
    int MakeOperand(const std::string& text, _WatchItem& out);
    int Parse(int limit, _WatchItem& result);
    int Primary(_WatchItem& result);
    int ApplyUnary(int op, _WatchItem& v);
    int ApplyBinary(int op, _WatchItem& left, const _WatchItem& right);
    int Member(_WatchItem& v, int space, std::uint32_t base);
    int DotOperator(_WatchItem& v);
    int IndexItem(_WatchItem& v, std::int64_t index);
    int Cast(int type, _WatchItem& v);
    int SpaceOperand(int op, _WatchItem& out);
    bool ElementOf(const _WatchItem& v, _WatchItem& elem);
    bool ArrayDimension(const _WatchItem& v, int& level, int& dims, _WatchItem& entry);
    int ArrayCount(const _WatchItem& v);
    void ReadValue(_WatchItem& v);
    int CallMemory(int space, bool write, std::uint32_t count, std::uint32_t address, std::uint32_t type,
                   std::uint8_t* data, std::uint8_t* flags);
    std::string MemoryExportName(int space, bool write) const;
    int ReadTargetByte(std::uint32_t address, std::uint8_t& byte);

    // Debug-information queries; false / 0 when the export is missing.
    bool FindVariable(const char* name, _WatchItem& out);
    bool GetVariableMem(int handle, int index, _WatchItem& out);
    int GetVariableMemCount(int handle);

    GLOBALDATA* m_g;
    const char* m_pText = nullptr;
    std::size_t m_nPos = 0;
    bool m_bPending = false;
    _WatchItem m_Pending{};
    int m_nRadix = 0; // always 0: numbers read with the decimal default
};

// CalcExpress as the controller runs it: a fresh evaluator, one dispatch.
LRESULT CalcExpressDispatch(GLOBALDATA* g, WPARAM wParam, LPARAM lParam);
