/*
 * Splits one source line into tokens and evaluates the expressions in it by precedence climbing.
 * setLine() or takeLine() starts a line; readLook() then scans from pos_ and classifies one token
 * into the look-ahead, which the peek and match methods inspect. evalExpression() takes operands
 * from evalPrimary() and joins them with combine() and bitSelect(), which track segment and
 * pending fixup next to the number. Names are resolved through a hash index over symbols_, which
 * lasts across lines, while startStatement() resets what belongs to one statement. Failures travel
 * upward as nonzero error numbers.
 */
#include "tools/assembler/AsmExpression.h"

#include "tools/assembler/AsmWordTable.h"

#include "platform/core/Gbk.h"
#include "platform/core/RadixNumber.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace qas {
namespace {

// In bytes. A longer name is cut here, and the remainder is read as a further token.
constexpr size_t kMaxToken = 255;
constexpr size_t kMaxLine = 16384;      // the line buffer, after tab expansion
constexpr int kMaxSubstitutions = 4096; // per line: a value naming itself ends here

// Character classes for the token reader.
enum : uint8_t { kChIdent = 1, kChSingle = 2, kChGbkLead = 4, kChChanged = 8 };

// A character may hold several bits. One with both kChIdent and kChSingle can continue a name, but
// at the start of a token it stands alone.
struct CharClasses {
    uint8_t of[256] = {};
    constexpr CharClasses() {
        for (int c = 0; c < 256; ++c) {
            if (IsNameChar(static_cast<unsigned char>(c))) of[c] |= kChIdent;
            if (kiv::IsGbkLeadByte(static_cast<unsigned char>(c))) of[c] |= kChGbkLead;
            // Characters a name does not keep as they are: lower case and "$".
            if ((c >= 'a' && c <= 'z') || c == '$') of[c] |= kChChanged;
        }
        for (const char* p = "#$()*+,-./:;@|~=<>"; *p; ++p)
            of[(unsigned char)*p] |= kChSingle;
    }
};
constexpr CharClasses kChars;

struct OpEntry {
    const char* text;
    int code;
};

// Sorted by text; looked up exactly (tokens are upper-cased before lookup).
const OpEntry kOperators[] = {
    {"!=", kOpNe},   {"#", kOpHash}, {"(", kOpLParen},  {")", kOpRParen}, {"*", kOpMul},   {"+", kOpAdd},
    {",", kOpComma}, {"-", kOpSub},  {".", kOpDot},     {"/", kOpDiv},    {":", kOpColon}, {";", kOpEol},
    {"<", kOpLt},    {"<<", kOpShl}, {"<=", kOpLe},     {"<>", kOpNe},    {"=", kOpEq},    {"==", kOpEq},
    {">", kOpGt},    {">=", kOpGe},  {">>", kOpShr},    {"@", kOpAt},     {"AND", kOpAnd}, {"EQ", kOpEq},
    {"GE", kOpGe},   {"GT", kOpGt},  {"HIGH", kOpHigh}, {"LE", kOpLe},    {"LOW", kOpLow}, {"LT", kOpLt},
    {"MOD", kOpMod}, {"NE", kOpNe},  {"NOT", kOpNot},   {"OR", kOpOr},    {"SHL", kOpShl}, {"SHR", kOpShr},
    {"XOR", kOpXor}, {"|", kOpOr},   {"~", kOpNot},
};

// Binary operators have classes 0x44 to 0xBB, with kOpDot admitted by its code. Anything else,
// such as a comma or a closing parenthesis, ends the expression in evalExpression().
bool isBinary(const AsmToken& t) {
    if (t.cls != kClsOperator || t.mnemonic || t.type != kReserved) return false;
    int c = opClass(t.value);
    return (c >= 0x44 && c <= 0xBB) || t.value == kOpDot;
}

bool isComparison(int op) {
    return opClass(op) == 0x77 || opClass(op) == 0x88;
}

// Computing in unsigned makes overflow wrap where signed arithmetic would be undefined: 0x7FFFFFFF
// + 1 gives the lowest negative number.
int32_t wrapAdd(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}
int32_t wrapSub(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}
int32_t wrapMul(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) * uint32_t(b));
}

} // namespace

