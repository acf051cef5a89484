#include "project/CalcExpress.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "abi/DebugTypeNames.h"
#include "abi/Messages.h"
#include "platform/core/Gbk.h"
#include "platform/core/ModuleLoader.h"
#include "platform/ui/MessageBus.h"
#include "project/WatchQueries.h"
#include "shared/HostHelpers.h"
#include "shared/ValueConverters.h"

namespace {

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

struct OperatorRow {
    const char* text;
    int code;
};
// The end of the text has no spelling: it is never looked up here.
constexpr OperatorRow kOperators[] = {
    {"int", OP_INT},
    {"char", OP_CHAR},
    {"float", OP_FLOAT},
    {"long", OP_LONG},
    {"unsigned", OP_UNSIGNED},
    {"IDATA", OP_IDATA},
    {"DATA", OP_DATA},
    {"XDATA", OP_XDATA},
    {"CODE", OP_CODE},
    {"PDATA", OP_PDATA},
    {"BIT", OP_BIT},
    {"->", OP_ARROW},
    {".", OP_DOT},
    {"!", OP_LNOT},
    {"NOT", OP_NOT},
    {"~", OP_NOT},
    {"++", OP_INC},
    {"--", OP_DEC},
    {"HIGH", OP_HIGH},
    {"LOW", OP_LOW},
    {"SIZEOF", OP_SIZEOF},
    {":", OP_COLON},
    {"*", OP_MUL},
    {"/", OP_DIV},
    {"MOD", OP_MOD},
    {"%", OP_MOD},
    {"+", OP_ADD},
    {"-", OP_SUB},
    {"SHL", OP_SHL},
    {"<<", OP_SHL},
    {"SHR", OP_SHR},
    {">>", OP_SHR},
    {"LT", OP_LT},
    {"<", OP_LT},
    {"LE", OP_LE},
    {"<=", OP_LE},
    {"GT", OP_GT},
    {">", OP_GT},
    {"GE", OP_GE},
    {">=", OP_GE},
    {"EQ", OP_EQ},
    {"==", OP_EQ},
    {"NE", OP_NE},
    {"!=", OP_NE},
    {"AND", OP_AND},
    {"&", OP_AND},
    {"XOR", OP_XOR},
    {"^", OP_XOR},
    {"OR", OP_OR},
    {"|", OP_OR},
    {",", OP_COMMA},
    {"..", OP_RANGE},
    {"(", OP_LPAREN},
    {")", OP_RPAREN},
    {"[", OP_LBRACKET},
    {"]", OP_RBRACKET},
};

int LookupOperator(const std::string& text) {
    for (const OperatorRow& row : kOperators)
        if (std::strlen(row.text) == text.size() && kiv::GbkEqualNoCase(row.text, text)) return row.code;
    return 0;
}

int ClassOf(int code) {
    // Indexing is a postfix operator as strong as member access.
    if (code == OP_LBRACKET) return 0xDD;
    return (code >> 8) & 0xFF;
}

constexpr std::size_t kMaxToken = 255;

const char* const kSpaceNames[11] = {"code",  "xdata", "data", "idata", "bit",   "const",
                                     "stack", "pdata", "file", "sys",   "number"};
constexpr int kTypeWidths[13] = {0, 1, 1, 1, 2, 2, 2, 4, 4, 4, 2, 0, 4};
// Memory items that serve each space, by name.
const char* const kSpaceItems[5] = {"Code", "Xdata", "Data", "Idata", "Bit"};

std::uint32_t Value(const _WatchItem& w) {
    std::uint32_t v;
    std::memcpy(&v, w.Value, 4);
    return v;
}
void SetValue(_WatchItem& w, std::uint32_t v) {
    std::memcpy(w.Value, &v, 4);
}
std::int32_t SValue(const _WatchItem& w) {
    return static_cast<std::int32_t>(Value(w));
}
float FValue(const _WatchItem& w) {
    float f;
    std::uint32_t v = Value(w);
    std::memcpy(&f, &v, 4);
    return f;
}
void SetFloat(_WatchItem& w, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    SetValue(w, v);
}
bool IsFloat(int type) {
    return type == WATCH_TYPE_FLOAT || type == WATCH_TYPE_DOUBLE;
}
bool IsPointer(int type) {
    return type == WATCH_TYPE_POINTER || type == WATCH_TYPE_GENERIC_POINTER;
}
bool HasHandle(const _WatchItem& w) {
    return w.nTypeDesc != 0 && w.nTypeDesc != -1;
}
bool IsOperator(const _WatchItem& w) {
    return w.nStatus == WATCH_STATE_OPERATOR;
}
int OpCode(const _WatchItem& w) {
    return static_cast<int>(Value(w) & 0xFFFF);
}
bool IsConstantSpace(int space) {
    return space == WATCH_SPACE_CONST || space == WATCH_SPACE_NUMBER;
}
bool IsRange(const _WatchItem& w) {
    return w.nType == WATCH_TYPE_ARRAY && !HasHandle(w);
}

void MakeOperatorToken(_WatchItem& tok, int code) {
    std::memset(&tok, 0, sizeof tok);
    tok.nStatus = WATCH_STATE_OPERATOR;
    SetValue(tok, static_cast<std::uint32_t>(code));
}

void SetName(_WatchItem& w, std::string_view name) {
    kiv::GbkCopyToField(w.szName, name);
}

// Copies a description from the debug information into v, keeping v's
// own bookkeeping (state, read flag) and taking the given space and address.
void TakeDescription(_WatchItem& v, const _WatchItem& desc, int space, std::uint32_t address) {
    const std::int32_t failed = v.bReadFailed;
    v = desc;
    v.nStatus = WATCH_STATE_VALUE;
    v.nSpace = space;
    v.nAddress = static_cast<std::int32_t>(address);
    v.bReadFailed = failed;
    v.nError = 0;
    SetValue(v, 0);
}

using kiv::FieldText;

} // namespace

const char* WatchTypeName(int type) {
    return type >= 0 && type < int(kDebugTypeNames.size()) ? kDebugTypeNames[std::size_t(type)].data() : "";
}
const char* WatchSpaceName(int space) {
    return space >= 0 && space <= 10 ? kSpaceNames[space] : nullptr;
}
int WatchTypeWidth(int type) {
    return type >= 0 && type <= 12 ? kTypeWidths[type] : -1;
}

