/*
 * Tests the reading of whole object files and libraries, one level above single records. Input is
 * either sdcc output or bytes joined from the encoders; smallModule builds a valid module whose
 * fixup can be spoiled through its arguments. Each file goes through readObjectFile or
 * readLibrary, and the tests then look at the resulting structure or at the error code. Damaged
 * inputs are mostly valid files with one change, which ties the expected error to that change.
 */
#include "tools/omf51/OmfModule.h"

#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace omf51;

namespace {

// Looks under KIV_SOURCE_DIR, or under the current directory when that is unset, so without the
// variable the tests must run from the source root.
std::vector<uint8_t> readFixture(const char* name) {
    std::string path = std::string(std::getenv("KIV_SOURCE_DIR") ? std::getenv("KIV_SOURCE_DIR") : ".") +
                       "/tools/omf51/tests/data/" + name;
    return kiv::test::ReadFileBytes(path);
}

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& rec) {
    out.insert(out.end(), rec.begin(), rec.end());
}

// A relocatable module: one code segment, one external, an LJMP to it.
std::vector<uint8_t> smallModule(uint8_t fixupBlock = kBlockExternal, uint8_t fixupId = 0,
                                 uint16_t location = 1) {
    // The order matters: a fixup record applies to the content record before it. The content is 02
    // 00 00, an LJMP with an empty address, and location 1 with kFixWord patches bytes 1 and 2.
    // The defaults refer to external 0, PUTC, the only one defined.
    std::vector<uint8_t> f;
    append(f, encode(ModuleHeader{"MAIN", kTranslatorRelocatable}));
    append(f, encode(std::vector<SegmentDefinition>{{1, kCode, kRelUnit, 0, 3, "?PR?MAIN"}}));
    append(f, encode(std::vector<ExternalDefinition>{{2, 0, kCode, "PUTC"}}));
    append(f, encode(std::vector<PublicDefinition>{{1, kCode, 0, "START"}}));
    append(f, encode(Content{1, 0, {0x02, 0x00, 0x00}}));
    append(f, encode(std::vector<FixupEntry>{{location, kFixWord, fixupBlock, fixupId, 0}}));
    append(f, encode(ModuleEnd{"MAIN", 1}));
    return f;
}

} // namespace

TEST(OmfModule, ReadsTheAbsoluteFileOfAnotherToolChain) {
    auto data = readFixture("sdcc_debug.omf");
    ASSERT_FALSE(data.empty());

    // Every record's checksum holds, and the records tile the file.
    RecordReader reader(data);
    Record rec;
    int records = 0;
    while (!reader.atEnd()) {
        // ASSERT is needed here: a failed next leaves the position where it was, so going on would
        // repeat the loop forever.
        ASSERT_FALSE(reader.next(rec)) << "at " << reader.position();
        ++records;
    }
    // Keeps the loop above from passing on a file with hardly any records.
    EXPECT_GT(records, 5);

    std::vector<Module> modules;
    auto e = readObjectFile(data, modules);
    ASSERT_FALSE(e) << describe(e.code) << " at " << e.offset;
    ASSERT_EQ(modules.size(), 1u);
    const Module& m = modules[0];
    EXPECT_EQ(m.header.name, "p");
    EXPECT_EQ(m.header.translatorId, kTranslatorAbsolute);
    EXPECT_EQ(m.end.name, "p");
    ASSERT_FALSE(m.contents.empty());
    // The reset vector jumps to the start-up code: LJMP.
    bool vector = false;
    // The empty test comes before data[0], which would be undefined on an empty vector.
    for (const auto& c : m.contents)
        if (c.content.offset == 0 && !c.content.data.empty()) vector = c.content.data[0] == 0x02;
    EXPECT_TRUE(vector);
    bool sawMain = false;
    for (const auto& d : m.debugItems)
        for (const auto& s : d.symbols)
            sawMain |= s.name == "main";
    EXPECT_TRUE(sawMain);
    // The module end record is also the end of the file, so nothing is left unread after it.
    EXPECT_EQ(m.endOffset, data.size());
}

