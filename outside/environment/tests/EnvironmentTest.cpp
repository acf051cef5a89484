/*
 * Checks defaults, saving, loading and the rejection of bad stores, both through the two exported
 * entry points and through SerializeStore and ParseStore directly. The fixture points
 * XDG_CONFIG_HOME at a fresh temporary folder, so a test finds only the store it wrote itself. A
 * load goes into a second parameter block, so a value found there cannot be left over from the
 * block that was saved. Where a load must be told apart from a fall back to defaults, the test
 * stores a value that differs from the default.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "abi/EnvironmentExports.h"
#include "abi/SharedBuffers.h"
#include "outside/environment/EnvironmentDefaults.h"
#include "outside/environment/EnvironmentStore.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"
#include "platform/testing/InterruptedWrite.h"

namespace {

// A parameter block that frees itself.
struct Block {
    GLOBALDATA g{};
    // EXPECT and not ASSERT: a fatal assertion returns from the function it is in, which a
    // constructor does not allow.
    Block() { EXPECT_EQ(kiv::AllocateSharedBuffers(g), 1); }
    // Runs on early exits too, so a test that stops at a failed ASSERT still gives its buffers
    // back.
    ~Block() { kiv::FreeSharedBuffers(g); }
};

// Each test gets its own configuration folder.
class Environment : public ::testing::Test {
  protected:
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // name. The variable must be set before the test body runs, because the library derives the
    // store's path from it.
    void SetUp() override {
        std::string base = ::testing::TempDir() + "kivenvXXXXXX";
        std::vector<char> buf(base.begin(), base.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    // Spelled out here instead of calling StorePath, so the tests also pin down where the library
    // puts the file.
    std::string Store() const { return dir_ + "/kivora/environment.dat"; }
    std::string dir_;
};

// Reads up to the first NUL, so the field must be terminated; Words below uses a bounded read for
// its slots instead.
std::string Text(const char* field) {
    return std::string(field);
}

// count must not exceed the 256 slots; zero or less gives an empty list. The length is bounded at
// 16 because a word may fill its slot with no NUL after it.
std::vector<std::string> Words(const char (&table)[256][16], std::int32_t count) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < count; ++i)
        out.emplace_back(table[i], strnlen(table[i], 16));
    return out;
}

// With no store in the folder, InitKivoraParameter has to fill the block and also create the file,
// which the end of the test reads back.
TEST_F(Environment, EmptyFolderGivesTheDefaultsAndWritesThem) {
    Block b;
    ASSERT_EQ(InitKivoraParameter(&b.g), 1);
    const GLOBALDATA& g = b.g;

    // Fields of different integer types are widened to long so that one loop can compare them; the
    // name is printed on a mismatch, since the loop's line number would not tell which field
    // failed.
    struct {
        const char* what;
        long actual, expected;
    } ints[] = {
        {"StructView_C", g.pEditorOption->StructView_C, 1},
        {"FontSize", g.pEditorOption->FontSize, 9},
        {"MaxEditLine", g.pEditorOption->MaxEditLine, 2048},
        {"MaxUndo", g.pEditorOption->MaxUndo, 16384},
        {"AutoSaveTime", g.pEditorOption->AutoSaveTime, 5},
        {"UseTabCharacter", g.pEditorOption->UseTabCharacter, 1},
        {"OpenLastProject", g.pGeneralOption->OpenLastProject, 1},
        {"SaveBreakPointer", g.pGeneralOption->SaveBreakPointer, 1},
        {"AsmTabSize", g.pGeneralOption->AsmTabSize, 8},
        {"CTabSize", g.pGeneralOption->CTabSize, 4},
        {"SheetModel", g.pGeneralOption->SheetModel, 1},
        {"DockFontSize", g.pGeneralOption->DockFontSize, 9},
        {"View_ProgramCountStyle", g.pWindowOption->View_ProgramCountStyle, 1},
        {"LeftMargin", g.pWindowOption->LeftMargin, 1},
        {"View_SFR_DisplayModel", g.pWindowOption->View_SFR_DisplayModel, 1},
        {"ColorText", g.pColorOption->ColorText, 1},
        {"Text_BG", long(g.pColorOption->Text_BG), 0xFFFFFF},
        {"KeyWord_FG", long(g.pColorOption->KeyWord_FG), 0xFF0000},
        {"ActivateLine", long(g.pColorOption->ActivateLine), 0xF8F8F8},
        {"Head_BG", long(g.pColorOption->Head_BG), 0xDBDBDB},
        {"BkPt_BG", long(g.pColorOption->BkPt_BG), 0x8080FF},
        {"ShowListMemberStye", g.pDebugOption->ShowListMemberStye, 2},
        {"HitTime", g.pDebugOption->HitTime, 1},
        {"nToolMode", g.pCompileInfo->nToolMode, 0},
        {"nAsmKeyword", g.pListTable->nAsmKeyword, 91},
        {"nCKeyword", g.pListTable->nCKeyword, 55},
        {"nPreKeyword", g.pListTable->nPreKeyword, 9},
        {"nFindText", g.pListTable->nFindText, 0},
        {"nRecentFile", g.pListTable->nRecentFile, 0},
    };
    for (const auto& c : ints)
        EXPECT_EQ(c.actual, c.expected) << c.what;

    EXPECT_EQ(Text(g.pGeneralOption->AsmExtendName), "*.asm;*.a51;*.inc");
    EXPECT_EQ(Text(g.pGeneralOption->CExtendName), "*.c;*.h");
    EXPECT_EQ(Text(g.pEditorOption->FontName), "\xCB\xCE\xCC\xE5");
    EXPECT_EQ(Text(g.pSystemState->szDriverFile), "TQ38UX.DLL");
    EXPECT_EQ(Text(g.pCompileInfo->szAssembler), kiv::JoinPath(kiv::ProgramDir(), "qas"));
    EXPECT_EQ(Text(g.pCompileInfo->szLinker), kiv::JoinPath(kiv::ProgramDir(), "qlk"));
    // The switch is a 32-bit value kept inside a reserved byte area. memcpy reads it without
    // relying on the alignment or type of that area.
    std::int32_t haltSwitch = 0;
    std::memcpy(&haltSwitch, g.pCompileInfo->szReserved, 4);
    EXPECT_EQ(haltSwitch, 1);
    EXPECT_EQ(Text(g.pWorkPath->szWorkDir), kiv::JoinPath(kiv::HomeDir(), "WORKDIR"));
    EXPECT_EQ(g.pListTable->nWorkDir, 1);

    // Keyword tables hold the built-in words sorted byte-wise, zero after the end.
    auto asmWords = Words(g.pListTable->szAsmKeyword, g.pListTable->nAsmKeyword);
    auto cWords = Words(g.pListTable->szCKeyword, g.pListTable->nCKeyword);
    auto preWords = Words(g.pListTable->szPreKeyword, g.pListTable->nPreKeyword);
    for (auto* words : {&asmWords, &cWords, &preWords})
        EXPECT_TRUE(std::is_sorted(words->begin(), words->end()));
    // Byte-wise order puts upper case before lower case, so the first and last words fix both ends
    // of the table. With 91 words the last one is at index 90, and slot 91, checked below, is the
    // first that must be empty.
    EXPECT_EQ(asmWords.front(), "ACALL");
    EXPECT_EQ(asmWords.back(), "XSEG");
    EXPECT_NE(std::find(asmWords.begin(), asmWords.end(), "MOVX"), asmWords.end());
    EXPECT_EQ(cWords.front(), "alien");
    EXPECT_NE(std::find(cWords.begin(), cWords.end(), "sfr16"), cWords.end());
    EXPECT_EQ(preWords.front(), "define");
    EXPECT_EQ(g.pListTable->szAsmKeyword[91][0], 0);

    // Fields the environment does not keep stay zero.
    EXPECT_EQ(g.pSystemState->nPcAddress, 0);
    EXPECT_EQ(g.pOptionDialogState->nActivePage, 0);

    std::string data;
    ASSERT_TRUE(kiv::ReadWholeFile(Store(), data));
    // Parsing the written file into a new block shows that the file itself is valid, not only the
    // block that Init filled.
    Block again;
    EXPECT_TRUE(kiv::env::ParseStore(data, again.g));
    EXPECT_EQ(again.g.pListTable->nAsmKeyword, 91);
}

// Fills a record with a byte pattern that differs per record.
void Scribble(void* p, std::size_t n, unsigned start) {
    // The factor 31 is odd, so the pattern repeats only after 256 bytes, and start shifts it by 17
    // per record. With start 1 the bytes begin 18, 49, 80; with start 2 they begin 35, 66, 97. A
    // record restored from the wrong section or offset therefore compares unequal.
    auto* b = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 31 + start * 17 + 1) & 0xFF);
}

// Fills ten records with patterns, saves them and loads them into a new block. The pattern makes
// counts and text ends arbitrary, so g first goes through one serialize and parse; without that,
// the clamping on load would make the comparison fail.
TEST_F(Environment, WriteThenInitRestoresEveryKeptByte) {
    Block b;
    GLOBALDATA& g = b.g;
    Scribble(g.pEditorOption, sizeof(_EditorOption), 1);
    Scribble(g.pGeneralOption, sizeof(_GeneralOption), 2);
    Scribble(g.pWindowOption, sizeof(_WindowOption), 3);
    Scribble(g.pColorOption, sizeof(_ColorOption), 4);
    Scribble(g.pDebugOption, sizeof(_DebugOption), 5);
    Scribble(g.pListTable, sizeof(_ListTable), 6);
    Scribble(g.pWorkPath, sizeof(_WorkPath), 7);
    Scribble(g.pCompileInfo, sizeof(_CompileInfo), 8);
    Scribble(g.pSystemState, sizeof(_SystemState), 9);
    Scribble(g.pOptionDialogState, sizeof(_OptionDialogState), 10);
    // Bring counts and text ends into range the way a load does.
    ASSERT_TRUE(kiv::env::ParseStore(kiv::env::SerializeStore(g), g));
    // Set after the clamping pass, so these counts must already be in range or the load would
    // change them. 10 is the highest nRecentFile a load accepts.
    g.pListTable->nRecentFile = 10;
    g.pListTable->nFindText = 32;

    ASSERT_EQ(WriteEnvironment(&g), 1);
    Block fresh;
    ASSERT_EQ(InitKivoraParameter(&fresh.g), 1);
    const GLOBALDATA& f = fresh.g;
    // Whole records are compared, so a field left out of the store shows up here without being
    // listed by name.
    EXPECT_EQ(std::memcmp(f.pEditorOption, g.pEditorOption, sizeof(_EditorOption)), 0);
    EXPECT_EQ(std::memcmp(f.pGeneralOption, g.pGeneralOption, sizeof(_GeneralOption)), 0);
    EXPECT_EQ(std::memcmp(f.pWindowOption, g.pWindowOption, sizeof(_WindowOption)), 0);
    EXPECT_EQ(std::memcmp(f.pColorOption, g.pColorOption, sizeof(_ColorOption)), 0);
    EXPECT_EQ(std::memcmp(f.pDebugOption, g.pDebugOption, sizeof(_DebugOption)), 0);
    EXPECT_EQ(std::memcmp(f.pListTable, g.pListTable, sizeof(_ListTable)), 0);
    EXPECT_EQ(std::memcmp(f.pWorkPath, g.pWorkPath, sizeof(_WorkPath)), 0);
    EXPECT_EQ(std::memcmp(f.pCompileInfo, g.pCompileInfo, sizeof(_CompileInfo)), 0);
    // Compared by its 64 bytes alone, because the rest of this record was scribbled in g but is
    // not stored and so differs in the new block.
    EXPECT_EQ(std::memcmp(f.pSystemState->szDriverFile, g.pSystemState->szDriverFile, 64), 0);
    // Only szDriverFile of the session record is kept; slot 9 not at all.
    EXPECT_EQ(f.pSystemState->nPcAddress, 0);
    EXPECT_EQ(f.pSystemState->szNewDriverFile[0], 0);
    EXPECT_EQ(f.pOptionDialogState->nActivePage, 0);
}

// The first Init puts a store on disk. The fields changed afterwards make the next store's bytes
// differ from it, so an old file and a new one can be told apart when the write is cut off.
TEST_F(Environment, InterruptedWriteLeavesTheStoreWhole) {
    Block b;
    ASSERT_EQ(InitKivoraParameter(&b.g), 1);
    b.g.pEditorOption->MaxEditLine = 1024;
    b.g.pListTable->nRecentFile = 1;
    std::strcpy(b.g.pListTable->szRecentFile[0], "/tmp/recent.asm");
    kiv::test::ExpectWholeOrUntouched({Store()}, [&] { return WriteEnvironment(&b.g) == 1; });
}

// For a store that cannot be used, Init still returns 1 and gives defaults, but must not overwrite
// the file. The good store holds MaxUndo 4096, so reading 16384 shows that nothing was taken from
// it.
TEST_F(Environment, DamagedOrForeignStoreGivesDefaultsAndIsLeftInPlace) {
    Block good;
    kiv::env::ApplyDefaults(good.g);
    good.g.pEditorOption->MaxUndo = 4096; // differs from the default
    const std::string valid = kiv::env::SerializeStore(good.g);

    // Changes one byte in a copy of the valid store. By the layout, offset 8 is the version's low
    // byte, 12 the section count's, 16 the first section's id and 20 its size, so with(8, 2) turns
    // version 1 into 2.
    auto with = [&](std::size_t at, char value) {
        std::string s = valid;
        s[at] = value;
        return s;
    };
    // The cuts end after the magic, inside the second directory entry (bytes 24 to 31), in the
    // middle, and one byte before the end. The last case flips a single bit in the body and leaves
    // header and sizes right, so only the checksum can catch it.
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"empty file", ""},
        {"foreign text", "[Settings]\r\nMaxUndo=4096\r\n"},
        {"magic only", valid.substr(0, 8)},
        {"cut in the directory", valid.substr(0, 30)},
        {"cut in the body", valid.substr(0, valid.size() / 2)},
        {"one byte short", valid.substr(0, valid.size() - 1)},
        {"trailing byte", valid + "x"},
        {"newer version", with(8, 2)},
        {"section count", with(12, 3)},
        {"unknown section id", with(16, 0x7F)},
        {"record size changed", with(20, static_cast<char>(valid[20] + 4))},
        {"body byte flipped", with(valid.size() - 5, static_cast<char>(valid[valid.size() - 5] ^ 0x40))},
    };
    for (const Case& c : cases) {
        // SetUp creates only the outer folder, and the store is written here before any library
        // call that would make the inner one.
        ASSERT_TRUE(kiv::MakeFolders(dir_ + "/kivora"));
        ASSERT_TRUE(kiv::WriteFileAtomic(Store(), c.data)) << c.what;
        Block b;
        EXPECT_EQ(InitKivoraParameter(&b.g), 1) << c.what;
        EXPECT_EQ(b.g.pEditorOption->MaxUndo, 16384) << c.what;
        EXPECT_EQ(b.g.pListTable->nAsmKeyword, 91) << c.what;
        std::string after;
        ASSERT_TRUE(kiv::ReadWholeFile(Store(), after));
        // Init writes defaults only when the file is missing, so a file that exists must keep its
        // exact bytes, even when it is empty.
        EXPECT_EQ(after, c.data) << c.what;
    }

    // The untouched store loads.
    ASSERT_TRUE(kiv::WriteFileAtomic(Store(), valid));
    // The control for the loop above: the same store loads when it is unchanged, so the cases
    // failed because of their damage and not because the base store was bad.
    Block b;
    InitKivoraParameter(&b.g);
    EXPECT_EQ(b.g.pEditorOption->MaxUndo, 4096);
}

// Saves counts outside their tables and texts with no NUL, then checks what a load makes of them:
// 1000 becomes 10, -3 becomes 0 and 300 becomes 256.
TEST_F(Environment, LoadedCountsAndTextsAreBroughtIntoRange) {
    Block bad;
    kiv::env::ApplyDefaults(bad.g);
    bad.g.pListTable->nRecentFile = 1000;
    bad.g.pListTable->nFindText = -3;
    bad.g.pListTable->nCKeyword = 300;
    // Fills the field to its last byte. After the load the length must be 255, one less than the
    // field, because the last byte has become the NUL; the 64-byte driver name ends at 63 in the
    // same way.
    std::memset(bad.g.pListTable->szRecentFile[0], 'A', 256);
    std::memset(bad.g.pSystemState->szDriverFile, 'B', 64);
    std::memset(bad.g.pEditorOption->FontName, 'C', 256);
    Block b;
    ASSERT_TRUE(kiv::env::ParseStore(kiv::env::SerializeStore(bad.g), b.g));
    EXPECT_EQ(b.g.pListTable->nRecentFile, 10);
    EXPECT_EQ(b.g.pListTable->nFindText, 0);
    EXPECT_EQ(b.g.pListTable->nCKeyword, 256);
    EXPECT_EQ(strnlen(b.g.pListTable->szRecentFile[0], 256), 255u);
    EXPECT_EQ(strnlen(b.g.pSystemState->szDriverFile, 64), 63u);
    EXPECT_EQ(strnlen(b.g.pEditorOption->FontName, 256), 255u);
}

// Init needs only a block to succeed: with nowhere to write it still returns 1 and the defaults.
// WriteEnvironment must report 0 in the same folder, since saving is its whole purpose.
TEST_F(Environment, NullBlockAndUnwritableFolderFailQuietly) {
    EXPECT_EQ(InitKivoraParameter(nullptr), 0);
    EXPECT_EQ(WriteEnvironment(nullptr), 0);
    // A file where the configuration folder should be.
    ASSERT_TRUE(kiv::WriteFileAtomic(dir_ + "/kivora", "not a folder"));
    Block b;
    EXPECT_EQ(InitKivoraParameter(&b.g), 1);
    EXPECT_EQ(b.g.pEditorOption->MaxEditLine, 2048);
    EXPECT_EQ(WriteEnvironment(&b.g), 0);
}

} // namespace
