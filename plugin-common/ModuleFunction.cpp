/*
 * Parses, formats and pads the short texts that plug-ins exchange, along with some bit, byte and
 * position arithmetic. Most parsers trim first and then check the characters themselves, because
 * the C conversion functions accept more than the formats allow. The comma-field functions build
 * on each other: GetCommaField cuts out the text, the value and boolean forms convert it, and
 * ParseBreakPointValue chains those.
 */
#include "plugin-common/ModuleFunction.h"
#include "platform/core/Gbk.h"
#include "platform/core/RadixNumber.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kiv::plugin {

namespace {

// The cast matters where char is signed: GBK bytes from 0x80 up would be negative there and get
// trimmed as blanks.
bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Shared by both padding functions. With '0', "7" and width 3 it gives "007" or "700". The cut
// comes before the subtraction so that the padding length cannot wrap below zero.
std::string Pad(char fill, std::string_view text, int width, bool fillInFront) {
    std::string trimmed = Trim(text);
    if (trimmed.empty() || width <= 0) return {};
    std::size_t w = static_cast<std::size_t>(width);
    if (trimmed.size() > w) trimmed.resize(kiv::GbkFitLength(trimmed, w));
    std::string padding(w - trimmed.size(), fill);
    return fillInFront ? padding + trimmed : trimmed + padding;
}

} // namespace

// The mask keeps the shift within 0 to 7 in all the bit functions, so n = 8 addresses bit 0 again.
int GetBit(int value, int n) {
    return (value >> (n & 7)) & 1;
}

int ClearBit(int value, int n) {
    return value & ~(1 << (n & 7));
}

int SetBit(int value, int n) {
    return value | (1 << (n & 7));
}

int ToggleBit(int value, int n) {
    return GetBit(value, n) ? ClearBit(value, n) : SetBit(value, n);
}

// Builds the value byte by byte, so neither alignment nor the host's byte order matters: 78 56 34
// 12 gives 0x12345678. The caller must make sure that four bytes exist at offset.
std::uint32_t GetDWordAt(const void* buffer, std::size_t offset) {
    const auto* p = static_cast<const std::uint8_t*>(buffer) + offset;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// The result is signed: FF FF gives -1.
std::int16_t GetWordAt(const void* buffer, std::size_t offset) {
    const auto* p = static_cast<const std::uint8_t*>(buffer) + offset;
    return static_cast<std::int16_t>(std::uint16_t(p[0] | (p[1] << 8)));
}

std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsTrimmed(text[b]))
        ++b;
    while (e > b && IsTrimmed(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

// The sign bit carries over, so "FFFFFFFF" gives -1. A result of 0 can mean either zero or a
// failure.
std::int32_t HexStrToInt(std::string_view text) {
    kiv::RadixRules rules;
    rules.defaultRadix = 16;
    rules.prefix = kiv::RadixRules::Prefix::None;
    rules.suffixes = "H";
    const kiv::RadixNumber n = kiv::ScanRadixNumber(AsciiUpper(Trim(text)), rules);
    return n.ok ? static_cast<std::int32_t>(n.low32) : 0;
}

bool IsIntegerText(std::string_view text) {
    std::string s = Trim(text);
    if (s.empty()) return false;
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    // strtoll would stop quietly at a stray character, so the digits are checked first.
    for (std::size_t k = i; k < s.size(); ++k)
        if (!IsDecimalDigit(s[k])) return false;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise count
    // against this text.
    errno = 0;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    return errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
}

bool StrToValue(std::string_view text, std::uint32_t& value) {
    const std::string s = AsciiUpper(Trim(text));
    // Demands a leading digit, so "FFH" fails and has to be written "0FFH".
    if (s.empty() || !IsDecimalDigit(s[0])) return false;
    kiv::RadixRules rules;
    rules.prefix = kiv::RadixRules::Prefix::SecondX;
    rules.suffixes = "BDH";
    const kiv::RadixNumber n = kiv::ScanRadixNumber(s, rules);
    // The digits are taken without their suffix, so "12D" is checked as "12". The signed 32-bit
    // limit applies: 2147483647 passes, 2147483648 fails and leaves value alone.
    if (n.radix == 10) {
        // Decimal goes by IsIntegerText, which fails past 32 bits.
        const std::string rest = s.substr(n.digitsBegin, n.digits());
        if (!IsIntegerText(rest)) return false;
        value = static_cast<std::uint32_t>(std::strtol(rest.c_str(), nullptr, 10));
        return true;
    }
    // Hexadecimal and binary wrap at 32 bits; a failure leaves what was read.
    value = n.low32;
    return n.ok;
}

// For 255 with two digits, style 0 gives "0FFH", style 1 "0xFF" and style 2 "FF". digits is a
// minimum capped at 8; longer numbers are not cut.
std::string ValueToText(std::int32_t value, int mode, int style, int digits) {
    if (mode == 0) return std::to_string(value);
    if (mode != 1 || style < 0 || style > 2) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(value));
    std::string hex = buf;
    if (digits > 8) digits = 8;
    if (static_cast<int>(hex.size()) < digits)
        hex.insert(0, static_cast<std::size_t>(digits) - hex.size(), '0');
    switch (style) {
    case 0:
        // Added after the padding, so it can exceed the requested digits. With four digits 255 is
        // already "00FF" and needs none.
        if (HexDigit(hex[0]) >= 10) hex.insert(0, 1, '0');
        return hex + "H";
    case 1:
        return "0x" + hex;
    default:
        return hex;
    }
}

std::string IntToHexText(std::int32_t value, int style, int digits) {
    return ValueToText(value, 1, style, digits);
}

// The limits are exclusive: 1000 stays in microseconds and 1000000 prints as "1000.000mS". quarter
// counts only in the microsecond form, where anything outside 0 to 2 prints as 75.
std::string FormatRunTime(std::int32_t microseconds, int quarter) {
    char buf[64];
    if (microseconds > 1000000) {
        std::snprintf(buf, sizeof buf, "%0.6fS", microseconds / 1000000.0);
    } else if (microseconds > 1000) {
        std::snprintf(buf, sizeof buf, "%0.3fmS", microseconds / 1000.0);
    } else {
        static const char* const kQuarters[] = {"00", "25", "50", "75"};
        const char* q = (quarter >= 0 && quarter <= 2) ? kQuarters[quarter] : kQuarters[3];
        std::snprintf(buf, sizeof buf, "%d.%suS", static_cast<int>(microseconds), q);
    }
    return buf;
}

std::string PadStringRight(char fill, std::string_view text, int width) {
    return Pad(fill, text, width, false);
}

std::string PadStringLeft(char fill, std::string_view text, int width) {
    return Pad(fill, text, width, true);
}

// Splitting bytewise cannot cut a GBK character, since its second byte is never a comma. Empty
// fields count: in "a,,b" field 1 is "" and field 2 is "b".
std::string GetCommaField(std::string_view text, int index) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    if (index < 0) index = 0;
    // There is at least one field even for an empty text, so size() - 1 cannot wrap.
    std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(index), fields.size() - 1);
    return Trim(fields[i]);
}

