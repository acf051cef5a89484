// The project's files and groups, the compile checks and the conversion of
// other project formats.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/core/PrivateProfile.h"
#include "project/tests/ProjectCtrlRig.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

class ProjectFiles : public ProjectCtrlRig {
  protected:
    // The source has to be written before NewProject, which receives its path as the new project's
    // first file. That entry is what the name clashes in the tests run into.
    void SetUp() override {
        ProjectCtrlRig::SetUp();
        fs::create_directories(tmp / "src");
        fs::create_directories(tmp / "lib");
        main = Source("src/main.a51", "END\n");
        file = NewProject("files", {main});
    }
    // Tells acceptance from the entry count alone: true when the count rose by exactly one after
    // the refresh, so a refused file gives false. What AddFiles returns is not looked at.
    bool Add(unsigned char code, const std::string& path) {
        std::vector<std::string> one{path};
        const int before = static_cast<int>(ctrl->GetKivGroup()->GetUsedCounts());
        ctrl->AddFiles(code, &one, true);
        ctrl->RefreshProjectFiles();
        return ctrl->GetKivGroup()->GetUsedCounts() == before + 1;
    }
    std::string main, file;
};

// The cases run in order against one project and depend on each other: defs.h is taken in the
// third, so the fourth is refused. MAIN.LIB clashes with main.a51, so names are compared without
// case and extension, while main.h passes because headers may share a source's name.
TEST_F(ProjectFiles, WhichFilesAGroupTakes) {
    const std::string lib = Source("lib/MAIN.LIB");
    const std::string header = Source("src/defs.h");
    const std::string sameNameHeader = Source("src/main.h");
    struct Case {
        unsigned char code;
        std::string path;
        bool taken;
    } cases[] = {
        {0xA3, lib, false},                // a library named like a source
        {0xA1, tmp / "lib/main.c", false}, // a source named like a source
        {0xA2, header, true},
        {0xA2, header, false},        // the same header twice
        {0xA2, sameNameHeader, true}, // a header named like a source
        {0xA4, header, true},         // output group: by full path only
    };
    for (const Case& c : cases) {
        // Drops the messages of the case before. defs.h comes up three times, and without this its
        // refusal in the fourth case would still be counted in the sixth, which expects none.
        ui.Take();
        EXPECT_EQ(Add(c.code, c.path), c.taken) << c.path;
        EXPECT_EQ(Shown(KIVPRJ_MSG_FILE_IN_PROJECT, c.path), c.taken ? 0 : 1) << c.path;
    }
    // The folder of the last addition is remembered for the next dialog.
    EXPECT_EQ(std::string(g.pWorkPath->szDialogDir[0]), tmp / "src");
}

TEST_F(ProjectFiles, ForeignFileIsAddedButExcludedFromBuilds) {
    const std::string text = Source("src/readme.txt");
    ASSERT_TRUE(Add(0xA1, text));
    EXPECT_EQ(ctrl->GetKivGroup()->GetItem(text.c_str(), KIV_GROUP_SOURCE)->bExcludeBuild, 1);
}

// Files imported together are all copied in, a text file among them too;
// none is left pointing outside the project.
TEST_F(ProjectFiles, ImportingATextFileWithSourcesCopiesThemAll) {
    const std::vector<std::string> files{Source("lib/notes.txt", "notes"), Source("lib/util.asm", "END\n")};
    ctrl->AddFiles(0xC1, &files, true);
    EXPECT_EQ(ctrl->RefreshProjectFiles(), 0) << "a text file takes no tool options";
    const std::string folder = ctrl->GetKeilProjectItem()->GetProjectPath();
    for (const char* name : {"notes.txt", "util.asm"}) {
        // Normalised so that a doubled separator or a dot part in the project path does not give
        // the lookup a different spelling from the entry's.
        const std::string copy = (fs::path(folder) / name).lexically_normal().string();
        const KivItem* e = ctrl->GetKivGroup()->GetItem(copy.c_str(), KIV_GROUP_SOURCE);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->nCode, KIV_FILE_SOURCE) << name;
        EXPECT_TRUE(fs::exists(copy)) << name;
    }
}

