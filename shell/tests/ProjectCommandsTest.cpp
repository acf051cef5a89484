// Project and document commands over a fake file tree, test templates and
// plain panes: the build road, saving before a build, closing windows, the
// recent files, opening by content, memory windows, the project's layout file.
#include "shell/tests/CommandsRig.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "abi/CommandIds.h"
#include "memview/DumpState.h"
#include "platform/testing/InterruptedWrite.h"
#include "project/ProjectCtrl.h"
#include "project/dialogs/NewProjectDialog.h"
#include "shell/CommandRouter.h"
#include "shell/tests/ProjectWindowsContract.h"

namespace {

using kiv::test::ReadFile;
using Strings = std::vector<std::string>;

// A GBK character whose trail byte is a lower-case ASCII letter.
constexpr const char* kGbkWithTrailA = "\xb0\x61";

// Drives ProjectCommands directly, through frame commands and through window messages, then
// compares what the fakes recorded. Build, editor and message-line calls land in order in traffic,
// dialogs and messages in script, and saved paths in TestDoc::saves. The fixture adds nothing to
// CommandsRig. Because these records build up over a test, a step clears or takes them first when
// it needs an exact count, and switches such as TestDoc::failSave stay set until a test turns them
// back.
class ProjectCommandsTest : public CommandsRig {};

// The windows around the project commands under the contract the headless
// tests' fake passes too (shell/tests/headless/ProjectSequenceTest.cpp).
class CommandsStage : public ProjectWindowsStage {
  public:
    // Keeps references only, so the fixture's objects must outlive the stage.
    CommandsStage(FakeTree& tree, ProjectCommands& commands, CMainFrame& frame, PaneSet& panes)
        : tree_(tree), commands_(commands), frame_(frame), panes_(panes) {}
    IProjectWindows& Windows() override { return commands_; }
    void OpenProject(const std::string& path) override {
        // The fake tree answers an open with this value; setting it here makes the open succeed
        // whatever an earlier step left behind.
        tree_.openResult = 1;
        tree_.OpenProject(path.c_str());
    }
    void CloseProject() override { tree_.CloseProject(); }
    // ASSERT_NE returns from this method only, so the contract check carries on after a failed
    // open.
    void OpenEditor(const std::string& path) override { ASSERT_NE(commands_.OpenSourceFile(path), nullptr); }
    // An editor must be active already, because the result of ActiveDocument() is used directly.
    void ModifyActiveDocument() override { frame_.Area()->ActiveDocument()->SetModifiedFlag(true); }
    // A static switch: it affects all test documents and holds until it is set back to false.
    void FailSaves(bool fail) override { TestDoc::failSave = fail; }
    bool IsPaneShown(int number) override { return panes_.IsVisible(number); }
    Strings TakeEditorMessages() override { return TakeEditorLines(traffic); }
    int DisassemblyWindows() override {
        return int(commands_.Template(TemplateKind::Disasm)->Documents().size());
    }

  private:
    FakeTree& tree_;
    ProjectCommands& commands_;
    CMainFrame& frame_;
    PaneSet& panes_;
};

TEST_F(ProjectCommandsTest, TheWindowsAroundTheProjectCommandsAnswerAsTheHeadlessTestsFakeDoes) {
    CommandsStage stage(tree, *commands, *frame, *panes);
    CheckProjectWindowsContract(stage, dir);
}

// ---------------------------------------------------------------- build road

TEST_F(ProjectCommandsTest, BuildAndLoadFramesTheBuildAndSwitchesTheEditorsByTheResults) {
    LoadFakeDriver();
    // The folder name holds a two-byte character whose second byte is an ASCII letter. Folding the
    // case of the path byte by byte would change that character, and the expected message line
    // below would no longer match.
    const std::string project = dir + "/" + kGbkWithTrailA + "demo/blink.kpf";
    // The first three columns are inputs, the next four the expected outcome, and head is the text
    // after the quoted project path. A failed build, {0, 0, 1}, never reaches the download: result
    // 0, one goto, no download. A failed download, {0, 1, 0}, is tried once and brings a second
    // goto.
    struct Row {
        int rebuild, build, download;
        int result, sourceDebug, gotos, downloads;
        const char* head;
    } rows[] = {
        {0, 1, 1, 1, 1, 1, 1, "\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\xb2\xa2\xd7\xb0\xc8\xeb\r\n"},
        {1, 1, 1, 1, 1, 1, 1,
         "\xc8\xab\xb2\xbf\xd6\xd8\xd0\xc2\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\xb2\xa2\xd7\xb0\xc8\xeb\r\n"},
        {0, 0, 1, 0, 0, 1, 0, "\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\xb2\xa2\xd7\xb0\xc8\xeb\r\n"},
        {0, 1, 0, 0, 0, 2, 1, "\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb\xb2\xa2\xd7\xb0\xc8\xeb\r\n"},
    };
    const std::string src = WriteFile("main.asm", "NOP\r\n");
    ASSERT_NE(commands->OpenSourceFile(src), nullptr);
    for (const Row& r : rows) {
        // Packs the inputs into one number for the failure output: {1, 1, 1} shows as 111, {0, 1,
        // 0} as 10.
        SCOPED_TRACE(r.rebuild * 100 + r.build * 10 + r.download);
        OpenProject(project);
        tree.buildResult = r.build;
        Control()->downloadResult = r.download;
        Control()->downloadCalls = 0;
        // Starts at 1 in each row, so the 0 expected after a failed build or download can only
        // come from the command clearing it.
        host.Block()->pDebugState->bSourceDebug = 1;
        traffic.clear();
        EXPECT_EQ(commands->BuildAndLoadCommand(r.rebuild), r.result);
        EXPECT_EQ(host.Block()->pDebugState->bSourceDebug, r.sourceDebug);
        EXPECT_EQ(Control()->downloadCalls, r.downloads);
        EXPECT_EQ(Count("goto"), r.gotos);
        // The order counts as much as the content. The message line and "editor 1548 0" come
        // before the build and the goto follows it. With {0, 1, 0} the list goes on with "editor
        // 1534 0" and another goto, six entries in all; only full success ends with "editor 1548
        // 1".
        Strings expected = {"line \"" + project + "\"" + r.head, "editor 1548 0",
                            "build " + std::to_string(r.rebuild), "goto"};
        if (r.build) expected.push_back("editor 1534 0");
        if (!r.download && r.build) expected.push_back("goto");
        if (r.result) expected.push_back("editor 1548 1");
        EXPECT_EQ(traffic, expected);
        EXPECT_TRUE(panes->IsVisible(DOCKBAR_BUILD)) << "the build pane is shown";
        EXPECT_EQ(host.State().nMessageLayer, 1);
    }
}

// The project library asks the main window's commands for its dialogs: the
// new-project wizard opens over the main window, and Cancel makes nothing.
TEST_F(ProjectCommandsTest, TheNewProjectWizardOpensOverTheMainWindowAndCancelMakesNothing) {
    // The cast converts to the base class pointer that GetProjectCtrlHost returns, so both sides
    // compare as the same type.
    ASSERT_EQ(GetProjectCtrlHost(), static_cast<IProjectCtrlHost*>(commands.get()));
    // Points the work folder at the test folder, where the entry count below would notice a new
    // project.
    kiv::CopyWholeToField(host.Block()->pWorkPath->szWorkDir, dir);
    // Stays null if the wizard never appears, which then fails the comparison with the main
    // window.
    QWidget* owner = nullptr;
    // NewProject blocks while the modal wizard is open, so Cancel has to be pressed from a timer
    // that fires inside the wizard's own event loop.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* wizard = qobject_cast<CNewProjectDialog*>(QApplication::activeModalWidget());
        // Returning early leaves the timer running, so it looks again a millisecond later until
        // the wizard is visible.
        if (!wizard || !wizard->isVisible()) return;
        // Stopped before the click, so that a later tick cannot click a dialog that is already
        // closing.
        watch.stop();
        owner = wizard->parentWidget();
        wizard->findChild<QPushButton*>("IDCANCEL")->click();
    });
    watch.start();
    // Counts direct entries of the folder, without descending into subfolders.
    const auto before = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    CProjectCtrl ctrl;
    EXPECT_EQ(ctrl.NewProject(), 0);
    EXPECT_EQ(owner, frame.get()) << "the wizard was shown, owned by the main window";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), before);
}

