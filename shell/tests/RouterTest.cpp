// The command router: availability from the driver's flags, the auto
// trace/step state, the project state and the panes; each command's action
// against the fake driver; the run control's source/instruction choice and
// its auto repetition on timer 3.
#include "shell/tests/ShellRig.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include "abi/CommandIds.h"
#include "abi/Messages.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/ui/DocumentArea.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/Pane.h"
#include "shell/CommandRouter.h"
#include "shell/tests/AutoRepetitionRows.h"
#include "shell/tests/fakes/FakeLog.h"
#include "shell/tests/fakes/FakePanes.h"

namespace {

using Strings = std::vector<std::string>;

// A project tree whose open state a test sets; it counts the router's calls.
struct ProjectTree : IdleWorkSpaceTree {
    // Zero is closed. IsProjectClose answers the opposite question, hence the inversion there.
    int open = 0;
    Strings calls;
    int IsProjectClose() override { return open ? 0 : 1; }
    void CleanProject() override { calls.push_back("clean"); }
    // The comma expression records the call and then returns 0; CopyFileA does the same.
    int AddFile(int item) override { return calls.push_back("add " + std::to_string(item)), 0; }
    int CopyFileA(int item) override { return calls.push_back("copy " + std::to_string(item)), 0; }
    void DoProjectProperty(int item) override { calls.push_back("property " + std::to_string(item)); }
};

// An editor view that writes the messages it gets into the fakes' log, so
// their order against the driver's calls shows.
class LoggingView : public kiv::ui::View {
  public:
    // Only the message number is written, without its parameters, so two views that get the same
    // message leave two equal lines.
    LoggingView() {
        window.Register(
            [](UINT m, WPARAM, LPARAM) -> LRESULT {
                FakeLog(("view " + std::to_string(m)).c_str());
                return 0;
            },
            this);
    }
    kiv::ui::MessageWindow window;
};

// The fixture puts a CommandRouter behind the rig's frame, with a fake project tree, two fake
// panes and logging views. Commands enter as WM_COMMAND at the frame and reach the router as its
// application target. What they cause is read back from the log that driver and views share, from
// the rig's script of shown messages, or from the tree's calls.
class RouterTest : public ShellRig {
  protected:
    void SetUp() override {
        // The factories must be there before the rig's SetUp, during which the frame gets its
        // panes, and go right after it so that no later frame picks them up.
        for (int n : {DOCKBAR_WORKSPACE1, DOCKBAR_REGISTER})
            RegisterPaneFactory(n, MakeFakePane);
        ShellRig::SetUp();
        UnregisterPaneFactories();
        router = std::make_unique<CommandRouter>(host, *frame);
        frame->SetApplicationTarget(router.get());
        frame->SetWorkSpaceTree(&tree);
        // The frame owns the timer and sees the keys, while the run control holds the auto state.
        // These two handlers join them, so that a tick or a key at the frame acts on the router.
        frame->SetAutoStepHandler([this] { return router->RunControl().OnAutoTimer(); });
        frame->SetAutoStepStopper([this] { router->RunControl().StopOnKey(); });
        editors = AddTemplate(TemplateKind::Editor);
        disasm = AddTemplate(TemplateKind::Disasm);
    }
    void TearDown() override {
        // The documents close while the router is still attached. After that the frame drops its
        // pointers and handlers, which refer to the router and the tree, and only then is the
        // router destroyed.
        frame->Area()->CloseAllDocuments(true);
        QApplication::processEvents();
        frame->SetApplicationTarget(nullptr);
        frame->SetWorkSpaceTree(nullptr);
        frame->SetAutoStepHandler({});
        frame->SetAutoStepStopper({});
        router.reset();
        ShellRig::TearDown();
    }
    // Both kinds get the same plain document and logging view. Only the kind registered with the
    // frame tells a source window from a disassembly window.
    kiv::ui::DocTemplate* AddTemplate(TemplateKind kind) {
        auto* t = frame->Area()->AddDocTemplate(std::make_unique<kiv::ui::DocTemplate>(
            kind == TemplateKind::Editor ? "Src" : "Dis", "", [] { return new kiv::ui::Document; },
            [] { return new LoggingView; }));
        frame->SetTemplate(kind, t);
        return t;
    }
    void StartFakeDriver() {
        Install("FakeDriver1.so", "FakeOne.so");
        Configure("FakeOne.dll");
        frame->StartDebugSession();
        // Without the poll timer no poll can come between a test's steps and change the state or
        // the log.
        frame->KillTimer(CMainFrame::kPollTimer);
        host.State().nRunState = 1; // its emulator answers, stopped
        // Starting the session may log calls and show messages of its own. Both are thrown away,
        // so a test sees only what it causes itself.
        std::remove(logPath.c_str());
        script.Take();
    }
    // Asks the frame's command map first and then the router, and returns the resulting state
    // without running the command.
    kiv::ui::CmdUI Update(UINT id) {
        return kiv::ui::RouteUpdate({static_cast<kiv::ui::CommandMap*>(frame.get()), router.get()}, id);
    }
    bool Enabled(UINT id) { return Update(id).enabled; }
    // Clears all flags before it sets the listed ones, so the list is the whole state and nothing
    // is left from an earlier call.
    void SetFlags(std::initializer_list<int> on) {
        _CommandState& flags = *host.Block()->pCommandState;
        std::memset(&flags, 0, sizeof flags);
        for (int i : on)
            flags.bEnabled[i] = 1;
    }
    // SendMessage returns after the command has been handled, so the log can be read on the next
    // line.
    void Command(UINT id) { SendMessage(frame->GetSafeHwnd(), WM_COMMAND, id, 0); }

