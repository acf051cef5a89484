/*
 * The tests write uVision2 project texts into a temporary folder, run CConvertKeilProject on them
 * and inspect the project item it fills. A broad sample with options at project, group and file
 * level is checked field by field, with both kinds of line end. Shorter texts cover refused
 * headers, a missing project block and values out of range, and damaged copies of the sample check
 * robustness. Snapshot turns an item into its saved form, so that a refused import can be shown to
 * have changed nothing that is stored.
 */
#include <gtest/gtest.h>

#include <random>

#include "builder/ConvertKeilProject.h"
#include "builder/KeilProjectFileIni.h"
#include "builder/tests/KeilTestProject.h"
#include "platform/testing/TestSupport.h"

namespace {

using keiltest::Project;
using kiv::test::TempDir;
using kiv::test::WriteFile;

const char kHeader[] = "### uVision2 Project, (C) Keil Software\n### Do not modify !\n";

// Groups, file types 1, 2 and 4, banking, code ranges, C and assembler
// flags; lines end in LF here and are turned into CR LF for the other form.
const char kBody[] = R"(
Target (Target 1), 0x0000 // Tools: 'MCS-51'

Group (Startup)
Group (Main Code)
Group (Common)

File 1,2,<.\STARTUP.A51><STARTUP.A51>
File 2,1,<.\src\main.c><main.c>
File 2,4,<.\readme.txt><readme.txt>
File 2,2,<.\src\util.a51><util.a51>
File 3,2,<..\common\lib.a51><lib.a51>
File 4,1,<.\orphan.c><orphan.c>
File 1,1,<.\x\bad.c><other.c>
File 1,1,<.\x\open.c

Options 1,0,0  // Target 'Target 1'
 Device (AT89C51)
 MODEL5=1
 ROMSZ5=2
 RTOS5=1
 T51FL=0x2000
 CBANKS5=2
 RCB51 { 0,0,0,1,0,255,255,1,0 }
 OCM51 { 0,0,128,0,0,0,128,0,0, 0,0,0,0,0,0,0,0,0, 0,0,0,1,0,0,16,0,0 }
 OCR51 { 0,0,0,0,0,0,1,0,0, 0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0 }
 AX51SET (PROJ)
 AX51FL=0
 C51DEF (NDEBUG)
 c51fl=414000H
 LX51FL=0
 LX51COB (0x0000-0x7FFF)
 LX51COS (?PR?MAIN)
 LX51XDS =5
 INCC5 (a)b)
 OutName (board)
 BankNo=9
 EndOpt

Options 1,1,0  // Group 'Startup'
 AX51FL=0x80
 AX51MSC (GA)
 INCA5 (ginc)
 BankNo=3
 EndOpt

Options 1,1,1  // File 'STARTUP.A51'
 AX51FL=0x100
 AX51MSC (FB)
 AX51SET (S1)
 INCA5 (finc)
 C51DEF (ignored)
 BankNo=300
 EndOpt

Options 1,2,0
 AX51FL=0x40
 C51FL=0x420000
 C51MSC (GC)
 C51DEF (G1)
 IncBld=5
 EndOpt

Options 1,2,2
 C51FL=0xC000
 C51DEF (F1)
 C51MSC ()
 GenAsm=0
 C51UDF (late)
 EndOpt

Options 1,2,4
 AX51RST (R)
 EndOpt
)";

