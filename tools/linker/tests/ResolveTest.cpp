// Pass 1: reading objects and libraries, combining segments, resolving externals.
#include "tools/linker/tests/LinkTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qlktest;

namespace {

// Links small LJMP and LCALL programs from object files and libraries and checks which modules are
// taken, how names are resolved and what is reported. MainModule and UtilModule are the pair that
// most tests vary; linked in that order they give the seven bytes 02 00 03 12 00 06 22. Inputs go
// into a ScratchFolder, RunLinker runs the command line, and Image makes the absolute module
// comparable byte by byte. Across the tests the exit code is 0 with warnings alone, 1 after an
// error and 2 after a fatal error.
constexpr uint8_t CODE = omf51::kCode, DATA = omf51::kData, NUMBER = omf51::kNumber;
constexpr uint8_t UNIT = omf51::kRelUnit;

// MAIN: LJMP START at 0; START: LCALL UTILFN in a relocatable code segment.
Bytes MainModule(uint8_t externalType = CODE) {
    // Segment 0 in Content means the absolute segment, so the LJMP is fixed at 0 while the LCALL
    // moves with ?PR?MAIN. Its operand is at offset 1 of that segment, which is address 4 when the
    // segment lands at 3.
    return ObjectBuilder("MAIN")
        .Absolute(CODE, 0, 3)
        .Segment(1, CODE, UNIT, 3, "?PR?MAIN")
        .External("UTILFN", externalType)
        .Content(0, 0, {0x02, 0x00, 0x00}, {Fix(1, omf51::kFixWord, omf51::kBlockValue, 1, 0)})
        .Content(1, 0, {0x12, 0x00, 0x00}, {Fix(1, omf51::kFixWord, omf51::kBlockExternal, 0, 0)})
        .Build();
}

// UTIL: UTILFN: RET.
Bytes UtilModule(const std::string& name = "UTIL", uint8_t publicType = CODE) {
    // The name goes into both the module and its segment, so two copies with different names don't
    // merge their segments but still both define UTILFN. publicType changes the public alone; the
    // segment stays CODE.
    return ObjectBuilder(name)
        .Segment(1, CODE, UNIT, 1, "?PR?" + name)
        .Public("UTILFN", 1, publicType, 0)
        .Content(1, 0, {0x22})
        .Build();
}

// The result reaches from address 0 to the highest byte written, with holes filled by FFH, so its
// size checks the length of the program. It is empty when there is no content.
Bytes Image(const Bytes& absolute) {
    Bytes image;
    for (auto [address, byte] : CodeBytes(absolute)) {
        // Records may come in any address order: a lower address than the current end doesn't
        // shrink the image.
        if (image.size() <= address) image.resize(address + 1u, 0xFF);
        image[address] = byte;
    }
    return image;
}

TEST(LinkerResolve, TwoModulesResolveAcrossModules) {
    ScratchFolder folder;
    folder.Write("main.obj", MainModule());
    folder.Write("util.obj", UtilModule());
    LinkRun run = RunLinker({"main.obj,util.obj", "TO", "prog", "RAMSIZE(256)"}, "prog");
    EXPECT_EQ(run.exitCode, 0) << run.console;
    // The LJMP goes to 3, behind the absolute segment; the LCALL there goes to 6, where UTIL's RET
    // follows MAIN's three bytes.
    EXPECT_EQ(Image(run.output), (Bytes{0x02, 0x00, 0x03, 0x12, 0x00, 0x06, 0x22}));
    EXPECT_TRUE(folder.Exists("prog.m51"));
    // The line holding two spaces closes the list, so matching it as well proves that no third
    // module was included.
    EXPECT_NE(run.map.find("INPUT MODULES INCLUDED:\r\n  MAIN.OBJ (MAIN)\r\n  UTIL.OBJ (UTIL)\r\n  \r\n"),
              std::string::npos)
        << run.map;
    // Warnings and errors alike begin with three asterisks, so their absence means a link without
    // messages.
    EXPECT_EQ(run.console.find("***"), std::string::npos) << run.console;
}

TEST(LinkerResolve, OutputAndMapNamesWithoutTo) {
    ScratchFolder folder;
    folder.Write("main.obj", MainModule());
    folder.Write("util.obj", UtilModule());
    LinkRun run = RunLinker({"main.obj,util.obj"});
    EXPECT_EQ(run.exitCode, 0);
    // The program takes the first input's name with its extension removed, and the map adds .m51
    // to that.
    EXPECT_TRUE(folder.Exists("main"));
    EXPECT_TRUE(folder.Exists("main.m51"));

    // Only the last path component's extension counts.
    ASSERT_EQ(mkdir("v1.2", 0755), 0);
    folder.Write("v1.2/MAIN.OBJ", MainModule());
    folder.Write("v1.2/util.obj", UtilModule());
    run = RunLinker({"v1.2/MAIN.OBJ,v1.2/util.obj"});
    EXPECT_EQ(run.exitCode, 0) << run.console;
    EXPECT_TRUE(folder.Exists("v1.2/MAIN"));
    EXPECT_TRUE(folder.Exists("v1.2/MAIN.m51"));
    // The library routine comes first here, so the names can't be derived from MAIN.OBJ; the map
    // takes the name after TO with .abs replaced by .m51.
    run = RunLinker({"v1.2/util.obj,v1.2/MAIN.OBJ", "TO", "v1.2/app.abs"});
    EXPECT_TRUE(folder.Exists("v1.2/app.abs"));
    EXPECT_TRUE(folder.Exists("v1.2/app.m51"));

    // A first input without a period gives no output name.
    folder.Write("noext", MainModule());
    // With no extension to remove, the output would be the input itself, which is refused as a
    // conflict.
    run = RunLinker({"noext,util.obj"});
    EXPECT_EQ(run.exitCode, 1);
    // File names appear in capitals in messages, whatever case was typed.
    EXPECT_NE(run.console.find("*** ERROR 209: FILE USED IN CONFLICTING CONTEXTS\r\n    FILE: NOEXT\r\n"),
              std::string::npos);
}

TEST(LinkerResolve, OutputNeverReplacesAnInputOrFailsSilently) {
    ScratchFolder folder;
    folder.Write("main.obj", MainModule());
    folder.Write("util.obj", UtilModule());
    LinkRun run = RunLinker({"main.obj,util.obj", "TO", "util.obj"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.console.find("*** ERROR 209: FILE USED IN CONFLICTING CONTEXTS\r\n    FILE: UTIL.OBJ\r\n"),
              std::string::npos)
        << run.console;
    // Reading the input back proves it was neither overwritten nor deleted when the link was
    // refused.
    EXPECT_EQ(folder.Read("util.obj"), UtilModule());
    // Replacing the extension for the map gives prog.m51 again, so program and map would be one
    // file.
    LinkRun sameAsMap = RunLinker({"main.obj,util.obj", "TO", "prog.m51"});
    EXPECT_NE(
        sameAsMap.console.find("*** ERROR 209: FILE USED IN CONFLICTING CONTEXTS\r\n    FILE: PROG.M51\r\n"),
        std::string::npos)
        << sameAsMap.console;

    // The directory nosuch doesn't exist, so the output can't be created. That is fatal (2),
    // unlike the name conflicts above (1).
    LinkRun unwritable = RunLinker({"main.obj,util.obj", "TO", "nosuch/prog"});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_NE(unwritable.console.find("*** FATAL ERROR 211: I/O ERROR, OUTPUT FILE: DOS ERROR#\r\n"
                                      "    EXCEPTION 0023H: CANNOT CREATE FILE\r\n    FILE: NOSUCH/PROG\r\n"),
              std::string::npos)
        << unwritable.console;
}

// An input found ignoring case is the same file as an output spelled
// another way: the clash is reported and nothing is deleted.
TEST(LinkerResolve, OutputNamingAnInputInAnotherCaseDeletesNothing) {
    // Each case names one file in two roles, and shown is the spelling expected in error 209.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* shown; // the file the error names
    };
    const Case cases[] = {
        {"output is an input typed in lower case", {"main.obj,DELAY.OBJ", "TO", "MAIN.OBJ"}, "MAIN.OBJ"},
        {"output in another case than typed", {"MAIN.OBJ,delay.obj", "TO", "DELAY.OBJ"}, "DELAY.OBJ"},
        {"map is an input", {"main.obj,delay.obj,prog.M51", "TO", "PROG"}, "PROG.M51"},
        {"output is the response file", {"@LINK.RSP"}, "LINK.RSP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that one run can't leave files behind for the next.
        ScratchFolder folder;
        folder.Write("MAIN.OBJ", MainModule());
        folder.Write("DELAY.OBJ", UtilModule());
        // A real object, because the third case links it as an input: TO PROG makes the map
        // PROG.m51, the same file as prog.M51 on the command line.
        folder.Write("PROG.m51", UtilModule());
        // Used by the last case alone, where the command read from the file names that file as its
        // output.
        folder.WriteText("link.rsp", "main.obj,delay.obj TO link.rsp\n");
        const std::vector<std::string>& args = c.args;
        LinkRun run = RunLinker(args);
        EXPECT_EQ(run.exitCode, 1) << run.console;
        EXPECT_NE(
            run.console.find(std::string("*** ERROR 209: FILE USED IN CONFLICTING CONTEXTS\r\n    FILE: ") +
                             c.shown + "\r\n"),
            std::string::npos)
            << run.console;
        // All four files are compared in every case, not just the one in conflict, since an early
        // clean-up could hit another.
        EXPECT_EQ(folder.Read("MAIN.OBJ"), MainModule());
        EXPECT_EQ(folder.Read("DELAY.OBJ"), UtilModule());
        EXPECT_EQ(folder.Read("PROG.m51"), UtilModule());
        EXPECT_EQ(folder.ReadText("link.rsp"), "main.obj,delay.obj TO link.rsp\n");
    }
}

// The typed and stored names differ in both directions, mixed case asked for in capitals and
// capitals asked for in lower case. On a case-sensitive file system opening the typed name as it
// stands would fail.
TEST(LinkerResolve, FileNamesAreFoundIgnoringCase) {
    ScratchFolder folder;
    folder.Write("Main.Obj", MainModule());
    folder.Write("UTIL.OBJ", UtilModule());
    LinkRun run = RunLinker({"MAIN.OBJ,util.obj", "TO", "prog"}, "prog");
    EXPECT_EQ(run.exitCode, 0) << run.console;
}

TEST(LinkerResolve, LibraryModuleIsTakenOnDemandAndNamedInTheMap) {
    ScratchFolder folder;
    folder.Write("main.obj", MainModule());
    Bytes other = ObjectBuilder("OTHER")
                      .Segment(1, CODE, UNIT, 1, "?PR?OTHER")
                      .Public("OTHERFN", 1, CODE, 0)
                      .Content(1, 0, {0x00})
                      .Build();
    // OTHER stands first, so a linker that took modules without looking at what is needed would
    // include it and shift UTIL's address.
    folder.Write("util.lib",
                 BuildLibrary({{other, "OTHER", {"OTHERFN"}}, {UtilModule(), "UTIL", {"UTILFN"}}}));
    LinkRun run = RunLinker({"main.obj,util.lib", "TO", "prog"}, "prog");
    EXPECT_EQ(run.exitCode, 0) << run.console;
    // The same bytes as when util.obj is linked directly: a library module is placed like any
    // other.
    EXPECT_EQ(Image(run.output), (Bytes{0x02, 0x00, 0x03, 0x12, 0x00, 0x06, 0x22}));
    EXPECT_NE(run.map.find("  MAIN.OBJ (MAIN)\r\n  UTIL.LIB (UTIL)\r\n  \r\n"), std::string::npos) << run.map;
    EXPECT_EQ(run.map.find("OTHER"), std::string::npos);
}

// Taking one library module can create a need for another that was already passed over, so a
// single walk through the library is not enough.
TEST(LinkerResolve, LibraryWalkRepeatsUntilNothingChanges) {
    ScratchFolder folder;
    Bytes main = ObjectBuilder("MAIN")
                     .Segment(1, CODE, UNIT, 3, "?PR?MAIN")
                     .External("BFN", CODE)
                     .Content(1, 0, {0x12, 0, 0}, {Fix(1, omf51::kFixWord, omf51::kBlockExternal, 0, 0)})
                     .Build();
    Bytes a = ObjectBuilder("A")
                  .Segment(1, CODE, UNIT, 1, "?PR?A")
                  .Public("AFN", 1, CODE, 0)
                  .Content(1, 0, {0x22})
                  .Build();
    Bytes b = ObjectBuilder("B")
                  .Segment(1, CODE, UNIT, 3, "?PR?B")
                  .External("AFN", CODE)
                  .Public("BFN", 1, CODE, 0)
                  .Content(1, 0, {0x02, 0, 0}, {Fix(1, omf51::kFixWord, omf51::kBlockExternal, 0, 0)})
                  .Build();
    folder.Write("main.obj", main);
    // A must stand before B. The first walk skips A because nobody needs AFN yet, then takes B for
    // BFN; B needs AFN, so a second walk takes A. With B first, one walk would do.
    folder.Write("chain.lib", BuildLibrary({{a, "A", {"AFN"}}, {b, "B", {"BFN"}}}));
    LinkRun run = RunLinker({"main.obj,chain.lib", "TO", "prog"}, "prog");
    EXPECT_EQ(run.exitCode, 0) << run.console;
    // Modules are listed, and placed, in the order they were taken, B before A, not in library
    // order.
    EXPECT_NE(run.map.find("  MAIN.OBJ (MAIN)\r\n  CHAIN.LIB (B)\r\n  CHAIN.LIB (A)\r\n"), std::string::npos)
        << run.map;
    // MAIN at 0, B at 3, A at 6.
    EXPECT_EQ(Image(run.output), (Bytes{0x12, 0x00, 0x03, 0x02, 0x00, 0x06, 0x22}));
}

TEST(LinkerResolve, ExplicitRequestsFromFilesAndLibraries) {
    ScratchFolder folder;
    folder.Write("main.obj", MainModule());
    folder.Write("util.lib", BuildLibrary({{UtilModule(), "UTIL", {"UTILFN"}}}));
    // Both modules define UTILFN, so linking the whole file would give a duplicate public; asking
    // for BETA must leave ALPHA out.
    folder.Write("both.obj", Concat({UtilModule("ALPHA"), UtilModule("BETA")}));

    // Nothing needs a symbol and no module is named, so the library yields nothing and the link
    // has no module at all.
    LinkRun alone = RunLinker({"util.lib"});
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_NE(alone.console.find("*** FATAL ERROR 217: NO MODULE TO BE PROCESSED\r\n"), std::string::npos)
        << alone.console;

    // Naming the module takes it in although no external asks for it.
    LinkRun requested = RunLinker({"util.lib(UTIL)", "TO", "prog"}, "prog");
    EXPECT_EQ(requested.exitCode, 0) << requested.console;
    EXPECT_NE(requested.map.find("UTIL.LIB (UTIL)"), std::string::npos);

    // A requested module that isn't there is an error, not fatal: the remaining requests are
    // carried out and the map is still written.
    LinkRun missing = RunLinker({"main.obj,both.obj(BETA,NOPE),util.lib(NOSUCH)", "TO", "prog"}, "prog");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.console.find("*** ERROR 122: CANNOT FIND MODULE\r\n    MODULE: UTIL.LIB(NOSUCH)\r\n"),
              std::string::npos)
        << missing.console;
    EXPECT_NE(missing.console.find("*** ERROR 122: CANNOT FIND MODULE\r\n    MODULE: BOTH.OBJ(NOPE)\r\n"),
              std::string::npos);
    // BETA alone was taken from both.obj and resolved UTILFN; the library's module was not needed.
    EXPECT_NE(missing.map.find("  MAIN.OBJ (MAIN)\r\n  BOTH.OBJ (BETA)\r\n  \r\n"), std::string::npos)
        << missing.map;
}

TEST(LinkerResolve, UnresolvedExternalGivesWarningsOneAndTwo) {
    ScratchFolder folder;
    folder.Write("main.obj", MainModule());
    LinkRun run = RunLinker({"main.obj", "TO", "prog"}, "prog");
    EXPECT_EQ(run.exitCode, 0); // warnings only
    const std::string w1 = "\r\n*** WARNING 1: UNRESOLVED EXTERNAL SYMBOL\r\n    SYMBOL:  UTILFN\r\n"
                           "    MODULE:  MAIN.OBJ(MAIN)\r\n";
    // The reference is given as the final address: ?PR?MAIN is at 3 and the operand at offset 1,
    // so 0004H.
    const std::string w2 =
        "\r\n*** WARNING 2: REFERENCE MADE TO UNRESOLVED EXTERNAL\r\n    SYMBOL:    UTILFN\r\n"
        "    MODULE:    MAIN.OBJ(MAIN)\r\n    REFERENCE: 0004H\r\n";
    EXPECT_NE(run.console.find(w1), std::string::npos) << run.console;
    EXPECT_NE(run.console.find(w2), std::string::npos) << run.console;
    EXPECT_NE(run.map.find("\r\n\r\n\r\nUNRESOLVED EXTERNAL SYMBOLS:\r\n  UTILFN\r\n"), std::string::npos);
    // The messages end the map too.
    EXPECT_EQ(run.map.substr(run.map.size() - w2.size()), w2);
    // The referencing bytes keep what the content record held.
    EXPECT_EQ(Image(run.output), (Bytes{0x02, 0x00, 0x03, 0x12, 0x00, 0x00}));
}

TEST(LinkerResolve, TypeMismatchAndDuplicatePublics) {
    ScratchFolder folder;
    folder.Write("main.obj", MainModule());
    // The public has type DATA although its segment is CODE, which sets up the clash with MAIN's
    // CODE external.
    folder.Write("data.obj", UtilModule("UTIL", DATA));
    folder.Write("num.obj", UtilModule("NUM", NUMBER));
    folder.Write("util.obj", UtilModule("UTIL"));
    folder.Write("util2.obj", UtilModule("UTIL2"));

    LinkRun mismatch = RunLinker({"main.obj,data.obj", "TO", "prog"}, "prog");
    // The mismatch gives one error for the symbol (103) and one for each use of it (118), here the
    // operand at 0004H.
    EXPECT_EQ(mismatch.exitCode, 1);
    EXPECT_NE(mismatch.console.find("*** ERROR 103: EXTERNAL ATTRIBUTES DO NOT MATCH PUBLIC\r\n"
                                    "    SYMBOL: UTILFN\r\n    MODULE: MAIN.OBJ(MAIN)\r\n"),
              std::string::npos)
        << mismatch.console;
    EXPECT_NE(mismatch.console.find(
                  "*** ERROR 118: REFERENCE MADE TO ERRONEOUS EXTERNAL\r\n"
                  "    SYMBOL:    UTILFN\r\n    MODULE:    MAIN.OBJ(MAIN)\r\n    REFERENCE: 0004H"),
              std::string::npos);
    // A public was found, only with the wrong type, so the symbol must not be reported as
    // unresolved as well.
    EXPECT_EQ(mismatch.console.find("WARNING 1:"), std::string::npos);

    // A NUMBER public satisfies an external CODE symbol.
    LinkRun number = RunLinker({"main.obj,num.obj", "TO", "prog"}, "prog");
    EXPECT_EQ(number.exitCode, 0) << number.console;

    // UTIL stands before MAIN here, so the addresses differ from the usual pair: UTIL at 3, MAIN
    // at 4 to 6, UTIL2 at 7.
    LinkRun twice = RunLinker({"util.obj,main.obj,util2.obj", "TO", "prog"}, "prog");
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.console.find("*** ERROR 104: MULTIPLE PUBLIC DEFINITIONS\r\n    SYMBOL: UTILFN\r\n"
                                 "    MODULE: UTIL2.OBJ(UTIL2)\r\n"),
              std::string::npos)
        << twice.console;
    // The first definition is used: UTIL's segment comes first, at 3; the LCALL is at 4.
    Bytes image = Image(twice.output);
    // Eight bytes mean that UTIL2's code is still placed at 7; the duplicate costs it the symbol,
    // not its place in the program.
    ASSERT_GE(image.size(), 8u);
    EXPECT_EQ(image[5], 0x00);
    EXPECT_EQ(image[6], 0x03);
}