    ProjectTree tree;
    std::unique_ptr<CommandRouter> router;
    kiv::ui::DocTemplate* editors = nullptr;
    kiv::ui::DocTemplate* disasm = nullptr;
};

// The commands whose availability is a driver flag (ID_SETTINGS_EMULATOR + 1:
// initialise the emulator, which has no menu item).
const std::vector<UINT> kFlagCommands = {
    ID_DEBUG_RESET,         ID_DEBUG_MONITOR,         ID_DEBUG_TRACE,
    ID_DEBUG_TRACE_DISASM,  ID_DEBUG_TRACE_SOURCE,    ID_DEBUG_STEP,
    ID_DEBUG_STEP_DISASM,   ID_DEBUG_STEP_SOURCE,     ID_DEBUG_RUN,
    ID_DEBUG_RUN_TO_CURSOR, ID_DEBUG_ALT_TRACE,       ID_DEBUG_RUN_TO_RETURN,
    ID_DEBUG_RUN_NO_BREAK,  ID_DEBUG_EXECUTE_TO,      ID_DEBUG_AUTO_TRACE,
    ID_DEBUG_AUTO_STEP,     ID_DEBUG_SET_PC,          ID_DEBUG_RUN_BREAK_COUNT,
    ID_DEBUG_GROUP_RUN1,    ID_DEBUG_GROUP_RUN2,      ID_DEBUG_GROUP_RUN3,
    ID_DEBUG_GROUP_RUN4,    ID_MEMORY_DOWNLOAD,       ID_MEMORY_CONFIG,
    ID_BREAK_TOGGLE,        ID_BREAK_ENABLE,          ID_BREAK_ENABLE_ALL,
    ID_BREAK_DISABLE_ALL,   ID_BREAK_CLEAR_ALL,       ID_BREAK_SET_AT,
    ID_BREAK_MANAGER,       ID_BREAK_TRACE_MEMORY,    ID_BREAK_WAVE_RECORDER,
    ID_SETTINGS_EMULATOR,   ID_SETTINGS_EMULATOR + 1, ID_SETTINGS_DIAGNOSE};

TEST_F(RouterTest, FlagsDecideTheDebuggerCommandsAndTheRestStaysAsTheTablesSay) {
    struct Row {
        const char* state;
        std::vector<int> flags;
        std::vector<UINT> enabled; // among kFlagCommands
    };
    // Every flag that a stopped target turns on in this table. Left out are download, memory
    // configuration, the last two breakpoint flags, the diagnosis and the two numbers without a
    // command.
    std::vector<int> stopped;
    for (int i = 0; i < CS_COUNT; ++i)
        if (i != CS_DOWNLOAD && i != CS_MEMORY_CONFIG && i != CS_BREAK_LAST - 1 && i != CS_BREAK_LAST &&
            i != CS_EMU_DIAGNOSIS && i != 27 && i != 28) // 27, 28: no command
            stopped.push_back(i);
    // The same state seen from the commands. Flags and commands are numbered differently, so the
    // five commands of the flags left out above are named here again.
    std::vector<UINT> stoppedEnabled;
    for (UINT id : kFlagCommands)
        if (id != ID_MEMORY_DOWNLOAD && id != ID_MEMORY_CONFIG && id != ID_BREAK_TRACE_MEMORY &&
            id != ID_BREAK_WAVE_RECORDER && id != ID_SETTINGS_DIAGNOSE)
            stoppedEnabled.push_back(id);
    const Row rows[] = {
        {"no emulator answers", {}, {}},
        {"the target runs", {CS_RESET, CS_RETURN_MONITOR}, {ID_DEBUG_RESET, ID_DEBUG_MONITOR}},
        {"stopped", stopped, stoppedEnabled},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        SetFlags(std::initializer_list<int>());
        for (int i : r.flags)
            host.Block()->pCommandState->bEnabled[i] = 1;
        // Each command is checked in each state, the disabled ones too, so a command tied to the
        // wrong flag fails even if its own flag is right.
        for (UINT id : kFlagCommands) {
            const bool expected = std::find(r.enabled.begin(), r.enabled.end(), id) != r.enabled.end();
            EXPECT_EQ(Enabled(id), expected) << id;
        }
        // Never governed by a flag.
        for (UINT id : {32222u, 32223u, 32224u, 32225u, 32228u, 32229u, 32231u, 32243u, 32264u, 32199u})
            EXPECT_TRUE(Enabled(id)) << id;
        // These stay disabled under all three flag sets, with no project and no document open.
        for (UINT id : {32076u, 32083u, 32261u, 32262u, 32263u})
            EXPECT_FALSE(Enabled(id)) << id;
    }
}

TEST_F(RouterTest, ProjectItemsFollowTheProjectAndTheDebugTable) {
    // Stands for a loaded debug table; its address is what makes the pointer non-null.
    std::uint8_t image[4] = {};
    struct Row {
        int open;
        std::uint8_t* table;
        bool projectItems, symbolItems;
    } rows[] = {{0, nullptr, false, false}, {1, nullptr, true, false}, {1, image, true, true}};
    for (const Row& r : rows) {
        // The trace number joins both conditions: 0 is closed without a table, 10 open without
        // one, 11 open with one.
        SCOPED_TRACE(r.open * 10 + (r.table != nullptr));
        tree.open = r.open;
        host.Block()->pDebugState->pDebugTable = r.table;
        // These three are offered with or without an open project.
        for (UINT id : {32800u, 32801u, 32802u})
            EXPECT_TRUE(Enabled(id)) << id;
        for (UINT id = ID_PROJECT_EXPORT; id <= ID_PROJECT_CLEAN; ++id)
            EXPECT_EQ(Enabled(id), r.projectItems) << id;
        for (UINT id = ID_PROJECT_VARIABLES; id <= ID_PROJECT_STRUCTURE; ++id)
            EXPECT_EQ(Enabled(id), r.symbolItems) << id;
    }
    // The image is a local of this test while the global block lives on into TearDown, so the
    // pointer must not stay behind.
    host.Block()->pDebugState->pDebugTable = nullptr;
}

TEST_F(RouterTest, AutoTraceAndStepKeepEachOtherOutAndRenameTheirItem) {
    for (const kiv::test::AutoRepetitionRow& r : kiv::test::AutoRepetitionRows()) {
        SCOPED_TRACE(std::to_string(r.start) + " flags " + std::to_string(r.flags.size()));
        SetFlags({});
        for (int i : r.flags)
            host.Block()->pCommandState->bEnabled[i] = 1;
        // A start of 0 means that no repetition runs in this row and only the flags count.
        if (r.start) Command(r.start);
        const kiv::ui::CmdUI t = Update(ID_DEBUG_AUTO_TRACE), s = Update(ID_DEBUG_AUTO_STEP);
        EXPECT_EQ(t.enabled, r.traceEnabled);
        // An item that keeps its menu text leaves the optional empty, which the table writes as
        // "".
        EXPECT_EQ(t.text.value_or(""), r.traceText);
        EXPECT_EQ(s.enabled, r.stepEnabled);
        EXPECT_EQ(s.text.value_or(""), r.stepText);
        if (r.start) {
            EXPECT_TRUE(frame->IsTimerActive(CMainFrame::kAutoStepTimer));
            Command(r.start); // the same item stops it
            EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kAutoStepTimer));
            // Both states must be off again here, or the next row would begin with a repetition
            // still running.
            EXPECT_FALSE(router->RunControl().IsAutoTrace() || router->RunControl().IsAutoStep());
        }
    }
}

