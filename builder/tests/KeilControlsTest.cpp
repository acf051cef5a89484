/*
 * Checks the texts handed to the assembler, compiler, linker and batch interpreter, by comparing
 * whole strings, so that the order of the words, the separators and the blanks are fixed too.
 * Settings come from a project item, a file item and the target, and a test often changes one of
 * them between two calls, so later expectations build on earlier assignments. Nothing is run.
 * Folders are created on disk just where a header path has to exist to be written out.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "builder/KeilControls.h"
#include "builder/KeilLinkCtrl.h"
#include "builder/KeilTargetCtrl.h"
#include "builder/tests/OmfFixtures.h"
#include "platform/testing/TestSupport.h"

namespace {

// Level 10 with emphasis 2 acts as "not set": a file item left like this takes the project's
// optimisation, and when both are like this no OPTIMIZE is written. A zeroed item would instead
// ask for level 0.
KivItem Options() {
    KivItem it{};
    it.nOptimize = 2;
    it.nOptimizeLayer = 10;
    return it;
}

TEST(KeilControls, JoiningHelpers) {
    std::string t;
    AppendControl(t, "", " ");
    EXPECT_EQ(t, "");
    AppendControl(t, "A", " ");
    AppendControl(t, "", " ");
    // The separator belongs to the piece being added and is written only between two pieces that
    // are not empty. So the empty one before "B" leaves no stray blank.
    AppendControl(t, "B", ",");
    EXPECT_EQ(t, "A,B");
    EXPECT_EQ(FormatControl("INCDIR", "", "", ";"), "");
    EXPECT_EQ(FormatControl("INCDIR", "", "/h", ";"), "INCDIR(/h)");
    EXPECT_EQ(FormatControl("INCDIR", "/a", "/h", ";"), "INCDIR(/a;/h)");
    EXPECT_EQ(FormatControlList("SET", "SMALL", "", "X"), "SET(SMALL,X)");
    struct {
        int level, emphasis;
        // Level 8 is left out unless the emphasis is 0, for size. Level 12 is out of range and is
        // written as 8, while 9 stands.
        const char* text;
    } optimize[] = {{8, 1, ""},
                    {12, 0, "OPTIMIZE(8,SIZE)"},
                    {8, 2, ""},
                    {3, 0, "OPTIMIZE(3,SIZE)"},
                    {9, 5, "OPTIMIZE(9,SPEED)"}};
    for (const auto& c : optimize)
        EXPECT_EQ(FormatOptimize(c.level, c.emphasis), c.text) << c.level << "," << c.emphasis;
}

TEST(KeilControls, AssemblerControls) {
    kiv::test::TempDir dir;
    kiv::test::WriteFile(dir / "inc/x.inc", "");
    CKeilTargetCtrl target;
    target.RamModal = 0;
    KivItem project = Options();
    std::strcpy(project.szSet, "DEBUG_ON");
    std::snprintf(project.szHeadPath, sizeof project.szHeadPath, "%s", (dir / "inc").c_str());
    KivItem file = Options();
    file.bDebug = 1;
    file.bUseSet = 1;
    // SMALL comes from RamModal 0 and DEBUG_ON from the project, and both appear because the file
    // has bUseSet. NOMOD51 appears because bMod51 is 0 in the project and in the file.
    EXPECT_EQ(BuildAsmControls(&project, &target, &file),
              "DB NOMOD51 SET(SMALL,DEBUG_ON) INCDIR(" + dir / "inc" + ")");
    KivItem plain = Options();
    plain.bDebug = 1;
    plain.bMod51 = 1;
    KivItem bare = Options();
    EXPECT_EQ(BuildAsmControls(&bare, &target, &plain), "DB");
    // A header folder that does not exist gives no INCDIR.
    std::strcpy(project.szHeadPath, "/nonexistent/inc");
    std::strcpy(project.szMisc, "EP");
    std::strcpy(plain.szMisc, "XR");
    // The project still holds DEBUG_ON, but this file does not set bUseSet, so there is no SET.
    // The free texts follow, the project's before the file's.
    EXPECT_EQ(BuildAsmControls(&project, &target, &plain), "DB EP XR");
    project.bMod51 = 1;
    // A null file asks for the project's controls alone, so DB and XR, which came from the file,
    // are gone.
    EXPECT_EQ(BuildAsmControls(&project, &target, nullptr), "EP");
}

TEST(KeilControls, CompilerControls) {
    CKeilTargetCtrl target;
    target.RamModal = 0;
    target.ProgramModal = 2;
    KivItem project = Options();
    KivItem file = Options();
    // RamModal 0 and ProgramModal 2 add no words to the compiler's controls, although the same
    // RamModal gives the assembler SMALL.
    EXPECT_EQ(BuildC51Controls(&project, &target, &file), "");
    project.nOptimizeLayer = 6;
    project.nOptimize = 0;
    EXPECT_EQ(BuildC51Controls(&project, &target, &file), "OPTIMIZE(6,SIZE)"); // taken from the project
    // Once the file has a level of its own, it wins over the project's 6.
    file.nOptimizeLayer = 9;
    file.nOptimize = 1;
    file.bNoAregs = file.bDebug = file.bGenerateSrc = file.bUseSet = 1;
    std::strcpy(file.szSet, "F=1");
    target.RamModal = 2;
    target.ProgramModal = 1;
    EXPECT_EQ(BuildC51Controls(&project, &target, &file),
              "NOAREGS DB OE LARGE ROM(COMPACT) SRC OPTIMIZE(9,SPEED) DEFINE(F=1)");
}

TEST(KeilControls, RangeLists) {
    CKeilTargetCtrl t;
    // Lengths are read as hexadecimal with or without a prefix, and the end is base + length - 1:
    // 1000H with 10 ends at 0X100F. An end past 0XFFFF is cut to it, as with 0XF000 and 2000, and
    // a length of 0 runs to 0XFFFF. The base is copied as typed, even with its leading blank, and
    // an unreadable length or empty base gives no range.
    struct {
        const char* base;
        const char* length;
        const char* range;
    } cases[] = {
        {"0X0000", "1000", "0X0000-0X0FFF"},
        {"0X0000", "2000", "0X0000-0X1FFF"},
        {"1000H", "10", "1000H-0X100F"},
        {"0XF000", "2000", "0XF000-0XFFFF"},
        {"0X8000", "0", "0X8000-0XFFFF"},
        {"0X0000", "ZZ", ""},
        {"", "100", ""},
        {" 0x10", "0x10", " 0x10-0X001F"},
    };
    for (const auto& c : cases) {
        t.CodeBase1 = c.base;
        t.CodeLen1 = c.length;
        // The other two rows are emptied so that each case shows the first row alone.
        t.CodeBase2 = t.CodeLen2 = t.CodeBase3 = t.CodeLen3 = "";
        EXPECT_EQ(FormatRangeList(&t, true), c.range) << c.base << " " << c.length;
    }
    t.CodeBase1 = "0X0000";
    t.CodeLen1 = "100";
    // Row 2 is still empty from the loop, and the gap must leave no extra separator. Code ranges
    // are joined by a blank, external data ranges by a comma.
    t.CodeBase3 = "0X4000";
    t.CodeLen3 = "100";
    EXPECT_EQ(FormatRangeList(&t, true), "0X0000-0X00FF 0X4000-0X40FF");
    t.XdataBase1 = "0X0000";
    t.XdataLen1 = "100";
    t.XdataBase2 = "0X8000";
    t.XdataLen2 = "100";
    t.XdataBase3 = "";
    EXPECT_EQ(FormatRangeList(&t, false), "0X0000-0X00FF,0X8000-0X80FF");
}

// Each test starts from two sources, one library, one code range and no extra link settings, then
// switches on what it needs. The last argument of BuildLinkResponseText chooses the tools: 1 and 2
// get the full grammar, 0 the reduced one.
class LinkResponse : public ::testing::Test {
  protected:
    void SetUp() override {
        keiltest::FillProject(group, {"/w/p1/MAIN.ASM", "/w/p1/UTIL.ASM"});
        const KivItem lib = keiltest::ProjectItem(KIV_FILE_LIBRARY, "/lib/MATH.LIB");
        // The group's own index is that of its heading, so the library goes in one place after it.
        group.InsertItem(group.GetItemIndex(std::uint8_t(KIV_GROUP_LIBRARY)) + 1, &lib, 1);
        target.Rtos = 0;
        target.RamSize = 128;
        target.UseBank = 0;
        target.CodeBase1 = "0X0000";
        target.CodeLen1 = "2000";
        target.CodeBase2 = target.CodeLen2 = target.CodeBase3 = target.CodeLen3 = "";
        target.XdataBase1 = target.XdataLen1 = target.XdataBase2 = target.XdataLen2 = target.XdataBase3 =
            target.XdataLen3 = "";
        link = CKeilLinkCtrl();
        link.UseTargetLayout = 1;
        link.Misc = link.Code = link.Xdata = link.Pdata = link.Bit = link.BitBase = link.Data =
            link.DataBase = link.Idata = link.IdataBase = link.Precede = link.Stack = link.CodeRange =
                link.XdataRange = "";
    }
    CKivGroup group;
    CKeilTargetCtrl target;
    CKeilLinkCtrl link;
};

TEST_F(LinkResponse, KeilToolsGetTheFullText) {
    // The two blanks before RAMSIZE are where the Rtos word goes; with Rtos 1 below, Rtx51Tiny
    // fills that place.
    EXPECT_EQ(BuildLinkResponseText(&group, "P1", &target, &link, 1),
              "MAIN.obj,UTIL.obj,/lib/MATH.LIB TO P1.omf  RAMSIZE(128) CODE(0X0000-0X1FFF)");
    target.UseBank = 1;
    target.BankBase = 0x8000;
    target.BankEnd = 0xFFFF;
    target.Rtos = 1;
    // Bank numbers are shifted by one in the text: 1 is written as BANK0, while 0, as MAIN and the
    // library have, means COMMON.
    group.GetItem(std::uint8_t(KIV_GROUP_SOURCE), 1)->nBankNumb = 1;
    link.Pdata = "0X10";
    link.Stack = "?STACK";
    EXPECT_EQ(BuildLinkResponseText(&group, "P1", &target, &link, 2),
              "COMMON {MAIN.obj},BANK0 {UTIL.obj},COMMON {/lib/MATH.LIB} TO P1.omf Rtx51Tiny RAMSIZE(128) "
              "BankArea(0X8000, 0XFFFF) CODE(0X0000-0X1FFF) PDATA(0X10) STACK(?STACK)");
}

TEST_F(LinkResponse, OwnLinkerGetsOnlyWhatItsGrammarHolds) {
    target.UseBank = 1;
    target.Rtos = 2;
    link.Pdata = "0X10";
    link.Code = "?PR?MAIN";
    link.Data = "30H";
    // Banks, the Rtos word, PDATA and the target's code range are all set but must not appear,
    // whereas RAMSIZE and the segment lists for CODE and DATA stay.
    EXPECT_EQ(BuildLinkResponseText(&group, "P1", &target, &link, 0),
              "MAIN.obj,UTIL.obj,/lib/MATH.LIB TO P1.omf  RAMSIZE(128) CODE(?PR?MAIN) DATA(30H)");
    link.UseTargetLayout = 0;
    link.CodeRange = "0";
    // With the target layout off, the range typed in the link settings is written, ahead of the
    // segment names in the same CODE control.
    EXPECT_EQ(BuildLinkControls(&link, &target, 0), "CODE(0,?PR?MAIN) DATA(30H)");
}

TEST_F(LinkResponse, NothingToLink) {
    for (int k = 0; k < 2; ++k)
        group.GetItem(std::uint8_t(KIV_GROUP_SOURCE), k)->bExcludeBuild = 1;
    group.GetItem(std::uint8_t(KIV_GROUP_LIBRARY), 0)->bExcludeBuild = 1;
    // With all three inputs excluded the result is an empty string, not a command with nothing
    // before TO, so a caller can test for it.
    EXPECT_EQ(BuildLinkResponseText(&group, "P1", &target, &link, 1), "");
}

TEST(KeilControls, BatchText) {
    // In order, the folders feed C51TMP, both halves of C51INC, the CD line (which is also where
    // the MOVE lines fetch from), and the target of the MOVE lines. The command brings its own
    // line end, hence the empty line after it.
    BatchFolders f{"/work/p1", "/tools/inc", "/work/p1/inc", "/work/p1", "/work/p1/Debug"};
    EXPECT_EQ(BuildBatchText("/tools/qas MAIN.ASM DB\r\n", f, "MAIN"),
              "SET C51TMP=/work/p1\r\n"
              "SET C51INC=/tools/inc;/work/p1/inc\r\n"
              "CD/work/p1\r\n"
              "/tools/qas MAIN.ASM DB\r\n"
              "\r\n"
              "MOVE /work/p1/MAIN.obj /work/p1/Debug\r\n"
              "MOVE /work/p1/MAIN.lst /work/p1/Debug");
}

// The batch interpreter splits command words at blanks and reads %name% as
// a variable: paths reach it quoted and with '%' doubled, but only when they
// need it.
TEST(KeilControls, PathsInBatchLines) {
    // BatchText only doubles the percent signs. BatchWord does the same and adds quotes when there
    // is a blank, so an empty path stays empty and gets no quotes.
    struct {
        const char* path;
        const char* text;
        const char* word;
    } cases[] = {
        {"/work/p1", "/work/p1", "/work/p1"},
        {"/home/u/My Projects/p1", "/home/u/My Projects/p1", "\"/home/u/My Projects/p1\""},
        {"/w/100%/a%PATH%b", "/w/100%%/a%%PATH%%b", "/w/100%%/a%%PATH%%b"},
        {"/w/50% off", "/w/50%% off", "\"/w/50%% off\""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatchText(c.path), c.text) << c.path;
        EXPECT_EQ(BatchWord(c.path), c.word) << c.path;
    }

    BatchFolders f{"/w/My P1", "/t/50%", "/w/My P1/inc", "/w/My P1/src", "/w/My P1/Debug"};
    // The SET and CD lines take the unquoted form even with blanks, and only the MOVE arguments
    // are quoted. The command line goes in unchanged, so its caller must already have quoted and
    // doubled what needs it.
    EXPECT_EQ(BuildBatchText("/t/qas \"A B.ASM\"\r\n", f, "A B"),
              "SET C51TMP=/w/My P1\r\n"
              "SET C51INC=/t/50%%;/w/My P1/inc\r\n"
              "CD/w/My P1/src\r\n"
              "/t/qas \"A B.ASM\"\r\n"
              "\r\n"
              "MOVE \"/w/My P1/src/A B.obj\" \"/w/My P1/Debug\"\r\n"
              "MOVE \"/w/My P1/src/A B.lst\" \"/w/My P1/Debug\"");

    // The folders inside the controls of a batch command line keep their '%'.
    kiv::test::TempDir dir;
    // The file is there to make the folder exist, as a header folder that is missing gives no
    // INCDIR.
    kiv::test::WriteFile(dir / "50%PATH%/x.inc", "");
    KivItem project = Options();
    std::snprintf(project.szHeadPath, sizeof project.szHeadPath, "%s", (dir / "50%PATH%").c_str());
    KivItem file = Options();
    file.bMod51 = 1;
    CKeilTargetCtrl target;
    EXPECT_EQ(BuildAsmControls(&project, &target, &file), "INCDIR(" + dir / "50%PATH%" + ")");
    // The last argument says that the controls will go through a batch file. Without it the path
    // keeps single percent signs, as in the line above, which is right when no interpreter reads
    // it.
    EXPECT_EQ(BuildAsmControls(&project, &target, &file, true),
              "INCDIR(" + BatchText(dir / "50%PATH%") + ")");
    EXPECT_EQ(BuildC51Controls(&project, &target, &file, true),
              "INCDIR(" + BatchText(dir / "50%PATH%") + ")");
}

} // namespace
