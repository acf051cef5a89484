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
#include "abi/WatchCalc.h"

class CCalcExpress {
  public:
    explicit CCalcExpress(GLOBALDATA* g);
    virtual ~CCalcExpress();
    CCalcExpress(const CCalcExpress&) = delete;
    CCalcExpress& operator=(const CCalcExpress&) = delete;

    // Runs one operation (CALC_*); the result of the operation.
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