// kHeader and kBody hold bare LF, so putting one CR before each LF yields clean CR LF pairs.
std::string Fixture(bool crlf) {
    std::string text = std::string(kHeader) + kBody;
    if (!crlf) return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The item as the project file would hold it.
std::string Snapshot(TempDir& dir, CKeilProjectItem& item) {
    // The counter gives each snapshot its own file name, so a later one never writes into the file
    // of an earlier one.
    static int n = 0;
    const std::string file = dir / ("snap" + std::to_string(++n) + ".kpf");
    CKeilProjectFileIni ini;
    ini.Create(file.c_str(), KIV_INI_KEEP);
    ini.Save(&item);
    return kiv::test::ReadFile(file);
}

class ConvertKeilProjectTest : public ::testing::TestWithParam<bool> {};

TEST_P(ConvertKeilProjectTest, ImportsTheSettingsOfTheKeywordTable) {
    TempDir dir;
    // The uVision file lies one folder below the .kpf, which shows that relative paths are
    // resolved against the folder of the uVision file.
    const std::string folder = dir / "keil";
    WriteFile(folder + "/demo.uv2", Fixture(GetParam()));
    Project p(dir / "demo.kpf");
    // Both values are preset to something the import has to replace; otherwise the checks below
    // could pass on defaults.
    p.item.m_Link.UseTargetLayout = 0;
    p.item.m_Link.Xdata = "old";
    CConvertKeilProject convert;
    ASSERT_EQ(convert.ConvertProject((folder + "/demo.uv2").c_str(), &p.item), 1);

    const CKeilTargetCtrl& t = p.item.m_Target;
    EXPECT_EQ(t.RamModal, 1);
    EXPECT_EQ(t.ProgramModal, 2);
    EXPECT_EQ(t.Rtos, 1);
    EXPECT_EQ(t.UseBank, 1);
    // CBANKS5=2 gives 8 banks, which fits 2 shifted left by the value.
    EXPECT_EQ(t.BankNumbles, 8);
    // RCB51 holds nine bytes: one leading byte, then two little-endian numbers of four bytes.
    // 0,0,1,0 is 0x10000 and 255,255,1,0 is 0x1FFFF, here taken as base and end.
    EXPECT_EQ(t.BankBase, 0x10000);
    EXPECT_EQ(t.BankEnd, 0x1FFFF);
    // OCM51 has three such groups of nine, but the second number is a length. 0,128,0,0 is 0x8000
    // for both base and length of the first range.
    EXPECT_EQ(t.CodeBase1, "0X8000");
    EXPECT_EQ(t.CodeLen1, "0X8000");
    EXPECT_EQ(t.CodeBase2, ""); // length 0 leaves the range
    // The third base reads 0,0,1,0, which is 0x10000; only its low 16 bits appear in the text.
    EXPECT_EQ(t.CodeBase3, "0X0000");
    EXPECT_EQ(t.CodeLen3, "0X1000");
    EXPECT_EQ(t.XdataBase1, "0X0000");
    EXPECT_EQ(t.XdataLen1, "0X0100");

    const CKeilLinkCtrl& l = p.item.m_Link;
    EXPECT_EQ(l.UseTargetLayout, 1);
    EXPECT_EQ(l.CodeRange, "0x0000-0x7FFF");
    EXPECT_EQ(l.Code, "?PR?MAIN");
    // LX51XDS =5 has no text in parentheses, so the preset "old" gives way to an empty string.
    EXPECT_EQ(l.Xdata, ""); // a failed text empties a linker field
    EXPECT_EQ(p.item.m_OutPut.OutPutName, "board");

    EXPECT_EQ(p.item.m_AsmCtrl.bMod51, 1); // project code 0
    EXPECT_EQ(p.item.m_AsmCtrl.bUseSet, 1);
    EXPECT_STREQ(p.item.m_AsmCtrl.szSet, "PROJ");
    EXPECT_EQ(p.item.m_C51Ctrl.bUseSet, 1);
    EXPECT_STREQ(p.item.m_C51Ctrl.szSet, "NDEBUG");
    // INCC5 (a)b) ends at the first closing parenthesis.
    EXPECT_STREQ(p.item.m_C51Ctrl.szHeadPath, "a");
    // c51fl=414000H also checks a keyword in small letters and the H form of hex. Shifted right by
    // 14 its low four bits are 5, the layer; bit 22 is set, matching nOptimize 1.
    EXPECT_EQ(p.item.m_C51Ctrl.nOptimizeLayer, 5);
    EXPECT_EQ(p.item.m_C51Ctrl.nOptimize, 1);

    // Four of the eight File lines drop out: readme.txt has type 4, orphan.c names a fourth group
    // that does not exist, bad.c has a differing second name, and open.c is cut off.
    ASSERT_EQ(p.Count(0x11), 4);
    const KivItem& startup = p.File(0x11, 0);
    EXPECT_STREQ(startup.szPath, (folder + "/STARTUP.A51").c_str());
    EXPECT_EQ(startup.nCode, 0x21);
    EXPECT_EQ(startup.nImage, 5);
    // The type numbers change places: 2, assembler, in the text becomes 1 here, and 1, C, becomes
    // 2.
    EXPECT_EQ(startup.nFileType, 1);
    // The codes fit bits 6 and 7 of AX51FL: 0x80 gives 2 for the group, while 0x100 gives 0 for
    // the file.
    EXPECT_EQ(startup.bMod51, 1); // its own code 0 beats the group's 2
    // Misc texts are joined with a blank, the group's first. Include paths below go the other way
    // round, the file's before the group's, with a semicolon.
    EXPECT_STREQ(startup.szMisc, "GA FB");
    EXPECT_STREQ(startup.szSet, "S1");
    EXPECT_STREQ(startup.szHeadPath, "finc;ginc");
    EXPECT_EQ(startup.nBankNumb, 3); // 255 or more takes the group's
    EXPECT_EQ(startup.bExcludeBuild, 0);
    EXPECT_EQ(startup.bUseSet, 1);

    const KivItem& main = p.File(0x11, 1);
    EXPECT_STREQ(main.szPath, (folder + "/src/main.c").c_str());
    EXPECT_EQ(main.nFileType, 2);
    EXPECT_EQ(main.nOptimize, 0);
    // The group's 0x420000 holds 8 in the bits that 0xC000 of the file would set to 3.
    EXPECT_EQ(main.nOptimizeLayer, 8); // always the group's
    // Defines are joined with a comma, group before file; the project's NDEBUG is not copied into
    // the item.
    EXPECT_STREQ(main.szSet, "G1,F1");
    // The file's empty C51MSC () adds neither text nor a trailing blank.
    EXPECT_STREQ(main.szMisc, "GC");
    EXPECT_STREQ(main.szReSet, ""); // GenAsm ended the block
    EXPECT_EQ(main.bGenerateSrc, 1);
    // Neither the file nor its group has a BankNo, and the project's 9 is not passed down.
    EXPECT_EQ(main.nBankNumb, 0);

    const KivItem& util = p.File(0x11, 2);
    EXPECT_STREQ(util.szPath, (folder + "/src/util.a51").c_str());
    EXPECT_EQ(util.bMod51, 0); // the group's code 1
    // This comes from Options 1,2,4. The last number counts File lines from the start of the text,
    // across groups and including the skipped readme.txt, so util.a51 is number 4.
    EXPECT_STREQ(util.szReSet, "R");

    const KivItem& lib = p.File(0x11, 3);
    EXPECT_STREQ(lib.szPath, (dir / "common/lib.a51").c_str());
    EXPECT_EQ(lib.bMod51, 1); // group without a code: the project's 0
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ConvertKeilProjectTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "CrLf" : "Lf"; });