std::uint32_t WatchDumpSize(const _WatchItem& source, const _WatchItem& element0) {
    const std::int64_t size = std::int64_t(source.nChildren) * element0.nSize;
    if (size <= 0) return 0;
    return static_cast<std::uint32_t>(size > std::int64_t(kWatchDumpLimit) ? kWatchDumpLimit : size);
}

CCalcExpress::CCalcExpress(GLOBALDATA* g) : m_g(g) {}
CCalcExpress::~CCalcExpress() = default;

// ------------------------------------------------------------ outside calls

namespace {
template <class Fn> Fn SymparseExport(GLOBALDATA* g, const char* name, kiv::ModuleHandle& module) {
    module = g && g->pSystemState ? g->pSystemState->hSymparse : 0;
    return module ? kiv::FindExportAs<Fn>(module, name) : nullptr;
}
} // namespace

bool CCalcExpress::FindVariable(const char* name, _WatchItem& out) {
    kiv::ModuleHandle module;
    auto fn = SymparseExport<PFN_FindVariable>(m_g, "FindVariable", module);
    if (!fn) return false;
    kiv::ModuleCall call(module);
    if (!call.ok()) return false;
    std::memset(&out, 0, sizeof out);
    return fn(m_g, name, &out) != 0;
}

bool CCalcExpress::GetVariableMem(int handle, int index, _WatchItem& out) {
    kiv::ModuleHandle module;
    auto fn = SymparseExport<PFN_GetVariableMem>(m_g, "GetVariableMem", module);
    if (!fn) return false;
    kiv::ModuleCall call(module);
    if (!call.ok()) return false;
    std::memset(&out, 0, sizeof out);
    return fn(m_g, handle, index, &out) != 0;
}

int CCalcExpress::GetVariableMemCount(int handle) {
    kiv::ModuleHandle module;
    auto fn = SymparseExport<PFN_GetVariableMemCount>(m_g, "GetVariableMemCount", module);
    if (!fn) return 0;
    kiv::ModuleCall call(module);
    return call.ok() ? fn(m_g, handle) : 0;
}

std::string CCalcExpress::MemoryExportName(int space, bool write) const {
    if (space < 0 || space > 4 || !m_g || !m_g->pDebugWindowTable) return {};
    const _DebugWindowTable& t = *m_g->pDebugWindowTable;
    for (int i = 0; t.pMemoryItems && i < t.nMemoryItems; ++i) {
        const _MemoryItem& item = t.pMemoryItems[i];
        if (kiv::GbkEqualNoCase(FieldText(item.szName, sizeof item.szName), kSpaceItems[space]))
            return write ? FieldText(item.szWriteExport, sizeof item.szWriteExport)
                         : FieldText(item.szReadExport, sizeof item.szReadExport);
    }
    return {};
}

int CCalcExpress::CallMemory(int space, bool write, std::uint32_t count, std::uint32_t address,
                             std::uint32_t type, std::uint8_t* data, std::uint8_t* flags) {
    const std::string name = MemoryExportName(space, write);
    const kiv::ModuleHandle driver = m_g && m_g->pSystemState ? m_g->pSystemState->hDriver : 0;
    if (name.empty() || !driver) return 0;
    auto fn = kiv::FindExportAs<PFN_WatchMemoryExport>(driver, name.c_str());
    if (!fn) return 0;
    kiv::ModuleCall call(driver);
    if (!call.ok()) return 0;
    _DriverCallBlock block{count, address, type, data, flags};
    return fn(m_g, &block);
}

int CCalcExpress::ReadTargetByte(std::uint32_t address, std::uint8_t& byte) {
    std::uint8_t flag[1] = {0};
    byte = 0;
    return CallMemory(WATCH_SPACE_DATA, false, 1, address, WATCH_TYPE_UCHAR, &byte, flag);
}

