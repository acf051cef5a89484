// The clipboard texts of a selection and the byte search, over a state
// record and an in-memory space.
#include "memview/DumpOperations.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kiv::memview {
namespace {

// Builds a state with rows of 16 bytes over addresses 0 to end, end included. The selection is
// half open: low is its first byte and high is one past its last, so 0x0E and 0x12 select the four
// bytes 0E to 11.
DumpState Space(int mode, int width, std::uint32_t end, int selKind, std::int64_t low, std::int64_t high) {
    DumpState s;
    s.mode = mode;
    s.displayWidth = width;
    s.bytesPerRow = 16;
    s.memory.nHighAddress = end;
    s.selKind = selKind;
    s.selAnchor = high; // the anchor may sit on either side
    s.selEnd = low;
    return s;
}

// A space of 256 bytes that hold their own addresses; unread where the
// address is in unread.
RangeReader OwnAddresses(std::vector<std::int64_t> unread = {}) {
    // The list is captured by value because the reader is used after the function's parameter is
    // gone.
    return [unread](std::int64_t address, std::uint8_t* data, std::uint8_t* valid, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            data[i] = static_cast<std::uint8_t>(address + i);
            // The address stays in data even where valid is cleared below, so a text that ignored
            // the flags would show the real value and fail the comparison.
            valid[i] = 1;
            for (auto u : unread)
                if (u == address + static_cast<std::int64_t>(i)) valid[i] = 0;
        }
        // Unread bytes are reported through valid alone. A false result would mean that the whole
        // range failed, which is a different case.
        return true;
    };
}

TEST(DumpCopy, TextFormsOfEachModeAndSelection) {
    // In byte width, byte n of a row has its digits at column 3n, with a blank before each byte
    // but the first. Byte 0E starts at column 42, so 41 blanks plus its own separator keep it
    // there.
    const std::string blanks41(41, ' ');
    // A selection over several rows pads its first row to the on-screen column, while one inside a
    // single row does not. Double words take nine columns a group, so byte 1E, the third byte of
    // the fourth group, starts at 3 * 9 + 2 * 2 = 31. In the bit form each cell is two columns
    // wide with its value right-aligned, so cell 0F starts at column 30.
    struct Case {
        const char* name;
        int mode, width, kind;
        std::int64_t low, high;
        std::vector<std::int64_t> unread;
        std::string text;
    } cases[] = {
        {"hex across rows keeps the columns",
         kModeDump,
         kWidthByte,
         kSelectHex,
         0x0E,
         0x12,
         {},
         blanks41 + " 0E 0F\r\n10 11"},
        {"hex inside one row starts with its first byte",
         kModeDump,
         kWidthByte,
         kSelectHex,
         2,
         5,
         {},
         " 02 03 04"},
        {"hex of a whole row",
         kModeFile,
         kWidthByte,
         kSelectHex,
         0x10,
         0x20,
         {},
         "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"},
        {"hex in words groups by two", kModeDump, kWidthWord, kSelectHex, 0, 6, {}, "0001 0203 0405"},
        {"hex in double words groups by four",
         kModeDump,
         kWidthDword,
         kSelectHex,
         0x1E,
         0x22,
         {},
         std::string(31, ' ') + "1E1F\r\n2021"},
        {"unread bytes copy as question marks",
         kModeDump,
         kWidthByte,
         kSelectHex,
         0x40,
         0x43,
         {0x41},
         "40 ?? 42"},
        {"text keeps letters and digits only",
         kModeDump,
         kWidthByte,
         kSelectText,
         0x30,
         0x3C,
         {0x31},
         "0.23456789.."},
        {"text shows no byte of a double-byte character",
         kModeFile,
         kWidthByte,
         kSelectText,
         0xB0,
         0xB2,
         {},
         ".."},
        {"text across rows pads with one blank",
         kModeFile,
         kWidthByte,
         kSelectText,
         0x4E,
         0x52,
         {},
         std::string(14, ' ') + "NO\r\nPQ"},
        {"bit form", kModeBit, kWidthByte, kSelectHex, 0x01, 0x04, {0x03}, " 1 2 ?"},
        {"bit form across rows",
         kModeBit,
         kWidthByte,
         kSelectHex,
         0x0F,
         0x11,
         {},
         std::string(30, ' ') + " F\r\n10"},
    };
    // The cases share no state: each one gets its own DumpState and reader, and c.name tells which
    // one failed.
    for (const Case& c : cases) {
        const DumpState s = Space(c.mode, c.width, 0xFF, c.kind, c.low, c.high);
        EXPECT_EQ(SelectionText(s, OwnAddresses(c.unread)), c.text) << c.name;
    }
}

