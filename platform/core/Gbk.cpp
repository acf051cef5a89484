/*
 * Walks, cuts, folds, compares and converts GBK text without splitting a two-byte character. A
 * trail byte can look like a lead byte or an ASCII letter, so positions are found by walking from
 * the start with GbkCharLength, at a cost that grows with the position. The field functions fit
 * text into fixed-size arrays, and the conversions share Convert, which in strict mode refuses bad
 * input and in lenient mode writes '?'.
 */
#include "platform/core/Gbk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace kiv {

bool IsGbkCharBoundary(std::string_view text, std::size_t pos) {
    if (pos > text.size()) return false;
    std::size_t i = 0;
    while (i < pos)
        i += GbkCharLength(text, i);
    return i == pos;
}

std::size_t GbkCharStart(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    std::size_t i = 0;
    for (;;) {
        std::size_t n = GbkCharLength(text, i);
        if (i + n > pos) return i;
        i += n;
    }
}

std::size_t GbkPrevChar(std::string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    if (pos > text.size()) pos = text.size();
    return GbkCharStart(text, pos - 1);
}

std::size_t GbkFitLength(std::string_view text, std::size_t room) {
    if (text.size() <= room) return text.size();
    // Byte room is the first that does not fit, so the start of its character is the longest cut
    // that splits nothing.
    return GbkCharStart(text, room);
}

// Cuts at the first NUL or at the last whole character that leaves room for a zero, then
// zero-fills the rest. With size 4, "ab" and a two-byte character make 4 bytes: room is 3, byte 3
// is a trail byte, so "ab" and two zeros are written and the result is false.
bool GbkCopyToField(char* field, std::size_t size, std::string_view text) {
    if (size == 0) return text.empty();
    const std::size_t zero = text.find('\0');
    const bool whole = zero == std::string_view::npos && text.size() < size;
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    const std::size_t n = GbkFitLength(text, size - 1);
    std::memmove(field, text.data(), n);
    std::memset(field + n, 0, size - n);
    return whole;
}

// All or nothing: on false the field is untouched. Bytes after the ending zero keep their old
// values, unlike in GbkCopyToField.
bool CopyWholeToField(char* field, std::size_t size, std::string_view text) {
    if (text.size() >= size || text.find('\0') != std::string_view::npos) return false;
    std::memmove(field, text.data(), text.size());
    field[text.size()] = 0;
    return true;
}

std::string FieldText(const char* field, std::size_t size) {
    // A field filled to its last byte has no ending zero; strnlen then stops at size.
    return std::string(field, strnlen(field, size));
}

namespace {
template <typename F> void MapAscii(std::string& text, F f) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = GbkCharLength(text, i);
        // Two-byte characters are passed over whole, since a trail byte such as 41H would
        // otherwise be changed as the letter A.
        if (n == 1) text[i] = f(text[i]);
        i += n;
    }
}
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
} // namespace

void GbkToUpperAscii(std::string& text) {
    MapAscii(text, Upper);
}
void GbkToLowerAscii(std::string& text) {
    MapAscii(text, Lower);
}
std::string GbkUpperAscii(std::string_view text) {
    std::string s(text);
    GbkToUpperAscii(s);
    return s;
}
std::string GbkLowerAscii(std::string_view text) {
    std::string s(text);
    GbkToLowerAscii(s);
    return s;
}

// Letters are folded to lower case, which fixes the order against signs: "a_" comes before "aB",
// as 5FH is below 62H.
int GbkCompareNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size()) {
        std::size_t na = GbkCharLength(a, i), nb = GbkCharLength(b, i);
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (na == 1) ca = static_cast<unsigned char>(Lower(char(ca)));
        if (nb == 1) cb = static_cast<unsigned char>(Lower(char(cb)));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (na != nb) return na < nb ? -1 : 1;
        if (na == 2 && a[i + 1] != b[i + 1])
            return static_cast<unsigned char>(a[i + 1]) < static_cast<unsigned char>(b[i + 1]) ? -1 : 1;
        i += na;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

// One iconv conversion. With lenient set, an input sequence that cannot be
// converted is skipped (its first byte, or the whole character when it is
// valid but has no form in the target) and '?' written in its place.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in, bool lenient) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    bool ok = true;
    while (srcLeft > 0) {
        // dst is worked out again on each turn because resize may have moved the buffer; src and
        // srcLeft carry over, as iconv advances them past what it converted.
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (!lenient) {
            ok = false;
            break;
        }
        // EILSEQ or EINVAL: replace. A valid UTF-8 character without a GBK
        // form is skipped whole so that it gives one '?'.
        std::size_t skip = 1;
        if (errno == EILSEQ && std::strcmp(from, "UTF-8") == 0) {
            unsigned char c = static_cast<unsigned char>(*src);
            // The first byte tells the length and the rest must be continuation bytes: F0 9F 98 80
            // is skipped as four bytes for one '?', while a stray B8 is skipped alone.
            std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            bool valid = n <= srcLeft;
            for (std::size_t k = 1; valid && k < n; ++k)
                valid = (static_cast<unsigned char>(src[k]) & 0xC0) == 0x80;
            if (valid) skip = n;
        }
        src += skip;
        srcLeft -= skip;
        if (used >= out.size()) out.resize(out.size() * 2);
        out[used++] = '?';
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(used);
    return out;
}

} // namespace

std::optional<std::string> GbkToUtf8Strict(std::string_view gbk) {
    return Convert("UTF-8", "GBK", gbk, false);
}
std::optional<std::string> Utf8ToGbkStrict(std::string_view utf8) {
    return Convert("GBK", "UTF-8", utf8, false);
}
std::string GbkToUtf8(std::string_view gbk) {
    // A lenient conversion yields nothing only when iconv_open fails; the bytes then pass
    // unchanged.
    return Convert("UTF-8", "GBK", gbk, true).value_or(std::string(gbk));
}
std::string Utf8ToGbk(std::string_view utf8) {
    return Convert("GBK", "UTF-8", utf8, true).value_or(std::string(utf8));
}

bool LocaleIsGbk() {
    const char* codeset = nl_langinfo(CODESET);
    const std::string cs = GbkUpperAscii(codeset ? codeset : "");
    return cs == "GBK" || cs == "GB2312" || cs == "GB18030" || cs == "CP936";
}

std::string GbkToLocale(std::string_view gbk) {
    if (LocaleIsGbk()) return std::string(gbk);
    const char* codeset = nl_langinfo(CODESET);
    std::string cs = GbkUpperAscii(codeset ? codeset : "");
    // glibc reports the C locale, in force until setlocale is called, as ANSI_X3.4-1968; it gets
    // UTF-8 here.
    if (cs.empty() || cs == "ANSI_X3.4-1968" || cs == "ASCII" || cs == "UTF-8" || cs == "UTF8")
        return GbkToUtf8(gbk);
    // codeset is not null here, as an empty cs has already returned. The suffix asks iconv for a
    // near match where the target lacks a character.
    std::string target = std::string(codeset) + "//TRANSLIT";
    return Convert(target.c_str(), "GBK", gbk, true).value_or(GbkToUtf8(gbk));
}

} // namespace kiv
