/*
 * Tests the project item without any project file: its settings and their correction, the fixed
 * group entries, the paths of the outputs and the temporary copies used while settings are edited.
 * The getters return either the real settings or the temporary ones, depending on the state of the
 * item, so the order of calls decides which set an edit reaches. Output paths come from the
 * project path, and an empty image name or folder is filled in when a path is first asked for. The
 * last test works on real folders and checks which images are copied into the project's Output
 * folder.
 */
#include <gtest/gtest.h>

#include "builder/KeilProjectItem.h"
#include "builder/tests/KeilTestProject.h"
#include "platform/testing/TestSupport.h"

namespace {

using keiltest::Project;

TEST(KeilSettings, DefaultsAndValidation) {
    CKeilTargetCtrl t;
    EXPECT_EQ(t.RamSize, 128);
    EXPECT_EQ(t.ProgramModal, 2);
    EXPECT_EQ(t.BankNumbles, 2);
    CKeilLinkCtrl l;
    EXPECT_EQ(l.UseTargetLayout, 1);
    CKeilOutPutCtrl o;
    EXPECT_EQ(o.HexFile, 1);
    EXPECT_EQ(o.BinFileFill, "0xFF");

    // Each of the four values is out of range, and each returns to its own default: the program
    // model goes back to 2, not to 0 like the two settings around it.
    t.RamSize = 512;
    t.RamModal = 3;
    t.ProgramModal = -1;
    t.Rtos = 7;
    t.SetVaild();
    EXPECT_EQ(t.RamSize, 128);
    EXPECT_EQ(t.RamModal, 0);
    EXPECT_EQ(t.ProgramModal, 2);
    EXPECT_EQ(t.Rtos, 0);

    // These values are all valid, with 256 as the largest size allowed, so the same call must
    // leave them as they are.
    t.RamSize = 256;
    t.RamModal = 2;
    t.ProgramModal = 0;
    t.Rtos = 1;
    t.SetVaild();
    EXPECT_EQ(t.RamSize, 256);
    EXPECT_EQ(t.RamModal, 2);
    EXPECT_EQ(t.ProgramModal, 0);
    EXPECT_EQ(t.Rtos, 1);

    // Decimal, 0x and H forms are accepted and kept exactly as typed, without being rewritten.
    // Empty text, text that is no number and a bare 0x prefix are replaced by 0xFF.
    const struct {
        const char* typed;
        const char* after;
    } fills[] = {{"0x0", "0x0"}, {"255", "255"}, {"0AAH", "0AAH"},
                 {"", "0xFF"},   {"zz", "0xFF"}, {"0x", "0xFF"}};
    for (const auto& f : fills) {
        o.BinFileFill = f.typed;
        o.SetVaild();
        EXPECT_EQ(o.BinFileFill, f.after) << f.typed;
    }
}

TEST(KeilProjectItem, OptionRecordInitialisers) {
    KivItem from{};
    from.bMod51 = 0;
    from.bUseSet = 1;
    from.bUseReSet = 1;
    from.bGenerateSrc = 1;
    from.bNoAregs = 1;
    from.nOptimize = 0;
    from.nOptimizeLayer = 3;

    // The record starts with old values to show that the initialiser clears what it doesn't take
    // over.
    KivItem c{};
    std::strcpy(c.szMisc, "old");
    c.nBankNumb = 4;
    InitKeilC51Ctrl(&c, &from);
    EXPECT_EQ(c.bGenerateSrc, 1);
    EXPECT_EQ(c.bNoAregs, 1);
    EXPECT_EQ(c.bUseSet, 1);
    // Only the flags come from the source record. Its optimisation values 0 and 3 are ignored in
    // favour of the defaults 2 and 10.
    EXPECT_EQ(c.nOptimize, 2);
    EXPECT_EQ(c.nOptimizeLayer, 10);
    EXPECT_EQ(c.nBankNumb, 0);
    EXPECT_STREQ(c.szMisc, "");
    EXPECT_EQ(c.bDebug, 1);
    EXPECT_EQ(c.bModified, 1);

    KivItem a{};
    // Without a source record the defaults apply, with bMod51 on. The second call has a source
    // whose bMod51 is 0, and that value wins.
    InitKeilAsmCtrl(&a, nullptr);
    EXPECT_EQ(a.bMod51, 1);
    EXPECT_EQ(a.bUseSet, 0);
    InitKeilAsmCtrl(&a, &from);
    EXPECT_EQ(a.bMod51, 0);
    EXPECT_EQ(a.bUseReSet, 1);
    InitKeilAsmCtrl(nullptr, &from); // nothing happens

    c.nOptimize = 9;
    c.nOptimizeLayer = 11;
    SetKeilC51CtrlValid(&c);
    EXPECT_EQ(c.nOptimize, 2);
    EXPECT_EQ(c.nOptimizeLayer, 10);
}

TEST(KeilProjectItem, FixedGroups) {
    Project p("/w/demo.kpf");
    // One project entry followed by the four groups, in the order of their codes.
    ASSERT_EQ(p.group.GetUsedCounts(), 5);
    const std::uint8_t codes[] = {0x00, 0x11, 0x12, 0x13, 0x14};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p.group.GetItem(i)->nCode, codes[i]);
        EXPECT_EQ(p.group.GetItem(i)->nImage, i == 0 ? 1 : 3);
    }
    EXPECT_EQ(p.group.GetItem(0)->nBuildState, 1);
    EXPECT_STREQ(p.group.GetItem(1)->szPath, "\xD4\xB4\xCE\xC4\xBC\xFE\xD7\xE9");         // 源文件组
    EXPECT_STREQ(p.group.GetItem(4)->szPath, "\xCA\xE4\xB3\xF6\xCE\xC4\xBC\xFE\xD7\xE9"); // 输出文件组
    p.Add(0x11, "/w/demo/a.asm", 1);
    // Setting up the groups again discards the files in them, so the count returns from six to
    // five.
    p.item.InitGroups();
    EXPECT_EQ(p.group.GetUsedCounts(), 5);
}

