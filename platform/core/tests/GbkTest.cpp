#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"

#include <clocale>
#include <gtest/gtest.h>
#include <iconv.h>
#include <vector>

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

// Copying into a fixed field: a cut never leaves half a character, the field
// always ends in a zero, and the bytes after the text are zero.
TEST(Gbk, CopyIntoFieldNeverSplitsACharacter) {
    const std::string zhong = "\xd6\xd0"; // 中
    const std::string qi = "\x81\x61";    // 乤: its trail byte is 'a'
    struct Case {
        const char* name;
        std::string text;
        std::size_t size;
        std::string stored;
        bool whole;
    } cases[] = {
        {"fits", "abc", 4, "abc", true},
        {"one byte too long", "abcd", 4, "abc", false},
        {"character across the end", "ab" + zhong, 4, "ab", false},
        {"character just fits", "a" + zhong, 4, "a" + zhong, true},
        {"only characters, odd room", zhong + zhong + zhong, 6, zhong + zhong, false},
        {"only characters, even room", zhong + zhong + zhong, 5, zhong + zhong, false},
        {"trail byte that is a letter", "x" + qi + qi, 4, "x" + qi, false},
        {"lead byte alone in the text stays", "ab\x81", 4, "ab\x81", true},
        {"lead byte before a line end", "a\xd6\nb", 4, "a\xd6\n", false},
        {"lead byte then 0x7F is two characters",
         "a\x81\x7F"
         "b",
         4, "a\x81\x7F", false},
        {"embedded zero ends the text", std::string("ab\0cd", 5), 8, "ab", false},
        {"empty text", "", 3, "", true},
        {"room for the zero only", zhong, 1, "", false},
        {"long find text of Chinese",
         [&] {
             std::string s;
             for (int i = 0; i < 200; ++i)
                 s += zhong;
             return s;
         }(),
         256, std::string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> field(c.size + 2, 'X');
        const bool whole = GbkCopyToField(field.data(), c.size, c.text);
        EXPECT_EQ(whole, c.whole);
        const std::string stored = FieldText(field.data(), c.size);
        if (c.stored.empty() && c.text.size() > 250) {
            // 255 bytes of room hold 127 characters.
            EXPECT_EQ(stored.size(), 254u);
            EXPECT_EQ(stored, c.text.substr(0, 254));
        } else {
            EXPECT_EQ(stored, c.stored);
        }
        EXPECT_TRUE(IsGbkCharBoundary(c.text, stored.size()));
        for (std::size_t k = stored.size(); k < c.size; ++k)
            EXPECT_EQ(field[k], 0) << "byte " << k;
        EXPECT_EQ(field[c.size], 'X') << "wrote past the field";
        if (c.text.find('\0') == std::string::npos) {
            EXPECT_EQ(GbkCut(c.text, c.size ? c.size - 1 : 0), stored) << "GbkCut agrees with the copy";
        }
    }
    char none[1] = {'Y'};
    EXPECT_FALSE(GbkCopyToField(none, 0, "a"));
    EXPECT_EQ(none[0], 'Y');
}

TEST(Gbk, WholeCopyRefusesWhatDoesNotFit) {
    char field[4] = {'k', 'e', 'e', 0};
    EXPECT_FALSE(CopyWholeToField(field, "abcd"));
    EXPECT_STREQ(field, "kee");
    EXPECT_FALSE(CopyWholeToField(field, std::string("a\0b", 3)));
    EXPECT_STREQ(field, "kee");
    EXPECT_TRUE(CopyWholeToField(field, "\xd6\xd0"
                                        "a"));
    EXPECT_EQ(FieldText(field), "\xd6\xd0"
                                "a");
    // A field filled to the brim has no zero: its text is all of it.
    const char brim[3] = {'a', 'b', 'c'};
    EXPECT_EQ(FieldText(brim), "abc");
}

TEST(Gbk, NamesIgnoreAsciiCaseWhilePathsCompareExactly) {
    struct Case {
        const char* a;
        const char* b;
        bool sameName, samePath;
    } cases[] = {
        {"Main.asm", "main.asm", true, false},
        {"/p/Main.asm", "/p/Main.asm", true, true},
        {"\xb0\x61", "\xb0\x41", false, false}, // two characters whose trail bytes are letters
        {"\xb0\x61x", "\xb0\x61X", true, false},
        {"a\xd6", "A\xd6", true, false}, // lead byte alone at the end
        {"[", "{", false, false},        // only letters fold
        {"", "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(GbkEqualNoCase(c.a, c.b), c.sameName);
        EXPECT_EQ(GbkCompareNoCase(c.a, c.b) == 0, c.sameName);
        EXPECT_EQ(SamePath(c.a, c.b), c.samePath);
    }
    // Order: ASCII letters sort as their lower-case form, two-byte characters by their bytes.
    EXPECT_LT(GbkCompareNoCase("\xb0\x41", "\xb0\x61"), 0);
    EXPECT_LT(GbkCompareNoCase("_", "A"), 0); // letters fold to lower case, which sorts above '_'
    EXPECT_GT(GbkCompareNoCase("\xb0\xa1", "z"), 0);
}