TEST_F(RouterTest, EachCommandCallsItsDriverExportAndMissingExportsDoNothing) {
    StartFakeDriver();
    // Each command with the one line it must leave in the log, or nullptr for none. The number
    // after a name is the argument passed: the two run commands share Cmd_Run and differ by 0 and
    // 1, and the groups pass 1 and 4.
    const std::pair<UINT, const char*> rows[] = {
        {ID_DEBUG_RESET, "Cmd_Reset"},
        {ID_DEBUG_MONITOR, "Cmd_Monitor"},
        {ID_DEBUG_TRACE_DISASM, "Cmd_Trace_Disasm"},
        {ID_DEBUG_STEP_DISASM, "Cmd_Step_Disasm"},
        {ID_DEBUG_RUN, "Cmd_Run 0"},
        {ID_DEBUG_RUN_TO_RETURN, "Cmd_UntilRet"},
        {ID_DEBUG_RUN_NO_BREAK, "Cmd_Run 1"},
        {ID_DEBUG_EXECUTE_TO, "Cmd_ExecuteTo"},
        {ID_DEBUG_RUN_BREAK_COUNT, "Write_RepeatCount"},
        {ID_DEBUG_GROUP_RUN1, "Cmd_BPRun 1"},
        {ID_DEBUG_GROUP_RUN4, "Cmd_BPRun 4"},
        {ID_MEMORY_DOWNLOAD, "Memory_Download"},
        {ID_MEMORY_CONFIG, "Memory_Config"},
        {ID_BREAK_ENABLE_ALL, "EnableBreakPoint"},
        {ID_BREAK_DISABLE_ALL, "DisableBreakPoint"},
        {ID_BREAK_CLEAR_ALL, "ClearBreakPoint"},
        {ID_BREAK_SET_AT, "SetAtBreakPoint"},
        {ID_SETTINGS_EMULATOR, "EmulatorSetting"},
        {ID_SETTINGS_COMMUNICATION, "DriveSettings"},
        // No export in this driver, or the views carry the command out: nothing.
        {ID_DEBUG_ALT_TRACE, nullptr},
        {ID_SETTINGS_DIAGNOSE, nullptr},
        {ID_SETTINGS_RELEASE, nullptr},
        {ID_DEBUG_RUN_TO_CURSOR, nullptr},
        {ID_DEBUG_SET_PC, nullptr},
        {ID_BREAK_TOGGLE, nullptr},
        {ID_DEBUG_TRACE_SOURCE, nullptr},
        {ID_DEBUG_STEP_SOURCE, nullptr}, // no debug information
    };
    for (const auto& [id, expected] : rows) {
        // The log is removed before each command, so a stray second call would also break the
        // comparison.
        std::remove(logPath.c_str());
        Command(id);
        EXPECT_EQ(Log(), expected ? Strings{expected} : Strings{}) << id;
    }
    EXPECT_TRUE(script.requests().empty()) << "nothing is reported";

    // The status window items call the export their descriptor names.
    _StatusItem items[2] = {};
    std::snprintf(items[1].szExport, sizeof items[1].szExport, "Status_Fake");
    // The descriptors go in wParam and their count, 2, in lParam. Index 0 keeps an empty name and
    // index 2 lies past the end, so of the three commands below only the middle index may call an
    // export.
    SendMessage(frame->GetSafeHwnd(), UM_SET_STATUS_ITEMS, WPARAM(items), 2);
    std::remove(logPath.c_str());
    Command(ID_VIEW_STATUS_ITEM_FIRST + 1);
    Command(ID_VIEW_STATUS_ITEM_FIRST);     // an empty name
    Command(ID_VIEW_STATUS_ITEM_FIRST + 2); // past the count
    EXPECT_EQ(Log(), Strings{"Status_Fake"});

    // Without a driver nothing happens and nothing is shown.
    host.UnloadEmulatorDriver();
    // Unloading may itself leave lines in the log, so it is cleared once more before the commands
    // are tried.
    std::remove(logPath.c_str());
    for (UINT id : {32150u, 32152u, 32158u, 32169u, 32196u})
        Command(id);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(script.requests().empty());
}

