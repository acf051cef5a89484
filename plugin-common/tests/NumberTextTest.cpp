/*
 * Pins down the text and number helpers with tables of inputs and exact results: number parsing
 * and formatting, padding, comma fields, bit access and word checks. Several helpers come in
 * strict and lenient forms, and the cases show where they part. Output variables start at odd
 * values where a test must tell a written result from an untouched one.
 */
#include "platform/core/Keywords.h"
#include "plugin-common/ModuleDefine.h"
#include "plugin-common/ModuleFunction.h"

#include <gtest/gtest.h>

using namespace kiv::plugin;

TEST(StrToValue, AcceptsEverySyntax) {
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    // The last letter picks the base before the digits are read: "1BH" is hexadecimal 1B, while
    // "101B" is binary 5. A bare "0x" counts as 0, and "100000000H" keeps only its low 32 bits,
    // which are 0.
    const Case cases[] = {
        {"0x1f", 31},
        {"1FH", 31},
        {"0FFH", 255},
        {"101B", 5},
        {"10D", 10},
        {"10", 10},
        {"0x", 0},
        {"  7  ", 7},
        {"100000000H", 0},
        {"1BH", 0x1B},
        {"0XFFFFFFFF", 0xFFFFFFFFu},
        {"2147483647", 2147483647u},
        {"\t12\r\n", 12},
    };
    for (const Case& c : cases) {
        // Starting from 12345 shows that the cases expecting 0 really store it.
        std::uint32_t v = 12345;
        EXPECT_TRUE(StrToValue(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(StrToValue, RejectsBadNumbers) {
    // A hexadecimal number with H must begin with a decimal digit, so "FFH" fails where "0FFH"
    // passes. Digits must suit the suffix, which rules out "12B" and "1FD". Plain decimal stops at
    // 2147483647, although the 0x form reaches 0xFFFFFFFF.
    for (const char* text : {"FFH", "12B", "0x1G", "   ", "", "2147483648", "-1", "1.5", "1FD", "H"}) {
        std::uint32_t v = 0;
        EXPECT_FALSE(StrToValue(text, v)) << text;
    }
}

TEST(HexStrToInt, LenientHex) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Unlike StrToValue this one has no failure result: unreadable text gives 0, and "FFH" is
    // accepted. "0x10" gives 0 because x is no hexadecimal digit. Overflow keeps the low 32 bits,
    // so "100000001" becomes 1 and "FFFFFFFF" becomes -1.
    const Case cases[] = {{"ff", 255}, {"FFH", 255}, {" 1234h ", 0x1234}, {"0x10", 0},     {"G", 0},
                          {"", 0},     {"H", 0},     {"FFFFFFFF", -1},    {"100000001", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(HexStrToInt(c.text), c.value) << c.text;
}

TEST(IsIntegerText, SignedDecimalIn32Bits) {
    EXPECT_TRUE(IsIntegerText(" -2147483648 "));
    EXPECT_TRUE(IsIntegerText("+5"));
    EXPECT_FALSE(IsIntegerText("2147483648"));
    EXPECT_FALSE(IsIntegerText("-"));
    EXPECT_FALSE(IsIntegerText("12a"));
}

TEST(ValueToText, ModesAndStyles) {
    struct Case {
        std::int32_t value;
        int mode, style, digits;
        const char* text;
    };
    // Mode 0 is decimal and mode 1 hexadecimal; style 0 adds H, 1 adds 0x and 2 adds nothing. The
    // digit count is a minimum, so 0x12345 at two digits stays whole. Style H puts a 0 before a
    // leading letter, giving "0FFH" but "1234H". An unknown mode or style gives an empty string.
    const Case cases[] = {
        {255, 1, 0, 2, "0FFH"},      {4660, 1, 0, 4, "1234H"}, {255, 1, 1, 4, "0x00FF"},
        {255, 1, 2, 2, "FF"},        {-1, 0, 7, 9, "-1"},      {0x12345, 1, 2, 2, "12345"},
        {-1, 1, 1, 2, "0xFFFFFFFF"}, {0, 1, 0, 0, "0H"},       {255, 2, 0, 2, ""},
        {255, 1, 3, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueToText(c.value, c.mode, c.style, c.digits), c.text) << c.value << "/" << c.mode;
    EXPECT_EQ(IntToHexText(0xABC, 0, 4), "0ABCH");
}

TEST(FormatRunTime, PicksTheUnit) {
    // The unit changes just above each limit: 1000 is still uS and 1001 is mS. The second argument
    // counts quarters and appears in uS only; 9 shows as .75, so it is capped at 3 and not taken
    // modulo 4.
    EXPECT_EQ(FormatRunTime(1000, 1), "1000.25uS");
    EXPECT_EQ(FormatRunTime(1001, 3), "1.001mS");
    EXPECT_EQ(FormatRunTime(1000000, 0), "1000.000mS");
    EXPECT_EQ(FormatRunTime(1000001, 0), "1.000001S");
    EXPECT_EQ(FormatRunTime(0, 2), "0.50uS");
    EXPECT_EQ(FormatRunTime(5, 9), "5.75uS");
}

TEST(Padding, CutsAndFills) {
    // Blanks around the text are trimmed before padding, so " ab " counts as two characters.
    EXPECT_EQ(PadStringRight('-', " ab ", 4), "ab--");
    EXPECT_EQ(PadStringLeft('0', "7", 3), "007");
    EXPECT_EQ(PadStringRight(' ', "abcdef", 4), "abcd");
    // Text that is too long loses its right end even when the padding goes on the left.
    EXPECT_EQ(PadStringLeft(' ', "abcdef", 4), "abcd");
    // Text that is blank after trimming comes back empty, without any fill.
    EXPECT_EQ(PadStringRight('-', "    ", 6), "");
    // "中文" in GBK is D6 D0 CE C4: a cut at 3 keeps the whole first character.
    EXPECT_EQ(PadStringRight('.', "\xD6\xD0\xCE\xC4", 3), "\xD6\xD0.");
}

TEST(CommaFields, FieldsValuesAndBreakPoints) {
    EXPECT_EQ(GetCommaField("T, 12, 0, 4096", 3), "4096");
    // An index past the end returns the last field, while a trailing comma makes a real, empty
    // field.
    EXPECT_EQ(GetCommaField("T, 12, 0, 4096", 7), "4096");
    EXPECT_EQ(GetCommaField("T, 12,", 2), "");
    EXPECT_EQ(GetCommaField("", 0), "");

    std::uint32_t v = 0;
    EXPECT_TRUE(GetCommaFieldValue("T, 0FFH", 1, v));
    EXPECT_EQ(v, 255u);
    EXPECT_FALSE(GetCommaFieldValue("T,,3", 1, v));

    std::uint8_t flag = 9;
    EXPECT_FALSE(StrToBoolean("true", flag));
    // StrToBoolean does not trim, and a failure leaves the flag at 9. GetCommaFieldBoolean accepts
    // " TRUE " because the field is trimmed first.
    EXPECT_FALSE(StrToBoolean(" T", flag));
    EXPECT_EQ(flag, 9);
    EXPECT_TRUE(StrToBoolean("FALSE", flag));
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(GetCommaFieldBoolean(" TRUE ,1", 0, flag));
    EXPECT_EQ(flag, 1);

    BreakPointValue r;
    r.enabled = 7;
    EXPECT_TRUE(ParseBreakPointValue("F, 1, 2, 3", r));
    EXPECT_EQ(r.enabled, 0);
    EXPECT_EQ(r.first, 1u);
    EXPECT_EQ(r.second, 2u);
    EXPECT_EQ(r.third, 3u);
    // Fields after the fourth are ignored, which lets an entry carry source text behind its
    // numbers.
    EXPECT_TRUE(ParseBreakPointValue("T,0,1234H,0x0F,extra", r));
    EXPECT_EQ(r.second, 0x1234u);
    EXPECT_FALSE(ParseBreakPointValue("X, 1, 2, 3", r));
    EXPECT_FALSE(ParseBreakPointValue("T", r));
}

TEST(Bits, LowByteOperations) {
    EXPECT_EQ(GetBit(0x80, 7), 1);
    EXPECT_EQ(GetBit(0x100, 0), 0);
    EXPECT_EQ(ToggleBit(0x80, 7), 0);
    EXPECT_EQ(ToggleBit(0, 3), 8);
    EXPECT_EQ(SetBit(0x1FF00, 0), 0x1FF01);
    EXPECT_EQ(ClearBit(0x1FFFF, 7), 0x1FF7F);

    const std::uint8_t raw[] = {0xAA, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF};
    // Reads are little-endian and need no alignment: bytes 78 56 34 12 at offset 1 give
    // 0x12345678. The word FE FF is sign-extended to -2.
    EXPECT_EQ(GetDWordAt(raw, 1), 0x12345678u);
    EXPECT_EQ(GetWordAt(raw, 5), -2);
}

TEST(Checks, WindowsWordsAndIdentifiers) {
    // The position is (left + right - width) / 2: (0 + 101 - 10) / 2 is 45, the half dropped.
    WindowPoint p = GetCentrePosition({0, 0, 101, 51}, 10, 10);
    EXPECT_EQ(p.x, 45);
    EXPECT_EQ(p.y, 20);
    p = GetCentrePosition({-10, -10, 0, 0}, 11, 11);
    EXPECT_EQ(p.x, -10); // -21 / 2 rounds toward zero
    EXPECT_EQ(GetPlatform(), 2);
    EXPECT_EQ(GetLptNumberText(0x378), "1");
    EXPECT_EQ(GetLptNumberText(0x278), "2");
    EXPECT_EQ(GetLptNumberText(0x3BC), "3");
    EXPECT_EQ(GetLptNumberText(0), "3");

    EXPECT_TRUE(IsAsmWord("CALL"));
    EXPECT_FALSE(IsAsmWord("call"));
    EXPECT_EQ(kiv::kAsmKeywords.back(), "XSEG");
    EXPECT_TRUE(IsCWord("sfr16"));
    EXPECT_TRUE(IsPreprocessorWord("pragma"));
    EXPECT_FALSE(IsPreprocessorWord("#pragma"));
    EXPECT_EQ(kLinkKinds[1], "USB");

    EXPECT_TRUE(IsAsmIdentifier("?C_START"));
    EXPECT_FALSE(IsCIdentifier("?C_START"));
    EXPECT_TRUE(IsCIdentifier(" main_1 "));
    EXPECT_FALSE(IsCIdentifier("1abc"));
    // Empty text passes as an identifier but not as a float, so a caller that needs a name has to
    // test for emptiness itself.
    EXPECT_TRUE(IsCIdentifier(""));
    EXPECT_TRUE(IsFloatText(" -1.5e3 "));
    EXPECT_FALSE(IsFloatText("0x10"));
    EXPECT_FALSE(IsFloatText("inf"));
    EXPECT_FALSE(IsFloatText(""));
}
