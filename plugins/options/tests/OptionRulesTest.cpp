// The option dialogs' rules without a window: keyword lists, schemes, the
// compiler tool search and checks, the work directory list.
#include "plugins/options/OptionRules.h"
#include "plugins/options/tests/SfrDevice.h"

#include "abi/SharedBuffers.h"
#include "outside/environment/EnvironmentDefaults.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

namespace kiv::options {
namespace {

namespace fs = std::filesystem;

// ---- fields ------------------------------------------------------------------------

TEST(OptionFields, PathsMustFitTheirGbkFieldUnchanged) {
    // Repeats whole byte sequences, so a length can be chosen in characters: 127 two-byte
    // characters are 254 bytes and fit, 128 are 256 and leave no room for the NUL.
    auto times = [](const std::string& text, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += text;
        return s;
    };
    // Paths are GBK: a 256-byte field holds 255 bytes and the NUL.
    const std::string han = "\xD6\xD0"; // 中
    EXPECT_TRUE(FitsPathField(std::string(255, 'a')));
    EXPECT_FALSE(FitsPathField(std::string(256, 'a')));
    EXPECT_TRUE(FitsPathField(times(han, 127)));
    EXPECT_FALSE(FitsPathField(times(han, 128)));
    // The explicit length 4 keeps the NUL inside the std::string. A path with a NUL in the middle
    // would read back from the field as just "/a", so it is refused although it is short enough.
    EXPECT_FALSE(FitsPathField(std::string("/a\0b", 4)));
    // Edit-box text is UTF-8: it must have a GBK form, which is what must fit
    // (127 Chinese characters are 254 GBK bytes but 381 UTF-8 bytes).
    const std::string utf8Han = "\xE4\xB8\xAD";
    // An empty text counts as fitting: clearing an edit box is valid input and yields an empty GBK
    // string, not a missing one.
    struct Case {
        std::string text;
        bool fits;
    } cases[] = {
        {times(utf8Han, 127), true},
        {times(utf8Han, 128), false},
        {"/home/\xED\x95\x9C", false},     // a Korean syllable GBK cannot hold
        {"/home/\xF0\x9F\x98\x80", false}, // an emoji
        {"/home/\xFF\xFE", false},         // not UTF-8 at all
        {"", true},
    };
    // The failure message gives the byte count because some of these texts are not valid UTF-8 and
    // would garble the test log.
    for (const Case& c : cases)
        EXPECT_EQ(GbkForField(c.text).has_value(), c.fits) << c.text.size();
    // The returned value is the converted GBK text, not the input: the three bytes E4 B8 AD come
    // back as the two bytes D6 D0, with the ASCII part unchanged.
    EXPECT_EQ(*GbkForField("/w/" + utf8Han), "/w/" + han);
}

// Counts read from the block bound loops over fixed arrays, so a value outside 0 to the array size
// is pulled to the nearer end instead of being rejected.
TEST(OptionFields, CountsFromTheBlockAreClamped) {
    EXPECT_EQ(ClampCount(-5, 256), 0);
    EXPECT_EQ(ClampCount(300, 256), 256);
    EXPECT_EQ(ClampCount(7, 16), 7);
}

// ---- keyword lists ------------------------------------------------------------------

TEST(KeywordList, AddNormalisesAndDecidesTheKind) {
    // Kind 0 marks a word built in to the chosen table, kind 1 a user's word. The match is made on
    // the stored form: "mov" is upper-cased first and so counts as built in for Asm, while "Int"
    // keeps its case in the C table and becomes a user word.
    struct Case {
        WordTable table;
        std::string word;
        std::string stored;
        int kind;
    } cases[] = {
        {WordTable::Asm, "mov", "MOV", 0},
        {WordTable::Asm, "  Delay1 ", "DELAY1", 1},
        {WordTable::C, "int", "int", 0},
        {WordTable::C, "Int", "Int", 1},
        {WordTable::Preprocessor, "pragma", "pragma", 0},
        {WordTable::Preprocessor, "Pragma", "Pragma", 1},
        // Cut to 15 bytes; a Chinese character is never split.
        {WordTable::C, "abcdefghijklmnopqrst", "abcdefghijklmno", 1},
        {WordTable::C, "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1",
         "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1", 1},
        // Upper-casing touches ASCII only: 0x61 as a trail byte stays.
        {WordTable::Asm, "x\xB0\x61y", "X\xB0\x61Y", 1},
    };
    // Each case gets a new list, so the row returned by Add must be 0 whatever the word sorts
    // like.
    for (const Case& c : cases) {
        KeywordList list(c.table);
        const int row = list.Add(c.word);
        ASSERT_EQ(row, 0) << c.word;
        EXPECT_EQ(list.cells()[0].text, c.stored) << c.word;
        EXPECT_EQ(list.cells()[0].kind, c.kind) << c.word;
    }
}

// Byte order puts upper case before lower case (B is 0x42, Z is 0x5A, a is 0x61), so "Zed" comes
// before "alpha". Row numbers are positions in this order and shift with every Add or Remove.
TEST(KeywordList, StaysSortedByBytesFindsAndDeletesOnlyUserWords) {
    KeywordList list(WordTable::C);
    for (const char* w : {"while", "Zed", "int", "alpha", "Beta"})
        list.Add(w);
    std::vector<std::string> order;
    for (const auto& c : list.cells())
        order.push_back(c.text);
    EXPECT_EQ(order, (std::vector<std::string>{"Beta", "Zed", "alpha", "int", "while"}));
    EXPECT_EQ(list.Find("int"), 3);
    EXPECT_EQ(list.Find("Int"), -1);
    // Refused removals return false and leave the list alone, which is why row 1 is still "Zed"
    // two lines further on. After that "Beta" and "alpha" are the user words left, and
    // RemoveUserWords takes both.
    EXPECT_FALSE(list.Remove(3)); // a built-in word
    EXPECT_FALSE(list.Remove(9)); // past the end
    EXPECT_TRUE(list.Remove(1));  // "Zed"
    list.RemoveUserWords();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.cells()[0].text, "int");
    EXPECT_EQ(list.cells()[1].text, "while");

