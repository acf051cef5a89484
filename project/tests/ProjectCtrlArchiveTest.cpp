// The controller's export and import of project archives: the open project
// goes out under the archive's name and comes back as a project from outside.
#include <cstring>
#include <filesystem>
#include <map>

#include "project/ProjectArchive.h"
#include "project/tests/BundleImage.h"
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

// Every file and folder under root, with the contents of the files.
std::map<std::string, std::string> TreeWithContents(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(root))
        tree[fs::relative(e.path(), root).string()] = e.is_directory() ? "<folder>" : ReadFile(e.path());
    return tree;
}

// Archives made by zip (the outside archiver) that cannot become a project:
// each is refused with its cause named, and the work folder keeps exactly
// what it held, also where the archive's project folder was there already
// with a file of the user's in it. A project that unpacks but does not open
// takes away everything it unpacked.
TEST_F(ProjectCtrlArchive, AFailedImportLeavesTheWorkFolderAsItWasAndSaysWhy) {
    StageProgram("Tuckbox.so");
    const fs::path dest = tmp / "dest", made = tmp / "made";
    fs::create_directories(made);
    WriteFile(dest / "mine.txt", "the user's");
    WriteFile(dest / "B" / "notes.txt", "the user's too");
    std::strcpy(g.pWorkPath->szWorkDir, dest.c_str());
    const auto before = TreeWithContents(dest);

    // A bundle file zipped as the archive's one entry.
    auto archive = [&](const std::string& name, const std::string& bundle) {
        const fs::path entry = made / "B1A2B3C";
        WriteFile(entry, bundle);
        const fs::path kzf = made / (name + ".kzf");
        EXPECT_EQ(RunShell("zip -q -j " + ShellQuote(kzf.string()) + " " + ShellQuote(entry.string())).status,
                  0);
        fs::remove(entry);
        return kzf.string();
    };
    // The bomb: the header and the record of a project file of 64 MiB of
    // zeros, straight from a pipe into zip.
    const std::string name = ".\\B.kpf";
    WriteFile(made / "start", Bundle({}) + char(name.size()) + name + std::string("\0\0\0\x04", 4));
    const fs::path bomb = made / "Bomb.kzf";
    ASSERT_EQ(RunShell("{ cat " + ShellQuote((made / "start").string()) +
                       "; head -c 64M /dev/zero; } | zip -q -9 " + ShellQuote(bomb.string()) + " -")
                  .status,
              0);
    fs::remove(made / "start");
    std::string noise(9u << 20, '\0'); // a project file larger than any opens, that packs as data does
    std::uint32_t x = 1;
    for (char& c : noise)
        c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    WriteFile(made / "a.asm", "one");
    WriteFile(made / "b.asm", "two");
    ASSERT_EQ(RunShell("cd " + ShellQuote(made.string()) + " && zip -q Folder.kzf a.asm b.asm").status, 0);

    struct Case {
        const char* name;
        std::string kzf;
        unsigned message;
        std::string named; // what the message names
    } cases[] = {
        {"bomb", bomb, KIVPROJECT_MSG_TOO_LARGE, bomb},
        {"no project file", archive("NoProject", Bundle({{".\\B\\main.a51", "        END\r\n"}})),
         KIVPROJECT_MSG_NOT_A_PROJECT, made / "NoProject.kzf"},
        {"a folder zipped", made / "Folder.kzf", KIVPROJECT_MSG_NOT_A_PROJECT, made / "Folder.kzf"},
        {"project file too large", archive("Large", Bundle({{".\\B.kpf", noise}})),
         KIVPROJECT_MSG_PROJECT_TOO_LARGE, ".\\B.kpf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Take();
        ui.AnswerFiles({c.kzf});
        EXPECT_EQ(ctrl->InputProject(), 0);
        const std::string told = kiv::InsertArgument(KivProjectString(c.message), c.named);
        ASSERT_EQ(MessagesShown(), 1);
        EXPECT_EQ(ui.requests().back().text, told);
        EXPECT_TRUE(TreeWithContents(dest) == before);
    }

    // A project file that does not load: the open says so, and what was
    // unpacked goes again, deepest first, around the user's file.
    ui.Take();
    ui.AnswerFiles({archive("Damaged", Bundle({{".\\B.kpf", "[Project]\r\nFormat=1\r\n"},
                                               {".\\B\\main.a51", "        END\r\n"},
                                               {".\\B\\sub\\deep\\util.inc", "x"},
                                               {".\\B\\System\\B.bmf", "marks"}}))});
    EXPECT_EQ(ctrl->InputProject(), 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_OPEN_FAILED, dest / "B.kpf"), 1);
    EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateClosed);
    EXPECT_TRUE(TreeWithContents(dest) == before);

    // Nothing of the unpacking (the bundle "<archive>Temp", the archiver's
    // own temporary file) is left beside the archives.
    for (const auto& e : fs::directory_iterator(made)) {
        const std::string file = e.path().filename().string();
        EXPECT_TRUE(file.find("Temp") == std::string::npos && file.rfind(".tuckbox", 0) != 0) << file;
    }
}

} // namespace
} // namespace kiv::test