// Enters AR0 to AR7 with the bare register number as value. The bank is added at each use by
// bankAliasValue(), because it can change between uses.
CAsmExpression::CAsmExpression() {
    for (int i = 0; i < 8; ++i) {
        AsmSymbol s;
        s.kind = kBankAlias;
        s.defLine = kNeverUsed;
        s.type = kData;
        s.value = uint16_t(i);
        s.name = "AR" + std::to_string(i);
        insertSymbol(s);
    }
}

// Accepts the RAM bytes 0x20 to 0x2F, and from 0x80 up only multiples of eight: 0x90 passes, 0x91
// does not.
bool CAsmExpression::isBitAddressableByte(int32_t byte) {
    if (byte >= 0x20 && byte <= 0x2F) return true;
    return byte >= 0x80 && byte <= 0xF8 && (byte & 7) == 0;
}

void CAsmExpression::setLine(std::string line) {
    line_ = std::move(line);
    pos_ = 0;
    startStatement();
}

// Swaps instead of copying, so the caller's string holds the previous line afterwards.
void CAsmExpression::takeLine(std::string& line) {
    line_.swap(line);
    pos_ = 0;
    startStatement();
}

// Must run whenever line_ is replaced: a look-ahead left from the old line would otherwise be
// handed out as the first token of the new one.
void CAsmExpression::startStatement() {
    haveLook_ = false;
    firstToken_ = true;
    substitutions_ = 0;
    forwardRef_ = false;
    plainTokens_ = true;
    errors_.clear();
    context_ = kCtxNone;
}

// Moves pos_ but leaves the look-ahead alone, so a caller can try a token and put pos_ back.
int CAsmExpression::readTokenText(std::string& text, size_t& start, size_t& end, bool& isString, bool& eol) {
    return scanToken(text, start, end, isString, eol);
}

[[gnu::always_inline]] inline int CAsmExpression::scanToken(std::string& text, size_t& start, size_t& end,
                                                            bool& isString, bool& eol) {
    // start and end delimit the token as it stands in the line, which is the span substitute()
    // replaces; text holds the normalised form. The result is 0, 9 for an unclosed quote or 2 for
    // a character that starts no token. At the end of the line text is empty and eol is set.
    text.clear();
    isString = false;
    eol = false;
    const char* d = line_.data();
    const size_t n = line_.size();
    size_t p = pos_;
    // Blanks: eight spaces at a time, then one by one.
    while (p + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, d + p, 8);
        // XOR clears the bytes that are spaces, so the lowest set bit lies in the first other
        // byte. Three spaces and then "M" give 24 trailing zero bits, and 24 >> 3 skips 3. On a
        // big-endian machine the byte loop below does this work.
        if (w != 0x2020202020202020ull) {
            if constexpr (std::endian::native == std::endian::little)
                p += size_t(std::countr_zero(w ^ 0x2020202020202020ull) >>
                            3); // the spaces before the first other byte
            break;
        }
        p += 8;
    }
    while (p < n && (d[p] == ' ' || d[p] == '\t'))
        ++p;
    pos_ = p;
    start = p;
    if (p >= n) {
        eol = true;
        end = p;
        return 0;
    }
    unsigned char c = d[p];
    if ((kChars.of[c] & (kChIdent | kChSingle)) == kChIdent) {
        // A name or a number: upper-case single-byte letters and drop inner
        // "$" (MY$VAR is MYVAR); a two-byte character is never split.
        const std::string_view line(d, n);
        size_t q = p;
        uint8_t seen = 0;
        while (q < n && q - p < kMaxToken) {
            const uint8_t k = kChars.of[(unsigned char)d[q]];
            if (!(k & kChIdent)) break;
            // Gathers the classes of all characters taken, which shows afterwards whether the text
            // needs any rewriting.
            seen |= k;
            const size_t step = (k & kChGbkLead) ? kiv::GbkCharLength(line, q) : 1;
            // A two-byte character that would cross the limit is left whole for the next token.
            if (q + step - p > kMaxToken) break;
            q += step;
        }
        const size_t len = q - p;
        if (!(seen & (kChGbkLead | kChChanged))) {
            // Already as a name is kept.
            text.assign(d + p, len);
            pos_ = q;
            end = q;
            // Tokens starting with a digit are numbers and do not count towards the longest name.
            if (!(c >= '0' && c <= '9')) longestName_ = std::max<int>(longestName_, int(len));
            return 0;
        }
        text.resize(len);
        char* out = text.data();
        size_t o = 0;
        // Numbers pass through here as well, so 1010$0011B becomes 10100011B.
        const bool dropDollar = len > 1 && d[p] != '$';
        const std::string_view token(d + p, len);
        for (size_t i = 0; i < len; ++i) {
            unsigned char ch = d[p + i];
            // The second byte of a GBK character can have the code of a lower-case letter. Copying
            // the pair whole keeps it from being upper-cased.
            if (kiv::GbkCharLength(token, i) == 2) {
                out[o++] = char(ch);
                out[o++] = d[p + ++i];
                continue;
            }
            if (ch == '$' && dropDollar) continue;
            out[o++] = (ch >= 'a' && ch <= 'z') ? char(ch - 32) : char(ch);
        }
        text.resize(o);
        pos_ = q;
        end = q;
        unsigned char first = text[0];
        if (!(first >= '0' && first <= '9')) longestName_ = std::max<int>(longestName_, int(o));
        return 0;
    }
    // Gives a zero byte past the end, so the two-character tests need no length check of their
    // own.
    auto next = [&](size_t k) -> char { return pos_ + k < n ? d[pos_ + k] : '\0'; };
    if ((c == '!' || c == '=') && next(1) == '=') {
        text.assign(line_, pos_, 2);
        pos_ += 2;
    } else if (c == '<' && (next(1) == '=' || next(1) == '<' || next(1) == '>')) {
        text.assign(line_, pos_, 2);
        pos_ += 2;
    } else if (c == '>' && (next(1) == '=' || next(1) == '>')) {
        text.assign(line_, pos_, 2);
        pos_ += 2;
    } else if (c == '"' || c == '\'') {
        // The string ends at the next quote of the same kind, so the other kind may appear inside.
        // Both quotes stay in the text; evalOperand() allows for them when it counts characters.
        size_t close = line_.find(char(c), pos_ + 1);
        if (close == std::string::npos) {
            // Nothing after an unclosed quote can be read sensibly, so the rest of the line is
            // skipped.
            pos_ = line_.size();
            end = pos_;
            return 9;
        }
        text.assign(line_, pos_, close + 1 - pos_);
        pos_ = close + 1;
        isString = true;
        end = pos_;
        return 0;
    } else if (kChars.of[c] & kChSingle) {
        text.assign(1, char(c));
        ++pos_;
    } else {
        // Not a character a token can start with.
        ++pos_;
        end = pos_;
        return 2;
    }
    end = pos_;
    unsigned char first = text[0];
    if (!(first >= '0' && first <= '9') && IsNameChar(first))
        longestName_ = std::max<int>(longestName_, int(text.size()));
    return 0;
}