TEST_F(RouterTest, TraceAndStepFollowTheActiveWindowAndTheDebugInformation) {
    StartFakeDriver();
    struct Row {
        const char* active; // "" none, "src", "dis"
        int sourceDebug;
        // The plain trace and step look at the active window, and the source trace does not. With
        // a source window in front and no debug information they do nothing; they do not fall back
        // to single instructions.
        Strings trace, step, sourceTrace;
    } rows[] = {
        {"", 1, {"Cmd_Trace_Disasm"}, {"Cmd_Step_Disasm"}, {"Cmd_Trace_Source"}},
        {"dis", 1, {"Cmd_Trace_Disasm"}, {"Cmd_Step_Disasm"}, {"Cmd_Trace_Source"}},
        {"src", 1, {"Cmd_Trace_Source"}, {"Cmd_Step_Source"}, {"Cmd_Trace_Source"}},
        {"src", 0, {}, {}, {}},
        {"dis", 0, {"Cmd_Trace_Disasm"}, {"Cmd_Step_Disasm"}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.active) + " " + std::to_string(r.sourceDebug));
        // The window of the row before must be gone, or it would still be the active one in a row
        // that wants none.
        frame->Area()->CloseAllDocuments(true);
        QApplication::processEvents();
        if (*r.active) {
            // The first letter decides: 's' opens a source window, anything else a disassembly
            // window.
            ASSERT_NE((*r.active == 's' ? editors : disasm)->OpenDocumentFile(""), nullptr);
        }
        host.Block()->pDebugState->bSourceDebug = r.sourceDebug;
        std::remove(logPath.c_str());
        Command(ID_DEBUG_TRACE);
        EXPECT_EQ(Log(), r.trace);
        std::remove(logPath.c_str());
        Command(ID_DEBUG_STEP);
        EXPECT_EQ(Log(), r.step);
        std::remove(logPath.c_str());
        Command(ID_DEBUG_TRACE_SOURCE);
        EXPECT_EQ(Log(), r.sourceTrace);
    }
}

