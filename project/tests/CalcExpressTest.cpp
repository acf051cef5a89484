// The watch-expression evaluator over a stand-in driver and debug-information
// reader, both loaded as modules and reached by export name.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/SharedBuffers.h"
#include "platform/core/ModuleLoader.h"
#include "platform/testing/FakeTarget.h"
#include "platform/ui/WidgetWindow.h"
#include "project/CalcExpress.h"

namespace {

// Copies the first four bytes of Value with memcpy, so nothing is assumed about its alignment.
// Comparisons use all four bytes even for narrow types, so the upper bytes count too: rec.a, a
// signed char holding -2, is expected as 0x000000FE, not sign-extended.
std::uint32_t ValueOf(const _WatchItem& w) {
    std::uint32_t v;
    std::memcpy(&v, w.Value, 4);
    return v;
}
// Reads the same four bytes as ValueOf but as a float bit pattern, so it only means something for
// a result of type 8.
float FloatOf(const _WatchItem& w) {
    float f;
    std::memcpy(&f, w.Value, 4);
    return f;
}

using kiv::test::Var;

// Each test gets its own tables, driver and debug information. SetUp has to run in this order:
// shared buffers first, since the loaders and the register tables are reached through g, then both
// modules, then the sample program, which writes into the driver's memory.
class CalcExpressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion returns from SetUp at once, which matters here because the steps
        // below write through the tables that g points to.
        ASSERT_TRUE(kiv::AllocateSharedBuffers(g));
        // Memory items named as a driver names them, in another case than
        // the evaluator's own on purpose.
        ASSERT_NO_FATAL_FAILURE(
            target.Load(g, KIV_PROJECT_HELPER_DIR, {"CODE", "XData", "Data", "IData", "bit"}));
        // A fatal failure inside Load would only leave Load itself. The macro passes it on, so
        // SetUp stops too and the test body is not run.
        ASSERT_NO_FATAL_FAILURE(symbols.Load(g, KIV_PROJECT_HELPER_DIR));
        // Indexed by space number, in the order of the names given to Load: 0 code, 1 xdata, 2
        // data, 3 idata, 4 bit. The same numbers index mem and appear as nSpace in results.
        items = g.pDebugWindowTable->pMemoryItems;

        // calloc zeroes the entries, so the fields not set below are 0. The entry count must match
        // nSfrCount.
        auto* sfr = static_cast<_SfrItem*>(std::calloc(2, sizeof(_SfrItem)));
        std::strcpy(sfr[0].szName, "P1");
        sfr[0].nAddress = 0x90;
        sfr[0].nType = 3;
        std::strcpy(sfr[1].szName, "PSW");
        sfr[1].nAddress = 0xD0;
        sfr[1].nType = 3;
        g.pSfrTable->pSfr = sfr;
        g.pSfrTable->nSfrCount = 2;
        auto* bits = static_cast<_BitSfrItem*>(std::calloc(1, sizeof(_BitSfrItem)));
        std::strcpy(bits[0].szName, "CY");
        // A bit address is that of its byte plus the bit number: PSW at D0H, bit 7, gives D7H.
        bits[0].nAddress = 0xD7;
        g.pSfrTable->pBitSfr = bits;
        g.pSfrTable->nBitSfrCount = 1;

