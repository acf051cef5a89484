#include "shell/CommandRouter.h"

#include <cstring>

#include "abi/DebugToolExports.h"
#include "abi/Messages.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/Registry.h"
#include "platform/ui/DocumentArea.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/MessageBus.h"
#include "platform/ui/Pane.h"
#include "shell/KivMainFrame.h"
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

struct IdRange {
    UINT first, last;
};
// The ranges the application hands to the router, and the three ids outside them.
constexpr IdRange kRanges[] = {{32000, 32019}, {32070, 32149}, {32150, 32175}, {32180, 32189}, {32190, 32209},
                               {32220, 32239}, {32240, 32259}, {32260, 32279}, {32800, 32860}};
constexpr UINT kNewDocument = 57600, kOpenDocuments = 57601, kSave = 57603;

bool InRange(UINT id, UINT first, UINT last) {
    return id >= first && id <= last;
}

// The ids the project and document commands carry out.
bool IsProjectCommand(UINT id) {
    return id == 32000 || InRange(id, 32004, 32013) || InRange(id, 32101, 32128) || id == 32241 ||
           id == 32242 || InRange(id, 32800, 32809) || id == kNewDocument || id == kOpenDocuments;
}

} // namespace

// ---------------------------------------------------------------- options library

PrefpanelModule::~PrefpanelModule() {
    if (handle_) kiv::FreeModule(handle_);
}

void PrefpanelModule::Load() {
    if (!handle_) handle_ = kiv::LoadModule(kLibraryName);
}

// ---------------------------------------------------------------- router

CommandRouter::CommandRouter(CPluginHost& host, CMainFrame& frame)
    : host_(host), frame_(frame), runControl_(host, frame) {}

CommandRouter::~CommandRouter() = default;

int CommandRouter::PaneOfCommand(UINT id) {
    switch (id) {
    case 32070:
        return 5;
    case 32071:
        return 6;
    case 32073:
        return 2;
    case 32074:
        return 3;
    case 32078:
        return 7;
    case 32079:
        return 10;
    case 32080:
        return 9;
    case 32081:
        return 1;
    case 32082:
        return 0;
    case 32084:
        return 4;
    case 32088:
        return 11;
    case 32089:
        return 12;
    case 32090:
        return 13;
    case 32091:
        return 14;
    case 32092:
        return 15;
    case 32093:
        return 8;
    case 32094:
        return 16;
    default:
        return -1;
    }
}

bool CommandRouter::HasCommand(UINT id) const {
    if (id == kNewDocument || id == kOpenDocuments) return true;
    for (const IdRange& r : kRanges)
        if (InRange(id, r.first, r.last)) return true;
    return false;
}

bool CommandRouter::ProjectOpen() const {
    IWorkSpaceTree2* tree = frame_.WorkSpaceTree();
    return tree && tree->IsProjectClose() == 0;
}

bool CommandRouter::Flag(int index) {
    if (index < 0 || index >= CS_COUNT || !host_.IsAllocated()) return false;
    return host_.Block()->pCommandState->bEnabled[index] != 0;
}

bool CommandRouter::AnyEditorDocument(bool modifiedOnly) const {
    kiv::ui::DocTemplate* editors = frame_.Template(TemplateKind::Editor);
    if (!editors) return false;
    for (kiv::ui::Document* doc : editors->Documents())
        if (!modifiedOnly || doc->IsModified()) return true;
    return false;
}

void CommandRouter::SendToEditorViews(UINT message) {
    kiv::ui::DocTemplate* editors = frame_.Template(TemplateKind::Editor);
    if (!editors) return;
    // A view may answer by closing something: walk a copy.
    const std::vector<kiv::ui::Document*> docs = editors->Documents();
    for (kiv::ui::Document* doc : docs)
        for (kiv::ui::View* view : doc->Views())
            SendMessage(kiv::ui::HandleFromWidget(view), message, 0, 0);
}

int CommandRouter::CallDriver(const char* exportName) {
    return host_.IsAllocated() ? host_.CallDriver(exportName) : 0;
}

// ---------------------------------------------------------------- availability

