// The known-projects list and "Projects.log", alone and through the
// controller's open.
#include "platform/core/PrivateProfile.h"
#include "platform/testing/InterruptedWrite.h"
#include "project/tests/ProjectCtrlRig.h"

namespace kiv::test {
namespace {

// These tests change the known-projects list through the manager or the controller, then check it
// in memory, in the raw text of the log, or through a second CManagerCtrl, which loads the log
// when constructed. List positions run from 1, and an active index of 0 means that no project is
// active. View_Scaffold_SortModel decides whether activating a project moves it to the top (0) or
// leaves it in place (1), so tests that depend on positions set it first.
class KnownList : public ProjectCtrlRig {
  protected:
    std::string Log() { return JoinPath(UserStoreDir(), "Projects.log"); }
    PrivateProfile LogFile() { return PrivateProfile::Parse(ReadFile(Log())); }
    std::vector<std::string> Order() {
        std::vector<std::string> out;
        for (int i = 1; i <= manager->GetProjectCounts(); ++i)
            out.push_back(FileTitleOf(manager->GetItem(i)->szPath));
        return out;
    }
    static std::string FileTitleOf(const std::string& p) {
        const std::string n = FileNameOf(p);
        // Only the last extension is cut; a name without a dot stays whole, because substr accepts
        // npos as a length.
        return n.substr(0, n.rfind('.'));
    }
    void Three() {
        for (const char* name : {"one", "two", "three"})
            manager->AppendItem((tmp / name).append(".kpf").c_str(), name);
    }
};

TEST_F(KnownList, MostRecentlyUsedOrderMovesTheActiveProjectToTheTop) {
    g.pWindowOption->View_Scaffold_SortModel = 0;
    Three();
    // The third project becomes the first and the others keep their relative order, so the stored
    // active index is 1, not 3.
    ASSERT_EQ(manager->SetActive(3), 1);
    manager->SaveData();
    EXPECT_EQ(Order(), (std::vector<std::string>{"three", "one", "two"}));
    // Section and key must be spelled exactly as they are in the log, or the lookup finds nothing.
    EXPECT_EQ(LogFile().Get("AcitveProject", "AcitveProject").value_or("?"), "1");
    EXPECT_EQ(LogFile().Keys("Projects").front(), tmp / "three.kpf");
    EXPECT_EQ(LogFile().Get("Projects", tmp / "three.kpf").value_or("?"), "three");
}

TEST_F(KnownList, InterruptedWriteLeavesTheListWhole) {
    Three();
    // A complete log must exist before the interrupted save, so that "untouched" has a content to
    // compare with.
    ASSERT_TRUE(manager->SaveData());
    manager->AppendItem((tmp / "four").append(".kpf").c_str(), "four");
    manager->SetActive(2);
    ExpectWholeOrUntouched({Log()}, [&] { return manager->SaveData(); });
}

TEST_F(KnownList, FixedOrderKeepsPlacesAndStoresTheIndex) {
    g.pWindowOption->View_Scaffold_SortModel = 1;
    Three();
    ASSERT_EQ(manager->SetActive(3), 1);
    manager->SaveData();
    EXPECT_EQ(Order(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(LogFile().Get("AcitveProject", "AcitveProject").value_or("?"), "3");
    // A fresh list reads the same back.
    CManagerCtrl again;
    EXPECT_EQ(again.GetProjectCounts(), 3);
    EXPECT_EQ(again.GetActiveProjectFile(), tmp / "three.kpf");
    EXPECT_EQ(std::string(again.GetItem(2)->szHeadPath), "two");
    // The debug folder lies in a folder named after the project, beside the project file.
    EXPECT_STREQ(again.GetProjectDebugDir(), (tmp / "three/Debug").c_str());
}

TEST_F(KnownList, RemovingKeepsTheActiveIndexOnTheSameProject) {
    g.pWindowOption->View_Scaffold_SortModel = 1;
    Three();
    manager->SetActive(3);
    // Removing the first entry moves "three" from 3 to 2, and the active index has to move with
    // it.
    manager->RemoveItem(1);
    EXPECT_EQ(manager->GetActiveProjectFile(), tmp / "three.kpf");
    manager->RemoveItem((tmp / "three.kpf").c_str());
    EXPECT_EQ(manager->GetActiveIndex(), 0);
    EXPECT_EQ(manager->GetActiveProjectFile(), ManagerRootText());
    // No SaveData is called here, so RemoveItem itself must have written the log.
    EXPECT_EQ(LogFile().Get("AcitveProject", "AcitveProject").value_or("?"), "0");
}

TEST_F(KnownList, FullListRefusesWith52048AndActivatesNothing) {
    g.pWindowOption->View_Scaffold_SortModel = 1;
    // 127 entries fill the list. p0 takes position 1, so p9 is at position 10, which is what
    // updating it returns below, although its folder has changed.
    for (int i = 0; i < 127; ++i)
        ASSERT_GT(manager->AppendItem((tmp / ("p" + std::to_string(i) + ".kpf")).c_str(), ""), 0);
    manager->SetActive(5);
    EXPECT_EQ(manager->AppendItem((tmp / "extra.kpf").c_str(), ""), -1);
    EXPECT_EQ(Shown(KIVPRJ_MSG_LIST_FULL, ""), 1);
    // Updating a listed project still works when the list is full.
    EXPECT_EQ(manager->AppendItem((tmp / "other/p9.kpf").c_str(), "moved"), 10);

    const std::string file = NewProject("extra2");
    EXPECT_EQ(ctrl->GetProjectFile(), file); // the project opens
    EXPECT_EQ(manager->GetActiveIndex(), 5); // but nothing else becomes active
    EXPECT_EQ(manager->IsInManager(file.c_str()), -1);
}

TEST_F(KnownList, SameNameInAnotherFolderAsks52004) {
    const std::string listed = NewProject("twin");
    ctrl->CloseProject();
    std::filesystem::create_directories(tmp / "elsewhere");
    const std::string other = tmp / "elsewhere/twin.kpf";
    WriteFile(other, "[Project]\r\nAlias=\"second\"\r\n");

    ui.AnswerMessage(IDCANCEL);
    // Cancel must leave both the open and the list as they were: the name still leads to the first
    // folder.
    EXPECT_EQ(ctrl->OpenProject(other), 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_REPLACE_KNOWN, other), 1);
    EXPECT_EQ(manager->GetProjectFile("twin"), listed);

    ui.AnswerMessage(IDOK);
    EXPECT_EQ(ctrl->OpenProject(other), 1);
    // OK replaces the entry instead of adding one, so the count stays 1. The lookup by name
    // ignores case.
    EXPECT_EQ(manager->GetProjectCounts(), 1);
    EXPECT_EQ(manager->GetProjectFile("TWIN"), other);
    EXPECT_EQ(std::string(manager->GetActiveItem()->szHeadPath), "second");

    // New projects: the same check, OK goes on.
    ui.AnswerMessage(IDCANCEL);
    // The list now holds the other folder's twin, so the first path is the one that clashes. The
    // fresh name clashes with nothing and needs no answer.
    EXPECT_EQ(manager->CheckNewProject(listed.c_str()), 0);
    EXPECT_EQ(manager->CheckNewProject((tmp / "fresh.kpf").c_str()), 1);
}

TEST_F(KnownList, AListLeftInTheProgramFolderIsReadUntilTheUserSavesTheirOwn) {
    const std::string shared = JoinPath(ProgramDir(), "Projects.log");
    const std::string old = "[Projects]\r\n/old/a.kpf=\"A\"\r\n/old/b.kpf=\"B\"\r\n"
                            "[AcitveProject]\r\nAcitveProject=2\r\n";
    WriteFile(shared, old);
    // The manager existed before this file was written, so it has to load again to see it.
    manager->LoadData();
    ASSERT_EQ(manager->GetProjectCounts(), 2);
    EXPECT_EQ(manager->GetActiveProjectFile(), "/old/b.kpf");

    g.pWindowOption->View_Scaffold_SortModel = 1;
    manager->AppendItem((tmp / "new.kpf").c_str(), "new");
    ASSERT_TRUE(manager->SaveData());
    EXPECT_EQ(ReadFile(shared), old) << "the program folder's list is never written";
    EXPECT_EQ(LogFile().Keys("Projects"),
              (std::vector<std::string>{"/old/a.kpf", "/old/b.kpf", tmp / "new.kpf"}));
    CManagerCtrl again;
    EXPECT_EQ(again.GetProjectCounts(), 3) << "the user's list is read first";
    // The program folder outlives this test, and a list left there would be read by later ones.
    std::remove(shared.c_str());
}

TEST_F(KnownList, MissingOrDamagedLogGivesASaneList) {
    EXPECT_EQ(manager->GetProjectCounts(), 0);
    EXPECT_EQ(manager->GetActiveProjectFile(), ManagerRootText());
    std::string junk =
        "[Projects]\r\n" + std::string(300, 'k') + "=\"too long\"\r\n/ok/a.kpf=\"A\"\r\n\x01\xff\xfe=\r\n";
    for (int i = 0; i < 200; ++i)
        junk += "/p/" + std::to_string(i) + ".kpf=\"\"\r\n";
    junk += "[AcitveProject]\r\nAcitveProject=500\r\n";
    WriteFile(Log(), junk);
    CManagerCtrl loaded;
    EXPECT_EQ(loaded.GetProjectCounts(), 127);
    // The stored index 500 lies beyond the 127 loaded entries and falls back to 0. The
    // 300-character path is dropped rather than cut, so /ok/a.kpf comes first.
    EXPECT_EQ(loaded.GetActiveIndex(), 0); // out of range
    EXPECT_EQ(std::string(loaded.GetItem(1)->szPath), "/ok/a.kpf");
}

} // namespace
} // namespace kiv::test