TEST_F(ProjectCommandsTest, CompileSavesFirstAndNeedsAnActiveEditor) {
    OpenProject(dir + "/p/p.kpf");
    traffic.clear();
    // A null path means the active editor's file; with no editor the command returns 0 and leaves
    // no traffic at all.
    EXPECT_EQ(commands->CompileFileCommand(nullptr), 0) << "no editor active";
    EXPECT_TRUE(traffic.empty());

    const std::string src = WriteFile("Lower.asm", "NOP\r\n");
    kiv::ui::Document* doc = commands->OpenSourceFile(src);
    ASSERT_NE(doc, nullptr);
    // Gives the command something to save; the exact one-entry list below shows that it saved this
    // file once.
    doc->SetModifiedFlag(true);
    traffic.clear();
    tree.translateResult = 1;
    EXPECT_EQ(commands->CompileFileCommand(nullptr), 1);
    EXPECT_EQ(TestDoc::saves, Strings{src});
    // The capital L of the file name must survive both in the message line and in the path handed
    // to the translator.
    EXPECT_EQ(traffic, (Strings{"line \xb1\xe0\xd2\xeb/\xbb\xe3\xb1\xe0 \"" + src + "\" \r\n",
                                "editor 1548 0", "translate " + src, "goto"}));
    EXPECT_FALSE(doc->IsModified());

    // UM_TRANSLATE_FILE takes the same road.
    traffic.clear();
    // The path travels as a raw pointer in WPARAM, so src has to live until the call returns. The
    // checks right after it rely on the command having finished by then.
    SendMessage(frame->GetSafeHwnd(), UM_TRANSLATE_FILE, WPARAM(src.c_str()), 0);
    EXPECT_EQ(Count("translate " + src), 1);
    EXPECT_EQ(Count("goto"), 1);
}

