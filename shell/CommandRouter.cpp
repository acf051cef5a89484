/*
 * Decides for each menu and toolbar command whether it is available and carries it out.
 * OnUpdateCmdUI and OnCmdMsg both sort an id by its range: the first sets the item's state from
 * the shared block and the frame, the second calls the run control, the driver, a plug-in or the
 * frame. Once polled, AfterPoll compares a snapshot of the state with the last one and updates the
 * toolbars only on a difference. OnCmdMsg drops the validity of that snapshot, so each accepted
 * command leads to an update at the next poll.
 */
#include "shell/CommandRouter.h"

#include <cstring>

#include "abi/CommandIds.h"
#include "abi/DebugToolExports.h"
#include "abi/DriverExports.h"
#include "abi/Messages.h"
#include "platform/core/MessageBus.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/Registry.h"
#include "shell/IShellFrame.h"
#include "shell/PluginHost.h"
#include "shell/ShellHooks.h"

namespace {

// The two auto items' texts while they run and while they don't (GBK).
constexpr const char* kStopAutoTrace =
    "\xcd\xa3\xd6\xb9\xd7\xd4\xb6\xaf\xb8\xfa\xd7\xd9(&C)..."; // 停止自动跟踪(&C)...
constexpr const char* kStopAutoStep =
    "\xcd\xa3\xd6\xb9\xd7\xd4\xb6\xaf\xb5\xa5\xb2\xbd(&C)...";                // 停止自动单步(&C)...
constexpr const char* kAutoTrace = "\xd7\xd4\xb6\xaf\xb8\xfa\xd7\xd9(&C)..."; // 自动跟踪(&C)...
constexpr const char* kAutoStep = "\xd7\xd4\xb6\xaf\xb5\xa5\xb2\xbd(&M)...";  // 自动单步(&M)...

// Both ends belong to the range, as in InRange.
struct IdRange {
    UINT first, last;
};
// The ranges the application hands to the router, and the three ids outside them.
constexpr IdRange kRanges[] = {
    {ID_FILE_FIRST, ID_FILE_LAST},     {ID_VIEW_FIRST, ID_VIEW_LAST},   {ID_DEBUG_FIRST, ID_DEBUG_LAST},
    {ID_MEMORY_FIRST, ID_MEMORY_LAST}, {ID_BREAK_FIRST, ID_BREAK_LAST}, {ID_SETTINGS_FIRST, ID_SETTINGS_LAST},
    {ID_WINDOW_FIRST, ID_WINDOW_LAST}, {ID_HELP_FIRST, ID_HELP_LAST},   {ID_PROJECT_FIRST, ID_PROJECT_LAST}};

bool InRange(UINT id, UINT first, UINT last) {
    return id >= first && id <= last;
}

// The ids the project and document commands carry out.
bool IsProjectCommand(UINT id) {
    // Tested in OnCmdMsg after projectCommands_ has had its turn. These ids then count as handled
    // and never reach the range handlers, even when nothing carried them out.
    return id == ID_FILE_SAVE_ALL || InRange(id, ID_FILE_RECENT_FIRST, ID_FILE_RECENT_LAST) ||
           InRange(id, ID_VIEW_MEMORY_ITEM_FIRST, ID_VIEW_DISASM_ITEM_LAST) || id == ID_WINDOW_CLOSE ||
           id == ID_WINDOW_CLOSE_ALL || InRange(id, ID_PROJECT_NEW, ID_PROJECT_REBUILD_AND_LOAD) ||
           id == ID_FILE_NEW || id == ID_FILE_OPEN;
}

} // namespace

// ---------------------------------------------------------------- options library

PrefpanelModule::~PrefpanelModule() {
    // The handle is null when Load was never called or did not succeed, and then there is nothing
    // to free.
    if (handle_) kiv::FreeModule(handle_);
}

void PrefpanelModule::Load() {
    // Repeated calls keep the one handle, which the destructor frees once. After a failed load the
    // handle is still null, so a later call tries again.
    if (!handle_) handle_ = kiv::LoadModule(kLibraryName);
}

// ---------------------------------------------------------------- router

CommandRouter::CommandRouter(CPluginHost& host, IShellFrame& frame)
    : host_(host), frame_(frame), runControl_(host, frame) {}

CommandRouter::~CommandRouter() = default;