TEST_F(RouterTest, AutoRepetitionsChooseAfreshAndAKeyEndsThem) {
    StartFakeDriver();
    host.Block()->pDebugState->bSourceDebug = 1;
    ASSERT_NE(editors->OpenDocumentFile(""), nullptr);
    Command(ID_DEBUG_AUTO_TRACE);
    // The tick is called directly, so the test neither waits for the timer nor depends on its
    // interval.
    frame->OnTimer(CMainFrame::kAutoStepTimer);
    EXPECT_TRUE(frame->IsTimerActive(CMainFrame::kAutoStepTimer)) << "armed again after the trace";
    ASSERT_NE(disasm->OpenDocumentFile(""), nullptr); // the disassembly window comes to the front
    frame->OnTimer(CMainFrame::kAutoStepTimer);
    // The log was last emptied by StartFakeDriver, so it holds both ticks: one by source, then one
    // by instruction once the disassembly window was active.
    EXPECT_EQ(Log(), (Strings{"Cmd_Trace_Source", "Cmd_Trace_Disasm"}));

    // Both forced on: a step, not a trace.
    router->RunControl().StartAutoStep();
    std::remove(logPath.c_str());
    frame->OnTimer(CMainFrame::kAutoStepTimer);
    EXPECT_EQ(Log(), Strings{"Cmd_Step_Disasm"});

    // Any key stops both; the next tick does nothing and arms nothing.
    frame->PreprocessKey('A', 0);
    EXPECT_FALSE(router->RunControl().IsAutoStep() || router->RunControl().IsAutoTrace());
    EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kAutoStepTimer));
    std::remove(logPath.c_str());
    // Stands for a tick that was already on its way when the key came.
    frame->OnTimer(CMainFrame::kAutoStepTimer);
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kAutoStepTimer));
}

