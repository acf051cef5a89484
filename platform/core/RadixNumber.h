#pragma once
// Number literals in the 8051 style: digits with a radix suffix ("0AAH",
// "101B", "17O", "10D"), or a "0X" prefix. Every reader of such numbers scans
// them here; the readers differ only in the rules below and in what they make
// of a value too wide for them.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kiv {

struct RadixRules {
    enum class Prefix {
        None,    // no prefix
        ZeroX,   // "0X" then at least one more character
        SecondX, // any first character, then "X" (a lone "0X" is 0)
    };
    int defaultRadix = 10;              // 2, 8, 10 or 16, for digits without a suffix
    Prefix prefix = Prefix::ZeroX;      // a prefix wins over a suffix
    std::string_view suffixes = "BDHO"; // the suffix letters taken
    bool sign = false;                  // a leading '+' or '-' (after the prefix test)
    bool leadingDigit = false;          // the text must start with 0-9
    bool decimalPoint = false;          // one '.' among decimal digits
};

struct RadixNumber {
    bool ok = false; // the text is a number by the rules (it may have no digits)
    int radix = 10;
    bool negative = false;       // a '-' sign
    bool point = false;          // a decimal point among the digits
    std::size_t digitsBegin = 0; // the digits (and point) are text[digitsBegin, digitsEnd)
    std::size_t digitsEnd = 0;
    std::uint64_t value = 0; // the digits' value, at most UINT64_MAX (not set with a point)
    std::uint32_t low32 = 0; // the digits' value modulo 2^32 (not set with a point)
    std::size_t digits() const { return digitsEnd - digitsBegin; }
};

// Scans the whole text, which is in capitals (only 0-9 and A-F are digits,
// only capital suffix letters count). The sign is not applied to the value.
RadixNumber ScanRadixNumber(std::string_view text, const RadixRules& rules);

} // namespace kiv