    // Find applies the table's own case rule to the searched word: Asm upper-cases it, so "mov"
    // finds "MOV", whereas the C table above does not find "Int" for "int".
    KeywordList asmList(WordTable::Asm);
    asmList.Add("MOV");
    EXPECT_EQ(asmList.Find("mov"), 0);
}

// The numbers 1000 to 1256 all have four digits, so byte order equals the order of adding and the
// word left out is exactly the last one, "w1256".
TEST(KeywordList, The257thWordIsIgnoredAndStoreZeroesTheRest) {
    KeywordList list(WordTable::C);
    for (int i = 0; i < 257; ++i)
        list.Add("w" + std::to_string(1000 + i));
    EXPECT_EQ(list.size(), 256);
    EXPECT_EQ(list.Find("w1256"), -1);
    char entries[256][16];
    // The buffer starts with a non-zero pattern so that zeros found later must have been written
    // by Store.
    std::memset(entries, 0x55, sizeof entries);
    std::int32_t count = 0;
    list.Store(count, entries);
    EXPECT_EQ(count, 256);
    EXPECT_STREQ(entries[0], "w1000");

    KeywordList small(WordTable::C);
    small.Add("b");
    small.Add("a");
    // Refilled because the first Store wrote all 256 entries. The short list must now clear the
    // 254 entries behind its two words, or old words would stay in the block.
    std::memset(entries, 0x55, sizeof entries);
    small.Store(count, entries);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(entries[0], "a");
    EXPECT_STREQ(entries[1], "b");
    // Every byte of the unused entries is checked, not just the first, since a cleared first byte
    // alone would still leave old text behind it.
    for (int i = 2; i < 256; ++i)
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ(entries[i][j], 0) << i;
}

TEST(KeywordList, DamagedTablesLoadWithinTheirBounds) {
    char entries[256][16];
    // Reading such an entry as a C string would run on into the next one, so Load has to stop at
    // the field's own size.
    std::memset(entries, 'A', sizeof entries); // no NUL anywhere
    // The counts cover a negative one, an empty table, a normal one, the full table and one far
    // past its 256 entries. The check is an upper bound because equal words merge: three entries
    // of the same text end up as fewer rows.
    for (std::int32_t count : {-1, 0, 3, 256, 100000}) {
        KeywordList list(WordTable::Asm);
        list.Load(count, entries);
        // Equal words load once each; every word is cut to 15 bytes.
        EXPECT_LE(list.size(), count < 0 ? 0 : std::min(count, 256));
        for (const auto& c : list.cells())
            EXPECT_EQ(c.text, std::string(15, 'A'));
    }
}

// ---- schemes ------------------------------------------------------------------------

TEST(ColourSchemes, TheDefaultSchemeIsWhatAFirstStartStores) {
    // ApplyDefaults writes through the block's pointers, so the buffers must be allocated first;
    // the colours are then compared with scheme 0 of both scheme tables.
    GLOBALDATA g{};
    ASSERT_TRUE(kiv::AllocateSharedBuffers(g));
    kiv::env::ApplyDefaults(g);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(g.pColorOption);
    for (int i = 0; i < kEditorColours; ++i) {
        COLORREF c;
        // The colour is copied out by its byte offset, which avoids reading a COLORREF through a
        // pointer of another type.
        std::memcpy(&c, bytes + EditorColourOffset(i), 4);
        EXPECT_EQ(c, kEditorSchemes[0][std::size_t(i)]) << i;
    }
    for (int i = 0; i < kPaneColours; ++i) {
        COLORREF c;
        std::memcpy(&c, bytes + PaneColourOffset(i), 4);
        EXPECT_EQ(c, kPaneSchemes[0][std::size_t(i)]) << i;
    }
    // The loops above compare values, so two fields with equal default colours could be swapped
    // unnoticed. These two lines tie an index to a named field of the structure.
    EXPECT_EQ(EditorColourOffset(28), offsetof(_ColorOption, ActivateLine));
    EXPECT_EQ(PaneColourOffset(8), offsetof(_ColorOption, BkPt_BG));
    kiv::FreeSharedBuffers(g);
    // A stored scheme number outside the known ones becomes the custom scheme, so it can never
    // index past the scheme tables; 2 is a known one and passes through.
    for (int stored : {-1, 5, 1000})
        EXPECT_EQ(SchemeFromStore(stored), kCustomScheme);
    EXPECT_EQ(SchemeFromStore(2), 2);
}

// ---- editor margin -------------------------------------------------------------------

TEST(EditorMargin, WidthFollowsTheMarksAndTheirStyles) {
    // Line numbers 30 wide, the address column 50.
    auto with = [](std::initializer_list<std::function<void(MarginOptions&)>> changes) {
        // Starts from default options, which by the first check below give a width of 0, and
        // applies the changes in the order given; each expectation therefore lists all that
        // differs from an empty margin.
        MarginOptions o;
        for (const auto& change : changes)
            change(o);
        return MarginWidth(o, 30, 50);
    };
    // A mark has a switch and a style: style 1 draws it in a margin column, style 0 as a band
    // across the line, which needs no width.
    auto pcMark = [](MarginOptions& o) { o.pc = true, o.pcStyle = 1; };
    auto bpMark = [](MarginOptions& o) { o.breakPoint = true, o.breakPointStyle = 1; };
    auto bmBand = [](MarginOptions& o) { o.bookMark = true, o.bookMarkStyle = 0; };
    auto expanded = [](MarginOptions& o) { o.gutterStyle = 1; };
    auto valid = [](MarginOptions& o) { o.validAddr = true; };
    auto address = [](MarginOptions& o) { o.validAddr = true, o.validAddrStyle = 1; };
    auto numbers = [](MarginOptions& o) { o.lineNumber = true; };
    EXPECT_EQ(with({}), 0);
    EXPECT_EQ(with({numbers}), 30);
    EXPECT_EQ(with({pcMark, bpMark}), 20);           // merged: one column
    EXPECT_EQ(with({pcMark, bpMark, expanded}), 40); // one column per mark
    EXPECT_EQ(with({bmBand, expanded}), 0);          // bands take no column
    EXPECT_EQ(with({valid}), 20);                    // the valid-line mark needs its own column ...
    EXPECT_EQ(with({valid, pcMark}), 20);            // ... unless a mark column is there
    // The address column replaces the 20-wide valid-line mark: 50 for addresses, 20 for the
    // program counter mark and 30 for line numbers make 100.
    EXPECT_EQ(with({address, pcMark, numbers}), 100);
}

// ---- window-style samples ------------------------------------------------------------

// The sample a page shows with the given option values (others read as 0).
SampleTree Sample(int number, std::map<std::string, int> values, const SfrSample& sfr = {}) {
    // The lookup function refers to the local map, so it may be called only while
    // WindowStyleSample runs and must not be kept in the result.
    return WindowStyleSample(
        number,
        [&values](const char* property) {
            auto it = values.find(property);
            return it == values.end() ? 0 : it->second;
        },
        sfr);
}

std::vector<std::string> Column(const std::vector<SampleNode>& nodes, std::size_t column = 0) {
    std::vector<std::string> texts;
    for (const SampleNode& n : nodes)
        texts.push_back(column < n.texts.size() ? n.texts[column] : "<none>");
    return texts;
}

TEST(WindowStyleSamples, FollowThePageChoices) {
    using V = std::vector<std::string>;
    // Watch values: the automatic base shows the pointer alone in hexadecimal.
    EXPECT_EQ(Column(Sample(2, {}).nodes, 1), (V{"10", "165", "0x30"}));
    EXPECT_EQ(Column(Sample(2, {{"_View_Value_Display", 1}}).nodes, 1), (V{"0x0A", "0xA5", "0x30"}));
    EXPECT_EQ(Column(Sample(2, {{"_View_Value_Display", 2}}).nodes, 1), (V{"10", "165", "48"}));
    // Messages: 0 expands, 1 collapses.
    const SampleTree messages = Sample(3, {});
    // Stops the test here if the count is wrong, because the next line reads the first node.
    ASSERT_EQ(messages.nodes.size(), 1u);
    EXPECT_EQ(messages.nodes[0].children.size(), 2u);
    // The expansion flag is optional: a sample without one would equal neither true nor false, so
    // this also proves that the flag is set.
    EXPECT_EQ(messages.expanded, true);
    EXPECT_EQ(Sample(3, {{"_View_Message_Expend", 1}}).expanded, false);
    // Memory: rows of 16 bytes from the chosen address, cells of the chosen format.
    const SampleTree words = Sample(4, {{"_View_Data_Format", 1}, {"_View_Data_StartAddr", 0x1234}});
    // The start address is rounded down to a multiple of 16: 0x1234 gives a first row at 001230,
    // and six rows follow in steps of 0x10.
    EXPECT_EQ(Column(words.nodes), (V{"001230", "001240", "001250", "001260", "001270", "001280"}));
    EXPECT_EQ(words.nodes[0].texts[1], "FFFF FFFF FFFF FFFF - FFFF FFFF FFFF FFFF");
    // Format 3 puts four cells in a row where format 1 puts eight, so each cell covers four of the
    // 16 bytes instead of two.
    EXPECT_EQ(Sample(4, {{"_View_Data_Format", 3}}).nodes[0].texts[1], "NAN NAN - NAN NAN");
    EXPECT_EQ(Sample(4, {{"_View_Data_Format", 9}}).nodes[0].texts[1],
              Sample(4, {{"_View_Data_Format", 3}}).nodes[0].texts[1]); // out of range: the last format
    // The address is treated as unsigned: -1 is FFFFFFFF, rounded down to FFFFFFF0, and shown with
    // eight digits because six cannot hold it.
    EXPECT_EQ(Sample(4, {{"_View_Data_StartAddr", -1}}).nodes[0].texts[0], "FFFFFFF0");
    // Registers: a flat table of nine, or three groups of three.
    const SampleTree flat = Sample(6, {{"_View_REG_Expend", 1}});
    EXPECT_EQ(flat.nodes.size(), 9u);
    const SampleTree grouped = Sample(6, {{"_View_REG_DisplayModel", 1}});
    EXPECT_EQ(Column(grouped.nodes), (V{"PORT", "TIMER", "CPU"}));
    EXPECT_EQ(Column(grouped.nodes[1].children), (V{"TMOD", "TL0", "TH0"}));
    EXPECT_EQ(grouped.expanded, false);
    // Disassembly: the source lines come between the instructions.
    EXPECT_EQ(Column(Sample(7, {}).nodes), (V{"0000", "0003", "0005"}));
    // The addresses above follow the instruction lengths, three bytes for MOV and two for CPL, and
    // the SJMP target 0003H is the address of CPL. Changing one sample instruction means changing
    // the addresses too.
    EXPECT_EQ(Column(Sample(7, {{"_View_Disasm_DisplayModel", 1}}).nodes, 1),
              (V{"12:     MOV   P1,#0FFH", "MOV P1,#0FFH", "13: LOOP: CPL P1.0", "CPL P1.0", "SJMP 0003H"}));
    // Projects: name, alias or both.
    EXPECT_EQ(Column(Sample(8, {}).nodes), (V{"BLINK", "SERIAL"}));
    EXPECT_EQ(Column(Sample(8, {{"_View_Scaffold_DisplayModel", 1}}).nodes), (V{"LED", "UART"}));
    EXPECT_EQ(Column(Sample(8, {{"_View_Scaffold_DisplayModel", 2}, {"_View_Scaffold_SortModel", 1}}).nodes),
              (V{"BLINK (LED)", "SERIAL (UART)"}));
    // Every sample names its columns; only the trees choose expansion.
    for (int number = 2; number <= 8; ++number) {
        const SampleTree t = Sample(number, {});
        EXPECT_FALSE(t.headers.empty()) << number;
        // Sample 6 carries the flag even as a flat table, which is its form when all options read
        // as 0. Sample 5 has none in this form but gets one when grouped, as the next test shows.
        EXPECT_EQ(t.expanded.has_value(), number == 3 || number == 6) << number;
    }
    EXPECT_TRUE(Sample(1, {}).nodes.empty());
}

TEST(WindowStyleSamples, TheSfrSampleGroupsTheDeviceRegistersWithTheirBits) {
    SfrDevice device;
    std::strcpy(device.regs[0].szName, " P1 ");
    _SfrTable table = device.Table();
    const SfrSample sfr = ReadSfrSample(&table);
    ASSERT_EQ(sfr.registers.size(), 2u);
    EXPECT_EQ(sfr.registers[0].first, "P1"); // trimmed

    // The flat form has one row per register and keeps 90H ahead of 89H, so it is not sorted by
    // address.
    const SampleTree table0 = Sample(5, {{"_View_SFR_DisplayModel", 0}}, sfr);
    EXPECT_EQ(Column(table0.nodes, 2), (std::vector<std::string>{"90H", "89H"}));
    const SampleTree grouped = Sample(5, {{"_View_SFR_DisplayModel", 1}, {"_View_SFR_Expend", 1}}, sfr);
    // Groups in the order they first appear; a later row joins its group.
    EXPECT_EQ(Column(grouped.nodes), (std::vector<std::string>{"PORT", "TIMER"}));
    EXPECT_EQ(Column(grouped.nodes[0].children), (std::vector<std::string>{"P1", "P3"}));
    ASSERT_EQ(grouped.nodes[0].children[0].children.size(), 1u);
    // Bit 0 of an 8051 register that can be addressed by bit has the same address as the register,
    // hence 90H for both P1 and P1.0.
    EXPECT_EQ(grouped.nodes[0].children[0].children[0].texts, (std::vector<std::string>{"P1.0", "1", "90H"}));
    EXPECT_EQ(grouped.expanded, true);
}

TEST(WindowStyleSamples, DamagedDeviceTablesReadWithinBounds) {
    EXPECT_TRUE(ReadSfrSample(nullptr).registers.empty());
    // The table is made of pointer and count pairs. A null pointer must win over its count, be
    // that negative, huge or a plausible 7.
    _SfrTable lists{nullptr, -5, nullptr, 1 << 30, nullptr, 7};
    const SfrSample none = ReadSfrSample(&lists);
    EXPECT_TRUE(none.registers.empty());
    EXPECT_TRUE(none.rows.empty());
    // Names that fill their fields unterminated stop at the field; a huge count stops at the bound.
    std::vector<_SfrItem> regs(4096);
    std::memset(regs.data(), 'A', regs.size() * sizeof regs[0]);
    // The count claims 1 << 30 entries while the vector has 4096, exactly the reader's bound, so a
    // larger bound would read beyond the vector.
    _SfrTable big{nullptr, 0, regs.data(), 1 << 30, nullptr, 0};
    const SfrSample sample = ReadSfrSample(&big);
    ASSERT_EQ(sample.registers.size(), 4096u);
    // The whole field is kept when no NUL ends it, unlike keywords, which lose their 16th byte.
    EXPECT_EQ(sample.registers[0].first, std::string(sizeof regs[0].szName, 'A'));
    EXPECT_TRUE(Sample(5, {{"_View_SFR_DisplayModel", 1}}, ReadSfrSample(&lists)).nodes.empty());
}

// ---- compiler tools -----------------------------------------------------------------

class ToolTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process number and test name keep test processes running at the same time out of each
        // other's folders; a folder left by an earlier run with the same name is removed before
        // use.
        root_ = fs::path(::testing::TempDir()) /
                ("tools_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string Folder(const std::string& rel) {
        fs::create_directories(root_ / rel);
        return (root_ / rel).string();
    }
    // The parent folder comes first because opening a file does not create it. The stream is a
    // temporary, so the file is written and closed before its permissions change; without the
    // execute right it stands for a tool that cannot be run.
    std::string Tool(const std::string& rel, bool executable = true) {
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream((root_ / rel).string()) << "#!/bin/sh\n";
        fs::permissions(root_ / rel, executable ? fs::perms::owner_all : fs::perms::owner_read);
        return (root_ / rel).string();
    }
    // A complete tool folder under rel with the given file names in its Bin.
    void Kit(const std::string& rel, std::initializer_list<const char*> tools, const char* bin = "BIN") {
        for (const char* t : tools)
            Tool(rel + "/" + bin + "/" + t);
        Folder(rel + "/INC");
        Folder(rel + "/LIB");
    }
    // Creates nothing, unlike Folder and Tool, so it can also name paths that must not exist.
    std::string Path(const std::string& rel) const { return (root_ / rel).string(); }
    fs::path root_;
};