TEST_F(ProjectCommandsTest, AFailedOrCancelledSaveStopsTheBuild) {
    OpenProject(dir + "/p/p.kpf");
    LoadFakeDriver();
    const std::string src = WriteFile("a.asm", "NOP\r\n");
    kiv::ui::Document* doc = commands->OpenSourceFile(src);
    ASSERT_NE(doc, nullptr);

    // A save that fails: reported, nothing built, nothing downloaded.
    doc->SetModifiedFlag(true);
    TestDoc::failSave = true;
    traffic.clear();
    Control()->downloadCalls = 0;
    // All three entry points have to stop at the failed save, whether the file is named, as in the
    // compile, or the whole project is built.
    EXPECT_EQ(commands->BuildAndLoadCommand(0), 0);
    EXPECT_EQ(commands->BuildProjectCommand(0), 0);
    EXPECT_EQ(commands->CompileFileCommand(src.c_str()), 0);
    // Empty traffic means that even the message line announcing a build was not written: the save
    // comes before it.
    EXPECT_TRUE(traffic.empty());
    EXPECT_EQ(Control()->downloadCalls, 0);
    EXPECT_TRUE(Shown(42060, "a.asm"));
    TestDoc::failSave = false;
    // Leaves a.asm with nothing to save, so the untitled document is the only one the following
    // builds have to deal with.
    doc->SetModifiedFlag(false);

    // An untitled document gets the save dialog; cancelling it stops the
    // build, and nothing more is said: the user chose to stop.
    kiv::ui::Document* untitled = commands->NewSourceDocument();
    ASSERT_NE(untitled, nullptr);
    untitled->SetModifiedFlag(true);
    // Drops the requests recorded so far, so the count of one below covers this build alone. No
    // file name is queued for the save dialog, which makes it come back cancelled.
    script.Take();
    EXPECT_EQ(commands->BuildProjectCommand(0), 0);
    ASSERT_EQ(script.requests().size(), 1u) << "only the save dialog";
    EXPECT_EQ(script.requests().front().kind, kiv::ScriptedInteraction::Kind::SaveFile);
    EXPECT_EQ(Count("build 0"), 0);
    EXPECT_EQ(TestDoc::saves, Strings{}) << "never saved to an empty path";

    // Named, but the write fails: that is reported.
    script.Take();
    script.AnswerSave(dir + "/lost.asm");
    TestDoc::failSave = true;
    EXPECT_EQ(commands->BuildAndLoadCommand(0), 0);
    TestDoc::failSave = false;
    const std::string& title = untitled->GetTitle(); // ends in the modified mark " *"
    // With no path yet, the message names the document by its title. The last two characters are
    // cut off because the message carries the title without the mark.
    EXPECT_TRUE(Shown(42060, title.substr(0, title.size() - 2)));
    EXPECT_EQ(Count("build 0"), 0);
    // A failed write must not leave the chosen path on the document. It stays untitled, which is
    // why the next build asks for a name again.
    EXPECT_TRUE(untitled->GetPathName().empty());

    // Named in the dialog: saved there, and the build goes on.
    const std::string named = dir + "/named.asm";
    script.AnswerSave(named);
    // The argument 1 asks for a rebuild and turns up in the traffic as "build 1".
    EXPECT_EQ(commands->BuildProjectCommand(1), 1);
    EXPECT_EQ(TestDoc::saves, Strings{named});
    EXPECT_EQ(untitled->GetPathName(), named);
    EXPECT_EQ(Count("build 1"), 1);
}

// ---------------------------------------------------------------- windows

TEST_F(ProjectCommandsTest, CloseAllWindowsAsksForEachModifiedDocumentAndCancelClosesNothing) {
    // Through the router, as the program routes the Window menu.
    CommandRouter router(host, *frame);
    router.SetProjectCommands(commands.get());
    frame->SetApplicationTarget(&router);
    kiv::ui::Document* a = commands->OpenSourceFile(WriteFile("a.asm", "A"));
    kiv::ui::Document* b = commands->OpenSourceFile(WriteFile("b.asm", "B"));
    _MemoryItem item{};
    std::snprintf(item.szName, sizeof item.szName, "XData");
    // The third window is not modified, so it must not raise a question but still has to survive
    // the cancel.
    ASSERT_NE(commands->OpenMemoryWindow(item), nullptr);
    a->SetModifiedFlag(true);
    b->SetModifiedFlag(true);

    // One answer for each modified document. The No to the first must not close it early: the
    // Cancel on the second keeps both editors and the memory window, giving the counts 2 and 1
    // below.
    script.AnswerMessage(IDNO);
    script.AnswerMessage(IDCANCEL);
    frame->ExecuteCommand(ID_WINDOW_CLOSE_ALL);
    EXPECT_EQ(QuestionsAsked(), 2);
    EXPECT_EQ(commands->Template(TemplateKind::Editor)->Documents().size(), 2u);
    EXPECT_EQ(commands->Template(TemplateKind::Memory)->Documents().size(), 1u);
    EXPECT_TRUE(b->IsModified());

    // Close window: the active one only (the memory window, opened last).
    script.Take();
    frame->ExecuteCommand(ID_WINDOW_CLOSE);
    // The test runs no event loop of its own, so events posted by the close are delivered here
    // before the documents are counted.
    QApplication::processEvents();
    EXPECT_TRUE(commands->Template(TemplateKind::Memory)->Documents().empty());
    EXPECT_EQ(commands->Template(TemplateKind::Editor)->Documents().size(), 2u);
    EXPECT_EQ(QuestionsAsked(), 0);

    // Yes saves the first document and No discards the second, so exactly one save is recorded
    // while both editors close.
    script.AnswerMessage(IDYES);
    script.AnswerMessage(IDNO);
    frame->ExecuteCommand(ID_WINDOW_CLOSE_ALL);
    QApplication::processEvents();
    EXPECT_EQ(TestDoc::saves.size(), 1u);
    EXPECT_TRUE(commands->Template(TemplateKind::Editor)->Documents().empty());
    // The router is local to this test and the frame outlives it, so the frame must stop pointing
    // at it before the test returns.
    frame->SetApplicationTarget(commands.get());
}