bool GetCommaFieldValue(std::string_view text, int index, std::uint32_t& value) {
    std::string field = GetCommaField(text, index);
    return !field.empty() && StrToValue(field, value);
}

bool StrToBoolean(std::string_view text, std::uint8_t& flag) {
    if (text == "T" || text == "TRUE") {
        flag = 1;
        return true;
    }
    if (text == "F" || text == "FALSE") {
        flag = 0;
        return true;
    }
    return false;
}

bool GetCommaFieldBoolean(std::string_view text, int index, std::uint8_t& flag) {
    std::string field = GetCommaField(text, index);
    return !field.empty() && StrToBoolean(field, flag);
}

// Fields are stored as they parse, so a failure leaves the earlier ones changed. "T,2,0100H,3"
// gives 1, 2, 256 and 3.
bool ParseBreakPointValue(std::string_view text, BreakPointValue& record) {
    return GetCommaFieldBoolean(text, 0, record.enabled) && GetCommaFieldValue(text, 1, record.first) &&
           GetCommaFieldValue(text, 2, record.second) && GetCommaFieldValue(text, 3, record.third);
}

// Adding both edges keeps the offset of rect: edges 100 and 300 with width 100 give (400 - 100) /
// 2 = 150.
WindowPoint GetCentrePosition(const WindowRect& rect, int width, int height) {
    // C++ division rounds toward zero, as the rule asks.
    return {(rect.left + rect.right - width) / 2, (rect.top + rect.bottom - height) / 2};
}

int GetPlatform() {
    return 2;
}

std::string GetLptNumberText(int basePort) {
    if (basePort == 0x378) return "1";
    if (basePort == 0x278) return "2";
    return "3";
}

bool IsFloatText(std::string_view text) {
    std::string s = Trim(text);
    if (s.empty()) return false;
    // Keeps out "inf", "nan" and hexadecimal floats, which strtod would accept.
    for (char c : s)
        if (!IsDecimalDigit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return false;
    char* end = nullptr;
    errno = 0;
    std::strtod(s.c_str(), &end);
    // The end test rejects texts that are only partly a number, such as "1e" or "1-2"; errno
    // rejects those out of range, such as "1e999".
    return end == s.c_str() + s.size() && errno == 0;
}

// A digit may stand anywhere but first. An empty trimmed text passes, as there is no character to
// reject.
static bool IsIdentifier(std::string_view text, bool allowQuestionMark) {
    std::string s = Trim(text);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool ok =
            IsAsciiLetter(c) || c == '_' || (allowQuestionMark && c == '?') || (i > 0 && IsDecimalDigit(c));
        if (!ok) return false;
    }
    return true;
}

bool IsAsmIdentifier(std::string_view text) {
    return IsIdentifier(text, true);
}

bool IsCIdentifier(std::string_view text) {
    return IsIdentifier(text, false);
}

std::string GetFileVersionText(std::string_view) {
    return {};
}

} // namespace kiv::plugin
