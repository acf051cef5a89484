#pragma once
// The text rules of the whole system, written once. Text in memory and in
// files is GBK bytes: a byte 0x81-0xFE followed by a trail byte 0x40-0xFE
// (not 0x7F) is one two-byte character. Nothing here splits such a
// character, reads past the end of the view, or changes the case of anything
// but single-byte ASCII letters.
//  - Copying into a fixed field cuts on a character boundary (GbkCopyToField),
//    or refuses a text that does not fit (CopyWholeToField) where a cut text
//    would be wrong, such as a path.
//  - Names and keywords compare ignoring ASCII case only (GbkCompareNoCase).
//  - Whole paths compare exactly once made absolute (SamePath in
//    platform/core/Paths.h); extensions ignore ASCII case.
//  - Conversion to and from Unicode goes through the iconv wrapper below, at
//    the edges only (Qt, terminals).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

constexpr bool IsGbkLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
constexpr bool IsGbkTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}
// True when the two bytes make one two-byte character.
constexpr bool IsGbkPair(unsigned char lead, unsigned char next) {
    return IsGbkLeadByte(lead) && IsGbkTrailByte(next);
}

// Length in bytes (1 or 2) of the character that starts at pos. A lead byte
// at the end of the text, or one not followed by a trail byte, counts as one
// byte. pos at or past the end gives 0.
constexpr std::size_t GbkCharLength(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    const bool pair = pos + 1 < text.size() && IsGbkPair(static_cast<unsigned char>(text[pos]),
                                                         static_cast<unsigned char>(text[pos + 1]));
    return pair ? 2 : 1;
}

// True when pos starts a character (scanning from the start of text); the
// end of the text is a boundary too. pos past the end gives false.
bool IsGbkCharBoundary(std::string_view text, std::size_t pos);

// Start of the character that holds byte pos (pos itself when it starts one).
// pos at or past the end gives text.size().
std::size_t GbkCharStart(std::string_view text, std::size_t pos);

// Start of the character before the one at pos (0 when pos is 0).
std::size_t GbkPrevChar(std::string_view text, std::size_t pos);

// ASCII-only case changes; two-byte characters are left exactly as they are.
// text without the spaces and tabs around it (a trail byte is never either).
inline std::string_view TrimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

void GbkToUpperAscii(std::string& text);
void GbkToLowerAscii(std::string& text);
std::string GbkUpperAscii(std::string_view text);
std::string GbkLowerAscii(std::string_view text);

// Comparison ignoring the case of ASCII letters only: <0, 0, >0 by bytes.
int GbkCompareNoCase(std::string_view a, std::string_view b);
inline bool GbkEqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a == b || GbkCompareNoCase(a, b) == 0);
}

// Number of bytes of text that fit in room bytes without splitting a
// character: text.size() when all of it fits.
std::size_t GbkFitLength(std::string_view text, std::size_t room);
// text cut to at most room bytes on a character boundary.
inline std::string_view GbkCut(std::string_view text, std::size_t room) {
    return text.substr(0, GbkFitLength(text, room));
}

// Copies text into a fixed field of size bytes with its terminating zero. A
// text that does not fit is cut on a character boundary; an embedded zero
// ends it; the rest of the field is zero-filled. True when the whole text
// went in. A field of size 0 is left alone (and gives false unless text is
// empty).
bool GbkCopyToField(char* field, std::size_t size, std::string_view text);
template <std::size_t N> bool GbkCopyToField(char (&field)[N], std::string_view text) {
    return GbkCopyToField(field, N, text);
}

// Copies text with its terminating zero into a fixed field only when all of
// it fits and it holds no zero; otherwise returns false and leaves the field
// unchanged. For texts a cut would make wrong (paths, names looked up later).
bool CopyWholeToField(char* field, std::size_t size, std::string_view text);
template <std::size_t N> bool CopyWholeToField(char (&field)[N], std::string_view text) {
    return CopyWholeToField(field, N, text);
}

// The text held in a fixed field: up to its first zero, at most size bytes
// (a field filled to the brim has no zero).
std::string FieldText(const char* field, std::size_t size);
template <std::size_t N> std::string FieldText(const char (&field)[N]) {
    return FieldText(field, N);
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
// True when the current locale (LC_CTYPE) writes GBK bytes as they are.
bool LocaleIsGbk();

} // namespace kiv