        // Comes last because it needs both modules: it registers variables with the reader and
        // fills the driver's memory.
        AddProgram();
    }
    void TearDown() override { kiv::FreeSharedBuffers(g); }

    void AddVariable(const _WatchItem& w) { symbols.AddVariable(w); }
    // The handle ties an entry to its owner. rec carries handle 10, so its members are the entries
    // added under 10, and the order of adding is the order of the children.
    void AddEntry(int handle, const _WatchItem& w) { symbols.AddEntry(handle, w); }

    // A small loaded program, described as the debug-information reader
    // describes it (an array's entries are its dimensions, outermost first,
    // each the element type with the dimension at +56; +64 of an array counts
    // its dimensions, of a struct or function its entries):
    //   unsigned int counter;             data 30H
    //   struct { char a; int b; unsigned char arr[3]; } rec;  xdata 100H
    //   struct rec* p;                    data 40H, points into xdata
    //   char* gp;                         data 50H, generic (3 bytes)
    //   int tbl[4];                       code 200H
    //   unsigned char m[2][3];            idata 60H
    //   bit flag;                         bit 05H
    //   int f(char);                      function
    void AddProgram() {
        // The arguments run name, type, space, address, size, handle. Later ones, where given, are
        // the entry count and, for p, the space it points into.
        AddVariable(Var("counter", 5, 2, 0x30, 2, 5));
        // The size covers the members without padding: 1 for a, 2 for b and 3 for arr make 6. The
        // entry count 3 must match the entries added under handle 10.
        AddVariable(Var("rec", 32, 1, 0x100, 6, 10, 3));
        AddEntry(10, Var("a", 2, 255, 0, 1));
        AddEntry(10, Var("b", 4, 255, 1, 2));
        // For a member the address is its offset in the struct and space 255 means it has none of
        // its own; it takes the struct's. So rec.arr[2] is xdata 100H + 3 + 2 = 105H.
        AddEntry(10, Var("arr", 38, 255, 3, 3, 20, 1));
        AddEntry(20, Var("", 3, 255, 3, 1));
        AddVariable(Var("p", 35, 2, 0x40, 2, 30, 0, 1));
        // The target of p shares handle 10 with rec, so p->b finds the same member list without a
        // second copy.
        AddEntry(30, Var("", 32, 255, 0, 6, 10, 3));
        // Three bytes: a tag that selects the space, then the address with its high byte first.
        AddVariable(Var("gp", 36, 2, 0x50, 3, 40));
        AddEntry(40, Var("", 2, 255, 0, 1));
        AddVariable(Var("tbl", 38, 0, 0x200, 8, 50, 1));
        AddEntry(50, Var("", 4, 255, 4, 2));
        // Stored row by row: m[1][2] is 60H + 1 * 3 + 2 = 65H, which holds 15H.
        AddVariable(Var("m", 38, 3, 0x60, 6, 60, 2));
        AddEntry(60, Var("", 3, 255, 2, 1));
        AddEntry(60, Var("", 3, 255, 3, 1));
        // Declared with type 0, yet an evaluated bit is expected to come back as type 1.
        AddVariable(Var("flag", 0, 4, 0x05, 1));
        // The first entry under handle 70 is the return type and the second the parameter;
        // RangesAndChildren relies on that order.
        AddVariable(Var("f", 37, 0, 0x300, 2, 70, 2));
        AddEntry(70, Var("", 4, 255, 0, 2));
        AddEntry(70, Var("c", 2, 255, 0x08, 1));

        mem[2][0x30] = 0x12; // counter = 1234H (big-endian)
        mem[2][0x31] = 0x34;
        mem[1][0x100] = 0xFE; // rec.a = -2
        mem[1][0x101] = 0x01; // rec.b = 0102H
        mem[1][0x102] = 0x02;
        mem[1][0x103] = 7; // rec.arr = {7, 8, 9}
        mem[1][0x104] = 8;
        mem[1][0x105] = 9;
        mem[2][0x40] = 0x01; // p = 0100H
        mem[2][0x41] = 0x00;
        mem[2][0x50] = 0xFF; // gp = code:0400H
        mem[2][0x51] = 0x04;
        mem[2][0x52] = 0x00;
        mem[0][0x400] = 'Z';
        for (int i = 0; i < 4; ++i) { // tbl = {1000, 1001, 1002, 1003}
            // High byte first, as the target stores an int: 1003 is 03EBH, so 206H holds 03H and
            // 207H holds EBH.
            mem[0][0x200 + 2 * i] = static_cast<std::uint8_t>((1000 + i) >> 8);
            mem[0][0x201 + 2 * i] = static_cast<std::uint8_t>((1000 + i) & 0xFF);
        }
        for (int i = 0; i < 6; ++i)
            mem[3][0x60 + i] = static_cast<std::uint8_t>(0x10 + i);
        // Bit space takes one byte of mem for each bit address.
        mem[4][0x05] = 1;
    }

    // Evaluates text and returns the result record. The return code goes to last, which the next
    // Eval overwrites, so check it before evaluating again.
    _WatchItem Eval(const char* text) {
        _WatchItem w;
        // The filler makes a field that the evaluator leaves unset show up as garbage instead of
        // passing as a zero.
        std::memset(&w, 0xCC, sizeof w);
        // The first argument carries either a small operation number or, as here, the address of
        // the expression text.
        last = CalcExpressDispatch(&g, reinterpret_cast<WPARAM>(text), reinterpret_cast<LPARAM>(&w));
        return w;
    }

    GLOBALDATA g{};
    kiv::test::FakeTarget target;
    kiv::test::FakeSymparse symbols;
    // A reference to the driver's own array of space pointers, so a write through mem is what the
    // next evaluation reads from the target.
    std::uint8_t* (&mem)[5] = target.mem;
    _MemoryItem* items = nullptr;
    LRESULT last = 0;
};