// Target values are big-endian: the byte at the lowest address is the most
// significant. The data and flag buffers hold four bytes, the most any
// scalar takes.
void CCalcExpress::ReadValue(_WatchItem& v) {
    if (v.nSpace == WATCH_SPACE_CONST || v.nSpace == WATCH_SPACE_NUMBER) return;
    if (v.nType >= 0 && v.nType <= 12) v.nSize = kTypeWidths[v.nType];
    if ((v.nType >= 0 && v.nType <= 12) || IsPointer(v.nType)) {
        SetValue(v, 0);
        const int width = v.nSize;
        if (width < 1) return;
        if (width > 4) {
            v.bReadFailed = 1;
            return;
        }
        std::uint8_t data[4] = {0, 0, 0, 0};
        std::uint8_t flags[4] = {0, 0, 0, 0};
        if (!CallMemory(v.nSpace, false, static_cast<std::uint32_t>(width),
                        static_cast<std::uint32_t>(v.nAddress), static_cast<std::uint32_t>(v.nType), data,
                        flags)) {
            v.bReadFailed = 1;
            return;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | data[i];
        if (IsPointer(v.nType) && width == 3) {
            // A generic pointer: memory-type tag in the top byte.
            switch ((value >> 16) & 0xFF) {
            case 0x00:
                v.nPointerSpace = WATCH_SPACE_IDATA;
                break;
            case 0x01:
                v.nPointerSpace = WATCH_SPACE_XDATA;
                break;
            case 0xFE:
                v.nPointerSpace = WATCH_SPACE_PDATA;
                break;
            case 0xFF:
                v.nPointerSpace = WATCH_SPACE_CODE;
                break;
            default:
                v.nPointerSpace = WATCH_SPACE_NONE;
                break;
            }
            value &= 0xFFFF;
        }
        SetValue(v, value);
        return;
    }
    if (v.nType == WATCH_TYPE_STRUCT || v.nType == WATCH_TYPE_FUNCTION || v.nType == WATCH_TYPE_ARRAY)
        SetValue(v, static_cast<std::uint32_t>(v.nAddress));
}

// ------------------------------------------------------------ tokens

// The text of the next token; "" at the end of the text.
int CCalcExpress::RawToken(std::string& text) {
    text.clear();
    const char* s = m_pText;
    while (s[m_nPos] == ' ')
        ++m_nPos;
    const std::size_t start = m_nPos;
    const char c = s[start];
    if (c == '\0') return 0;
    auto two = [&](char next) { return s[start + 1] == next; };
    std::size_t len = 0;
    switch (c) {
    case '!':
        len = two('=') ? 2 : 1;
        break;
    case '&':
    case '(':
    case ')':
    case '*':
    case ',':
    case '/':
    case ':':
    case '[':
    case ']':
    case '^':
    case '|':
    case '~':
    case '%':
        len = 1;
        break;
    case '+':
        len = two('+') ? 2 : 1;
        break;
    case '-':
        len = (two('-') || two('>')) ? 2 : 1;
        break;
    case '.':
        len = two('.') ? 2 : 1;
        break;
    case '<':
        len = (two('=') || two('<')) ? 2 : 1;
        break;
    case '>':
        len = (two('=') || two('>')) ? 2 : 1;
        break;
    case '=':
        if (!two('=')) return E_CHARACTER;
        len = 2;
        break;
    case '\'':
    case '"': {
        std::size_t end = start + 1;
        while (s[end] != '\0' && s[end] != c)
            ++end;
        if (s[end] != c) return E_QUOTE;
        len = end - start + 1;
        break;
    }
    default: {
        std::size_t end = start;
        for (;;) {
            const unsigned char ch = static_cast<unsigned char>(s[end]);
            if (ch < 127 && (std::isalnum(ch) || ch == '_' || ch == '?'))
                ++end;
            else
                break;
        }
        if (end == start) return E_CHARACTER;
        len = end - start;
    }
    }
    if (len > kMaxToken) return E_TOO_LONG;
    text.assign(s + start, len);
    m_nPos = start + len;
    return 0;
}

int CCalcExpress::NextToken(_WatchItem& tok) {
    if (m_bPending) {
        tok = m_Pending;
        m_bPending = false;
        return 0;
    }
    std::string text;
    if (int err = RawToken(text)) return err;
    if (text.empty()) {
        MakeOperatorToken(tok, OP_EOL);
        return 0;
    }
    if (int code = LookupOperator(text)) {
        MakeOperatorToken(tok, code);
        return 0;
    }
    return MakeOperand(text, tok);
}

int CCalcExpress::MakeOperand(const std::string& text, _WatchItem& out) {
    std::memset(&out, 0, sizeof out);
    out.nStatus = WATCH_STATE_VALUE;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (std::isdigit(first)) {
        std::string t = text;
        std::uint32_t value = 0;
        if (!IsConstantData(t, value, static_cast<unsigned char>(m_nRadix == 0 ? KIV_RADIX_DEC : m_nRadix)))
            return E_NUMBER;
        out.nType = WATCH_TYPE_LONG;
        out.nSpace = WATCH_SPACE_CONST;
        out.nSize = 4;
        SetValue(out, value);
        return 0;
    }
    if (first == '\'' || first == '"') {
        if (text.size() < 3 || text.size() > 6) return E_TOO_LONG;
        std::uint32_t value = 0;
        for (std::size_t i = 1; i + 1 < text.size(); ++i)
            value = (value << 8) | static_cast<unsigned char>(text[i]);
        out.nType = WATCH_TYPE_ULONG;
        out.nSpace = WATCH_SPACE_CONST;
        out.nSize = 4;
        SetValue(out, value);
        return 0;
    }
    if (FindVariable(text.c_str(), out)) {
        out.nStatus = WATCH_STATE_VALUE;
        out.nError = 0;
        if (out.nType == 0) out.nType = WATCH_TYPE_UCHAR;
        if (out.nSpace == WATCH_SPACE_BIT) out.nType = WATCH_TYPE_BIT;
        if (out.nSpace != WATCH_SPACE_CONST) ReadValue(out);
        return 0;
    }
    auto registerItem = [&](int type, int space, std::uint32_t address, int width) {
        std::memset(&out, 0, sizeof out);
        out.nStatus = WATCH_STATE_VALUE;
        SetName(out, text);
        out.nType = type;
        out.nSpace = space;
        out.nAddress = static_cast<std::int32_t>(address);
        out.nSize = width;
        out.nTypeDesc = -1;
        out.nPointerSpace = WATCH_SPACE_NONE;
    };
    if (m_g && m_g->pSfrTable) {
        const _SfrTable& sfr = *m_g->pSfrTable;
        for (int i = 0; sfr.pBitSfr && i < sfr.nBitSfrCount; ++i)
            if (kiv::GbkEqualNoCase(FieldText(sfr.pBitSfr[i].szName, 16), text)) {
                registerItem(WATCH_TYPE_BIT, WATCH_SPACE_BIT, sfr.pBitSfr[i].nAddress, 1);
                ReadValue(out);
                return 0;
            }
        for (int i = 0; sfr.pSfr && i < sfr.nSfrCount; ++i)
            if (kiv::GbkEqualNoCase(FieldText(sfr.pSfr[i].szName, 16), text)) {
                const int type = sfr.pSfr[i].nType;
                registerItem(type, WATCH_SPACE_DATA, sfr.pSfr[i].nAddress,
                             WatchTypeWidth(type) > 0 ? WatchTypeWidth(type) : 1);
                ReadValue(out);
                return 0;
            }
    }
    const std::string upper = kiv::GbkUpperAscii(text);
    if (upper == "A") {
        registerItem(WATCH_TYPE_UCHAR, WATCH_SPACE_DATA, 0xE0, 1);
    } else if (upper == "DPTR") {
        registerItem(WATCH_TYPE_UINT, WATCH_SPACE_DATA, 0x82, 2);
    } else if (upper.size() == 2 && upper[0] == 'R' && upper[1] >= '0' && upper[1] <= '7') {
        std::uint8_t psw = 0;
        const bool ok = ReadTargetByte(0xD0, psw) != 0;
        const std::uint32_t bank = (psw >> 3) & 3;
        registerItem(WATCH_TYPE_UCHAR, WATCH_SPACE_DATA,
                     bank * 8 + static_cast<std::uint32_t>(upper[1] - '0'), 1);
        if (!ok) out.bReadFailed = 1;
    } else {
        return E_UNDEFINED;
    }
    ReadValue(out);
    return 0;
}

// ------------------------------------------------------------ parsing

int CCalcExpress::Evaluate(const char* text, _WatchItem* item) {
    std::memset(item, 0, sizeof *item);
    m_pText = text ? text : "";
    m_nPos = 0;
    m_bPending = false;
    _WatchItem result{};
    int err = Parse(OP_EOL, result);
    if (!err) {
        _WatchItem tok{};
        err = NextToken(tok);
        if (!err && !(IsOperator(tok) && OpCode(tok) == OP_EOL)) err = E_FORMAT;
    }
    if (err) {
        std::memset(item, 0, sizeof *item);
        item->nStatus = WATCH_STATE_INVALID;
        item->nError = err;
        return 0;
    }
    *item = result;
    item->nStatus = WATCH_STATE_VALUE;
    item->nError = 0;
    ChildCount(item);
    return 1;
}

int CCalcExpress::Parse(int limit, _WatchItem& result) {
    if (int err = Primary(result)) return err;
    if (result.nStatus != WATCH_STATE_VALUE) return E_FORMAT;
    for (;;) {
        _WatchItem tok{};
        if (int err = NextToken(tok)) return err;
        if (!IsOperator(tok)) return E_FORMAT;
        const int op = OpCode(tok);
        const int cls = ClassOf(op);
        const bool binary = (cls >= 0x22 && cls <= 0xBB) || op == OP_ARROW || op == OP_DOT;
        const bool bracket = op == OP_LPAREN || op == OP_RPAREN || op == OP_LBRACKET || op == OP_RBRACKET;
        if (!binary && !bracket && op != OP_EOL) return E_FORMAT;
        if (op == OP_EOL || op == OP_RPAREN || op == OP_RBRACKET || cls <= ClassOf(limit)) {
            m_Pending = tok;
            m_bPending = true;
            return 0;
        }
        if (op == OP_LPAREN) return E_FORMAT;
        int err = 0;
        if (op == OP_ARROW) {
            if (!IsPointer(result.nType)) return E_FORMAT;
            if (result.nPointerSpace == WATCH_SPACE_NONE || result.nPointerSpace < 0) return E_SPACE;
            _WatchItem target{};
            if (!GetVariableMem(result.nTypeDesc, 0, target) || target.nType != WATCH_TYPE_STRUCT)
                return E_FORMAT;
            const std::uint32_t base = Value(result) & 0xFFFF;
            result.nTypeDesc = target.nTypeDesc;
            err = Member(result, result.nPointerSpace, base);
        } else if (op == OP_DOT) {
            err = DotOperator(result);
        } else if (op == OP_LBRACKET) {
            _WatchItem index{};
            if ((err = Parse(OP_LBRACKET, index))) return err;
            _WatchItem close{};
            if ((err = NextToken(close))) return err;
            if (!IsOperator(close) || OpCode(close) == OP_EOL) return E_FORMAT;
            if (OpCode(close) != OP_RBRACKET) return E_CLOSING;
            const std::int64_t i =
                IsFloat(index.nType) ? std::int64_t(FValue(index)) : std::int64_t(SValue(index));
            const std::int32_t failed = result.bReadFailed | index.bReadFailed;
            err = IndexItem(result, i);
            result.bReadFailed |= failed;
        } else if (op == OP_RANGE) {
            if (result.nSpace == WATCH_SPACE_CONST || result.nSpace == WATCH_SPACE_SYS ||
                result.nSpace == WATCH_SPACE_NUMBER || result.nSpace < 0 ||
                result.nSpace > WATCH_SPACE_NUMBER)
                return E_SPACE;
            if (HasHandle(result)) return E_FORMAT;
            _WatchItem count{};
            if ((err = Parse(OP_RANGE, count))) return err;
            const int elementType = result.nType;
            const int width = result.nSize;
            result.nPassThrough = elementType;
            result.nType = WATCH_TYPE_ARRAY;
            result.nTypeDesc = 0;
            result.nSize = width;
            result.nElements = SValue(count);
            result.bReadFailed |= count.bReadFailed;
            SetValue(result, static_cast<std::uint32_t>(result.nAddress));
        } else {
            _WatchItem right{};
            if ((err = Parse(op, right))) return err;
            err = ApplyBinary(op, result, right);
        }
        if (err) return err;
        if (result.nStatus != WATCH_STATE_VALUE) return E_FORMAT;
    }
}

int CCalcExpress::Primary(_WatchItem& result) {
    _WatchItem tok{};
    if (int err = NextToken(tok)) return err;
    if (!IsOperator(tok)) {
        result = tok;
        return 0;
    }
    int op = OpCode(tok);
    switch (op) {
    case OP_ADD:
        op = OP_UPLUS;
        break;
    case OP_SUB:
        op = OP_NEG;
        break;
    case OP_AND:
        op = OP_ADDR;
        break;
    case OP_MUL:
        op = OP_DEREF;
        break;
    default:
        break;
    }
    if (op == OP_LPAREN) {
        _WatchItem next{};
        if (int err = NextToken(next)) return err;
        if (IsOperator(next)) {
            int code = OpCode(next);
            bool isUnsigned = false;
            if (code == OP_UNSIGNED) {
                isUnsigned = true;
                if (int err = NextToken(next)) return err;
                if (!IsOperator(next)) return E_FORMAT;
                code = OpCode(next);
            }
            int type;
            switch (code) {
            case OP_INT:
                type = WATCH_TYPE_INT;
                break;
            case OP_CHAR:
                type = WATCH_TYPE_CHAR;
                break;
            case OP_LONG:
                type = WATCH_TYPE_LONG;
                break;
            case OP_FLOAT:
                if (isUnsigned) return E_FORMAT;
                type = WATCH_TYPE_FLOAT;
                break;
            default:
                return E_FORMAT;
            }
            if (isUnsigned) ++type;
            _WatchItem close{};
            if (int err = NextToken(close)) return err;
            if (!IsOperator(close) || OpCode(close) != OP_RPAREN) return E_CLOSING;
            if (int err = Primary(result)) return err;
            return Cast(type, result);
        }
        m_Pending = next;
        m_bPending = true;
        if (int err = Parse(OP_LPAREN, result)) return err;
        _WatchItem close{};
        if (int err = NextToken(close)) return err;
        if (!IsOperator(close) || OpCode(close) == OP_EOL) return E_FORMAT;
        if (OpCode(close) != OP_RPAREN) return E_CLOSING;
        return 0;
    }
    if ((op >> 8) == 0xEE) return SpaceOperand(op, result);
    switch (op) {
    case OP_LNOT:
    case OP_NOT:
    case OP_INC:
    case OP_DEC:
    case OP_HIGH:
    case OP_LOW:
    case OP_SIZEOF:
    case OP_UPLUS:
    case OP_NEG:
    case OP_ADDR:
    case OP_DEREF:
        break;
    default:
        return E_FORMAT;
    }
    if (int err = Parse(op, result)) return err;
    return ApplyUnary(op, result);
}

int CCalcExpress::SpaceOperand(int op, _WatchItem& out) {
    _WatchItem colon{};
    if (int err = NextToken(colon)) return err;
    if (!IsOperator(colon) || OpCode(colon) != OP_COLON) return E_FORMAT;
    std::string text;
    if (int err = RawToken(text)) return err;
    bool prefix = false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 2);
        prefix = true;
    }
    const bool suffix = !text.empty() && (text.back() == 'h' || text.back() == 'H');
    if (prefix && suffix) return E_NUMBER;
    if (!suffix) text += "H";
    std::uint32_t address = 0;
    if (text.size() < 2 || !IsConstantData(text, address, KIV_RADIX_HEX)) return E_FORMAT;
    std::memset(&out, 0, sizeof out);
    out.nStatus = WATCH_STATE_VALUE;
    out.nType = WATCH_TYPE_UCHAR;
    out.nSize = 1;
    out.nPointerSpace = WATCH_SPACE_NONE;
    out.nAddress = static_cast<std::int32_t>(address);
    switch (op) {
    case OP_IDATA:
        out.nSpace = WATCH_SPACE_IDATA;
        break;
    case OP_DATA:
        out.nSpace = WATCH_SPACE_DATA;
        break;
    case OP_XDATA:
        out.nSpace = WATCH_SPACE_XDATA;
        break;
    case OP_CODE:
        out.nSpace = WATCH_SPACE_CODE;
        break;
    case OP_PDATA:
        out.nSpace = WATCH_SPACE_PDATA;
        break;
    default:
        out.nSpace = WATCH_SPACE_BIT;
        out.nType = WATCH_TYPE_BIT;
        break;
    }
    ReadValue(out);
    return 0;
}