TEST(ConvertKeilProject, BrokenHeaderLeavesTheProjectUnchanged) {
    TempDir dir;
    // The two header lines must match exactly, including case and the absence of a leading blank,
    // with at most one CR before the LF.
    const std::string cases[] = {
        "",
        "### uVision2 Project, (C) Keil Software\r\n",
        "### uVision2 Project, (C) Keil Software\r\n### Do not modify",
        "### uVision2 Project, (C) Keil software\r\n### Do not modify !\r\n",
        "### uVision2 Project, (C) Keil Software\r\r\n### Do not modify !\r\n",
        " ### uVision2 Project, (C) Keil Software\n### Do not modify !\n",
        "### uVision3 Project, (C) Keil Software\n### Do not modify !\n",
    };
    Project p(dir / "demo.kpf");
    // An added file and a RamSize other than the default 128 make an unwanted reset visible in the
    // snapshot.
    p.Add(0x11, "/w/a.asm", 1);
    p.item.m_Target.RamSize = 200;
    const std::string before = Snapshot(dir, p.item);
    for (const std::string& text : cases) {
        // The valid body follows each broken header, so only the header can be the reason for the
        // refusal.
        WriteFile(dir / "x.uv2", text + kBody);
        CConvertKeilProject convert;
        EXPECT_EQ(convert.ConvertProject((dir / "x.uv2").c_str(), &p.item), 0) << text;
        EXPECT_EQ(Snapshot(dir, p.item), before) << text;
    }
    CConvertKeilProject convert;
    EXPECT_EQ(convert.ConvertProject((dir / "missing.uv2").c_str(), &p.item), 0);
    EXPECT_EQ(convert.ConvertProject(nullptr, &p.item), 0);
    EXPECT_EQ(Snapshot(dir, p.item), before);
}

TEST(ConvertKeilProject, WithoutProjectBlockTheDefaultsStay) {
    TempDir dir;
    WriteFile(dir / "x.uv2", std::string(kHeader) + "Group (G)\nFile 1,2,<a.asm><a.asm>\n");
    Project p(dir / "demo.kpf");
    // The full import ends with bUseSet at 1; a preset 0 that survives shows that no project
    // options were applied.
    p.item.m_AsmCtrl.bUseSet = 0;
    CConvertKeilProject convert;
    ASSERT_EQ(convert.ConvertProject((dir / "x.uv2").c_str(), &p.item), 1);
    EXPECT_EQ(p.item.m_AsmCtrl.bUseSet, 0);
    EXPECT_EQ(p.item.m_AsmCtrl.bMod51, 1);
    EXPECT_EQ(p.item.m_Target.RamSize, 128);
    EXPECT_EQ(p.item.m_Link.UseTargetLayout, 1);
    ASSERT_EQ(p.Count(0x11), 1);
    EXPECT_EQ(p.File(0x11, 0).bMod51, 1);
}