struct Case {
    const char* text;
    int type;
    int space;
    std::uint32_t value;
    int address = -1; // checked when not -1
};

// Rows run in order over one memory image that is not reset between them. Values computed by an
// operator are expected in space 10 and constants in space 5, while something read from the target
// keeps the space it was read from.
TEST_F(CalcExpressTest, ValuesOfTargetAndConstants) {
    // PSW bits 3 and 4 select the register bank, eight bytes each. 08H means bank 1, starting at
    // 08H, so R3 is at 0BH and R0 at 08H.
    mem[2][0xD0] = 0x08; // PSW: bank 1
    mem[2][0x0B] = 0x5A; // R3 of bank 1
    mem[2][0xE0] = 0x77; // ACC
    mem[2][0x82] = 0x34; // DPL, DPH: DPTR is read with the lower address high
    mem[2][0x83] = 0x12;
    mem[2][0x90] = 0xA5; // P1
    mem[4][0xD7] = 1;    // CY
    // P0 is the byte at 80H, so its bit 2 has bit address 82H.
    mem[4][0x82] = 1;    // P0.2
    // Bytes 20H to 2FH map to bit addresses from 0 up, eight per byte: (21H - 20H) * 8 + 7 = 0FH.
    mem[4][0x0F] = 1;    // 21H.7
    mem[1][0x100] = 0xFE;
    mem[2][0x40] = 0x01;
    mem[2][0x41] = 0x00;
    // Digits after a space name are hexadecimal even without a suffix, so DATA:30 is 30H. Shift
    // counts wrap at 32: 1 << 33 shifts by 1 and gives 2. Right shifts keep the sign, so -16 >> 2
    // is -4. Casts of constants cut to width: (char)300 is 300 - 256 = 44. The left operand sets
    // the type of a sum: 1+tbl[1] has type 6, tbl[1]+1 has type 4.
    const Case cases[] = {
        {"R3", 3, 2, 0x5A, 0x0B},
        {"r0", 3, 2, 0, 0x08},
        {"A", 3, 2, 0x77, 0xE0},
        {"DPTR", 5, 2, 0x3412, 0x82},
        {"p1", 3, 2, 0xA5, 0x90},
        {"CY", 1, 4, 1, 0xD7},
        {"DATA:30", 3, 2, 0x12, 0x30},
        {"data:0x30", 3, 2, 0x12, 0x30},
        {"XDATA:100", 3, 1, 0xFE, 0x100},
        {"CODE:0400h", 3, 0, 'Z', 0x400},
        {"IDATA:61", 3, 3, 0x11, 0x61},
        {"BIT:5", 1, 4, 1, 0x05},
        {"DATA:80.2", 1, 4, 1, 0x82},
        {"DATA:21.7", 1, 4, 1, 0x0F},
        {"P1.0", 1, 4, 0, 0x90},
        {"(int)DATA:30", 4, 2, 0x1234, 0x30},
        {"(unsigned long)DATA:30", 7, 2, 0x12340000, 0x30},
        {"(char)300", 2, 5, 44},
        {"(unsigned int)70000", 5, 5, 70000 & 0xFFFF},
        {"counter", 5, 2, 0x1234, 0x30},
        {"flag", 1, 4, 1, 0x05},
        {"-1", 6, 10, 0xFFFFFFFF},
        {"7 % 3", 6, 10, 1},
        {"7 MOD 3", 6, 10, 1},
        {"1+2*3", 6, 10, 7},
        {"(1+2)*3", 6, 10, 9},
        {"10-4-3", 6, 10, 3},
        {"1 SHL 4 | 1", 6, 10, 17},
        {"-16 >> 2", 6, 10, static_cast<std::uint32_t>(-4)},
        {"1 << 33", 6, 10, 2},
        {"HIGH 1234H", 3, 10, 0x12},
        {"LOW counter", 3, 10, 0x34},
        {"SIZEOF counter", 5, 5, 2},
        {"!0", 6, 10, 1},
        {"~0", 6, 10, 0xFFFFFFFF},
        {"3 > 2", 5, 10, 1},
        {"3 LE 2", 5, 10, 0},
        {"-1 < 0", 5, 10, 1},
        {"2 == 2", 5, 10, 1},
        {"'A'", 7, 5, 0x41},
        {"'ab'", 7, 5, 0x6162},
        {"\"abcd\"", 7, 5, 0x61626364},
        {"0x1F", 6, 5, 31},
        {"1FH", 6, 5, 31},
        {"101B", 6, 5, 5},
        {"1, 2", 6, 10, 1},
        {"2147483647 + 1", 6, 10, 0x80000000},
        {"0x80000000 / -1", 6, 10, 0x80000000},
        {"0x80000000 MOD -1", 6, 10, 0},
        {"&counter", 41, 2, 0x30},
        {"++counter", 5, 2, 0x1235},
        {"rec.a", 2, 1, 0xFE, 0x100},
        {"rec.b", 4, 1, 0x0102, 0x101},
        {"rec.arr[2]", 3, 1, 9, 0x105},
        {"p->b", 4, 1, 0x0102, 0x101},
        {"*p", 32, 1, 0x100, 0x100},
        {"p[0].b", 4, 1, 0x0102, 0x101},
        {"*gp", 2, 0, 'Z', 0x400},
        {"tbl[3]", 4, 0, 1003, 0x206},
        {"1+tbl[1]", 6, 10, 1002},
        {"tbl[1]+1", 4, 10, 1002},
        {"m[1][2]", 3, 3, 0x15, 0x65},
        {"*tbl", 4, 0, 1000, 0x200},
    };
    for (const Case& c : cases) {
        // Adds the expression to each failure message, since every row fails on the same source
        // lines.
        SCOPED_TRACE(c.text);
        const _WatchItem w = Eval(c.text);
        // Ends the test at the first expression that does not evaluate, because the other fields
        // would then say nothing useful; the error number is printed instead.
        ASSERT_EQ(last, 1) << w.nError;
        EXPECT_EQ(w.nStatus, 15);
        EXPECT_EQ(w.nType, c.type);
        EXPECT_EQ(w.nSpace, c.space);
        EXPECT_EQ(ValueOf(w), c.value);
        if (c.address != -1) {
            EXPECT_EQ(w.nAddress, c.address);
        }
        // Checked for constants as well: as the record starts out filled with CCH, the evaluator
        // must clear this flag itself.
        EXPECT_EQ(w.bReadFailed, 0);
    }
}

