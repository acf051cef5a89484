// The engine's report lines and the parsers of console texts and listings.
#include "builder/tests/BuildTestRig.h"

namespace {

using buildtest::Msg;
using buildtest::PaneLine;

// <汇编器提示>, <连接器提示>
const std::string kAsmTag = "<\xBB\xE3\xB1\xE0\xC6\xF7\xCC\xE1\xCA\xBE>";
const std::string kLinkTag = "<\xC1\xAC\xBD\xD3\xC6\xF7\xCC\xE1\xCA\xBE>";

// Turns "\n" into the given line end.
std::string Ends(const std::string& text, const std::string& eol) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += eol;
        else
            out += c;
    }
    return out;
}

// Lines compares the level and the whole text, tag included. Whether a line carries a file and
// line number is not part of it, so tests that care check that separately.
struct Expected {
    int level;
    std::string text;
};

// No tool is run here. A test writes the console file or listing that a tool would have left,
// calls one parser, and compares the lines that reached the host's pane and the engine's warning
// and error flags.
class Parse : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.SetProjectItem(&project.item);
        engine.SetCurrentDir(dir.path());
        // Mode 0 would drop headlines and shift levels, as ReportLevelsAndTexts shows; with mode 1
        // the levels expected in the other tests are the unshifted ones.
        engine.m_nBuildMode = 1;
        // The listing tests write straight into this folder, so it is made beforehand.
        std::filesystem::create_directories(project.item.GetProjectDebugPath());
    }
    // Both ParseToolOutput and ParseLinkerOutput read this file, in the folder given to
    // SetCurrentDir. A parse removes it, so it has to be written again before the next one.
    std::string Report() const { return dir / "OutPut.rpt"; }
    void Lines(const std::vector<Expected>& want) {
        // A failed ASSERT returns from this helper only, not from the calling test. It is needed
        // here because the loop indexes host.lines by the size of want.
        ASSERT_EQ(host.lines.size(), want.size()) << host.Dump();
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(host.lines[k].level, want[k].level) << k << "\n" << host.Dump();
            EXPECT_EQ(host.lines[k].text, want[k].text) << k << "\n" << host.Dump();
        }
    }

    buildtest::Host host;
    kiv::test::TempDir dir;
    keiltest::Project project{dir / "p1.kpf"};
    CKeilBuildCtrl engine;
};

TEST_F(Parse, AssemblerConsoleInBothLineEnds) {
    const std::string text = "\nMCS-51 MACRO ASSEMBLER QAS V1.11\nCOPYRIGHT (C) KIVORA\n\n"
                             "ASSEMBLY COMPLETE.  0 WARNING(S), 0 ERROR(S)\n";
    // The doubled CR must make no difference: in both forms the five line ends of the text give
    // three pane lines, since empty lines are not reported.
    for (const char* eol : {"\r\n", "\r\r\n"}) {
        host.lines.clear();
        kiv::test::WriteFile(Report(), Ends(text, eol));
        ASSERT_EQ(engine.ParseToolOutput(1), 1);
        Lines({{1, kAsmTag + " MCS-51 MACRO ASSEMBLER QAS V1.11"},
               {1, kAsmTag + " COPYRIGHT (C) KIVORA"},
               {1, kAsmTag + " ASSEMBLY COMPLETE.  0 WARNING(S), 0 ERROR(S)"}});
        EXPECT_FALSE(std::filesystem::exists(Report())) << "the parse deletes the console file";
    }
}