TEST(ConvertKeilProject, HostileValues) {
    TempDir dir;
    // The string has 300 characters despite its name. The linker's Stack keeps it whole, while the
    // fixed field szSet is cut to 127.
    const std::string long255 = std::string(300, 'x');
    WriteFile(dir / "x.uv2", std::string(kHeader) +
                                 "Group (G)\n"
                                 "File 1,2,<a.asm><a.asm>\n"
                                 "File 0,2,<b.asm><b.asm>\n"
                                 "File 4294967297,2,<c.asm><c.asm>\n"
                                 "File 257,2,<d.asm><d.asm>\n"
                                 "Options 1,0,0\n"
                                 " CBANKS5=40\n"
                                 " MODEL5=99999999999\n"
                                 " ROMSZ5=0x1G\n"
                                 " RTOS5=\n"
                                 " LX51COS (a\rb)\n"
                                 " LX51STK (" +
                                 long255 +
                                 ")\n"
                                 " OCR51 { 0,0,0,0,0,0,1,0,0 }\n"
                                 " OCM51 { 0,0,0,0,0,0,1,0,0, 0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,300,0,0 }\n"
                                 " RCB51 { 0,1,2\n"
                                 " AX51SET (" +
                                 long255 +
                                 ")\n"
                                 " C51MSC (\xD6\xD0" +
                                 std::string(252, 'y') +
                                 "\xCE\xC4)\n"
                                 " EndOpt\n"
                                 "Options 1,1,1\n"
                                 " AX51MSC (" +
                                 std::string(200, 'f') +
                                 ")\n"
                                 " BankNo=70000\n"
                                 " EndOpt\n"
                                 "Options 1,1,0\n"
                                 " AX51MSC (" +
                                 std::string(200, 'g') +
                                 ")\n"
                                 " EndOpt\n");
    Project p(dir / "demo.kpf");
    p.item.m_Link.Code = "keep";
    CConvertKeilProject convert;
    ASSERT_EQ(convert.ConvertProject((dir / "x.uv2").c_str(), &p.item), 1);
    // CBANKS5=40 ends at 64, which is 2 shifted left by 5.
    EXPECT_EQ(p.item.m_Target.BankNumbles, 64); // clamped before the shift
    EXPECT_EQ(p.item.m_Target.RamModal, 0);
    EXPECT_EQ(p.item.m_Target.ProgramModal, 2);
    EXPECT_EQ(p.item.m_Link.Code, ""); // a control character fails the text
    EXPECT_EQ(p.item.m_Link.Stack, long255);
    // OCR51 has only 9 of the 27 numbers given in the full sample, and RCB51 lacks its closing
    // brace.
    EXPECT_EQ(p.item.m_Target.XdataBase1, ""); // an incomplete list changes nothing
    EXPECT_EQ(p.item.m_Target.CodeBase1, "");  // a byte above 255 likewise
    EXPECT_EQ(p.item.m_Target.BankBase, 0);
    EXPECT_EQ(std::strlen(p.item.m_AsmCtrl.szSet), 127u);
    // The text has 2 + 252 + 2 = 256 bytes. A cut at 255 would keep the first byte of the last GBK
    // character, so the result stops at 254.
    EXPECT_EQ(std::string(p.item.m_C51Ctrl.szMisc),
              "\xD6\xD0" + std::string(252, 'y')); // not half a character
    // 257 would turn into group 1 if cut to 8 bits, and 4294967297 if cut to 32 bits.
    ASSERT_EQ(p.Count(0x11), 1);                   // group 0, 257 and one past 32 bits are no groups
    const KivItem& a = p.File(0x11, 0);
    // 200 bytes from the group, a blank and 200 from the file make 401, cut to 255. The group's
    // block stands after the file's here, so joining cannot depend on their order.
    EXPECT_EQ(std::strlen(a.szMisc), 255u);
    EXPECT_EQ(a.nBankNumb, 0); // 70000 counts as 255 or more: the group's
}

TEST(ConvertKeilProject, DamagedTextsNeverCrash) {
    TempDir dir;
    const std::string good = Fixture(true);
    // The constant seed makes each run produce the same damage, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    const std::string path = dir / "x.uv2";
    for (int round = 0; round < 400; ++round) {
        std::string text = good;
        // The first 200 rounds cut the text at a random length, possibly 0; the others overwrite
        // eight random positions, which may coincide.
        if (round < 200) {
            text.resize(static_cast<std::size_t>(random() % good.size()));
        } else {
            for (int i = 0; i < 8; ++i)
                text[random() % text.size()] = static_cast<char>(random() % 256);
        }
        WriteFile(path, text);
        // A new project per round keeps files from adding up, which the limit below relies on.
        Project p(dir / "demo.kpf");
        CConvertKeilProject convert;
        const int result = convert.ConvertProject(path.c_str(), &p.item);
        // Both refusal and acceptance are allowed; an accepted text may not yield more files than
        // the intact sample.
        if (result == 1) {
            EXPECT_LE(p.Count(0x11), 4);
        }
    }
}

} // namespace