TEST_F(CalcExpressTest, Floats) {
    const _WatchItem a = Eval("1.5");
    ASSERT_EQ(last, 1);
    EXPECT_EQ(a.nType, 8);
    EXPECT_FLOAT_EQ(FloatOf(a), 1.5f);
    // The left operand is a float, so the integer 2 is converted and the result stays a float.
    const _WatchItem b = Eval("-2.25 * 2");
    ASSERT_EQ(last, 1);
    EXPECT_FLOAT_EQ(FloatOf(b), -4.5f);
    const _WatchItem c = Eval("1.5 > 1");
    // A comparison of floats still gives the integer 1, not the bit pattern of 1.0f.
    EXPECT_EQ(ValueOf(c), 1u);
    // An integer left operand stays an integer: the float is truncated first.
    const _WatchItem d = Eval("3 + 1.75");
    EXPECT_EQ(d.nType, 6);
    EXPECT_EQ(ValueOf(d), 4u);
    const _WatchItem e = Eval("(float)5");
    EXPECT_EQ(e.nType, 8);
    EXPECT_EQ(ValueOf(e), 5u); // re-typed, not converted
    EXPECT_EQ(Eval("1.5 MOD 2").nError, 52060);
    EXPECT_EQ(Eval("1.5 AND 1").nError, 52060);
    EXPECT_EQ(Eval("1.x").nError, 52062);
    EXPECT_EQ(Eval("1.0 / 0.0").nError, 52065);
}