// Gives the dock pane a view command shows or hides, or -1 for a command without a pane.
// OnUpdateCmdUI and View both use it, so the check mark and the toggling always concern the same
// pane.
int CommandRouter::PaneOfCommand(UINT id) {
    switch (id) {
    case ID_VIEW_REGISTERS:
        return DOCKBAR_REGISTER;
    case ID_VIEW_SFR:
        return DOCKBAR_SFR;
    case ID_VIEW_PROJECT_MANAGER:
        return DOCKBAR_WORKSPACE1;
    case ID_VIEW_FILE_MANAGER:
        return DOCKBAR_WORKSPACE2;
    case ID_VIEW_MEMORY:
        return DOCKBAR_DUMP;
    case ID_VIEW_BUILD:
        return DOCKBAR_BUILD;
    case ID_VIEW_FIND_IN_FILES:
        return DOCKBAR_SEARCH;
    case ID_VIEW_BOOKMARKS:
        return DOCKBAR_BOOKMARK;
    case ID_VIEW_BREAKPOINTS:
        return DOCKBAR_BREAKPOINT;
    case ID_VIEW_FUNCTION_LIST:
        return DOCKBAR_FUNCLIST;
    case ID_VIEW_WATCH1:
        return DOCKBAR_WATCH1;
    case ID_VIEW_WATCH2:
        return DOCKBAR_WATCH2;
    case ID_VIEW_WATCH3:
        return DOCKBAR_WATCH3;
    case ID_VIEW_WATCH4:
        return DOCKBAR_WATCH4;
    case ID_VIEW_LOCALS:
        return DOCKBAR_LOCAL_VARIABLES;
    case ID_VIEW_PROGRAM:
        return DOCKBAR_DISASM;
    case ID_VIEW_DEBUG_MESSAGES:
        return DOCKBAR_DEBUG_MESSAGE;
    default:
        return -1;
    }
}

// Says only that the id belongs to the router. An id inside a range is accepted even when its
// handler does nothing with it.
bool CommandRouter::HasCommand(UINT id) const {
    if (id == ID_FILE_NEW || id == ID_FILE_OPEN) return true;
    for (const IdRange& r : kRanges)
        if (InRange(id, r.first, r.last)) return true;
    return false;
}

bool CommandRouter::ProjectOpen() const {
    IWorkSpaceTree2* tree = frame_.WorkSpaceTree();
    // Without a workspace tree the project counts as closed.
    return tree && tree->IsProjectClose() == 0;
}

bool CommandRouter::Flag(int index) {
    // An index outside the table, or a block that is not allocated, reads as disabled. The test
    // must stand before the next line, which goes through the block's pointers without checking
    // them.
    if (index < 0 || index >= CS_COUNT || !host_.IsAllocated()) return false;
    return host_.Block()->pCommandState->bEnabled[index] != 0;
}

int CommandRouter::CallDriver(const char* exportName) {
    // Without the block the driver is not called and the result is 0, so that value alone does not
    // tell whether a call took place.
    return host_.IsAllocated() ? host_.CallDriver(exportName) : 0;
}

// ---------------------------------------------------------------- availability

