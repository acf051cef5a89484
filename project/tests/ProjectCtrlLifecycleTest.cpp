// The project controller's life cycle: new, open, save, close and the
// project file, without a window.
#include <filesystem>

#include "platform/core/PrivateProfile.h"
#include "platform/testing/InterruptedWrite.h"
#include "platform/testing/PipeWatchdog.h"
#include "project/tests/ProjectCtrlRig.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

class ProjectLifecycle : public ProjectCtrlRig {
  protected:
    // A bookmark list for file with one bookmark, handed to the controller.
    void AddBookmark(const std::string& file, int line, const char* text) {
        // Nothing here deletes the two objects: marks goes to the controller's list and mark goes
        // to marks, so a test must not free them itself.
        auto* marks = new CBookMarkItems;
        marks->m_strFileName = file;
        auto* mark = new CBookMarkItem;
        mark->nLine = line;
        mark->SetText(text);
        marks->OrdAdd(mark);
        ctrl->GetBookMarkList()->Add(marks);
    }
};

TEST_F(ProjectLifecycle, NewProjectCreatesFoldersFileAndActiveKnownEntry) {
    const std::string a = Source("main.a51", "END\n");
    const std::string file = NewProject("demo", {a});
    EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateOpen);
    EXPECT_EQ(g.pSystemState->nProjectOpen, 1);
    // The folders lie in one named after the project file and beside it: demo.kpf gives
    // demo/Debug, demo/System and demo/Output.
    for (const char* sub : {"Debug", "System", "Output"})
        EXPECT_TRUE(fs::is_directory(tmp / ("demo/" + std::string(sub)))) << sub;
    EXPECT_EQ(PrivateProfile::Parse(ReadFile(file)).Get("Project", "Alias").value_or("?"), "demo alias");
    // The first entry takes its name from the project file without the extension, not from the
    // alias, which is "demo alias" here.
    EXPECT_EQ(ctrl->GetKivGroup()->GetItem(0)->szPath, std::string("demo"));
    // The wizard's pending addition was taken over.
    EXPECT_EQ(ctrl->GetKivGroup()->GetItem(a.c_str(), KIV_GROUP_SOURCE)->nCode, KIV_FILE_SOURCE);
    EXPECT_EQ(manager->GetActiveProjectFile(), file);
    EXPECT_EQ(std::string(g.pWorkPath->szDialogDir[2]), tmp / "demo");
}

TEST_F(ProjectLifecycle, TheWorkFolderIsMadeWhenTheOpenDialogFirstNeedsIt) {
    const std::string work = JoinPath(HomeDir(), "WORKDIR");
    // The folder must be gone first, or finding it at the end would prove nothing.
    fs::remove_all(work);
    std::snprintf(g.pWorkPath->szWorkDir, sizeof g.pWorkPath->szWorkDir, "%s", work.c_str());
    EXPECT_EQ(ctrl->OpenProject(), 0); // cancelled
    ASSERT_FALSE(ui.requests().empty());
    EXPECT_EQ(ui.requests().back().file.initialFolder, work);
    EXPECT_TRUE(fs::is_directory(work));
    fs::remove_all(work);
}

TEST_F(ProjectLifecycle, CancelledWizardKeepsTheOpenProject) {
    const std::string file = NewProject("first");
    // The wizard changes path and format before it cancels. Both edits must be lost: if they were
    // taken over, the checks would find /nowhere/other.kpf, and format 1 in place of 0.
    host.wizard = [](CProjectCtrl& c) {
        SetProjectPathDefault(c.GetKivProject(), "/nowhere/other.kpf");
        SetProjectFormat(c.GetKivProject(), 1);
        return IDCANCEL;
    };
    EXPECT_EQ(ctrl->NewProject(), 0);
    EXPECT_EQ(ctrl->GetProjectFile(), file);
    EXPECT_EQ(ctrl->GetProjectFormat(), 0);
    EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateOpen);
}