bool CommandRouter::OnUpdateCmdUI(kiv::ui::CmdUI& ui) {
    const UINT id = ui.id;
    if (id == kSave) {
        kiv::ui::Document* doc = frame_.Area()->ActiveDocument();
        ui.Enable(doc && doc->IsModified());
        return true;
    }
    if (InRange(id, 32000, 32019)) {
        if (id == 32000)
            ui.Enable(AnyEditorDocument(true));
        else if (id == 32014)
            ui.Enable(AnyEditorDocument(false));
        else
            ui.Enable(true);
        return true;
    }
    if (InRange(id, 32070, 32149)) {
        if (id == 32086) return false; // not updated
        if (const int pane = PaneOfCommand(id); pane >= 0) {
            kiv::ui::Pane* p = frame_.PaneAt(pane);
            ui.Enable(true);
            ui.SetCheck(p && p->IsPaneVisible());
        } else
            ui.Enable(id != 32076 && id != 32083);
        return true;
    }
    if (InRange(id, 32150, 32175)) {
        const bool trace = runControl_.IsAutoTrace(), step = runControl_.IsAutoStep();
        if (id == 32164 || id == 32165) {
            const bool mine = id == 32164 ? trace : step;
            const bool other = id == 32164 ? step : trace;
            if (mine) {
                ui.SetText(id == 32164 ? kStopAutoTrace : kStopAutoStep);
                ui.Enable(true);
            } else {
                ui.SetText(id == 32164 ? kAutoTrace : kAutoStep);
                ui.Enable(!other && Flag(id == 32164 ? CS_AUTO_TRACE : CS_AUTO_STEP));
            }
            return true;
        }
        if (id == 32168 || id > 32172) return false; // no update rule
        ui.Enable(Flag(CommandStateIndexOf(id)));
        return true;
    }
    if (InRange(id, 32180, 32189)) {
        ui.Enable(id > 32181 || Flag(CommandStateIndexOf(id)));
        return true;
    }
    if (InRange(id, 32190, 32209)) {
        if (id > 32198) return false;
        ui.Enable(Flag(CommandStateIndexOf(id)));
        return true;
    }
    if (InRange(id, 32220, 32239)) {
        const int index = CommandStateIndexOf(id);
        ui.Enable(index < 0 || Flag(index));
        return true;
    }
    if (InRange(id, 32240, 32259)) {
        if (id != 32240) return false;
        ui.Enable(true);
        ui.SetCheck(host_.IsAllocated() && host_.Block()->pGeneralOption->SheetModel == 1);
        return true;
    }
    if (InRange(id, 32260, 32279)) {
        if (InRange(id, 32261, 32263)) {
            ui.Enable(false);
            return true;
        }
        if (id == 32264) {
            ui.Enable(true);
            return true;
        }
        return false;
    }
    if (InRange(id, 32800, 32860)) {
        if (InRange(id, 32803, 32813))
            ui.Enable(ProjectOpen());
        else if (InRange(id, 32814, 32816))
            ui.Enable(host_.IsAllocated() && host_.Block()->pDebugState->pDebugTable != nullptr);
        else
            ui.Enable(true);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- commands

bool CommandRouter::OnCmdMsg(UINT id) {
    if (!HasCommand(id) && !(projectCommands_ && projectCommands_->HasCommand(id))) return false;
    // A command may change what the toolbars show (a pane's check mark, say):
    // the next poll updates them.
    haveLast_ = false;
    // The project and document commands come first; their own ids do
    // nothing until they are set.
    if (projectCommands_ && projectCommands_->OnCmdMsg(id)) return true;
    if (IsProjectCommand(id)) return true;
    if (InRange(id, 32000, 32019))
        File(id);
    else if (InRange(id, 32070, 32149))
        View(id);
    else if (InRange(id, 32150, 32175))
        Debug(id);
    else if (InRange(id, 32180, 32189))
        Memory(id);
    else if (InRange(id, 32190, 32209))
        Breakpoint(id);
    else if (InRange(id, 32220, 32239))
        Settings(id);
    else if (InRange(id, 32240, 32259))
        Window(id);
    else if (InRange(id, 32260, 32279))
        Help(id);
    else if (InRange(id, 32800, 32860))
        Project(id);
    else
        return false;
    return true;
}

void CommandRouter::File(UINT id) {
    if (id != 32014 || !host_.IsAllocated()) return;
    SendMessage(host_.Block()->pPaneTable->hWorkspace2Wnd, UM_REMOVE_ALL_BOOKMARK, 0, 0);
    SendToEditorViews(UM_REMOVE_ALL_BOOKMARK);
}

void CommandRouter::TogglePane(int number) {
    kiv::ui::Pane* pane = frame_.PaneAt(number);
    if (!pane) return;
    const bool show = !pane->IsPaneVisible();
    pane->ShowPane(show, show);
    // A hidden pane missed the refreshes of the stops since it was hidden.
    if (show) frame_.RefreshPane(number);
}

void CommandRouter::OpenStatusItem(int index) {
    if (!host_.IsAllocated()) return;
    const _DebugWindowTable& d = *host_.Block()->pDebugWindowTable;
    if (!d.pStatusItems || index < 0 || index >= d.nStatusItems) return;
    // A copy: the driver may publish new descriptors during the call.
    const _StatusItem item = d.pStatusItems[index];
    const std::string name(item.szExport, strnlen(item.szExport, sizeof item.szExport));
    if (!name.empty()) CallDriver(name.c_str());
}

void CommandRouter::View(UINT id) {
    if (const int pane = PaneOfCommand(id); pane >= 0)
        TogglePane(pane);
    else if (id == 32086) {
        if (statusWindow_) statusWindow_();
    } else if (InRange(id, 32131, 32136))
        OpenStatusItem(int(id - 32131));
}

void CommandRouter::Debug(UINT id) {
    DebugRunControl& rc = runControl_;
    switch (id) {
    case 32150:
        rc.Reset();
        break;
    case 32151:
        rc.Monitor();
        break;
    case 32152:
        rc.Trace();
        break;
    case 32153:
        rc.TraceDisasm();
        break;
    case 32154:
        rc.TraceSource();
        break;
    case 32155:
        rc.Step();
        break;
    case 32156:
        rc.StepDisasm();
        break;
    case 32157:
        rc.StepSource();
        break;
    case 32158:
        rc.Run(0);
        break;
    case 32160:
        rc.AlternateTrace();
        break;
    case 32161:
        rc.UntilRet();
        break;
    case 32162:
        rc.Run(1);
        break;
    case 32163:
        rc.ExecuteTo();
        break;
    case 32164:
        if (rc.IsAutoTrace())
            rc.StopAutoTrace();
        else
            rc.StartAutoTrace();
        break;
    case 32165:
        if (rc.IsAutoStep())
            rc.StopAutoStep();
        else
            rc.StartAutoStep();
        break;
    case 32167:
        CallDriver("Write_RepeatCount");
        break;
    case 32169:
    case 32170:
    case 32171:
    case 32172:
        rc.GroupRun(int(id - 32168));
        break;
    default:
        break; // 32159, 32166: the views carry them out
    }
}

void CommandRouter::Memory(UINT id) {
    if (id == 32180) CallDriver("Memory_Download");
    if (id == 32181) CallDriver("Memory_Config");
}

void CommandRouter::Breakpoint(UINT id) {
    switch (id) {
    case 32192:
        CallDriver("EnableBreakPoint");
        break;
    case 32193:
        CallDriver("DisableBreakPoint");
        break;
    case 32194:
        CallDriver("ClearBreakPoint");
        break;
    case 32195:
        CallDriver("SetAtBreakPoint");
        break;
    case 32196:
        // The editors write their source breakpoints first, so the manager shows them.
        SendToEditorViews(UM_EDIT_SAVE_BREAK_POINT);
        CallDriver("BreakPointManager");
        break;
    default:
        break;
    }
}

void CommandRouter::Settings(UINT id) {
    switch (id) {
    case 32220:
        CallDriver("EmulatorSetting");
        break;
    case 32222:
        frame_.SetDriverManagerState(1);
        if (host_.IsAllocated()) host_.OpenDriverManager(1);
        frame_.SetDriverManagerState(0);
        break;
    case 32223:
        CallDriver("DriveSettings");
        break;
    case 32224:
        host_.CallPluginExport(PrefpanelModule::kLibraryName, "SetWorkDir");
        break;
    case 32225:
        host_.CallPluginExport(PrefpanelModule::kLibraryName, "SetCompiler");
        break;
    case 32228:
        frame_.OpenToolbarCustomize();
        break;
    case 32229:
        if (host_.IsAllocated()) host_.CallModuleExport(prefpanel_.Handle(), "SetOptions");
        break;
    case 32230:
        CallDriver("Cmd_Diag");
        break;
    case 32231:
        CallDriver("Cmd_Release");
        break;
    default:
        break;
    }
}

void CommandRouter::Window(UINT id) {
    switch (id) {
    case 32240:
        if (host_.IsAllocated()) {
            std::int32_t& sheet = host_.Block()->pGeneralOption->SheetModel;
            sheet = sheet ? 0 : 1;
            frame_.ApplySheetModel();
        }
        break;
    case 32243:
        SendMessage(frame_.GetSafeHwnd(), UM_KEY_F5_REFRESH_WND, 0, 0);
        break;
    default:
        break;
    }
}

void CommandRouter::Help(UINT id) {
    if (id == 32264 && aboutBox_) aboutBox_();
    if (id == 32265) kiv::Registry().DeleteKey(kiv::ui::kProgramKey);
}

void CommandRouter::Project(UINT id) {
    IWorkSpaceTree2* tree = frame_.WorkSpaceTree();
    switch (id) {
    case 32810:
        if (tree) tree->AddFile(-1);
        break;
    case 32811:
        if (tree) tree->CopyFileA(-1);
        break;
    case 32812:
        if (tree) tree->DoProjectProperty(-1);
        break;
    case 32813:
        if (tree) tree->CleanProject();
        break;
    case 32814:
        host_.CallPluginExport(kSymscopeLibraryName, "AAA");
        break;
    case 32815:
        host_.CallPluginExport(kSymscopeLibraryName, "BBB");
        break;
    case 32816:
        host_.CallPluginExport(kSymscopeLibraryName, "CCC");
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- toolbars

bool CommandRouter::Snapshot::operator==(const Snapshot& other) const {
    return std::memcmp(&flags, &other.flags, sizeof flags) == 0 && autoTrace == other.autoTrace &&
           autoStep == other.autoStep && projectOpen == other.projectOpen && debugTable == other.debugTable;
}

CommandRouter::Snapshot CommandRouter::Take() {
    Snapshot s;
    if (host_.IsAllocated()) {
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
    if (haveLast_ && now == last_) return false;
    last_ = now;
    haveLast_ = true;
    frame_.UpdateCommandUI(true);
    return true;
}