int CCalcExpress::ApplyUnary(int op, _WatchItem& v) {
    const int t = v.nType;
    const bool integer = t >= 1 && t <= 7;
    auto invalid = [&] {
        v.nStatus = WATCH_STATE_INVALID;
        return E_FORMAT;
    };
    switch (op) {
    case OP_LNOT:
        if (!integer) return invalid();
        SetValue(v, Value(v) == 0 ? 1 : 0);
        v.nSpace = WATCH_SPACE_NUMBER;
        return 0;
    case OP_NOT:
        if (!integer) return invalid();
        SetValue(v, ~Value(v));
        v.nSpace = WATCH_SPACE_NUMBER;
        return 0;
    case OP_INC:
    case OP_DEC:
        if (!((t >= 2 && t <= 7) || IsPointer(t))) return invalid();
        SetValue(v, op == OP_INC ? Value(v) + 1 : Value(v) - 1);
        return 0;
    case OP_HIGH:
        if (v.nSize < 2) return invalid();
        SetValue(v, (Value(v) >> 8) & 0xFF);
        v.nType = WATCH_TYPE_UCHAR;
        v.nSize = 1;
        v.nSpace = WATCH_SPACE_NUMBER;
        return 0;
    case OP_LOW:
        SetValue(v, Value(v) & 0xFF);
        v.nType = WATCH_TYPE_UCHAR;
        v.nSize = 1;
        v.nSpace = WATCH_SPACE_NUMBER;
        return 0;
    case OP_SIZEOF:
        SetValue(v, static_cast<std::uint32_t>(v.nSize));
        v.nType = WATCH_TYPE_UINT;
        v.nSize = 2;
        v.nSpace = WATCH_SPACE_CONST;
        return 0;
    case OP_UPLUS:
        return 0;
    case OP_NEG:
        if (t == WATCH_TYPE_CHAR || t == WATCH_TYPE_INT || t == WATCH_TYPE_LONG)
            SetValue(v, 0u - Value(v));
        else if (IsFloat(t))
            SetFloat(v, -FValue(v));
        else
            return invalid();
        v.nSpace = WATCH_SPACE_NUMBER;
        return 0;
    case OP_ADDR:
        if (IsConstantSpace(v.nSpace)) return invalid();
        SetValue(v, static_cast<std::uint32_t>(v.nAddress) & 0xFFFF);
        v.nPointerSpace = v.nSpace;
        v.nType = WATCH_TYPE_ADDRESS;
        v.nSize = 2;
        v.nTypeDesc = -1;
        return 0;
    case OP_DEREF: {
        _WatchItem target{};
        if (!ElementOf(v, target)) return E_POINTER;
        const int space = v.nType == WATCH_TYPE_ARRAY ? v.nSpace : v.nPointerSpace;
        TakeDescription(v, target, space, Value(v) & 0xFFFF);
        ReadValue(v);
        return 0;
    }
    default:
        return invalid();
    }
}