// The low half of the attribute is 1 for main.a51 and 2 for util.c, the same 2 that
// GetLanguageInProject returns for it. The high half is 2 for main.a51 and 1 for util.c, which is
// excluded from builds here.
TEST_F(ProjectFiles, EditorAttributesOfAFile) {
    const std::string c = Source("src/util.c");
    ASSERT_TRUE(Add(0xA1, c));
    ctrl->GetKivGroup()->GetItem(c.c_str(), KIV_GROUP_SOURCE)->bExcludeBuild = 1;
    long attr = 0;
    ctrl->GetEdirFileAttr(main.c_str(), &attr);
    EXPECT_EQ(attr, 0x20001);
    ctrl->GetEdirFileAttr(c.c_str(), &attr);
    EXPECT_EQ(attr, 0x10002);
    // attr still holds 0x10002 from the call before, so -1 shows that an unknown file's result is
    // written and not just left alone.
    ctrl->GetEdirFileAttr((tmp / "src/none.a51").c_str(), &attr);
    EXPECT_EQ(attr, -1);
    int group = 0;
    EXPECT_EQ(ctrl->IsFileInProject(c.c_str(), group), 1);
    EXPECT_EQ(group, KIV_GROUP_SOURCE);
    EXPECT_EQ(ctrl->GetLanguageInProject(c.c_str()), 2);
    // The name ends in .c, yet the answer is -1: it depends on the file being in the group, not on
    // its extension.
    EXPECT_EQ(ctrl->GetLanguageInSourceGroup("/nowhere.c"), -1);
}

TEST_F(ProjectFiles, IncludedHeadersAreFoundOnlyOnTrueIncludeLines) {
    Source("src/DEFS.H");
    Source("src/REG.INC");
    Source("src/NOTE.H");
    Source("src/ABSENT_NOT.H");
    // Only the first line counts: blanks may stand before the #, but a comment mark or another
    // character may not. NOTE.H exists on disk, so it would show up in the list if the second or
    // third line were accepted.
    const std::string c = Source("src/prog.c", " \t#include <defs.h>\n"
                                               "// #include \"note.h\"\n"
                                               "x#include \"note.h\"\n"
                                               "#include \"missing.h\"\n"
                                               "#include \"unterminated.h\n");
    // reg.inc is named twice, in both spellings of the directive, and must give one entry. The
    // last line names a folder that exists as Sub, which must not be taken for a header.
    Source("src/boot.a51", "$include (reg.inc)\n$INCLUDE (reg.inc)\n$include (sub/lower.inc)\n"
                           "$include (sub)\n");
    // Names are read in upper case; files named in lower case are found too.
    Source("src/Sub/lower.inc");
    ASSERT_TRUE(Add(0xA1, c));
    ASSERT_TRUE(Add(0xA1, tmp / "src/boot.a51"));
    ctrl->AutoSearchHeadFile();
    std::vector<std::string> headers;
    CKivGroup* group = ctrl->GetKivGroup();
    for (int k = 0; k < group->GetItemChildCount(KIV_GROUP_HEADER); ++k)
        headers.emplace_back(group->GetItem(KIV_GROUP_HEADER, k)->szPath);
    // The order follows the sources as they were added, prog.c before boot.a51. The paths carry
    // the spelling found on disk, so sub/lower.inc is listed as Sub/lower.inc.
    EXPECT_EQ(headers,
              (std::vector<std::string>{tmp / "src/DEFS.H", tmp / "src/REG.INC", tmp / "src/Sub/lower.inc"}));
    EXPECT_EQ(group->GetItem((tmp / "src/DEFS.H").c_str(), KIV_GROUP_HEADER)->nFileType, 2);
    // Missing, repeated and malformed includes are passed over without a message, unlike a second
    // addition by hand.
    EXPECT_EQ(MessagesShown(), 0);
}

