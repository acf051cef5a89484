#include "platform/core/RadixNumber.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using kiv::RadixNumber;
using kiv::RadixRules;

namespace {

// The rule sets the readers of numbers use.
RadixRules Plain() { // project import
    return RadixRules{};
}
RadixRules Constant() { // watch, option and dialog fields
    RadixRules r;
    r.sign = true;
    r.decimalPoint = true;
    return r;
}
RadixRules Address() { // driver address fields and breakpoint values
    RadixRules r;
    r.prefix = RadixRules::Prefix::SecondX;
    r.suffixes = "BDH";
    return r;
}
RadixRules LenientHex() {
    RadixRules r;
    r.defaultRadix = 16;
    r.prefix = RadixRules::Prefix::None;
    r.suffixes = "H";
    return r;
}
RadixRules Linker() {
    RadixRules r;
    r.prefix = RadixRules::Prefix::None;
    r.leadingDigit = true;
    return r;
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

} // namespace

TEST(RadixNumber, SuffixPrefixAndTheRulesOfEachReader) {
    struct Case {
        const char* text;
        RadixRules (*rules)();
        bool ok;
        int radix;
        std::uint64_t value;
        std::size_t digits;
    } cases[] = {
        {"0AAH", Plain, true, 16, 0xAA, 3},
        {"101B", Plain, true, 2, 5, 3},
        {"17O", Plain, true, 8, 15, 2},
        {"10D", Plain, true, 10, 10, 2},
        {"1BH", Plain, true, 16, 0x1B, 2},
        {"12B", Plain, false, 2, 1, 2},     // the suffix is read first: 2 is no binary digit
        {"0X1B", Plain, true, 16, 0x1B, 2}, // a prefix wins over a suffix
        {"0X12H", Plain, false, 16, 0x12, 3},
        {"0X", Plain, false, 10, 0, 2},  // too short for a prefix
        {"0X", Address, true, 16, 0, 0}, // a lone prefix is zero
        {"5X10", Address, true, 16, 0x10, 2},
        {"5X10", Plain, false, 10, 5, 4},
        {"17O", Address, false, 10, 1, 3}, // no octal suffix there
        {"0B", LenientHex, true, 16, 0x0B, 2},
        {"10H", LenientHex, true, 16, 0x10, 2},
        {"-10H", Constant, true, 16, 0x10, 2},
        {"-10H", Plain, false, 16, 0, 3},
        {"+0X10", Constant, false, 10, 0, 4}, // a prefix only at the start
        {"1.5", Constant, true, 10, 15, 3},
        {"1.5", Plain, false, 10, 1, 3},
        {"1.5H", Constant, false, 16, 1, 3}, // a point only among decimal digits
        {"ABH", Plain, true, 16, 0xAB, 2},
        {"ABH", Linker, false, 10, 0, 0},
        {"0ABH", Linker, true, 16, 0xAB, 3},
        {"0X10", Linker, false, 10, 0, 4},
        {"0ah", Plain, false, 10, 0, 3}, // capitals only
        {"H", Plain, true, 16, 0, 0},    // no digits: the reader decides
        {"", Plain, false, 10, 0, 0},
        {"100000000H", Plain, true, 16, 0x100000000u, 9},
        {"100000000000000000H", Plain, true, 16, kMax, 18}, // past 64 bits: the largest
    };
    for (const Case& c : cases) {
        const RadixRules rules = c.rules();
        const RadixNumber n = kiv::ScanRadixNumber(c.text, rules);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(n.ok, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(n.radix, c.radix);
        if (!n.point) {
            EXPECT_EQ(n.value, c.value);
        }
        EXPECT_EQ(n.low32, static_cast<std::uint32_t>(c.value == kMax ? 0 : c.value));
        EXPECT_EQ(n.digits(), c.digits);
    }
    const RadixNumber negative = kiv::ScanRadixNumber("-10H", Constant());
    EXPECT_TRUE(negative.negative);
    EXPECT_EQ(negative.digitsBegin, 1u);
    EXPECT_TRUE(kiv::ScanRadixNumber("1.5", Constant()).point);
}
