// The steps of the project and build commands without a window: what each
// asks of the project tree and the windows, in order, what becomes of the
// editors' debug state, and the build pane's lines.
#include <filesystem>
#include <functional>

#include "abi/Messages.h"
#include "platform/core/MessageBus.h"
#include "platform/core/Paths.h"
#include "shell/ProjectSequence.h"
#include "shell/tests/HostRig.h"
#include "shell/tests/ProjectWindowsContract.h"
#include "shell/tests/headless/FakeProjectWindows.h"

namespace {

using Strings = std::vector<std::string>;

// A project tree that writes each call into the log it shares with the windows.
struct SequenceTree : IdleWorkSpaceTree {
    // Keeps a reference and not a copy, so the vector must be built before the tree and outlive
    // it.
    explicit SequenceTree(Strings& log) : log(log) {}
    // The fake windows get the same vector, so calls on the tree and calls on the windows stand in
    // one list in the order they happened. That is what lets a row check the sequence and not just
    // the calls.
    Strings& log;
    bool open = false;
    std::string project;
    // Answers for the next calls, 1 for success and 0 for a refusal. A row's setup turns one of
    // them to 0; Reset puts them all back to 1.
    int newResult = 1, openResult = 1, inputResult = 1, saveResult = 1, buildResult = 1, translateResult = 1;

    void Reset() {
        open = false;
        project.clear();
        newResult = openResult = inputResult = saveResult = buildResult = translateResult = 1;
    }

    // The command line is only logged. Whatever it says, the project that opens is /p/A.kpf.
    int InitDialog(const char* commandLine) override {
        log.push_back(std::string("init ") + commandLine);
        open = true;
        project = "/p/A.kpf";
        return 1;
    }
    int IsProjectClose() override { return open ? 0 : 1; }
    // The path stays in project after a close, so it counts only while open is set; a closed tree
    // answers with an empty string.
    std::string GetActiveProject() override { return open ? project : std::string(); }
    int NewProject() override {
        log.push_back("new");
        // A refusal leaves a project that was already open as it was. Success opens the tree but
        // sets no path, so after Reset the active project is an open one with an empty path.
        open = open || newResult;
        return newResult;
    }
    int OpenProject(const char* path) override {
        // Logged before the answer is chosen, so a refused open still shows in the log. The
        // refusal returns before open and project are touched, which keeps the earlier project
        // active.
        log.push_back(std::string("open ") + path);
        if (!openResult) return 0;
        open = true;
        project = path;
        return 1;
    }
    // The comma operator logs first and then yields the preset answer; the other one-line
    // overrides that log work the same way.
    int SaveProject() override { return log.push_back("save"), saveResult; }
    int CloseProject() override {
        log.push_back("close");
        open = false;
        return 1;
    }
    int OutputProject() override { return log.push_back("export"), 1; }
    int InputProject() override {
        log.push_back("import");
        open = open || inputResult;
        return inputResult;
    }
    int TranslateFile(const char* path) override {
        return log.push_back(std::string("translate ") + path), translateResult;
    }
    int Build(int rebuild) override { return log.push_back("build " + std::to_string(rebuild)), buildResult; }
};

class ProjectSequenceTest : public HostRig {
  protected:
    void SetUp() override {
        HostRig::SetUp();
        // A failed ASSERT in the base set-up returns only from that function. Without this check
        // the next lines would use a host that may not have been set up.
        if (HasFatalFailure()) return;
        windows.tree = &tree;
        // Publishes the test's own window as the build pane, so lines meant for the pane arrive in
        // buildView's handler and from there in the log.
        host.Block()->pPaneTable->hMessageWnd = buildView.hwnd();
    }
    // Each row starts with no project, no document, a layout path free and
    // the editors in debug state.
    void Reset() {
        tree.Reset();
        windows.documents.clear();
        windows.active = -1;
        windows.failSaves = false;
        windows.layoutPath = layout;
        // A row may leave a file or a directory at this path. remove_all deletes either one and
        // does not mind when nothing is there.
        std::filesystem::remove_all(layout);
        // Starts at 1 so that a 0 after the run can only come from the sequence leaving debug
        // state.
        host.Block()->pDebugState->bSourceDebug = 1;
        host.Block()->pGeneralOption->OpenDisasm = 0;
        script.Take();
        log.clear();
    }
    int SourceDebug() { return host.Block()->pDebugState->bSourceDebug; }

