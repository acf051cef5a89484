/*
 * Checks how a project item is written to and read from the sections of a project file. Fill sets
 * up a project with files inside and outside the project folder, which the first two tests save
 * through Save. One of them loads the file back and saves it again, expecting identical bytes,
 * while the other compares the written text with literal sections. The remaining tests cover the
 * image folder of a copied project and what a load makes of odd, absent or overlong input. Save
 * and Load each open a new ini object, so the file is the only link between them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "builder/KeilProjectFileIni.h"
#include "builder/tests/KeilTestProject.h"
#include "platform/testing/TestSupport.h"

namespace {

using keiltest::Project;
using kiv::test::ReadFile;
using kiv::test::TempDir;
using kiv::test::WriteFile;

// Expects the file to hold either nothing or just the leading project section. The tests that save
// repeatedly remove or replace the file beforehand, so that no older sections mix with the new
// ones.
int Save(const std::string& file, CKeilProjectItem& item) {
    CKeilProjectFileIni ini;
    ini.Create(file.c_str(), KIV_INI_KEEP);
    return ini.Save(&item);
}

int Load(const std::string& file, CKeilProjectItem& item) {
    CKeilProjectFileIni ini;
    ini.Create(file.c_str(), KIV_INI_KEEP);
    return ini.Load(&item);
}

// A project with a file of every kind and settings away from their defaults.
void Fill(Project& p, const std::string& folder, const std::string& outside) {
    KivItem& a = p.Add(0x11, folder + "/src/main.asm", 1);
    // The low half comes first in the initialiser but last in the file: this time is written as
    // 000001D2-89ABCDEF.
    a.ftFileTime = {0x89ABCDEF, 0x01D2};
    a.ftObjTime = {0x1, 0x0};
    a.nBankNumb = 3;
    a.bDebug = 1;
    a.bMod51 = 1;
    std::strcpy(a.szSet, "DEBUG,VER=2");
    // These bytes lie outside ASCII and have to reach the file and come back unchanged, without
    // any conversion of the text.
    std::strcpy(a.szMisc, "\xD6\xD0\xCE\xC4 XREF"); // GBK text
    KivItem& c = p.Add(0x11, outside + "/lib/util.c", 2);
    c.bExcludeBuild = 1;
    c.nOptimize = 1;
    c.nOptimizeLayer = 8;
    c.bGenerateSrc = 1;
    std::strcpy(c.szHeadPath, "/opt/inc;..\\inc");
    p.Add(0x12, folder + "/src/regs.inc", 1).ftFileTime = {7, 8};
    KivItem& lib = p.Add(0x13, folder + "/C51S.LIB", 3);
    lib.nBankNumb = 2;
    p.item.m_Target.RamSize = 256;
    p.item.m_Target.RamModal = 2;
    p.item.m_Target.CodeBase2 = "0X8000";
    p.item.m_Target.UseBank = 1;
    p.item.m_Target.BankNumbles = 8;
    p.item.m_Target.BankEnd = 0xFFFF;
    p.item.m_Link.Code = "?PR?MAIN(0x100)";
    p.item.m_Link.UseTargetLayout = 0;
    p.item.m_OutPut.BinFile = 1;
    p.item.m_OutPut.BinFileFill = "0x00";
    p.item.m_OutPut.OutPutAfterExeCheck = 1;
    p.item.m_OutPut.OutPutAfterExe = "/usr/bin/srec_cat \"a b\"";
    std::strcpy(p.item.m_AsmCtrl.szHeadPath, "..\\include");
    p.item.m_C51Ctrl.nOptimize = 0;
    p.item.m_C51Ctrl.bNoAregs = 1;
}

TEST(KeilProjectFileIni, RoundTripIsByteStable) {
    TempDir dir;
    const std::string folder = dir / "demo";
    const std::string outside = dir / "shared";
    Project p(dir / "demo.kpf");
    Fill(p, folder, outside);
    // The project controller writes its own section first.
    WriteFile(dir / "demo.kpf", "[Project]\r\nName=\"demo\"\r\n");
    ASSERT_EQ(Save(dir / "demo.kpf", p.item), 1);
    const std::string first = ReadFile(dir / "demo.kpf");

    Project q(dir / "demo.kpf");
    ASSERT_EQ(Load(dir / "demo.kpf", q.item), 1);
    ASSERT_EQ(q.Count(0x11), 2);
    EXPECT_STREQ(q.File(0x11, 0).szPath, (folder + "/src/main.asm").c_str());
    EXPECT_STREQ(q.File(0x11, 1).szPath, (outside + "/lib/util.c").c_str());
    EXPECT_EQ(q.File(0x11, 0).ftFileTime.dwLowDateTime, 0x89ABCDEFu);
    EXPECT_EQ(q.File(0x11, 0).ftFileTime.dwHighDateTime, 0x01D2u);
    EXPECT_EQ(q.File(0x11, 0).nBuildState, 5);
    EXPECT_STREQ(q.File(0x11, 0).szMisc, "\xD6\xD0\xCE\xC4 XREF");
    EXPECT_EQ(q.File(0x11, 1).bGenerateSrc, 1);
    EXPECT_EQ(q.File(0x11, 1).nOptimizeLayer, 8);
    EXPECT_EQ(q.File(0x13, 0).nBankNumb, 2);
    EXPECT_EQ(q.item.m_Link.UseTargetLayout, 0);
    EXPECT_EQ(q.item.m_OutPut.OutPutAfterExe, "/usr/bin/srec_cat \"a b\"");

    // Saved again under the same path (the section names depend on it).
    CKeilProjectFileIni ini;
    // The ini object is set up while the first file is still in place. That file is then moved
    // aside for comparison and a new one with the same leading section takes its name, so both
    // results begin with the same bytes.
    ini.Create((dir / "demo.kpf").c_str(), KIV_INI_KEEP);
    std::rename((dir / "demo.kpf").c_str(), (dir / "first.kpf").c_str());
    WriteFile(dir / "demo.kpf", "[Project]\r\nName=\"demo\"\r\n");
    ASSERT_EQ(ini.Save(&q.item), 1);
    EXPECT_EQ(ReadFile(dir / "demo.kpf"), first);
}

TEST(KeilProjectFileIni, WrittenForm) {
    TempDir dir;
    Project p(dir / "demo.kpf");
    Fill(p, dir / "demo", "/opt/shared");
    ASSERT_EQ(Save(dir / "demo.kpf", p.item), 1);
    const std::string text = ReadFile(dir / "demo.kpf");
    // A file inside the project folder is named relative to it, with backslashes. One outside
    // keeps its full path, and the slash that begins that path follows the one after Source, hence
    // the double slash.
    const char* expected = "[Source/src\\main.asm]\r\n"
                           "FileType=1\r\n"
                           "BankNumb=3\r\n"
                           "FileTime=\"000001D2-89ABCDEF\"\r\n"
                           "ObjTime=\"00000000-00000001\"\r\n"
                           "ExcludeBuild=FALSE\r\n"
                           "Debug=TRUE\r\n"
                           "Mod51=TRUE\r\n"
                           "UseSet=FALSE\r\n"
                           "UseReSet=FALSE\r\n"
                           "Set=\"DEBUG,VER=2\"\r\n"
                           "ReSet=\"\"\r\n"
                           "HeadPath=\"\"\r\n"
                           "Misc=\"\xD6\xD0\xCE\xC4 XREF\"\r\n"
                           "[Source//opt/shared/lib/util.c]\r\n"
                           "FileType=2\r\n";
    // rfind with position 0 can match only at the very start, so this also proves that Save adds
    // no section of its own before the sources.
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    // The header's time was set as {7, 8}, low half first, and so appears as 00000008-00000007.
    EXPECT_NE(text.find("[Header/src\\regs.inc]\r\nFileType=1\r\nFileTime=\"00000008-00000007\"\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("[Library/C51S.LIB]\r\nFileType=3\r\nFileTime=\"00000000-00000000\"\r\nBankNumb=2\r\n"
                        "ExcludeBuild=FALSE\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("[Output/Debug\\demo.m51]\r\nFileType=4\r\nObjTime="), std::string::npos);
    EXPECT_NE(text.find("[Output/Output\\demo.hex]"), std::string::npos);
    // Sections in order, the settings last.
    const char* order[] = {"[Source/", "[Header/", "[Library/",        "[Output/",        "[Target]",
                           "[Link]",   "[OutPut]", "[ProjectAsmCtrl]", "[ProjectC51Ctrl]"};
    std::size_t at = 0;
    for (const char* s : order) {
        // Each search starts where the last one matched, so a section that stands too early in the
        // file isn't found and the test fails.
        const std::size_t next = text.find(s, at);
        ASSERT_NE(next, std::string::npos) << s;
        at = next;
    }
    EXPECT_NE(
        text.find(
            "[Link]\r\nCode=\"?PR?MAIN(0x100)\"\r\nXdata=\"\"\r\nPdata=\"\"\r\nPrecede=\"\"\r\nBit=\"\"\r\n"
            "BitBase=\"\"\r\nDataBase=\"\"\r\nData=\"\"\r\nIdataBase=\"\"\r\nIdata=\"\"\r\nStack=\"\"\r\n"
            "CodeRange=\"\"\r\nXdataRange=\"\"\r\nUseTargetLayout=FALSE\r\nMisc=\"\"\r\n"),
        std::string::npos);
    // Fill leaves the output name alone, so demo has been filled in from the project's name by the
    // time the section is written.
    EXPECT_NE(text.find("[OutPut]\r\nBinFile=TRUE\r\nOutPutName=\"demo\"\r\n"), std::string::npos);
    EXPECT_EQ(text.find("HexFile"), std::string::npos);
}

// The image folder inside the project folder is stored relative to it, so a
// copied project writes its images into its own folder; one outside stays as
// it was chosen.
TEST(KeilProjectFileIni, ImageFolderFollowsACopiedProject) {
    TempDir dir;
    struct Case {
        std::string chosen, expectedStored, expectedAfterCopy;
    };
    // Each case gives the chosen folder, the line stored for it and the folder expected after the
    // project has moved. For example demo/out/img is stored as out\img and, loaded from
    // copy/demo.kpf, becomes copy/demo/out/img.
    const Case cases[] = {
        {dir / "demo/Output", "OutPutPath=\"Output\"", dir / "copy/demo/Output"},
        {dir / "demo/out/img", "OutPutPath=\"out\\img\"", dir / "copy/demo/out/img"},
        {"/opt/images", "OutPutPath=\"/opt/images\"", "/opt/images"},
        {"", "OutPutPath=\"Output\"", dir / "copy/demo/Output"}, // the default folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // copy_file fails when its target exists, so the copy made by the previous case has to go
        // first.
        std::filesystem::remove_all(dir / "copy");
        std::filesystem::create_directories(dir / "copy");
        // Without this, Save would meet the sections of the previous case in the same file.
        std::remove((dir / "demo.kpf").c_str());
        Project p(dir / "demo.kpf");
        p.item.m_OutPut.OutPutPath = c.chosen;
        ASSERT_EQ(Save(dir / "demo.kpf", p.item), 1);
        const std::string text = ReadFile(dir / "demo.kpf");
        EXPECT_NE(text.find(c.expectedStored + "\r\n"), std::string::npos) << text;

        std::filesystem::copy_file(dir / "demo.kpf", dir / "copy/demo.kpf");
        // The second project is set up with the copy's path, because a relative image folder is
        // resolved against the project that loads it.
        Project q(dir / "copy/demo.kpf");
        ASSERT_EQ(Load(dir / "copy/demo.kpf", q.item), 1);
        EXPECT_EQ(q.item.m_OutPut.OutPutPath, c.expectedAfterCopy);
    }
}

TEST(KeilProjectFileIni, ReadingRules) {
    TempDir dir;
    WriteFile(
        dir / "demo.kpf",
        "[Project]\r\nName=\"demo\"\r\n"
        "[Source/readme.txt]\r\nFileType=4\r\n"
        "[Source/x.a51]\r\nMod51=T\r\nSet=\"A\"\r\nFileTime=\"1D2-89ABCDEF000000\"\r\n"
        "[Source/y.c]\r\nFileType=2\r\nOptimize=7\r\nOptimizeLayer=12\r\nFileTime=\"1234567-89ABCDEF\"\r\n"
        "ObjTime=\"0000000G-00000010\"\r\n"
        "[Source/odd.xyz]\r\nFileType=1\r\n"
        "[Misc]\r\nFileType=1\r\n"
        "[Sources/a.asm]\r\nFileType=1\r\n"
        "[source/lower.asm]\r\nFileType=1\r\n"
        "[Header/../elsewhere/h.h]\r\nFileType=2\r\n"
        "[Target]\r\nRamSize=64\r\nRamModal=1\r\n"
        "[Link]\r\nCode=\"x\"\r\n"
        "[ProjectC51Ctrl]\r\nOptimize=7\r\nOptimizeLayer=3\r\n");
    Project p(dir / "demo.kpf");
    // Both settings are moved off their defaults to tell two rules apart: a key missing from a
    // section that exists is set to its default, while a missing section leaves the current values
    // alone.
    p.item.m_Link.UseTargetLayout = 0;
    p.item.m_OutPut.BinFileFill = "0x11";
    ASSERT_EQ(Load(dir / "demo.kpf", p.item), 1);

    // The three are x.a51, y.c and odd.xyz. The text file of type 4 is left out, and so are
    // [Misc], [Sources/a.asm] and [source/lower.asm], because the prefix must be exactly Source/
    // in this case.
    ASSERT_EQ(p.Count(0x11), 3);
    const KivItem& x = p.File(0x11, 0);
    EXPECT_STREQ(x.szPath, (dir / "demo/x.a51").c_str());
    EXPECT_EQ(x.nFileType, 1); // from the extension
    EXPECT_EQ(x.bMod51, 1);
    EXPECT_STREQ(x.szSet, "A");
    // A time is eight hex digits, a dash and eight more, 17 characters in all. This one has 3 + 1
    // + 14 = 18, and the one in y.c has 7 + 1 + 8 = 16, so both are read as zero.
    EXPECT_EQ(x.ftFileTime.dwHighDateTime, 0u); // not 17 characters
    EXPECT_EQ(x.ftFileTime.dwLowDateTime, 0u);
    const KivItem& y = p.File(0x11, 1);
    EXPECT_EQ(y.nOptimize, 7);                  // per-file values are taken as stored
    EXPECT_EQ(y.ftFileTime.dwHighDateTime, 0u); // 16 characters
    EXPECT_EQ(y.ftFileTime.dwLowDateTime, 0u);
    // This text has the right length, so its halves are read separately: the G spoils only the
    // high half, and the low half still gives 0x10.
    EXPECT_EQ(y.ftObjTime.dwHighDateTime, 0u); // a damaged half
    EXPECT_EQ(y.ftObjTime.dwLowDateTime, 0x10u);
    EXPECT_STREQ(p.File(0x11, 2).szPath, (dir / "demo/odd.xyz").c_str()); // its stored type counts
    ASSERT_EQ(p.Count(0x12), 1);
    // The .. is resolved against the project folder demo, so the header ends up beside that folder
    // and not inside it.
    EXPECT_STREQ(p.File(0x12, 0).szPath, (dir / "elsewhere/h.h").c_str());

    // 64 is below the smallest size allowed and is replaced by the default.
    EXPECT_EQ(p.item.m_Target.RamSize, 128);
    EXPECT_EQ(p.item.m_Target.RamModal, 1);
    EXPECT_EQ(p.item.m_Target.ProgramModal, 0); // a missing key reads 0, which is valid
    EXPECT_EQ(p.item.m_Link.Code, "x");
    EXPECT_EQ(p.item.m_Link.UseTargetLayout, 1);    // a missing key reads 1
    EXPECT_EQ(p.item.m_OutPut.BinFileFill, "0x11"); // no OutPut section: kept
    // The same 7 that was kept for the single file y.c is out of range for the project's settings
    // and falls back to 2, while the level 3 beside it is valid and stays.
    EXPECT_EQ(p.item.m_C51Ctrl.nOptimize, 2);
    EXPECT_EQ(p.item.m_C51Ctrl.nOptimizeLayer, 3);
    // The file contains no output section at all, so both entries come from the project's own
    // paths.
    EXPECT_EQ(p.Count(0x14), 2); // output entries recomputed
}

TEST(KeilProjectFileIni, MissingFileGivesTheFixedEntriesAndDefaults) {
    TempDir dir;
    Project p(dir / "none.kpf");
    p.Add(0x11, "/x/a.asm", 1); // not the five fixed entries: reset
    // Moved off its default of 1, so that the check below can tell a kept value from a reset one.
    p.item.m_Link.UseTargetLayout = 0;
    ASSERT_EQ(Load(dir / "none.kpf", p.item), 1);
    EXPECT_EQ(p.Count(0x11), 0);
    EXPECT_EQ(p.item.m_Link.UseTargetLayout, 0); // no Link section: kept
    EXPECT_EQ(p.item.m_Target.RamSize, 128);
}

TEST(KeilProjectFileIni, LongAndDamagedValues) {
    TempDir dir;
    // 126 ASCII bytes, then a two-byte character across the 127-byte limit.
    const std::string set = std::string(126, 'S') + "\xD6\xD0" + "tail";
    // The lines end in a bare line feed here, which has to be read just like the usual carriage
    // return and line feed.
    WriteFile(dir / "demo.kpf", "[Source/a.asm]\nFileType=1\nSet=\"" + set + "\"\nMisc=\"" +
                                    std::string(400, 'M') +
                                    "\"\nBankNumb=999\n"
                                    "[Source/]\nFileType=1\n"
                                    "[Source/" +
                                    std::string(300, 'p') +
                                    ".asm]\nFileType=1\n"
                                    "[Target]\nRamSize=abc\nBankNumbles=0x10\n");
    Project p(dir / "demo.kpf");
    ASSERT_EQ(Load(dir / "demo.kpf", p.item), 1);
    // The section with an empty name and the one whose name runs to 304 characters are both
    // skipped, which leaves a.asm alone.
    ASSERT_EQ(p.Count(0x11), 1);
    // Cutting at 127 bytes would keep the first half of the two-byte character, so the whole
    // character is dropped and 126 bytes remain.
    EXPECT_EQ(std::string(p.File(0x11, 0).szSet), std::string(126, 'S'));
    EXPECT_EQ(std::strlen(p.File(0x11, 0).szMisc), 255u);
    // The value is limited and not wrapped: cut down to eight bits, 999 would have become 231.
    EXPECT_EQ(p.File(0x11, 0).nBankNumb, 255);
    // A text that is no number ends up at the default size, whereas the hexadecimal 0x10 in the
    // next check is read as 16.
    EXPECT_EQ(p.item.m_Target.RamSize, 128);
    EXPECT_EQ(p.item.m_Target.BankNumbles, 16);
}

} // namespace
