#pragma once
// GBK text helpers. Text in memory and in files is GBK bytes: a byte
// 0x81-0xFE followed by a trail byte 0x40-0xFE (not 0x7F) is one two-byte
// character. Nothing here splits such a character, reads past the end of the
// view, or changes the case of anything but single-byte ASCII letters.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

inline bool IsGbkLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
inline bool IsGbkTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Length in bytes (1 or 2) of the character that starts at pos. A lead byte
// at the end of the text, or one not followed by a trail byte, counts as one
// byte. pos at or past the end gives 0.
std::size_t GbkCharLength(std::string_view text, std::size_t pos);

// True when pos starts a character (scanning from the start of text); the
// end of the text is a boundary too. pos past the end gives false.
bool IsGbkCharBoundary(std::string_view text, std::size_t pos);

// Start of the character that holds byte pos (pos itself when it starts one).
// pos at or past the end gives text.size().
std::size_t GbkCharStart(std::string_view text, std::size_t pos);

// Start of the character before the one at pos (0 when pos is 0).
std::size_t GbkPrevChar(std::string_view text, std::size_t pos);

// ASCII-only case changes; two-byte characters are left exactly as they are.
void GbkToUpperAscii(std::string& text);
void GbkToLowerAscii(std::string& text);
std::string GbkUpperAscii(std::string_view text);
std::string GbkLowerAscii(std::string_view text);

// Comparison ignoring the case of ASCII letters only: <0, 0, >0 by bytes.
int GbkCompareNoCase(std::string_view a, std::string_view b);
inline bool GbkEqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && GbkCompareNoCase(a, b) == 0;
}

// Conversions with iconv. The strict forms give nothing when the input is not
// valid in its encoding (or a character has no GBK form); the lenient forms
// put '?' in place of each byte or character that cannot be converted.
std::optional<std::string> GbkToUtf8Strict(std::string_view gbk);
std::optional<std::string> Utf8ToGbkStrict(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// GBK text in the encoding of the current locale (LC_CTYPE), for console
// output. A GBK locale gets the bytes unchanged; the plain C/POSIX locale,
// which cannot show Chinese at all, gets UTF-8 (what terminals speak today).
std::string GbkToLocale(std::string_view gbk);

} // namespace kiv