bool CAsmExpression::substitute(const std::string& name, size_t start, size_t end, int& error) {
    std::string sub;
    error = 0;
    // A name with an empty replacement counts as having none and is classified like any other
    // word. When the result is true, the caller must still look at error.
    if (!substitution(name, sub) || sub.empty()) return false;
    // A value naming itself, or one that grows the line on every reading, ends here.
    if (++substitutions_ > kMaxSubstitutions || line_.size() - (end - start) + sub.size() > kMaxLine) {
        error = 15;
        line_ = unsubstituted_; // list the line as it was read
        pos_ = line_.size();
        return true;
    }
    if (substitutions_ == 1) unsubstituted_ = line_;
    line_.replace(start, end - start, sub);
    // Reading resumes at the start of the inserted text, so names inside it are replaced in turn.
    // This is why the number of substitutions per line needs a limit.
    pos_ = start;
    return true;
}

bool CAsmExpression::lookupOperator(const std::string& word, AsmToken& out) const {
    // Built once, on first use, and shared by all objects.
    static const AsmWordTable<int, 128> table = [] {
        AsmWordTable<int, 128> t;
        for (const auto& e : kOperators)
            t.add(e.text, e.code);
        return t;
    }();
    const int* code = table.find(word);
    if (!code) return false;
    // word may be the text of out itself, as it is when called from readLook(), so only the other
    // fields are cleared.
    out.clearFields();
    out.cls = kClsOperator;
    out.type = kReserved;
    out.kind = kPublic;
    out.value = *code;
    out.known = true;
    return true;
}

bool CAsmExpression::lookupReserved(const std::string& word, AsmToken& out) {
    // Word operators only; the statement layer adds the full table.
    if (word.empty() || !(word[0] >= 'A' && word[0] <= 'Z')) return false;
    return lookupOperator(word, out);
}

