/*
 * Evaluates a watch expression by recursive descent over a token stream. Evaluate sets up the text
 * position and the one-token pushback slot, then Parse and Primary call each other: Primary reads
 * one operand with its prefix operators, and Parse folds the operators that follow into it as far
 * as a precedence limit allows. The token that stops a Parse goes back into the slot, where its
 * caller must fetch it with NextToken before anything else is pushed back. Errors return as
 * nonzero numbers and unwind every level, whereas a failed target read is recorded in the item's
 * bReadFailed.
 */
#include "project/CalcExpress.h"

#include <cctype>
#include <cstring>

#include "project/CalcExpressStages.h"
#include "shared/ValueConverters.h"

using namespace kiv::calc;
using kiv::FieldText;

// Returns 1 with a value in item, or 0 with item cleared except for the invalid state and the
// error number. The work is done on a local result, so a failure halfway leaves no partial value
// behind. The text is borrowed, not copied, and must stay valid during the call. Null counts as
// empty text, which fails with E_FORMAT because Primary finds no operand.
int CCalcExpress::Evaluate(const char* text, _WatchItem* item) {
    std::memset(item, 0, sizeof *item);
    m_pText = text ? text : "";
    m_nPos = 0;
    m_bPending = false;
    _WatchItem result{};
    int err = Parse(OP_EOL, result);
    if (!err) {
        // Parse also stops at a closing bracket, so the token it pushed back must be checked: "5)"
        // parses to 5 and is rejected here.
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

// Precedence climbing: an operator is taken only if its class is higher than that of limit. Equal
// classes stop the inner call, which makes binary operators group to the left. In 8-3-2 the inner
// Parse(OP_SUB) reads 3, meets the second minus and returns, so 5 is formed before 2 is
// subtracted.
int CCalcExpress::Parse(int limit, _WatchItem& result) {
    if (int err = Primary(result)) return err;
    if (result.nStatus != WATCH_STATE_VALUE) return E_FORMAT;
    for (;;) {
        _WatchItem tok{};
        if (int err = NextToken(tok)) return err;
        if (!IsOperator(tok)) return E_FORMAT;
        const int op = OpCode(tok);
        const int cls = ClassOf(op);
        // The class range 0x22 to 0xBB covers the binary operators. Prefix operators, the colon,
        // space names and type names lie above it, so "a ! b" or a postfix "a++" ends in E_FORMAT.
        const bool binary = (cls >= 0x22 && cls <= 0xBB) || op == OP_ARROW || op == OP_DOT;
        const bool bracket = op == OP_LPAREN || op == OP_RPAREN || op == OP_LBRACKET || op == OP_RBRACKET;
        if (!binary && !bracket && op != OP_EOL) return E_FORMAT;
        // Closing brackets and the end of the text stop every level whatever the limit. By class
        // alone a ")" (0x11) would outrank the OP_EOL limit (0x00) and be taken for an operator to
        // apply.
        if (op == OP_EOL || op == OP_RPAREN || op == OP_RBRACKET || cls <= ClassOf(limit)) {
            m_Pending = tok;
            m_bPending = true;
            return 0;
        }
        if (op == OP_LPAREN) return E_FORMAT;
        int err = 0;
        if (op == OP_ARROW) {
            if (!IsPointer(result.nType)) return E_FORMAT;
            // Without a known memory space the address in the pointer can't be resolved, so this
            // is E_SPACE rather than a format error.
            if (result.nPointerSpace == WATCH_SPACE_NONE || result.nPointerSpace < 0) return E_SPACE;
            _WatchItem target{};
            // Entry 0 of the pointer's type handle describes what it points to. Only a struct has
            // members to select, and its handle replaces the pointer's before Member is called.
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
            // Both flags are saved before IndexItem rewrites result and are merged back
            // afterwards, so an element found through an unreadable base or index still counts as
            // failed. A float index is cut toward zero: 2.9 selects element 2.
            const std::int32_t failed = result.bReadFailed | index.bReadFailed;
            err = IndexItem(result, i);
            result.bReadFailed |= failed;
        } else if (op == OP_RANGE) {
            if (result.nSpace == WATCH_SPACE_CONST || result.nSpace == WATCH_SPACE_SYS ||
                result.nSpace == WATCH_SPACE_NUMBER || result.nSpace < 0 ||
                result.nSpace > WATCH_SPACE_NUMBER)
                return E_SPACE;
            // A range is built over plain items only. Type handles 0 and -1 both count as none, so
            // registers qualify.
            if (HasHandle(result)) return E_FORMAT;
            _WatchItem count{};
            if ((err = Parse(OP_RANGE, count))) return err;
            const int elementType = result.nType;
            const int width = result.nSize;
            // Turns the left item into an array without a type handle, the form IsRange
            // recognises. The element type moves to nPassThrough, nSize stays the width of one
            // element, and the value becomes the start address. "DATA:20h .. 4*2" gives 8 byte
            // elements from 0x20, since the multiplication binds tighter than the range.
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

// Reads one operand: a plain token, a parenthesised expression, a cast, a space-prefixed address,
// or a prefix operator with its operand.
int CCalcExpress::Primary(_WatchItem& result) {
    _WatchItem tok{};
    if (int err = NextToken(tok)) return err;
    if (!IsOperator(tok)) {
        result = tok;
        return 0;
    }
    int op = OpCode(tok);
    // These spellings are shared with binary operators. Recoding them as prefix operators lifts
    // their class to 0xCC, so in -a*b the minus takes just a; with the class of OP_SUB it would
    // take the whole product.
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
            // Relies on each unsigned type being numbered directly after its signed counterpart.
            // Float was turned away above because it has no such pair.
            if (isUnsigned) ++type;
            _WatchItem close{};
            if (int err = NextToken(close)) return err;
            if (!IsOperator(close) || OpCode(close) != OP_RPAREN) return E_CLOSING;
            if (int err = Primary(result)) return err;
            return Cast(type, result);
        }
        // Not a cast: the token read ahead goes back so that the nested Parse starts with it. The
        // slot is free, since NextToken has just emptied or bypassed it.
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
    // With the operator itself as limit, only member access and indexing (class 0xDD) bind
    // tighter, so *p.x dereferences p.x.
    if (int err = Parse(op, result)) return err;
    return ApplyUnary(op, result);
}

// Handles an address such as XDATA:1F00. The result is a single byte, or a bit for the BIT prefix,
// read from the target at once.
int CCalcExpress::SpaceOperand(int op, _WatchItem& out) {
    _WatchItem colon{};
    if (int err = NextToken(colon)) return err;
    if (!IsOperator(colon) || OpCode(colon) != OP_COLON) return E_FORMAT;
    std::string text;
    // The address is fetched raw because NextToken would look up a hexadecimal number starting
    // with a letter, such as FF, as a name.
    if (int err = RawToken(text)) return err;
    bool prefix = false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 2);
        prefix = true;
    }
    const bool suffix = !text.empty() && (text.back() == 'h' || text.back() == 'H');
    if (prefix && suffix) return E_NUMBER;
    // Normalises to the H suffix, so 20, 20h and 0x20 all mean 0x20. Using both prefix and suffix
    // is an error.
    if (!suffix) text += "H";
    std::uint32_t address = 0;
    // A missing address, or a bare 0x, has become just "H" by now, hence the length check.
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
