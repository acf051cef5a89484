/*
 * Applies the operators of a watch expression to _WatchItem operands, rewriting the left or only
 * operand in place; 0 means success and another value is the error code. Operators that lead to
 * another object share one path: find its description, take it over at a computed address, then
 * read the value from there. Array steps rest on ArrayDimension, which both ArrayCount and
 * ElementOf use, and IndexItem needs those two. The dot operator also pulls its right side from
 * the token stream, so it works only during parsing.
 */
#include "project/CalcExpress.h"

#include <cmath>
#include <cstring>

#include "platform/core/Gbk.h"
#include "project/CalcExpressStages.h"
#include "project/WatchQueries.h"
#include "shared/ValueConverters.h"

using namespace kiv::calc;
using kiv::FieldText;

// Operand types are checked per operator; a refused one marks the item invalid and returns
// E_FORMAT. Computed results get the number or constant space in place of the operand's own, while
// increment, decrement and unary plus leave the space alone.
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
        // Type 1 is refused here although the logical and bitwise NOT accept it. A pointer moves
        // by 1, not by the width of what it points at.
        if (!((t >= 2 && t <= 7) || IsPointer(t))) return invalid();
        SetValue(v, op == OP_INC ? Value(v) + 1 : Value(v) - 1);
        return 0;
    case OP_HIGH:
        if (v.nSize < 2) return invalid();
        // Takes bits 8 to 15 whatever the width, so 0x12345678 gives 0x56.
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
        // Only signed integers and floats can be negated. Subtracting from an unsigned zero lets
        // the most negative number wrap without overflow.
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
        // The address becomes the value, cut to 16 bits, and the operand's space is kept as the
        // pointer's space. With handle -1 the result has no description of its target.
        SetValue(v, static_cast<std::uint32_t>(v.nAddress) & 0xFFFF);
        v.nPointerSpace = v.nSpace;
        v.nType = WATCH_TYPE_ADDRESS;
        v.nSize = 2;
        v.nTypeDesc = -1;
        return 0;
    case OP_DEREF: {
        _WatchItem target{};
        if (!ElementOf(v, target)) return E_POINTER;
        // An array's elements lie in its own space, a pointer's target in the space the pointer
        // names. This is settled before v is overwritten by the target.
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
    // With three dimensions, a fresh array has nElements 3 and stands at level 0; after one index
    // it has 2 and stands at level 1. The check above keeps the level between 0 and dims - 1.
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
    // In a dimension entry nAddress is the number of elements, not an address. A length of zero or
    // less counts as unknown, and IndexItem then refuses every index.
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
    // An address range has no description to look up: its element type is kept in nPassThrough and
    // its element width in nSize.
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
    // At the last dimension the entry itself describes the element. Its nAddress still holds the
    // dimension's length, so callers must supply the real address.
    if (v.nElements == 1) {
        elem = entry;
        return true;
    }
    // The bytes of one element of this dimension: the inner dimensions
    // times the element width.
    std::uint64_t size =
        entry.nType >= 0 && entry.nType <= 12 ? kWatchTypeWidths[entry.nType] : std::uint32_t(entry.nSize);
    // For dimensions [2][3][4] with 2-byte elements, one step of the first dimension is 2 * 3 * 4
    // = 24 bytes. Stopping once the size passes 0xFFFF keeps the 64-bit product from overflowing.
    for (int k = level + 1; k < dims && size <= 0xFFFF; ++k) {
        _WatchItem inner{};
        if (!GetVariableMem(v.nTypeDesc, k, inner)) return false;
        size *= static_cast<std::uint32_t>(inner.nAddress) & 0xFFFF;
    }
    if (size > 0xFFFF) return false;
    // The sub-array keeps the same handle and space. One dimension less in nElements is what moves
    // ArrayDimension on to the next level.
    elem = v;
    elem.nElements = v.nElements - 1;
    elem.nSize = static_cast<std::int32_t>(size);
    return true;
}

// Replaces v by the element at index and reads it. Pointers take any index, also a negative one:
// 0x0100 with width 2 and index -1 gives 0x00FE. Arrays accept only 0 up to the count of the
// current dimension. On an error v keeps its old contents.
int CCalcExpress::IndexItem(_WatchItem& v, std::int64_t index) {
    _WatchItem elem{};
    if (IsPointer(v.nType)) {
        if (!ElementOf(v, elem)) return E_FORMAT;
        const std::uint32_t width =
            elem.nType >= 0 && elem.nType <= 12 ? kWatchTypeWidths[elem.nType] : elem.nSize;
        const std::uint32_t address =
            static_cast<std::uint32_t>((Value(v) & 0xFFFF) + index * std::int64_t(width));
        TakeDescription(v, elem, v.nPointerSpace, address);
        ReadValue(v);
        return 0;
    }
    if (v.nType != WATCH_TYPE_ARRAY || index < 0 || index >= ArrayCount(v) || !ElementOf(v, elem))
        return E_FORMAT;
    const std::uint32_t width =
        elem.nType >= 0 && elem.nType <= 12 ? kWatchTypeWidths[elem.nType] : elem.nSize;
    // An array at 0x20 with 2-byte elements has element 3 at 0x26.
    const std::uint32_t address = static_cast<std::uint32_t>(v.nAddress + index * std::int64_t(width));
    TakeDescription(v, elem, v.nSpace, address);
    ReadValue(v);
    return 0;
}

