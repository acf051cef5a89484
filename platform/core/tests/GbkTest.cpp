#include "platform/core/Gbk.h"

#include <clocale>
#include <gtest/gtest.h>
#include <iconv.h>

using namespace kiv;

namespace {
// Decodes one GB2312 code with the system's own GB2312 table, independent of
// the GBK conversion under test. Nothing for an unassigned code.
std::optional<std::string> DecodeGb2312(iconv_t cd, unsigned char hi, unsigned char lo) {
    char in[2] = {char(hi), char(lo)};
    char out[8];
    char* src = in;
    char* dst = out;
    size_t srcLeft = 2, dstLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) return std::nullopt;
    return std::string(out, sizeof out - dstLeft);
}
} // namespace

TEST(Gbk, EveryGb2312CharacterRoundTrips) {
    iconv_t cd = iconv_open("UTF-8", "GB2312");
    ASSERT_NE(cd, iconv_t(-1));
    std::string allGbk, allUtf8;
    int count = 0;
    for (int hi = 0xA1; hi <= 0xF7; ++hi) {
        for (int lo = 0xA1; lo <= 0xFE; ++lo) {
            auto ref = DecodeGb2312(cd, (unsigned char)hi, (unsigned char)lo);
            if (!ref) continue;
            ++count;
            std::string gbk{char(hi), char(lo)};
            // GBK maps a few punctuation marks to other code points than
            // plain GB2312 does (A1A4 is U+00B7, not U+30FB), so only the
            // round trip is compared, not the code point.
            auto utf8 = GbkToUtf8Strict(gbk);
            EXPECT_TRUE(utf8) << std::hex << hi << lo;
            if (!utf8) continue;
            EXPECT_EQ(Utf8ToGbkStrict(*utf8), gbk) << std::hex << hi << lo;
            allGbk += gbk;
            allUtf8 += *utf8;
        }
    }
    iconv_close(cd);
    EXPECT_EQ(count, 7445); // the whole GB2312 set: 6763 hanzi and 682 other characters
    // In one piece, mixed with ASCII, as files hold them.
    EXPECT_EQ(GbkToUtf8("x" + allGbk + "\r\n"), "x" + allUtf8 + "\r\n");
    EXPECT_EQ(Utf8ToGbk("x" + allUtf8 + "\r\n"), "x" + allGbk + "\r\n");
}

TEST(Gbk, AsciiCaseChangeNeverTouchesTwoByteCharacters) {
    // "乤" is 81 61: its second byte is 'a' and must stay.
    const std::string qi = "\x81\x61";
    EXPECT_EQ(GbkUpperAscii(qi), qi);
    EXPECT_EQ(GbkUpperAscii("a" + qi + "b"), "A" + qi + "B");
    // 81 41 has an 'A' as second byte; lower-casing leaves it.
    EXPECT_EQ(GbkLowerAscii("X\x81\x41y"), "x\x81\x41y");
    // A lead byte before a byte that cannot trail stands alone; the next
    // letter is its own character and changes.
    EXPECT_EQ(GbkUpperAscii("\x81\x7F"
                            "a"),
              "\x81\x7F"
              "A");
    EXPECT_EQ(GbkUpperAscii("ab\x81"), "AB\x81"); // lead byte at the very end
}

TEST(Gbk, CompareIgnoresAsciiCaseOnly) {
    EXPECT_TRUE(GbkEqualNoCase("Target", "TARGET"));
    EXPECT_TRUE(GbkEqualNoCase("\xd6\xd0"
                               "abc",
                               "\xd6\xd0"
                               "ABC"));
    EXPECT_FALSE(GbkEqualNoCase("\x81\x61", "\x81\x41")); // 乤 vs another character
    EXPECT_FALSE(GbkEqualNoCase("ab", "abc"));
    EXPECT_LT(GbkCompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(GbkCompareNoCase("b", "A"), 0);
}

TEST(Gbk, CharacterBoundaries) {
    // a 中 b, lead byte at the end
    const std::string s = "a\xd6\xd0"
                          "b\xd6";
    // length is that of a character read from pos, boundary or not.
    struct Case {
        size_t pos, length, start;
        bool boundary;
    } cases[] = {
        {0, 1, 0, true}, {1, 2, 1, true}, {2, 2, 1, false}, {3, 1, 3, true}, {4, 1, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(GbkCharLength(s, c.pos), c.length);
        EXPECT_EQ(GbkCharStart(s, c.pos), c.start);
        EXPECT_EQ(IsGbkCharBoundary(s, c.pos), c.boundary);
    }
    EXPECT_EQ(GbkCharLength(s, 5), 0u);
    EXPECT_TRUE(IsGbkCharBoundary(s, 5));
    EXPECT_EQ(GbkPrevChar(s, 3), 1u);
    EXPECT_EQ(GbkPrevChar(s, 1), 0u);
    // Never swallows a line end after a lead byte.
    EXPECT_EQ(GbkCharLength("\xd6\n", 0), 1u);
    EXPECT_TRUE(IsGbkLeadByte(0x81));
    EXPECT_TRUE(IsGbkLeadByte(0xFE));
    EXPECT_FALSE(IsGbkLeadByte(0x80));
    EXPECT_FALSE(IsGbkLeadByte(0xFF));
}

TEST(Gbk, DamagedInputIsReplacedOrRefused) {
    EXPECT_FALSE(GbkToUtf8Strict("ok\x81")); // cut character
    EXPECT_EQ(GbkToUtf8("ok\x81"), "ok?");
    EXPECT_EQ(GbkToUtf8("\xff"
                        "a"),
              "?a");
    EXPECT_FALSE(Utf8ToGbkStrict("\xf0\x9f\x98\x80")); // no GBK form
    EXPECT_EQ(Utf8ToGbk("a\xf0\x9f\x98\x80"
                        "b"),
              "a?b");
    EXPECT_EQ(Utf8ToGbk("a\xc3"
                        "b"),
              "a?b"); // broken UTF-8
    EXPECT_EQ(GbkToUtf8(""), "");
}

TEST(Gbk, LocaleOutputInPlainLocaleIsUtf8) {
    std::string old = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(GbkToLocale("\xd6\xd0"
                          "A"),
              "\xe4\xb8\xad"
              "A");
    std::setlocale(LC_CTYPE, old.c_str());
}