// Hands out a copy without consuming it; the same token comes back until consume() is called.
int CAsmExpression::nextToken(AsmToken& out) {
    if (!haveLook_) {
        if (int rc = readLook()) return rc;
    }
    out = look_;
    return 0;
}

// The pointer refers to look_ itself, so the next token read overwrites what it shows. On failure
// it is null and rc holds the error.
const AsmToken* CAsmExpression::peekToken(int& rc) {
    rc = haveLook_ ? 0 : readLook();
    return rc ? nullptr : &look_;
}

int CAsmExpression::readLook() {
    // The order of the tests decides what a word means: a macro parameter hides a reserved word, a
    // reserved word hides a macro, and only what is left is looked up as a symbol. The loop
    // repeats only after a substitution.
    for (;;) {
        size_t save = pos_;
        // The token is read into the look-ahead's own text; the
        // classifications below leave the text alone.
        std::string& text = look_.text;
        size_t start = 0, end = 0;
        bool isStr = false, eol = false;
        int rc = scanToken(text, start, end, isStr, eol);
        if (rc) return rc;
        bool first = firstToken_;
        firstToken_ = false;
        // Built in place: nothing reads the look-ahead while none is held.
        // Each classification below starts from a default token itself.
        AsmToken& t = look_;
        if (eol) {
            t.reset();
            t.cls = kClsOperator;
            t.type = kReserved;
            t.value = kOpEol;
            t.endOfLine = true;
        } else if (isStr) {
            rc = evalOperand(text, true, t);
            if (rc) return rc;
        } else if (inExpansion_ && !recording_ && IsNameStart(static_cast<unsigned char>(text[0])) &&
                   substitute(text, start, end, rc)) {
            // A parameter or LOCAL name: its text replaces it and the line is read on from there.
            plainTokens_ = false;
            if (rc) return rc;
            // The inserted text stands where the name stood, so it is still the first token if the
            // name was.
            firstToken_ = first;
            continue;
        } else if (lookupReserved(text, t)) {
        } else if (macroOn_ && lookupMacroWord(text, t)) {
            plainTokens_ = false;
        } else if (!(text[0] >= 'A' && text[0] <= 'Z') && lookupOperator(text, t)) {
            // (A word from A to Z was looked up as an operator with the reserved words.)
            if (t.value == kOpEol) {
                t.endOfLine = true;
                pos_ = line_.size(); // the rest of the line is a comment
            }
        } else {
            // evalOperand() treats a name at the start of a statement as a possible definition, so
            // it must see the flag as it was before this token.
            firstToken_ = first;
            rc = evalOperand(text, false, t);
            firstToken_ = false;
            if (rc) return rc;
        }
        haveLook_ = true;
        lookStart_ = save;
        return 0;
    }
}

bool CAsmExpression::matchOp(int code) {
    int rc;
    const AsmToken* t = peekToken(rc);
    if (!t || !t->isOp(code)) return false;
    consume();
    return true;
}

bool CAsmExpression::matchReg(int code) {
    int rc;
    const AsmToken* t = peekToken(rc);
    if (!t || !t->isReg(code)) return false;
    consume();
    return true;
}

// A token that cannot be read counts as not being at the end.
bool CAsmExpression::atEnd() {
    int rc;
    const AsmToken* t = peekToken(rc);
    return t && t->endOfLine;
}

int CAsmExpression::bankAliasValue(int reg, int32_t& value) {
    // Banks are eight bytes apart: AR3 with bank 2 is 3 + 16 = 19. Without a bank from 0 to 3 the
    // alias has no address.
    if (usingBank_ < 0 || usingBank_ > 3) return 39;
    value = reg + 8 * usingBank_;
    return 0;
}