TEST_F(ProjectLifecycle, SaveCloseReopenKeepsEverything) {
    const std::string a = Source("main.a51", "END\n");
    const std::string b = Source("util.a51", "END\n");
    const std::string h = Source("defs.inc", "");
    const std::string file = NewProject("trip", {a, b}, {h});
    SetProjectHeadPath(ctrl->GetKivProject(), "/usr/include/x");
    // The values hold characters that text formats use as separators: a line break and a comma
    // here, a semicolon and a comma in the bookmark, an equals sign in the watch row.
    SetProjectDepict(ctrl->GetKivProject(), "first line\nsecond, line", true);
    AddBookmark(a, 3, "mov a, #1 ; x, y");
    watchRows[1] = {"R0", "a=b"};
    // No save is called for after the changes above, so the header path, description, bookmark and
    // watch row reach the disk through this close.
    EXPECT_EQ(ctrl->CloseProject(), 1);
    EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateClosed);
    EXPECT_STREQ(ctrl->GetProjectPath(), "");
    EXPECT_GT(ctrl->GetKivGroup()->GetUsedCounts(), 5); // the entries stay until the next open
    EXPECT_EQ(ctrl->SaveProject(0), 0);
    EXPECT_EQ(ctrl->GetBookMarkList()->GetSize(), 0);
    // Emptied by hand so that the rows found after the reopen can only have come from the saved
    // project.
    watchRows[1].clear();

    ASSERT_EQ(ctrl->OpenProject(file), 1);
    ASSERT_EQ(ctrl->LoadProjectFileList(file.c_str()), 1);
    EXPECT_STREQ(ctrl->GetProjectAlias(), "trip alias");
    EXPECT_STREQ(ctrl->GetProjectHeadPath(), "/usr/include/x");
    EXPECT_STREQ(ctrl->GetProjectDepict(), "first line\nsecond, line");
    std::vector<std::string> sources;
    EXPECT_EQ(ctrl->GetAllSourceFiles(&sources), 2);
    EXPECT_EQ(sources, (std::vector<std::string>{a, b}));
    EXPECT_TRUE(ctrl->GetKivGroup()->IsFullInGroup(KIV_GROUP_HEADER, h.c_str()));
    ASSERT_EQ(ctrl->GetBookMarkList()->GetSize(), 1);
    EXPECT_STREQ(ctrl->GetBookMarkList()->GetAt(0)->GetAt(0)->szText, "mov a, #1 ; x, y");
    EXPECT_EQ(g.pPaneTable->pBookMarkList, ctrl->GetBookMarkList());
    EXPECT_EQ(watchRows[1], (std::vector<std::string>{"R0", "a=b"}));
    EXPECT_EQ(MessagesShown(), 0);
}

TEST_F(ProjectLifecycle, ReopenOfTheProjectJustClosedWorks) {
    const std::string file = NewProject("again");
    ctrl->CloseProject();
    // Opening the project that is already open returns 0, so after a close the same path must
    // count as new again.
    EXPECT_EQ(ctrl->OpenProject(file), 1);
    EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateOpen);
}