    // Declaration order matters from here on: the log comes before the tree and windows that refer
    // to it, and the windows before the sequence that drives them. Destruction runs backwards, so
    // buildView goes while the log its handler writes to still exists.
    Strings log;
    SequenceTree tree{log};
    FakeProjectWindows windows{log};
    ProjectSequence sequence{host, windows};
    kiv::test::TempDir scratch;
    std::string layout = scratch / "P.dsk";
    // Turns the pane's messages into log entries: an added line becomes "line " plus its text,
    // copied while the message is handled, and a jump to the next message becomes "goto".
    // Everything else is answered with 0 and not logged.
    kiv::MessageWindow buildView{[this](UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m == UM_ADD_MESSAGE_LINE)
            log.push_back(std::string("line ") + reinterpret_cast<_MessageLineItem*>(l)->szMessage);
        if (m == UM_GOTO_NEXT_MESSAGE) log.push_back("goto");
        return 0;
    }};
};

// Each row runs one command from the same starting state and compares the complete log, so an
// extra, missing or misplaced call fails. The layout is saved before the tree is asked to switch
// or close, while the outgoing project is still the active one; for a plain save it follows the
// tree's save.
TEST_F(ProjectSequenceTest, ProjectCommandsKeepTheLayoutAndLeaveDebugStateInTheirOrder) {
    // Sets the tree's state directly and not through OpenProject, so no "open" entry is made.
    auto openA = [this] {
        tree.open = true;
        tree.project = "/p/A.kpf";
    };
    struct Row {
        const char* what;
        std::function<void()> setup;
        std::function<int()> run;
        int result;
        Strings log;
        // 1 means the editors kept their debug state, 0 that they left it. Most refusals keep it,
        // but a project that did open clears it even when its layout then fails to load.
        int sourceDebug; // afterwards
    };
    const std::string pane = "pane " + std::to_string(DOCKBAR_WORKSPACE2);
    const Row rows[] = {
        {"new", [] {}, [&] { return sequence.NewProject(); }, 1, {"save layout", "new", pane}, 0},
        {"new refused",
         [&] { tree.newResult = 0; },
         [&] { return sequence.NewProject(); },
         0,
         {"save layout", "new"},
         1},
        {"open",
         openA,
         [&] { return sequence.OpenProject("/p/B.kpf"); },
         1,
         {"save layout", "open /p/B.kpf", "read layout", pane},
         0},
        // The tree refuses the project already open, which is shown all the same.
        {"open the open project again",
         [&] {
             // The row asks for "/p/./A.kpf" while "/p/A.kpf" is open, so the two must be
             // recognised as one file although their spelling differs. The result is still the
             // tree's 0 and debug state stays at 1, since the project did not change.
             openA();
             tree.openResult = 0;
         },
         [&] { return sequence.OpenProject("/p/./A.kpf"); },
         0,
         {"save layout", "open /p/./A.kpf", pane},
         1},
        {"open refused",
         [&] {
             // The same refusal for another file: A stays active and is not what was asked for, so
             // no pane is shown.
             openA();
             tree.openResult = 0;
         },
         [&] { return sequence.OpenProject("/p/B.kpf"); },
         0,
         {"save layout", "open /p/B.kpf"},
         1},
        // Another project's line table is not the editors' whatever becomes of its layout.
        {"open with a layout that cannot be read",
         [&] { std::filesystem::create_directory(layout); },
         [&] { return sequence.OpenProject("/p/B.kpf"); },
         0,
         {"save layout", "open /p/B.kpf", "read layout"},
         0},
        {"import",
         [] {},
         [&] { return sequence.ImportProject(); },
         1,
         {"save layout", "import", "read layout", pane},
         0},
        {"import refused",
         [&] { tree.inputResult = 0; },
         [&] { return sequence.ImportProject(); },
         0,
         {"save layout", "import"},
         1},
        {"save", openA, [&] { return sequence.SaveProject(); }, 1, {"save", "save layout"}, 1},
        {"save refused",
         [&] {
             // With the save refused, the log must end at "save": no layout is written for a
             // project whose own file was not.
             openA();
             tree.saveResult = 0;
         },
         [&] { return sequence.SaveProject(); },
         0,
         {"save"},
         1},
        {"close", openA, [&] { return sequence.CloseProject(); }, 1, {"save layout", "close"}, 0},
        {"close without a project", [] {}, [&] { return sequence.CloseProject(); }, 0, {}, 1},
        {"export", openA, [&] { return sequence.ExportProject(); }, 1, {"export"}, 1},
        // A project never laid out shows its file tree, which writes its first layout.
        {"start-up, never laid out",
         [] {},
         [&] { return sequence.OpenStartupProject("\"k\" \"/p/A.kpf\""); },
         1,
         {"init \"k\" \"/p/A.kpf\"", "read layout", pane},
         0},
        {"start-up, laid out",
         [&] { kiv::test::WriteFile(layout, "[Windows_DockBar]\r\n"); },
         [&] { return sequence.OpenStartupProject("\"k\" \"/p/A.kpf\""); },
         1,
         {"init \"k\" \"/p/A.kpf\"", "read layout"},
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        r.setup();
        // Setup is allowed to log. Clearing after it leaves only what the command itself did.
        log.clear();
        EXPECT_EQ(r.run(), r.result);
        EXPECT_EQ(log, r.log);
        EXPECT_EQ(SourceDebug(), r.sourceDebug);
        // Holds for the refused rows too: these commands hand the refusal back as their result and
        // raise no request of their own.
        EXPECT_TRUE(script.requests().empty());
    }
}

TEST_F(ProjectSequenceTest, ALayoutThatCannotBeWrittenIsNamedAndTheProjectClosedAllTheSame) {
    Reset();
    tree.open = true;
    tree.project = "/p/A.kpf";
    // A directory in the file's place cannot be opened for writing, whatever rights the test runs
    // with.
    std::filesystem::create_directory(layout);
    // The failed write is reported with the layout's path but does not change the result: the tree
    // is closed, debug state is left and the answer is 1.
    EXPECT_EQ(sequence.CloseProject(), 1);
    EXPECT_FALSE(tree.open);
    EXPECT_TRUE(Shown(42061, layout));
    EXPECT_EQ(SourceDebug(), 0);
}

// The order checked is save, show the pane, print the headline, take the editors out of debug
// state, run the tool, jump to the first message. Loading adds its steps only after a build that
// succeeded.
TEST_F(ProjectSequenceTest, BuildsSaveFirstHeadTheBuildPaneAndLoadOnlyWhatWasBuilt) {
    LoadFakeDriverInHost();
    // Messages to the editors are logged as "editor", the message number and its value. The 0 goes
    // out before the tool runs and the 1 only after a download that succeeded, which is why a
    // failed download ends with debug state 0.
    const std::string editorOut = "editor " + std::to_string(UM_SET_DEBUG_STATIC) + " 0";
    const std::string formats = "editor " + std::to_string(UM_EDIT_LOAD_FORMAT_DATA) + " 0";
    const std::string editorIn = "editor " + std::to_string(UM_SET_DEBUG_STATIC) + " 1";
    const std::string pane = "pane " + std::to_string(DOCKBAR_BUILD);
    // The captions are written as escaped bytes, two for each character, so the comparison is byte
    // for byte and does not depend on the encoding of this source.
    const std::string code = "\xb2\xfa\xc9\xfa\xb4\xfa\xc2\xeb"; // 产生代码
    // Has no line end yet, because build and load puts its own words in between: build + "\r\n"
    // for one, build + load + "\r\n" for the other.
    const std::string build = "line \"/p/A.kpf\"" + code;
    const std::string rebuild = "line \"/p/A.kpf\"\xd6\xd8\xd0\xc2" + code; // 重新
    const std::string load = "\xb2\xa2\xd7\xb0\xc8\xeb";                    // 并装入
    struct Row {
        const char* what;
        std::function<void()> setup;
        std::function<int()> run;
        int result;
        Strings log;
        int sourceDebug;
        // Calls that reached the driver's download. It tells a build that failed (0 calls) from a
        // download that failed (1 call), although both rows return 0.
        int downloads;
    };
    const Row rows[] = {
        {"compile with no editor active",
         [&] { windows.active = -1; },
         [&] { return sequence.CompileFile(nullptr); },
         0,
         {},
         1,
         0},
        {"compile the active editor's file",
         [] {},
         [&] { return sequence.CompileFile(""); },
         1,
         {"save sources", pane, "line \xb1\xe0\xd2\xeb/\xbb\xe3\xb1\xe0 \"/p/a.asm\" \r\n", editorOut,
          "translate /p/a.asm", "goto"},
         0,
         0},
        {"compile stops at a failed save",
         [&] {
             // The open editor gets unsaved changes and saving is made to fail. The log must then
             // stop at "save sources", with no headline, no translation and debug state still at
             // 1.
             windows.documents[0].modified = true;
             windows.failSaves = true;
         },
         [&] { return sequence.CompileFile("/p/b.asm"); },
         0,
         {"save sources"},
         1,
         0},
        {"build",
         [] {},
         [&] { return sequence.Build(0); },
         1,
         {"save sources", pane, build + "\r\n", editorOut, "build 0", "goto"},
         0,
         0},
        {"build that fails",
         [&] { tree.buildResult = 0; },
         [&] { return sequence.Build(1); },
         0,
         {"save sources", pane, rebuild + "\r\n", editorOut, "build 1", "goto"},
         0,
         0},
        {"build and load",
         [] {},
         [&] { return sequence.BuildAndLoad(0); },
         1,
         {"save sources", pane, build + load + "\r\n", editorOut, "build 0", "goto", formats, editorIn},
         1,
         1},
        {"build and load: the build fails, nothing is loaded",
         [&] { tree.buildResult = 0; },
         [&] { return sequence.BuildAndLoad(0); },
         0,
         {"save sources", pane, build + load + "\r\n", editorOut, "build 0", "goto"},
         0,
         0},
        {"build and load: the download fails",
         [&] { Control()->downloadResult = 0; },
         [&] { return sequence.BuildAndLoad(0); },
         0,
         {"save sources", pane, build + load + "\r\n", editorOut, "build 0", "goto", formats, "goto"},
         0,
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        tree.open = true;
        tree.project = "/p/A.kpf";
        // The driver's control block is not covered by Reset, and one row sets the download to
        // fail, so both values are restored for each row.
        Control()->downloadResult = 1;
        Control()->downloadCalls = 0;
        windows.OpenEditor("/p/a.asm");
        r.setup();
        log.clear();
        // Any value other than 1 would do: it makes sure that a 1 found afterwards was set by the
        // run.
        host.State().nMessageLayer = 5;
        EXPECT_EQ(r.run(), r.result);
        EXPECT_EQ(log, r.log);
        EXPECT_EQ(SourceDebug(), r.sourceDebug);
        EXPECT_EQ(Control()->downloadCalls, r.downloads);
        // Tool lines go one level under the headline.
        if (r.log.size() > 2) {
            // Rows that stopped before the headline have at most one log entry and are left out,
            // as nothing had set the level for them.
            EXPECT_EQ(host.State().nMessageLayer, 1);
        }
    }
}

// With two windows described, only items[0] may be opened: the first row logs "disassembly
// Program" and no row logs "Other".
TEST_F(ProjectSequenceTest, TheOptionOpensTheFirstDisassemblyWindowWithTheLayout) {
    _DisasmItem items[2] = {};
    std::snprintf(items[0].szName, sizeof items[0].szName, "Program");
    std::snprintf(items[1].szName, sizeof items[1].szName, "Other");
    struct Row {
        const char* what;
        int option;
        // The count handed over with the array. With 0 nothing is described, although the same
        // array is passed.
        long items;
        bool readable;
        int result;
        Strings log;
    } rows[] = {
        {"the option on", 1, 2, true, 1, {"read layout", "disassembly Program"}},
        {"the option off", 0, 2, true, 1, {"read layout"}},
        {"no disassembly described", 1, 0, true, 1, {"read layout"}},
        {"a layout that cannot be read", 1, 2, false, 0, {"read layout"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        tree.open = true;
        host.SetDescriptors(UM_SET_DISASM_ITEMS, items, r.items);
        if (!r.readable) std::filesystem::create_directory(layout);
        // Has to follow Reset, which switches the option off.
        host.Block()->pGeneralOption->OpenDisasm = r.option;
        log.clear();
        EXPECT_EQ(sequence.LoadLayout(), r.result);
        EXPECT_EQ(log, r.log);
    }
}

// The fake windows held to the contract ProjectCommands also passes
// (ProjectCommandsTest in shell_tests).
class FakeWindowsStage : public ProjectWindowsStage {
  public:
    FakeWindowsStage() { windows.tree = &tree; }
    IProjectWindows& Windows() override { return windows; }
    void OpenProject(const std::string& path) override {
        // The layout lies in a System folder beside the project file, which must exist before a
        // layout can be written there.
        std::filesystem::create_directories(kiv::FolderOf(path) + "/System");
        tree.open = true;
        tree.project = path;
        windows.layoutPath = kiv::FolderOf(path) + "/System/layout.dsk";
    }
    void CloseProject() override { tree.open = false; }
    void OpenEditor(const std::string& path) override { windows.OpenEditor(path); }
    // Needs an open document: active is -1 when there is none, and as a size_t that would index
    // far outside the list.
    void ModifyActiveDocument() override { windows.documents[size_t(windows.active)].modified = true; }
    void FailSaves(bool fail) override { windows.failSaves = fail; }
    bool IsPaneShown(int number) override { return windows.shown.count(number) != 0; }
    Strings TakeEditorMessages() override { return TakeEditorLines(log); }
    int DisassemblyWindows() override { return windows.disassemblyWindows; }

    Strings log;
    SequenceTree tree{log};
    FakeProjectWindows windows{log};
};

// The sequence tests are worth only as much as the fake they run on. Holding it to the shared
// contract makes a change in the expected window behaviour show up here as well.
TEST(FakeProjectWindows, AnswersAsTheProjectCommandsDo) {
    kiv::test::TempDir scratch;
    FakeWindowsStage stage;
    CheckProjectWindowsContract(stage, scratch.path());
}

} // namespace
