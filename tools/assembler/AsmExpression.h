// The lowest layer of the assembler: the token reader, operand and expression
// evaluation with relocation attributes, and the symbol store.
#pragma once

#include "tools/omf51/OmfFrame.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qas {

enum TokenClass : uint8_t {
    kClsNone = 0, // empty look-ahead, attribute words
    kClsValue = 1,
    kClsOperator = 2, // operators and instruction mnemonics
    kClsDirective = 3,
    kClsSymbolDef = 4,
    kClsMacro = 5,
    kClsControl = 6,
};

// Symbol types: the object format's segment types and NUMBER, and two of
// the assembler's own.
using omf51::kBit;
using omf51::kCode;
using omf51::kData;
using omf51::kIData;
using omf51::kNumber;
using omf51::kXData;
enum SymType : uint8_t {
    kReserved = 6, // registers, operators and other reserved words
    kUndefinedType = 255,
};

enum SymKind : uint8_t { kOrdinary = 0, kBankAlias = 1, kPublic = 2, kExternal = 3, kSegmentName = 4 };

// Relocation types of a segment (high nibble of a segment name's type byte):
// the object format's, OVERLAYABLE as the tools keep it.
using omf51::kRelBitAddressable;
using omf51::kRelInBlock;
using omf51::kRelInPage;
using omf51::kRelOverlayable;
using omf51::kRelPage;
using omf51::kRelUnit;

// The characters of a name: it starts with a letter, "_", "?" or a byte of a
// two-byte GBK character (81H and above), and goes on with those, digits and
// "$".
constexpr bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '?' || c >= 0x81;
}
constexpr bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// Operator codes: precedence class * 256 + member.
enum OpCode : int {
    kOpEol = 0x0000,
    kOpAt = 0x0030,
    kOpHash = 0x0031,
    kOpLParen = 0x1101,
    kOpRParen = 0x1102,
    kOpComma = 0x3301,
    kOpOr = 0x4401,
    kOpXor = 0x5501,
    kOpAnd = 0x6601,
    kOpEq = 0x7701,
    kOpNe = 0x7702,
    kOpLt = 0x8801,
    kOpLe = 0x8802,
    kOpGt = 0x8803,
    kOpGe = 0x8804,
    kOpShl = 0x9901,
    kOpShr = 0x9902,
    kOpAdd = 0xAA01,
    kOpSub = 0xAA02,
    kOpMul = 0xBB01,
    kOpDiv = 0xBB02,
    kOpMod = 0xBB03,
    kOpNot = 0xCC02,
    kOpHigh = 0xCC05,
    kOpLow = 0xCC06,
    kOpPlus = 0xCC07,
    kOpMinus = 0xCC08,
    kOpColon = 0xCC0C,
    kOpDot = 0xDD02,
};

inline int opClass(int code) {
    return code >> 8;
}

// Register codes.
enum RegCode : int {
    kRegR0 = 256,
    kRegR7 = 263,
    kRegA = 264,
    kRegC = 265,
    kRegDPTR = 266,
    kRegPC = 267,
    kRegAB = 268
};

// Fixup types a unary operator or the bit selector leaves pending (OMF-51 numbering).
enum PendingFixup : int8_t {
    kPendNone = -1,
    kPendLow = omf51::kFixLow,
    kPendHigh = omf51::kFixHigh,
    kPendConv = omf51::kFixConv,
};

struct AsmToken {
    uint8_t cls = kClsNone;
    uint8_t type = kUndefinedType;
    uint8_t segment = 0; // relocatable segment number, or an external's number
    uint8_t kind = kOrdinary;
    int32_t value = 0;
    bool known = false;
    bool mnemonic = false; // class 2 word that is an instruction, DB or DW
    bool newName = false;  // first token of a statement, not yet defined
    bool isString = false; // quoted text (text keeps the quotes)
    bool endOfLine = false;
    bool dollar = false;
    bool forward = false;     // uses a symbol defined further down
    bool undefined = false;   // a name found nowhere
    bool longString = false;  // a string of 0 or 3+ characters: text for DB, no number        // a control
                              // written with a leading "$"
    int8_t fixup = kPendNone; // pending HIGH/LOW/CONV
    int symbol = -1;          // symbol store index, or -1
    std::string text;         // the token text, upper-cased unless a string

    // Back to a default token; the text keeps its storage.
    void reset() {
        clearFields();
        text.clear();
    }
    // Back to a default token but for the text.
    void clearFields() {
        cls = kClsNone;
        type = kUndefinedType;
        segment = 0;
        kind = kOrdinary;
        value = 0;
        known = mnemonic = newName = isString = endOfLine = dollar = forward = undefined = longString = false;
        fixup = kPendNone;
        symbol = -1;
    }

    bool relocatable() const { return segment != 0; }
    bool isOp(int code) const {
        return cls == kClsOperator && !mnemonic && type == kReserved && value == code;
    }
    bool isRegister() const { return cls == kClsValue && type == kReserved; }
    bool isReg(int code) const { return isRegister() && value == code; }
};

struct AsmSymbol {
    uint8_t kind = kOrdinary;
    bool redefinable = false;
    uint32_t defLine = 0; // kNeverUsed for a predefined name not used yet
    uint8_t segment = 0;
    uint8_t type = kNumber; // low nibble type; segment names: high nibble relocation
    uint16_t value = 0;
    std::string name;
    uint8_t symType() const { return type & 0x0F; }
    uint8_t relocation() const { return type >> 4; }
};

inline constexpr uint32_t kNeverUsed = 0xFFFFFFFFu;

// Hash of a symbol name for the symbol store's index.
struct AsmNameHash {
    size_t operator()(std::string_view name) const {
        uint64_t h = 0xCBF29CE484222325ull;
        for (unsigned char c : name)
            h = (h ^ c) * 0x100000001B3ull;
        return size_t(h ^ (h >> 29));
    }
};