TEST_F(ToolTree, RootSearchFindsTheToolFolderAndItsSpelling) {
    // The four layouts differ in depth, letter case and file extension. Only the first has both
    // linkers, which shows that BL51 is preferred to L51.
    Kit("a/Keil/C51", {"C51.EXE", "A51.EXE", "BL51.EXE", "L51.EXE"});
    Kit("b/C51", {"c51.exe", "a51.exe", "l51.exe"}, "bin");
    Kit("c", {"C51", "A51", "L51"});
    Kit("d", {"C51.EXE", "A51.EXE", "L51.EXE"});
    struct Case {
        std::string entered;
        std::string root;
        std::string linker;
    } cases[] = {
        {Path("a"), Path("a/Keil/C51"), Path("a/Keil/C51/BIN/BL51.EXE")},
        {Path("a") + "/", Path("a/Keil/C51"), Path("a/Keil/C51/BIN/BL51.EXE")},
        {Path("b"), Path("b/C51"), Path("b/C51/bin/l51.exe")},
        {Path("c"), Path("c"), Path("c/BIN/L51")},
        {Path("d/BIN"), Path("d"), Path("d/BIN/L51.EXE")},
    };
    for (const Case& c : cases) {
        // The search goes both ways: from "a" it descends two levels to a/Keil/C51, and from
        // "d/BIN" it goes up to "d". A trailing slash makes no difference.
        std::optional<RootSearchResult> r = FindToolRoot(c.entered);
        ASSERT_TRUE(r) << c.entered;
        EXPECT_EQ(r->root, c.root);
        EXPECT_EQ(r->tools.linker, c.linker);
        EXPECT_EQ(r->tools.include, c.root + "/INC");
        EXPECT_EQ(r->tools.library, c.root + "/LIB");
    }
    // Paths come back as spelled on disk, here in lower case; on a case-sensitive file system any
    // other spelling would name no file.
    std::optional<RootSearchResult> b = FindToolRoot(Path("b"));
    EXPECT_EQ(b->tools.compiler, Path("b/C51/bin/c51.exe"));
    EXPECT_EQ(b->tools.assembler, Path("b/C51/bin/a51.exe"));
}