int CAsmExpression::evalOperand(const std::string& text, bool isString, AsmToken& out) {
    out.clearFields();
    out.cls = kClsValue;
    unsigned char c = text.empty() ? 0 : text[0];
    // A leading digit is what marks a number, so 0FFH is 255 while FFH is looked up as a name.
    if (c >= '0' && c <= '9') {
        // The last character selects the radix; the value wraps at 32 bits.
        static constexpr kiv::RadixRules kRules{.prefix = kiv::RadixRules::Prefix::None, .suffixes = "BDHO"};
        const kiv::RadixNumber n = kiv::ScanRadixNumber(text, kRules);
        if (!n.ok) return 3;
        out.type = kNumber;
        out.value = int32_t(n.low32);
        out.known = true;
        return 0;
    }
    if (isString) {
        out.isString = true;
        out.type = kNumber;
        out.known = true;
        // The two quotes are not counted. 'A' is 65 and 'AB' is 65 * 256 + 66 = 16706. An empty
        // string is marked longString too, so it has no numeric value either.
        size_t n = text.size() - 2;
        if (n == 1)
            out.value = (unsigned char)text[1];
        else if (n == 2)
            out.value = (unsigned char)text[1] * 256 + (unsigned char)text[2];
        else
            out.longString = true; // error 8 once it is used as a number
        return 0;
    }
    plainTokens_ = false; // a name, "$" or a switch
    if (text == "$") {
        // A control when it starts the statement or names a control.
        int code = -1;
        // The word after "$" has to be read to tell a control from the location counter. The
        // position is kept so that word can be given back.
        size_t save = pos_;
        std::string word;
        size_t s, e;
        bool str, eol;
        bool isControlWord =
            readTokenText(word, s, e, str, eol) == 0 && !str && !eol && lookupControl(word, code);
        if (firstToken_ || isControlWord) {
            if (!isControlWord) {
                pos_ = save;
                // A "$" word that names no control: the next word is taken as its name.
                if (readTokenText(word, s, e, str, eol) != 0 || str || eol) {
                    pos_ = save;
                    word.clear();
                }
                code = -1;
            }
            out.cls = kClsControl;
            out.type = kReserved;
            out.dollar = true;
            out.value = code; // the token's text stays "$"
            return 0;
        }
        // Here "$" means the current address: it takes the type and number of the current segment,
        // so in a relocatable segment it is relocatable too.
        pos_ = save;
        out.type = curSegType_;
        out.segment = curSeg_;
        out.value = int32_t(loc_ & 0xFFFF);
        out.known = true;
        return 0;
    }
    // While switches are evaluated, a name means its switch value and the symbol table is not
    // consulted.
    if (evalSwitches_) {
        out.type = kNumber;
        out.value = switchValue(text);
        out.known = true;
        return 0;
    }
    int idx = findSymbol(text);
    if (idx < 0) {
        if (lookupMacroName(text, out)) return 0;
        if (pass_ == 1) {
            // A new name starting the statement is being defined, not used.
            if (!firstToken_) forwardRef_ = true;
            out.forward = true;
        }
        if (firstToken_) {
            out.newName = true;
            out.type = kUndefinedType;
            return 0;
        }
        // Whether this is an error depends on where the name is used (evalPrimary).
        out.undefined = true;
        out.type = kUndefinedType;
        return 0;
    }
    AsmSymbol& s = symbols_[idx];
    out.symbol = idx;
    out.kind = s.kind;
    out.segment = s.segment;
    out.type = s.symType();
    // An external has the value 0, and so has a segment name: it stands for
    // the segment's start, whatever its location counter has reached (the
    // record keeps that counter, which ends as the segment's size). An EQU
    // of a register holds the register code.
    out.value = s.kind == kExternal || s.kind == kSegmentName ? 0 : int32_t(s.value);
    out.known = true;
    if (s.defLine == kNeverUsed)
        s.defLine = 0;
    else if (s.defLine > lineCounter_ && s.kind != kBankAlias) {
        forwardRef_ = true;
        out.forward = true;
        if (!firstToken_ && (context_ == kCtxDirective || context_ == kCtxSymbolDef)) return 23;
    }
    if (s.kind == kBankAlias && !firstToken_) {
        int32_t v = 0;
        if (int rc = bankAliasValue(s.value, v)) return rc;
        out.value = v;
    }
    return 0;
}

