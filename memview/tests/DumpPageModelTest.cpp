// The page cache, the bridge to the main window and the driver, and the
// disassembly page, against the fake driver plug-in.
#include "memview/DumpLineLayout.h"
#include "memview/DumpPageModel.h"
#include "memview/tests/FakeHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kiv::memview {
namespace {

using test::FakeHost;

// Every message the model sends goes to FakeHost, whose driver keeps memory and counts calls. The
// tests check the model by its return values and by those counts.
class PageModelTest : public ::testing::Test {
  protected:
    PageModelTest() : model([this](UINT m, WPARAM w, LPARAM l) { return host.Handle(m, w, l); }) {}

    // The export names select which functions of the fake driver the model calls; tests overwrite
    // them to reach others. end is the highest valid address, so 0xFF gives 256 bytes.
    DumpState XData(std::uint32_t end) {
        DumpState s;
        s.mode = kModeDump;
        s.textPart = 1;
        std::strcpy(s.memory.szName, "XData");
        std::strcpy(s.memory.szReadExport, "Read_XData");
        std::strcpy(s.memory.szWriteExport, "Write_XData");
        std::strcpy(s.memory.szVariableExport, "GetVariable_XData");
        s.memory.nHighAddress = end;
        s.memory.nAddrFormat = 1;
        s.memory.nHeadWidth = 6;
        return s;
    }
    // No top address is set here, so a page starts at 0 unless the test changes it.
    DumpState Disasm(int pageLines) {
        DumpState s;
        s.mode = kModeDisasm;
        std::strcpy(s.disasm.szLineExport, "LineDiassemble");
        s.disasm.nHighAddress = 0xFFFF;
        s.disasm.nAddrFormat = 1;
        s.disasm.nHeadWidth = 6;
        s.pageLines = pageLines;
        return s;
    }

