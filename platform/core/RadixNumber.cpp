/*
 * Settles the sign, prefix, suffix and radix of a text first and then adds up its digits in one
 * pass, with two helpers that translate single characters.
 */
#include "platform/core/RadixNumber.h"

#include <limits>

namespace kiv {

namespace {

int DigitOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 exceeds every radix, so the test against the radix refuses other characters too.
    return 99;
}

int SuffixRadix(char c) {
    switch (c) {
    case 'B':
        return 2;
    case 'D':
        return 10;
    case 'H':
        return 16;
    case 'O':
        return 8;
    default:
        return 0;
    }
}

} // namespace

RadixNumber ScanRadixNumber(std::string_view text, const RadixRules& rules) {
    RadixNumber n;
    if (text.empty()) return n;
    if (rules.leadingDigit && (text[0] < '0' || text[0] > '9')) return n;
    std::size_t begin = 0, end = text.size();
    const bool prefixed =
        (rules.prefix == RadixRules::Prefix::ZeroX && text.size() > 2 && text[0] == '0' && text[1] == 'X') ||
        (rules.prefix == RadixRules::Prefix::SecondX && text.size() >= 2 && text[1] == 'X');
    if (prefixed) {
        // Sign and suffix are not looked at here: "0X1B" is 27, its B being a digit.
        n.radix = 16;
        begin = 2;
    } else {
        if (rules.sign && (text[0] == '+' || text[0] == '-')) {
            n.negative = text[0] == '-';
            begin = 1;
        }
        // A suffix letter wins over a digit even when the default radix is 16: "0AB" is taken as
        // binary "0A" and refused at the A, unless rules.suffixes leaves out B.
        const int suffix = SuffixRadix(text.back());
        if (suffix && rules.suffixes.find(text.back()) != std::string_view::npos) {
            n.radix = suffix;
            --end;
        } else {
            n.radix = rules.defaultRadix;
        }
        if (end < begin) end = begin;
    }
    n.digitsBegin = begin;
    n.digitsEnd = end;

    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const auto radix = static_cast<std::uint64_t>(n.radix);
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c == '.' && rules.decimalPoint && n.radix == 10 && !n.point) {
            n.point = true;
            continue;
        }
        const int d = DigitOf(c);
        if (d >= n.radix) return n;
        n.low32 = n.low32 * static_cast<std::uint32_t>(n.radix) + static_cast<std::uint32_t>(d);
        // The test is rearranged so that it cannot overflow itself; once at the maximum, value
        // stays there, while low32 simply wraps.
        n.value = n.value > (kMax - static_cast<std::uint64_t>(d)) / radix ? kMax : n.value * radix + d;
    }
    n.ok = true;
    return n;
}

} // namespace kiv