int CAsmExpression::evalPrimary(AsmToken& out) {
    int peekRc;
    const AsmToken* look = peekToken(peekRc);
    if (!look) return peekRc;
    // `t` stays valid after consume() until the next token is read.
    const AsmToken& t = *look;
    // An operand is required here, so an expression that stops after an operator gives error 1.
    if (t.endOfLine) return 1;
    if (t.cls == kClsValue) {
        consume();
        if (t.longString) return 8;
        if (t.undefined) {
            if (context_ == kCtxDirective || context_ == kCtxSymbolDef) return 23;
            if (context_ != kCtxInstruction) return 7;
            // In an instruction the statement still gets its length.
            addError(7);
            out = t;
            // The value becomes a plain 0 that passes the type checks in encodeValue(). The
            // forward mark is kept, so a jump to the name is sized as a forward one, and the
            // recorded error prevents any code from being stored.
            out.undefined = false;
            out.type = kNumber;
            out.value = 0;
            return 0;
        }
        out = t;
        return 0;
    }
    if (t.cls == kClsOperator && !t.mnemonic) {
        int op = t.value;
        if (op == kOpLParen) {
            consume();
            AsmToken inner;
            // Parentheses start again at class 0, so everything up to the closing one is evaluated
            // first, however weak its operators.
            if (int rc = evalExpression(inner, 0)) return rc;
            if (!matchOp(kOpRParen)) return 5;
            if (inner.isRegister()) return 32;
            out = std::move(inner);
            return 0;
        }
        // The scanner gives signs and binary operators the same code. In operand position it must
        // be a sign.
        if (op == kOpAdd)
            op = kOpPlus;
        else if (op == kOpSub)
            op = kOpMinus;
        if (op == kOpPlus || op == kOpMinus || op == kOpNot || op == kOpHigh || op == kOpLow) {
            consume();
            AsmToken v;
            // The limit 0xCC lies above the ordinary binary classes, so the operator applies to
            // the next operand alone: -2 + 3 is 1, and HIGH T + 1 adds 1 after HIGH.
            if (int rc = evalExpression(v, 0xCC)) return rc;
            if (v.isRegister()) return 32;
            if (int rc = applyUnary(op, v)) return rc;
            out = std::move(v);
            return 0;
        }
        return 1;
    }
    return 1;
}

int CAsmExpression::applyUnary(int op, AsmToken& v) {
    bool rel = v.relocatable();
    bool extOrSeg = v.kind == kExternal || v.kind == kSegmentName;
    // Unary plus changes nothing, so the value keeps its type and its symbol.
    if (op == kOpPlus) {
        if (rel && context_ == kCtxSymbolDef && extOrSeg) return 22;
        return 0;
    }
    if (rel && context_ == kCtxSymbolDef) return 22;
    // The result is no longer the symbol's own value, so the link to the symbol is cut.
    v.symbol = -1;
    switch (op) {
    case kOpNot:
        if (rel) return 22;
        v.value = ~v.value;
        break;
    case kOpMinus:
        if (rel) return 22;
        v.value = wrapSub(0, v.value);
        break;
    case kOpHigh:
        // The high byte of a relocatable address depends on where its segment is placed. The full
        // value is kept and the operation noted as pending; an absolute 0x1234 becomes 0x12 at
        // once.
        if (rel)
            v.fixup = kPendHigh;
        else
            v.value = v.value >> 8;
        break;
    case kOpLow:
        if (rel)
            v.fixup = kPendLow;
        else
            v.value = v.value & 0xFF;
        break;
    }
    v.type = kNumber;
    return 0;
}