    // Declared before the model, so it is built first and destroyed last. The model's callback
    // refers to it throughout.
    FakeHost host;
    CDumpPageModel model;
};

TEST_F(PageModelTest, FetchesOnlyTheSpaceAndNothingInsideTheCache) {
    DumpState s = XData(0xFF);
    // 40 rows of 16 over a 256-byte space read 256 bytes.
    EXPECT_EQ(model.FetchPage(s, 0, 40 * 16, false), 1);
    EXPECT_EQ(host.Driver().reads, 1);
    EXPECT_EQ(host.Driver().lastReadCount, 256u);
    // Scrolling by a row inside the cached range reads nothing.
    EXPECT_EQ(model.FetchPage(s, 16, 10 * 16, false), 1);
    EXPECT_EQ(host.Driver().reads, 1);
    // Past the end nothing is read.
    EXPECT_EQ(model.FetchPage(s, 0x100, 16, true), 0);
    EXPECT_EQ(host.Driver().reads, 1);
    // A forced fetch reads again; a page larger than the buffers grows them.
    DumpState big = XData(0xFFFF);
    EXPECT_EQ(model.FetchPage(big, 0, 4096, true), 1);
    EXPECT_EQ(host.Driver().reads, 2);
    EXPECT_GE(model.Capacity(), 4096u);
}

TEST_F(PageModelTest, BytesOutsideTheCacheAreNotAvailable) {
    DumpState s = XData(0xFFFF);
    host.Driver().memory[0x20] = 0xA5;
    host.Driver().memory[0x2F] = 0x5A;
    ASSERT_EQ(model.FetchPage(s, 0x20, 16, false), 1);
    std::uint8_t b = 0xEE;
    EXPECT_TRUE(model.GetByte(0x20, b));
    EXPECT_EQ(b, 0xA5);
    EXPECT_TRUE(model.GetByte(0x2F, b));
    // One byte to either side of the cached range 20 to 2F, then a negative address and one that
    // does not fit in 32 bits.
    for (std::int64_t a :
         {std::int64_t{0x1F}, std::int64_t{0x30}, std::int64_t{-1}, std::int64_t{0x100000000}}) {
        EXPECT_FALSE(model.GetByte(a, b)) << a;
        // A miss also clears the output, so the caller cannot go on with the 5A left by the last
        // hit.
        EXPECT_EQ(b, 0);
    }
    std::uint8_t data[32], valid[32];
    EXPECT_TRUE(model.GetRow(s, 0x20, data, valid, 16));
    EXPECT_FALSE(model.GetRow(s, 0x30, data, valid, 16)); // at cached start + length
    // A row is given whole or not at all: 0x28 + 16 is 0x38, beyond the cache's end at 0x30,
    // though its first eight bytes are cached.
    EXPECT_FALSE(model.GetRow(s, 0x28, data, valid, 16)); // runs past the cache
    EXPECT_FALSE(model.GetRow(s, 0x10, data, valid, 16));
    // A pending edit shows over the cached byte.
    s.editAddress = 0x21;
    s.editByte = 0x77;
    ASSERT_TRUE(model.GetRow(s, 0x20, data, valid, 16));
    EXPECT_EQ(data[1], 0x77);
}

TEST_F(PageModelTest, ChangedBytesShowForOneRefresh) {
    DumpState s = XData(0xFF);
    model.FetchPage(s, 0, 256, true);
    // Takes the cached bytes as the base for comparison. It has to come before the fetch that
    // brings the new values, or there is nothing to compare them with.
    model.Snapshot();
    host.Driver().memory[5] = 0x42;
    model.FetchPage(s, 0, 256, true);
    EXPECT_TRUE(model.IsChanged(5));
    EXPECT_FALSE(model.IsChanged(4));
    std::uint16_t marks[8];
    // The marks are counted from the first address given, so index 3 stands for address 5, which
    // changed, and index 2 for address 4, which did not.
    model.ChangedMarks(2, 8, marks);
    EXPECT_EQ(marks[3], 4);
    EXPECT_EQ(marks[2], 1);
    // The new base already holds 42 at address 5, so the next fetch finds no difference there.
    model.Snapshot();
    model.FetchPage(s, 0, 256, true);
    EXPECT_FALSE(model.IsChanged(5));
}

TEST_F(PageModelTest, FailedReadsShowUnavailableAndCommitsStayInTheSpace) {
    DumpState s = XData(0xFF);
    std::strcpy(s.memory.szReadExport, "Read_Nothing");
    // A failed read leaves no usable cache: the result is 0 and the lookup below fails as well.
    EXPECT_EQ(model.FetchPage(s, 0, 16, true), 0);
    std::uint8_t b;
    EXPECT_FALSE(model.GetByte(0, b));
    // A write past the space's end never reaches the driver.
    s.editAddress = 0x100;
    s.editByte = 1;
    EXPECT_FALSE(model.CommitEdit(s));
    EXPECT_EQ(host.Driver().writes, 0);
    // The last address of the space is still writable. editByte keeps the 1 set above, which is
    // the value found in the driver's memory.
    s.editAddress = 0xFF;
    EXPECT_TRUE(model.CommitEdit(s));
    EXPECT_EQ(host.Driver().memory[0xFF], 1);
    // Binary files: into the image, never past it; none without an image.
    DumpState f;
    f.mode = kModeFile;
    f.hasImage = true;
    // 501 bytes give the offsets 0 to 500, so 501 is the first one refused.
    f.image.assign(501, 0);
    f.editAddress = 501;
    EXPECT_FALSE(model.CommitEdit(f));
    f.editAddress = 500;
    f.editByte = 9;
    EXPECT_TRUE(model.CommitEdit(f));
    EXPECT_EQ(f.image[500], 9);
    // hasImage stays true with no bytes behind it, so even offset 0 is past the end. The size has
    // to be checked as well as the flag.
    f.image.clear(); // an empty file
    f.editAddress = 0;
    EXPECT_FALSE(model.CommitEdit(f));
    EXPECT_EQ(model.FetchPage(f, 0, 16, true), 0);
    f.hasImage = false; // a file that could not be opened
    EXPECT_FALSE(model.CommitEdit(f));
    EXPECT_EQ(model.FetchPage(f, 0, 16, true), 0);
    EXPECT_FALSE(model.GetByte(0, b));
}

// Digits of byte n start at column 1 + 3n. The first digit replaces the high half, A5 to 35, and
// sets state 1; the second replaces the low half, giving 3C and state 2. The caret goes from 7 to
// 8 and then over the blank to 10, or back to 7 when it is to stay. A character completes its byte
// with one key.
TEST_F(PageModelTest, TypedKeysEnterTheByteAtTheCaret) {
    // Byte 2 holds A5H: its first digit is column 7 of row 0, its character column 55.
    host.Driver().memory[2] = 0xA5;
    struct Case {
        const char* name;
        int column;
        bool stay;
        // These are virtual-key codes, not characters: 0x63 is the 3 of the keypad though it is
        // 'c' in ASCII, and F3 has the code of 'r' and must not enter one.
        std::vector<int> keys;
        bool shift;
        bool entered; // the last key
        int state;
        std::uint8_t byte;
        int columnAfter;
    } cases[] = {
        {"a first digit keeps the low digit", 7, false, {'3'}, false, true, 1, 0x35, 8},
        {"a keypad digit", 7, false, {0x63}, false, true, 1, 0x35, 8},
        {"the second digit completes the byte", 7, false, {'3', 'C'}, false, true, 2, 0x3C, 10},
        {"staying after the byte", 7, true, {'3', 'C'}, false, true, 2, 0x3C, 7},
        {"no hexadecimal digit", 7, false, {'G'}, false, false, 0, 0, 7},
        {"a letter in the text part", 55, false, {'A'}, false, true, 2, 0x41, 56},
        {"a digit in the text part", 55, false, {'7'}, false, true, 2, 0x37, 56},
        {"a shifted letter in the text part", 55, false, {'A'}, true, false, 0, 0, 55},
        {"F3 in the text part", 55, false, {VK_F3}, false, false, 0, 0, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DumpState s = XData(0xFF);
        CDumpLineLayout layout;
        // The layout must be built from the state before a key is typed, as it is what turns the
        // caret column into a byte and digit.
        layout.Build(s);
        // The old byte has to be in the cache, because the first digit keeps its low half.
        ASSERT_EQ(model.FetchPage(s, 0, 256, true), 1);
        s.stayAfterModify = c.stay;
        s.caretColumn = c.column;
        bool entered = false;
        // Only the result of the last key is kept; the state and caret carry over from key to key.
        for (int vk : c.keys)
            entered = layout.TypeKey(s, model, vk, false, c.shift);
        EXPECT_EQ(entered, c.entered);
        EXPECT_EQ(s.editState, c.state);
        // After a refused key only the state and the caret are checked, and both must be as they
        // were.
        if (c.entered) {
            EXPECT_EQ(s.editByte, c.byte);
            EXPECT_EQ(s.editAddress, 2);
            EXPECT_TRUE(s.keyConsumed);
        }
        EXPECT_EQ(s.caretColumn, c.columnAfter);
    }
    EXPECT_EQ(host.Driver().writes, 0); // entering writes nothing: the control commits

    // Nothing is entered past the last byte, into a file without an image, or in the disassembly.
    DumpState end = XData(0x1F4);
    CDumpLineLayout layout;
    layout.Build(end);
    // Row 31 starts at 31 * 16 = 496, so byte 500 is its fifth byte, with digits in columns 13 and
    // 14.
    end.caretLine = 31;
    end.caretColumn = 15; // the blank after byte 500
    EXPECT_FALSE(layout.TypeKey(end, model, '1', false, false));
    DumpState file = XData(0xFF);
    // The addresses still look valid from the memory settings, but in file mode the image counts,
    // and there is none.
    file.mode = kModeFile;
    layout.Build(file);
    file.caretColumn = 1;
    EXPECT_FALSE(layout.TypeKey(file, model, '1', false, false));
    DumpState disasm = Disasm(10);
    EXPECT_FALSE(layout.TypeKey(disasm, model, '1', false, false));
    // The bit mode takes 0 and 1 only.
    DumpState bits = XData(0xFF);
    bits.mode = kModeBit;
    bits.textPart = 0;
    bits.memory.nCellKind = 1;
    layout.Build(bits);
    bits.caretColumn = 1;
    EXPECT_FALSE(layout.TypeKey(bits, model, '2', false, false));
    // The refused 2 left the caret in place, so this key goes to the same bit. One digit completes
    // it, hence state 2 at once.
    EXPECT_TRUE(layout.TypeKey(bits, model, '1', false, false));
    EXPECT_EQ(bits.editByte, 1);
    EXPECT_EQ(bits.editState, 2);
}

TEST_F(PageModelTest, BitInversionAndDirectCalls) {
    DumpState s = XData(0xFF);
    std::strcpy(s.memory.szReadExport, "Read_Bit");
    std::strcpy(s.memory.szWriteExport, "Write_Bit");
    // Inverting reads the bit and writes back its opposite, so the second call must see the 1
    // written by the first.
    model.InvertBit(s, 7);
    EXPECT_EQ(host.Driver().bits[7], 1);
    model.InvertBit(s, 7);
    EXPECT_EQ(host.Driver().bits[7], 0);
    EXPECT_EQ(model.SetBreakPoint(0x100), 1);
    EXPECT_EQ(model.GetBreakPoint(0x100), 2);
    EXPECT_EQ(model.GetBreakPoint(-1), 0);
    model.CmdHere(0x123);
    EXPECT_EQ(host.Driver().hereAddress, 0x123);
    std::string name;
    EXPECT_EQ(model.GetVariable(XData(0xFF), 0x10, name), 1);
    EXPECT_EQ(name, "counter");
    // A name the driver does not export and an empty name both answer 0 instead of failing.
    EXPECT_EQ(model.CallExport("NoSuchExport", 1), 0);
    EXPECT_EQ(model.CallExport("", 1), 0);
    // Without a driver every direct call answers 0.
    host.Global()->pSystemState->hDriver = 0;
    EXPECT_EQ(model.GetBreakPoint(0x100), 0);
    EXPECT_EQ(model.GetVariable(XData(0xFF), 0x10, name), 0);
}

TEST_F(PageModelTest, StatusTextNamesTheSpaceAndAddress) {
    DumpState s = XData(0xFF);
    model.SetStatus(s, "XData", 0x12);
    // The address has four digits under this address format, and a blank follows it. One message
    // tells the main window of the new text.
    EXPECT_STREQ(host.Global()->pSystemState->szCaretStatus, "XData: 0012 ");
    EXPECT_EQ(host.Messages(UM_SET_STATUS_TEXT).size(), 1u);
    // A disassembly page not built yet has no line under the caret: no
    // address is made up for it.
    DumpState empty = Disasm(10);
    ASSERT_TRUE(empty.lines.empty());
    model.SetStatus(empty, "Disasm", DisasmCaretAddress(empty));
    EXPECT_STREQ(host.Global()->pSystemState->szCaretStatus, "Disasm:");
}

TEST_F(PageModelTest, DisassemblyPageStopsAtTheEnd) {
    DumpState s = Disasm(10);
    s.topAddress = 0xFFFE;
    model.BuildDisasmPage(s, true);
    // Instructions of the fake driver are three bytes long, so the next one would start at
    // 0x10001, beyond 0xFFFF. The page ends short instead of wrapping to 0.
    ASSERT_EQ(s.lines.size(), 1u);
    EXPECT_EQ(s.lines[0].address, 0xFFFE);
    EXPECT_EQ(s.texts[0], "  00          NOP_FFFE");
    s.topAddress = 0x100;
    model.BuildDisasmPage(s, false);
    ASSERT_EQ(s.lines.size(), 10u);
    // The tenth line is nine instructions of three bytes on: 0x100 + 9 * 3.
    EXPECT_EQ(s.lines[9].address, 0x100 + 27);
    const int calls = host.Driver().lineCalls;
    model.BuildDisasmPage(s, false); // nothing changed: no rebuild
    EXPECT_EQ(host.Driver().lineCalls, calls);
    // Up on the first line moves the top back by one address.
    s.firstVisible = -1;
    model.BuildDisasmPage(s, false);
    EXPECT_EQ(s.lines[0].address, 0xFF);
    EXPECT_EQ(s.firstVisible, 0);
}

TEST_F(PageModelTest, SourceLinesInterleaveAndTheTableGrows) {
    // Three source lines before every instruction: 4 entries per page line.
    host.sourceReply = [](std::uint32_t address) {
        std::vector<std::uint8_t> reply;
        for (int i = 0; i < 3; ++i)
            test::AppendSourceRecord(reply, static_cast<int>(address) + i, "mov a,#" + std::to_string(i));
        return reply;
    };
    DumpState s = Disasm(200);
    s.sourceDisplay = 1;
    model.BuildDisasmPage(s, true);
    // 200 page lines of one instruction and three source lines each. pageLines counts
    // instructions, not entries, so the table must hold 800.
    ASSERT_EQ(s.lines.size(), 800u);
    EXPECT_EQ(s.lines[0].kind, kLineSource);
    EXPECT_EQ(s.lines[2].line, 2);
    EXPECT_EQ(s.texts[1], "  mov a,#1");
    EXPECT_EQ(s.lines[3].kind, kLineInstruction);
    // A source reply with no records adds no entry.
    host.sourceReply = [](std::uint32_t) { return std::vector<std::uint8_t>(4, 0); };
    model.BuildDisasmPage(s, true);
    EXPECT_EQ(s.lines.size(), 200u);
}

// A reply starts with a 4-byte count, and each record has a 4-byte size, a 4-byte line number and
// a NUL-terminated text. \"first\" takes 6 bytes with its NUL, so the second record starts at 4 +
// 4 + 4 + 6 = 18. Parsing stops at the first record that does not hold, and the records before it
// are kept.
TEST(SourceReply, HostileRepliesStayInsideTheBuffer) {
    std::vector<std::uint8_t> good;
    test::AppendSourceRecord(good, 4, "first");
    test::AppendSourceRecord(good, 5, "second");
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::size_t records;
    } cases[] = {
        {"intact", [](auto&) {}, 2},
        {"count 1000",
         [](auto& r) {
             // The count is only an upper limit: after the two real records the zero padding gives
             // a size of 0, which ends the parsing.
             std::uint32_t c = 1000;
             std::memcpy(r.data(), &c, 4);
         },
         2},
        {"size 0", [](auto& r) { std::memset(r.data() + 4, 0, 4); }, 0},
        {"second size 0", [](auto& r) { std::memset(r.data() + 4 + 4 + 4 + 6, 0, 4); }, 1},
        {"size past the end",
         [](auto& r) {
             std::uint32_t s = 20000;
             std::memcpy(r.data() + 4, &s, 4);
         },
         0},
        {"size to the last byte",
         [](auto& r) {
             // The largest 32-bit size: added to an offset in 32 bits it would wrap around and
             // seem to fit.
             std::uint32_t s = 0xFFFFFFFF;
             std::memcpy(r.data() + 4, &s, 4);
         },
         0},
        {"no NUL", [](auto& r) { r[4 + 8 + 5] = 'x'; }, 0},
    };
    for (const auto& c : cases) {
        // Each case damages its own copy in a full-size, zero-filled buffer.
        std::vector<std::uint8_t> reply(kSourceReplySize, 0);
        std::memcpy(reply.data(), good.data(), good.size());
        c.damage(reply);
        auto records = ParseSourceReply(reply.data(), reply.size());
        EXPECT_EQ(records.size(), c.records) << c.name;
    }
    // A buffer of text with no NUL anywhere, from a count of 1.
    std::vector<std::uint8_t> full(kSourceReplySize, 'A');
    // The size takes up all that is left after the count and the size field, so the search for the
    // NUL runs through the rest of the buffer and must stop at its end.
    std::uint32_t one = 1, size = kSourceReplySize - 8;
    std::memcpy(full.data(), &one, 4);
    std::memcpy(full.data() + 4, &size, 4);
    EXPECT_TRUE(ParseSourceReply(full.data(), full.size()).empty());
    // The same records without padding: the last NUL is the last byte of the buffer and must still
    // be accepted.
    auto records = ParseSourceReply(good.data(), good.size());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].line, 5);
    EXPECT_EQ(records[1].text, "second");
}

} // namespace
} // namespace kiv::memview