TEST(OmfModule, DamagedCopiesAreRefusedNeverCrash) {
    auto data = readFixture("sdcc_debug.omf");
    ASSERT_FALSE(data.empty());
    // Every truncation is an error.
    for (size_t n = 0; n < data.size(); ++n) {
        // n stays below the full size, so the intact file is not tried, while n = 0 tries an empty
        // one.
        std::vector<uint8_t> cut(data.begin(), data.begin() + n);
        std::vector<Module> modules;
        EXPECT_TRUE(readObjectFile(cut, modules)) << "cut at " << n;
    }
    // Any single changed byte breaks a checksum or the structure; the reader
    // must say so (or, for a change it cannot notice, still stay in bounds).
    for (size_t i = 0; i < data.size(); ++i) {
        auto bad = data;
        // XOR with a nonzero mask changes the byte at every position. A changed length byte also
        // moves the place where the checksum is read, and a match there is a matter of chance, so
        // another mask or fixture could give a different result for the check below.
        bad[i] ^= 0x5A;
        std::vector<Module> modules;
        EXPECT_TRUE(readObjectFile(bad, modules)) << "byte " << i;
    }
}

TEST(OmfModule, ChecksIdsAndFixupLocations) {
    std::vector<Module> modules;
    // The unchanged module must read without error first; otherwise the failures below could come
    // from smallModule itself.
    ASSERT_FALSE(readObjectFile(smallModule(), modules));
    ASSERT_EQ(modules[0].contents.size(), 1u);
    ASSERT_EQ(modules[0].contents[0].fixups.size(), 1u);
    EXPECT_EQ(modules[0].externals[0].name, "PUTC");
    EXPECT_EQ(modules[0].publics[0].name, "START");

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        ErrorCode expected;
    };
    // The module defines segment 1 and external 0 only, so index 1 and segment 5 are out of range.
    // In the last case a word at location 2 needs bytes 2 and 3, but the content holds bytes 0 to
    // 2.
    std::vector<Case> cases = {
        {"external index past the list", smallModule(kBlockExternal, 1), ErrorCode::IdOutOfRange},
        {"unknown segment", smallModule(kBlockSegment, 5), ErrorCode::IdOutOfRange},
        {"segment block with id 0", smallModule(kBlockSegment, 0), ErrorCode::IdOutOfRange},
        {"unknown operand block", smallModule(9, 0), ErrorCode::IdOutOfRange},
        {"word patch past the data", smallModule(kBlockExternal, 0, 2), ErrorCode::BadFixupLocation},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readObjectFile(c.file, modules).code, c.expected) << c.what;
    }

    // A fixup record with no content record before it.
    std::vector<uint8_t> f;
    append(f, encode(ModuleHeader{"M", kTranslatorRelocatable}));
    // kBlockValue refers to no segment or external, which leaves the record's position as the
    // error to report.
    append(f, encode(std::vector<FixupEntry>{{0, kFixByte, kBlockValue, 0, 0}}));
    append(f, encode(ModuleEnd{"M", 1}));
    EXPECT_EQ(readObjectFile(f, modules).code, ErrorCode::Misplaced);

    // No module end.
    auto noEnd = smallModule();
    // Encoding the same end record again gives the exact number of bytes to drop. The frames that
    // remain are whole, so Truncated here means a missing module end and not a cut frame.
    noEnd.resize(noEnd.size() - encode(ModuleEnd{"MAIN", 1}).size());
    EXPECT_EQ(readObjectFile(noEnd, modules).code, ErrorCode::Truncated);

    // The frame is valid, but a content record cannot open an object file.
    std::vector<uint8_t> notObject = encode(Content{0, 0, {1}});
    EXPECT_EQ(readObjectFile(notObject, modules).code, ErrorCode::NotAnObject);
}

TEST(OmfModule, UnknownRecordsArePassedOverAndKept) {
    auto f = smallModule();
    auto end = encode(ModuleEnd{"MAIN", 1});
    // The extra record has to go in before the module end to belong to this module, so the end is
    // taken off and put back after it.
    f.resize(f.size() - end.size());
    append(f, RecordWriter(0x22).u8(1).u8(2).framed());
    append(f, end);
    std::vector<Module> modules;
    ASSERT_FALSE(readObjectFile(f, modules));
    ASSERT_EQ(modules[0].others.size(), 1u);
    EXPECT_EQ(modules[0].others[0].type, 0x22);
}