TEST_F(ProjectLifecycle, RefusedOpensLeaveTheOpenProjectAndSay52002) {
    const std::string file = NewProject("keep");
    // Format 1 is refused. The alias "other" would show up in the checks below if this file had
    // been partly taken over before the refusal.
    const std::string ubrof = tmp / "ubrof.kpf";
    WriteFile(ubrof, "[Project]\r\nFormat=1\r\nAlias=\"other\"\r\n");
    const std::string uv3 = Source("x.uv3", "anything");
    const std::string missing = tmp / "gone.kpf";
    // These are the first 34 bytes of the old header, which has 36 with its closing 0x1A and zero
    // byte, so the file is too short to be recognised.
    const std::string shortOld = Source("old.prj", std::string("Kivora project file version 1.00\r\n", 34));
    // Refused before it is read: a project file of this size is no project.
    const std::string huge = Source("huge.kpf", "[Project]\r\nFormat=0\r\n");
    // Growing the file to one byte above the limit leaves its opening text that of a project, so
    // it is the size that is put to the test.
    fs::resize_file(huge, CProjectCtrl::kMaxProjectFileSize + 1);
    for (const std::string& path : {ubrof, uv3, missing, shortOld, huge}) {
        EXPECT_EQ(ctrl->OpenProject(path), 0) << path;
        EXPECT_EQ(Shown(KIVPRJ_MSG_OPEN_FAILED, path), 1) << path;
        EXPECT_EQ(ctrl->GetProjectFile(), file);
        EXPECT_STREQ(ctrl->GetProjectAlias(), "keep alias");
        EXPECT_EQ(ctrl->GetProjectFormat(), 0);
        EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateOpen);
    }
    // The open project itself: nothing at all, also in another case.
    const int before = MessagesShown();
    // Case is ignored when the path is compared: KEEP.kpf counts as the open keep.kpf, so the call
    // returns 0 without the message that the refusals above show.
    EXPECT_EQ(ctrl->OpenProject(tmp / "KEEP.kpf"), 0);
    EXPECT_EQ(MessagesShown(), before);
}

// A named pipe given as the project file (or an old project's) is refused
// before anything reads it: reading would wait for a writer for ever.
TEST_F(ProjectLifecycle, ANamedPipeIsRefusedWithoutWaiting) {
    const std::string file = NewProject("keep");
    for (const char* name : {"pipe.kpf", "pipe.prj", "pipe.uv2"}) {
        const std::string pipe = tmp / name;
        ASSERT_TRUE(kiv::test::MakePipe(pipe));
        // Set up before the open, so that a read that blocks on the pipe ends in a failed check
        // below and not in a hung test.
        kiv::test::PipeWatchdog dog(pipe);
        EXPECT_EQ(ctrl->OpenProject(pipe), 0) << name;
        EXPECT_FALSE(dog.Released()) << name << ": waited for a writer";
        EXPECT_EQ(Shown(KIVPRJ_MSG_OPEN_FAILED, pipe), 1) << name;
        EXPECT_EQ(ctrl->GetProjectFile(), file);
    }
}

// Temporaries that interrupted saves left beside the project's files go
// when the project is opened; look-alikes, young ones and another file's stay.
TEST_F(ProjectLifecycle, OpeningRemovesStaleTemporariesOfTheProjectsFilesOnly) {
    const std::string a = Source("main.a51", "END\n");
    const std::string file = NewProject("tidy", {a});
    ctrl->CloseProject();
    const std::string system = tmp / "tidy/System";
    struct Left {
        std::string path;
        bool stale, removed;
    };
    // A temporary's name is a dot, the file's name, a dot and six characters. So .main.a51.a1B2c
    // with five and .main.a51.bak with three stay although they are old, and .other.a51.a1B2c3
    // stays because other.a51 is not in the project.
    const std::vector<Left> left = {
        {tmp / ".tidy.kpf.a1B2c3", true, true},     {tmp / ".main.a51.Zz9Yy8", true, true},
        {system + "/.tidy.bmf.q1w2e3", true, true}, // a side file not saved yet
        {tmp / ".main.a51.Young1", false, false},   {tmp / ".other.a51.a1B2c3", true, false},
        {tmp / ".main.a51.a1B2c", true, false},     {tmp / ".main.a51.bak", true, false},
    };
    for (const Left& l : left) {
        WriteFile(l.path, "half");
        if (!l.stale) continue;
        // A file written just now is too young to be removed, as it could belong to a save still
        // running; one dated five minutes back is old enough.
        const auto old = fs::last_write_time(l.path) - std::chrono::minutes(5);
        fs::last_write_time(l.path, old);
    }
    ASSERT_EQ(ctrl->OpenProject(file), 1);
    for (const Left& l : left)
        EXPECT_EQ(fs::exists(l.path), !l.removed) << l.path;
}