// A typed array's description holds one entry per dimension, outermost
// first: the element type with that dimension at +56. The array record's +64
// counts the dimensions still to be indexed, so the entry of the dimension
// it stands at is the description's count minus that. False when the
// description does not hold it.
bool CCalcExpress::ArrayDimension(const _WatchItem& v, int& level, int& dims, _WatchItem& entry) {
    dims = GetVariableMemCount(v.nTypeDesc);
    if (v.nElements < 1 || v.nElements > dims) return false;
    level = dims - v.nElements;
    return GetVariableMem(v.nTypeDesc, level, entry);
}

// Elements of the dimension an array stands at (the count of an address
// range); 0 when unknown.
int CCalcExpress::ArrayCount(const _WatchItem& v) {
    if (v.nType != WATCH_TYPE_ARRAY) return 0;
    if (IsRange(v)) return v.nElements;
    int level = 0, dims = 0;
    _WatchItem entry{};
    return ArrayDimension(v, level, dims, entry) && entry.nAddress > 0 ? entry.nAddress : 0;
}

// The element a pointer or array leads to (for a pointer: the object it
// points at; for an array with dimensions left after this one: the
// sub-array, one dimension less), without address or value. False when
// there is none or its space is unknown.
bool CCalcExpress::ElementOf(const _WatchItem& v, _WatchItem& elem) {
    if (IsPointer(v.nType)) {
        if (v.nPointerSpace < 0 || v.nPointerSpace == WATCH_SPACE_NONE) return false;
        return GetVariableMem(v.nTypeDesc, 0, elem);
    }
    if (v.nType != WATCH_TYPE_ARRAY) return false;
    if (v.nSpace < 0 || v.nSpace == WATCH_SPACE_NONE) return false;
    if (IsRange(v)) {
        std::memset(&elem, 0, sizeof elem);
        elem.nType = v.nPassThrough;
        elem.nSize = v.nSize;
        elem.nTypeDesc = -1;
        elem.nPointerSpace = WATCH_SPACE_NONE;
        return true;
    }
    int level = 0, dims = 0;
    _WatchItem entry{};
    if (!ArrayDimension(v, level, dims, entry)) return false;
    if (v.nElements == 1) {
        elem = entry;
        return true;
    }
    // The bytes of one element of this dimension: the inner dimensions
    // times the element width.
    std::uint64_t size =
        entry.nType >= 0 && entry.nType <= 12 ? kTypeWidths[entry.nType] : std::uint32_t(entry.nSize);
    for (int k = level + 1; k < dims && size <= 0xFFFF; ++k) {
        _WatchItem inner{};
        if (!GetVariableMem(v.nTypeDesc, k, inner)) return false;
        size *= static_cast<std::uint32_t>(inner.nAddress) & 0xFFFF;
    }
    if (size > 0xFFFF) return false;
    elem = v;
    elem.nElements = v.nElements - 1;
    elem.nSize = static_cast<std::int32_t>(size);
    return true;
}

