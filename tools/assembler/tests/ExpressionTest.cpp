/*
 * Evaluates expressions directly through the statement layer, without running the whole assembler
 * or writing an object. Evaluator derives from CAsmStatement to reach its protected state: line()
 * processes full statements that define segments and symbols, and eval() then works out an
 * expression against what those lines left behind. Order therefore matters, since names, the
 * active segment, the location counter and the USING bank carry over from call to call within one
 * Evaluator. setUp() supplies the symbols that the larger tests rely on.
 */
#include "tools/assembler/AsmStatement.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qas;

namespace {

// Drives the statement layer line by line and evaluates expressions in its context.
class Evaluator : public CAsmStatement {
  public:
    explicit Evaluator(int pass = 1) { pass_ = pass; }
    void line(const std::string& text) {
        setLine(text);
        ++lineCounter_;
        processStatement();
        lastErrors = errors_;
        // Advances only after the statement is done, so a label gets the address where its line
        // starts.
        loc_ += length_;
    }
    // Returns 0 or the first error number found. It does not move the location counter, so `$`
    // stays the same from one call to the next.
    int eval(const std::string& text, AsmToken& out, EvalContext ctx = kCtxNone) {
        setLine(text);
        // The text starts in operand position, with no label or mnemonic before it.
        firstToken_ = false;
        context_ = ctx;
        int rc = evalExpression(out, 0);
        if (rc == 0) {
            // The expression must use up the line. In "1 2" evaluation stops after 1 and the
            // leftover token gives error 1; an error in reading that token is passed on.
            AsmToken t;
            int next = nextToken(t);
            rc = next ? next : t.endOfLine ? 0 : 1;
        }
        // Catches an error that was recorded although the calls returned 0.
        if (rc == 0 && !errors_.empty()) rc = errors_.front();
        return rc;
    }
    std::vector<int> lastErrors;
};

void setUp(Evaluator& e) {
    // Order fixes the values: LABEL1 is 0 and LABEL2 is 1 in CODESEG, FAR is 0 in OTHER, and the
    // location counter ends at 1 in OTHER. A failed ASSERT leaves just this function, and the
    // calling test goes on.
    for (const char* l : {"CODESEG SEGMENT CODE", "OTHER SEGMENT CODE", "RSEG CODESEG", "LABEL1: NOP",
                          "LABEL2: NOP", "NOP", "RSEG OTHER", "FAR: NOP", "EXTRN CODE(EXT)", "ABSV EQU 10H",
                          "MY$VAR EQU 7", "\xB1\xEA\xBA\xC5 EQU 5"}) {
        e.line(l);
        ASSERT_TRUE(e.lastErrors.empty()) << l;
    }
}

} // namespace