TEST(LinkerResolve, SameModuleTwiceIsPassedOverWithWarningSeven) {
    ScratchFolder folder;
    folder.Write("main.obj", MainModule());
    folder.Write("util.obj", UtilModule());
    LinkRun run = RunLinker({"main.obj,util.obj,util.obj", "TO", "prog"}, "prog");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.console.find("*** WARNING 7: MODULE NAME NOT UNIQUE\r\n    MODULE: UTIL.OBJ(UTIL)\r\n"),
              std::string::npos)
        << run.console;
    // A second copy of UTIL would have added its RET and made eight bytes.
    EXPECT_EQ(Image(run.output).size(), 7u);
}

// Names match whatever their case, and the map keeps the first spelling, codeseg. UNIT and INPAGE
// parts combine into one segment that takes the stricter INPAGE.
TEST(LinkerResolve, SegmentsCombineByName) {
    ScratchFolder folder;
    Bytes a = ObjectBuilder("A").Segment(1, CODE, UNIT, 10, "codeseg").Content(1, 0, Bytes(10, 0x11)).Build();
    Bytes b = ObjectBuilder("B")
                  .Segment(1, CODE, omf51::kRelInPage, 20, "CODESEG")
                  .Content(1, 0, Bytes(20, 0x22))
                  .Build();
    // The same name in DATA can't join a CODE segment. Error 101 is reported for C, and the parts
    // from A and B are still linked.
    Bytes c = ObjectBuilder("C").Segment(1, DATA, UNIT, 2, "CODESEG").Build();
    folder.Write("a.obj", a);
    folder.Write("b.obj", b);
    folder.Write("c.obj", c);
    LinkRun run = RunLinker({"a.obj,b.obj,c.obj", "TO", "prog"}, "prog");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.console.find("*** ERROR 101: SEGMENT COMBINATION ERROR\r\n    SEGMENT: CODESEG\r\n"
                               "    MODULE:  C.OBJ(C)\r\n"),
              std::string::npos)
        << run.console;
    // One INPAGE segment of 30 bytes, the parts in input order.
    EXPECT_NE(run.map.find("            CODE    0000H     001EH     INPAGE       codeseg\r\n"),
              std::string::npos)
        << run.map;
    Bytes image = Image(run.output);
    // 10 bytes from A and 20 from B make 30 (1EH) without a gap, so the boundary falls between 9
    // and 10.
    ASSERT_EQ(image.size(), 30u);
    EXPECT_EQ(image[9], 0x11);
    EXPECT_EQ(image[10], 0x22);
}