// Each folder misses one condition: no INC, no linker, a linker without the execute right, a
// directory bearing the linker's name, and no folder at all.
TEST_F(ToolTree, RootSearchRefusesIncompleteFolders) {
    Tool("noinc/BIN/C51.EXE");
    Tool("noinc/BIN/A51.EXE");
    Tool("noinc/BIN/L51.EXE");
    Folder("noinc/LIB");
    Kit("nolinker", {"C51.EXE", "A51.EXE"});
    Kit("notrun", {"C51.EXE", "A51.EXE"});
    Tool("notrun/BIN/L51.EXE", false);
    Kit("folders", {"C51.EXE", "A51.EXE"});
    Folder("folders/BIN/L51.EXE");
    for (const char* rel : {"noinc", "nolinker", "notrun", "folders", "missing"})
        EXPECT_FALSE(FindToolRoot(Path(rel))) << rel;
    EXPECT_FALSE(FindToolRoot(""));
    // The BIN folder itself still works without Inc beside it.
    EXPECT_TRUE(FindToolRoot(Path("noinc/BIN")));
}

TEST_F(ToolTree, UserPathsAreCheckedInOrder) {
    const std::string c51 = Tool("k/c51.exe"), a51 = Tool("k/A51.EXE"), bl51 = Tool("k/BL51.EXE");
    const std::string qas = Tool("own/qas"), qlk = Tool("own/qlk"), lx51 = Tool("k/LX51.EXE");
    const std::string cold = Tool("k/old/C51.EXE", false);
    const std::string inc = Folder("k/INC"), lib = Folder("k/LIB");
    Folder("k/dir/C51.EXE");
    // The result is -1 when all is well, otherwise the first tool that fails. With a compiler set,
    // the include and library folders are required and the assembler may be empty; without one, an
    // assembler is needed, and having neither is reported as the compiler. The file name counts as
    // well: qlk is refused as assembler and LX51.EXE as linker. A folder that is given must exist
    // even where it is optional.
    struct Case {
        UserTools tools;
        int failed;
    } cases[] = {
        {{"", qas, qlk, "", ""}, -1},
        {{"", a51, bl51, "", ""}, -1},
        {{c51, a51, bl51, inc, lib}, -1},
        {{c51, "", bl51, inc, lib}, -1},
        {{"", "", qlk, "", ""}, USER_TOOL_COMPILER},
        {{c51, a51, bl51, "", lib}, USER_TOOL_INCLUDE},
        {{c51, a51, bl51, inc, ""}, USER_TOOL_LIBRARY},
        {{"", qas, lx51, "", ""}, USER_TOOL_LINKER},
        {{"", qas, "", "", ""}, USER_TOOL_LINKER},
        {{"", qlk, qlk, "", ""}, USER_TOOL_ASSEMBLER},
        {{cold, a51, bl51, inc, lib}, USER_TOOL_COMPILER},
        {{Path("k/dir/C51.EXE"), a51, bl51, inc, lib}, USER_TOOL_COMPILER},
        {{"", qas, qlk, Path("k/none"), ""}, USER_TOOL_INCLUDE},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CheckUserTools(cases[i].tools), cases[i].failed) << "case " << i;
}

