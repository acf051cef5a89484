#include "shared/ValueConverters.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/Gbk.h"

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
    if (text.empty()) return 0;
    std::int32_t n = 0;
    if (!StringtoLong(text, n)) return 0;
    out = n != 0 ? 1 : 0;
    return 1;
}

int StringtoLong(const std::string& text, std::int32_t& out) {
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

namespace {

bool IsDigitOf(char c, int radix) {
    switch (radix) {
    case 2:
        return c == '0' || c == '1';
    case 8:
        return c >= '0' && c <= '7';
    case 10:
        return c >= '0' && c <= '9';
    default:
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    }
}

} // namespace

int IsConstantData(std::string& text, std::uint32_t& value, unsigned char defaultRadix) {
    if (text.empty()) return 1;
    std::string t = kiv::GbkUpperAscii(text);
    const bool negative = t[0] == '-';
    const std::size_t start = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (t.size() > 2 && t.compare(0, 2, "0X") == 0) t = t.substr(2) + "H";

    int radix;
    std::size_t end = t.size(); // digits are [start, end)
    switch (t.back()) {
    case 'B':
        radix = 2;
        --end;
        break;
    case 'D':
        radix = 10;
        --end;
        break;
    case 'H':
        radix = 16;
        --end;
        break;
    case 'O':
        radix = 8;
        --end;
        break;
    default:
        radix = defaultRadix == KIV_RADIX_BIN   ? 2
                : defaultRadix == KIV_RADIX_HEX ? 16
                : defaultRadix == KIV_RADIX_OCT ? 8
                                                : 10;
    }
    if (end <= start) return 0;

    bool point = false;
    for (std::size_t i = start; i < end; ++i) {
        const char c = t[i];
        if (radix == 10 && c == '.' && !point) {
            point = true;
            continue;
        }
        if (!IsDigitOf(c, radix)) return 0;
    }

    std::uint32_t result = 0;
    if (radix == 2) {
        // The sign does not apply to binary literals.
        for (std::size_t i = start; i < end; ++i)
            result = result * 2 + static_cast<std::uint32_t>(t[i] - '0');
    } else {
        // The sign goes to the scan, as a C scanf would take it.
        const std::string number = t.substr(0, end);
        errno = 0;
        char* stop = nullptr;
        if (point) {
            if (number.size() - start == 1) return 0; // a lone "."
            const float f = std::strtof(number.c_str(), &stop);
            std::memcpy(&result, &f, sizeof result);
        } else {
            const unsigned long long magnitude = std::strtoull(number.c_str() + start, &stop, radix);
            result = static_cast<std::uint32_t>(magnitude);
            if (negative) result = 0u - result;
        }
        if (!stop || *stop != 0) return 0;
    }
    value = result;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0X%04X", result & 0xFFFFu);
    text = buf;
    return 1;
}