TEST_F(RouterTest, LeavingDebugStateEndsStepsBySource) {
    StartFakeDriver();
    ASSERT_NE(editors->OpenDocumentFile(""), nullptr);
    host.Block()->pDebugState->bSourceDebug = 1;
    SendMessage(frame->GetSafeHwnd(), UM_SET_DEBUG_STATIC, 1, 0);
    EXPECT_EQ(host.Block()->pDebugState->bSourceDebug, 1);
    // Drops what the message above made the view write, so the log below starts with
    // LeaveDebugState.
    std::remove(logPath.c_str());
    LeaveDebugState(frame->GetSafeHwnd());
    EXPECT_EQ(host.Block()->pDebugState->bSourceDebug, 0);
    // The source window is active and source debugging is off, so neither step may reach the
    // driver. The single line in the log comes from the one open editor.
    Command(ID_DEBUG_STEP);
    Command(ID_DEBUG_STEP_SOURCE);
    EXPECT_EQ(Log(), Strings{"view 1548"}) << "the editors heard it; F8 steps through no stale table";
}

TEST_F(RouterTest, EditorsWriteTheirBreakpointsBeforeTheManagerOpensAndBookmarksGoEverywhere) {
    StartFakeDriver();
    // Two editors, so that the log shows whether a message went to both or just to the active one.
    ASSERT_NE(editors->OpenDocumentFile(""), nullptr);
    ASSERT_NE(editors->OpenDocumentFile(""), nullptr);
    EXPECT_TRUE(Enabled(ID_EDIT_CLEAR_ALL_BOOKMARK));
    Command(ID_BREAK_MANAGER);
    Command(ID_EDIT_CLEAR_ALL_BOOKMARK);
    const std::string save = "view " + std::to_string(UM_EDIT_SAVE_BREAK_POINT);
    const std::string bookmarks = "view " + std::to_string(UM_REMOVE_ALL_BOOKMARK);
    // Views and driver write to the same log, which makes the order visible: both saves must come
    // before the manager opens, or it would start without the breakpoints still held by the
    // editors.
    EXPECT_EQ(Log(), (Strings{save, save, "BreakPointManager", bookmarks, bookmarks}));
    frame->Area()->CloseAllDocuments(true);
    QApplication::processEvents();
    EXPECT_FALSE(Enabled(ID_EDIT_CLEAR_ALL_BOOKMARK));
}

TEST_F(RouterTest, PanesToggleWithTheirCheckMarkAndTheRegisterPaneReadsAgain) {
    auto* registers = dynamic_cast<CountingPane*>(frame->PaneAt(DOCKBAR_REGISTER));
    ASSERT_TRUE(registers && frame->PaneAt(DOCKBAR_WORKSPACE1));
    // The panes start hidden: the first round shows them and the second hides them again with the
    // same commands.
    for (bool visible : {true, false}) {
        Command(ID_VIEW_PROJECT_MANAGER);
        Command(ID_VIEW_REGISTERS);
        EXPECT_EQ(frame->PaneAt(DOCKBAR_WORKSPACE1)->IsPaneVisible(), visible);
        // Comparing with a filled optional also demands that a check state was given at all; an
        // item without one would fail even in the hidden round.
        EXPECT_EQ(Update(ID_VIEW_PROJECT_MANAGER).checked, std::optional<bool>(visible));
        EXPECT_EQ(Update(ID_VIEW_REGISTERS).checked, std::optional<bool>(visible));
    }
    EXPECT_EQ(registers->refreshes, 1) << "read again when shown, not when hidden";
    EXPECT_EQ(Update(ID_VIEW_WATCH1).checked, std::optional<bool>(false))
        << "a pane nobody made is unchecked";
}

TEST_F(RouterTest, WorkbookModeTogglesBack) {
    // A reference into the option block, so the test sees that the command writes the option as
    // well as changing the view. 1 goes with tabs, 0 with separate windows.
    auto& sheet = host.Block()->pGeneralOption->SheetModel;
    sheet = 0;
    Command(ID_WINDOW_SHEET_MODEL);
    EXPECT_EQ(sheet, 1);
    EXPECT_EQ(frame->Area()->viewMode(), QMdiArea::TabbedView);
    EXPECT_EQ(Update(ID_WINDOW_SHEET_MODEL).checked, std::optional<bool>(true));
    Command(ID_WINDOW_SHEET_MODEL);
    EXPECT_EQ(sheet, 0);
    EXPECT_EQ(frame->Area()->viewMode(), QMdiArea::SubWindowView);
}

