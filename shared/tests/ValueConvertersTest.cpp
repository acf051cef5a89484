/*
 * Checks the free functions that turn literals into numbers and booleans, and numbers back into
 * text. Most tests are tables of input and expected output run through one loop, with the input
 * printed on failure. The output parameters start from marker values, which shows that a rejected
 * text leaves them untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/ValueConverters.h"

namespace {

TEST(ValueConverters, IsConstantDataLiterals) {
    // The suffix wins over the radix argument: "12" with radix 2 is hexadecimal 18, "12D" is
    // decimal 12 and "1B" is binary 1, not 27. The normalised text shows only the low 16 bits, so
    // 0x10000 becomes "0X0000" while the value keeps all 32. "1.5" yields the bit pattern of a
    // single-precision float.
    struct Case {
        const char* text;
        unsigned char radix;
        int ok;
        std::uint32_t value;
        const char* normalised;
    } cases[] = {
        {"0x1f", 1, 1, 31, "0X001F"},
        {"12", 2, 1, 18, "0X0012"},
        {"12D", 2, 1, 12, "0X000C"},
        {"1B", 2, 1, 1, "0X0001"},
        {"10100B", 1, 1, 20, "0X0014"},
        {"255", 1, 1, 255, "0X00FF"},
        {"17o", 1, 1, 15, "0X000F"},
        {"0FFFFH", 1, 1, 0xFFFF, "0XFFFF"},
        {"-3", 1, 1, 0xFFFFFFFDu, "0XFFFD"},
        {"-10H", 1, 1, 0xFFFFFFF0u, "0XFFF0"},
        {"+7", 1, 1, 7, "0X0007"},
        {"101", 0, 1, 5, "0X0005"},
        // Binary digits accumulate for any length, and a sign is ignored there.
        {"111111111B", 1, 1, 0x1FF, "0X01FF"},
        {"10000000000000000B", 1, 1, 0x10000, "0X0000"},
        {"-101B", 1, 1, 5, "0X0005"},
        {"1.5", 1, 1, 0x3FC00000u, "0X0000"},
        {"19O", 1, 0, 0, nullptr},
        {"1G", 2, 0, 0, nullptr},
        {"1.2.3", 1, 0, 0, nullptr},
        {"H", 1, 0, 0, nullptr},
        {"-", 1, 0, 0, nullptr},
        {"0X", 1, 0, 0, nullptr},
        {"12 ", 1, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A copy is needed because IsConstantData rewrites its text argument in the normalised
        // form.
        std::string text = c.text;
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(IsConstantData(text, value, c.radix), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(text, c.normalised) << c.text;
        } else {
            EXPECT_EQ(value, 0xDEADBEEF) << c.text;
        }
    }
    std::string empty;
    std::uint32_t value = 42;
    // Empty text counts as accepted, yet neither the value nor the text changes.
    EXPECT_EQ(IsConstantData(empty, value, 1), 1);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(empty, "");
}

// The whole length counts: a literal longer than 255 characters is judged
// by all of it, not by its length modulo 256.
TEST(ValueConverters, LongLiteralsAreReadWhole) {
    // 301 characters, which is 45 modulo 256: reading only that many would see zeros and give 0
    // instead of 1.
    std::string longBinary = std::string(299, '0') + "1B";
    std::uint32_t value = 0;
    EXPECT_EQ(IsConstantData(longBinary, value, 1), 1);
    EXPECT_EQ(value, 1u);
    // 257 characters, which is 1 modulo 256: reading only one would accept "1" and miss the final
    // Z.
    std::string longBad = std::string(256, '1') + "Z";
    EXPECT_EQ(IsConstantData(longBad, value, 1), 0);
}

TEST(ValueConverters, LongtoStringRadixes) {
    // Radix 0 prints exactly the low four bits, so 26 (11010) gives "1010B" just as 10 does, and 5
    // is padded to "0101B". The unlisted radix 9 prints as decimal.
    struct {
        std::int32_t value;
        unsigned char radix;
        const char* text;
    } cases[] = {{10, 0, "1010B"}, {26, 0, "1010B"}, {5, 0, "0101B"}, {255, 2, "0XFF"},
                 {8, 3, "10O"},    {-3, 1, "-3"},    {7, 9, "7"},     {-1, 2, "0XFFFFFFFF"}};
    for (const auto& c : cases)
        EXPECT_EQ(LongtoString(c.value, c.radix), c.text) << c.value << "/" << int(c.radix);
}

TEST(ValueConverters, BoolAndLongTexts) {
    struct {
        const char* text;
        int ok, value;
    } bools[] = {{"t", 1, 1}, {"false", 1, 0}, {"TRUE", 1, 1}, {"F", 1, 0},   {"2", 1, 1},
                 {"0", 1, 0}, {"yes", 0, -1},  {"", 0, -1},    {"0x10", 1, 1}};
    for (const auto& c : bools) {
        int out = -1;
        EXPECT_EQ(StringtoBool(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    std::int32_t n = 5;
    EXPECT_EQ(StringtoLong("-12", n), 1);
    EXPECT_EQ(n, -12);
    // A failed conversion leaves n at the -12 of the call before.
    EXPECT_EQ(StringtoLong("abc", n), 0);
    EXPECT_EQ(n, -12);
    EXPECT_EQ(BooltoString(3), "TRUE");
    EXPECT_EQ(RealStringtoString("a b"), "\"a b\"");
}

} // namespace
