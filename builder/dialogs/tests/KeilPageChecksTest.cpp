// The target and output page checks over the texts a user types.
#include <gtest/gtest.h>

#include <string>

#include "builder/dialogs/KeilPageChecks.h"

namespace {

// Start and length of one memory row, exactly as typed.
struct RowText {
    const char* base;
    const char* len;
};

struct TargetCase {
    const char* what;
    RowText code[3];
    RowText xdata[3];
    int ok;
    const char* message; // expected failure text, or null
    int control;         // control given the focus on failure
};

// The RAM size is valid in every case built here, so a failure can come from the memory rows
// alone.
TargetPageTexts Texts(const TargetCase& c) {
    TargetPageTexts t;
    t.ramSize = "128";
    for (int i = 0; i < 3; ++i) {
        t.codeBase[i] = c.code[i].base;
        t.codeLen[i] = c.code[i].len;
        t.xdataBase[i] = c.xdata[i].base;
        t.xdataLen[i] = c.xdata[i].len;
    }
    return t;
}

constexpr RowText E{"", ""};

// A row's end counts as part of the row when rows are compared. A start of 0 with length 8000H
// reaches 8000H, so a second row starting at 8000H is refused, while the passing case leaves a
// gap: 0 plus 1000H is followed by 1001H. Numbers may be decimal, end in H or begin with 0X. In
// the expected controls, 1044 to 1046 are the CODE starts, 1056 is the first CODE length, and the
// XDATA starts follow from 1047 or so on their own.
TEST(TargetPageCheck, MemoryRows) {
    const TargetCase cases[] = {
        {"all empty", {E, E, E}, {E, E, E}, 1, nullptr, 0},
        {"row 1 start only: up to the end", {{"0", ""}, E, E}, {E, E, E}, 1, nullptr, 0},
        {"touching rows overlap",
         {{"0X0000", "0X8000"}, {"0X8000", "0X8000"}, E},
         {E, E, E},
         0,
         "External memory #2 overlaps #1",
         1045},
        {"row 2 inside row 1",
         {{"0X0000", "0X4000"}, {"0X1000", "0X1000"}, E},
         {E, E, E},
         0,
         "External memory #2 overlaps #1",
         1045},
        {"row 2 encloses row 1",
         {{"0X2000", "0X0100"}, {"0X1000", "0X2000"}, E},
         {E, E, E},
         0,
         "External memory #2 overlaps #1",
         1045},
        {"row 3 touches row 1",
         {{"1000H", "100H"}, E, {"1100H", "10H"}},
         {E, E, E},
         0,
         "External memory #3 overlaps #1",
         1046},
        {"row 3 overlaps row 2",
         {{"0", "1000H"}, {"2000H", "1000H"}, {"2800H", "100H"}},
         {E, E, E},
         0,
         "External memory #3 overlaps #2",
         1046},
        {"a length of 0 is the whole 64 KB",
         {{"0", "0"}, {"0F000H", "10H"}, E},
         {E, E, E},
         0,
         "External memory #2 overlaps #1",
         1045},
        {"a 10000H row from 0 meets one at FFFFH",
         {{"0", "10000H"}, {"0FFFFH", "1"}, E},
         {E, E, E},
         0,
         "External memory #2 overlaps #1",
         1045},
        {"disjoint rows pass",
         {{"0", "1000H"}, {"1001H", "0FFFH"}, {"3000H", "10H"}},
         {E, E, E},
         1,
         nullptr,
         0},
        {"XDATA rows numbered on their own",
         {E, E, E},
         {{"0", "100H"}, {"80H", "10H"}, E},
         0,
         "External memory #2 overlaps #1",
         1048},
        {"XDATA row 2 without length",
         {E, E, E},
         {{"0", "100H"}, {"200H", ""}, E},
         0,
         "  Missing factor  ",
         1051},
        {"CODE row 2 length only", {E, {"", "100H"}, E}, {E, E, E}, 0, "  Missing factor  ", 1045},
        {"row 1 length only", {{"", "100H"}, E, E}, {E, E, E}, 0, "  Missing factor  ", 1044},
        {"start above FFFFH", {{"18000H", "100H"}, E, E}, {E, E, E}, 0, "   Invaild Base   ", 1044},
        {"decimal 65536 start", {{"65536", "1"}, E, E}, {E, E, E}, 0, "   Invaild Base   ", 1044},
        {"start beyond 32 bits", {{"100000000H", "1"}, E, E}, {E, E, E}, 0, "   Invaild Base   ", 1044},
        {"length above 10000H", {{"0", "10001H"}, E, E}, {E, E, E}, 0, "   Invaild Range  ", 1056},
        {"bad start", {{"xyz", "1"}, E, E}, {E, E, E}, 0, "   Invaild Base   ", 1044},
        {"signed length", {{"0", "-1"}, E, E}, {E, E, E}, 0, "   Invaild Range  ", 1056},
        {"start with a point", {{"1.5", "1"}, E, E}, {E, E, E}, 0, "   Invaild Base   ", 1044},
        {"XDATA start above FFFFH", {E, E, E}, {E, E, {"10000H", "1"}}, 0, "   Invaild Base   ", 1049},
    };
    for (const TargetCase& c : cases) {
        const TargetPageCheck r = CheckTargetPageTexts(Texts(c));
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.message;
        // Row failures carry their text directly, so the message id stays 0 even when the check
        // fails; the RAM size check is the one that answers with an id.
        EXPECT_EQ(r.messageId, 0u) << c.what;
        if (!c.ok) {
            EXPECT_EQ(r.message, c.message) << c.what;
            EXPECT_EQ(r.control, c.control) << c.what;
        }
    }
}

// The check works through the rows in order and hands back the texts it has normalised so far,
// even when it fails. A caller can therefore show the rewritten rows beside the message.
TEST(TargetPageCheck, RowsAreRewrittenUpToTheFailure) {
    TargetPageTexts t;
    t.ramSize = "256";
    t.codeBase[0] = "0";
    t.codeBase[1] = "4096";
    t.codeLen[1] = "0";
    // Blanks and a small h would be rewritten if this row were reached; finding them unchanged
    // shows that checking stopped at row 2.
    t.codeBase[2] = " 8000h ";
    t.codeLen[2] = "";
    TargetPageCheck r = CheckTargetPageTexts(t);
    // Row 1 reaches the end of the space; row 2 (a length of 0) then overlaps it.
    EXPECT_EQ(r.message, "External memory #2 overlaps #1");
    EXPECT_EQ(r.texts.codeBase[0], "0X0000");
    EXPECT_EQ(r.texts.codeLen[0], "0X10000");
    EXPECT_EQ(r.texts.codeBase[1], "0X1000");
    EXPECT_EQ(r.texts.codeLen[1], "0X10000");
    EXPECT_EQ(r.texts.codeBase[2], " 8000h ") << "not reached";

    // The second round gets through the CODE rows and fails in XDATA. Row 1 from 8000H has 10000H
    // - 8000H = 8000H bytes left. Decimal 100 is 64H and binary 10000B is 10H, so row 2 ends well
    // below row 1.
    t = {};
    t.ramSize = "128";
    t.codeBase[0] = "8000H";
    t.codeBase[1] = "100";
    t.codeLen[1] = "10000B";
    t.xdataBase[0] = "0x10000";
    t.xdataLen[0] = "1";
    r = CheckTargetPageTexts(t);
    EXPECT_EQ(r.texts.codeLen[0], "0X8000") << "row 1 runs to the end of the space";
    EXPECT_EQ(r.texts.codeBase[1], "0X0064");
    EXPECT_EQ(r.texts.codeLen[1], "0X0010");
    // Cut to 16 bits, 0x10000 would be 0 and look like a valid start. The range test has to see
    // the full value, and the text must stay as typed.
    EXPECT_EQ(r.message, "   Invaild Base   ") << "0x10000 is not rewritten as 0X0000";
    EXPECT_EQ(r.texts.xdataBase[0], "0x10000");
}

// Just two sizes are accepted, 128 and 256, in any notation: 0X80 is 128 and 100H is 256. The size
// is compared by value, so 127 and 257 fail as surely as text that is no number.
TEST(TargetPageCheck, RamSize) {
    const struct {
        const char* text;
        int ok;
    } cases[] = {{"128", 1}, {"256", 1}, {"0X80", 1}, {"100H", 1}, {"300", 0},
                 {"127", 0}, {"257", 0}, {"", 0},     {"abc", 0},  {"-128", 0}};
    for (const auto& c : cases) {
        TargetPageTexts t;
        t.ramSize = c.text;
        const TargetPageCheck r = CheckTargetPageTexts(t);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(r.messageId, 53032u) << c.text;
            EXPECT_EQ(r.control, 1043) << c.text;
        }
    }
}

