// The whole road without a window: a project in a temporary folder, two
// assembler sources, a build with the system's own assembler and linker, the
// debug table published in the parameter block and a source-line query
// answered by the debug-information reader.
#include <cstdlib>
#include <filesystem>

#include "builder/tests/QasProgram.h"
#include "platform/testing/TestSupport.h"
#include "project/tests/ProjectCtrlRig.h"

namespace kiv::test {
namespace {

using ProjectRoad = ProjectCtrlRig;

// The road's two modules as one absolute program, for as31.
constexpr char kAs31Road[] = "        .org 0\n"
                             "        ljmp start\n"
                             "start:  mov sp,#0x60\n"
                             "        mov a,#5\n"
                             "        lcall double\n"
                             "here:   sjmp here\n"
                             "double: add a,acc\n"
                             "        ret\n";

TEST_F(ProjectRoad, CreateAddBuildPublishAndQuery) {
    if (!keiltest::QasToolsPresent()) GTEST_SKIP() << "qas or qlk is not built in $KIV_BIN_DIR";
    const std::string symparse = FindBuiltProgram("Symparse.so");
    if (symparse.empty()) GTEST_SKIP() << "Symparse.so is not built in $KIV_BIN_DIR";
    StageFile(symparse);

    std::filesystem::create_directories(tmp / "road");
    const std::string mainSrc = Source("road/main.a51", keiltest::kQasMain);
    const std::string utilSrc = Source("road/util.a51", keiltest::kQasUtil);
    const std::string file = NewProject("road");
    std::vector<std::string> sources{mainSrc, utilSrc};
    ctrl->AddFiles(0xA1, &sources, false);
    ASSERT_EQ(ctrl->RefreshProjectFiles(), 1);
    ASSERT_EQ(ctrl->SaveProject(0), 1);

    g.pCompileInfo->nToolMode = 0;
    KivCopyText(g.pCompileInfo->szAssembler, keiltest::BuiltTool("qas"));
    KivCopyText(g.pCompileInfo->szLinker, keiltest::BuiltTool("qlk"));
    ASSERT_EQ(ctrl->Translate(mainSrc.c_str(), 0), 1);
    // A file outside the project is added on OK, then assembled.
    const std::string extra = Source("road/extra.a51", "        NAME    EXTRA\r\n        END\r\n");
    ui.AnswerMessage(IDOK);
    ASSERT_EQ(ctrl->Translate(extra.c_str(), 0), 1);
    EXPECT_EQ(Shown(KIVPRJ_MSG_NOT_IN_PROJECT, extra), 1);
    EXPECT_TRUE(ctrl->IsFileInSourceGroup(extra.c_str()));
    ctrl->RemoveFile(ctrl->GetKivGroup()->GetItemIndex(extra.c_str()));
    ui.Take();

    ASSERT_EQ(ctrl->Build(1, 0), 1);
    EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateOpen);
    ASSERT_TRUE(FileExists(ctrl->GetOutPutName())) << ctrl->GetOutPutName();

    CKeilProjectItem* item = ctrl->GetKeilProjectItem();
    const std::string hex = item->GetProjectOutPutHexFile();
    std::filesystem::remove(hex);
    ASSERT_EQ(ctrl->Convert(nullptr), 1);
    ASSERT_NE(g.pDebugState->pDebugTable, nullptr);
    // The HEX image holds the linked code: the same bytes as an independent
    // assembler gives for the program at its linked addresses.
    ASSERT_TRUE(FileExists(hex)) << hex;
    if (kiv::test::HaveTool("as31") && kiv::test::HaveTool("srec_cmp")) {
        const std::string reference = tmp / "reference.asm";
        WriteFile(reference, kAs31Road);
        ASSERT_EQ(
            std::system(("cd '" + tmp.path() + "' && as31 -Fhex reference.asm >/dev/null 2>&1").c_str()), 0);
        EXPECT_EQ(std::system(
                      ("srec_cmp '" + hex + "' -intel '" + tmp / "reference.hex" + "' -intel >/dev/null 2>&1")
                          .c_str()),
                  0)
            << ReadFile(hex);
    }
    EXPECT_EQ(g.pDebugState->pDebugTable, ctrl->GetDebugTable());
    EXPECT_EQ(g.pDebugState->nDebugTableSize, ctrl->GetDebugTableSize());

    for (const keiltest::QasLine& l : keiltest::kQasLines) {
        const std::string& src = l.module == 0 ? mainSrc : utilSrc;
        unsigned char bank = 0xFF;
        unsigned long address = 0;
        ASSERT_EQ(ctrl->GetSrcAddr(src.c_str(), l.line, bank, address), 1) << src << ":" << l.line;
        EXPECT_EQ(address, l.address) << src << ":" << l.line;
        char found[256] = {};
        unsigned long line = 0;
        ASSERT_EQ(ctrl->GetSrcFile(bank, address, found, line), 1);
        EXPECT_EQ(line, l.line);
    }
    EXPECT_EQ(ctrl->GetModuleCounts(), 2);
    EXPECT_EQ(MessagesShown(), 0);

    // A second build publishes a fresh image; closing releases it.
    ASSERT_EQ(ctrl->Convert(nullptr), 1);
    EXPECT_EQ(g.pDebugState->pDebugTable, ctrl->GetDebugTable());
    ctrl->CloseProject();
    EXPECT_EQ(g.pDebugState->pDebugTable, nullptr);
    EXPECT_EQ(g.pDebugState->nDebugTableSize, 0u);
}

TEST_F(ProjectRoad, FailedConversionLeavesNothingPublished) {
    NewProject("nothing");
    g.pDebugState->pDebugTable = nullptr;
    EXPECT_EQ(ctrl->Convert((tmp / "absent.omf").c_str()), 0);
    EXPECT_EQ(g.pDebugState->pDebugTable, nullptr);
    EXPECT_EQ(g.pDebugState->nDebugTableSize, 0u);
    EXPECT_EQ(ctrl->GetDebugTable(), nullptr);
}

TEST_F(ProjectRoad, ProjectFromOutsideAsksOnceBeforeItsOwnBuildCommandsRun) {
    const std::string file = NewProject("outside");
    CKeilOutPutCtrl* out = ctrl->GetKeilProjectItem()->GetOutPutCtrl();
    out->OutPutBeforExeCheck = 1;
    out->OutPutBeforExe = "touch " + (tmp / "ran");
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    ctrl->CloseProject();

    // Opened by the user: no question.
    ASSERT_EQ(ctrl->OpenProject(file), 1);
    ctrl->Build(0, 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_RUN_COMMANDS, file), 0);
    ctrl->CloseProject();

    // From the command line or an archive: asked once, the answer kept.
    ASSERT_EQ(ctrl->OpenProject(file, true), 1);
    ui.AnswerMessage(IDCANCEL);
    ctrl->Build(0, 0);
    ctrl->Build(1, 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_RUN_COMMANDS, file), 1);
    out = ctrl->GetKeilProjectItem()->GetOutPutCtrl();
    EXPECT_EQ(out->OutPutBeforExeCheck, 1); // the setting itself is kept
    EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateOpen);
}

} // namespace
} // namespace kiv::test