TEST(Expression, ValuesTypesAndErrors) {
    Evaluator e;
    setUp(e);
    struct Case {
        const char* text;
        int error;
        // Compared only in rows without an error; elsewhere the 0 is a filler.
        int32_t value;
        int type;        // -1: not checked
        int relocatable; // -1: not checked
    };
    // Bit selectors: 2FH.7 is (2FH - 20H) * 8 + 7 = 7FH, while 0D0H.7 is D0H + 7. Division drops
    // the fraction towards zero, SHR keeps the sign, and a shift by 33 acts as one by 1. 0FFFFH *
    // 10000H fills the top half of 32 bits and reads as -65536. "1 OR 2 XOR 3" is 1 because 2 XOR
    // 3 is taken first; the other order would give 0. HIGH -1 stays -1, so its result is not cut
    // to a byte. Unary plus keeps a label's type, but adding 0 makes it a plain number.
    const Case cases[] = {
        // Numbers and radixes.
        {"0FFH", 0, 255, kNumber, 0},
        {"255", 0, 255, kNumber, 0},
        {"255D", 0, 255, -1, -1},
        {"377O", 0, 255, -1, -1},
        {"11111111B", 0, 255, -1, -1},
        {"12AH", 0, 0x12A, -1, -1},
        {"18O", 3, 0, -1, -1},
        {"102B", 3, 0, -1, -1},
        {"12A", 3, 0, -1, -1},
        // Strings as numbers.
        {"'AB'", 0, 0x4142, kNumber, 0},
        {"'A'", 0, 0x41, -1, -1},
        {"''", 8, 0, -1, -1},
        {"'ABC'", 8, 0, -1, -1},
        {"'AB", 9, 0, -1, -1},
        {"\"\xB0\xA1\"", 0, 0xB0A1, -1, -1},
        // Relocation rules.
        {"LABEL2+2", 0, 3, kNumber, 1},
        {"LABEL2-2", 0, -1, kNumber, 1},
        {"LABEL2-LABEL1", 0, 1, kNumber, 0},
        {"LABEL1 < LABEL2", 0, 1, kNumber, 0},
        {"FAR-LABEL1", 22, 0, -1, -1},
        {"LABEL1*2", 21, 0, -1, -1},
        {"LABEL1 AND 1", 21, 0, -1, -1},
        {"5-LABEL1", 21, 0, -1, -1},
        {"EXT+1", 0, 1, kNumber, 1},
        {"EXT-EXT", 22, 0, -1, -1},
        {"CODESEG-CODESEG", 22, 0, -1, -1},
        {"LABEL1+LABEL2", 22, 0, -1, -1},
        // Arithmetic: 32-bit signed, left to right within a class.
        {"3 > 2", 0, 1, kNumber, 0},
        {"2 > 3", 0, 0, -1, -1},
        {"-1 < 0", 0, 1, -1, -1},
        {"7 MOD 0", 6, 0, -1, -1},
        {"7 / 0", 6, 0, -1, -1},
        {"-7 / 2", 0, -3, -1, -1},
        {"-7 MOD 2", 0, -1, -1, -1},
        {"-8 SHR 1", 0, -4, -1, -1},
        {"1 SHL 33", 0, 2, -1, -1},
        {"1 + 2 * 3", 0, 7, -1, -1},
        {"(1 + 2) * 3", 0, 9, -1, -1},
        {"10 - 2 - 3", 0, 5, -1, -1},
        {"100 / 10 / 5", 0, 2, -1, -1},
        {"2 EQ 2 EQ 2", 0, 0, -1, -1},
        {"1 OR 2 XOR 3", 0, 1, -1, -1},
        {"0FFFFH * 10000H", 0, -65536, -1, -1},
        {"NOT 0", 0, -1, -1, -1},
        {"~1", 0, -2, -1, -1},
        {"1 <> 2", 0, 1, -1, -1},
        {"1 != 1", 0, 0, -1, -1},
        {"3 == 3", 0, 1, -1, -1},
        {"2 >= 3", 0, 0, -1, -1},
        {"6 | 1", 0, 7, -1, -1},
        {"ABSV OR 1", 0, 0x11, kNumber, 0},
        // Unary operators.
        {"HIGH 1234H", 0, 0x12, kNumber, 0},
        {"LOW 1234H", 0, 0x34, kNumber, 0},
        {"HIGH -1", 0, -1, -1, -1},
        {"+LABEL1", 0, 0, kCode, 1},
        {"LABEL1+0", 0, 0, kNumber, 1},
        {"NOT LABEL1", 22, 0, -1, -1},
        {"-LABEL1", 22, 0, -1, -1},
        {"HIGH LABEL2", 0, 1, kNumber, 1},
        // Bit selector.
        {"20H.3", 0, 3, kBit, 0},
        {"2FH.7", 0, 0x7F, kBit, 0},
        {"0D0H.7", 0, 0xD7, kBit, 0},
        {"30H.0", 33, 0, -1, -1},
        {"20H.8", 14, 0, -1, -1},
        {"ACC.7", 0, 0xE7, kBit, 0},
        {"LABEL1.1", 33, 0, -1, -1},
        // Names.
        {"MY$VAR", 0, 7, kNumber, 0},
        {"MYVAR", 0, 7, -1, -1},
        {"my$var", 0, 7, -1, -1},
        {"\xB1\xEA\xBA\xC5", 0, 5, -1, -1},
        {"\xB1\xEA\xBA\xC5\x80", 2, 0, -1, -1},
        {"NOWHERE", 7, 0, -1, -1},
        {"$", 0, 1, kCode, 1},
        // Syntax.
        {"(1", 5, 0, -1, -1},
        {"1 +", 1, 0, -1, -1},
        {"#", 1, 0, -1, -1},
        {"A + 1", 32, 0, -1, -1},
        {"1 2", 1, 0, -1, -1},
        {"`", 2, 0, -1, -1},
    };
    for (const auto& c : cases) {
        AsmToken v;
        int rc = e.eval(c.text, v);
        EXPECT_EQ(rc, c.error) << c.text;
        if (rc || c.error) continue;
        EXPECT_EQ(v.value, c.value) << c.text;
        if (c.type >= 0) {
            EXPECT_EQ(v.type, c.type) << c.text;
        }
        if (c.relocatable >= 0) {
            EXPECT_EQ(v.relocatable(), c.relocatable == 1) << c.text;
        }
    }
    // The table expects value 1 for HIGH LABEL2, not the high byte 0: a relocatable address is not
    // final, so the value is kept whole and the operator is noted in `fixup`.
    AsmToken high;
    ASSERT_EQ(e.eval("HIGH LABEL2", high), 0);
    EXPECT_EQ(high.fixup, kPendHigh);
}