TEST(KeilProjectItem, ImagePathsFillNameAndFolder) {
    Project p("/p/demo.kpf");
    // This call must come before the three checks below it: asking for the path is what fills in
    // the empty name and folder and stores the result in strHexFile.
    EXPECT_EQ(p.item.GetProjectOutPutHexFile(), "/p/demo/Output/demo.hex");
    EXPECT_EQ(p.item.m_OutPut.OutPutName, "demo");
    EXPECT_EQ(p.item.m_OutPut.OutPutPath, "/p/demo/Output");
    EXPECT_EQ(p.item.m_OutPut.strHexFile, "/p/demo/Output/demo.hex");
    EXPECT_EQ(p.item.GetProjectOutPutBinFile(), "/p/demo/Output/demo.bin");
    EXPECT_EQ(p.item.GetProjectOmfFile(), "/p/demo/Debug/demo.omf");
    EXPECT_EQ(p.item.GetProjectM51File(), "/p/demo/Debug/demo.m51");

    // A name with a point still gets its extension: the images and the
    // linker's two outputs never fall on one path.
    p.item.m_OutPut.OutPutName = "demo.v2";
    p.item.m_OutPut.OutPutPath = "\\out\\img"; // stored form reads alike
    EXPECT_EQ(p.item.GetProjectOutPutHexFile(), "/out/img/demo.v2.hex");
    EXPECT_EQ(p.item.GetProjectOutPutBinFile(), "/out/img/demo.v2.bin");
    Project q("/p/my.board.kpf");
    EXPECT_EQ(q.item.GetProjectOmfFile(), "/p/my.board/Debug/my.board.omf");
    EXPECT_EQ(q.item.GetProjectM51File(), "/p/my.board/Debug/my.board.m51");
}