TEST(DumpCopy, NothingWithoutASelectionAndAllUnreadWhenTheReadFails) {
    DumpState s = Space(kModeDump, kWidthByte, 0xFF, kSelectNone, 0, 4);
    // The kind decides, not the range: anchor and end still span four bytes here.
    EXPECT_EQ(SelectionText(s, OwnAddresses()), "");
    s.selKind = kSelectHex;
    const RangeReader failing = [](std::int64_t, std::uint8_t* data, std::uint8_t*, std::uint32_t) {
        data[0] = 0x55; // whatever a failed read left behind is not shown
        return false;
    };
    // The failing reader never touches the valid flags, so the question marks must come from its
    // false result. There is one pair for each of the four selected bytes.
    EXPECT_EQ(SelectionText(s, failing), "?? ?? ?? ??");
}

// The index is checked against the number of bytes appended, not against the allocated size: after
// two bytes, index 1 is the last one that may be read.
TEST(DumpCopy, TextBufferRefusesReadsPastItsUsedSize) {
    CDumpTextBuffer buffer;
    buffer.Append("AB", 2);
    EXPECT_EQ(buffer[1], 'B');
    EXPECT_THROW((void)buffer[2], std::out_of_range);
    EXPECT_THROW((void)buffer[CDumpTextBuffer::kInitialCapacity], std::out_of_range);
}

// A space of the given bytes with a count of reads.
struct Memory {
    std::vector<std::uint8_t> bytes;
    // No address equals -1, so by default every byte reads.
    std::int64_t failAt = -1;
    int reads = 0;
    // The reader holds a pointer to this object, so the Memory must stay in place and outlive each
    // reader made from it.
    RangeReader Reader() {
        return [this](std::int64_t address, std::uint8_t* data, std::uint8_t* valid, std::uint32_t count) {
            ++reads;
            // A range that leaves the space fails as a whole, with nothing written to data or
            // valid. A byte at failAt is the milder failure: the read succeeds and only that
            // byte's flag is 0.
            if (address < 0 || address + count > static_cast<std::int64_t>(bytes.size())) return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                data[i] = bytes[address + i];
                valid[i] = address + i == failAt ? 0 : 1;
            }
            return true;
        };
    }
};

// The search begins with the neighbour of the start address, goes around the space and comes to
// the start byte last. examined counts the bytes passed over before the hit: backward from 0x80 to
// a hit at 0x70 it passes 7F to 71, which is 0x0F. Without a hit it counts the bytes that were
// read, at most 0x100 here.
TEST(DumpSearch, ValueDirectionMismatchAndWrap) {
    struct Case {
        const char* name;
        // At most two leading hexadecimal digits make the value: \"7\" is 07 and \"4142\" is 41,
        // so the 42 at the nearer address 0x20 is passed over.
        std::string text;
        // Direction 1 goes up and 0 goes down. With mismatch 1 the search looks for the first byte
        // that differs from the value.
        int direction, mismatch;
        std::int64_t start;
        std::vector<std::pair<std::int64_t, std::uint8_t>> set; // bytes set in a zero space of 256
        std::int64_t failAt;
        bool found;
        // The address is -1 whenever nothing was found, whether the search went all the way
        // around, met a failed read or never began.
        std::int64_t address, examined;
        // False where the text gives no value or the very first read fails. The busy hook must
        // then not be called at all.
        bool started;
    } cases[] = {
        {"found only at the end address", "7E", 1, 0, 0, {{0xFF, 0x7E}}, -1, true, 0xFF, 0xFE, true},
        {"only the first byte of a longer text counts",
         "4142",
         1,
         0,
         0,
         {{0x30, 0x41}, {0x20, 0x42}},
         -1,
         true,
         0x30,
         0x2F,
         true},
        {"lower-case digits", "4b", 1, 0, 0, {{0x10, 0x4B}}, -1, true, 0x10, 0x0F, true},
        {"one digit", "7", 1, 0, 0, {{0x05, 0x07}}, -1, true, 0x05, 0x04, true},
        {"from the end forward wraps to 0 first", "9", 1, 0, 0xFF, {{0x00, 0x09}}, -1, true, 0x00, 0, true},
        {"backward from 0 wraps to the end", "9", 0, 0, 0, {{0xFF, 0x09}}, -1, true, 0xFF, 0, true},
        {"backward finds the nearer one",
         "9",
         0,
         0,
         0x80,
         {{0x10, 0x09}, {0x70, 0x09}},
         -1,
         true,
         0x70,
         0x0F,
         true},
        {"the start byte itself is examined last",
         "9",
         1,
         0,
         0x40,
         {{0x40, 0x09}},
         -1,
         true,
         0x40,
         0xFF,
         true},
        {"mismatch over zeros stops after end + 1 bytes", "00", 1, 1, 0, {}, -1, false, -1, 0x100, true},
        {"mismatch finds the first other byte", "0", 1, 1, 0, {{0x33, 0x01}}, -1, true, 0x33, 0x32, true},
        {"a failed read ends the search", "7E", 1, 0, 0, {{0xFF, 0x7E}}, 0x20, false, -1, 0x1F, true},
        {"a failed first read never starts it", "7E", 1, 0, 0, {}, 0x01, false, -1, 0, false},
        {"an empty text finds nothing", "", 1, 0, 0, {}, -1, false, -1, 0, false},
        {"a text without a leading hex digit finds nothing",
         " 41",
         1,
         0,
         0,
         {{0x05, 0x41}},
         -1,
         false,
         -1,
         0,
         false},
        {"so does one that starts with a letter past F", "G1", 1, 0, 0, {}, -1, false, -1, 0, false},
    };
    // Reads of one byte, of runs that end inside the space and past its wrap,
    // and of the whole space give the same answers.
    for (std::uint32_t readSize : {1u, 7u, 64u, kDeviceSearchRead, kImageSearchRead})
        for (const Case& c : cases) {
            // A fresh space for each run, so that bytes set by one case cannot be found by the
            // next.
            Memory memory;
            memory.bytes.assign(256, 0);
            for (auto [a, v] : c.set)
                memory.bytes[a] = v;
            memory.failAt = c.failAt;
            std::vector<bool> busy;
            SearchHooks hooks;
            hooks.read = memory.Reader();
            hooks.busy = [&](bool on) { busy.push_back(on); };
            hooks.readSize = readSize;
            // This clock is never advanced, so no time passes for the search. The stop and pump
            // hooks keep their defaults.
            ManualClock clock;
            hooks.clock = &clock;
            // 0xFF is the highest address, included in the search, not a size.
            const SearchResult r = SearchByte({c.text, c.direction, c.mismatch}, c.start, 0xFF, hooks);
            EXPECT_EQ(r.found, c.found) << c.name << ", reads of " << readSize;
            EXPECT_EQ(r.address, c.address) << c.name << ", reads of " << readSize;
            EXPECT_EQ(r.examined, c.examined) << c.name << ", reads of " << readSize;
            // Every run that started the animation stops it, once.
            const std::vector<bool> framed = c.started ? std::vector<bool>{true, false} : std::vector<bool>{};
            EXPECT_EQ(busy, framed) << c.name;
        }
}