// On failure the call returns 0, nStatus is 0 and nError holds the reason.
TEST_F(CalcExpressTest, ErrorNumbers) {
    struct Err {
        const char* text;
        int error;
    };
    // Several rows sit just past a limit: tbl has entries 0 to 3, so index 4 is refused, and a
    // character constant holds at most four characters because the value has four bytes. DATA:30.3
    // fails because byte 30H is not bit-addressable, and DATA:21.8 because bits end at 7.
    const Err cases[] = {
        {"", 52060},
        {"1 2", 52060},
        {"(-1)", 52060},
        {"DATA 30", 52060},
        {"DATA:zz", 52060},
        {"1 +", 52060},
        {"1)", 52060},
        {"(1", 52060},
        {"tbl[1", 52060},
        {"(1 ]", 52064},
        {"tbl[1)", 52064},
        {"(int 5", 52064},
        {"-counter", 52060},   // negation of an unsigned type
        {"tbl[4]", 52060},     // index past the count
        {"m[2]", 52060},       // past the outer dimension
        {"m[1][3]", 52060},    // past the inner dimension
        {"m[1][2][0]", 52060}, // more indexes than dimensions
        {"rec -> a", 52060},   // not a pointer
        {"counter..3", 52060}, // has a debug handle
        {"(unsigned float)1", 52060},
        {"(int)counter", 52060}, // only a byte in memory can be re-read wider
        {"1$", 52061},
        {"a = 1", 52061},
        {"12abc", 52062},
        {"DATA:0x30H", 52062},
        {"1/0", 52065},
        {"7 MOD 0", 52065},
        {"nothing", 52066},
        {"EOL", 52066}, // the end of the text has no spelling
        {"rec.zz", 52066},
        {"rec.A", 52066}, // member names keep their case
        {"'abcde'", 52067},
        {"''", 52067},
        {"'ab", 52068},
        {"DATA:30.3", 52069},
        {"DATA:21.8", 52069},
        {"5..2", 52070},
        {"*counter", 52072},
        {"gp->a", 52060}, // target is not a struct
    };
    for (const Err& c : cases) {
        SCOPED_TRACE(c.text);
        const _WatchItem w = Eval(c.text);
        EXPECT_EQ(last, 0);
        EXPECT_EQ(w.nStatus, 0);
        EXPECT_EQ(w.nError, c.error);
    }
    // A token longer than 255 characters ends the evaluation.
    EXPECT_EQ(Eval(std::string(256, 'x').c_str()).nError, 52067);
    // At 255 characters the token is still accepted as a name, so the error is the one for an
    // undefined name.
    EXPECT_EQ(Eval(std::string(255, 'x').c_str()).nError, 52066);
}

// The tag is decoded when the pointer itself is read. An unknown one such as 42H gives space 255
// but is no error until the pointer is followed.
TEST_F(CalcExpressTest, GenericPointerTagsAndArrowWithoutSpace) {
    const struct {
        std::uint8_t tag;
        int space;
    } tags[] = {{0x00, 3}, {0x01, 1}, {0xFE, 7}, {0xFF, 0}, {0x42, 255}};
    for (const auto& t : tags) {
        // Only the tag changes; the two address bytes still hold 04H 00H from AddProgram, hence
        // the constant 0400H below.
        mem[2][0x50] = t.tag;
        const _WatchItem w = Eval("gp");
        ASSERT_EQ(last, 1);
        EXPECT_EQ(w.nPointerSpace, t.space) << int(t.tag);
        EXPECT_EQ(ValueOf(w), 0x0400u);
    }
    // Lies over the same three bytes as gp, but its handle 30 leads to the struct, so -> has
    // members to look up.
    AddVariable(Var("gs", 36, 2, 0x50, 3, 30)); // generic pointer to struct rec
    mem[2][0x50] = 0x42;
    EXPECT_EQ(Eval("gs->a").nError, 52070);
    // Tag 01H is xdata and the address becomes 0100H, where rec is stored. b is at offset 1, so
    // the bytes 01H 02H are read from 101H.
    mem[2][0x50] = 0x01;
    mem[2][0x51] = 0x01;
    mem[2][0x52] = 0x00;
    const _WatchItem w = Eval("gs->b");
    ASSERT_EQ(last, 1);
    EXPECT_EQ(ValueOf(w), 0x0102u);
}

