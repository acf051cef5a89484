// Records pass 1 passes over but pass 2 reads again: a damaged one is
// refused before anything is written. Records the linker does not read at
// all are named in a warning, and a module made only of them is no link.
#include "tools/linker/tests/LinkTestSupport.h"

#include <gtest/gtest.h>

using namespace qlktest;

namespace {

Bytes Framed(uint8_t type, const Bytes& contents) {
    omf51::RecordWriter w(type);
    w.bytes(contents);
    return w.framed();
}

TEST(LinkerRecordCheck, DamagedFixupAndDebugRecordsAreInvalidModules) {
    // One good LJMP to a public of the same module, then records whose
    // entries do not fill them whole (checksums intact).
    auto module = [](Bytes extra) {
        ObjectBuilder m("M");
        m.Segment(1, omf51::kCode, omf51::kRelUnit, 3, "C").Public("HERE", 1, omf51::kCode, 0);
        m.Content(1, 0, {0x02, 0x00, 0x00});
        if (!extra.empty()) m.Record(extra);
        return m.Build();
    };
    struct Case {
        const char* what;
        Bytes record;
    };
    const Case cases[] = {
        // a fixup record one byte longer than its single 7-byte entry
        {"fixup",
         Framed(omf51::kFixup, {0x01, 0x00, omf51::kFixWord, omf51::kBlockValue, 1, 0x00, 0x00, 0xEE})},
        // a scope record whose name runs past the record
        {"scope", Framed(omf51::kScopeDefinition, {0x00, 0x09, 'M'})},
        // a line-number item cut in the middle of its entry
        {"debug items", Framed(omf51::kDebugItems, {omf51::kDebugLines, 0x01, 0x00, 0x00, 0x05})},
        // whole items, but one names a segment the module never defined
        {"debug segment", Framed(omf51::kDebugItems, {omf51::kDebugLines, 0x01, 0x00, 0x00, 0x05, 0x00, 0x05,
                                                      0x01, 0x00, 0x06, 0x00})},
    };
    ScratchFolder folder;
    folder.Write("good.obj", module({}));
    LinkRun good = RunLinker({"good.obj", "TO", "prog"}, "prog");
    ASSERT_EQ(good.exitCode, 0) << good.console;

    for (const Case& c : cases) {
        folder.Write("m.obj", module(c.record));
        LinkRun run = RunLinker({"m.obj", "TO", "prog"});
        EXPECT_EQ(run.exitCode, 2) << c.what << "\n" << run.console;
        EXPECT_NE(run.console.find("*** FATAL ERROR 220: INVALID INPUT MODULE\r\n    MODULE: M.OBJ(M)"),
                  std::string::npos)
            << c.what << "\n"
            << run.console;
        EXPECT_FALSE(folder.Exists("prog")) << c.what;
    }
}

// A module of another translator's records (segments 0FH, content 07H,
// fixups 09H, publics 17H, externals 19H, debug items 23H; the contents here
// are stand-ins): each type is named once with its file and module, and a
// module that yields nothing else stops the link without writing a program.
// Beside a module that does link, such records only draw the warning.
TEST(LinkerRecordCheck, RecordsTheLinkerCannotReadAreNamedAndAnEmptyLinkIsRefused) {
    const Bytes foreign = [] {
        ObjectBuilder m("FOREIGN");
        m.Record(Framed(0x0F, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x04, 'C', 'O', 'D', 'E'}));
        m.Record(Framed(0x19, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 'X'}));
        m.Record(Framed(0x17, {0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 'S', 'T', 'A', 'R', 'T'}));
        m.Record(Framed(0x07, {0x01, 0x00, 0x00, 0x02, 0x00, 0x00}));
        m.Record(Framed(0x09, {0x01, 0x00, omf51::kFixWord, omf51::kBlockSegment, 1, 0x00, 0x00}));
        m.Record(Framed(0x07, {0x01, 0x03, 0x00, 0x22}));
        m.Record(Framed(0x23, {0x00}));
        return m.Build();
    }();
    auto warning = [](const char* type, const char* file, const char* module) {
        return std::string("*** WARNING 10: UNKNOWN RECORD TYPE PASSED OVER\r\n    RECORD:  ") + type +
               "\r\n    MODULE:  " + file + "(" + module + ")\r\n";
    };
    ScratchFolder folder;
    folder.Write("startup.obj", foreign);
    folder.Write("prog", {0x55}); // an old program and map, not to be taken for this link's
    folder.WriteText("prog.m51", "old map");

    LinkRun alone = RunLinker({"startup.obj", "TO", "prog"});
    EXPECT_EQ(alone.exitCode, 2) << alone.console;
    EXPECT_NE(alone.console.find("*** FATAL ERROR 227: NOTHING TO LINK IN MODULE\r\n"
                                 "    MODULE: STARTUP.OBJ(FOREIGN)\r\n"),
              std::string::npos)
        << alone.console;
    for (const char* type : {"0FH", "19H", "17H", "07H", "09H", "23H"}) {
        const std::string text = warning(type, "STARTUP.OBJ", "FOREIGN");
        const size_t at = alone.console.find(text);
        EXPECT_NE(at, std::string::npos) << type << "\n" << alone.console;
        if (at != std::string::npos) {
            EXPECT_EQ(alone.console.find(text, at + 1), std::string::npos) << type << " named twice";
        }
    }
    EXPECT_FALSE(folder.Exists("prog"));
    EXPECT_FALSE(folder.Exists("prog.m51"));

    // A module the linker reads, with one record of an unknown type inside.
    ObjectBuilder main("MAIN");
    main.Segment(1, omf51::kCode, omf51::kRelUnit, 2, "?PR?MAIN").Public("HERE", 1, omf51::kCode, 0);
    main.Content(1, 0, {0x80, 0xFE});
    main.Record(Framed(0x40, {0x01, 0x02}));
    folder.Write("main.obj", main.Build());
    LinkRun mixed = RunLinker({"main.obj", "TO", "prog"}, "prog");
    EXPECT_EQ(mixed.exitCode, 0) << mixed.console;
    EXPECT_NE(mixed.console.find(warning("40H", "MAIN.OBJ", "MAIN")), std::string::npos) << mixed.console;
    EXPECT_EQ(CodeBytes(mixed.output), (std::vector<std::pair<uint16_t, uint8_t>>{{0, 0x80}, {1, 0xFE}}));
    EXPECT_NE(mixed.map.find(warning("40H", "MAIN.OBJ", "MAIN")), std::string::npos) << mixed.map;

    // A module the link passes over (named twice, or not the one requested
    // from its file) is not looked into: its records are neither named nor
    // refused.
    LinkRun twice = RunLinker({"main.obj,main.obj", "TO", "prog"}, "prog");
    EXPECT_EQ(twice.exitCode, 0) << twice.console;
    const std::string once = warning("40H", "MAIN.OBJ", "MAIN");
    EXPECT_EQ(twice.console.find(once, twice.console.find(once) + 1), std::string::npos) << twice.console;
    folder.Write("both.obj", Concat({main.Build(), foreign}));
    LinkRun requested = RunLinker({"both.obj(MAIN)", "TO", "prog"}, "prog");
    EXPECT_EQ(requested.exitCode, 0) << requested.console;
    EXPECT_EQ(requested.console.find("FOREIGN"), std::string::npos) << requested.console;
}

} // namespace