TEST(KeilProjectItem, OutputEntriesFollowTheProject) {
    Project p("/p/demo.kpf");
    p.item.SetVaildOutputFiles();
    ASSERT_EQ(p.Count(0x14), 2);
    EXPECT_STREQ(p.File(0x14, 0).szPath, "/p/demo/Debug/demo.m51");
    EXPECT_STREQ(p.File(0x14, 1).szPath, "/p/demo/Output/demo.hex");
    EXPECT_EQ(p.File(0x14, 1).nCode, 0x24);
    EXPECT_EQ(p.File(0x14, 1).nFileType, 4);
    EXPECT_EQ(p.File(0x14, 1).nImage, 5);

    // A renamed project: both paths replaced, times cleared, a third entry gone.
    p.File(0x14, 0).ftObjTime = {1, 2};
    p.File(0x14, 1).ftObjTime = {3, 4};
    p.Add(0x14, "/p/demo/Output/extra.bin", 4);
    SetProjectPathDefault(p.group.GetKivProject(), "/p/board.kpf");
    // The earlier calls filled in the name and folder of the old project. They have to be emptied,
    // or the new paths would still be built from demo.
    p.item.m_OutPut.OutPutName.clear();
    p.item.m_OutPut.OutPutPath.clear();
    p.item.InitOutputFiles();
    ASSERT_EQ(p.Count(0x14), 2);
    EXPECT_STREQ(p.File(0x14, 0).szPath, "/p/board/Debug/board.m51");
    EXPECT_STREQ(p.File(0x14, 1).szPath, "/p/board/Output/board.hex");
    EXPECT_EQ(p.File(0x14, 0).ftObjTime.dwHighDateTime, 0u);
    EXPECT_EQ(p.File(0x14, 1).ftObjTime.dwLowDateTime, 0u);

    // Unchanged paths keep their times.
    p.File(0x14, 1).ftObjTime = {5, 6};
    p.item.InitOutputFiles();
    EXPECT_EQ(p.File(0x14, 1).ftObjTime.dwLowDateTime, 5u);

    // A project renamed only in case names other files: replaced, times cleared.
    p.File(0x14, 0).ftObjTime = {7, 8};
    SetProjectPathDefault(p.group.GetKivProject(), "/p/Board.kpf");
    p.item.m_OutPut.OutPutName.clear();
    p.item.m_OutPut.OutPutPath.clear();
    p.item.InitOutputFiles();
    EXPECT_STREQ(p.File(0x14, 0).szPath, "/p/Board/Debug/Board.m51");
    EXPECT_STREQ(p.File(0x14, 1).szPath, "/p/Board/Output/Board.hex");
    EXPECT_EQ(p.File(0x14, 0).ftObjTime.dwLowDateTime, 0u);
    EXPECT_EQ(p.File(0x14, 1).ftObjTime.dwLowDateTime, 0u);
}