// An empty base reads as 0. An empty end is filled in according to the base: FFFFH for base 0, but
// 7FFFH for base 8000H. That end lies below the base, so the pair is refused just like the typed
// 8000H and 4000H.
TEST(TargetPageCheck, Banking) {
    const struct {
        const char* base;
        const char* end;
        int ok;
        const char* message;
        const char* baseText;
        const char* endText;
        int baseValue, endValue;
    } cases[] = {
        {"0", "", 1, nullptr, "0X0000", "0XFFFF", 0, 0xFFFF},
        {"", "", 1, nullptr, "0X0000", "0XFFFF", 0, 0xFFFF},
        {"1000H", "7FFFH", 1, nullptr, "0X1000", "0X7FFF", 0x1000, 0x7FFF},
        {"0X8000", "", 0, "  Missing factor  ", "0X8000", "0X7FFF", 0, 0},
        {"8000H", "4000H", 0, "  Missing factor  ", "0X8000", "0X4000", 0, 0},
        {"10000H", "", 0, "   Invaild Base   ", nullptr, nullptr, 0, 0},
        {"0", "1FFFFH", 0, "   Invaild Range  ", nullptr, nullptr, 0, 0},
        {"zz", "", 0, "   Invaild Base   ", nullptr, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        TargetPageTexts t;
        t.ramSize = "128";
        t.useBank = 1;
        t.bankBase = c.base;
        t.bankEnd = c.end;
        const TargetPageCheck r = CheckTargetPageTexts(t);
        EXPECT_EQ(r.ok, c.ok) << c.base << "/" << c.end;
        if (!c.ok) {
            EXPECT_EQ(r.message, c.message) << c.base << "/" << c.end;
        }
        // The rewritten texts are compared on failing rows too, since a pair refused for its order
        // has already been normalised. A null here means the text is not compared.
        if (c.baseText) {
            EXPECT_EQ(r.texts.bankBase, c.baseText) << c.base;
        }
        if (c.endText) {
            EXPECT_EQ(r.texts.bankEnd, c.endText) << c.end;
        }
        // The numeric results are compared for accepted pairs alone; the zeros in the refused rows
        // are fillers.
        if (c.ok) {
            EXPECT_EQ(r.bankBase, c.baseValue);
            EXPECT_EQ(r.bankEnd, c.endValue);
        }
    }
    // Without banking the bank texts are not looked at.
    TargetPageTexts t;
    t.ramSize = "128";
    t.bankBase = "junk";
    EXPECT_EQ(CheckTargetPageTexts(t).ok, 1);
}

// A name is measured in bytes, with 255 as the longest accepted, and a dot is refused because the
// name carries no extension. An empty fill text passes, but a prefix without digits, "0x", does
// not.
TEST(OutputPageCheck, NamesAndFill) {
    // GBK bytes, two per character, all above 7FH. The name check must let them through although
    // it refuses most ASCII punctuation.
    const std::string chinese = "\xC9\xC1\xB5\xC6"; // 闪灯
    const struct {
        std::string name;
        std::string fill;
        unsigned id;
    } cases[] = {
        {"a-b", "0xFF", 53010},
        {"a/b", "0xFF", 53010},
        {"a b", "0xFF", 53010},
        {"a*", "0xFF", 53010},
        {"a.b", "0xFF", 53010},
        {"", "0xFF", 53010},
        {std::string(256, 'a'), "0xFF", 53010},
        {std::string(255, 'a'), "0xFF", 0},
        {chinese + "_01", "0xFF", 0},
        {"Main_2", "", 0},
        {"Main", "255", 0},
        {"Main", "abc", 53034},
        {"Main", "0x", 53034},
    };
    for (const auto& c : cases) {
        const PageCheckResult r = CheckOutputPageTexts(c.name, c.fill);
        // The name is shortened for the failure output, as two of the cases are over 250
        // characters long.
        EXPECT_EQ(r.ok, c.id == 0) << c.name.substr(0, 20) << " / " << c.fill;
        EXPECT_EQ(r.messageId, c.id) << c.name.substr(0, 20) << " / " << c.fill;
        if (c.id) {
            EXPECT_EQ(r.control, c.id == 53010 ? 1036 : 2036);
        }
    }
}

} // namespace