bool CommandRouter::OnUpdateCmdUI(kiv::ui::CmdUI& ui) {
    const UINT id = ui.id;
    // Saving depends on the active document alone, so it is settled here before the file range,
    // where Save All looks at the editor documents together.
    if (id == ID_FILE_SAVE) {
        ui.Enable(frame_.IsActiveDocumentModified());
        return true;
    }
    if (InRange(id, ID_FILE_FIRST, ID_FILE_LAST)) {
        if (id == ID_FILE_SAVE_ALL)
            ui.Enable(frame_.HasEditorDocuments(true));
        else if (id == ID_EDIT_CLEAR_ALL_BOOKMARK)
            ui.Enable(frame_.HasEditorDocuments(false));
        else
            ui.Enable(true);
        return true;
    }
    if (InRange(id, ID_VIEW_FIRST, ID_VIEW_LAST)) {
        // A false result means the item's state was not touched here, so the caller must not take
        // it for a disabled item.
        if (id == ID_VIEW_EMULATOR_STATUS) return false; // not updated
        if (const int pane = PaneOfCommand(id); pane >= 0) {
            ui.Enable(true);
            ui.SetCheck(frame_.IsPaneVisible(pane));
        } else
            ui.Enable(id != ID_VIEW_UNUSED1 && id != ID_VIEW_UNUSED2);
        return true;
    }
    if (InRange(id, ID_DEBUG_FIRST, ID_DEBUG_LAST)) {
        const bool trace = runControl_.IsAutoTrace(), step = runControl_.IsAutoStep();
        if (id == ID_DEBUG_AUTO_TRACE || id == ID_DEBUG_AUTO_STEP) {
            // The item of the running mode turns into its stop command and stays enabled whatever
            // its flag says, otherwise the mode could not be ended from it. While auto trace runs,
            // its item shows kStopAutoTrace, and the auto step item keeps its normal text but is
            // disabled because other is true.
            const bool mine = id == ID_DEBUG_AUTO_TRACE ? trace : step;
            const bool other = id == ID_DEBUG_AUTO_TRACE ? step : trace;
            if (mine) {
                ui.SetText(id == ID_DEBUG_AUTO_TRACE ? kStopAutoTrace : kStopAutoStep);
                ui.Enable(true);
            } else {
                ui.SetText(id == ID_DEBUG_AUTO_TRACE ? kAutoTrace : kAutoStep);
                ui.Enable(!other && Flag(id == ID_DEBUG_AUTO_TRACE ? CS_AUTO_TRACE : CS_AUTO_STEP));
            }
            return true;
        }
        if (id == ID_DEBUG_ADD_WATCH || id > ID_DEBUG_GROUP_RUN4) return false; // no update rule
        ui.Enable(Flag(CommandStateIndexOf(id)));
        return true;
    }
    if (InRange(id, ID_MEMORY_FIRST, ID_MEMORY_LAST)) {
        // Ids up to ID_MEMORY_CONFIG follow their flag in the command state; the ones after it are
        // enabled without a look at the block.
        ui.Enable(id > ID_MEMORY_CONFIG || Flag(CommandStateIndexOf(id)));
        return true;
    }
    if (InRange(id, ID_BREAK_FIRST, ID_BREAK_LAST)) {
        if (id > ID_BREAK_WAVE_RECORDER) return false;
        ui.Enable(Flag(CommandStateIndexOf(id)));
        return true;
    }
    if (InRange(id, ID_SETTINGS_FIRST, ID_SETTINGS_LAST)) {
        // A negative index means the command has no flag, and here such a command is enabled. In
        // the debug and breakpoint ranges the index goes straight to Flag, which treats a negative
        // one as disabled.
        const int index = CommandStateIndexOf(id);
        ui.Enable(index < 0 || Flag(index));
        return true;
    }
    if (InRange(id, ID_WINDOW_FIRST, ID_WINDOW_LAST)) {
        if (id != ID_WINDOW_SHEET_MODEL) return false;
        ui.Enable(true);
        // The block is tested first, since the option is read through it; without the block the
        // item is enabled but unchecked.
        ui.SetCheck(host_.IsAllocated() && host_.Block()->pGeneralOption->SheetModel == 1);
        return true;
    }
    if (InRange(id, ID_HELP_FIRST, ID_HELP_LAST)) {
        if (InRange(id, ID_HELP_TOPICS, ID_HELP_SUPPORT)) {
            ui.Enable(false);
            return true;
        }
        if (id == ID_APP_ABOUT) {
            ui.Enable(true);
            return true;
        }
        return false;
    }
    if (InRange(id, ID_PROJECT_FIRST, ID_PROJECT_LAST)) {
        // Three rules by position in the range: export to clean need an open project, variables to
        // structure need a loaded debug table, and the remaining ids are always enabled.
        if (InRange(id, ID_PROJECT_EXPORT, ID_PROJECT_CLEAN))
            ui.Enable(ProjectOpen());
        else if (InRange(id, ID_PROJECT_VARIABLES, ID_PROJECT_STRUCTURE))
            ui.Enable(host_.IsAllocated() && host_.Block()->pDebugState->pDebugTable != nullptr);
        else
            ui.Enable(true);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- commands

bool CommandRouter::OnCmdMsg(UINT id) {
    // projectCommands_ may know ids outside the router's ranges, so it is asked before an id is
    // turned down. A refused id leaves haveLast_ alone and causes no toolbar update.
    if (!HasCommand(id) && !(projectCommands_ && projectCommands_->HasCommand(id))) return false;
    // A command may change what the toolbars show (a pane's check mark, say):
    // the next poll updates them.
    haveLast_ = false;
    // The project and document commands come first; their own ids do
    // nothing until they are set.
    if (projectCommands_ && projectCommands_->OnCmdMsg(id)) return true;
    // Reached when projectCommands_ is not set or did not take the id.
    if (IsProjectCommand(id)) return true;
    if (InRange(id, ID_FILE_FIRST, ID_FILE_LAST))
        File(id);
    else if (InRange(id, ID_VIEW_FIRST, ID_VIEW_LAST))
        View(id);
    else if (InRange(id, ID_DEBUG_FIRST, ID_DEBUG_LAST))
        Debug(id);
    else if (InRange(id, ID_MEMORY_FIRST, ID_MEMORY_LAST))
        Memory(id);
    else if (InRange(id, ID_BREAK_FIRST, ID_BREAK_LAST))
        Breakpoint(id);
    else if (InRange(id, ID_SETTINGS_FIRST, ID_SETTINGS_LAST))
        Settings(id);
    else if (InRange(id, ID_WINDOW_FIRST, ID_WINDOW_LAST))
        Window(id);
    else if (InRange(id, ID_HELP_FIRST, ID_HELP_LAST))
        Help(id);
    else if (InRange(id, ID_PROJECT_FIRST, ID_PROJECT_LAST))
        Project(id);
    else
        return false;
    return true;
}

void CommandRouter::File(UINT id) {
    // Clearing the bookmarks is the only work done here. Other ids of the range end without
    // effect, though OnCmdMsg still reports them as handled.
    if (id != ID_EDIT_CLEAR_ALL_BOOKMARK || !host_.IsAllocated()) return;
    // The workspace window and the editor views are told separately, as each has to drop its own
    // bookmarks.
    SendMessage(host_.Block()->pPaneTable->hWorkspace2Wnd, UM_REMOVE_ALL_BOOKMARK, 0, 0);
    frame_.SendToEditorViews(UM_REMOVE_ALL_BOOKMARK, 0, 0);
}

void CommandRouter::TogglePane(int number) {
    if (!frame_.HasPane(number)) return;
    // The new state is worked out before the change and used again below, so the refresh is made
    // when the pane appears and not when it goes.
    const bool show = !frame_.IsPaneVisible(number);
    frame_.SetPaneVisible(number, show);
    // A hidden pane missed the refreshes of the stops since it was hidden.
    if (show) frame_.RefreshPane(number);
}

void CommandRouter::OpenStatusItem(int index) {
    if (!host_.IsAllocated()) return;
    const _DebugWindowTable& d = *host_.Block()->pDebugWindowTable;
    // The index comes from a command id and the table from the driver, so the id range can be
    // longer than the list. Both ends are checked before the descriptor is read.
    if (!d.pStatusItems || index < 0 || index >= d.nStatusItems) return;
    // A copy: the driver may publish new descriptors during the call.
    const _StatusItem item = d.pStatusItems[index];
    // The length is limited to the array, so a name that fills it without a terminating zero is
    // not read past its end.
    const std::string name(item.szExport, strnlen(item.szExport, sizeof item.szExport));
    if (!name.empty()) CallDriver(name.c_str());
}

void CommandRouter::View(UINT id) {
    if (const int pane = PaneOfCommand(id); pane >= 0)
        TogglePane(pane);
    else if (id == ID_VIEW_EMULATOR_STATUS) {
        // The window is opened by a callback; while none is set the command has no effect.
        if (statusWindow_) statusWindow_();
    } else if (InRange(id, ID_VIEW_STATUS_ITEM_FIRST, ID_VIEW_STATUS_ITEM_LAST))
        OpenStatusItem(int(id - ID_VIEW_STATUS_ITEM_FIRST));
}

void CommandRouter::Debug(UINT id) {
    DebugRunControl& rc = runControl_;
    switch (id) {
    case ID_DEBUG_RESET:
        rc.Reset();
        break;
    case ID_DEBUG_MONITOR:
        rc.Monitor();
        break;
    case ID_DEBUG_TRACE:
        rc.Trace();
        break;
    case ID_DEBUG_TRACE_DISASM:
        rc.TraceDisasm();
        break;
    case ID_DEBUG_TRACE_SOURCE:
        rc.TraceSource();
        break;
    case ID_DEBUG_STEP:
        rc.Step();
        break;
    case ID_DEBUG_STEP_DISASM:
        rc.StepDisasm();
        break;
    case ID_DEBUG_STEP_SOURCE:
        rc.StepSource();
        break;
    case ID_DEBUG_RUN:
        // The argument is what sets this apart from ID_DEBUG_RUN_NO_BREAK below, which calls the
        // same method with 1.
        rc.Run(0);
        break;
    case ID_DEBUG_ALT_TRACE:
        rc.AlternateTrace();
        break;
    case ID_DEBUG_RUN_TO_RETURN:
        rc.UntilRet();
        break;
    case ID_DEBUG_RUN_NO_BREAK:
        rc.Run(1);
        break;
    case ID_DEBUG_EXECUTE_TO:
        rc.ExecuteTo();
        break;
    case ID_DEBUG_AUTO_TRACE:
        // Starts or stops by the present state, the same test that chooses the item's text in
        // OnUpdateCmdUI, so the command does what its text says.
        if (rc.IsAutoTrace())
            rc.StopAutoTrace();
        else
            rc.StartAutoTrace();
        break;
    case ID_DEBUG_AUTO_STEP:
        if (rc.IsAutoStep())
            rc.StopAutoStep();
        else
            rc.StartAutoStep();
        break;
    case ID_DEBUG_RUN_BREAK_COUNT:
        CallDriver(kWrite_RepeatCount);
        break;
    case ID_DEBUG_GROUP_RUN1:
    case ID_DEBUG_GROUP_RUN2:
    case ID_DEBUG_GROUP_RUN3:
    case ID_DEBUG_GROUP_RUN4:
        // Groups count from 1: the first id gives 1 and the fourth gives 4, which relies on the
        // four ids being consecutive.
        rc.GroupRun(int(id - ID_DEBUG_GROUP_RUN1) + 1);
        break;
    default:
        break; // run to the cursor, set the PC: the views carry them out
    }
}

void CommandRouter::Memory(UINT id) {
    // Neither command tests for the block itself, because CallDriver does nothing without it.
    if (id == ID_MEMORY_DOWNLOAD) CallDriver(kMemory_Download);
    if (id == ID_MEMORY_CONFIG) CallDriver(kMemory_Config);
}

void CommandRouter::Breakpoint(UINT id) {
    switch (id) {
    case ID_BREAK_ENABLE_ALL:
        CallDriver(kEnableBreakPoint);
        break;
    case ID_BREAK_DISABLE_ALL:
        CallDriver(kDisableBreakPoint);
        break;
    case ID_BREAK_CLEAR_ALL:
        CallDriver(kClearBreakPoint);
        break;
    case ID_BREAK_SET_AT:
        CallDriver(kSetAtBreakPoint);
        break;
    case ID_BREAK_MANAGER:
        // The editors write their source breakpoints first, so the manager shows them.
        frame_.SendToEditorViews(UM_EDIT_SAVE_BREAK_POINT, 0, 0);
        CallDriver(kBreakPointManager);
        break;
    default:
        break;
    }
}

void CommandRouter::Settings(UINT id) {
    switch (id) {
    case ID_SETTINGS_EMULATOR:
        CallDriver(kEmulatorSetting);
        break;
    case ID_SETTINGS_DRIVER_MANAGER:
        // The frame is told around the call, so it can know that the manager is open while
        // OpenDriverManager runs. The state goes back to 0 also when the block is missing and
        // nothing was opened.
        frame_.SetDriverManagerState(1);
        if (host_.IsAllocated()) host_.OpenDriverManager(1);
        frame_.SetDriverManagerState(0);
        break;
    case ID_SETTINGS_COMMUNICATION:
        CallDriver(kDriveSettings);
        break;
    case ID_SETTINGS_WORK_DIR:
        host_.CallPluginExport(PrefpanelModule::kLibraryName, "SetWorkDir");
        break;
    case ID_SETTINGS_COMPILER:
        host_.CallPluginExport(PrefpanelModule::kLibraryName, "SetCompiler");
        break;
    case ID_SETTINGS_ENVIRONMENT:
        frame_.OpenToolbarCustomize();
        break;
    case ID_SETTINGS_OPTIONS:
        // Goes through the module handle held in prefpanel_, while the work directory and compiler
        // commands above pass the library's name to the host.
        if (host_.IsAllocated()) host_.CallModuleExport(prefpanel_.Handle(), "SetOptions");
        break;
    case ID_SETTINGS_DIAGNOSE:
        CallDriver(kCmd_Diag);
        break;
    case ID_SETTINGS_RELEASE:
        CallDriver(kCmd_Release);
        break;
    default:
        break;
    }
}

void CommandRouter::Window(UINT id) {
    switch (id) {
    case ID_WINDOW_SHEET_MODEL:
        if (host_.IsAllocated()) {
            // A reference, so the toggle changes the shared option block itself. That must happen
            // before ApplySheetModel, which is given no value of its own.
            std::int32_t& sheet = host_.Block()->pGeneralOption->SheetModel;
            sheet = sheet ? 0 : 1;
            frame_.ApplySheetModel();
        }
        break;
    case ID_WINDOW_REFRESH:
        SendMessage(frame_.GetSafeHwnd(), UM_KEY_F5_REFRESH_WND, 0, 0);
        break;
    default:
        break;
    }
}

void CommandRouter::Help(UINT id) {
    // The box is shown by a callback, so without one the command is accepted but opens nothing.
    if (id == ID_APP_ABOUT && aboutBox_) aboutBox_();
    // The key is deleted at once; no question is asked here.
    if (id == ID_HELP_FORGET_SETTINGS) kiv::Registry().DeleteKey(kiv::kProgramKey);
}

void CommandRouter::Project(UINT id) {
    // Fetched anew for each command and possibly null, which is why the cases that use the tree
    // test it and otherwise do nothing.
    IWorkSpaceTree2* tree = frame_.WorkSpaceTree();
    switch (id) {
    case ID_PROJECT_ADD_FILE:
        if (tree) tree->AddFile(-1);
        break;
    case ID_PROJECT_IMPORT_FILE:
        if (tree) tree->CopyFileA(-1);
        break;
    case ID_PROJECT_PROPERTIES:
        if (tree) tree->DoProjectProperty(-1);
        break;
    case ID_PROJECT_CLEAN:
        if (tree) tree->CleanProject();
        break;
    case ID_PROJECT_VARIABLES:
        // The symbol commands need no tree. Their availability hangs on the debug table in
        // OnUpdateCmdUI and is not tested again here.
        host_.CallPluginExport(kSymscopeLibraryName, "AAA");
        break;
    case ID_PROJECT_CODE_MAP:
        host_.CallPluginExport(kSymscopeLibraryName, "BBB");
        break;
    case ID_PROJECT_STRUCTURE:
        host_.CallPluginExport(kSymscopeLibraryName, "CCC");
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- toolbars

bool CommandRouter::Snapshot::operator==(const Snapshot& other) const {
    // The flags are compared byte by byte, so a change in any one of them counts. The debug table
    // is compared by address: new content at the same address is not noticed.
    return std::memcmp(&flags, &other.flags, sizeof flags) == 0 && autoTrace == other.autoTrace &&
           autoStep == other.autoStep && projectOpen == other.projectOpen && debugTable == other.debugTable;
}

CommandRouter::Snapshot CommandRouter::Take() {
    Snapshot s;
    // Without the block the flags and the debug table keep the values a new Snapshot starts with,
    // so allocating or freeing the block can show up as a difference.
    if (host_.IsAllocated()) {
        // A copy is needed: a pointer to the live flags would always equal itself, and no change
        // would be seen.
        std::memcpy(&s.flags, host_.Block()->pCommandState, sizeof s.flags);
        s.debugTable = host_.Block()->pDebugState->pDebugTable;
    }
    s.autoTrace = runControl_.IsAutoTrace();
    s.autoStep = runControl_.IsAutoStep();
    s.projectOpen = ProjectOpen();
    return s;
}

bool CommandRouter::AfterPoll() {
    const Snapshot now = Take();
    // After a command haveLast_ is false and the toolbars are updated even if the snapshot is
    // equal. State it does not hold, such as SheetModel, has no other way to cause an update here.
    if (haveLast_ && now == last_) return false;
    // Stored before the toolbars are updated. If the update leads to a command that clears
    // haveLast_, that request stays in force for the next poll instead of being overwritten.
    last_ = now;
    haveLast_ = true;
    frame_.UpdateToolbars();
    return true;
}
