// Records pass 1 passes over but pass 2 reads again: a damaged one is
// refused before anything is written.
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

} // namespace