// Works out left op right and stores it in left, which is unchanged if an error is returned.
int CAsmExpression::combine(AsmToken& left, int op, const AsmToken& right) {
    if (left.isRegister() || right.isRegister()) return 32;
    bool lr = left.relocatable(), rr = right.relocatable();
    auto extOrSeg = [](const AsmToken& t) { return t.kind == kExternal || t.kind == kSegmentName; };
    AsmToken result = left;
    result.symbol = -1;
    result.known = left.known && right.known;
    result.forward = left.forward || right.forward;
    // Two addresses in one segment move together, so their difference and order are fixed: offsets
    // 0x30 and 0x10 differ by 0x20 wherever the segment lands. The result is therefore absolute.
    if (lr && rr) {
        if (left.segment != right.segment || extOrSeg(left) || extOrSeg(right)) return 22;
        if (op != kOpSub && !isComparison(op)) return 22;
        result.segment = 0;
        result.kind = kOrdinary;
        result.fixup = kPendNone;
    } else if (lr || rr) {
        // An offset may be added to a relocatable value from either side, or subtracted from it.
        // The result started as a copy of left, so the segment, kind and fixup must come from
        // whichever side is relocatable.
        const AsmToken& r = lr ? left : right;
        if (op != kOpAdd && op != kOpSub) return 21;
        if (rr && op == kOpSub) return 21; // absolute minus relocatable has no meaning
        if (context_ == kCtxSymbolDef && extOrSeg(r)) return 22;
        result.segment = r.segment;
        result.kind = r.kind;
        result.fixup = r.fixup;
    }
    int32_t a = left.value, b = right.value, v = 0;
    switch (op) {
    case kOpOr:
        v = a | b;
        break;
    case kOpXor:
        v = a ^ b;
        break;
    case kOpAnd:
        v = a & b;
        break;
    // Comparisons are signed and give 1 or 0.
    case kOpEq:
        v = a == b;
        break;
    case kOpNe:
        v = a != b;
        break;
    case kOpLt:
        v = a < b;
        break;
    case kOpLe:
        v = a <= b;
        break;
    case kOpGt:
        v = a > b;
        break;
    case kOpGe:
        v = a >= b;
        break;
    case kOpShl:
        // Only the low five bits of the count are used, which avoids an undefined shift: shifting
        // 1 left by 33 gives 2. The right shift below keeps the sign, so -16 shifted by 2 is -4.
        v = int32_t(uint32_t(a) << (b & 31));
        break;
    case kOpShr:
        v = a >> (b & 31);
        break;
    case kOpAdd:
        v = wrapAdd(a, b);
        break;
    case kOpSub:
        v = wrapSub(a, b);
        break;
    case kOpMul:
        v = wrapMul(a, b);
        break;
    case kOpDiv:
        if (b == 0) return 6;
        // The lowest number divided by -1 does not fit in 32 bits and can stop the program, so
        // that case gives the wrapped result directly. The remainder below avoids the same
        // division.
        v = (a == INT32_MIN && b == -1) ? INT32_MIN : a / b;
        break;
    case kOpMod:
        if (b == 0) return 6;
        v = (b == -1) ? 0 : a % b;
        break;
    default:
        return 1;
    }
    result.value = v;
    // OR and XOR keep the type of the left operand. The other operators give a plain number, which
    // encodeValue() accepts for any operand kind.
    if (op != kOpOr && op != kOpXor) result.type = kNumber;
    left = std::move(result);
    return 0;
}

int CAsmExpression::bitSelect(AsmToken& left) {
    if (left.isRegister() || (left.type != kData && left.type != kNumber)) return 33;
    AsmToken bit;
    // The limit 0xDD keeps ordinary operators out of the bit number: in 20H.1+2 the bit is 1, and
    // 2 is added to the resulting bit address.
    if (int rc = evalExpression(bit, 0xDD)) return rc;
    if (bit.isRegister()) return 32;
    if (bit.relocatable()) return 31;
    if (bit.value < 0 || bit.value > 7) return 14;
    if (left.relocatable()) {
        // Eight bits per byte: byte offset 2 and bit 5 give 21. The base is unknown until linking,
        // so the conversion is left pending.
        left.value = wrapAdd(wrapMul(left.value, 8), bit.value);
        left.fixup = kPendConv;
    } else {
        // RAM bytes number their bits from 0, so 20H.3 is 3 and 2FH.7 is 127. From 0x80 up the
        // bits start at the byte address itself: 90H.2 is 92H.
        if (!isBitAddressableByte(left.value)) return 33;
        left.value =
            left.value >= 0x80 ? (left.value & 0xF8) + bit.value : (left.value - 0x20) * 8 + bit.value;
    }
    left.type = kBit;
    left.symbol = -1;
    left.forward = left.forward || bit.forward;
    return 0;
}

int CAsmExpression::evalExpression(AsmToken& out, int minClass) {
    AsmToken left;
    if (int rc = evalPrimary(left)) return rc;
    for (;;) {
        int peekRc;
        const AsmToken* opToken = peekToken(peekRc);
        if (!opToken) return peekRc;
        if (!isBinary(*opToken)) break;
        // The operator is copied out because opToken points into the look-ahead, which reading the
        // right side overwrites.
        const int op = opToken->value;
        int cls = opClass(op);
        // Stopping at an equal class makes operators group from the left. In 10-4-3 the right side
        // of the first minus stops at the second, so 6 is formed first and the result is 3.
        if (cls <= minClass) break;
        consume();
        // A register may be a whole expression by itself, but no operator applies to it.
        if (left.isRegister()) return 32;
        if (op == kOpDot) {
            if (int rc = bitSelect(left)) return rc;
            continue;
        }
        AsmToken right;
        if (int rc = evalExpression(right, cls)) return rc;
        if (int rc = combine(left, op, right)) return rc;
    }
    out = std::move(left);
    return 0;
}