TEST_F(ProjectCommandsTest, MemoryCommandsOpenANewWindowEachTimeABinaryFileOnce) {
    // Zeroed so that the unused fields of the descriptors hold defined values.
    _MemoryItem items[2] = {};
    std::snprintf(items[0].szName, sizeof items[0].szName, "IData");
    std::snprintf(items[1].szName, sizeof items[1].szName, "XData");
    host.SetDescriptors(UM_SET_MEMORY_ITEMS, items, 2);
    // The offset from the first id is the index into the descriptors: +1 picks items[1], "XData".
    // Running it twice gives two separate windows, while +4 lies past the count of 2 and adds
    // none.
    EXPECT_TRUE(frame->ExecuteCommand(ID_VIEW_MEMORY_ITEM_FIRST + 1));
    EXPECT_TRUE(frame->ExecuteCommand(ID_VIEW_MEMORY_ITEM_FIRST + 1));
    frame->ExecuteCommand(ID_VIEW_MEMORY_ITEM_FIRST + 4); // no such descriptor
    auto& docs = commands->Template(TemplateKind::Memory)->Documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_NE(docs[0], docs[1]);
    for (kiv::ui::Document* d : docs)
        EXPECT_EQ(ViewOf(d)->info, "dump XData");

    // The length is given because the second byte is zero; built from the literal alone, the
    // string would end after one byte.
    const std::string bin = WriteFile("image.bin", std::string("\x02\x00\x10", 3));
    kiv::ui::Document* first = commands->OpenBinaryFile(bin);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ViewOf(first)->info, "binary " + bin);
    // Another spelling of the same path finds the document that is already open instead of making
    // a second one.
    EXPECT_EQ(commands->OpenBinaryFile(dir + "/./image.bin"), first);
    EXPECT_EQ(commands->OpenBinaryFile(dir + "/missing.bin"), nullptr);
    EXPECT_TRUE(script.requests().empty()) << "a missing binary file is no message";

    // A file larger than the window holds is refused with a message, unread.
    const std::string huge = WriteFile("huge.bin", std::string("\x02\x00", 2));
    // One byte past the limit, the smallest size that has to be refused. resize_file sets the size
    // without the test having to write that much data.
    fs::resize_file(huge, kiv::memview::kMaxBinaryFileSize + 1);
    EXPECT_EQ(commands->OpenBinaryFile(huge), nullptr);
    EXPECT_TRUE(Shown(42063, huge));
    // Only image.bin from above; neither the missing nor the oversized file left a document
    // behind.
    EXPECT_EQ(commands->Template(TemplateKind::Binary)->Documents().size(), 1u);
}

TEST_F(ProjectCommandsTest, TheFirstWindowIntoAnEmptyAreaIsMaximisedWhenTheOptionSaysSo) {
    frame->show();
    for (int status : {0, 1}) {
        SCOPED_TRACE(status);
        // 0 opens the first window maximised, 1 leaves it at normal size.
        host.Block()->pGeneralOption->WindowStatus = status;
        kiv::ui::Document* a = commands->OpenSourceFile(WriteFile("a.asm", "A"));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(ViewOf(a)->GetParentFrame()->isMaximized(), status == 0);
        // The option applies to a window entering an empty area, so each pass has to end with
        // nothing open, or the second would test a different case.
        EXPECT_TRUE(commands->CloseAllDocumentWindows());
        QApplication::processEvents();
        QApplication::processEvents();
    }
}

TEST_F(ProjectCommandsTest, SourcePathsCompareAsPathsAndMissingFilesAreNeverCreated) {
    // Needs a file system that tells upper from lower case; elsewhere the second write would
    // replace the first file and the two documents could not be told apart.
    const std::string src = WriteFile("Main.asm", "A");
    const std::string other = WriteFile("main.asm", "B");
    kiv::ui::Document* a = commands->OpenSourceFile(src);
    kiv::ui::Document* b = commands->OpenSourceFile(other);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b) << "two files that differ in case are two documents";
    // The test creates no folder x, so "x/.." has to fold away without that folder being there.
    EXPECT_EQ(commands->OpenSourceFile(dir + "/x/../Main.asm"), a);

    // The program counter's file, a message line's file: shown as missing.
    const std::string missing = dir + "/gone/start.asm";
    // Tells the fake that a source line was found for the program counter, so ShowPcLine goes on
    // to open the file.
    tree.srcFound = true;
    tree.srcFile = missing;
    commands->ShowPcLine();
    SendMessage(frame->GetSafeHwnd(), UM_GOTO_ERROR_LINE, WPARAM(missing.c_str()), 12);
    // Checks the parent folder as well as the file, since opening must not create either of them.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(dir + "/gone"));
    // Looks for the complete message text with the path inserted. The program counter and the
    // message line each report once, hence 2.
    int shown = 0;
    for (const auto& r : script.requests())
        shown += r.text == kiv::InsertArgument(ShellText(57669), missing);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(commands->Template(TemplateKind::Editor)->Documents().size(), 2u);

    // The program counter's file when it exists: opened, caret to the line.
    tree.srcFile = src;
    tree.srcLine = 7;
    traffic.clear();
    commands->ShowPcLine();
    // The document for src is already open, so nothing but the caret command goes out.
    EXPECT_EQ(traffic, Strings{"editor 1535 7"});
}

TEST_F(ProjectCommandsTest, RecentFilesActOnlyWithinTheCount) {
    // A reference into the host's own block: the commands edit this table in place, so the test
    // refills it before each step.
    _ListTable& lists = *host.Block()->pListTable;
    const std::string kept = WriteFile("kept.asm", "K");
    const char* names[] = {"/nowhere/0.asm", "/nowhere/1.asm", "/nowhere/2.asm", "/nowhere/3.asm"};
    auto fill = [&] {
        std::memset(lists.szRecentFile, 0, sizeof lists.szRecentFile);
        for (int i = 0; i < 4; ++i)
            std::snprintf(lists.szRecentFile[i], 256, "%s", names[i]);
        std::snprintf(lists.szRecentFile[4], 256, "%s", kept.c_str());
        lists.nRecentFile = 4; // entry 4 lies past the count
    };
    fill();
    // Entry 2 names a file that does not exist, so it is dropped: entry 3 moves down into slot 2,
    // slot 1 stays, and the count falls from 4 to 3.
    frame->ExecuteCommand(ID_FILE_RECENT_FIRST + 2);
    EXPECT_EQ(lists.nRecentFile, 3);
    EXPECT_STREQ(lists.szRecentFile[1], names[1]);
    EXPECT_STREQ(lists.szRecentFile[2], names[3]);
    EXPECT_TRUE(script.requests().empty()) << "removed without a message";

    fill();
    // Index 4 equals the count, so it is the first index out of range. The file in that slot
    // exists, which shows that the count decides here and not the contents.
    frame->ExecuteCommand(ID_FILE_RECENT_FIRST + 4);
    EXPECT_EQ(lists.nRecentFile, 4) << "an entry past the count is not acted on";
    EXPECT_TRUE(commands->Template(TemplateKind::Editor)->Documents().empty());

    fill();
    // Raising the count to 5 makes the same slot valid. Now its file opens, and the entry stays in
    // the list.
    lists.nRecentFile = 5;
    frame->ExecuteCommand(ID_FILE_RECENT_FIRST + 4);
    EXPECT_EQ(lists.nRecentFile, 5);
    ASSERT_EQ(commands->Template(TemplateKind::Editor)->Documents().size(), 1u);

    fill();
    // With a count of 0 even the first slot is out of range, so its stale name is neither opened
    // nor removed.
    lists.nRecentFile = 0;
    frame->ExecuteCommand(ID_FILE_RECENT_FIRST);
    EXPECT_EQ(lists.nRecentFile, 0);
    EXPECT_STREQ(lists.szRecentFile[0], names[0]);
}