TEST(OmfModule, LibraryWithTwoModules) {
    std::vector<uint8_t> lib;
    // Holds the place until the table offset is known. The header has only fixed-width fields, so
    // the final one has the same size and overwrites it exactly.
    append(lib, encode(LibHeader{})); // patched below
    size_t first = lib.size();
    append(lib, smallModule());
    size_t second = lib.size();
    append(lib, smallModule());
    while (lib.size() % 128)
        lib.push_back(0);
    // After the padding this is a multiple of 128, so the tables start at byte 0 of a block.
    size_t tables = lib.size();
    append(lib, encodeLibModuleNames({"MAIN", "MAIN2"}));
    append(lib, encode(std::vector<LibModuleLocation>{libLocationOf(first), libLocationOf(second)}));
    // START appears under both modules, and the dictionary keeps one list for each module instead
    // of merging them.
    append(lib, encodeLibDictionary({{"START"}, {"START", "X"}}));
    auto loc = libLocationOf(tables);
    auto header = encode(LibHeader{2, loc.block, loc.byte});
    std::copy(header.begin(), header.end(), lib.begin());

    Library l;
    auto e = readLibrary(lib, l);
    ASSERT_FALSE(e) << describe(e.code);
    EXPECT_EQ(l.moduleNames[1], "MAIN2");
    EXPECT_EQ(l.locations[1].offset(), second);
    ASSERT_EQ(l.dictionary.size(), 2u);
    EXPECT_EQ(l.dictionary[1].size(), 2u);

    size_t at = l.locations[1].offset();
    Module m;
    ASSERT_FALSE(readModule(lib, at, m));
    // Both modules call themselves MAIN in their own headers; MAIN2 comes from the library's name
    // table, and readLibrary accepted the difference.
    EXPECT_EQ(m.header.name, "MAIN");

    // Damage: wrong module count, table offset past the end, a bad checksum in the tables.
    auto badCount = lib;
    // The header claims three modules while the tables describe two.
    auto h2 = encode(LibHeader{3, loc.block, loc.byte});
    std::copy(h2.begin(), h2.end(), badCount.begin());
    EXPECT_TRUE(readLibrary(badCount, l));
    auto past = lib;
    // Block 7FFFH starts at 32767 * 128 = 4194176, far past the end of this small library.
    auto h3 = encode(LibHeader{2, 0x7FFF, 0});
    std::copy(h3.begin(), h3.end(), past.begin());
    EXPECT_EQ(readLibrary(past, l).code, ErrorCode::LengthPastEnd);
    auto sum = lib;
    // Offset 4 lies behind the three frame bytes, inside the contents of the names record, so the
    // record's length stays correct and its checksum no longer matches.
    sum[tables + 4] ^= 1;
    EXPECT_EQ(readLibrary(sum, l).code, ErrorCode::BadChecksum);
}

TEST(OmfModule, ReadsWhatTheInstalledSdccWritesNow) {
    // The fixture above is one such file; this compiles a fresh one when sdcc is present.
    if (!kiv::test::HaveTool("sdcc")) GTEST_SKIP() << "sdcc not installed";
    const kiv::test::TempDir dir;
    std::string src = std::string(std::getenv("KIV_SOURCE_DIR") ? std::getenv("KIV_SOURCE_DIR") : ".") +
                      "/tools/omf51/tests/data/sdcc_debug.c";
    // Works in the temporary directory, so sdcc's output files vanish with it. Copying the source
    // to p.c makes the object file p.omf, and the && chain gives a nonzero status if any step
    // fails.
    std::string cmd = "cd '" + dir.path() + "' && cp '" + src + "' p.c && sdcc --debug p.c >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<uint8_t> data = kiv::test::ReadFileBytes(dir / "p.omf");
    std::vector<Module> modules;
    auto e = readObjectFile(data, modules);
    EXPECT_FALSE(e) << describe(e.code) << " at " << e.offset;
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0].header.translatorId, kTranslatorAbsolute);
}
