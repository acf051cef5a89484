/*
 * Splits the expression text into tokens and turns each into a _WatchItem, either an operator code
 * or an operand with its value. NextToken is the entry for the parser: it hands out a pushed-back
 * token first, otherwise takes text from RawToken, tries the operator table and leaves the rest to
 * MakeOperand. That tries a number, a quoted constant, a program variable, the special function
 * register table and finally the built-in register names. RawToken works directly on m_pText and
 * m_nPos and ignores the pushback slot, so it may be called directly only while that slot is
 * empty.
 */
#include "project/CalcExpress.h"

#include <cctype>
#include <cstring>

#include "platform/core/Gbk.h"
#include "project/CalcExpressStages.h"
#include "shared/ValueConverters.h"

using namespace kiv::calc;
using kiv::FieldText;

namespace {

// One spelling of an operator. Several spellings can share a code, such as MOD and %, so the
// parser sees no difference between them.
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

// Matches the whole token, ignoring case. 0 can stand for "not an operator" because no code in the
// table is 0. NextToken asks here before looking for variables, so a variable named "low" or
// "Data" is read as an operator.
int LookupOperator(const std::string& text) {
    for (const OperatorRow& row : kOperators)
        if (std::strlen(row.text) == text.size() && kiv::GbkEqualNoCase(row.text, text)) return row.code;
    return 0;
}

// Longest token in bytes, quotes included.
constexpr std::size_t kMaxToken = 255;

} // namespace

// The text of the next token; "" at the end of the text.
int CCalcExpress::RawToken(std::string& text) {
    // Only blanks are skipped; a tab ends in E_CHARACTER. m_nPos moves past the token only on
    // success.
    text.clear();
    const char* s = m_pText;
    while (s[m_nPos] == ' ')
        ++m_nPos;
    const std::size_t start = m_nPos;
    const char c = s[start];
    // The position stays on the terminator, so further calls keep reporting the end.
    if (c == '\0') return 0;
    // Looks one character ahead. As c is not the terminator, the character after it still belongs
    // to the string or is its terminator.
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
    // The longer operator wins, so "a--b" yields "--" and not two minus signs; blanks are needed
    // to separate them.
    case '+':
        len = two('+') ? 2 : 1;
        break;
    case '-':
        len = (two('-') || two('>')) ? 2 : 1;
        break;
    // A dot is its own token even between digits or after a name: P1.3 becomes P1, "." and 3,
    // which Parse passes to DotOperator.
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
        // There is no assignment; a single "=" is refused.
        if (!two('=')) return E_CHARACTER;
        len = 2;
        break;
    // The quotes stay in the token so that MakeOperand can recognise it. There is no escape
    // character: the next quote of the same kind ends the constant.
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
            // Names and numbers share this scan, so 0x1F and 20h come out whole. The unsigned cast
            // matters because isalnum is undefined for negative values, and the limit stops the
            // scan at bytes outside ASCII.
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

// Reading past the end gives an OP_EOL token rather than an error.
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

// Builds the operand for text, which must not be empty. Memory-backed operands are read right
// away; if that fails the operand is still returned, with bReadFailed set.
int CCalcExpress::MakeOperand(const std::string& text, _WatchItem& out) {
    std::memset(&out, 0, sizeof out);
    out.nStatus = WATCH_STATE_VALUE;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    // A leading digit decides for a number, so hexadecimal constants that begin with a letter need
    // a 0 in front: 0FFh, not FFh. An unset radix means decimal.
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
        // Three to six bytes with the quotes, so one to four of content, as many as fit the 32-bit
        // value. 'AB' becomes 0x4142.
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
    // Program variables come before registers, so a variable named A hides the register of that
    // name.
    if (FindVariable(text.c_str(), out)) {
        out.nStatus = WATCH_STATE_VALUE;
        out.nError = 0;
        // A symbol without a type is treated as an unsigned byte. The bit space is tested
        // afterwards and overrides the type.
        if (out.nType == 0) out.nType = WATCH_TYPE_UCHAR;
        if (out.nSpace == WATCH_SPACE_BIT) out.nType = WATCH_TYPE_BIT;
        if (out.nSpace != WATCH_SPACE_CONST) ReadValue(out);
        return 0;
    }
    // Starts from a cleared item, because the failed FindVariable may have written to out. Type
    // handle -1 counts as no handle in HasHandle.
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
        // Bit registers are searched before byte registers, so a name in both tables means the
        // bit.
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
    // Built-in names are the last resort; an entry of the same name in the register table has
    // already won.
    const std::string upper = kiv::GbkUpperAscii(text);
    if (upper == "A") {
        registerItem(WATCH_TYPE_UCHAR, WATCH_SPACE_DATA, 0xE0, 1);
    } else if (upper == "DPTR") {
        registerItem(WATCH_TYPE_UINT, WATCH_SPACE_DATA, 0x82, 2);
    } else if (upper.size() == 2 && upper[0] == 'R' && upper[1] >= '0' && upper[1] <= '7') {
        // R0 to R7 live in one of four banks of eight bytes, selected by bits 3 and 4 of the
        // program status word at 0xD0. With a status of 0x10 the bank is 2, and R5 is at 2*8+5 =
        // 0x15.
        std::uint8_t psw = 0;
        const bool ok = ReadTargetByte(0xD0, psw) != 0;
        const std::uint32_t bank = (psw >> 3) & 3;
        registerItem(WATCH_TYPE_UCHAR, WATCH_SPACE_DATA,
                     bank * 8 + static_cast<std::uint32_t>(upper[1] - '0'), 1);
        // With an unreadable status word, bank 0 is assumed and the result is marked as failed.
        // This must follow registerItem, which clears the item; ReadValue below sets the flag but
        // never resets it.
        if (!ok) out.bReadFailed = 1;
    } else {
        return E_UNDEFINED;
    }
    ReadValue(out);
    return 0;
}
