/*
 * Checks how a watch record becomes the texts of a row: value, attribute, error, tooltip and the
 * shortened form that fits a cell. The records are built by hand, so neither a window nor an
 * evaluator is needed, and the tests share no state. Tables of cases pair a record with its
 * expected text, and SCOPED_TRACE names the case that failed. The last tests cover the two other
 * sources of records, local variables and bulk array dumps, where the limits of the input matter
 * most.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "panes/WatchTexts.h"
#include "platform/core/Gbk.h"

namespace {

// Builds a record that counts as evaluated: status 15 is what makes the row show a value, where
// status 0 shows an error text. The value is stored least significant byte first, so 0x1234
// becomes 34 12 00 00.
_WatchItem Item(int type, int space, int size, std::uint32_t value, int address = 0x30) {
    _WatchItem item{};
    item.nStatus = 15;
    item.nType = type;
    item.nSpace = space;
    item.nSize = size;
    item.nAddress = address;
    item.nTypeDesc = 0;
    for (int i = 0; i < 4; ++i)
        item.Value[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return item;
}

// One record with the text expected from it in each of the three formats.
struct ValueCase {
    const char* what;
    _WatchItem item;
    const char* binary;
    const char* decimal;
    const char* hex;
};

TEST(WatchTexts, ValueInEveryFormat) {
    // The size sets the number of digits, eight binary or two hexadecimal ones per byte, except
    // that a bit shows a single binary digit. The type decides the sign: FF is -1 as type 2 but
    // 255 as type 3. A float shows its raw bits in hexadecimal, yet infinities and NaN show their
    // name there too and keep the bits only in binary.
    const ValueCase cases[] = {
        {"unsigned int 1234H", Item(5, 2, 2, 0x1234), "0001001000110100", "4660", "1234"},
        {"char A", Item(2, 2, 1, 0x41), "01000001", "65", "41"},
        {"negative char", Item(2, 2, 1, 0xFF), "11111111", "-1", "FF"},
        {"negative int", Item(4, 2, 2, 0x8000), "1000000000000000", "-32768", "8000"},
        {"unsigned char FF", Item(3, 2, 1, 0xFF), "11111111", "255", "FF"},
        {"unsigned long FFFFFFFFH", Item(7, 1, 4, 0xFFFFFFFF), "11111111111111111111111111111111",
         "4294967295", "FFFFFFFF"},
        {"long -1", Item(6, 1, 4, 0xFFFFFFFF), "11111111111111111111111111111111", "-1", "FFFFFFFF"},
        {"address above 2^31", Item(41, 10, 4, 0x80000000), "10000000000000000000000000000000", "2147483648",
         "80000000"},
        {"bit", Item(1, 4, 1, 1), "1", "1", "01"},
        {"float 1.5", Item(8, 2, 4, 0x3FC00000), "00111111110000000000000000000000", "1.500000", "3FC00000"},
        {"float +INF", Item(8, 2, 4, 0x7F800000), "01111111100000000000000000000000", "+INF", "+INF"},
        {"float -INF", Item(12, 2, 4, 0xFF800000), "11111111100000000000000000000000", "-INF", "-INF"},
        {"float NaN", Item(8, 2, 4, 0xFFFFFFFF), "11111111111111111111111111111111", "NaN", "NaN"},
        // The value holds four bytes: a larger object never shows more than 32 digits.
        {"eight-byte object", Item(9, 1, 8, 0x00000001), "00000000000000000000000000000001", "1", "00000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WatchValueText(c.item, WATCH_FORMAT_BINARY), c.binary);
        EXPECT_EQ(WatchValueText(c.item, WATCH_FORMAT_DECIMAL), c.decimal);
        EXPECT_EQ(WatchValueText(c.item, WATCH_FORMAT_HEX), c.hex);
    }
}

TEST(WatchTexts, FailedReadShowsQuestionMarksInEveryFormat) {
    _WatchItem item = Item(3, 1, 1, 0x12);
    // The record still holds 0x12, so the flag alone has to suppress the value.
    item.bReadFailed = 1;
    for (int format : {WATCH_FORMAT_BINARY, WATCH_FORMAT_DECIMAL, WATCH_FORMAT_HEX})
        EXPECT_EQ(WatchValueText(item, format), "????");
}

TEST(WatchTexts, AttributeTexts) {
    // The attribute is the space's name with a four-digit address, then the type. A letter follows
    // only for type 2 with a printable code, which 1FH and 80H are not. Spaces 5 and 10 have no
    // address to show and put the type in brackets. An unknown type empties the whole text, not
    // just its own part.
    const struct {
        const char* what;
        _WatchItem item;
        const char* attribute;
    } cases[] = {
        {"char A with its letter", Item(2, 2, 1, 0x41), "data:0030, char, \"A\""},
        {"char 1FH without a letter", Item(2, 2, 1, 0x1F), "data:0030, char"},
        {"char 80H without a letter", Item(2, 2, 1, 0x80), "data:0030, char"},
        {"unsigned char is no letter", Item(3, 2, 1, 0x41), "data:0030, unsigned char"},
        {"xdata address", Item(5, 1, 2, 0, 0x1234), "xdata:1234, unsigned int"},
        {"constant", Item(41, 5, 2, 0), "const(address)"},
        {"number", Item(7, 10, 4, 0), "number(unsigned long)"},
        {"no value to show", Item(4, 255, 2, 0), ""},
        {"unknown type", Item(42, 2, 2, 0), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WatchAttributeText(c.item), c.attribute);
    }
}

TEST(WatchTexts, RowWithoutValueShowsItsErrorText) {
    _WatchItem item{};
    // Status 0 makes the value column show the text for nError, as GBK bytes, and leaves the
    // attribute empty.
    item.nStatus = 0;
    item.nError = 52065;
    WatchRowTexts texts = FormatWatchRow(item, WATCH_FORMAT_DECIMAL);
    EXPECT_EQ(texts.value, "\xb3\xfd\xca\xfd\xce\xaa\xc1\xe3"); // 除数为零
    EXPECT_EQ(texts.attribute, "");

    item.nError = 12345; // a number without a text
    EXPECT_EQ(FormatWatchRow(item, WATCH_FORMAT_DECIMAL).value, "");

    // This record has status 15 and a value of 7, but space 255 means there is nothing to show, so
    // both columns stay empty.
    _WatchItem none = Item(4, 255, 2, 7);
    texts = FormatWatchRow(none, WATCH_FORMAT_DECIMAL);
    EXPECT_EQ(texts.value, "");
    EXPECT_EQ(texts.attribute, "");
}

TEST(WatchTexts, DefaultFormatFollowsTypeUnlessTheOptionFixesIt) {
    // By type, the signed int and the float start in decimal, the others listed here in
    // hexadecimal. Option 7 is not a known choice, and type 4 then gets the same decimal as by
    // type.
    const struct {
        int type, option, format;
    } cases[] = {
        {3, WATCH_DISPLAY_BY_TYPE, WATCH_FORMAT_HEX},
        {4, WATCH_DISPLAY_BY_TYPE, WATCH_FORMAT_DECIMAL},
        {7, WATCH_DISPLAY_BY_TYPE, WATCH_FORMAT_HEX},
        {8, WATCH_DISPLAY_BY_TYPE, WATCH_FORMAT_DECIMAL},
        {32, WATCH_DISPLAY_BY_TYPE, WATCH_FORMAT_HEX},
        {35, WATCH_DISPLAY_BY_TYPE, WATCH_FORMAT_HEX},
        {3, WATCH_DISPLAY_DECIMAL, WATCH_FORMAT_DECIMAL},
        {4, WATCH_DISPLAY_HEX, WATCH_FORMAT_HEX},
        {4, 7, WATCH_FORMAT_DECIMAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " option " << c.option);
        EXPECT_EQ(WatchDefaultFormat(Item(c.type, 2, 2, 0), c.option), c.format);
    }
}

TEST(WatchTexts, ScalarRows) {
    _WatchItem array = Item(38, 2, 10, 0);
    _WatchItem structure = Item(32, 2, 4, 0);
    structure.nTypeDesc = 17;
    // A description index of -1 must count as scalar just as 0 does.
    _WatchItem noDesc = Item(4, 1, 2, 0);
    noDesc.nTypeDesc = -1;
    EXPECT_TRUE(IsWatchScalar(Item(4, 2, 2, 0)));
    EXPECT_TRUE(IsWatchScalar(noDesc));
    EXPECT_TRUE(IsWatchScalar(Item(36, 10, 3, 0))); // pointers in any space
    EXPECT_FALSE(IsWatchScalar(array));
    EXPECT_FALSE(IsWatchScalar(structure));
    // The same int passes in space 2 above; here the space alone rules it out.
    EXPECT_FALSE(IsWatchScalar(Item(4, 5, 2, 0))); // constant
    EXPECT_FALSE(IsWatchScalar(Item(4, 255, 2, 0)));
}

TEST(WatchTexts, TooltipDescription) {
    // The flag picks the notation: true gives the H and B suffixes and adds the binary text, false
    // gives 0x and leaves binary out.
    EXPECT_EQ(WatchValueDescription(Item(2, 2, 1, 0x41), true), "65,41H,01000001B(data:0030)");
    EXPECT_EQ(WatchValueDescription(Item(2, 2, 1, 0x41), false), "65,0x41(data:0030)");
    // A hexadecimal text beginning with a letter gets a leading zero in assembler style.
    EXPECT_EQ(WatchValueDescription(Item(3, 2, 1, 0xAB), true), "171,0ABH,10101011B(data:0030)");
    EXPECT_EQ(WatchValueDescription(Item(5, 1, 2, 0xBEEF, 0x100), false), "48879,0xBEEF(xdata:0100)");
    // Spaces without a name give the text alone; special floats carry no notation marks.
    _WatchItem inf = Item(8, 11, 4, 0x7F800000);
    // The binary part is dropped as well, so only two texts remain although the flag is true.
    EXPECT_EQ(WatchValueDescription(inf, true), "+INF,+INF");
    _WatchItem failed = Item(3, 2, 1, 0);
    failed.bReadFailed = 1;
    // A failed read keeps all three places and the address, but the question marks carry no H or
    // B.
    EXPECT_EQ(WatchValueDescription(failed, true), "????,????,????"
                                                   "(data:0030)");
}

// One pixel per byte: a GBK character is two pixels wide.
int ByteWidth(std::string_view text) {
    // Counting bytes lets the widths in the cases below be checked by hand.
    return static_cast<int>(text.size());
}

TEST(WatchTexts, ShortenTextToCell) {
    // The widths follow from six pixels of the cell being kept free. At width 11 five remain,
    // which hold "abcd."; at width 9 three remain, enough for "abc" but only for "ab." out of six
    // letters. The first character is kept however narrow the cell is, and a text of one character
    // gets no full stop.
    const struct {
        const char* what;
        const char* text;
        int width;
        const char* shown;
    } cases[] = {
        {"fits", "abc", 9, "abc"},
        {"empty text draws nothing", "", 1, ""},
        {"one character too wide", "abcdef", 11, "abcd."},
        {"much too wide", "abcdef", 9, "ab."},
        {"narrow cell stops at one character and its full stop", "abcdef", 1, "a."},
        {"two characters", "ab", 3, "a."},
        {"one character stays", "a", 1, "a"},
        // 变量未定义: characters are dropped whole, never half a GBK pair.
        {"GBK", "\xb1\xe4\xc1\xbf\xce\xb4\xb6\xa8\xd2\xe5", 13, "\xb1\xe4\xc1\xbf\xce\xb4."},
        {"GBK narrow", "\xb1\xe4\xc1\xbf\xce\xb4\xb6\xa8\xd2\xe5", 2, "\xb1\xe4."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = ShortenTextToCell(c.text, c.width, ByteWidth);
        EXPECT_EQ(shown, c.shown);
        // Fails if the result ends in the first byte of a GBK pair.
        EXPECT_TRUE(kiv::IsGbkCharBoundary(shown, shown.size()));
    }
    // A text of thousands of characters (a damaged watch list) is shortened
    // with a few measurements, not one for each character dropped: the
    // grid does this for every cell it paints.
    int measured = 0;
    const std::string shown = ShortenTextToCell(std::string(5000, 'x'), 100, [&](std::string_view t) {
        ++measured;
        return ByteWidth(t);
    });
    // 100 less the six free pixels leaves 94: 93 letters and the full stop.
    EXPECT_EQ(shown, std::string(93, 'x') + ".");
    // Halving 5000 characters down to one takes about 13 steps, so 20 leaves some room, while
    // dropping them singly would take over 4900.
    EXPECT_LE(measured, 20);
}

} // namespace

namespace {

TEST(WatchTexts, LocalVariableRecordBecomesAWatchRecord) {
    // The numbers differ from field to field, so a value copied into the wrong field shows up;
    // only nSpace and nSize share the 2.
    _LocalVariableItem local{};
    std::memcpy(local.szName, "count", 5);
    local.nSpace = 2;
    local.nPassThrough = 9;
    local.nAddress = 0x1234;
    local.nType = 5;
    // The field is unsigned here and signed in the watch record, where all bits set must arrive as
    // -1.
    local.nTypeDesc = 0xFFFFFFFFu;
    local.nSize = 2;
    local.nPointerSpace = 1;
    local.nElements = 7;
    const _WatchItem item = WatchItemFromLocal(local);
    EXPECT_STREQ(item.szName, "count");
    EXPECT_EQ(item.nSpace, 2);
    EXPECT_EQ(item.nPassThrough, 9);
    EXPECT_EQ(item.nAddress, 0x1234);
    EXPECT_EQ(item.nType, 5);
    EXPECT_EQ(item.nTypeDesc, -1);
    EXPECT_EQ(item.nSize, 2);
    EXPECT_EQ(item.nPointerSpace, 1);
    EXPECT_EQ(item.nElements, 7);

    // A name filling all 32 bytes, a GBK character across the last byte:
    // the copy stays terminated and never ends in half a character.
    std::memset(local.szName, 'a', sizeof local.szName);
    local.szName[30] = '\xb1';
    local.szName[31] = '\xe4';
    const _WatchItem cut = WatchItemFromLocal(local);
    // The terminator needs a byte, which would split the pair at 30 and 31, so both of its bytes
    // go and 30 letters stay.
    EXPECT_EQ(std::string(cut.szName), std::string(30, 'a'));
}

} // namespace

namespace {

TEST(WatchTexts, BulkArrayElementsStayInsideTheDump) {
    // Serves as the pattern for every element: type, space and size are taken over, and the
    // address moves on by index times size.
    _WatchItem element0{};
    element0.nStatus = 15;
    element0.nType = 5;
    element0.nSpace = 1;
    element0.nSize = 2;
    element0.nAddress = 0x100;
    // Three elements of two bytes, most significant first; element 1's low byte unread.
    const std::uint8_t data[6] = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x01};
    // One flag per byte of the dump, not per element.
    const std::uint8_t flags[6] = {1, 1, 1, 0, 1, 1};

    // Element 0 takes bytes 0 and 1. The dump has the high byte first while a record holds the low
    // byte first, so the order is turned round on the way to "1234".
    _WatchItem e0 = WatchArrayElement(element0, 0, data, flags, 6);
    EXPECT_STREQ(e0.szName, "[00]");
    EXPECT_EQ(e0.nAddress, 0x100);
    EXPECT_EQ(WatchValueText(e0, WATCH_FORMAT_HEX), "1234");
    _WatchItem e1 = WatchArrayElement(element0, 1, data, flags, 6);
    EXPECT_EQ(e1.nAddress, 0x102);
    // One unread byte spoils the whole element; the AB that was read is not shown alone.
    EXPECT_EQ(WatchValueText(e1, WATCH_FORMAT_HEX), "????");
    _WatchItem e2 = WatchArrayElement(element0, 2, data, flags, 6);
    // Bytes 4 and 5 are FF 01, and FF01H is 65281 because type 5 is unsigned.
    EXPECT_EQ(WatchValueText(e2, WATCH_FORMAT_DECIMAL), "65281");
    // The array has more elements than the evaluator read: those show "????".
    _WatchItem e3 = WatchArrayElement(element0, 3, data, flags, 6);
    EXPECT_STREQ(e3.szName, "[03]");
    // The address is still worked out, 0x100 + 3 * 2, though bytes 6 and 7 lie past the six that
    // were read.
    EXPECT_EQ(e3.nAddress, 0x106);
    EXPECT_EQ(WatchValueText(e3, WATCH_FORMAT_HEX), "????");
    EXPECT_EQ(WatchValueText(WatchArrayElement(element0, 100, data, flags, 6), WATCH_FORMAT_HEX), "????");
    // With a length of 0 the null pointers must not be read, even for element 0.
    EXPECT_EQ(WatchValueText(WatchArrayElement(element0, 0, nullptr, nullptr, 0), WATCH_FORMAT_HEX), "????");
}

} // namespace