TEST_F(Parse, FatalBlockGivesItsDetailLines) {
    const std::string text = "QAS FATAL ERROR -\n  LINE:   QAS MAIN.ASM FOO#\n  ERROR:  UNKNOWN CONTROL\n"
                             "QAS TERMINATED.\n";
    // CR CR LF: the empty lines between the details are passed over and the
    // last line is not a detail line. CR LF: three details follow the head.
    kiv::test::WriteFile(Report(), Ends(text, "\r\r\n"));
    ASSERT_EQ(engine.ParseToolOutput(1), 1);
    Lines({{1, "QAS FATAL ERROR -"}, {2, "  LINE:   QAS MAIN.ASM FOO#"}, {2, "  ERROR:  UNKNOWN CONTROL"}});
    host.lines.clear();
    kiv::test::WriteFile(Report(), Ends(text, "\r\n"));
    ASSERT_EQ(engine.ParseToolOutput(1), 1);
    Lines({{1, "QAS FATAL ERROR -"},
           {2, "  LINE:   QAS MAIN.ASM FOO#"},
           {2, "  ERROR:  UNKNOWN CONTROL"},
           {2, "QAS TERMINATED."}});
    // A block cut short by the end of the file ends there.
    host.lines.clear();
    // The text stops inside the block without a final line end, and both the head and its one
    // detail must still be reported.
    kiv::test::WriteFile(Report(), "C51 FATAL ERROR -\r\n  FILE: X.C");
    EXPECT_EQ(engine.ParseToolOutput(2), 1);
    EXPECT_EQ(host.lines.size(), 2u) << host.Dump();
}

TEST_F(Parse, MissingConsoleFileAndStopRequest) {
    // With no console file both parsers return 0, which sets this case apart from a file that was
    // read but gave no lines.
    EXPECT_EQ(engine.ParseToolOutput(1), 0);
    EXPECT_EQ(engine.ParseLinkerOutput(), 0);
    kiv::test::WriteFile(Report(), "A51 MACRO ASSEMBLER\r\n");
    // A stop request silences the pane but not the tidying up: the call still returns 1 and the
    // console file is gone afterwards.
    host.g.pSystemState->bStopRequest = 1;
    EXPECT_EQ(engine.ParseToolOutput(1), 1);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_FALSE(std::filesystem::exists(Report()));
}

TEST_F(Parse, OwnLinkerWarningInCrCrLf) {
    kiv::test::WriteFile(Report(), "MCS-51 LINKER / LOCATER QLK V1.0\r\r\nCOPYRIGHT (C) KIVORA\r\r\n\r\r\n"
                                   "*** WARNING 1: UNRESOLVED EXTERNAL SYMBOL\r\r\n    SYMBOL:  X\r\r\n"
                                   "    MODULE:  MAIN.OBJ (MAIN)\r\r\n");
    ASSERT_EQ(engine.ParseLinkerOutput(), 1);
    // The leading "*** " is taken off the warning. The banner line and the indented SYMBOL and
    // MODULE details are not expected in the pane for this input, yet the warning flag must be
    // set.
    Lines({{1, kLinkTag + " COPYRIGHT (C) KIVORA"}, {2, "WARNING 1: UNRESOLVED EXTERNAL SYMBOL"}});
    EXPECT_EQ(engine.m_bWarnings, 1);
    EXPECT_EQ(engine.m_bErrors, 0);
}