// Which bytes make a file binary: ProjectRulesTest (shell_core_tests).
TEST_F(ProjectCommandsTest, TheOpenDialogOpensByContentAndRemembersTheFolder) {
    const std::string eof = WriteFile("eof.asm", "NOP\x1a");
    // The length is given because a literal starting with a zero byte would make an empty string.
    const std::string nul = WriteFile("nul.bin", std::string("\0", 1));
    // Both files come from a single dialog answer and are sorted one by one: the trailing 0x1A
    // byte still leaves a text file for an editor, while the zero byte leads to a binary window.
    script.AnswerFiles({eof, nul});
    EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
    EXPECT_NE(ProjectCommands::FindDocumentByPath(commands->Template(TemplateKind::Editor), eof), nullptr);
    EXPECT_NE(ProjectCommands::FindDocumentByPath(commands->Template(TemplateKind::Binary), nul), nullptr);
    // The folder is stored without a trailing slash, exactly as dir is spelled.
    EXPECT_EQ(kiv::FieldText(host.Block()->pWorkPath->szDialogDir[WORKPATH_OPEN_DIALOG]), dir);
    const auto& request = script.requests().front();
    EXPECT_TRUE(request.multiSelect);
    EXPECT_EQ(request.text, "\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe");
    EXPECT_EQ(kiv::SplitFilterList(request.file.filter).size(), 9u);
}

TEST_F(ProjectCommandsTest, PathsLongerThanTheRecordsAreRefusedNotCut) {
    // Two folder names of 120 characters each stay within the usual limit for one name, while the
    // whole path outgrows 255. The parts after dir add up to 248 characters, so dir has to supply
    // at least 8.
    const std::string folder = dir + "/" + std::string(120, 'd');
    fs::create_directories(folder + "/" + std::string(120, 'e'));
    const std::string longPath = folder + "/" + std::string(120, 'e') + "/f.asm";
    ASSERT_GT(longPath.size(), 255u);
    std::ofstream(longPath) << "NOP";
    // The first 255 characters, what a 256-byte field holds besides its terminator. A path cut
    // like this would name a different file, so nothing may appear there.
    const std::string cut = longPath.substr(0, 255);
    script.AnswerFiles({longPath});
    frame->ExecuteCommand(ID_FILE_OPEN);
    EXPECT_TRUE(Shown(42062, longPath));
    EXPECT_TRUE(commands->Template(TemplateKind::Editor)->Documents().empty());
    EXPECT_FALSE(fs::exists(cut));
    // The refusal holds for the direct calls too, not just for paths chosen in the dialog.
    EXPECT_EQ(commands->OpenSourceFile(longPath), nullptr);
    EXPECT_EQ(commands->OpenBinaryFile(longPath), nullptr);
}

// ---------------------------------------------------------------- projects and layouts

TEST_F(ProjectCommandsTest, LayoutFileRoundTripsEveryPaneAsTrueOrFalse) {
    OpenProject(dir + "/Demo/Demo.kpf");
    std::string path;
    ASSERT_TRUE(panes->GetLayoutPath(path));
    // The layout lies in a System folder beside the project file and takes its base name:
    // Demo/Demo.kpf gives Demo/System/Demo.dsk.
    EXPECT_EQ(path, dir + "/Demo/System/Demo.dsk");
    for (int n : {DOCKBAR_WORKSPACE2, DOCKBAR_BUILD, DOCKBAR_LOCAL_VARIABLES})
        panes->SetVisible(n, true);
    ASSERT_TRUE(panes->SaveLayout());
    const std::string text = ReadFile(path);
    for (int n = 0; n < DOCKBAR_COUNT; ++n) {
        const bool on = n == DOCKBAR_WORKSPACE2 || n == DOCKBAR_BUILD || n == DOCKBAR_LOCAL_VARIABLES;
        // Hidden panes are written out as FALSE rather than left out, so each pane has a line of
        // its own.
        EXPECT_NE(text.find(std::string(kDockPaneInfo[n].layoutKey) + "=" + (on ? "TRUE" : "FALSE")),
                  std::string::npos)
            << n;
    }
    // Position 0: the section header opens the file, with no mark or blank line before it.
    EXPECT_EQ(text.find("[Windows_DockBar]"), 0u);

    // Sets a different picture first, so the load has to show three panes and also hide the
    // bookmark pane.
    for (int n = 0; n < DOCKBAR_COUNT; ++n)
        panes->SetVisible(n, n == DOCKBAR_BOOKMARK);
    ASSERT_TRUE(panes->LoadLayout());
    for (int n = 0; n < DOCKBAR_COUNT; ++n)
        EXPECT_EQ(panes->IsVisible(n),
                  n == DOCKBAR_WORKSPACE2 || n == DOCKBAR_BUILD || n == DOCKBAR_LOCAL_VARIABLES)
            << n;

    // A key the file lacks reads as hidden; a missing file is an empty layout.
    WriteFileAt(path, "[Windows_DockBar]\r\nDockBarBookMark=TRUE\r\n");
    // The three panes from the previous load are still visible here, so their missing keys must
    // actively hide them.
    ASSERT_TRUE(panes->LoadLayout());
    for (int n = 0; n < DOCKBAR_COUNT; ++n)
        EXPECT_EQ(panes->IsVisible(n), n == DOCKBAR_BOOKMARK) << n;
    fs::remove(path);
    ASSERT_TRUE(panes->LoadLayout());
    for (int n = 0; n < DOCKBAR_COUNT; ++n)
        EXPECT_FALSE(panes->IsVisible(n)) << n;

    // A file that cannot be read fails and changes nothing.
    panes->SetVisible(DOCKBAR_FUNCLIST, true);
    // A directory in place of the file makes reading and writing fail even for a user whom file
    // permissions would not stop.
    fs::create_directory(path);
    EXPECT_FALSE(panes->LoadLayout());
    // Visible before the failed load and still visible after it, so the load must not hide panes
    // before it knows the file can be read.
    EXPECT_TRUE(panes->IsVisible(DOCKBAR_FUNCLIST));
    EXPECT_FALSE(panes->SaveLayout());

    // Valid pane numbers run from 0 to DOCKBAR_COUNT - 1; the first number past either end gives
    // null.
    EXPECT_EQ(PaneSet::GetPaneInfo(DOCKBAR_COUNT), nullptr);
    EXPECT_EQ(PaneSet::GetPaneInfo(-1), nullptr);
    EXPECT_EQ(PaneSet::GetPaneInfo(DOCKBAR_LOCAL_VARIABLES)->paneTableWord, 14);
    // Without an open project there is no place for a layout, so both the path and the save report
    // failure.
    tree.open = false;
    EXPECT_FALSE(panes->GetLayoutPath(path));
    EXPECT_FALSE(panes->SaveLayout());
}