TEST_F(ProjectLifecycle, FailedOpenKeepsTheOpenProjectsToolSettings) {
    NewProject("tools");
    // Set in memory and not saved, so it would be lost if the failed open reset the settings or
    // read them again from disk.
    ctrl->GetKeilProjectItem()->GetOutPutCtrl()->OutPutAfterExe = "kept command";
    // A project whose folder cannot be made: a plain file stands in its place.
    const std::string blocked = tmp / "blocked.kpf";
    // The project file itself is readable, so the open gets as far as the folder named blocked and
    // fails there, on the plain file of that name.
    WriteFile(blocked, "[Project]\r\nFormat=0\r\n");
    WriteFile(tmp / "blocked", "");
    EXPECT_EQ(ctrl->OpenProject(blocked), 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_OPEN_FAILED, blocked), 1);
    EXPECT_EQ(ctrl->GetKeilProjectItem()->GetOutPutCtrl()->OutPutAfterExe, "kept command");
    EXPECT_STREQ(ctrl->GetProjectAlias(), "tools alias");
}

TEST_F(ProjectLifecycle, ProjectFileWithoutProjectSectionOpensWithEmptyAlias) {
    const std::string file = tmp / "bare.kpf";
    // A file with nothing but a comment line counts as a project with defaults: empty texts and
    // format 0, which is accepted where format 1 is refused.
    WriteFile(file, "; nothing here\r\n");
    ASSERT_EQ(ctrl->OpenProject(file), 1);
    EXPECT_STREQ(ctrl->GetProjectAlias(), "");
    EXPECT_STREQ(ctrl->GetProjectHeadPath(), "");
    EXPECT_EQ(ctrl->GetProjectFormat(), 0);
}

TEST_F(ProjectLifecycle, DamagedProjectFilesOpenOrFailCleanly) {
    const std::string junk = tmp / "junk.kpf";
    std::string bytes;
    // 131 is odd, so each run of 256 steps yields every byte value once, zero bytes, line ends and
    // brackets included. The bytes start 7, 138, 13 and are the same in every test run.
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>((i * 131 + 7) & 0xFF);
    WriteFile(junk, "[Project]\r\nFormat=0\r\nAlias=\"" + std::string(600, 'x') + "\"\r\n[Source/" + bytes);
    ctrl->OpenProject(junk); // either outcome, but no crash and a sane state
    EXPECT_NE(ctrl->GetProjectState(), CProjectCtrl::kStateBusy);
    // The file holds an alias of 600 characters; whether the open succeeds or not, no more than
    // 255 may come through.
    EXPECT_LT(std::strlen(ctrl->GetProjectAlias()), 256u);
}

TEST_F(ProjectLifecycle, FailedSaveKeepsThePreviousProjectFile) {
    const std::string file = NewProject("safe");
    const std::string before = ReadFile(file);
    // A line break cannot be stored in an INI value: the write is refused.
    SetProjectAlias(ctrl->GetKivProject(), "two\nlines");
    EXPECT_EQ(ctrl->SaveProject(0), 0);
    EXPECT_EQ(ReadFile(file), before);
    // The refusal must not stick: once the alias can be stored, the same call succeeds.
    SetProjectAlias(ctrl->GetKivProject(), "fine");
    EXPECT_EQ(ctrl->SaveProject(0), 1);
    EXPECT_EQ(PrivateProfile::Parse(ReadFile(file)).Get("Project", "Alias").value_or("?"), "fine");
}

// A full disk or a kill at any moment of a save leaves the project file and
// every side file whole: the old one or the new one.
TEST_F(ProjectLifecycle, InterruptedSaveLeavesEveryFileAsItWasOrComplete) {
    const std::string a = Source("main.a51", "END\n");
    const std::string file = NewProject("whole", {a, Source("util.a51", "END\n")}, {Source("defs.inc")});
    SetProjectDepict(ctrl->GetKivProject(), "old words", true);
    watchRows[0] = {"R0"};
    // This save gives the files the old version that an interrupted save has to leave whole.
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    ASSERT_GT(ReadFile(file).size(), 1000u);

    SetProjectAlias(ctrl->GetKivProject(), "renamed");
    SetProjectDepict(ctrl->GetKivProject(), "new words, longer than before", true);
    ctrl->GetKeilProjectItem()->GetOutPutCtrl()->OutPutAfterExe = "after build";
    AddBookmark(a, 1, "END");
    watchRows[0] = {"R0", "R1"};
    const std::string system = tmp / "whole/System/whole";
    ExpectWholeOrUntouched(
        {file, system + ".txt", system + ".ofl", system + ".bmf", system + ".bpf", system + ".wf"},
        [&] { return ctrl->SaveProject(0) == 1; });
}