// The refused move leaves the list as it was, so the index in from can be used again for the
// second move. After the move that succeeds, the file is looked up by path instead.
TEST_F(ProjectFiles, DragOntoTheOutputGroupDoesNothing) {
    const std::string h = Source("src/x.h");
    ASSERT_TRUE(Add(0xA2, h));
    CKivGroup* group = ctrl->GetKivGroup();
    const int from = group->GetItemIndex(h.c_str());
    EXPECT_EQ(ctrl->ExchangeFileIgnoreGroup(from, group->GetItemIndex(KIV_GROUP_OUTPUT)), 0);
    EXPECT_EQ(group->GetItem(from)->nCode, KIV_FILE_HEADER);
    // Onto the library group it moves and becomes a library entry.
    ASSERT_EQ(ctrl->ExchangeFileIgnoreGroup(from, group->GetItemIndex(KIV_GROUP_LIBRARY)), 1);
    EXPECT_TRUE(group->IsFullInGroup(KIV_GROUP_LIBRARY, h.c_str()));
}

// Three refusals, each returning 0: a project file that is not a source, a file outside the
// project whose addition is cancelled, and one whose addition is agreed to but fails.
TEST_F(ProjectFiles, CompileChecksTheFileFirst) {
    const std::string h = Source("src/defs.inc");
    ASSERT_TRUE(Add(0xA2, h));
    EXPECT_EQ(ctrl->Translate(h.c_str(), 0), 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_NOT_SOURCE, h), 1);

    const std::string stray = Source("lib/stray.a51", "END\n");
    const int used = static_cast<int>(ctrl->GetKivGroup()->GetUsedCounts());
    ui.AnswerMessage(IDCANCEL);
    EXPECT_EQ(ctrl->Translate(stray.c_str(), 0), 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_NOT_IN_PROJECT, stray), 1);
    EXPECT_EQ(ctrl->GetKivGroup()->GetUsedCounts(), used);

    // OK, but the project refuses the file (same name as a source): the file
    // is neither added nor compiled.
    const std::string clash = Source("lib/main.a51", "END\n");
    // The answer only permits the addition. The usual rule on names still applies, and
    // lib/main.a51 clashes with src/main.a51, so the message is the one a refused addition gives.
    ui.AnswerMessage(IDOK);
    EXPECT_EQ(ctrl->Translate(clash.c_str(), 0), 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_FILE_IN_PROJECT, clash), 1);
    EXPECT_FALSE(ctrl->IsFileInProject(clash.c_str()));
    EXPECT_EQ(ctrl->GetProjectState(), CProjectCtrl::kStateOpen);
}

// Breakpoints go with either file, but bookmarks only with the one that is not open in an editor:
// main.a51 loses its bookmark and other.a51 keeps it.
TEST_F(ProjectFiles, RemovedSourceTakesItsBreakpointsAlong) {
    const std::string other = Source("src/other.a51", "END\n");
    ASSERT_TRUE(Add(0xA1, other));
    for (const std::string& path : {main, other}) {
        auto* bp = new CBreakPointItems;
        bp->m_strFileName = path;
        ctrl->GetBreakPointList()->Add(bp);
        auto* bm = new CBookMarkItems;
        bm->m_strFileName = path;
        ctrl->GetBookMarkList()->Add(bm);
    }
    // other.a51 is open in an editor.
    g.pOpenFileList->nCount = 1;
    KivCopyText(g.pOpenFileList->Items[0].szPath, other);
    CKivGroup* group = ctrl->GetKivGroup();
    ASSERT_EQ(ctrl->RemoveFile(group->GetItemIndex(main.c_str())), 1);
    // The index is looked up again after the first removal, since positions taken earlier may have
    // shifted.
    ASSERT_EQ(ctrl->RemoveFile(group->GetItemIndex(other.c_str())), 1);
    ASSERT_EQ(ctrl->RefreshProjectFilesChanged(), 1);
    EXPECT_EQ(ctrl->GetBreakPointList()->GetSize(), 0);
    ASSERT_EQ(ctrl->GetBookMarkList()->GetSize(), 1);
    EXPECT_EQ(ctrl->GetBookMarkList()->GetAt(0)->m_strFileName, other);
    // The open file's entry stays in the list but is marked as no longer belonging to the project.
    EXPECT_EQ(g.pOpenFileList->Items[0].bInProject, 0);
}

