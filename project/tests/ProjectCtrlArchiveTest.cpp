// The controller's export and import of project archives: the open project
// goes out under the archive's name and comes back as a project from outside.
#include <cstring>
#include <filesystem>

#include "project/tests/ProjectCtrlRig.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

using ProjectCtrlArchive = ProjectCtrlRig;

TEST_F(ProjectCtrlArchive, OpenProjectGoesOutAndComesBackAsOneFromOutside) {
    StageProgram("Tuckbox.so");
    const std::string file = NewProject("arch");
    const std::string src = Source("arch/main.a51", "        END\r\n");
    CKeilOutPutCtrl* out = ctrl->GetKeilProjectItem()->GetOutPutCtrl();
    out->OutPutBeforExeCheck = 1;
    out->OutPutBeforExe = "touch " + (tmp / "ran");
    ASSERT_EQ(ctrl->SaveProject(0), 1);

    // Without a host that shows the export dialog nothing is exported.
    fs::create_directories(tmp / "out");
    EXPECT_EQ(ctrl->OutputProject(nullptr), 0);
    EXPECT_TRUE(fs::is_empty(tmp / "out"));

    host.exportDialog = [this](CProjectOutputDialog& d) {
        d.OnNameChanged("Moved");
        d.m_strFolder = tmp / "out";
        return d.OnOK() ? IDOK : IDCANCEL;
    };
    ASSERT_EQ(ctrl->OutputProject(nullptr), 1);
    const std::string kzf = tmp / "out/Moved.kzf";
    ASSERT_TRUE(FileExists(kzf));
    ctrl->CloseProject();

    fs::create_directories(tmp / "dest");
    std::strcpy(g.pWorkPath->szWorkDir, (tmp / "dest").c_str());
    ui.AnswerFiles({kzf});
    ASSERT_EQ(ctrl->InputProject(), 1);
    EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateOpen);
    EXPECT_EQ(ctrl->GetProjectFile(), tmp / "dest/Moved.kpf");
    EXPECT_EQ(ReadFile(tmp / "dest/Moved/main.a51"), ReadFile(src));
    EXPECT_EQ(manager->GetActiveProjectFile(), tmp / "dest/Moved.kpf");

    // The imported project's own build command waits for the user's consent.
    ui.AnswerMessage(IDCANCEL);
    ctrl->Build(0, 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_RUN_COMMANDS, tmp / "dest/Moved.kpf"), 1);
}

} // namespace
} // namespace kiv::test