namespace {

// Texts no user would type but a paste or a damaged project file can hold:
// every check answers with a message and reads nothing outside the text.
TEST(PageChecks, DamagedTexts) {
    // The text with a zero byte is given its length of 3, since a string made from a plain literal
    // would end at the zero. The literal is split because "\x002" would otherwise be read as one
    // hex escape.
    const std::string junk[] = {
        std::string("\x81"),
        std::string("0X\x81"),
        std::string("1\x00"
                    "2",
                    3),
        std::string(5000, '9'),
        std::string(5000, 'F') + "H",
        std::string("\xFF\xFF\xFF"),
        std::string("0x"),
        std::string("H"),
        std::string(" "),
        std::string("12\x81") + "H",
    };
    // Each text is put in turn into the RAM size, a row's start, its length, the bank base and the
    // fill byte, with the other fields valid, so a failure belongs to the field under test.
    for (const std::string& text : junk) {
        TargetPageTexts t;
        t.ramSize = text;
        EXPECT_EQ(CheckTargetPageTexts(t).messageId, 53032u);
        t.ramSize = "128";
        t.codeBase[0] = text;
        t.codeLen[0] = "1";
        TargetPageCheck r = CheckTargetPageTexts(t);
        // The message is left open here because the single blank counts as an empty start beside a
        // length, a different failure from a start that cannot be read.
        EXPECT_EQ(r.ok, 0) << text.substr(0, 10);
        t.codeBase[0] = "0";
        t.codeLen[0] = text;
        r = CheckTargetPageTexts(t);
        // A blank length is an empty one: row 1 then runs to the end.
        if (text == " ") {
            EXPECT_EQ(r.ok, 1);
        } else {
            EXPECT_EQ(r.message, kInvalidRange) << text.substr(0, 10);
        }
        // Clears the bad row length, which would otherwise fail as well and hide the answer for
        // the bank base.
        t = {};
        t.ramSize = "128";
        t.useBank = 1;
        t.bankBase = text;
        r = CheckTargetPageTexts(t);
        const PageCheckResult o = CheckOutputPageTexts("ok", text);
        if (text != " ") {
            EXPECT_EQ(r.message, kInvalidBase) << text.substr(0, 10);
            EXPECT_EQ(o.messageId, 53034u) << text.substr(0, 10);
        }
    }
    // A name holding a lone lead byte or a zero is refused or passed by its bytes, never read past.
    EXPECT_EQ(CheckOutputPageTexts(std::string("a\x00"
                                               "b",
                                               3),
                                   "")
                  .messageId,
              53010u);
    // 300 bytes are past the 255-byte limit, so the name is refused whatever its bytes mean.
    EXPECT_EQ(CheckOutputPageTexts(std::string(300, '\x81'), "").messageId, 53010u);
}

} // namespace