TEST(KeilProjectItem, TemporaryCopies) {
    Project p("/p/demo.kpf");
    p.item.m_Target.RamSize = 256;
    // IsModified depends on these flags, so they are cleared to give the later checks a known
    // start.
    p.item.m_AsmCtrl.bModified = 0;
    p.item.m_C51Ctrl.bModified = 0;
    EXPECT_EQ(p.item.IsModified(), 0);

    // The first call creates the temporary settings and the second fills them from the real ones.
    // After that the getters return the copies, as the differing address below shows.
    p.item.SetTempModule();
    p.item.DumpProjectToTemp();
    EXPECT_EQ(p.item.IsTempModule(), 1);
    ASSERT_NE(p.item.GetTargetCtrl(), &p.item.m_Target);
    EXPECT_EQ(p.item.GetTargetCtrl()->RamSize, 256);
    EXPECT_EQ(p.group.GetUsedCounts(), 5); // the group's temporary copy

    p.item.GetTargetCtrl()->RamSize = 200;
    p.item.GetLinkCtrl()->Misc = "RS(256)";
    p.item.GetC51Ctrl()->bModified = 1;
    EXPECT_EQ(p.item.IsModified(), 1);
    // This only switches which set the getters and IsModified look at. Nothing is copied or lost,
    // so switching back brings up the edited 200 again.
    p.item.SetTempTempModule(0); // the real settings while the copies exist
    EXPECT_EQ(p.item.GetTargetCtrl()->RamSize, 256);
    EXPECT_EQ(p.item.IsModified(), 0);
    p.item.SetTempTempModule(1);
    EXPECT_EQ(p.item.GetTargetCtrl()->RamSize, 200);

    // The edits must be applied before the copies are cleaned up, because cleaning alone discards
    // them, as the cancelled edit further down shows.
    p.item.DumpTempToProject();
    p.item.CleanTempModule();
    EXPECT_EQ(p.item.IsTempModule(), 0);
    EXPECT_EQ(p.item.GetTargetCtrl(), &p.item.m_Target);
    EXPECT_EQ(p.item.m_Target.RamSize, 200);
    EXPECT_EQ(p.item.m_Link.Misc, "RS(256)");
    EXPECT_EQ(p.Count(0x14), 2); // written while applying

    // Cancel: the edits of the copies are dropped.
    p.item.SetTempModule();
    p.item.DumpProjectToTemp();
    p.item.GetTargetCtrl()->RamSize = 130;
    p.item.CleanTempModule();
    EXPECT_EQ(p.item.m_Target.RamSize, 200);

    // Copies of an item own their own temporaries.
    p.item.SetTempModule();
    // The copied item outlives the clean-up of the original, so the two must not share the same
    // temporary settings.
    CKeilProjectItem copy(p.item);
    EXPECT_NE(copy.GetTargetCtrl(), p.item.GetTargetCtrl());
    p.item.CleanTempModule();
}

TEST(KeilProjectItem, CopiesIntoTheOutputFolderReplaceOlderOnes) {
    kiv::test::TempDir dir;
    Project p(dir / "demo.kpf");
    p.item.m_OutPut.OutPutPath = dir / "images";
    p.item.m_OutPut.BinFile = 1;
    kiv::test::WriteFile(dir / "images/demo.hex", ":00000001FF\r\n");
    kiv::test::WriteFile(dir / "images/demo.bin", "new");
    // An older image already stands in the target folder, so the test proves that it is replaced
    // and not merely that a missing file is added.
    kiv::test::WriteFile(dir / "demo/Output/demo.hex", "stale image");
    p.item.CopyOutPutBinToOutputPath();
    EXPECT_EQ(kiv::test::ReadFile(dir / "demo/Output/demo.hex"), ":00000001FF\r\n");
    EXPECT_EQ(kiv::test::ReadFile(dir / "demo/Output/demo.bin"), "new");

    // Images written into the Output folder itself are left alone.
    Project q(dir / "other.kpf");
    kiv::test::WriteFile(dir / "other/Output/other.hex", "image");
    // Source and target are the same file here. Removing the target before copying would destroy
    // the only image.
    q.item.CopyOutPutBinToOutputPath();
    EXPECT_EQ(kiv::test::ReadFile(dir / "other/Output/other.hex"), "image");

    // A folder whose name differs from Output only in case is another one.
    Project r(dir / "third.kpf");
    // Comparing the two folder names without regard to case would take them for the same folder
    // and skip the copy.
    r.item.m_OutPut.OutPutPath = dir / "third/OUTPUT";
    kiv::test::WriteFile(dir / "third/OUTPUT/third.hex", ":00000001FF\r\n");
    r.item.CopyOutPutBinToOutputPath();
    EXPECT_EQ(kiv::test::ReadFile(dir / "third/Output/third.hex"), ":00000001FF\r\n");
}

} // namespace