TEST(CompilerTools, SystemToolsAreInTheProgramFolder) {
    // Compiler, include and library stay empty: the system set consists of an assembler and a
    // linker alone.
    ToolPaths t = SystemTools("/opt/kivora/bin");
    EXPECT_EQ(t.assembler, "/opt/kivora/bin/qas");
    EXPECT_EQ(t.linker, "/opt/kivora/bin/qlk");
    EXPECT_TRUE(t.compiler.empty() && t.include.empty() && t.library.empty());
}

// ---- work directories ---------------------------------------------------------------

TEST(WorkDirList, AddEditAndRemoveKeepUsedRowsFirst) {
    // Add returns the row that holds the path, new or old. Blanks around it and a trailing slash
    // do not count when comparing, so "/w/b" in the Edit below meets the row added as "/w/b/", and
    // the edited row is dropped rather than kept twice.
    WorkDirList l;
    EXPECT_EQ(l.Add("/w/a"), 0);
    EXPECT_EQ(l.Add("/w/b/"), 1);
    EXPECT_EQ(l.Add(" /w/a "), 0);   // already there
    EXPECT_EQ(l.Add("/W/A"), 2);     // paths compare exactly
    EXPECT_EQ(l.Edit(2, "/w/b"), 1); // another row holds it: row 2 goes
    EXPECT_EQ(l.used(), 2);
    EXPECT_EQ(l.Edit(0, "/w/c"), 0);
    EXPECT_EQ(l.rows()[0], "/w/c");
    // The rows behind a removed one move up, so used rows stay together at the front and "/w/b" is
    // now row 0.
    EXPECT_TRUE(l.Remove(0));
    EXPECT_FALSE(l.Remove(5));
    EXPECT_EQ(l.rows()[0], "/w/b");
    EXPECT_EQ(l.used(), 1);
    // Fills the list to its last row. A new path is then refused with -1, but a path already
    // present is still found, so the search comes before the check for room.
    for (int i = 1; i < kWorkDirRows; ++i)
        EXPECT_EQ(l.Add("/w/" + std::to_string(i)), i);
    EXPECT_EQ(l.Add("/w/one-too-many"), -1);
    EXPECT_EQ(l.Add("/w/3"), 3);
}