int CCalcExpress::IndexItem(_WatchItem& v, std::int64_t index) {
    _WatchItem elem{};
    if (IsPointer(v.nType)) {
        if (!ElementOf(v, elem)) return E_FORMAT;
        const std::uint32_t width =
            elem.nType >= 0 && elem.nType <= 12 ? kTypeWidths[elem.nType] : elem.nSize;
        const std::uint32_t address =
            static_cast<std::uint32_t>((Value(v) & 0xFFFF) + index * std::int64_t(width));
        TakeDescription(v, elem, v.nPointerSpace, address);
        ReadValue(v);
        return 0;
    }
    if (v.nType != WATCH_TYPE_ARRAY || index < 0 || index >= ArrayCount(v) || !ElementOf(v, elem))
        return E_FORMAT;
    const std::uint32_t width = elem.nType >= 0 && elem.nType <= 12 ? kTypeWidths[elem.nType] : elem.nSize;
    const std::uint32_t address = static_cast<std::uint32_t>(v.nAddress + index * std::int64_t(width));
    TakeDescription(v, elem, v.nSpace, address);
    ReadValue(v);
    return 0;
}

// Member named by the next token of the struct behind v's handle, at base.
int CCalcExpress::Member(_WatchItem& v, int space, std::uint32_t base) {
    std::string name;
    if (int err = RawToken(name)) return err;
    if (name.empty()) return E_FORMAT;
    const int count = GetVariableMemCount(v.nTypeDesc);
    for (int i = 0; i < count; ++i) {
        _WatchItem member{};
        if (!GetVariableMem(v.nTypeDesc, i, member)) continue;
        if (FieldText(member.szName, sizeof member.szName) != name) continue;
        TakeDescription(v, member, space, base + static_cast<std::uint32_t>(member.nAddress));
        ReadValue(v);
        return 0;
    }
    return E_UNDEFINED;
}

int CCalcExpress::DotOperator(_WatchItem& v) {
    if (v.nType == WATCH_TYPE_STRUCT) return Member(v, v.nSpace, static_cast<std::uint32_t>(v.nAddress));
    if (v.nType == WATCH_TYPE_UCHAR && v.nSpace == WATCH_SPACE_DATA) {
        _WatchItem bit{};
        if (int err = Primary(bit)) return err;
        const std::uint32_t n = Value(bit);
        const std::uint32_t byte = static_cast<std::uint32_t>(v.nAddress);
        const bool ram = byte >= 0x20 && byte <= 0x2F;
        const bool sfr = byte >= 0x80 && byte <= 0xFF && (byte & 7) == 0;
        if (bit.nStatus != WATCH_STATE_VALUE || IsFloat(bit.nType) || n > 7 || !(ram || sfr))
            return E_NOT_BIT;
        const std::int32_t failed = v.bReadFailed | bit.bReadFailed;
        std::memset(&v, 0, sizeof v);
        v.nStatus = WATCH_STATE_VALUE;
        v.nType = WATCH_TYPE_BIT;
        v.nSpace = WATCH_SPACE_BIT;
        v.nSize = 1;
        v.nTypeDesc = -1;
        v.nPointerSpace = WATCH_SPACE_NONE;
        v.nAddress = static_cast<std::int32_t>(sfr ? (byte & 0xF8) + n : byte * 8 + n - 0x100);
        v.bReadFailed = failed;
        ReadValue(v);
        return 0;
    }
    if (v.nSpace == WATCH_SPACE_CONST) {
        std::string digits;
        if (int err = RawToken(digits)) return err;
        if (digits.empty()) return E_NUMBER;
        char text[300];
        std::snprintf(text, sizeof text, "%ld.%s", static_cast<long>(SValue(v)), digits.c_str());
        char* end = nullptr;
        const float f = std::strtof(text, &end);
        if (!end || *end != '\0' || !std::isdigit(static_cast<unsigned char>(digits[0]))) return E_NUMBER;
        v.nType = WATCH_TYPE_FLOAT;
        v.nSize = 4;
        SetFloat(v, f);
        return 0;
    }
    return E_FORMAT;
}

int CCalcExpress::Cast(int type, _WatchItem& v) {
    const int width = kTypeWidths[type];
    if (IsRange(v)) {
        v.nPassThrough = type;
        v.nSize = width;
        return 0;
    }
    if (IsConstantSpace(v.nSpace)) {
        std::uint32_t value = Value(v);
        if (width == 1) value &= 0xFF;
        if (width == 2) value &= 0xFFFF;
        v.nType = type;
        v.nSize = width;
        SetValue(v, value);
        return 0;
    }
    if (v.nType != WATCH_TYPE_UCHAR) return E_FORMAT;
    v.nType = type;
    v.nSize = width;
    ReadValue(v);
    return 0;
}

