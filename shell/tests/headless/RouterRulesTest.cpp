// The command router without a window: each command's availability from the
// driver's flags, the documents, the panes and the project; each command's
// action on the fake driver, the frame and the project tree; when the
// toolbars are asked again.
#include <functional>
#include <optional>

#include "abi/CommandIds.h"
#include "abi/Messages.h"
#include "platform/core/Registry.h"
#include "shell/tests/AutoRepetitionRows.h"
#include "shell/tests/headless/CoreRig.h"

namespace {

using Strings = std::vector<std::string>;

class RouterRules : public CoreRig {};

// The rows tell apart two kinds of no: a command the router answers as disabled (handled, not
// enabled) and one it leaves to others (not handled). Pairs with and without a flag show that the
// flag alone makes the difference.
TEST_F(RouterRules, AvailabilityFollowsFlagsDocumentsPanesAndTheProject) {
    // Only its address is used, as a debug table that is not null.
    std::uint8_t table[4] = {};
    struct Row {
        const char* what;
        UINT id;
        std::function<void()> setup;
        bool handled;
        bool enabled = false;
        // nullopt expects that the router says nothing about a check mark, which is different from
        // false: a recent file has no mark at all, a hidden pane has one that is off.
        std::optional<bool> checked = std::nullopt;
    };
    auto none = [] {};
    // Returns the setup and does not run it. The flag is captured by value because the parameter
    // is gone by the time the row calls it.
    auto openModified = [this](bool editor) {
        return [this, editor] {
            frame.Open(editor);
            frame.Active()->modified = true;
        };
    };
    // Some rows sit one past the end of a range. The ids after the last group and after the last
    // breakpoint command are not handled, while the one after the last memory command is handled
    // and enabled without any flag.
    const Row rows[] = {
        {"save: nothing open", ID_FILE_SAVE, none, true, false},
        {"save: the active window modified", ID_FILE_SAVE, openModified(false), true, true},
        {"save all: only another kind of window modified", ID_FILE_SAVE_ALL, openModified(false), true,
         false},
        {"save all: an editor modified under another window", ID_FILE_SAVE_ALL,
         [&] {
             // The modified editor is opened first and then covered by another window, so the
             // active window is not modified. Save all must still be enabled, as it looks at all
             // editors and not only at the active window.
             openModified(true)();
             frame.Open(false);
         },
         true, true},
        {"clear bookmarks: no editor", ID_EDIT_CLEAR_ALL_BOOKMARK, [&] { frame.Open(false); }, true, false},
        {"clear bookmarks: an editor", ID_EDIT_CLEAR_ALL_BOOKMARK, [&] { frame.Open(true); }, true, true},
        {"a recent file", ID_FILE_RECENT_FIRST, none, true, true},
        {"a hidden pane", ID_VIEW_REGISTERS, none, true, true, false},
        {"a shown pane", ID_VIEW_REGISTERS, [&] { frame.shown.insert(DOCKBAR_REGISTER); }, true, true, true},
        {"a pane the frame lacks", ID_VIEW_SFR, none, true, true, false},
        {"the status window keeps its own state", ID_VIEW_EMULATOR_STATUS, none, false},
        {"no menu item", ID_VIEW_UNUSED1, none, true, false},
        {"no menu item either", ID_VIEW_UNUSED2, none, true, false},
        {"a status item", ID_VIEW_STATUS_ITEM_FIRST, none, true, true},
        {"reset without its flag", ID_DEBUG_RESET, none, true, false},
        {"reset with its flag", ID_DEBUG_RESET, [&] { SetFlags({CS_RESET}); }, true, true},
        {"trace by source shares the trace flag", ID_DEBUG_TRACE_SOURCE, [&] { SetFlags({CS_TRACE}); }, true,
         true},
        {"step by instruction shares the step flag", ID_DEBUG_STEP_DISASM, [&] { SetFlags({CS_STEP}); }, true,
         true},
        {"the fourth group", ID_DEBUG_GROUP_RUN4, [&] { SetFlags({CS_GROUP_RUN_LAST}); }, true, true},
        {"add watch has no rule here", ID_DEBUG_ADD_WATCH, none, false},
        {"past the groups", ID_DEBUG_GROUP_RUN4 + 1, none, false},
        {"memory settings without their flag", ID_MEMORY_CONFIG, none, true, false},
        {"past the memory flags", ID_MEMORY_CONFIG + 1, none, true, true},
        {"wave recorder with its flag", ID_BREAK_WAVE_RECORDER, [&] { SetFlags({CS_BREAK_LAST}); }, true,
         true},
        {"past the breakpoint flags", ID_BREAK_WAVE_RECORDER + 1, none, false},
        {"driver manager: no flag", ID_SETTINGS_DRIVER_MANAGER, none, true, true},
        {"diagnosis without its flag", ID_SETTINGS_DIAGNOSE, none, true, false},
        {"diagnosis with its flag", ID_SETTINGS_DIAGNOSE, [&] { SetFlags({CS_EMU_DIAGNOSIS}); }, true, true},
        {"workbook off", ID_WINDOW_SHEET_MODEL, none, true, true, false},
        {"workbook on", ID_WINDOW_SHEET_MODEL, [&] { host.Block()->pGeneralOption->SheetModel = 1; }, true,
         true, true},
        {"close window is the documents' rule", ID_WINDOW_CLOSE, none, false},
        {"help topics", ID_HELP_TOPICS, none, true, false},
        {"about", ID_APP_ABOUT, none, true, true},
        {"forget settings has no rule", ID_HELP_FORGET_SETTINGS, none, false},
        {"new project without a project", ID_PROJECT_NEW, none, true, true},
        {"build without a project", ID_PROJECT_BUILD, none, true, false},
        {"build with a project", ID_PROJECT_BUILD, [&] { tree.open = 1; }, true, true},
        {"clean with a project", ID_PROJECT_CLEAN, [&] { tree.open = 1; }, true, true},
        {"variables without debug information", ID_PROJECT_VARIABLES, [&] { tree.open = 1; }, true, false},
        {"structure with debug information", ID_PROJECT_STRUCTURE,
         [&] { host.Block()->pDebugState->pDebugTable = table; }, true, true},
        {"not the router's", ID_EDIT_COPY, none, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Everything a row can change is put back here, before its setup. Done at the end of the
        // loop it would be skipped by the continue below.
        frame.CloseAll();
        frame.shown.clear();
        tree.open = 0;
        SetFlags({});
        host.Block()->pDebugState->pDebugTable = nullptr;
        host.Block()->pGeneralOption->SheetModel = 0;
        r.setup();
        const kiv::ui::CmdUI ui = Update(r.id);
        EXPECT_EQ(ui.handled, r.handled);
        // For a command left to others the router's state of the item means nothing, so it is not
        // compared.
        if (!r.handled) continue;
        EXPECT_EQ(ui.enabled, r.enabled);
        EXPECT_EQ(ui.checked, r.checked);
    }
    // The table is a local of this test; the host's block must not keep its address once the test
    // returns.
    host.Block()->pDebugState->pDebugTable = nullptr;
}

// Both items are asked after each start, because starting one of the two changes whether the other
// is available as well as its own text.
TEST_F(RouterRules, AutoTraceAndStepKeepEachOtherOutAndRenameTheirItems) {
    LoadFakeDriverInHost();
    for (const kiv::test::AutoRepetitionRow& r : kiv::test::AutoRepetitionRows()) {
        SCOPED_TRACE(std::to_string(r.start) + " with " + std::to_string(r.flags.size()) + " flags");
        // Set before the start command, so that the command and both questions see the same driver
        // flags.
        SetFlags(r.flags);
        // A row with start 0 only looks at the items while nothing is running.
        if (r.start) {
            EXPECT_TRUE(router.OnCmdMsg(r.start));
        }
        const kiv::ui::CmdUI t = Update(ID_DEBUG_AUTO_TRACE), s = Update(ID_DEBUG_AUTO_STEP);
        EXPECT_EQ(t.enabled, r.traceEnabled);
        EXPECT_EQ(t.text, r.traceText);
        EXPECT_EQ(s.enabled, r.stepEnabled);
        EXPECT_EQ(s.text, r.stepText);
        // The same command again stops it and frees the timer.
        if (r.start) {
            EXPECT_TRUE(router.OnCmdMsg(r.start));
        }
        // Also checked for rows that started nothing, so no row hands a running repetition or a
        // timer to the next.
        EXPECT_FALSE(router.RunControl().IsAutoTrace() || router.RunControl().IsAutoStep());
        EXPECT_FALSE(frame.IsTimerActive(IShellFrame::kAutoStepTimer));
    }
}

// Every row compares three logs, the driver's, the frame's and the tree's, so a command that
// reaches the right place and a second one besides fails too.
TEST_F(RouterRules, EachCommandReachesItsDriverExportFrameCallOrTreeCall) {
    LoadFakeDriverInHost();
    // One status item, naming the export to call. The first status id resolves to it; the next id
    // has no item behind it and must call nothing.
    _StatusItem status[1] = {};
    std::snprintf(status[0].szExport, sizeof status[0].szExport, "Status_Fake");
    host.SetDescriptors(UM_SET_STATUS_ITEMS, status, 1);
    struct Row {
        const char* what;
        UINT id;
        std::function<void()> setup;
        Strings driver; // the fake driver's log
        // Left out in a row, this expects no calls at all; the same goes for the tree's list.
        Strings frameCalls = {};
        Strings treeCalls = {};
    };
    auto none = [] {};
    // Stepping by source needs both conditions. An editor alone gives no call, another kind of
    // window gives the instruction variant, and an editor with debug state gives Cmd_Trace_Source
    // or Cmd_Step_Source.
    auto sourceDebug = [this] {
        frame.Open(true);
        host.Block()->pDebugState->bSourceDebug = 1;
    };
    // Where the log shows a number it is the argument passed on: a normal run passes 0, a run
    // without breakpoints 1, and the third group command 3.
    const Row rows[] = {
        {"reset", ID_DEBUG_RESET, none, {"Cmd_Reset"}},
        {"monitor", ID_DEBUG_MONITOR, none, {"Cmd_Monitor"}},
        {"trace outside an editor", ID_DEBUG_TRACE, [&] { frame.Open(false); }, {"Cmd_Trace_Disasm"}},
        {"trace in an editor", ID_DEBUG_TRACE, sourceDebug, {"Cmd_Trace_Source"}},
        // The loaded program has no line table: stepping by source does nothing.
        {"trace in an editor without debug state", ID_DEBUG_TRACE, [&] { frame.Open(true); }, {}},
        {"trace by instruction in an editor", ID_DEBUG_TRACE_DISASM, sourceDebug, {"Cmd_Trace_Disasm"}},
        {"step outside an editor", ID_DEBUG_STEP, none, {"Cmd_Step_Disasm"}},
        {"step in an editor", ID_DEBUG_STEP, sourceDebug, {"Cmd_Step_Source"}},
        {"step by source without debug state", ID_DEBUG_STEP_SOURCE, none, {}},
        // No emulator answering: the step says so (in the debug-message pane) and calls nothing.
        {"step with the emulator gone", ID_DEBUG_STEP, [&] { host.State().nRunState = 0; }, {}},
        {"run", ID_DEBUG_RUN, none, {"Cmd_Run 0"}},
        {"run without breakpoints", ID_DEBUG_RUN_NO_BREAK, none, {"Cmd_Run 1"}},
        {"to the return", ID_DEBUG_RUN_TO_RETURN, none, {"Cmd_UntilRet"}},
        {"execute to", ID_DEBUG_EXECUTE_TO, none, {"Cmd_ExecuteTo"}},
        // Like the real driver, the fake has no alternate trace.
        {"alternate trace", ID_DEBUG_ALT_TRACE, none, {}},
        {"break count", ID_DEBUG_RUN_BREAK_COUNT, none, {"Write_RepeatCount"}},
        {"group 3", ID_DEBUG_GROUP_RUN3, none, {"Cmd_BPRun 3"}},
        {"run to the cursor is the views'", ID_DEBUG_RUN_TO_CURSOR, none, {}},
        {"download", ID_MEMORY_DOWNLOAD, none, {"Memory_Download"}},
        {"memory settings", ID_MEMORY_CONFIG, none, {"Memory_Config"}},
        {"enable all", ID_BREAK_ENABLE_ALL, none, {"EnableBreakPoint"}},
        {"disable all", ID_BREAK_DISABLE_ALL, none, {"DisableBreakPoint"}},
        {"clear all", ID_BREAK_CLEAR_ALL, none, {"ClearBreakPoint"}},
        {"set at", ID_BREAK_SET_AT, none, {"SetAtBreakPoint"}},
        {"breakpoint manager", ID_BREAK_MANAGER, none, {"BreakPointManager"}},
        {"emulator settings", ID_SETTINGS_EMULATOR, none, {"EmulatorSetting"}},
        {"communication", ID_SETTINGS_COMMUNICATION, none, {"DriveSettings"}},
        {"driver manager", ID_SETTINGS_DRIVER_MANAGER, none, {}, {"driver manager 1", "driver manager 0"}},
        {"environment", ID_SETTINGS_ENVIRONMENT, none, {}, {"customize"}},
        {"workbook", ID_WINDOW_SHEET_MODEL, none, {}, {"sheet model"}},
        {"a status item", ID_VIEW_STATUS_ITEM_FIRST, none, {"Status_Fake"}},
        {"a status item the driver did not publish", ID_VIEW_STATUS_ITEM_FIRST + 1, none, {}},
        {"add a file", ID_PROJECT_ADD_FILE, none, {}, {}, {"add -1"}},
        {"import a file", ID_PROJECT_IMPORT_FILE, none, {}, {}, {"copy -1"}},
        {"properties", ID_PROJECT_PROPERTIES, none, {}, {}, {"property -1"}},
        {"clean", ID_PROJECT_CLEAN, none, {}, {}, {"clean"}},
        // Without project commands their ids are taken and do nothing.
        {"build", ID_PROJECT_BUILD, none, {}},
        {"save all", ID_FILE_SAVE_ALL, none, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        frame.CloseAll();
        frame.calls.clear();
        tree.calls.clear();
        // The source rows set this to 1; left standing, it would turn the later row for an editor
        // without debug state into a source step.
        host.Block()->pDebugState->bSourceDebug = 0;
        host.State().nRunState = 1; // the emulator answers, stopped
        r.setup();
        // Removes what the set-up and earlier rows logged, so Log() holds this row's calls only.
        // Removing a file that is not there is harmless.
        std::remove(logPath.c_str());
        // True for the rows with empty logs as well: a command with nothing to do is still taken
        // and not offered elsewhere.
        EXPECT_TRUE(router.OnCmdMsg(r.id));
        EXPECT_EQ(Log(), r.driver);
        EXPECT_EQ(frame.calls, r.frameCalls);
        EXPECT_EQ(tree.calls, r.treeCalls);
    }
    // The contrast to the rows above: an id outside the router's own is passed on by answering
    // false.
    EXPECT_FALSE(router.OnCmdMsg(ID_EDIT_COPY));
}

// One set of windows is used from top to bottom, so each check counts on what the commands before
// it left behind.
TEST_F(RouterRules, CommandsThatReachTheEditorsThePanesAndTheFrame) {
    LoadFakeDriverInHost();
    frame.frameMessages.clear(); // the descriptors DriveInit published
    // The editor becomes documents[0]; the other window, opened last, becomes documents[1] and is
    // the active one. The editor must get its messages although it is not active.
    frame.Open(true);
    frame.Open(false);
    router.OnCmdMsg(ID_BREAK_MANAGER);
    router.OnCmdMsg(ID_EDIT_CLEAR_ALL_BOOKMARK);
    // The order follows the two commands: the breakpoint manager first has the editors save their
    // breakpoints, and clearing bookmarks comes second.
    EXPECT_EQ(frame.documents[0].messages,
              (std::vector<UINT>{UM_EDIT_SAVE_BREAK_POINT, UM_REMOVE_ALL_BOOKMARK}));
    EXPECT_TRUE(frame.documents[1].messages.empty());

    // A pane toggles; shown again it reads the target afresh. A pane the
    // frame lacks is nothing.
    router.OnCmdMsg(ID_VIEW_REGISTERS);
    EXPECT_TRUE(frame.IsPaneVisible(DOCKBAR_REGISTER));
    router.OnCmdMsg(ID_VIEW_REGISTERS);
    EXPECT_FALSE(frame.IsPaneVisible(DOCKBAR_REGISTER));
    router.OnCmdMsg(ID_VIEW_SFR);
    // One entry after three commands: showing the registers refreshes them, while hiding them and
    // asking for the missing pane do not.
    EXPECT_EQ(frame.refreshed, (std::vector<int>{DOCKBAR_REGISTER}));

    router.OnCmdMsg(ID_WINDOW_REFRESH);
    // The list was emptied at the start of the test, so this is the refresh command's message
    // alone.
    EXPECT_EQ(frame.frameMessages, (std::vector<UINT>{UM_KEY_F5_REFRESH_WND}));

    // The workbook option flips each time.
    router.OnCmdMsg(ID_WINDOW_SHEET_MODEL);
    EXPECT_EQ(host.Block()->pGeneralOption->SheetModel, 1);
    router.OnCmdMsg(ID_WINDOW_SHEET_MODEL);
    EXPECT_EQ(host.Block()->pGeneralOption->SheetModel, 0);

    // Forgetting the settings removes the program's key and nothing beside it.
    kiv::Registry().SetString(std::string(kiv::kProgramKey) + "\\Layout", "Bar", "1");
    kiv::Registry().SetString("Software\\Other", "Kept", "1");
    router.OnCmdMsg(ID_HELP_FORGET_SETTINGS);
    EXPECT_FALSE(kiv::Registry().GetString(std::string(kiv::kProgramKey) + "\\Layout", "Bar").has_value());
    EXPECT_EQ(kiv::Registry().GetString("Software\\Other", "Kept"), "1");
}

TEST_F(RouterRules, WithoutADriverNothingIsCalledAndNothingBreaks) {
    // No driver is loaded in this test. Each id is still taken, so it is not offered to anyone
    // else, and both logs must stay empty.
    for (UINT id : {ID_DEBUG_RESET, ID_DEBUG_TRACE, ID_DEBUG_STEP, ID_DEBUG_RUN, ID_DEBUG_GROUP_RUN1,
                    ID_MEMORY_DOWNLOAD, ID_BREAK_MANAGER, ID_SETTINGS_EMULATOR, ID_VIEW_STATUS_ITEM_FIRST}) {
        EXPECT_TRUE(router.OnCmdMsg(id)) << id;
    }
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(host.CallLog().empty());
}

// AfterPoll compares what the toolbars depend on with what it found at the poll before, so the
// result of each step depends on the steps already taken.
TEST_F(RouterRules, ToolbarsAreAskedAgainOnlyWhenWhatTheyShowChanged) {
    std::uint8_t table[4] = {};
    LoadFakeDriverInHost();
    EXPECT_TRUE(router.AfterPoll()); // the first poll always
    struct Step {
        const char* what;
        std::function<void()> change;
        bool asked;
    };
    // The steps are not reset in between. Setting the same flag twice shows this: the first time
    // the toolbars are asked again, the second time they are not.
    const Step steps[] = {
        {"nothing changed", [] {}, false},
        {"a driver flag", [&] { SetFlags({CS_RUN}); }, true},
        {"the same flags again", [&] { SetFlags({CS_RUN}); }, false},
        {"a project opened", [&] { tree.open = 1; }, true},
        {"debug information loaded", [&] { host.Block()->pDebugState->pDebugTable = table; }, true},
        {"auto trace started", [&] { router.RunControl().StartAutoTrace(); }, true},
        {"auto trace stopped", [&] { router.RunControl().StopAutoTrace(); }, true},
        // A command may change what a button shows (a pane's check mark).
        {"a command ran", [&] { router.OnCmdMsg(ID_VIEW_REGISTERS); }, true},
        {"nothing again", [] {}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        frame.calls.clear();
        s.change();
        // The answer and the frame's log must agree: true comes with exactly one "toolbars" call,
        // false with none.
        EXPECT_EQ(router.AfterPoll(), s.asked);
        EXPECT_EQ(frame.calls, s.asked ? Strings{"toolbars"} : Strings{});
    }
    // The steps left the block pointing at this test's local table.
    host.Block()->pDebugState->pDebugTable = nullptr;
}

} // namespace