class WorkDirBlock : public ::testing::Test {
  protected:
    // A fatal failure here makes the test framework skip the test body, which would otherwise use
    // buffers that were never allocated.
    void SetUp() override { ASSERT_TRUE(kiv::AllocateSharedBuffers(g_)); }
    void TearDown() override { kiv::FreeSharedBuffers(g_); }
    GLOBALDATA g_{};
};

TEST_F(WorkDirBlock, AnEmptyListStartsWithTheHomeWorkDirWrittenAtOnce) {
    WorkDirList l;
    l.Load(g_);
    // Load puts this path in three places before any Store: row 0, the active directory and the
    // block's own field. The folder itself is checked only after Store, which creates it.
    const std::string start = kiv::JoinPath(kiv::HomeDir(), "WORKDIR");
    EXPECT_EQ(l.rows()[0], start);
    EXPECT_EQ(kiv::FieldText(g_.pWorkPath->szWorkDir), start);
    EXPECT_EQ(l.active(), start);
    l.Store(g_);
    EXPECT_TRUE(fs::is_directory(start));
    EXPECT_EQ(g_.pListTable->nWorkDir, 1);
}

TEST_F(WorkDirBlock, StoreFollowsTheProjectStateAndCompactsTheRows) {
    for (int projectOpen : {0, 1}) {
        // Cleared on each pass, because the paths written while no project was open would
        // otherwise still be there when the second pass expects empty fields.
        std::memset(g_.pWorkPath, 0, sizeof *g_.pWorkPath);
        g_.pSystemState->nProjectOpen = projectOpen;
        // Any non-zero value would do; it shows that Store resets this field to 0.
        g_.pSystemState->nDriverInitDone = 7;
        WorkDirList l;
        l.Add("/tmp/kiv-options-a");
        l.Add("/tmp/kiv-options-b");
        l.Add("/tmp/kiv-options-c");
        l.Remove(1);
        // The active directory need not be one of the rows, and storing it adds none: the count
        // below stays 2. Neither kiv-wd nor its subfolder is made here, so Store has to create
        // missing parents too.
        l.SetActive(fs::path(::testing::TempDir()).string() + "/kiv-wd/active");
        l.Store(g_);
        const std::string active = WithoutTrailingSlash(l.active());
        EXPECT_TRUE(fs::is_directory(active));
        EXPECT_EQ(g_.pSystemState->nDriverInitDone, 0);
        EXPECT_EQ(kiv::FieldText(g_.pWorkPath->szWorkDir), active);
        EXPECT_EQ(kiv::FieldText(g_.pWorkPath->szDialogDir[2]), active); // +768
        EXPECT_EQ(kiv::FieldText(g_.pWorkPath->szDialogDir[3]), active); // +1024
        // With a project open these four keep what they held, empty here, so Store does not move
        // an open project's folders. Entries 2 and 3 follow the active directory in both states.
        for (int i : {0, 1, 4, 5})
            EXPECT_EQ(kiv::FieldText(g_.pWorkPath->szDialogDir[i]), projectOpen ? "" : active) << i;
        EXPECT_EQ(g_.pListTable->nWorkDir, 2);
        EXPECT_EQ(kiv::FieldText(g_.pListTable->szWorkDir[0]), "/tmp/kiv-options-a");
        EXPECT_EQ(kiv::FieldText(g_.pListTable->szWorkDir[1]), "/tmp/kiv-options-c");
        EXPECT_EQ(g_.pListTable->szWorkDir[2][0], 0);
    }
}