TEST_F(ProjectFiles, NewFileWithoutTheWizardLibrarySays52060) {
    EXPECT_EQ(ctrl->NewFile(KIV_GROUP_SOURCE), 0);
    // The message gives the library's .dll name, although the file the wizard tests stage is
    // Scaffold.so.
    EXPECT_EQ(Shown(KIVPRJ_MSG_LIBRARY_MISSING, "Scaffold.dll"), 1);
}

// Each of the four queries tries the library and reports it missing once, hence the count of 4.
// Their failure values differ: 0, a null pointer, or -1 for the module count, where 0 could pass
// for a real answer.
TEST_F(ProjectFiles, SymparseQueriesWithoutTheLibrarySay52060) {
    unsigned long line = 0;
    unsigned char bank = 0;
    unsigned long address = 0;
    char name[256] = {};
    EXPECT_EQ(ctrl->GetSrcFile(0, 0, name, line), 0);
    EXPECT_EQ(ctrl->GetSrcAddr(main.c_str(), 1, bank, address), 0);
    EXPECT_EQ(ctrl->GetCodeList(0), nullptr);
    EXPECT_EQ(ctrl->GetModuleCounts(), -1);
    EXPECT_EQ(Shown(KIVPRJ_MSG_LIBRARY_MISSING, "Symparse.dll"), 4);
    // Without a debug table nothing is loaded at all.
    unsigned char* records = nullptr;
    EXPECT_EQ(ctrl->ShowVariableList(), 0);
    EXPECT_EQ(ctrl->GetVariableDump(0, records), 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_LIBRARY_MISSING, "Symscope.dll"), 0);
}

class NewFileWizard : public ProjectFiles {
  protected:
    void SetUp() override {
        ProjectFiles::SetUp();
        StageFile(std::string(KIV_PROJECT_HELPER_DIR) + "/FakeScaffold.so", "Scaffold.so");
    }
    // The variable is process-wide, and a library left in the program folder could be found by
    // tests that rely on its absence, so both are removed here.
    void TearDown() override {
        unsetenv("KIV_FAKE_SCAFFOLD");
        std::remove(JoinPath(ProgramDir(), "Scaffold.so").c_str());
        ProjectFiles::TearDown();
    }
    // The mode must be in the environment before NewFile runs, because that is how the test tells
    // the fake library what to answer.
    int Run(const char* mode, int group) {
        setenv("KIV_FAKE_SCAFFOLD", mode, 1);
        return ctrl->NewFile(group);
    }
    std::string folder() { return tmp / "files"; }
};

TEST_F(NewFileWizard, CancelChangesNothing) {
    const int used = static_cast<int>(ctrl->GetKivGroup()->GetUsedCounts());
    // A cancelled wizard still returns 1, whereas a missing library returns 0. Only the unchanged
    // count and the empty list of opened files show that nothing happened.
    EXPECT_EQ(Run("cancel", KIV_GROUP_SOURCE), 1);
    EXPECT_EQ(ctrl->GetKivGroup()->GetUsedCounts(), used);
    EXPECT_TRUE(host.opened.empty());
}