// Where an expression is evaluated: decides what an undefined or forward
// symbol means.
enum EvalContext : uint8_t { kCtxNone, kCtxInstruction, kCtxDirective, kCtxSymbolDef };

class CAsmExpression {
  public:
    CAsmExpression();
    virtual ~CAsmExpression() = default;

    // --- the current line and its tokens ---
    void setLine(std::string line);
    // Makes `line` the current line; `line` gets the previous one's storage.
    void takeLine(std::string& line);
    const std::string& line() const { return line_; }
    size_t readPosition() const { return haveLook_ ? lookStart_ : pos_; }

    // Reads the next token text (skipping blanks) at pos_. Returns 0 or an
    // error number (9 unterminated string, 2 bad character). `start`/`end`
    // delimit the raw text in the line.
    int readTokenText(std::string& text, size_t& start, size_t& end, bool& isString, bool& eol);
    // The next classified token, kept as look-ahead until consumed.
    int nextToken(AsmToken& out);
    // The same look-ahead without a copy; null (and `rc` set) on an error.
    const AsmToken* peekToken(int& rc);
    void consume() { haveLook_ = false; }
    // Takes the next token only when it is the operator `code`.
    bool matchOp(int code);
    bool matchReg(int code);
    bool atEnd(); // next token is the end of the statement

    // --- expressions ---
    // Evaluates an expression; stops before an operator whose class is not
    // higher than `minClass`. Returns 0 or an error number.
    int evalExpression(AsmToken& out, int minClass = 0);

    // --- symbols ---
    int findSymbol(const std::string& name) const; // index or -1
    int insertSymbol(const AsmSymbol& s);          // index of the new record
    AsmSymbol& symbol(int index) { return symbols_[index]; }
    const AsmSymbol& symbol(int index) const { return symbols_[index]; }
    // Symbol indices sorted by name (byte order).
    std::vector<int> sortedSymbols() const;
    size_t symbolCount() const { return symbols_.size(); }

    // Statement errors (several may pile up for one line).
    void addError(int msg) { errors_.push_back(msg); }
    const std::vector<int>& errors() const { return errors_; }

    int longestName() const { return longestName_; }

    static bool isBitAddressableByte(int32_t byte);

  protected:
    // Reserved-word lookup; the base knows only the operator table.
    virtual bool lookupReserved(const std::string& word, AsmToken& out);
    // Macro words and macro names (MACRO on); the base knows none.
    virtual bool lookupMacroWord(const std::string& word, AsmToken& out) { return false; }
    virtual bool lookupMacroName(const std::string& word, AsmToken& out) { return false; }
    // Parameter/LOCAL substitution text for a name inside an expansion.
    virtual bool substitution(const std::string& name, std::string& text) { return false; }
    // Control lookup; the base finds nothing.
    virtual bool lookupControl(const std::string& word, int& code) { return false; }
    // Value of a $IF switch (0 when unknown).
    virtual int32_t switchValue(const std::string& name) { return 0; }
    // AR0-AR7 as an operand; returns an error number or 0.
    virtual int bankAliasValue(int reg, int32_t& value);

    bool lookupOperator(const std::string& word, AsmToken& out) const;
    // Replaces a parameter or LOCAL name in the line; false when `name` is none.
    bool substitute(const std::string& name, size_t start, size_t end, int& error);
    int evalOperand(const std::string& text, bool isString, AsmToken& out);
    int evalPrimary(AsmToken& out);
    int combine(AsmToken& left, int op, const AsmToken& right);
    int applyUnary(int op, AsmToken& v);
    int bitSelect(AsmToken& left);

    void startStatement();
    int readLook(); // reads and classifies the next token into look_
    // readTokenText's body, inlined into the token reader (AsmExpression.cpp only).
    inline int scanToken(std::string& text, size_t& start, size_t& end, bool& isString, bool& eol);

    // Line state.
    std::string line_;
    size_t pos_ = 0;
    AsmToken look_;
    bool haveLook_ = false;
    size_t lookStart_ = 0;
    bool firstToken_ = true;
    int substitutions_ = 0;
    std::string unsubstituted_; // the line before its first substitution

    // Pass state the evaluator reads.
    int pass_ = 1;
    uint32_t lineCounter_ = 0;
    uint32_t loc_ = 0;
    uint8_t curSeg_ = 0;
    uint8_t curSegType_ = kCode;
    bool inExpansion_ = false;  // reading lines of a macro expansion
    bool recording_ = false;    // a macro body is being recorded
    bool evalSwitches_ = false; // a $IF / $ELSEIF condition
    bool macroOn_ = true;
    EvalContext context_ = kCtxNone;
    bool forwardRef_ = false; // the statement used a name defined further down (or nowhere)
    // Every token of the statement so far was a reserved word, an operator, a
    // number or a string: nothing the program defines, and no "$".
    bool plainTokens_ = true;
    int usingBank_ = -1; // bank of the last USING, -1 before any

    std::vector<int> errors_;

    // Symbol store.
    std::vector<AsmSymbol> symbols_;
    // Name index: open addressing over symbols_, one slot per distinct name
    // (its latest record); a power-of-two size at most half full.
    struct IndexSlot {
        uint32_t hash = 0;
        int symbol = -1; // -1: empty
    };
    std::vector<IndexSlot> index_;
    size_t indexUsed_ = 0;
    void indexSymbol(int idx);
    std::vector<int> segments_;  // segment names, number = position + 1
    std::vector<int> externals_; // externals, number = position + 1
    std::vector<int> publics_;
    int longestName_ = 18;
};

} // namespace qas
