#pragma once
// What the watch evaluator's stages share: its error numbers and operator
// codes, the type widths, and the helpers that read and write a _WatchItem's
// value field. Only the evaluator's own files include it.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/core/Gbk.h"
#include "platform/core/ModuleLoader.h"
#include "project/CalcExpress.h"

namespace kiv::calc {

// Error numbers of the evaluator.
enum : int {
    E_FORMAT = 52060,
    E_CHARACTER = 52061,
    E_NUMBER = 52062,
    E_CLOSING = 52064,
    E_DIVIDE = 52065,
    E_UNDEFINED = 52066,
    E_TOO_LONG = 52067,
    E_QUOTE = 52068,
    E_NOT_BIT = 52069,
    E_SPACE = 52070,
    E_POINTER = 52072,
};

// Operator codes: the high byte is the precedence class, higher binds tighter.
enum : int {
    OP_EOL = 0x0001,
    OP_INT = 0xFF01,
    OP_CHAR = 0xFF02,
    OP_FLOAT = 0xFF03,
    OP_LONG = 0xFF04,
    OP_UNSIGNED = 0xFF05,
    OP_IDATA = 0xEE01,
    OP_DATA = 0xEE02,
    OP_XDATA = 0xEE03,
    OP_CODE = 0xEE04,
    OP_PDATA = 0xEE05,
    OP_BIT = 0xEE06,
    OP_ARROW = 0xDD01,
    OP_DOT = 0xDD02,
    OP_LNOT = 0xCC01,
    OP_NOT = 0xCC02,
    OP_INC = 0xCC03,
    OP_DEC = 0xCC04,
    OP_HIGH = 0xCC05,
    OP_LOW = 0xCC06,
    OP_UPLUS = 0xCC07,
    OP_NEG = 0xCC08,
    OP_ADDR = 0xCC09,
    OP_DEREF = 0xCC0A,
    OP_SIZEOF = 0xCC0B,
    OP_COLON = 0xCC0C,
    OP_MUL = 0xBB01,
    OP_DIV = 0xBB02,
    OP_MOD = 0xBB03,
    OP_ADD = 0xAA01,
    OP_SUB = 0xAA02,
    OP_SHL = 0x9901,
    OP_SHR = 0x9902,
    OP_LT = 0x8801,
    OP_LE = 0x8802,
    OP_GT = 0x8803,
    OP_GE = 0x8804,
    OP_EQ = 0x7701,
    OP_NE = 0x7702,
    OP_AND = 0x6601,
    OP_XOR = 0x5501,
    OP_OR = 0x4401,
    OP_COMMA = 0x3301,
    OP_RANGE = 0x2201,
    OP_LPAREN = 0x1101,
    OP_RPAREN = 0x1102,
    OP_LBRACKET = 0x1103,
    OP_RBRACKET = 0x1104,
};

inline int ClassOf(int code) {
    // Indexing is a postfix operator as strong as member access.
    if (code == OP_LBRACKET) return 0xDD;
    return (code >> 8) & 0xFF;
}

inline std::uint32_t Value(const _WatchItem& w) {
    std::uint32_t v;
    std::memcpy(&v, w.Value, 4);
    return v;
}
inline void SetValue(_WatchItem& w, std::uint32_t v) {
    std::memcpy(w.Value, &v, 4);
}
inline std::int32_t SValue(const _WatchItem& w) {
    return static_cast<std::int32_t>(Value(w));
}
inline float FValue(const _WatchItem& w) {
    float f;
    std::uint32_t v = Value(w);
    std::memcpy(&f, &v, 4);
    return f;
}
inline void SetFloat(_WatchItem& w, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    SetValue(w, v);
}
inline bool IsFloat(int type) {
    return type == WATCH_TYPE_FLOAT || type == WATCH_TYPE_DOUBLE;
}
inline bool IsPointer(int type) {
    return type == WATCH_TYPE_POINTER || type == WATCH_TYPE_GENERIC_POINTER;
}
inline bool HasHandle(const _WatchItem& w) {
    return w.nTypeDesc != 0 && w.nTypeDesc != -1;
}
inline bool IsOperator(const _WatchItem& w) {
    return w.nStatus == WATCH_STATE_OPERATOR;
}
inline int OpCode(const _WatchItem& w) {
    return static_cast<int>(Value(w) & 0xFFFF);
}
inline bool IsConstantSpace(int space) {
    return space == WATCH_SPACE_CONST || space == WATCH_SPACE_NUMBER;
}
inline bool IsRange(const _WatchItem& w) {
    return w.nType == WATCH_TYPE_ARRAY && !HasHandle(w);
}

inline void MakeOperatorToken(_WatchItem& tok, int code) {
    std::memset(&tok, 0, sizeof tok);
    tok.nStatus = WATCH_STATE_OPERATOR;
    SetValue(tok, static_cast<std::uint32_t>(code));
}

inline void SetName(_WatchItem& w, std::string_view name) {
    kiv::GbkCopyToField(w.szName, name);
}

// Copies a description from the debug information into v, keeping v's
// own bookkeeping (state, read flag) and taking the given space and address.
inline void TakeDescription(_WatchItem& v, const _WatchItem& desc, int space, std::uint32_t address) {
    const std::int32_t failed = v.bReadFailed;
    v = desc;
    v.nStatus = WATCH_STATE_VALUE;
    v.nSpace = space;
    v.nAddress = static_cast<std::int32_t>(address);
    v.bReadFailed = failed;
    v.nError = 0;
    SetValue(v, 0);
}

template <class Fn> Fn SymparseExport(GLOBALDATA* g, const char* name, kiv::ModuleHandle& module) {
    module = g && g->pSystemState ? g->pSystemState->hSymparse : 0;
    return module ? kiv::FindExportAs<Fn>(module, name) : nullptr;
}

} // namespace kiv::calc