TEST_F(ProjectCommandsTest, InterruptedLayoutWriteLeavesTheFileWhole) {
    OpenProject(dir + "/W/W.kpf");
    std::string path;
    ASSERT_TRUE(panes->GetLayoutPath(path));
    panes->SetVisible(DOCKBAR_WORKSPACE2, true);
    ASSERT_TRUE(panes->SaveLayout());
    // The new state has to differ from the saved one, or an untouched file could not be told from
    // a completely rewritten one.
    panes->SetVisible(DOCKBAR_WORKSPACE2, false);
    panes->SetVisible(DOCKBAR_BUILD, true);
    kiv::test::ExpectWholeOrUntouched({path}, [&] { return panes->SaveLayout(); });
}

TEST_F(ProjectCommandsTest, DamagedLayoutFilesReadOnlyWhatIsPlainlyTrue) {
    OpenProject(dir + "/D/D.kpf");
    std::string path;
    ASSERT_TRUE(panes->GetLayoutPath(path));
    std::string noise;
    // A fixed seed gives the same 20000 bytes in each run. The multiplication wraps as unsigned
    // arithmetic, and bits 16 to 23 are used because the low bits of such a generator repeat
    // quickly.
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.push_back(char(x >> 16));
    }
    // visible lists the pane numbers expected after the load. A zero byte inside a value spoils
    // that value but not the next line, so pane 1 still shows. Section and key names match in any
    // case; "true", "1" and "T" count as true, while "yes", an empty value and a run of 100000 T's
    // do not. Keys under another section are ignored.
    struct Row {
        const char* name;
        std::string text;
        std::vector<int> visible;
    } rows[] = {
        {"noise", noise, {}},
        {"nul inside",
         std::string("[Windows_DockBar]\r\nDockBarBrkpnt=TR") + std::string(1, '\0') +
             "UE\r\nDockBarBookMark=TRUE\r\n",
         {1}},
        {"spellings",
         "[windows_dockbar]\nDOCKBARBRKPNT=true\nDockBarBookMark=1\nDockBarSfr=yes\nDockBarDump=\n",
         {0, 1}},
        {"long line",
         "[Windows_DockBar]\r\nDockBarBuild=" + std::string(100000, 'T') + "\r\nDockBarWatch1=T\r\n",
         {11}},
        {"other section", "[Other]\r\nDockBarBuild=TRUE\r\n", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WriteFileAt(path, r.text);
        // All panes start visible, so each hidden one was hidden by the load and not just left
        // that way.
        for (int n = 0; n < DOCKBAR_COUNT; ++n)
            panes->SetVisible(n, true);
        ASSERT_TRUE(panes->LoadLayout());
        for (int n = 0; n < DOCKBAR_COUNT; ++n)
            EXPECT_EQ(panes->IsVisible(n), std::count(r.visible.begin(), r.visible.end(), n) == 1) << n;
        // Saving over a damaged file leaves a clean one that reads back the same.
        ASSERT_TRUE(panes->SaveLayout());
        ASSERT_TRUE(panes->LoadLayout());
        for (int n = 0; n < DOCKBAR_COUNT; ++n)
            EXPECT_EQ(panes->IsVisible(n), std::count(r.visible.begin(), r.visible.end(), n) == 1) << n;
    }
}