TEST(DumpSearch, ARangeReadThatFailsAsAWholeEndsTheSearchAtItsFirstUnreadableByte) {
    // A target that refuses any read reaching 0x90 or beyond, even of bytes before it.
    Memory memory;
    memory.bytes.assign(256, 0);
    // The wanted byte lies beyond the limit, so a hit would mean that the search went on past the
    // failure.
    memory.bytes[0xA0] = 0x7E;
    for (int direction : {1, 0}) {
        SearchHooks hooks;
        RangeReader inner = memory.Reader();
        hooks.read = [&](std::int64_t a, std::uint8_t* d, std::uint8_t* v, std::uint32_t n) {
            // Tests the end of the range: a read of 0x80 to 0x8F passes, and one byte more makes
            // all of it fail. The search therefore has to retry in smaller pieces to reach 0x8F.
            return a + n <= 0x90 && inner(a, d, v, n);
        };
        ManualClock clock;
        hooks.clock = &clock;
        const SearchResult r = SearchByte({"7E", direction, 0}, 0x20, 0xFF, hooks);
        EXPECT_FALSE(r.found);
        // Forward, the bytes 21 to 8F are examined, which is 0x6F.
        EXPECT_EQ(r.examined, direction ? 0x8F - 0x20 : 0x20) << direction; // backward: 1F..00, then FF fails
    }
}

// Time is tied to bytes read, so the distance between pumps can be measured in bytes. The space
// holds no 01, so that only the stop request can end the search early.
TEST(DumpSearch, StopRequestEndsItAndThePumpRunsByTheClockNotPerByte) {
    Memory memory;
    memory.bytes.assign(0x10000, 0);
    ManualClock clock;
    bool stop = true; // left over from an earlier run: cleared at the start
    int pumps = 0, stepsSincePump = 0;
    SearchHooks hooks;
    hooks.read = [&](std::int64_t a, std::uint8_t* d, std::uint8_t* v, std::uint32_t n) {
        clock.Advance(n); // one millisecond per byte
        stepsSincePump += static_cast<int>(n);
        return memory.Reader()(a, d, v, n);
    };
    hooks.readSize = 8;
    hooks.clearStop = [&] { stop = false; };
    hooks.stopRequested = [&] { return stop; };
    hooks.pump = [&] {
        // At least 20 ms must lie between pumps. With full reads of 8 bytes the time since the
        // last pump goes 8, 16, 24, so the third read is the first that can be followed by one.
        EXPECT_GE(stepsSincePump, 20);
        stepsSincePump = 0;
        if (++pumps == 5) stop = true; // Escape arrives with the fifth pump
    };
    hooks.clock = &clock;
    const SearchResult r = SearchByte({"01", 1, 0}, 0, 0xFFFF, hooks);
    EXPECT_FALSE(r.found);
    // Exactly five: once stop is set, the search must leave without pumping again.
    EXPECT_EQ(pumps, 5);
    EXPECT_LT(r.examined, 400); // the clock is read between reads of 8 bytes
}

} // namespace
} // namespace kiv::memview