// Member named by the next token of the struct behind v's handle, at base.
int CCalcExpress::Member(_WatchItem& v, int space, std::uint32_t base) {
    std::string name;
    // The name is taken as raw text, so it is matched against the struct's members and not
    // evaluated as an operand.
    if (int err = RawToken(name)) return err;
    if (name.empty()) return E_FORMAT;
    const int count = GetVariableMemCount(v.nTypeDesc);
    for (int i = 0; i < count; ++i) {
        _WatchItem member{};
        if (!GetVariableMem(v.nTypeDesc, i, member)) continue;
        if (FieldText(member.szName, sizeof member.szName) != name) continue;
        // The member's nAddress is its offset from base. Taking the description replaces v's
        // handle, which the loop relies on, so the search ends right here.
        TakeDescription(v, member, space, base + static_cast<std::uint32_t>(member.nAddress));
        ReadValue(v);
        return 0;
    }
    return E_UNDEFINED;
}

// The left operand decides what the dot means: a member of a struct, a bit of an unsigned char in
// data space, or the decimal point after a constant.
int CCalcExpress::DotOperator(_WatchItem& v) {
    if (v.nType == WATCH_TYPE_STRUCT) return Member(v, v.nSpace, static_cast<std::uint32_t>(v.nAddress));
    if (v.nType == WATCH_TYPE_UCHAR && v.nSpace == WATCH_SPACE_DATA) {
        _WatchItem bit{};
        if (int err = Primary(bit)) return err;
        const std::uint32_t n = Value(bit);
        const std::uint32_t byte = static_cast<std::uint32_t>(v.nAddress);
        // Only bytes 0x20 to 0x2F and special function registers at multiples of 8 can be
        // addressed by bit on the 8051.
        const bool ram = byte >= 0x20 && byte <= 0x2F;
        const bool sfr = byte >= 0x80 && byte <= 0xFF && (byte & 7) == 0;
        if (bit.nStatus != WATCH_STATE_VALUE || IsFloat(bit.nType) || n > 7 || !(ram || sfr))
            return E_NOT_BIT;
        // The read-failure marks are saved before v is wiped.
        const std::int32_t failed = v.bReadFailed | bit.bReadFailed;
        std::memset(&v, 0, sizeof v);
        v.nStatus = WATCH_STATE_VALUE;
        v.nType = WATCH_TYPE_BIT;
        v.nSpace = WATCH_SPACE_BIT;
        v.nSize = 1;
        v.nTypeDesc = -1;
        v.nPointerSpace = WATCH_SPACE_NONE;
        // Bit 3 of byte 0x21 is 0x108 + 3 - 0x100 = 0x0B, and bit 2 of register 0x90 is 0x92.
        v.nAddress = static_cast<std::int32_t>(sfr ? (byte & 0xF8) + n : byte * 8 + n - 0x100);
        v.bReadFailed = failed;
        ReadValue(v);
        return 0;
    }
    if (v.nSpace == WATCH_SPACE_CONST) {
        // The fraction is needed as text, because as a number "05" in 1.05 would lose its zero.
        // The parts are joined again and converted as a whole.
        std::string digits;
        if (int err = RawToken(digits)) return err;
        if (digits.empty()) return E_NUMBER;
        char text[300];
        std::snprintf(text, sizeof text, "%ld.%s", static_cast<long>(SValue(v)), digits.c_str());
        char* end = nullptr;
        const float f = std::strtof(text, &end);
        // strtof must use up the whole text. It would also accept "3.e5", so the first character
        // after the point has to be a digit.
        if (!end || *end != '\0' || !std::isdigit(static_cast<unsigned char>(digits[0]))) return E_NUMBER;
        v.nType = WATCH_TYPE_FLOAT;
        v.nSize = 4;
        SetFloat(v, f);
        return 0;
    }
    return E_FORMAT;
}

// type indexes the width table without a check, so the caller must pass one the table holds. A
// range changes only its element type and width and keeps its element count.
int CCalcExpress::Cast(int type, _WatchItem& v) {
    const int width = kWatchTypeWidths[type];
    if (IsRange(v)) {
        v.nPassThrough = type;
        v.nSize = width;
        return 0;
    }
    if (IsConstantSpace(v.nSpace)) {
        std::uint32_t value = Value(v);
        // Constants are cut to the new width: 0x1234 cast to one byte is 0x34.
        if (width == 1) value &= 0xFF;
        if (width == 2) value &= 0xFFFF;
        v.nType = type;
        v.nSize = width;
        SetValue(v, value);
        return 0;
    }
    // In memory only an unsigned char can be recast; the value is read again from the same address
    // with the new type and width.
    if (v.nType != WATCH_TYPE_UCHAR) return E_FORMAT;
    v.nType = type;
    v.nSize = width;
    ReadValue(v);
    return 0;
}

// The result replaces left and keeps left's type, except that comparisons yield an unsigned int of
// 0 or 1.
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
        // A float result in an integer left operand drops its fraction: 3 * 0.5 gives 1. Infinite,
        // NaN or too large results become 0, because converting them to an integer is undefined.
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
        // Zero is tested in the divisor's own form, so 0.5 is not mistaken for zero by its integer
        // part.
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
            // With an integer on the left, a float on the right loses its fraction before the sum:
            // 5 - 0.75 stays 5, whereas multiplication and division truncate afterwards.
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
        // The count is taken modulo 32, since C++ leaves longer shifts undefined: 33 shifts by 1.
        // A right shift goes through a signed value, so 0x80000000 shifted by 4 gives 0xF8000000.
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
        // left may have been a float or a long, so its type and size must be reset to match the 0
        // or 1 now stored.
        left.nType = WATCH_TYPE_UINT;
        left.nSize = 2;
        break;
    }
    case OP_COMMA:
        break;
    default:
        return invalid();
    }
    // Reached only on success: the result is a plain number, and a failed read of either operand
    // marks it too.
    left.nSpace = WATCH_SPACE_NUMBER;
    left.bReadFailed |= right.bReadFailed;
    return 0;
}