TEST_F(Parse, LinkerBlocksInCrLf) {
    // A warning block running to the end of the file closes normally.
    kiv::test::WriteFile(Report(), "BL51 BANKED LINKER/LOCATER V6\r\n"
                                   "*** ERROR L104: MULTIPLE PUBLIC DEFINITIONS\r\n    SYMBOL:  X\r\n\r\n"
                                   "Program Size: data=8.0 code=3\r\n"
                                   "LINK/LOCATE RUN COMPLETE.  1 WARNING(S),  1 ERROR(S)\r\n"
                                   "*** WARNING L16: UNCALLED SEGMENT\r\n    SEGMENT: ?PR?F");
    ASSERT_EQ(engine.ParseLinkerOutput(), 1);
    // Ordinary errors and warnings lose their "*** " and go out at level 2, and their details lose
    // the indent and go out at level 3. Lines outside a block get the linker tag at level 1.
    Lines({{1, kLinkTag + " BL51 BANKED LINKER/LOCATER V6"},
           {2, "ERROR L104: MULTIPLE PUBLIC DEFINITIONS"},
           {3, "SYMBOL:  X"},
           {1, kLinkTag + " Program Size: data=8.0 code=3"},
           {1, kLinkTag + " LINK/LOCATE RUN COMPLETE.  1 WARNING(S),  1 ERROR(S)"},
           {2, "WARNING L16: UNCALLED SEGMENT"},
           {3, "SEGMENT: ?PR?F"}});
    EXPECT_EQ(engine.m_bErrors, 1);
    EXPECT_EQ(engine.m_bWarnings, 1);
    // One blank after the comma is no linker summary; a fatal error counts as an error.
    host.lines.clear();
    kiv::test::WriteFile(Report(),
                         "X COMPLETE.  0 WARNING(S), 0 ERROR(S)\r\n"
                         "*** FATAL ERROR L210: I/O ERROR\r\n    FILE: A\r\n    CAUSE: B\r\n    MORE: C\r\n");
    ASSERT_EQ(engine.ParseLinkerOutput(), 1);
    // Unlike the ordinary error above, a fatal block keeps its asterisks and the indent of its
    // details. The COMPLETE line in front of it gives no pane line at all.
    Lines({{2, "*** FATAL ERROR L210: I/O ERROR"},
           {3, "    FILE: A"},
           {3, "    CAUSE: B"},
           {3, "    MORE: C"}});
    EXPECT_EQ(engine.m_bErrors, 1);
}

TEST_F(Parse, ListingLinesWithLocations) {
    // The source itself is never written. Its path serves to find the listing of the same title in
    // the Debug folder and to give the folder against which relative names are resolved.
    const std::string src = dir / "p1/MAIN.ASM";
    // Seven lines go in and four come out: the heading, the source line with asterisks in its
    // middle, and the NOTE line are passed over. The extension is in capitals here and in small
    // letters in DamagedListings, and both must be found.
    kiv::test::WriteFile(std::string(project.item.GetProjectDebugPath()) + "/MAIN.LST",
                         "LOC  OBJ   LINE   SOURCE\r\n"
                         "  12        DB 'abc *** ERROR inside a line\r\n"
                         "*** ERROR #9 IN 12 (MAIN.ASM, LINE 12): STRING NOT TERMINATED\r\n"
                         "*** ERROR C141 IN LINE 7 OF sub/util.c: syntax error near 'x'\n"
                         "*** ERROR THAT FITS NO FORM\r\n"
                         "*** WARNING IN 3 (/abs/INC.H, LINE 3): something\r\n"
                         "*** NOTE 5\r\n");
    ASSERT_EQ(engine.ParseListing(src.c_str()), 1);
    // This has to be an ASSERT, as the loop below reads four entries without looking at the size.
    ASSERT_EQ(host.lines.size(), 4u) << host.Dump();
    const std::string folder = dir / "p1";
    const struct {
        bool located;
        std::string file;
        int line;
        // Three forms of location are covered: a number with the file in brackets, "LINE n OF
        // file", and an absolute path, which is kept as it is. The text that fits none of them is
        // still reported, only without a location.
        std::string text;
    } want[] = {
        {true, folder + "/MAIN.ASM", 12, "ERROR #9 IN 12 (MAIN.ASM, LINE 12): STRING NOT TERMINATED"},
        {true, folder + "/sub/util.c", 7, "ERROR C141 IN LINE 7 OF sub/util.c: syntax error near 'x'"},
        {false, "", 0, "ERROR THAT FITS NO FORM"},
        {true, "/abs/INC.H", 3, "WARNING IN 3 (/abs/INC.H, LINE 3): something"},
    };
    for (std::size_t k = 0; k < 4; ++k) {
        const PaneLine& l = host.lines[k];
        EXPECT_EQ(l.level, 2) << k;
        EXPECT_EQ(l.located, want[k].located) << k;
        EXPECT_EQ(l.text, want[k].text) << k;
        if (want[k].located) {
            EXPECT_EQ(l.file, want[k].file) << k;
            EXPECT_EQ(l.line, want[k].line) << k;
        }
    }
    EXPECT_EQ(engine.m_bErrors, 1);
    EXPECT_EQ(engine.m_bWarnings, 1);
}

