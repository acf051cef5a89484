// Repeatable mutations of a project file's tool and file sections: every load
// must finish with texts that fit their fields, the fixed group entries in
// place and settings in their valid ranges, and what a load took in must
// save and load again to the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "builder/KeilProjectFileIni.h"
#include "builder/tests/KeilTestProject.h"
#include "platform/testing/TestSupport.h"
#include "platform/testing/TextDamage.h"

namespace {

using keiltest::Project;
using kiv::test::DamageText;
using kiv::test::ReadFile;
using kiv::test::TempDir;
using kiv::test::WriteFile;

// A minimal section of the kind that stands before the item's own sections in a project file.
const std::string kStub = "[Project]\r\nFormat=0\r\n";

// Fragments for the damage to insert: broken section and quote syntax, numbers that don't fit 32
// bits (-2147483649 is one below the smallest int), a lone first byte of a two-byte character, and
// names and texts longer than their fields. The zero byte needs its explicit length, because a
// plain literal would end before it and give an empty string.
const std::string kSplices[] = {
    "\r\n[",
    "]\r\n",
    "=",
    "\"",
    std::string("\0", 1),
    "\n",
    "99999999999999999999",
    "-2147483649",
    "0x1FFFFFFFF",
    "1010B",
    "TRUE",
    "\xD6",
    "../../",
    "[Source/x.c]\r\nFileType=2\r\n",
    "[Library/" + std::string(270, 'l') + "]\r\n",
    std::string(2000, 'M'),
    "FileTime=\"FFFFFFFF-FFFFFFFF\"\r\n",
};

// Each load uses a new ini object, so nothing but the file's text carries over from an earlier
// save or load.
int LoadInto(const std::string& file, Project& p) {
    CKeilProjectFileIni ini;
    ini.Create(file.c_str(), KIV_INI_KEEP);
    return ini.Load(&p.item);
}

// Writes the project file anew (the controller's own section, then the
// item's sections) and returns its text.
std::string SaveFresh(const std::string& file, Project& p) {
    // Starting again from the stub keeps remnants of the damaged text out of the saved file, so
    // two saves can be compared byte for byte.
    WriteFile(file, kStub);
    CKeilProjectFileIni ini;
    ini.Create(file.c_str(), KIV_INI_KEEP);
    EXPECT_EQ(ini.Save(&p.item), 1);
    return ReadFile(file);
}

// strnlen returns N when it meets no terminator in the array, so a result below N proves that the
// text ends inside its field.
template <std::size_t N> bool Fits(const char (&field)[N]) {
    return strnlen(field, N) < N;
}

TEST(KeilProjectFileIniDamage, RepeatableMutationsLoadSanelyAndSaveStably) {
    TempDir dir;
    const std::string file = dir / "demo.kpf";
    std::string pristine;
    {
        // This project lives only in the inner block. Its saved text is the sound original from
        // which each case makes its own damaged copy.
        Project p(file);
        KivItem& a = p.Add(0x11, dir / "demo/src/main.asm", 1);
        a.ftFileTime = {0x89ABCDEF, 0x01D2};
        a.bMod51 = 1;
        std::strcpy(a.szSet, "DEBUG,VER=2");
        KivItem& c = p.Add(0x11, dir / "lib/util.c", 2);
        c.nOptimizeLayer = 8;
        std::strcpy(c.szHeadPath, "/opt/inc;..\\inc");
        p.Add(0x12, dir / "demo/regs.inc", 1);
        p.Add(0x13, dir / "demo/C51S.LIB", 3).nBankNumb = 2;
        p.item.m_Target.CodeBase2 = "0X8000";
        p.item.m_Target.UseBank = 1;
        p.item.m_Target.BankNumbles = 8;
        p.item.m_Link.Code = "?PR?MAIN(0x100)";
        p.item.m_OutPut.BinFile = 1;
        p.item.m_OutPut.OutPutAfterExe = "/usr/bin/true \"a b\"";
        pristine = SaveFresh(file, p);
    }
    ASSERT_NE(pristine.find("[Source/src"), std::string::npos);

    // The case number is also the random seed, so a failing case named by the trace can be
    // repeated on its own.
    for (unsigned start = 1; start <= 250; ++start) {
        SCOPED_TRACE("case " + std::to_string(start));
        std::mt19937 rng(start);
        WriteFile(file, DamageText(pristine, rng, kSplices, {120, 150, 10}));
        Project p(file);
        // Damage is never a reason for Load to fail: it has to return 1 and repair or skip what it
        // can't use.
        ASSERT_EQ(LoadInto(file, p), 1);
        for (std::uint8_t g : {KIV_GROUP_SOURCE, KIV_GROUP_HEADER, KIV_GROUP_LIBRARY, KIV_GROUP_OUTPUT})
            ASSERT_GE(p.group.GetItemIndex(g), 0);
        for (int i = 0; i < p.group.GetUsedCounts(); ++i) {
            const KivItem* e = p.group.GetItem(i);
            ASSERT_TRUE(Fits(e->szPath) && Fits(e->szSet) && Fits(e->szReSet) && Fits(e->szHeadPath) &&
                        Fits(e->szMisc));
        }
        ASSERT_TRUE(Fits(p.item.m_AsmCtrl.szMisc) && Fits(p.item.m_C51Ctrl.szMisc));
        const CKeilTargetCtrl& t = p.item.m_Target;
        EXPECT_TRUE(t.RamSize >= 128 && t.RamSize <= 256) << t.RamSize;
        EXPECT_LE(p.item.m_C51Ctrl.nOptimize, 2);
        EXPECT_LE(p.item.m_C51Ctrl.nOptimizeLayer, 10);

        // A second round changes nothing: what was loaded can be kept.
        const std::string once = SaveFresh(file, p);
        Project q(file);
        ASSERT_EQ(LoadInto(file, q), 1);
        // The first save may differ from the damaged input, since loading drops and corrects
        // values. From then on the text must stay the same: loading once and saving it again has
        // to give once.
        EXPECT_EQ(SaveFresh(file, q), once);
    }
}

TEST(KeilProjectFileIniDamage, StrayCarriageReturnsEndTextsAndNames) {
    TempDir dir;
    const std::string file = dir / "demo.kpf";
    WriteFile(file, kStub + "[Source/a\rb.asm]\r\nFileType=1\r\n[Source/ok.asm]\r\nFileType=1\r\n"
                            "Set=\"A\rB\"\r\n[OutPut]\r\nOutPutBeforExe=\"make\rrm -rf x\"\r\n"
                            "OutPutName=\"img\r\"\r\n");
    Project p(file);
    ASSERT_EQ(LoadInto(file, p), 1);
    // The section whose name contains a carriage return adds no source file, so only ok.asm is
    // counted.
    ASSERT_EQ(p.Count(0x11), 1);
    EXPECT_STREQ(p.File(0x11, 0).szSet, "A");
    EXPECT_EQ(p.item.m_OutPut.OutPutBeforExe, "make");
    EXPECT_EQ(p.item.m_OutPut.OutPutName, "img");
    // Every key is written again rather than dropped.
    const std::string saved = SaveFresh(file, p);
    EXPECT_NE(saved.find("OutPutBeforExe=\"make\"\r\n"), std::string::npos);
    EXPECT_NE(saved.find("OutPutName=\"img\"\r\n"), std::string::npos);
    // The header [Source/ok.asm] is 15 characters long, so the first carriage return after its
    // start must be the one that ends its line, directly behind the bracket.
    EXPECT_EQ(saved.find('\r', saved.find("[Source/ok.asm]")), saved.find("[Source/ok.asm]") + 15);
}

TEST(KeilProjectFileIniDamage, RepeatedSectionsNameTheirFileOnce) {
    TempDir dir;
    const std::string file = dir / "demo.kpf";
    std::string text = kStub;
    // i % 3 yields only f0, f1 and f2, each ten times, and h.inc comes up 30 times. The load must
    // therefore end with three sources and one header.
    for (int i = 0; i < 30; ++i)
        text += "[Source/f" + std::to_string(i % 3) + ".asm]\r\nFileType=1\r\n[Header/h.inc]\r\n";
    WriteFile(file, text);
    Project p(file);
    ASSERT_EQ(LoadInto(file, p), 1);
    EXPECT_EQ(p.Count(0x11), 3);
    EXPECT_EQ(p.Count(0x12), 1);
}

} // namespace