// The fields are filled to the last byte, so no path has an end of its own and each must stop at
// 256 bytes. The count 17 is one more than the rows, the other far beyond. Load keeps all 16 equal
// rows, whereas Add would merge them.
TEST_F(WorkDirBlock, DamagedListsLoadWithinBounds) {
    std::memset(g_.pListTable->szWorkDir, 'x', sizeof g_.pListTable->szWorkDir);
    std::memset(g_.pWorkPath->szWorkDir, 'y', sizeof g_.pWorkPath->szWorkDir);
    for (std::int32_t count : {17, 1 << 30}) {
        g_.pListTable->nWorkDir = count;
        WorkDirList l;
        l.Load(g_);
        EXPECT_EQ(l.used(), kWorkDirRows);
        EXPECT_EQ(l.rows()[15].size(), 256u);
        EXPECT_EQ(l.active().size(), 256u);
    }
}

TEST(WorkDirList, LongPathsShowTheirFirstAndLastFolder) {
    // The middle folders shrink to four dots; a path with a single folder has nothing to leave out
    // and stays whole.
    EXPECT_EQ(ShortWorkDir("/home/user/projects/deep/WORK"), "/home/..../WORK");
    EXPECT_EQ(ShortWorkDir("/WORK"), "/WORK");
    // All trailing slashes go, but the root keeps its one, since an empty string would no longer
    // name a folder.
    EXPECT_EQ(WithoutTrailingSlash("/a/b//"), "/a/b");
    EXPECT_EQ(WithoutTrailingSlash("/"), "/");
}

} // namespace
} // namespace kiv::options