TEST_F(ProjectCommandsTest, TwoProjectsOfOneNameKeepTheirOwnLayouts) {
    // Same file name in two folders: layouts looked up by name alone would mix the two projects.
    const std::string a = dir + "/A/Demo.kpf";
    const std::string b = dir + "/B/Demo.kpf";
    ASSERT_EQ(commands->OpenProjectCommand(a.c_str()), 1);
    EXPECT_TRUE(panes->IsVisible(DOCKBAR_WORKSPACE2)) << "the file manager is shown";
    // Showing a pane through the frame writes the layout at once.
    SendMessage(frame->GetSafeHwnd(), UM_SHOW_BUILD_PANE, 0, 0);
    EXPECT_NE(ReadFile(dir + "/A/System/Demo.dsk").find("DockBarBuild=TRUE"), std::string::npos);

    ASSERT_EQ(commands->OpenProjectCommand(b.c_str()), 1);
    EXPECT_FALSE(panes->IsVisible(DOCKBAR_BUILD)) << "B has no layout yet";
    // Shown while B is open, so it belongs to B's layout and must be gone when A comes back.
    frame->ShowPane(DOCKBAR_BREAKPOINT, true);
    ASSERT_EQ(commands->SaveProjectCommand(), 1);

    ASSERT_EQ(commands->OpenProjectCommand(a.c_str()), 1);
    // A's build pane returns from its own file, and B's breakpoint pane, visible until this
    // switch, is hidden by it.
    EXPECT_TRUE(panes->IsVisible(DOCKBAR_BUILD));
    EXPECT_FALSE(panes->IsVisible(DOCKBAR_BREAKPOINT));
    ASSERT_EQ(commands->OpenProjectCommand(b.c_str()), 1);
    EXPECT_TRUE(panes->IsVisible(DOCKBAR_BREAKPOINT));
    EXPECT_FALSE(panes->IsVisible(DOCKBAR_BUILD));

    // The open project asked for again: the library refuses, the file manager shows.
    frame->ShowPane(DOCKBAR_WORKSPACE2, false);
    // Makes the fake refuse the open. The path with "/./" still has to be recognised as the open
    // project, so the command returns 0 yet brings back the pane hidden just above.
    tree.openResult = 0;
    EXPECT_EQ(commands->OpenProjectCommand((dir + "/B/./Demo.kpf").c_str()), 0);
    EXPECT_TRUE(panes->IsVisible(DOCKBAR_WORKSPACE2));
}

TEST_F(ProjectCommandsTest, AStartupProjectNeverLaidOutShowsItsFileTreeAndKeepsItNextTime) {
    const std::string project = dir + "/Blink/BLINK.kpf";
    const std::string dsk = dir + "/Blink/System/BLINK.dsk";
    // Shaped like a real command line: the quoted program first, then the quoted project path.
    const std::string line = "\"/bin/kivora\" \"" + project + "\"";
    // Imitates a fresh process: no project open and all panes hidden, so whatever is visible
    // afterwards was shown by OpenStartupProject.
    auto start = [&] {
        tree.CloseProject();
        for (int n = 0; n < DOCKBAR_COUNT; ++n)
            panes->SetVisible(n, false);
        return commands->OpenStartupProject(line.c_str());
    };
    // Copied without a layout: the file tree shows, and that is written down.
    ASSERT_EQ(start(), 1);
    EXPECT_TRUE(panes->IsVisible(DOCKBAR_WORKSPACE2));
    EXPECT_NE(ReadFile(dsk).find("DockBarWorkspace2=TRUE"), std::string::npos);
    // The next start reads that layout.
    ASSERT_EQ(start(), 1);
    // The panes were hidden again by start(), so this comes from the TRUE written during the first
    // start.
    EXPECT_TRUE(panes->IsVisible(DOCKBAR_WORKSPACE2));
    // A layout the user chose (file tree closed) is kept as it is.
    WriteFileAt(dsk, "[Windows_DockBar]\r\nDockBarWorkspace2=FALSE\r\nDockBarBuild=TRUE\r\n");
    ASSERT_EQ(start(), 1);
    EXPECT_FALSE(panes->IsVisible(DOCKBAR_WORKSPACE2));
    EXPECT_TRUE(panes->IsVisible(DOCKBAR_BUILD));
    // No project on the command line: nothing opens and nothing is shown.
    tree.CloseProject();
    for (int n = 0; n < DOCKBAR_COUNT; ++n)
        panes->SetVisible(n, false);
    // The program's own path must not be taken for a project.
    EXPECT_EQ(commands->OpenStartupProject("\"/bin/kivora\""), 0);
    for (int n = 0; n < DOCKBAR_COUNT; ++n)
        EXPECT_FALSE(panes->IsVisible(n)) << n;
}

TEST_F(ProjectCommandsTest, ProjectChangesClearSourceDebugWhateverBecomesOfTheLayout) {
    OpenProject(dir + "/P/P.kpf");
    const std::string dsk = dir + "/P/System/P.dsk";
    // Creates a directory under the layout's own name, along with the System folder above it.
    fs::create_directories(dsk); // a layout that can be neither read nor written
    struct Row {
        const char* name;
        std::function<int()> run;
        int result;
    } rows[] = {
        {"open", [&] { return commands->OpenProjectCommand((dir + "/P/P.kpf").c_str()); }, 0},
        {"import", [&] { return commands->ImportProjectCommand(); }, 0},
        {"new", [&] { return commands->NewProjectCommand(); }, 1},
        {"compile", [&] { return commands->CompileFileCommand((dir + "/P/x.asm").c_str()); }, 1},
        {"close", [&] { return commands->CloseProjectCommand(); }, 1},
    };
    // Each row sets the open project and the flag anew, because the row before may have changed
    // them. The close row has to stay last: the check after the loop expects its closed project.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        tree.open = true;
        tree.project = dir + "/P/P.kpf";
        tree.sys = dir + "/P/System";
        host.Block()->pDebugState->bSourceDebug = 1;
        EXPECT_EQ(r.run(), r.result);
        // Expected 0 in all rows, for commands that return 0 as well as those that return 1, so
        // the clearing does not hang on success.
        EXPECT_EQ(host.Block()->pDebugState->bSourceDebug, 0);
    }
    // Closing with a layout that cannot be written: closed, and said so.
    EXPECT_FALSE(tree.open);
    EXPECT_TRUE(Shown(42061, dsk));
    EXPECT_EQ(commands->CloseProjectCommand(), 0) << "nothing open";

    // Editors leaving debug state through the frame clear it as well.
    host.Block()->pDebugState->bSourceDebug = 1;
    // The first argument carries the debug state: 1 leaves the flag alone, 0 clears it.
    SendMessage(frame->GetSafeHwnd(), UM_SET_DEBUG_STATIC, 1, 0);
    EXPECT_EQ(host.Block()->pDebugState->bSourceDebug, 1);
    SendMessage(frame->GetSafeHwnd(), UM_SET_DEBUG_STATIC, 0, 0);
    EXPECT_EQ(host.Block()->pDebugState->bSourceDebug, 0);
}