TEST(Expression, SymbolDefinitionsRefuseExternalsInRelocatableExpressions) {
    Evaluator e;
    setUp(e);
    AsmToken v;
    // The same expression gives 1 without error in the default context. Here a symbol may take its
    // value from a segment address plus a constant, but not from an external or from a HIGH still
    // pending.
    EXPECT_EQ(e.eval("EXT+1", v, kCtxSymbolDef), 22);
    EXPECT_EQ(e.eval("+EXT", v, kCtxSymbolDef), 22);
    EXPECT_EQ(e.eval("HIGH LABEL1", v, kCtxSymbolDef), 22);
    EXPECT_EQ(e.eval("LABEL1+1", v, kCtxSymbolDef), 0);
    EXPECT_EQ(e.eval("NOWHERE", v, kCtxSymbolDef), 23); // pass 1: not yet defined
}

TEST(Expression, LongAndForeignNames) {
    Evaluator e;
    // 255 bytes is the longest name accepted whole, and longestName() must report it.
    std::string n255(255, 'N');
    e.line(n255 + " EQU 3");
    EXPECT_TRUE(e.lastErrors.empty());
    AsmToken v;
    EXPECT_EQ(e.eval(n255, v), 0);
    EXPECT_EQ(v.value, 3);
    EXPECT_EQ(e.longestName(), 255);
    // 300 characters are two tokens: the name and a stray word after it.
    e.line(std::string(300, 'M') + " EQU 1");
    EXPECT_EQ(e.lastErrors, std::vector<int>{1});
    // A two-byte character is never cut at the 255-byte limit.
    std::string odd = "X" + std::string(127 * 2, '\xB0');
    e.line(odd + "\xB0\xA1 EQU 9");
    // X and 127 pairs already fill 255 bytes, so the pair added to them does not fit. The test
    // asks for some error, not a certain number.
    EXPECT_FALSE(e.lastErrors.empty());
    // A byte from 81H up with no second byte of a character after it is a
    // character of its own: the blank or comma after it still ends the name.
    e.line("Y\xB0 EQU 4");
    EXPECT_TRUE(e.lastErrors.empty());
    EXPECT_EQ(e.eval("Y\xB0", v), 0);
    EXPECT_EQ(v.value, 4);
    EXPECT_EQ(e.eval("Y\xB0,1", v), 1); // the comma ends the expression
}

TEST(Expression, BankAliasesFollowUsing) {
    Evaluator e;
    e.line("NOP");
    AsmToken v;
    // Without a USING no bank is known, so AR3 has no address.
    EXPECT_EQ(e.eval("AR3", v), 39);
    e.line("USING 2");
    ASSERT_EQ(e.eval("AR3", v), 0);
    // Bank 2 starts at 2 * 8 = 10H, and register 3 lies at 13H. Banks run from 0 to 3, which is
    // why USING 4 below is refused.
    EXPECT_EQ(v.value, 0x13);
    EXPECT_EQ(v.type, kData);
    e.line("USING 4");
    EXPECT_EQ(e.lastErrors, std::vector<int>{34});
}

// The symbol table's order is byte order of the whole name: names alike in
// their first eight bytes, prefixes of one another, and GBK names (bytes from
// 0x81 up) after every ASCII one.
TEST(Expression, SymbolsSortInByteOrder) {
    Evaluator e;
    // Byte order puts "?" (3FH) before the letters and "_" (5FH) after "Z" (5AH), and a prefix
    // before the longer name.
    const char* names[] = {"LONGNAME_B",
                           "LONGNAME_A",
                           "LONGNAME",
                           "LONGNAM",
                           "LONGNAME_AA",
                           "Z",
                           "?AUX",
                           "_U",
                           "A1",
                           "A",
                           "\xB1\xEA\xBA\xC5",
                           "\xB1\xEA",
                           "ABCDEFGHIJKLMNOP2",
                           "ABCDEFGHIJKLMNOP1",
                           "ABCDEFGHIJKLMNO"};
    for (const char* n : names)
        e.line(std::string(n) + " EQU 1");
    std::vector<std::string> want;
    // The expected list is taken from the table itself, so it covers whatever symbols it holds
    // besides the names above. std::string compares bytes as unsigned, which places those from 81H
    // up last.
    for (size_t i = 0; i < e.symbolCount(); ++i)
        want.push_back(e.symbol(int(i)).name);
    std::sort(want.begin(), want.end());
    // With duplicates dropped here, sortedSymbols() has to yield each name just once.
    want.erase(std::unique(want.begin(), want.end()), want.end());
    std::vector<std::string> got;
    for (int idx : e.sortedSymbols())
        got.push_back(e.symbol(idx).name);
    EXPECT_EQ(got, want);
}