int CCalcExpress::ApplyBinary(int op, _WatchItem& left, const _WatchItem& right) {
    const int lt = left.nType, rt = right.nType;
    const bool anyFloat = IsFloat(lt) || IsFloat(rt);
    auto invalid = [&] {
        left.nStatus = WATCH_STATE_INVALID;
        return E_FORMAT;
    };
    auto asFloat = [](const _WatchItem& w) { return IsFloat(w.nType) ? FValue(w) : float(SValue(w)); };
    // Integers wrap in 32 bits.
    auto wrap = [](std::int64_t x) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(x)); };
    auto store = [&](float f, std::int64_t i, bool useFloat) {
        if (useFloat) {
            if (IsFloat(lt))
                SetFloat(left, f);
            else
                SetValue(left, wrap(std::isfinite(f) && std::fabs(f) < 2147483648.0f ? std::int64_t(f) : 0));
        } else {
            SetValue(left, wrap(i));
        }
    };
    const std::int64_t a = SValue(left), b = SValue(right);
    const bool arithmetic = lt >= 2 && lt <= 9 && rt >= 2 && rt <= 9;
    switch (op) {
    case OP_MUL:
        if (!arithmetic) return invalid();
        store(asFloat(left) * asFloat(right), a * b, anyFloat);
        break;
    case OP_DIV:
        if (!arithmetic) return invalid();
        if (IsFloat(rt) ? asFloat(right) == 0.0f : b == 0) return E_DIVIDE;
        if (anyFloat)
            store(asFloat(left) / asFloat(right), 0, true);
        else
            store(0, a / b, false); // INT_MIN / -1 wraps to INT_MIN
        break;
    case OP_MOD:
        if (!(lt >= 2 && lt <= 7 && rt >= 2 && rt <= 7)) return invalid();
        if (b == 0) return E_DIVIDE;
        store(0, a % b, false); // INT_MIN MOD -1 is 0
        break;
    case OP_ADD:
    case OP_SUB: {
        if (IsFloat(lt)) {
            const float r = asFloat(right);
            SetFloat(left, op == OP_ADD ? FValue(left) + r : FValue(left) - r);
        } else {
            const std::int64_t r =
                rt == WATCH_TYPE_FLOAT
                    ? std::int64_t(std::isfinite(FValue(right)) && std::fabs(FValue(right)) < 2147483648.0f
                                       ? std::int64_t(FValue(right))
                                       : 0)
                    : b;
            SetValue(left, wrap(op == OP_ADD ? a + r : a - r));
        }
        break;
    }
    case OP_SHL:
    case OP_SHR: {
        if (anyFloat) return invalid();
        const unsigned n = static_cast<unsigned>(Value(right)) % 32;
        if (op == OP_SHL)
            SetValue(left, Value(left) << n);
        else
            SetValue(left, static_cast<std::uint32_t>(static_cast<std::int32_t>(Value(left)) >> n));
        break;
    }
    case OP_AND:
    case OP_OR:
    case OP_XOR:
        if (anyFloat) return invalid();
        SetValue(left, op == OP_AND  ? (Value(left) & Value(right))
                       : op == OP_OR ? (Value(left) | Value(right))
                                     : (Value(left) ^ Value(right)));
        break;
    case OP_LT:
    case OP_LE:
    case OP_GT:
    case OP_GE:
    case OP_EQ:
    case OP_NE: {
        int cmp;
        if (anyFloat) {
            const float x = asFloat(left), y = asFloat(right);
            cmp = x < y ? -1 : (x > y ? 1 : 0);
            if (std::isnan(x) || std::isnan(y)) cmp = 2; // unordered: only "!=" holds
        } else {
            cmp = a < b ? -1 : (a > b ? 1 : 0);
        }
        bool r = false;
        switch (op) {
        case OP_LT:
            r = cmp == -1;
            break;
        case OP_LE:
            r = cmp == -1 || cmp == 0;
            break;
        case OP_GT:
            r = cmp == 1;
            break;
        case OP_GE:
            r = cmp == 1 || cmp == 0;
            break;
        case OP_EQ:
            r = cmp == 0;
            break;
        default:
            r = cmp != 0;
            break;
        }
        SetValue(left, r ? 1 : 0);
        left.nType = WATCH_TYPE_UINT;
        left.nSize = 2;
        break;
    }
    case OP_COMMA:
        break;
    default:
        return invalid();
    }
    left.nSpace = WATCH_SPACE_NUMBER;
    left.bReadFailed |= right.bReadFailed;
    return 0;
}

// ------------------------------------------------------------ operations

