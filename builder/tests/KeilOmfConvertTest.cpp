/*
 * Feeds OMF-51 objects to CKeilOmfConvert and checks the debug table it returns, mostly through
 * DebugTableReader and in places by raw offset. The Convert helper writes the object to disk, runs
 * the converter against a project group and hands back the image with its size and error text.
 * Handmade objects cover modules, scopes, symbols, types, banks and line numbers, with one test of
 * the prescan that gathers counts per module. Other tests cover limits, failures and
 * systematically damaged input. The last ones use real assembler, linker and compiler output and
 * are skipped when the tools are absent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "builder/KeilOmfConvert.h"
#include "builder/debugtable/DebugTableReader.h"
#include "builder/tests/OmfFixtures.h"
#include "builder/tests/QasProgram.h"
#include "platform/testing/TestSupport.h"

using keiltest::Bytes;
using keiltest::OmfFile;
using namespace kiv::debugtable;
using kiv::test::ReadFile;
using kiv::test::TempDir;
using kiv::test::WriteFile;
using Sym = OmfFile::Sym;

namespace {

// Result of one conversion. The image is released with delete[], and the reader receives only a
// raw pointer to it, so a Table has to stay alive while its reader is in use.
struct Table {
    std::unique_ptr<unsigned char[]> image;
    unsigned long size = 0;
    std::string error;
    DebugTableReader reader() const { return DebugTableReader({image.get(), size}); }
    std::uint32_t u32(std::size_t at) const {
        // Assembles a little-endian value. The top byte is widened to unsigned first, because
        // shifting a byte of 0x80 or more by 24 as an int would run into the sign bit.
        return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | std::uint32_t(image[at + 3]) << 24;
    }
};

// Does not stop on a failed conversion: size 0 and the error text go back to the caller, so that
// success and failure tests can share it.
Table Convert(const TempDir& dir, const Bytes& omf, CKivGroup* group) {
    // A fresh file each time: truncating one file over and over waits for the
    // disk on some file systems.
    static int serial = 0;
    const std::string path = dir / ("prog" + std::to_string(++serial) + ".omf");
    WriteFile(path, std::string(omf.begin(), omf.end()));
    CKeilOmfConvert conv(path.c_str(), group);
    unsigned char* image = nullptr;
    Table t;
    t.size = conv.Convert(image);
    t.image.reset(image);
    t.error = conv.GetLastError();
    // The damage test converts thousands of inputs, so each file is removed as soon as it has been
    // used.
    std::remove(path.c_str());
    // Pins the contract for callers: an image is handed out exactly when the size is not zero, so
    // a failure leaves nothing to free.
    EXPECT_EQ(t.size == 0, image == nullptr);
    return t;
}

// One assembler module: a procedure OUTER with a nested INNER, a module-level
// symbol, a public, and code the linker placed after the scope-end record.
OmfFile OneModule() {
    // Code layout: OUTER has 0x0000 to 0x0005 and 0x000A to 0x000B, INNER sits between them at
    // 0x0006 to 0x0009, 0x000C to 0x000F is a hole, and 0x0010 to 0x0011 follows the module's end.
    // Several tests rely on these exact addresses.
    return OmfFile()
        .header()
        .scope(0, "MAIN")
        .source("main.asm")
        .symbols(1, {{"START", omf51::kCode, 0x0000}})
        .symbols(0, {{"COUNT", omf51::kData, 0x40, 3}})
        .scope(2, "OUTER")
        .code(0x0000, 6)
        .lines({{0, 0x0000, 3}, {0, 0x0003, 4}})
        .symbols(0, {{"X", omf51::kData, 0x30, 4}})
        .scope(2, "INNER")
        .code(0x0006, 4)
        .lines({{0, 0x0006, 10}})
        .symbols(0, {{"X", omf51::kData, 0x31, 2}, {"Y", omf51::kIData, 0x90, 3}})
        .scope(5, "INNER")
        .code(0x000A, 2)
        .scope(5, "OUTER")
        .scope(3, "MAIN")
        .code(0x0010, 2)
        .lines({{0, 0x0010, 12}, {0, 0x0011, 0}})
        .end();
}

class KeilOmfConvertTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so every test starts with a fresh folder and a
    // project listing just these two sources.
    void SetUp() override { keiltest::FillProject(project, {dir / "src/main.asm", dir / "src/util.asm"}); }
    TempDir dir;
    CKivGroup project;
};

TEST_F(KeilOmfConvertTest, PrescanCountsPerModule) {
    WriteFile(dir / "prog.omf", OneModule().str());
    CKeilOmfReader reader;
    reader.SetFilePath((dir / "prog.omf").c_str());
    ASSERT_EQ(reader.Prescan(), 1);
    EXPECT_EQ(reader.m_nModuleCount, 1);
    EXPECT_EQ(reader.m_nPublicCount, 1);
    EXPECT_EQ(reader.m_nCodeHigh, 0x11);
    EXPECT_EQ(reader.m_bBanked, 0);
    // Entry 0 collects what lies outside modules and module n is entry n + 1, hence two entries
    // for one module.
    ASSERT_EQ(reader.m_statistics.size(), 2u);
    const auto& s = reader.m_statistics[1];
    EXPECT_EQ(s.lastLine, 12);
    EXPECT_EQ(s.contentRecords, 4); // the one after the scope end included
    // Each content record costs a 5-byte item header plus its data: 4 * 5 + 14 = 34 bytes. A count
    // that is too small here would leave too little room for the code block.
    EXPECT_EQ(s.contentBytes, 4 * 5 + 6 + 4 + 2 + 2);
    EXPECT_EQ(s.scopes, 2);
    // COUNT, both symbols named X, and Y. The public START is counted separately.
    EXPECT_EQ(s.localSymbols, 4);
    EXPECT_EQ(reader.m_statistics[0].contentRecords, 0);
}

TEST_F(KeilOmfConvertTest, OneModuleTable) {
    const Table t = Convert(dir, OneModule().bytes(), &project);
    ASSERT_NE(t.size, 0u) << t.error;
    const DebugTableReader r = t.reader();
    ASSERT_TRUE(r.valid());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.image.get())), "Kivora Convert File");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.image.get() + 32)), "Ver 3.00.00");
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(t.image.get() + 48)), 8u); // mm/dd/yy
    EXPECT_EQ(t.image[127], ' ');
    EXPECT_EQ(t.u32(64), 1u);
    EXPECT_EQ(t.u32(128), 256u);

    // Bank directory: the common code only, mapped from 0 to the highest address.
    EXPECT_EQ(r.BankEntryCount(), 1);
    BankEntry b;
    ASSERT_TRUE(r.GetBankEntry(0, b));
    EXPECT_EQ(b.low, 0u);
    EXPECT_EQ(b.high, 0x11u);
    EXPECT_EQ(b.mapOffset, 1280u);
    // A map entry takes 7 bytes: module 1, line index 4, scope 2. Addresses 0x0000 to 0x0011 make
    // 0x12 entries, so the next free offset is 1280 + 126 = 1406.
    EXPECT_EQ(t.u32(132), 1280u + 7 * 0x12);

    struct MapCase {
        std::uint32_t address;
        std::uint8_t module;
        std::uint32_t lineIndex;
        std::uint16_t scope;
    } maps[] = {
        {0x0000, 0, 2, 0},
        {0x0001, 0, 0xFFFFFFFF, 0},
        {0x0003, 0, 3, 0},
        {0x0006, 0, 9, 1},
        {0x0009, 0, 0xFFFFFFFF, 1},
        {0x000A, 0, 0xFFFFFFFF, 0},
        {0x000C, 0xFF, 0xFFFFFFFF, 0xFFFF},
        {0x0010, 0, 11, 0xFFFF},
        {0x0011, 0, 0xFFFFFFFF, 0xFFFF},
    };
    for (const MapCase& c : maps) {
        MapEntry e;
        ASSERT_TRUE(r.GetMapEntry(0, c.address, e)) << c.address;
        EXPECT_EQ(e.module, c.module) << c.address;
        EXPECT_EQ(e.lineIndex, c.lineIndex) << c.address;
        EXPECT_EQ(e.scope, c.scope) << c.address;
    }

    ASSERT_EQ(r.ModuleCount(), 1);
    ModuleInfo m;
    ASSERT_TRUE(r.GetModule(0, m));
    EXPECT_EQ(m.name, "MAIN");
    EXPECT_EQ(m.source, dir / "src/main.asm");
    EXPECT_TRUE(m.hasSource);
    EXPECT_EQ(m.lineTable, m.record + 1024);

    // The line table is sized by the largest line number; line 0 is skipped.
    EXPECT_EQ(r.LineCount(0), 12u);
    LineEntry l;
    // Lines are asked for by their number, counted from 1, unlike the indexes in the map. A line
    // without code is still a valid query and reports hasCode as false.
    ASSERT_TRUE(r.GetLine(0, 10, l));
    EXPECT_TRUE(l.hasCode);
    EXPECT_EQ(l.address, 0x0006);
    ASSERT_TRUE(r.GetLine(0, 5, l));
    EXPECT_FALSE(l.hasCode);

    // Code block in file order, the record after the scope end included.
    ASSERT_EQ(r.CodeListItemCount(0), 4);
    // An item starts with a 5-byte header; bytes 1 and 2 hold the address and bytes 3 and 4 the
    // length, low byte first.
    const std::uint8_t* last = r.CodeListItem(0, 3);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last[0], 0);
    EXPECT_EQ(last[1] | last[2] << 8, 0x0010);
    EXPECT_EQ(last[3] | last[4] << 8, 2);
    EXPECT_EQ(r.CodeListItemCount(1), 0); // nothing outside modules

    // Scopes: ranges include nested code, depth counts from the module.
    ASSERT_EQ(r.ScopeCount(0), 2);
    ScopeInfo outer, inner;
    ASSERT_TRUE(r.GetScope(0, 0, outer));
    ASSERT_TRUE(r.GetScope(0, 1, inner));
    EXPECT_EQ(outer.name, "OUTER");
    EXPECT_EQ(outer.low, 0x0000);
    // Covers the code that follows INNER, while the two bytes at 0x0010 came after the scope had
    // closed and do not widen it.
    EXPECT_EQ(outer.high, 0x000B);
    EXPECT_EQ(outer.depth, 1);
    EXPECT_EQ(inner.low, 0x0006);
    EXPECT_EQ(inner.high, 0x0009);
    EXPECT_EQ(inner.depth, 2);

    // Visible symbols: the inner X replaces the inherited one.
    auto visible = [&](const ScopeInfo& s) {
        std::vector<std::string> out;
        for (int k = 0; k < s.visibleCount; ++k) {
            SymbolInfo sym;
            EXPECT_TRUE(r.GetLocal(0, r.ScopeVisibleSymbol(s, k), sym));
            out.push_back(sym.name + "@" + std::to_string(sym.address));
        }
        return out;
    };
    // The module-level COUNT is not in the list; only symbols of the scope and of the scopes
    // around it are.
    EXPECT_EQ(visible(outer), (std::vector<std::string>{"X@48"}));
    EXPECT_EQ(visible(inner), (std::vector<std::string>{"X@49", "Y@144"}));

    SymbolInfo count;
    // Locals keep the order of the file across scopes: COUNT is 0, the outer X is 1, the inner X
    // is 2 and Y is 3.
    ASSERT_TRUE(r.GetLocal(0, 0, count));
    EXPECT_EQ(count.name, "COUNT");
    EXPECT_EQ(count.kind, kSymbolInModule);
    EXPECT_EQ(count.type, 3);
    EXPECT_EQ(count.size, 1);
    EXPECT_EQ(count.members, kNoMemberList);
    SymbolInfo y;
    ASSERT_TRUE(r.GetLocal(0, 3, y));
    EXPECT_EQ(y.kind, kSymbolInScope);
    EXPECT_EQ(y.segment, omf51::kIData);

    ASSERT_EQ(r.PublicCount(), 1);
    SymbolInfo start;
    ASSERT_TRUE(r.GetPublic(0, start));
    EXPECT_EQ(start.name, "START");
    EXPECT_EQ(start.kind, kSymbolPublic);
    EXPECT_EQ(start.module, 0);
    EXPECT_EQ(r.ModulePublicCount(0), 1);
    EXPECT_EQ(r.ModulePublicIndex(0, 0), 0);

    // Queries of the shared reader.
    int module = -1;
    std::uint32_t line = 0;
    EXPECT_TRUE(r.FindLineOfAddress(0, 0x0006, true, module, line));
    EXPECT_EQ(line, 10u);
    EXPECT_FALSE(r.FindLineOfAddress(0, 0x0007, true, module, line));
    EXPECT_TRUE(r.FindLineOfAddress(0, 0x0008, false, module, line));
    EXPECT_EQ(line, 10u);
    EXPECT_FALSE(r.FindLineOfAddress(0, 0x000C, false, module, line));
    // Starts at a wrong value so that the check for bank 0 proves the call wrote it.
    std::uint8_t bank = 9;
    std::uint16_t address = 0;
    EXPECT_TRUE(r.FindAddressOfLine(0, 4, bank, address));
    EXPECT_EQ(bank, 0);
    EXPECT_EQ(address, 0x0003);
    EXPECT_FALSE(r.FindAddressOfLine(0, 5, bank, address));
    EXPECT_EQ(r.FindModuleBySource(dir / "src/main.asm"), 0);
    EXPECT_EQ(r.FindModuleBySource(dir / "lib/../src/main.asm"), 0); // one file named another way
    EXPECT_EQ(r.FindModuleBySource(dir / "src/MAIN.ASM"), -1);       // not the file on disk
    EXPECT_EQ(r.FindModuleBySource(dir / "src/util.asm"), -1);
}

TEST_F(KeilOmfConvertTest, CodeOutsideModulesGoesToItsOwnSection) {
    const Bytes omf =
        OmfFile().header().code(0x0000, 3).scope(0, "M").source("util.asm").code(0x0003, 1).end().bytes();
    const Table t = Convert(dir, omf, &project);
    ASSERT_NE(t.size, 0u) << t.error;
    const DebugTableReader r = t.reader();
    // One code list per module plus a final one for code outside modules, which here has index 1.
    ASSERT_EQ(r.CodeListCount(), 2);
    ASSERT_EQ(r.CodeListItemCount(1), 1);
    const std::uint8_t* item = r.CodeListItem(1, 0);
    EXPECT_EQ(item[3], 3);
    MapEntry e;
    ASSERT_TRUE(r.GetMapEntry(0, 0x0001, e));
    // The three bytes are kept in the code list, but the map leaves their addresses without a
    // module, so they count as having no code.
    EXPECT_FALSE(e.hasCode());
    ASSERT_TRUE(r.GetMapEntry(0, 0x0003, e));
    EXPECT_EQ(e.module, 0);
}

// Type definitions: an array, a structure that points to itself, and a pointer.
TEST_F(KeilOmfConvertTest, TypesFromTheLastTypeDefinitionRecord) {
    // Descriptors are numbered from 32 in file order, and lower numbers are basic types. Sizes,
    // offsets and dimensions are two bytes, low byte first; names are preceded by their length.
    const Bytes defs = {
        0x22, 1,  5, 0, 3,                                             // 32: unsigned char [5]
        0x20, 2,  0, 0, 0, 4, 1, 'a', 2, 0, 34, 4, 'n', 'e', 'x', 't', // 33: { int a; next }
        0x27, 33, 2, 4,                                                // 34: pointer to 33, 2 bytes, DATA
    };
    const Bytes omf = OmfFile()
                          .header()
                          .scope(0, "MAIN")
                          .source("main")
                          .typeDefinitions({0x26, 0, 0, 0}) // replaced by the next one
                          .typeDefinitions(defs)
                          .symbols(0, {{"buf", omf51::kXData, 0x100, 32},
                                       {"node", omf51::kData, 0x30, 33},
                                       {"p", omf51::kData, 0x40, 34}})
                          .end()
                          .bytes();
    const Table t = Convert(dir, omf, &project);
    ASSERT_NE(t.size, 0u) << t.error;
    const DebugTableReader r = t.reader();
    ASSERT_EQ(r.LocalCount(0), 3);
    SymbolInfo buf, node, p;
    ASSERT_TRUE(r.GetLocal(0, 0, buf));
    ASSERT_TRUE(r.GetLocal(0, 1, node));
    ASSERT_TRUE(r.GetLocal(0, 2, p));

    // An array's member list holds its dimensions, each with the element type: one entry of 5 with
    // type 3, and 5 one-byte elements give size 5.
    EXPECT_EQ(buf.type, kTypeArray);
    EXPECT_EQ(buf.size, 5);
    ASSERT_EQ(r.MemberCount(buf.members), 1);
    TypeInfo dim;
    ASSERT_TRUE(r.GetMember(buf.members, 0, dim));
    EXPECT_EQ(dim.offsetOrDimension, 5);
    EXPECT_EQ(dim.type, 3);

    EXPECT_EQ(node.type, kTypeStruct);
    // The last member starts at offset 2 and is a 2-byte pointer, so the structure ends at 4.
    EXPECT_EQ(node.size, 4);
    ASSERT_EQ(r.MemberCount(node.members), 2);
    TypeInfo a, next;
    ASSERT_TRUE(r.GetMember(node.members, 0, a));
    ASSERT_TRUE(r.GetMember(node.members, 1, next));
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.type, 4);
    EXPECT_EQ(a.size, 2);
    EXPECT_EQ(next.name, "next");
    EXPECT_EQ(next.type, kTypePointer);
    EXPECT_EQ(next.offsetOrDimension, 2);
    EXPECT_EQ(next.space, 2); // DATA
    // The pointer's target is the structure itself: the same member list.
    TypeInfo target;
    ASSERT_TRUE(r.GetMember(next.members, 0, target));
    EXPECT_EQ(target.type, kTypeStruct);
    // Sharing the list is what ends the recursion; expanding the target anew each time would never
    // finish for a type that points to itself.
    EXPECT_EQ(target.members, node.members);

    EXPECT_EQ(p.type, kTypePointer);
    EXPECT_EQ(p.size, 2);
    EXPECT_EQ(p.space, 2);
    EXPECT_EQ(p.segment, omf51::kData);
}

TEST_F(KeilOmfConvertTest, BankedProgram) {
    // Object banks count from 0 and table banks from 1, as table entry 0 is the common code.
    // Segment 0x10 and scope type 16 both mean the object's bank 0, which becomes bank 1 in the
    // table.
    const Bytes omf = OmfFile()
                          .header()
                          .bankInfo(2, 0x8000, 0x80FF)
                          .code(0x0000, 4)
                          .scope(0, "MAIN")
                          .source("main.asm")
                          .scope(16, "B0")
                          .content(0x10, 0x8000, {1, 2, 3})
                          .lines({{0x10, 0x8000, 7}, {0x00, 0x0002, 2}})
                          .scope(5, "B0")
                          .end()
                          .bytes();
    const Table t = Convert(dir, omf, &project);
    ASSERT_NE(t.size, 0u) << t.error;
    const DebugTableReader r = t.reader();
    EXPECT_EQ(r.BankEntryCount(), 3);
    BankEntry e1, e2;
    ASSERT_TRUE(r.GetBankEntry(1, e1));
    ASSERT_TRUE(r.GetBankEntry(2, e2));
    EXPECT_EQ(e1.low, 0x8000u);
    // The range comes from the bank information record, not from the three bytes of content. The
    // bank's map follows the four entries of the common one.
    EXPECT_EQ(e1.high, 0x80FFu);
    EXPECT_EQ(e1.mapOffset, 1280u + 7 * 4);
    EXPECT_FALSE(e2.present()); // no scope of bank 1 was seen
    int module = -1;
    std::uint32_t line = 0;
    ASSERT_TRUE(r.FindLineOfAddress(1, 0x8000, true, module, line));
    EXPECT_EQ(line, 7u);
    LineEntry l;
    ASSERT_TRUE(r.GetLine(0, 7, l));
    EXPECT_EQ(l.bank, 1);
    ASSERT_TRUE(r.FindLineOfAddress(1, 0x0002, true, module, line)); // common code seen from a bank
    EXPECT_EQ(line, 2u);
    ScopeInfo s;
    ASSERT_TRUE(r.GetScope(0, 0, s));
    EXPECT_EQ(s.bank, 1);
    // The scope has a single content record, so its range starts where that record does.
    EXPECT_EQ(s.low, 0x8000);
}

// A content record without bytes holds no code: the table lists it empty.
TEST_F(KeilOmfConvertTest, EmptyContentRecordInAModule) {
    const Bytes omf = OmfFile()
                          .header()
                          .scope(0, "MAIN")
                          .source("main.asm")
                          .code(0x0000, 0)
                          .code(0x0000, 2)
                          .lines({{0, 0x0000, 1}})
                          .scope(3, "MAIN")
                          .end()
                          .bytes();
    const Table t = Convert(dir, omf, &project);
    ASSERT_NE(t.size, 0u) << t.error;
    EXPECT_TRUE(t.reader().valid());
}

TEST_F(KeilOmfConvertTest, FailuresReturnZero) {
    Bytes badChecksum = OneModule().bytes();
    badChecksum.back() ^= 1;
    // A valid start with the module still open and no end record, so that each tail below
    // continues it and is the only cause of the failure.
    const Bytes body = OmfFile().header().scope(0, "MAIN").source("main.asm").bytes();
    auto with = [&](OmfFile tail) {
        Bytes b = body;
        b.insert(b.end(), tail.bytes().begin(), tail.bytes().end());
        return b;
    };
    Bytes tooManyBanks = OmfFile().header().bankInfo(90, 0x8000, 0x8000).end().bytes();
    // Each case breaks one rule. With a single descriptor only index 32 exists, so 33 is past the
    // record; 20 is neither a basic type nor a descriptor; segment 0x15 asks for bank 5 when there
    // are two; and scope type 16 + 3 asks for bank 3 when none were declared.
    struct Case {
        const char* what;
        Bytes omf;
    } cases[] = {
        {"checksum error in the last record", badChecksum},
        {"truncated record", Bytes(body.begin(), body.end() - 2)},
        {"source not in the project", OmfFile().header().scope(0, "M").source("other.asm").end().bytes()},
        {"descriptor index without type definitions", with(OmfFile().symbols(0, {{"v", 2, 0, 33}}).end())},
        {"descriptor index past the record",
         with(OmfFile().typeDefinitions({0x21, 3}).symbols(0, {{"v", 2, 0, 33}}))},
        {"descriptor with an unknown tag",
         with(OmfFile().typeDefinitions({0x30, 3}).symbols(0, {{"v", 2, 0, 32}}))},
        {"index between the basic types and 32", with(OmfFile().symbols(0, {{"v", 2, 0, 20}}))},
        {"content in a bank the program lacks",
         with(OmfFile().bankInfo(2, 0x8000, 0x80FF).content(0x15, 0x8000, {1}))},
        {"content of an unknown segment", with(OmfFile().content(0x03, 0x0000, {1}))},
        {"scope of a bank the program lacks", with(OmfFile().scope(16 + 3, "B3"))},
        {"scope block type 6", with(OmfFile().scope(6, "X"))},
        {"bank directory overflow", tooManyBanks},
    };
    for (const Case& c : cases) {
        const Table t = Convert(dir, c.omf, &project);
        EXPECT_EQ(t.size, 0u) << c.what;
        // A failure must also explain itself, since size 0 alone does not tell the user what is
        // wrong with the object.
        EXPECT_FALSE(t.error.empty()) << c.what;
    }
    CKeilOmfConvert missing((dir / "absent.omf").c_str(), &project);
    unsigned char* image = nullptr;
    EXPECT_EQ(missing.Convert(image), 0u);
    EXPECT_EQ(image, nullptr);
}

TEST_F(KeilOmfConvertTest, ModuleLimitIs255) {
    // Gives module i one byte at address i, so the map shows directly which module owns an
    // address. There are no end-of-module records: the next module start closes the one before.
    auto modules = [](int n) {
        OmfFile f;
        f.header();
        for (int i = 0; i < n; ++i)
            f.scope(0, "M" + std::to_string(i)).code(std::uint16_t(i), 1);
        return f.end().bytes();
    };
    const Table ok = Convert(dir, modules(255), &project);
    ASSERT_NE(ok.size, 0u) << ok.error;
    EXPECT_EQ(ok.reader().ModuleCount(), 255);
    MapEntry e;
    ASSERT_TRUE(ok.reader().GetMapEntry(0, 254, e));
    EXPECT_EQ(e.module, 254);
    // The map stores the module in one byte and 0xFF means none, which leaves 0 to 254 as usable
    // indexes. A 256th module would not fit.
    EXPECT_EQ(Convert(dir, modules(256), &project).size, 0u);
}

// Every cut and every flipped bit of a real fixture either converts or fails;
// neither the converter nor the reader reads or writes out of bounds.
TEST_F(KeilOmfConvertTest, DamagedFilesNeverCrash) {
    // Chosen to nest and loop: 32 is a structure with a member of type 34, 33 is a pointer to
    // itself, and 34 is a 3 by 2 array. Damage to these bytes can turn into other cycles or bad
    // indexes.
    const Bytes defs = {0x20, 1, 0, 0, 0, 34, 1, 'n', 0x27, 33, 2, 4, 0x22, 2, 3, 0, 2, 0, 2};
    // Continues after the end record of OneModule, so the damage also reaches a second module,
    // types and bank records. The undamaged file has to convert, or the loops below would test
    // little beyond early rejection.
    const Bytes good = OmfFile(OneModule())
                           .scope(0, "T")
                           .source("util")
                           .typeDefinitions(defs)
                           .symbols(0, {{"s", 2, 0x20, 33}, {"q", 2, 0x22, 34}, {"r", 1, 0, 32}})
                           .bankInfo(1, 0x8000, 0x800F)
                           .scope(16, "B")
                           .content(0x10, 0x8000, {1, 2})
                           .lines({{0x10, 0x8001, 3}})
                           .end()
                           .bytes();
    ASSERT_NE(Convert(dir, good, &project).size, 0u) << Convert(dir, good, &project).error;

    // Results are deliberately not checked, since a damaged file may give any answer. A failed
    // conversion is fine, and a table that was produced must withstand being read through.
    auto exercise = [&](const Bytes& omf) {
        const Table t = Convert(dir, omf, &project);
        if (!t.size) return;
        const DebugTableReader r = t.reader();
        for (int m = 0; m < r.ModuleCount(); ++m) {
            // Runs from 0 to one past the last line, so both ends outside the valid range are
            // queried too.
            for (std::uint32_t l = 0; l <= r.LineCount(m) + 1; ++l) {
                std::uint8_t b;
                std::uint16_t a;
                r.FindAddressOfLine(m, l, b, a);
            }
            for (int s = 0; s < r.ScopeCount(m); ++s) {
                ScopeInfo si;
                r.GetScope(m, s, si);
            }
            for (int i = 0; i < r.LocalCount(m); ++i) {
                SymbolInfo si;
                r.GetLocal(m, i, si);
                TypeInfo ti;
                for (int k = 0; k < r.MemberCount(si.members); ++k)
                    r.GetMember(si.members, k, ti);
            }
        }
    };
    // Starts with the empty file and stops one byte short of the whole.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        exercise(Bytes(good.begin(), good.begin() + cut));
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes flipped = good;
            flipped[at] ^= std::uint8_t(1 << bit);
            // Repair the checksums so that the damage reaches the converter.
            std::size_t pos = 0;
            // Walks the records: a type byte, a two-byte length with the low byte first, then a
            // body whose last byte is the checksum. At least three bytes must remain to read a
            // header.
            while (pos + 3 <= flipped.size()) {
                const std::size_t len = flipped[pos + 1] | flipped[pos + 2] << 8;
                // A flipped length bit can point past the end or be zero, and then no further
                // record boundary is known. The rest stays as it is.
                if (len == 0 || pos + 3 + len > flipped.size()) break;
                unsigned sum = 0;
                for (std::size_t i = pos; i < pos + 2 + len; ++i)
                    sum += flipped[i];
                // All bytes of a record must add up to 0 modulo 256. With a sum of 0x1F0 the
                // checksum becomes 0x10. A flip in a checksum byte itself is undone here.
                flipped[pos + 2 + len] = std::uint8_t(-sum);
                pos += 3 + len;
            }
            exercise(flipped);
        }
    }
}

// A C module whose line items count lines of the generated assembler text.
TEST_F(KeilOmfConvertTest, GeneratedSourceMapsCLines) {
    CKivGroup cProject;
    keiltest::FillProject(cProject, {dir / "src/main.c"}, 2);
    cProject.GetItem(2)->bGenerateSrc = 1;
    SetProjectPathDefault(cProject.GetKivProject(), (dir / "demo.kpf").c_str());
    // A marker gives the C line for the assembler lines after it, so the object's line numbers
    // refer to this text and are translated through the markers. Adding or removing a line shifts
    // the numbers used in the object below.
    WriteFile(dir / "demo/Debug/MAIN.SRC",
              "; generated\r\n"                 // 1
              "\tNAME MAIN\r\n"                 // 2
              "\r\n\t\t\t; SOURCE LINE # 3\r\n" // 3, 4
              "\tMOV A,#1\r\n"                  // 5
              "\r\n\t\t\t; SOURCE LINE # 5\r\n" // 6, 7
              "\r\n\t\t\t; SOURCE LINE # 6\r\n" // 8, 9
              "\tRET\r\n");                     // 10
    const Bytes omf = OmfFile()
                          .header()
                          .scope(0, "MAIN")
                          .source("main")
                          .code(0x0000, 3)
                          .lines({{0, 0x0000, 5}, {0, 0x0002, 10}})
                          .end()
                          .bytes();
    const Table t = Convert(dir, omf, &cProject);
    ASSERT_NE(t.size, 0u) << t.error;
    const DebugTableReader r = t.reader();
    // The table is sized by the largest C line, 6, and not by the 10 lines of assembler text.
    EXPECT_EQ(r.LineCount(0), 6u);
    std::uint8_t bank;
    std::uint16_t address;
    ASSERT_TRUE(r.FindAddressOfLine(0, 3, bank, address));
    EXPECT_EQ(address, 0x0000);
    ASSERT_TRUE(r.FindAddressOfLine(0, 5, bank, address));
    EXPECT_EQ(address, 0x0002);
    ASSERT_TRUE(r.FindAddressOfLine(0, 6, bank, address));
    EXPECT_EQ(address, 0x0002);
    EXPECT_FALSE(r.FindAddressOfLine(0, 4, bank, address));

    // Without its generated text the module keeps no line information.
    std::remove((dir / "demo/Debug/MAIN.SRC").c_str());
    const Table bare = Convert(dir, omf, &cProject);
    // Losing the text is not an error: the conversion still succeeds, so code and symbols remain
    // usable.
    ASSERT_NE(bare.size, 0u) << bare.error;
    EXPECT_FALSE(bare.reader().FindAddressOfLine(0, 3, bank, address));
}

// ---------------------------------------------------------------- real tools

TEST_F(KeilOmfConvertTest, QasAndQlkProgramWithDebugInformation) {
    // The tools are built separately, so their absence skips the test and does not count as a
    // failure.
    if (!keiltest::QasToolsPresent()) GTEST_SKIP() << "qas or qlk is not built in $KIV_BIN_DIR";
    const std::string src = dir / "src";
    const std::string linked = keiltest::BuildQasProgram(src);
    ASSERT_FALSE(linked.empty()) << "qas or qlk failed";
    // A project of its own, because the linked modules come from MAIN.ASM and UTIL.ASM and not
    // from the fixture's sources.
    CKivGroup g;
    keiltest::FillProject(g, {src + "/MAIN.ASM", src + "/UTIL.ASM"});
    const std::string omf = ReadFile(linked);
    const Table t = Convert(dir, Bytes(omf.begin(), omf.end()), &g);
    ASSERT_NE(t.size, 0u) << t.error;
    const DebugTableReader r = t.reader();
    ASSERT_EQ(r.ModuleCount(), 2);
    EXPECT_EQ(r.FindModuleBySource(src + "/MAIN.ASM"), 0);
    EXPECT_EQ(r.FindModuleBySource(src + "/UTIL.ASM"), 1);
    // Each line with code maps to its address and back.
    for (const auto& c : keiltest::kQasLines) {
        std::uint8_t bank = 9;
        std::uint16_t address = 0;
        ASSERT_TRUE(r.FindAddressOfLine(c.module, c.line, bank, address)) << c.module << ":" << c.line;
        EXPECT_EQ(address, c.address) << c.module << ":" << c.line;
        EXPECT_EQ(bank, 0);
        int module = -1;
        std::uint32_t line = 0;
        // Asks for an exact match, so the address has to be the start of the line and not merely
        // lie inside it.
        ASSERT_TRUE(r.FindLineOfAddress(0, c.address, true, module, line)) << c.address;
        EXPECT_EQ(module, c.module);
        EXPECT_EQ(line, c.line);
    }
    EXPECT_GE(r.PublicCount(), 1);
}

// sdcc writes no OMF-51: its debug build's image, turned into an absolute
// object, converts to a table without modules, and its object text fails
// cleanly.
TEST_F(KeilOmfConvertTest, SdccDebugOutputConvertsOrFailsCleanly) {
    if (!kiv::test::HaveTool("sdcc") || !kiv::test::HaveTool("srec_cat"))
        GTEST_SKIP() << "sdcc or srecord missing";
    WriteFile(dir / "c/m.c", "unsigned char x;\nvoid main(void) {\n  x = 5;\n  while (1) x++;\n}\n");
    const std::string c = dir / "c";
    // Changes into the folder first, because sdcc puts its output files in the current directory.
    ASSERT_EQ(kiv::test::RunShell("cd " + c + " && sdcc -mmcs51 --debug m.c 2>&1").status, 0);
    ASSERT_EQ(kiv::test::RunShell("srec_cat " + c + "/m.ihx -intel -o " + c + "/m.omf -aomf 2>&1").status, 0);
    const std::string omf = ReadFile(c + "/m.omf");
    const Table t = Convert(dir, Bytes(omf.begin(), omf.end()), &project);
    ASSERT_NE(t.size, 0u) << t.error;
    EXPECT_EQ(t.reader().ModuleCount(), 0);
    // With no modules, list 0 is the one for code outside modules, and the whole image ends up
    // there.
    EXPECT_GT(t.reader().CodeListItemCount(0), 0);
    // None of these files is an OMF-51 object, so the converter must reject them by their content
    // alone.
    for (const char* other : {"m.rel", "m.cdb", "m.ihx"}) {
        const std::string text = ReadFile(c + "/" + other);
        const Table bad = Convert(dir, Bytes(text.begin(), text.end()), &project);
        EXPECT_EQ(bad.size, 0u) << other;
    }
}

} // namespace
