/*
 * Converts between stored text and booleans or 32-bit numbers. StringtoBool() falls back on
 * StringtoLong(), which relies on IsConstantData() to scan the literal under the rules from
 * ConstantDataRules(). Numbers travel as a 32-bit pattern, and outputs are changed only on
 * success.
 */
#include "shared/ValueConverters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/Gbk.h"
#include "platform/core/RadixNumber.h"

int StringtoBool(const std::string& text, int& out) {
    const std::string upper = kiv::GbkUpperAscii(text);
    if (upper == "T" || upper == "TRUE") {
        out = 1;
        return 1;
    }
    if (upper == "F" || upper == "FALSE") {
        out = 0;
        return 1;
    }
    // StringtoLong() would accept empty text and leave n at 0, making it read as false.
    if (text.empty()) return 0;
    std::int32_t n = 0;
    if (!StringtoLong(text, n)) return 0;
    out = n != 0 ? 1 : 0;
    return 1;
}

int StringtoLong(const std::string& text, std::int32_t& out) {
    // IsConstantData() rewrites its text, so it gets a copy. Presetting v from out means that
    // empty text succeeds with out unchanged.
    std::string copy = text;
    std::uint32_t v = static_cast<std::uint32_t>(out);
    if (!IsConstantData(copy, v, KIV_RADIX_DEC)) return 0;
    out = static_cast<std::int32_t>(v);
    return 1;
}

int StringtoRealString(const std::string& text, std::string& out) {
    out = text;
    return 1;
}

std::string BooltoString(int value) {
    return value ? "TRUE" : "FALSE";
}

std::string LongtoString(std::int32_t value, unsigned char radix) {
    char buf[40];
    const auto u = static_cast<std::uint32_t>(value);
    switch (radix) {
    case KIV_RADIX_BIN:
        // Writes the low four bits only: 10 gives "1010B".
        std::snprintf(buf, sizeof buf, "%u%u%u%uB", (u >> 3) & 1, (u >> 2) & 1, (u >> 1) & 1, u & 1);
        break;
    case KIV_RADIX_HEX:
        std::snprintf(buf, sizeof buf, "0X%X", u);
        break;
    case KIV_RADIX_OCT:
        std::snprintf(buf, sizeof buf, "%oO", u);
        break;
    default:
        std::snprintf(buf, sizeof buf, "%d", value);
        break;
    }
    return buf;
}

std::string RealStringtoString(const std::string& text) {
    return "\"" + text + "\"";
}

kiv::RadixRules ConstantDataRules(unsigned char defaultRadix) {
    kiv::RadixRules rules;
    rules.defaultRadix = defaultRadix == KIV_RADIX_BIN   ? 2
                         : defaultRadix == KIV_RADIX_HEX ? 16
                         : defaultRadix == KIV_RADIX_OCT ? 8
                                                         : 10;
    rules.sign = true;
    rules.decimalPoint = true;
    return rules;
}

// On success value receives all 32 bits, while text is rewritten with the low 16: "70000" is
// 11170H and becomes "0X1170". Empty text is accepted with both left as they are.
int IsConstantData(std::string& text, std::uint32_t& value, unsigned char defaultRadix) {
    if (text.empty()) return 1;
    const std::string t = kiv::GbkUpperAscii(text);
    const kiv::RadixNumber n = kiv::ScanRadixNumber(t, ConstantDataRules(defaultRadix));
    if (!n.ok || n.digits() == 0) return 0;

    std::uint32_t result = 0;
    if (n.radix == 2) {
        // The sign does not apply to binary literals.
        result = n.low32;
    } else if (n.point) {
        if (n.digits() == 1) return 0; // a lone "."
        // The sign goes to the scan, as a C scanf would take it.
        const std::string number = t.substr(0, n.digitsEnd);
        char* stop = nullptr;
        const float f = std::strtof(number.c_str(), &stop);
        if (!stop || *stop != 0) return 0;
        // Keeps the float's bit pattern instead of converting it to an integer: "1.5" gives
        // 3FC00000H.
        std::memcpy(&result, &f, sizeof result);
    } else {
        // A C scan of the digits: a number past 64 bits reads as the largest.
        result = static_cast<std::uint32_t>(n.value);
        // Unsigned subtraction wraps around, so "-1" gives FFFFFFFFH, which StringtoLong() turns
        // back into -1.
        if (n.negative) result = 0u - result;
    }
    value = result;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0X%04X", result & 0xFFFFu);
    text = buf;
    return 1;
}