TEST_F(ProjectLifecycle, ClearedDescriptionIsClearedOnDisk) {
    const std::string file = NewProject("words");
    SetProjectDepict(ctrl->GetKivProject(), "some text", true);
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    const std::string txt = tmp / "words/System/words.txt";
    EXPECT_EQ(ReadFile(txt), "some text");
    // An empty text has to take effect on disk too; if the save skipped it, the old words.txt
    // would bring "some text" back at the reopen.
    SetProjectDepict(ctrl->GetKivProject(), "", true);
    ASSERT_EQ(ctrl->SaveProject(0), 1);
    ctrl->CloseProject();
    ASSERT_EQ(ctrl->OpenProject(file), 1);
    EXPECT_STREQ(ctrl->GetProjectDepict(), "");
}

TEST_F(ProjectLifecycle, CloseWithoutProjectStillEmptiesEverything) {
    g.pDebugState->bSourceDebug = 1;
    EXPECT_EQ(ctrl->CloseProject(), 1);
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(g.pDebugState->bSourceDebug, 0);
    // SetUp removed the log, so finding it would mean that a close without a project had written
    // one.
    EXPECT_FALSE(FindStoredFile("Projects.log"));
}

TEST_F(ProjectLifecycle, OldProjectHeadersAreRecognisedOverTheirFullLength) {
    // The length is given because a string built from the bare literal would end at the zero byte.
    // The header is 34 characters of text, 0x1A and a zero, 36 in all; the 40 here add "rest",
    // which must not matter.
    const std::string v1 = Source("a.prj", std::string("Kivora project file version 1.00\r\n\x1a\0rest", 40));
    const std::string v2 = Source("b.prj", std::string("Kivora project file version 2.00\r\n\x1a\0", 36));
    // As long as the one above, but with x where the zero byte belongs, so a check that stopped
    // one byte early would accept it.
    const std::string noZero = Source("c.prj", std::string("Kivora project file version 2.00\r\n\x1ax", 36));
    EXPECT_EQ(CProjectCtrl::IsOldProjectFile(v1.c_str()), 1);
    EXPECT_EQ(CProjectCtrl::IsOldProjectFile(v2.c_str()), 1);
    EXPECT_EQ(CProjectCtrl::IsOldProjectFile(noZero.c_str()), 0);
    // These answers come from the name alone, with the case of the extension ignored; no file is
    // made at these paths.
    EXPECT_EQ(CProjectCtrl::IsKeilProjectFile("/x/P.UV2"), 1);
    EXPECT_EQ(CProjectCtrl::IsKeilProjectFile("/x/p.uv3"), 0);
    EXPECT_EQ(CProjectCtrl::IsProjectFile("/x/p.KPF"), 1);
}

TEST_F(ProjectLifecycle, AnOperationIsRefusedWhileAnotherRuns) {
    // A project is opened first, so that the refused save below cannot be put down to having none.
    NewProject("busy");
    // A save from inside a running operation is nested; a fresh one is refused.
    host.wizard = [this](CProjectCtrl& c) {
        EXPECT_EQ(c.GetProjectState(), CProjectCtrl::kStateBusy);
        EXPECT_EQ(c.SaveProject(0), 0);
        EXPECT_EQ(c.OpenProject(tmp / "busy.kpf"), 0);
        return IDCANCEL;
    };
    // The cancelled wizard ends the busy state and brings back the one before it, which was open.
    EXPECT_EQ(ctrl->NewProject(), 0);
    EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateOpen);
}

} // namespace
} // namespace kiv::test