TEST(LinkerResolve, BadFilesAreFatalWithTheirNumbers) {
    ScratchFolder folder;
    Bytes good = MainModule();
    Bytes badSum = good;
    // One flipped bit is enough for the checksum to fail. The message names just the file, while
    // error 220 below also gives MAIN, which was read from an intact header.
    badSum[10] ^= 0x01;
    Bytes notObject = good;
    notObject[0] = 0x80;
    // The id that the linker gives its own programs, so an already linked file can't be used as an
    // input.
    Bytes otherTool = ObjectBuilder("MAIN").Translator(0xFF).Build();
    // Both records are sound by themselves; the end is refused because it names another module
    // than the header.
    Bytes wrongEnd = Concat(
        {omf51::encode(omf51::ModuleHeader{"MAIN", 0xFD}), omf51::encode(omf51::ModuleEnd{"OTHER", 1})});
    // The file stops before its module end record is complete, so the module is never closed.
    Bytes noEnd(good.begin(), good.end() - 10);
    struct Case {
        Bytes file;
        const char* expected;
    } cases[] = {
        {badSum, "*** FATAL ERROR 215: CHECK SUM ERROR\r\n    MODULE:  BAD.OBJ\r\n"},
        {notObject, "*** FATAL ERROR 218: NOT AN OBJECT FILE\r\n    FILE: BAD.OBJ\r\n"},
        {otherTool,
         "*** FATAL ERROR 229: NOT SUPPORT C51 FILE TYPE\r\n    EXCEPTION 0022H: NOT SUPPORT C51 FILE "
         "TYPE\r\n    FILE: BAD.OBJ \r\n"},
        {wrongEnd, "*** FATAL ERROR 220: INVALID INPUT MODULE\r\n    MODULE: BAD.OBJ(MAIN)\r\n"},
        {noEnd, "*** FATAL ERROR 220: INVALID INPUT MODULE\r\n    MODULE: BAD.OBJ(MAIN)\r\n"},
        {Bytes{0x02, 0x01, 0x00}, "*** FATAL ERROR 210: I/O ERROR, INPUT FILE: DOS ERROR#\r\n"},
    };
    // The same file name is written over for each case, so the expected texts can all name
    // BAD.OBJ. The last case is a record that announces one more byte than the file has, which
    // counts as a read error (210), not as a bad module.
    for (const Case& c : cases) {
        folder.Write("bad.obj", c.file);
        LinkRun run = RunLinker({"bad.obj", "TO", "prog"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.console.find(c.expected), std::string::npos) << run.console;
    }
    // A missing file shares number 210 with the cut-off record above and is told apart by its
    // exception line.
    LinkRun absent = RunLinker({"absent.obj", "TO", "prog"});
    EXPECT_NE(
        absent.console.find("*** FATAL ERROR 210: I/O ERROR, INPUT FILE: DOS ERROR#\r\n    EXCEPTION 0021H: "
                            "PATH OR FILE NOT FOUND OR CAN'T READ\r\n    FILE: ABSENT.OBJ\r\n"),
        std::string::npos)
        << absent.console;
}

} // namespace