TEST_F(RouterTest, PlugInsLoadedForOneCallReportAMissingLibraryTheKeptOneStaysQuiet) {
    router->Prefpanel().Load(); // no options library in the program folder
    EXPECT_EQ(router->Prefpanel().Handle(), 0u);
    EXPECT_TRUE(Enabled(ID_SETTINGS_OPTIONS));
    // The kept library was tried by Load above, so the command finds the handle 0 and stays
    // silent, while its menu item remains enabled.
    Command(ID_SETTINGS_OPTIONS);
    EXPECT_TRUE(script.requests().empty());
    // The project counts as open from here on, for the commands that need one.
    tree.open = 1;
    for (UINT id : {32224u, 32225u, 32814u}) {
        // Each command tries its library anew and so must report the failure each time, with one
        // message that names the library.
        Command(id);
        const auto shown = script.Take();
        ASSERT_EQ(shown.size(), 1u) << id;
        EXPECT_NE(shown[0].text.find(id == ID_PROJECT_VARIABLES ? "Symscope" : "Prefpanel"),
                  std::string::npos)
            << shown[0].text;
    }
    Command(ID_PROJECT_ADD_FILE);
    Command(ID_PROJECT_IMPORT_FILE);
    Command(ID_PROJECT_PROPERTIES);
    Command(ID_PROJECT_CLEAN);
    // Chosen from the menu, the commands hand the tree -1 and no particular item.
    EXPECT_EQ(tree.calls, (Strings{"add -1", "copy -1", "property -1", "clean"}));
    // The driver manager: the frame knows it is open while the call runs.
    Install("FakeSetupdesk.so", "Setupdesk.so");
    int stateDuringCall = -1;
    // The command returns only when the manager's window is closed, so the timer has to be set
    // beforehand. It fires while the manager runs, notes the frame's state and closes the window.
    QTimer::singleShot(0, [&] {
        stateDuringCall = frame->DriverManagerState();
        SendMessage(host.State().hDriverManagerWnd, WM_CLOSE, 0, 0);
    });
    Command(ID_SETTINGS_DRIVER_MANAGER);
    // The start value -1 would remain if the timer had never fired during the call.
    EXPECT_EQ(stateDuringCall, 1);
    EXPECT_EQ(frame->DriverManagerState(), 0);
    EXPECT_EQ(Log(), (Strings{"manager open 1", "manager closed"}));
}

TEST_F(RouterTest, ProjectCommandsComeFirstAndOnlyWhenSet) {
    // A command map that records what it handles. It has no entry for 32150, which therefore has
    // to travel on to the router.
    struct Project : kiv::ui::CommandMap {
        std::vector<UINT> ran;
        Project() {
            for (UINT id :
                 {32000u, 32004u, 32101u, 32121u, 32241u, 32242u, 32800u, 32809u, 57600u, 57601u, 32264u})
                OnCommand(id, [this](UINT command) { ran.push_back(command); });
        }
    } project;
    StartFakeDriver();
    EXPECT_TRUE(router->HasCommand(ID_PROJECT_BUILD)) << "offered before the project commands are set";
    // Both run before the map is set. They must leave neither an entry in project.ran nor a line
    // in the log, which the comparisons below would show.
    Command(ID_PROJECT_BUILD);
    Command(ID_FILE_NEW);
    router->SetProjectCommands(&project);
    for (UINT id :
         {32000u, 32004u, 32101u, 32121u, 32241u, 32242u, 32800u, 32809u, 57600u, 57601u, 32264u, 32150u})
        Command(id);
    EXPECT_EQ(
        project.ran,
        (std::vector<UINT>{ID_FILE_SAVE_ALL, ID_FILE_RECENT_FIRST, ID_VIEW_MEMORY_ITEM_FIRST,
                           ID_VIEW_DISASM_ITEM_FIRST, ID_WINDOW_CLOSE, ID_WINDOW_CLOSE_ALL, ID_PROJECT_NEW,
                           ID_PROJECT_REBUILD_AND_LOAD, ID_FILE_NEW, ID_FILE_OPEN, ID_APP_ABOUT}));
    EXPECT_EQ(Log(), Strings{"Cmd_Reset"}) << "what they leave goes on to the router";
    // The project map is a local that dies at the end of this test, before TearDown destroys the
    // router, so the router must let go of it here.
    router->SetProjectCommands(nullptr);
}