TEST_F(ProjectCommandsTest, ProjectCommandsAreAvailableByProjectState) {
    // Asks for the state a menu item would show, without running the command.
    auto enabled = [&](UINT id) {
        return kiv::ui::RouteUpdate({static_cast<kiv::ui::CommandTarget*>(commands.get())}, id).enabled;
    };
    tree.open = false;
    // These three stay available with no project open, unlike the range below.
    for (UINT id : {32800u, 32801u, 32802u})
        EXPECT_TRUE(enabled(id)) << id;
    // Walks the ids by number, so all ids between the two ends must be project commands that
    // depend on an open project.
    for (UINT id = ID_PROJECT_EXPORT; id <= ID_PROJECT_REBUILD_AND_LOAD; ++id)
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_FALSE(enabled(ID_FILE_SAVE_ALL));
    OpenProject(dir + "/p/p.kpf");
    for (UINT id = ID_PROJECT_EXPORT; id <= ID_PROJECT_REBUILD_AND_LOAD; ++id)
        EXPECT_TRUE(enabled(id)) << id;
    kiv::ui::Document* doc = commands->OpenSourceFile(WriteFile("m.asm", "M"));
    doc->SetModifiedFlag(true);
    // Save All follows the documents: disabled with nothing modified, enabled by this change, and
    // disabled again once the command has saved it.
    EXPECT_TRUE(enabled(ID_FILE_SAVE_ALL));
    EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_SAVE_ALL));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(enabled(ID_FILE_SAVE_ALL));
}

// ---------------------------------------------------------------- the View menu

TEST_F(ProjectCommandsTest, ScreenshotOfTheViewMenuWithThePanesChecks) {
    CommandRouter router(host, *frame);
    router.SetProjectCommands(commands.get());
    frame->SetApplicationTarget(&router);
    frame->resize(900, 600);
    frame->show();
    for (int n : {DOCKBAR_WORKSPACE2, DOCKBAR_BUILD, DOCKBAR_DEBUG_MESSAGE})
        frame->ShowPane(n, true);
    QMenu* view = nullptr;
    // The menu is found by the start of its GBK title, so further text after the title does not
    // matter.
    for (QAction* top : frame->menuBar()->actions())
        if (top->text().startsWith(kiv::ui::FromGbk("\xca\xd3\xcd\xbc")) && top->menu()) view = top->menu();
    ASSERT_NE(view, nullptr);
    // popup() returns at once, where exec() would block the test until the menu closed.
    view->popup(frame->mapToGlobal(QPoint(60, 30)));
    QApplication::processEvents();
    std::map<UINT, bool> checks;
    // Reading an id that is not in the map gives false, so the three checks for true also require
    // that the menu has those items.
    for (QAction* a : view->actions())
        if (a->isCheckable()) checks[kiv::ui::CommandOf(a)] = a->isChecked();
    EXPECT_TRUE(checks[ID_VIEW_FILE_MANAGER]);     // file manager
    EXPECT_TRUE(checks[ID_VIEW_BUILD]);            // build
    EXPECT_TRUE(checks[ID_VIEW_DEBUG_MESSAGES]);   // debug messages
    EXPECT_FALSE(checks[ID_VIEW_PROJECT_MANAGER]); // project manager
    EXPECT_FALSE(checks[ID_VIEW_BREAKPOINTS]);     // breakpoints
    EXPECT_GE(checks.size(), 15u);

    // Toggling from the menu hides a pane and takes its check away.
    frame->ExecuteCommand(ID_VIEW_BUILD);
    EXPECT_FALSE(panes->IsVisible(DOCKBAR_BUILD));
    // Toggled back on, because the check marks and the picture below expect the build pane to be
    // visible.
    frame->ExecuteCommand(ID_VIEW_BUILD);
    EXPECT_TRUE(panes->IsVisible(DOCKBAR_BUILD));

    // Brings the check marks up to date after the two toggles. Within the id range tested here,
    // exactly the three shown panes may be checked.
    frame->UpdateCommandUI();
    for (QAction* a : view->actions())
        if (a->isCheckable() && kiv::ui::CommandOf(a) >= ID_VIEW_REGISTERS &&
            kiv::ui::CommandOf(a) <= ID_VIEW_DEBUG_MESSAGES) {
            const UINT id = kiv::ui::CommandOf(a);
            EXPECT_EQ(a->isChecked(),
                      id == ID_VIEW_FILE_MANAGER || id == ID_VIEW_BUILD || id == ID_VIEW_DEBUG_MESSAGES)
                << id;
        }
    const QImage shot = view->grab().toImage();
    ASSERT_TRUE(shot.save(ArtifactFolder() + "/view-menu-pane-set.png"));
    // Guards against a picture that was saved but came out blank or nearly so.
    EXPECT_GT(InkIn(shot, shot.rect()), 400);
    for (QAction* a : view->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        // The '&' marks a shortcut letter and is not drawn as itself, so it is removed before the
        // glyphs are checked.
        EXPECT_TRUE(AllGlyphsDrawn(QString(a->text()).remove('&'), view->font())) << a->text().toStdString();
    }
    view->hide();
    // As in the close-all test, the frame must let go of the local router before it is destroyed.
    frame->SetApplicationTarget(commands.get());
}

} // namespace