// To fetch a child, the caller puts its index in nChildren and passes the parent record, which is
// then overwritten with the child. Another child therefore needs a fresh parent.
TEST_F(CalcExpressTest, RangesAndChildren) {
    _WatchItem r = Eval("XDATA:100..4");
    ASSERT_EQ(last, 1);
    EXPECT_EQ(r.nType, 38);
    // For a range this is the element type: 3 for plain memory, 4 when an (int) cast precedes it.
    EXPECT_EQ(r.nPassThrough, 3);
    EXPECT_EQ(r.nElements, 4);
    EXPECT_EQ(r.nChildren, 4); // operation 1 ran
    // Index 3 of the range is address 103H, the first byte of rec.arr, which holds 7.
    r.nChildren = 3;
    ASSERT_EQ(CalcExpressDispatch(&g, CALC_GET_CHILD, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_STREQ(r.szName, "[03]");
    EXPECT_EQ(r.nAddress, 0x103);
    EXPECT_EQ(ValueOf(r), 7u);

    _WatchItem ri = Eval("(int)XDATA:100..2");
    ASSERT_EQ(last, 1);
    EXPECT_EQ(ri.nPassThrough, 4);
    // Elements are two bytes wide here, so child 1 starts at 100H + 2 = 102H and joins 02H and 07H
    // into 0207H.
    ri.nChildren = 1;
    CalcExpressDispatch(&g, CALC_GET_CHILD, reinterpret_cast<LPARAM>(&ri));
    EXPECT_EQ(ri.nAddress, 0x102);
    EXPECT_EQ(ValueOf(ri), 0x0207u);

    _WatchItem s = Eval("rec");
    EXPECT_EQ(s.nChildren, 3);
    s.nChildren = 1;
    CalcExpressDispatch(&g, CALC_GET_CHILD, reinterpret_cast<LPARAM>(&s));
    EXPECT_STREQ(s.szName, "b");
    EXPECT_EQ(ValueOf(s), 0x0102u);

    _WatchItem f = Eval("f");
    EXPECT_EQ(f.nChildren, 2);
    // Child 0 of a function is its return type and child 1 its parameter. The label ends with the
    // type name in brackets, and there is no space to read from.
    f.nChildren = 0;
    CalcExpressDispatch(&g, CALC_GET_CHILD, reinterpret_cast<LPARAM>(&f));
    EXPECT_STREQ(f.szName, "\xB7\xB5\xBB\xD8\xD6\xB5[int]");
    EXPECT_EQ(f.nSpace, 255);
    // Evaluated again because the call above turned f into its child.
    _WatchItem f1 = Eval("f");
    f1.nChildren = 1;
    CalcExpressDispatch(&g, CALC_GET_CHILD, reinterpret_cast<LPARAM>(&f1));
    EXPECT_STREQ(f1.szName, "\xB2\xCE\xCA\xFD\xC1\xD0\xB1\xED[char]");

    // With one index of two given, the result is still an array: row 1 at 60H + 3 = 63H, with the
    // three columns as children.
    _WatchItem m = Eval("m[1]");
    ASSERT_EQ(last, 1);
    EXPECT_EQ(m.nType, 38);
    EXPECT_EQ(m.nAddress, 0x63);
    EXPECT_EQ(m.nChildren, 3);
}

TEST_F(CalcExpressTest, ReadFailuresAndWrites) {
    // A failed read does not stop the evaluation. counter counts as 0, so the sum is 1, and the
    // failure flag carries through the addition into the result.
    target.Fail(true);
    _WatchItem w = Eval("counter + 1");
    ASSERT_EQ(last, 1);
    EXPECT_EQ(w.bReadFailed, 1);
    EXPECT_EQ(ValueOf(w), 1u);
    target.Fail(false);

    // No driver export for a space: the value is 0 and flagged, still a success.
    std::strcpy(items[2].szReadExport, "Read_Missing");
    w = Eval("DATA:30");
    ASSERT_EQ(last, 1);
    EXPECT_EQ(w.bReadFailed, 1);
    EXPECT_EQ(ValueOf(w), 0u);
    // Must be restored, as the evaluations of counter below read through this same export.
    std::strcpy(items[2].szReadExport, "Read_Data");
    // PDATA has no memory item.
    EXPECT_EQ(Eval("PDATA:10").bReadFailed, 1);

    // Writes put the value into target order.
    w = Eval("counter");
    // Value holds the number in host order; the write turns it into target order, BEH at 30H and
    // EFH at 31H.
    std::uint32_t v = 0xBEEF;
    std::memcpy(w.Value, &v, 4);
    EXPECT_EQ(CalcExpressDispatch(&g, CALC_WRITE_VALUE, reinterpret_cast<LPARAM>(&w)), 1);
    EXPECT_EQ(mem[2][0x30], 0xBE);
    EXPECT_EQ(mem[2][0x31], 0xEF);
    // Re-read (operation 3) sees the new bytes and answers 0.
    _WatchItem again = Eval("counter");
    // Changed behind the record's back: BEH remains from the write above and 01H is new, so the
    // refreshed value is BE01H.
    mem[2][0x31] = 0x01;
    EXPECT_EQ(CalcExpressDispatch(&g, CALC_REFRESH, reinterpret_cast<LPARAM>(&again)), 0);
    EXPECT_EQ(ValueOf(again), 0xBE01u);
    // Widths outside 1-4 are refused before anything reaches the driver.
    for (int width : {0, 5, -1, 84}) {
        // A copy of a record that was written successfully, so the width is the only reason left
        // for a refusal.
        _WatchItem bad = w;
        bad.nSize = width;
        EXPECT_EQ(CalcExpressDispatch(&g, CALC_WRITE_VALUE, reinterpret_cast<LPARAM>(&bad)), 0) << width;
    }
    // Without a debug-information reader names are undefined; registers still read.
    g.pSystemState->hSymparse = 0;
    EXPECT_EQ(Eval("counter").nError, 52066);
    // 18H selects bank 3, which starts at 18H, so R7 is at 1FH.
    mem[2][0xD0] = 0x18;
    mem[2][0x1F] = 0x42;
    EXPECT_EQ(ValueOf(Eval("R7")), 0x42u);
    // P1 comes from the register table that SetUp filled, not from the reader. This test writes
    // nothing to 90H, so the expected value is 0.
    EXPECT_EQ(ValueOf(Eval("P1")), 0u);
}

TEST_F(CalcExpressTest, OperationsWithoutTheirRecordDoNothing) {
    for (WPARAM op = 0; op <= 9; ++op)
        EXPECT_EQ(CalcExpressDispatch(&g, op, 0), 0) << op;
    // An expression without a record to receive its result is refused like the numbered
    // operations.
    EXPECT_EQ(CalcExpressDispatch(&g, reinterpret_cast<WPARAM>("1+1"), 0), 0);
}

TEST_F(CalcExpressTest, DumpIsBoundedByItsBuffers) {
    // Asks for more than the dump can hold. The size is cut to 4096 bytes before the driver is
    // called, as LastCount shows.
    _WatchItem src = Eval("XDATA:0..5000");
    ASSERT_EQ(last, 1);
    _WatchItem dst{};
    // The two null pointers are outputs: the dump sets them to a data block and a block with one
    // flag per byte, and the caller must release both with std::free.
    WatchDumpRequest req{&src, &dst, nullptr, nullptr};
    mem[1][0] = 0x11;
    EXPECT_EQ(CalcExpressDispatch(&g, CALC_DUMP, reinterpret_cast<LPARAM>(&req)), 1);
    ASSERT_NE(req.pData, nullptr);
    EXPECT_EQ(WatchDumpSize(src, dst), 4096u);
    EXPECT_EQ(target.LastCount(), 4096);
    EXPECT_EQ(req.pData[0], 0x11);
    // The last valid index, showing that the flags are filled to the end of the block.
    EXPECT_EQ(req.pFlags[4095], 1);
    std::free(req.pData);
    std::free(req.pFlags);

    _WatchItem t = Eval("tbl");
    // Sets how many elements to dump: four ints of two bytes give the eight bytes expected below,
    // the last being the low byte of 1003.
    t.nChildren = 4;
    WatchDumpRequest req2{&t, &dst, nullptr, nullptr};
    EXPECT_EQ(CalcExpressDispatch(&g, CALC_DUMP, reinterpret_cast<LPARAM>(&req2)), 1);
    EXPECT_EQ(target.LastCount(), 8);
    EXPECT_EQ(req2.pData[7], (1003 & 0xFF));
    std::free(req2.pData);
    std::free(req2.pFlags);
}

TEST_F(CalcExpressTest, InfoBlockAndLocals) {
    CCalcExpress calc(&g);
    // One record serves all the calls below, so the failing expression also shows that bValid and
    // nCount are reset, not left from the call before.
    _ValueInfoItem info;
    // The caption is built from the space name in lower case, the address in four hex digits, the
    // count and then the text as typed.
    calc.BuildInfo("XDATA:100..4", info);
    EXPECT_STREQ(info.szCaption, "xdata:0100..4, XDATA:100..4");
    EXPECT_EQ(info.nAddress, 0x100u);
    EXPECT_EQ(info.nCount, 4u);
    EXPECT_EQ(info.bValid, 1);
    EXPECT_STREQ(info.szReadExport, "Read_XData");
    calc.BuildInfo("counter", info);
    // For a plain variable the count is its size in bytes, 2 for counter.
    EXPECT_STREQ(info.szCaption, "data:0030..2, counter");
    // The expression alone has 37 characters, so the caption must be cut; 31 remain before the
    // terminating zero.
    calc.BuildInfo("counter + counter + counter + counter", info);
    EXPECT_EQ(std::strlen(info.szCaption), 31u);
    calc.BuildInfo("1+", info);
    EXPECT_STREQ(info.szCaption, "error");
    EXPECT_EQ(info.bValid, 0);
    EXPECT_EQ(info.nCount, 0u);
    EXPECT_EQ(calc.Dispatch(CALC_INFO_WINDOW, reinterpret_cast<LPARAM>("")), 0);

    // Used only as a buffer here: the operation stores a 32-bit count in its first four bytes.
    _WatchItem count{};
    EXPECT_EQ(CalcExpressDispatch(&g, CALC_LOCAL_COUNT, reinterpret_cast<LPARAM>(&count)), 1);
    std::int32_t n;
    std::memcpy(&n, &count, 4);
    // One for each AddVariable call in AddProgram, so a variable added there changes this number.
    EXPECT_EQ(n, 8);
    std::vector<_LocalVariableItem> locals(static_cast<std::size_t>(n));
    WatchLocalListRequest request{n, locals.data()};
    EXPECT_EQ(CalcExpressDispatch(&g, CALC_LOCAL_LIST, reinterpret_cast<LPARAM>(&request)), 1);
    EXPECT_STREQ(locals[0].szName, "counter");
    // A smaller array than the list gets no more records than it holds.
    std::vector<_LocalVariableItem> two(3);
    std::memset(&two[2], 0x5A, sizeof two[2]);
    WatchLocalListRequest small{2, two.data()};
    CalcExpressDispatch(&g, CALC_LOCAL_LIST, reinterpret_cast<LPARAM>(&small));
    EXPECT_EQ(two[2].reserved0[0], 0x5A);
}

TEST_F(CalcExpressTest, FormatSendsTheRecordToTheFirstWatchPane) {
    std::string seenText;
    std::uint32_t seenValue = 0;
    // The text buffer arrives in wParam and the evaluated record in lParam. The pane replaces the
    // buffer's contents with the formatted value.
    kiv::ui::MessageWindow pane([&](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg != UM_FORMAT_WATCH_VALUE) return 0;
        seenValue = ValueOf(*reinterpret_cast<const _WatchItem*>(lp));
        char* buffer = reinterpret_cast<char*>(wp);
        // Has to be read before snprintf overwrites it: on entry the first byte is a mode, 1 for
        // CALC_FORMAT and 0 for CALC_FORMAT_CLEAR. Adding '0' makes it readable text.
        seenText = std::string(1, buffer[0] + '0');
        std::snprintf(buffer, kWatchTextBufferSize, "0x%04X", seenValue);
        return 0;
    });
    g.pPaneTable->hWatchWnd[0] = pane.hwnd();
    char buffer[kWatchTextBufferSize] = "counter";
    EXPECT_EQ(CalcExpressDispatch(&g, CALC_FORMAT, reinterpret_cast<LPARAM>(buffer)), 1);
    EXPECT_EQ(seenText, "1");
    EXPECT_EQ(seenValue, 0x1234u);
    EXPECT_STREQ(buffer, "0x1234");
    // The buffer is both input and output, so the expression has to be put back before each call.
    std::strcpy(buffer, "counter");
    CalcExpressDispatch(&g, CALC_FORMAT_CLEAR, reinterpret_cast<LPARAM>(buffer));
    EXPECT_EQ(seenText, "0");
    std::strcpy(buffer, "1 +");
    seenText.clear();
    CalcExpressDispatch(&g, CALC_FORMAT, reinterpret_cast<LPARAM>(buffer));
    // A failed evaluation empties the buffer and sends nothing to the pane, so seenText stays
    // empty.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(seenText, "");
}

// The value window's record travels in wParam, where the main window reads it.
TEST_F(CalcExpressTest, InfoWindowSendsTheRecordToTheMainWindowInWParam) {
    std::string caption;
    // Starts at a value other than the expected 0, so the check below also proves that the message
    // arrived.
    LPARAM second = -1;
    kiv::ui::MessageWindow frame([&](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg != UM_SHOW_INFO_WINDOW || !wp) return 0;
        // Copied while the message is being handled, so the test does not depend on the record
        // outliving the call.
        caption = reinterpret_cast<const _ValueInfoItem*>(wp)->szCaption;
        second = lp;
        return 0;
    });
    g.pSystemState->hMainWnd = frame.hwnd();
    EXPECT_EQ(CalcExpressDispatch(&g, CALC_INFO_WINDOW, reinterpret_cast<LPARAM>("XDATA:100..4")), 1);
    EXPECT_EQ(caption, "xdata:0100..4, XDATA:100..4");
    EXPECT_EQ(second, 0);
    // The frame window is destroyed when the test body ends, before TearDown runs, so its handle
    // must not stay in the shared state.
    g.pSystemState->hMainWnd = 0;
}

} // namespace