TEST_F(RouterTest, ToolbarsUpdateOnlyAfterAPollThatChangedSomething) {
    QAction* reset = nullptr;
    // A command can have an action in a menu and another on a toolbar. The parent's type picks the
    // toolbar's, whose state changes only when it is updated.
    for (QAction* a : frame->findChildren<QAction*>())
        if (kiv::ui::CommandOf(a) == ID_DEBUG_RESET && qobject_cast<QToolBar*>(a->parent())) reset = a;
    ASSERT_TRUE(reset);
    SetFlags({});
    // AfterPoll compares the present state with that of its last call, updates the toolbars if
    // they differ, and returns whether they did. The first call counts as a change.
    EXPECT_TRUE(router->AfterPoll());
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_FALSE(router->AfterPoll()) << "nothing changed";
    SetFlags({CS_RESET});
    EXPECT_TRUE(router->AfterPoll());
    EXPECT_TRUE(reset->isEnabled());
    // The flags stay the same from here on. The auto trace and the open project must each count as
    // a change by themselves, and only the repeated call at the end is quiet.
    router->RunControl().StartAutoTrace();
    EXPECT_TRUE(router->AfterPoll());
    router->RunControl().StopAutoTrace();
    EXPECT_TRUE(router->AfterPoll());
    tree.open = 1;
    EXPECT_TRUE(router->AfterPoll());
    EXPECT_FALSE(router->AfterPoll());
}

} // namespace

namespace {

TEST_F(RouterTest, ScreenshotOfTheViewMenuShowsItsChineseItemsAndCheckMarks) {
    frame->resize(1000, 700);
    frame->show();
    Command(ID_VIEW_PROJECT_MANAGER); // project manager shown
    QMenu* view = nullptr;
    // The menu is found by the Chinese title it starts with, so whatever follows that title does
    // not matter.
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() && top->text().startsWith(QString::fromUtf8("视图"))) view = top->menu();
    ASSERT_TRUE(view);
    view->popup(frame->mapToGlobal(QPoint(40, 20))); // updates the items before it opens
    QApplication::processEvents();
    const QImage shot = view->grab().toImage();
    const QString folder = kiv::test::ArtifactFolder(QStringLiteral("shell"));
    EXPECT_TRUE(shot.save(folder + "/view-menu.png"));

    QAction* projectItem = nullptr;
    QAction* fileItem = nullptr;
    for (QAction* a : view->actions()) {
        if (kiv::ui::CommandOf(a) == ID_VIEW_PROJECT_MANAGER) projectItem = a;
        if (kiv::ui::CommandOf(a) == ID_VIEW_FILE_MANAGER) fileItem = a;
        if (!a->isSeparator() && a->isVisible()) {
            // Only the label is checked: the part after the tab is the shortcut, and '&' marks the
            // access key and is not drawn itself.
            EXPECT_TRUE(AllGlyphsDrawn(a->text().section('\t', 0, 0).remove('&'), view->font()))
                << a->text().toStdString();
        }
    }
    ASSERT_TRUE(projectItem && fileItem);
    EXPECT_TRUE(projectItem->isChecked());
    EXPECT_FALSE(fileItem->isChecked());
    // The checked row carries a mark left of its text; the unchecked one none.
    auto inkLeftOf = [&](QAction* a) {
        const QRect r = view->actionGeometry(a);
        return DarkerPixels(shot, QRect(r.left(), r.top(), 22, r.height()),
                            shot.pixel(r.right() - 2, r.center().y()));
    };
    // The margin of 5 pixels keeps a few stray dark ones from passing as a check mark.
    EXPECT_GT(inkLeftOf(projectItem), inkLeftOf(fileItem) + 5);
    view->close();
}

} // namespace