int CAsmExpression::findSymbol(const std::string& name) const {
    if (index_.empty()) return -1;
    const uint32_t h = uint32_t(AsmNameHash()(name));
    // The mask works because the size is a power of two: 64, then doubled. indexSymbol() keeps at
    // least half the slots empty, so the probe always meets a free one and ends.
    const size_t mask = index_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const IndexSlot& slot = index_[i];
        if (slot.symbol < 0) return -1;
        if (slot.hash == h && symbols_[slot.symbol].name == name) return slot.symbol;
    }
}

void CAsmExpression::indexSymbol(int idx) {
    // 64 slots hold 32 names; the 33rd doubles the table. Slots move by their stored hash, with no
    // comparison of names, since each name occurs only once.
    if ((indexUsed_ + 1) * 2 > index_.size()) {
        std::vector<IndexSlot> old = std::move(index_);
        index_.assign(std::max<size_t>(64, old.size() * 2), IndexSlot());
        const size_t mask = index_.size() - 1;
        for (const IndexSlot& slot : old) {
            if (slot.symbol < 0) continue;
            size_t i = slot.hash & mask;
            while (index_[i].symbol >= 0)
                i = (i + 1) & mask;
            index_[i] = slot;
        }
    }
    const std::string& name = symbols_[idx].name;
    const uint32_t h = uint32_t(AsmNameHash()(name));
    const size_t mask = index_.size() - 1;
    size_t i = h & mask;
    while (index_[i].symbol >= 0) {
        if (index_[i].hash == h && symbols_[index_[i].symbol].name == name) {
            // The older record stays in symbols_, so indices to it remain valid, but findSymbol()
            // and sortedSymbols() no longer reach it.
            index_[i].symbol = idx; // the name now means the new record
            return;
        }
        i = (i + 1) & mask;
    }
    index_[i] = {h, idx};
    ++indexUsed_;
}

int CAsmExpression::insertSymbol(const AsmSymbol& s) {
    int idx = int(symbols_.size());
    symbols_.push_back(s);
    indexSymbol(idx);
    return idx;
}

std::vector<int> CAsmExpression::sortedSymbols() const {
    // Byte order of the names; the first eight bytes, big-endian and padded
    // with zeros (a name holds no zero byte), decide most comparisons. The
    // keys are sorted a byte at a time from the last (a byte every key shares
    // is passed over); names alike in their first eight bytes are then
    // compared whole.
    struct Entry {
        uint64_t key;
        int index;
    };
    std::vector<Entry> entries, spare;
    entries.reserve(indexUsed_);
    for (const IndexSlot& slot : index_) {
        if (slot.symbol < 0) continue;
        const std::string& name = symbols_[slot.symbol].name;
        uint64_t key = 0;
        // "AR0" gives 0x4152300000000000, so comparing keys as numbers compares the names byte by
        // byte.
        for (size_t i = 0; i < 8; ++i)
            key = (key << 8) | (i < name.size() ? uint8_t(name[i]) : 0);
        entries.push_back({key, slot.symbol});
    }
    spare.resize(entries.size());
    for (int shift = 0; shift < 64; shift += 8) {
        size_t count[256] = {};
        for (const Entry& e : entries)
            ++count[(e.key >> shift) & 0xFF];
        // The byte of the first entry stands for all: if its count equals the total, this pass
        // would move nothing. An empty list is skipped here too.
        if (count[(entries.empty() ? 0 : entries[0].key >> shift) & 0xFF] == entries.size()) continue;
        size_t at = 0;
        // Turns the counts into the position where each byte value's entries begin.
        for (size_t& c : count) {
            const size_t n = c;
            c = at;
            at += n;
        }
        // Entries are placed in their present order, so each pass keeps what the passes over lower
        // bytes achieved. Without that the final order would be wrong.
        for (const Entry& e : entries)
            spare[count[(e.key >> shift) & 0xFF]++] = e;
        entries.swap(spare);
    }
    for (size_t i = 0; i < entries.size();) {
        size_t j = i + 1;
        while (j < entries.size() && entries[j].key == entries[i].key)
            ++j;
        // Only names of eight bytes or more can share a key, as a shorter one is fully contained
        // in its key. std::string compares bytes as unsigned, which agrees with the key order.
        if (j - i > 1)
            std::sort(entries.begin() + long(i), entries.begin() + long(j),
                      [this](const Entry& a, const Entry& b) {
                          return symbols_[a.index].name < symbols_[b.index].name;
                      });
        i = j;
    }
    std::vector<int> out;
    out.reserve(entries.size());
    for (const auto& e : entries)
        out.push_back(e.index);
    return out;
}

} // namespace qas