TEST_F(Parse, DamagedListings) {
    const std::string src = dir / "p1/M.ASM";
    const std::string listing = std::string(project.item.GetProjectDebugPath()) + "/M.lst";
    EXPECT_EQ(engine.ParseListing(src.c_str()), 0) << "no listing";
    // The damage is a line cut off before its number, a number that is a letter, bytes that are no
    // text, a bare prefix, and a line number too large for 64 bits. The test fixes only that the
    // parse returns 1 and that texts stay within the limit, not what is shown.
    const std::string damaged[] = {
        "*** ERROR #1 IN 3 (M.ASM, LINE ",
        "*** ERROR C1 IN LINE x OF M.C: y",
        std::string("*** WARNING\0\xFF\xFE IN LINE 2 OF", 27),
        "*** ",
        "*** ERROR (: , LINE 99999999999999999999): x",
    };
    for (const std::string& text : damaged) {
        host.lines.clear();
        kiv::test::WriteFile(listing, text);
        EXPECT_EQ(engine.ParseListing(src.c_str()), 1);
        for (const PaneLine& l : host.lines)
            EXPECT_LE(l.text.size(), 509u);
    }
}

TEST_F(Parse, ReportLevelsAndTexts) {
    // A single-file compile drops headlines and moves the other lines up.
    engine.m_nBuildMode = 0;
    // Traced for mode 0: the level 0 headline vanishes, level 1 becomes 0, and level 2 becomes 1.
    // The level 0 text from ReportText is not dropped and stays at 0.
    engine.ReportString(0, 53025, "/w/a.asm");
    engine.ReportString(1, 53030, nullptr);
    engine.ReportText(0, "echo");
    engine.ReportText(2, "detail");
    engine.ReportLocated(2, "err", "/w/a.asm", 4);
    // A message layer of 1 pushes lines down by one, so in mode 1 the same headline now appears,
    // at level 1 instead of 0.
    host.g.pSystemState->nMessageLayer = 1;
    engine.m_nBuildMode = 1;
    engine.ReportString(0, 53025, "/w/a.asm");
    Lines({{0, Msg(53030)}, {0, "echo"}, {1, "detail"}, {1, "err"}, {1, Msg(53025, "/w/a.asm")}});
    EXPECT_TRUE(host.lines[3].located);
    EXPECT_EQ(host.lines[3].file, "/w/a.asm");
}

TEST_F(Parse, LongTextsAreCutOnACharacterBoundary) {
    // One ASCII byte, then two-byte characters whose second byte looks like
    // an ASCII letter: none split, and no letter changed in case.
    std::string text = "a";
    // The text is 801 bytes long. After the single leading byte, character boundaries fall on odd
    // lengths, so the expected 509 is 1 + 2 * 254, while a cut at 510 would split a character.
    for (int k = 0; k < 400; ++k)
        text += "\x81\x61";
    engine.ReportText(1, text.c_str());
    ASSERT_EQ(host.lines.size(), 1u);
    const std::string& got = host.lines[0].text;
    EXPECT_EQ(got.size(), 509u);
    EXPECT_EQ(got[0], 'a');
    EXPECT_EQ(got.substr(1, 4), "\x81\x61\x81\x61");
    EXPECT_TRUE(kiv::IsGbkCharBoundary(got, got.size()));
    std::string path(400, 'p');
    // The file name is 802 characters long and must be held to 255, separately from the limit on
    // the text.
    engine.ReportLocated(2, "x", ("/" + path + "/" + path).c_str(), 1);
    EXPECT_LE(host.lines[1].file.size(), 255u);
}

} // namespace