TEST_F(NewFileWizard, SourceIsAddedAndOpenedAndItsHeaderOnlyWhenWritten) {
    EXPECT_EQ(Run("nohdr", KIV_GROUP_SOURCE), 1);
    const std::string src = folder() + "/new.a51";
    const KivItem* item = ctrl->GetKivGroup()->GetItem(src.c_str(), KIV_GROUP_SOURCE);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->nCode, KIV_FILE_SOURCE);
    EXPECT_EQ(item->nFileType, 1);
    EXPECT_EQ(host.opened, std::vector<std::string>{src});
    EXPECT_EQ(ctrl->GetKivGroup()->GetItemChildCount(KIV_GROUP_HEADER), 0);

    // Once the header exists too, it gets its entry (the source is refused
    // as already present).
    EXPECT_EQ(Run("source", KIV_GROUP_SOURCE), 1);
    EXPECT_EQ(Shown(KIVPRJ_MSG_FILE_IN_PROJECT, src), 1);
    // A refused source holds back its header as well, so the count stays 0 even though the header
    // was written. Once the source's entry is removed, the same run enters both.
    EXPECT_EQ(ctrl->GetKivGroup()->GetItemChildCount(KIV_GROUP_HEADER), 0);
    ctrl->RemoveFile(ctrl->GetKivGroup()->GetItemIndex(src.c_str()));
    EXPECT_EQ(Run("source", KIV_GROUP_SOURCE), 1);
    const KivItem* header = ctrl->GetKivGroup()->GetItem((folder() + "/new.h").c_str(), KIV_GROUP_HEADER);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->nCode, KIV_FILE_HEADER);
    EXPECT_EQ(header->nFileType, 1);
}

TEST_F(NewFileWizard, HeaderKindGoesToTheHeaderGroup) {
    EXPECT_EQ(Run("source", KIV_GROUP_HEADER), 1);
    EXPECT_TRUE(ctrl->GetKivGroup()->IsFullInGroup(KIV_GROUP_HEADER, (folder() + "/new.h").c_str()));
}

TEST_F(NewFileWizard, AnUnterminatedAnswerIsNeverReadPastTheBuffer) {
    const int used = static_cast<int>(ctrl->GetKivGroup()->GetUsedCounts());
    EXPECT_EQ(Run("overfill", KIV_GROUP_SOURCE), 1);
    // A name of 255 bytes does not fit an entry beside the folder.
    EXPECT_EQ(ctrl->GetKivGroup()->GetUsedCounts(), used);
}

// The real wizard plug-in, driven as a user would: a C source with its header
// made from the header group's command lands in both groups.
TEST_F(ProjectFiles, NewFileWithTheRealWizardFilesSourceAndHeaderByExtension) {
    const std::string wizard = FindBuiltProgram("Scaffold.so");
    if (wizard.empty()) GTEST_SKIP() << "Scaffold.so not built";
    StageFile(wizard, "Scaffold.so");
    // QApplication keeps references to argc and argv, so these are declared before app and outlive
    // it.
    int argc = 1;
    char name[] = "project_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    // A process can have only one application object, so an existing one is used, and app owns one
    // only if it was made here.
    if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
    // NewFile blocks while its modal dialog is open, so the clicks have to come from a timer
    // inside the dialog's event loop. It looks every 10 ms and reschedules itself up to 300 times,
    // about three seconds. The callbacks refer to drive itself, so it must outlive them.
    std::function<void(int)> drive = [&drive](int tries) {
        QTimer::singleShot(10, [&drive, tries] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->objectName() != "TFrm_NewFile") {
                if (tries > 0) drive(tries - 1);
                return;
            }
            w->findChild<QRadioButton*>("Rad_C")->click();
            w->findChild<QLineEdit*>("Txt_FileName")->setText("uart");
            w->findChild<QPushButton*>("Cmd_Finish")->click();
        });
    };
    drive(300);
    EXPECT_EQ(ctrl->NewFile(KIV_GROUP_HEADER), 1);
    const std::string folder = tmp / "files";
    EXPECT_TRUE(fs::exists(folder + "/uart.c")) << file;
    // The command came from the header group, yet uart.c lands among the sources: the extension
    // decides, not the group asked for.
    EXPECT_NE(ctrl->GetKivGroup()->GetItem((folder + "/uart.c").c_str(), KIV_GROUP_SOURCE), nullptr);
    EXPECT_NE(ctrl->GetKivGroup()->GetItem((folder + "/uart.h").c_str(), KIV_GROUP_HEADER), nullptr);
    std::remove(JoinPath(ProgramDir(), "Scaffold.so").c_str());
}