int CCalcExpress::WriteValue(_WatchItem* item) {
    const int width = item->nSize;
    if (width < 1 || width > 4) return 0;
    std::uint8_t data[4] = {0, 0, 0, 0};
    std::uint8_t flags[4] = {1, 1, 1, 1};
    const std::uint32_t value = Value(*item);
    for (int i = 0; i < width; ++i)
        data[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    return CallMemory(item->nSpace, true, static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(item->nAddress), static_cast<std::uint32_t>(item->nType),
                      data, flags) != 0
               ? 1
               : 0;
}

int CCalcExpress::ChildCount(_WatchItem* item) {
    switch (item->nType) {
    case WATCH_TYPE_STRUCT:
        item->nChildren = GetVariableMemCount(item->nTypeDesc);
        break;
    case WATCH_TYPE_FUNCTION:
    case WATCH_TYPE_LIST:
        item->nChildren = item->nElements;
        break;
    case WATCH_TYPE_ARRAY:
        item->nChildren = ArrayCount(*item);
        break;
    default:
        item->nChildren = 0;
        break;
    }
    return 1;
}

int CCalcExpress::GetChild(_WatchItem* item) {
    const int n = item->nChildren;
    _WatchItem v = *item;
    _WatchItem entry{};
    switch (v.nType) {
    case WATCH_TYPE_STRUCT:
        if (!GetVariableMem(v.nTypeDesc, n, entry)) return 1;
        TakeDescription(v, entry, v.nSpace, static_cast<std::uint32_t>(v.nAddress + entry.nAddress));
        ReadValue(v);
        break;
    case WATCH_TYPE_ARRAY: {
        if (IndexItem(v, n)) return 1;
        char name[16];
        std::snprintf(name, sizeof name, "[%02d]", n);
        SetName(v, name);
        break;
    }
    case WATCH_TYPE_FUNCTION:
    case WATCH_TYPE_LIST: {
        if (!GetVariableMem(v.nTypeDesc, n, entry)) return 1;
        const std::uint32_t address = static_cast<std::uint32_t>(entry.nAddress);
        TakeDescription(v, entry, WATCH_SPACE_NONE, address);
        if (item->nType == WATCH_TYPE_FUNCTION) {
            char name[64];
            // "返回值[%s]" for the return value, "参数列表[%s]" for a parameter.
            std::snprintf(name, sizeof name,
                          n == 0 ? "\xB7\xB5\xBB\xD8\xD6\xB5[%s]" : "\xB2\xCE\xCA\xFD\xC1\xD0\xB1\xED[%s]",
                          WatchTypeName(entry.nType));
            SetName(v, name);
        }
        break;
    }
    default:
        return 1;
    }
    v.nChildren = n;
    *item = v;
    return 1;
}

int CCalcExpress::Refresh(_WatchItem* item) {
    ReadValue(*item);
    return 0;
}

int CCalcExpress::FormatValue(char* buffer, bool clear) {
    const std::string text(buffer, strnlen(buffer, kWatchTextBufferSize - 1));
    _WatchItem item{};
    if (!Evaluate(text.c_str(), &item)) {
        buffer[0] = 0;
        return 1;
    }
    buffer[0] = clear ? 0 : 1;
    const HWND pane = m_g && m_g->pPaneTable ? m_g->pPaneTable->hWatchWnd[0] : 0;
    SendMessage(pane, UM_FORMAT_WATCH_VALUE, reinterpret_cast<WPARAM>(buffer),
                reinterpret_cast<LPARAM>(&item));
    return 1;
}

void CCalcExpress::BuildInfo(const char* text, _ValueInfoItem& info) {
    std::memset(&info, 0, sizeof info);
    _WatchItem item{};
    if (!Evaluate(text, &item)) {
        std::snprintf(info.szCaption, sizeof info.szCaption, "%s", "error");
        return;
    }
    const std::uint32_t size = IsRange(item) ? static_cast<std::uint32_t>(item.nElements * item.nSize)
                                             : static_cast<std::uint32_t>(item.nSize);
    std::string caption;
    if (const char* space = WatchSpaceName(item.nSpace)) {
        char head[64];
        std::snprintf(head, sizeof head, "%s:%04X", space, static_cast<unsigned>(item.nAddress));
        caption = head;
        if (size > 1) caption += ".." + std::to_string(size);
        caption += ", ";
    }
    caption += text;
    kiv::GbkCopyToField(info.szCaption, caption);
    info.nAddress = static_cast<std::uint32_t>(item.nAddress);
    info.nCount = size;
    info.bValid = 1;
    const std::string read = MemoryExportName(item.nSpace, false);
    std::snprintf(info.szReadExport, sizeof info.szReadExport, "%s", read.c_str());
}

int CCalcExpress::InfoWindow(const char* text) {
    if (!text || !*text) return 0;
    _ValueInfoItem info;
    BuildInfo(text, info);
    const HWND frame = m_g && m_g->pSystemState ? m_g->pSystemState->hMainWnd : 0;
    SendMessage(frame ? frame : GetMainFrameWindow(), UM_SHOW_INFO_WINDOW, reinterpret_cast<WPARAM>(&info),
                0);
    return 1;
}

int CCalcExpress::Dump(WatchDumpRequest* request) {
    request->pData = nullptr;
    request->pFlags = nullptr;
    if (!request->pSource || !request->pTarget) return 0;
    *request->pTarget = *request->pSource;
    _WatchItem& target = *request->pTarget;
    if (IndexItem(target, 0)) return 0;
    const std::uint32_t size = WatchDumpSize(*request->pSource, target);
    if (size == 0) return 0;
    request->pData = static_cast<std::uint8_t*>(std::malloc(size));
    request->pFlags = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (!request->pData || !request->pFlags) {
        std::free(request->pData);
        std::free(request->pFlags);
        request->pData = request->pFlags = nullptr;
        return 0;
    }
    std::memset(request->pData, 0, size);
    return CallMemory(target.nSpace, false, size, static_cast<std::uint32_t>(target.nAddress),
                      static_cast<std::uint32_t>(target.nType), request->pData, request->pFlags);
}

LRESULT CCalcExpress::Dispatch(WPARAM wParam, LPARAM lParam) {
    auto* item = reinterpret_cast<_WatchItem*>(lParam);
    if (!lParam) return 0; // every operation needs its record or buffer
    switch (wParam) {
    case CALC_WRITE_VALUE:
        return WriteValue(item);
    case CALC_CHILD_COUNT:
        return ChildCount(item);
    case CALC_GET_CHILD:
        return GetChild(item);
    case CALC_REFRESH:
        return Refresh(item);
    case CALC_LOCAL_COUNT: {
        kiv::ModuleHandle module;
        auto fn = SymparseExport<PFN_GetWatchPrivateVariableListCount>(
            m_g, "GetWatchPrivateVariableListCount", module);
        kiv::ModuleCall call(module);
        const std::int32_t count = fn && call.ok() ? fn(m_g) : 0;
        std::memcpy(item, &count, 4);
        return 1;
    }
    case CALC_LOCAL_LIST: {
        // The caller says how many records its array holds (it sized it by
        // operation 4, but the list may have changed since).
        auto* request = reinterpret_cast<WatchLocalListRequest*>(lParam);
        kiv::ModuleHandle module;
        auto fn = SymparseExport<PFN_GetWatchPrivateVariableList>(m_g, "GetWatchPrivateVariableList", module);
        kiv::ModuleCall call(module);
        if (!fn || !call.ok() || !request->pItems || request->nCapacity <= 0) return 0;
        return fn(m_g, request->pItems, request->nCapacity);
    }
    case CALC_FORMAT:
        return FormatValue(reinterpret_cast<char*>(lParam), false);
    case CALC_FORMAT_CLEAR:
        return FormatValue(reinterpret_cast<char*>(lParam), true);
    case CALC_INFO_WINDOW:
        return InfoWindow(reinterpret_cast<const char*>(lParam));
    case CALC_DUMP:
        return Dump(reinterpret_cast<WatchDumpRequest*>(lParam));
    default:
        return Evaluate(reinterpret_cast<const char*>(wParam), item);
    }
}

LRESULT CalcExpressDispatch(GLOBALDATA* g, WPARAM wParam, LPARAM lParam) {
    CCalcExpress calc(g);
    return calc.Dispatch(wParam, lParam);
}