class Conversion : public ProjectCtrlRig {};

TEST_F(Conversion, KeilProjectBecomesAProjectFileAtOnce) {
    fs::create_directories(tmp / "keil/a");
    fs::create_directories(tmp / "keil/b");
    WriteFile(tmp / "keil/a/start.a51", "first\n");
    WriteFile(tmp / "keil/b/start.a51", "second\n");
    const std::string uv2 = tmp / "keil/old.uv2";
    // The entries are relative with backslashes and resolve against the .uv2 file's folder, so
    // .\a\start.a51 is keil/a/start.a51.
    WriteFile(uv2,
              "### uVision2 Project, (C) Keil Software\n### Do not modify !\n"
              "Group (G)\nFile 1,2,<.\\a\\start.a51><start.a51>\nFile 1,2,<.\\b\\start.a51><start.a51>\n");
    fs::create_directories(tmp / "new");
    host.convertTo = tmp / "new/conv.kpf";
    host.convertAnswer = IDOK;
    host.importAll = true;
    ASSERT_EQ(ctrl->OpenProject(uv2), 1);
    EXPECT_EQ(ctrl->GetProjectFile(), tmp / "new/conv.kpf");
    EXPECT_TRUE(FileExists(tmp / "new/conv.kpf"));
    EXPECT_EQ(manager->GetActiveProjectFile(), tmp / "new/conv.kpf");
    // Two imported files of one name: the first is copied, the second keeps
    // its own place instead of being merged into the copy.
    std::vector<std::string> sources;
    ctrl->GetAllSourceFiles(&sources);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0], tmp / "new/conv/start.a51");
    EXPECT_EQ(ReadFile(sources[0]), "first\n");
    EXPECT_EQ(sources[1], tmp / "keil/b/start.a51");
}

TEST_F(Conversion, NeverReplacesAnotherProjectSilently) {
    const std::string uv2 = tmp / "k.uv2";
    WriteFile(uv2, "### uVision2 Project, (C) Keil Software\n### Do not modify !\n");
    const std::string existing = tmp / "taken.kpf";
    WriteFile(existing, "[Project]\r\nAlias=\"mine\"\r\n");
    host.convertTo = existing;
    host.convertAnswer = IDOK;
    ui.AnswerMessage(IDCANCEL);
    EXPECT_EQ(ctrl->OpenProject(uv2), 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_REPLACE_PROJECT, existing), 1);
    EXPECT_EQ(ReadFile(existing), "[Project]\r\nAlias=\"mine\"\r\n");
    EXPECT_EQ(Shown(KIVPRJ_MSG_OPEN_FAILED, uv2), 0); // a cancelled conversion says nothing more

    // A listed project of that name in another folder is asked about too.
    fs::create_directories(tmp / "other");
    // Only the manager's list knows this project; no such file is written. The question therefore
    // arises from the name dup alone, although the target folder differs and holds no dup.kpf.
    manager->AppendItem((tmp / "other/dup.kpf").c_str(), "dup");
    host.convertTo = tmp / "dup.kpf";
    ui.AnswerMessage(IDCANCEL);
    EXPECT_EQ(ctrl->OpenProject(uv2), 0);
    EXPECT_EQ(Shown(KIVPRJ_MSG_REPLACE_KNOWN, tmp / "dup.kpf"), 1);
    EXPECT_FALSE(FileExists(tmp / "dup.kpf"));
}

} // namespace
} // namespace kiv::test
