/*
 * Turns run commands into calls of the loaded driver's exports and keeps the auto trace and auto
 * step flags. Without an allocated driver a command gives 0. Starting an automatic mode sets the
 * frame's timer and a flag; OnAutoTimer then repeats Step or Trace on each tick, choosing source
 * or instruction mode afresh, until a Stop call or StopOnKey ends it.
 */
#include "shell/DebugRunControl.h"

#include "abi/DriverExports.h"
#include "abi/Messages.h"
#include "platform/core/MessageBus.h"
#include "shell/IShellFrame.h"
#include "shell/PluginHost.h"

DebugRunControl::DebugRunControl(CPluginHost& host, IShellFrame& frame) : host_(host), frame_(frame) {}

DebugRunControl::~DebugRunControl() = default;

int DebugRunControl::CallDriver(const char* exportName) {
    return host_.IsAllocated() ? host_.CallDriver(exportName) : 0;
}

// IsAllocated is tested first, so Block() is not reached without a driver.
bool DebugRunControl::SourceDebug() {
    return host_.IsAllocated() && host_.Block()->pDebugState->bSourceDebug != 0;
}

int DebugRunControl::Reset() {
    return CallDriver(kCmd_Reset);
}

int DebugRunControl::Monitor() {
    return CallDriver(kCmd_Monitor);
}

int DebugRunControl::Trace() {
    if (!frame_.IsSourceEditorActive()) return TraceDisasm();
    return TraceSource();
}

int DebugRunControl::TraceDisasm() {
    return CallDriver(kCmd_Trace_Disasm);
}

// Without source debug state this gives 0 and calls nothing; it does not fall back to an
// instruction trace.
int DebugRunControl::TraceSource() {
    return SourceDebug() ? CallDriver(kCmd_Trace_Source) : 0;
}

int DebugRunControl::Step() {
    if (!frame_.IsSourceEditorActive()) return StepDisasm();
    return StepSource();
}

int DebugRunControl::StepDisasm() {
    return CallDriver(kCmd_Step_Disasm);
}

int DebugRunControl::StepSource() {
    return SourceDebug() ? CallDriver(kCmd_Step_Source) : 0;
}

int DebugRunControl::Run(int mode) {
    return host_.IsAllocated() ? host_.CallModuleExportInt(host_.State().hDriver, kCmd_Run, mode) : 0;
}

int DebugRunControl::AlternateTrace() {
    return CallDriver(kCmd_AlternateTrace);
}

int DebugRunControl::UntilRet() {
    return CallDriver(kCmd_UntilRet);
}

int DebugRunControl::ExecuteTo() {
    return CallDriver(kCmd_ExecuteTo);
}

// The range is checked before the driver is called: group 0 or 5 gives 0.
int DebugRunControl::GroupRun(int group) {
    if (group < 1 || group > 4 || !host_.IsAllocated()) return 0;
    return host_.CallModuleExportInt(host_.State().hDriver, kCmd_BPRun, group);
}

void DebugRunControl::StartAutoTrace() {
    frame_.SetTimer(IShellFrame::kAutoStepTimer, kAutoPeriod);
    bAutoTrace = 1;
}

void DebugRunControl::StopAutoTrace() {
    frame_.KillTimer(IShellFrame::kAutoStepTimer);
    bAutoTrace = 0;
}

void DebugRunControl::StartAutoStep() {
    frame_.SetTimer(IShellFrame::kAutoStepTimer, kAutoPeriod);
    bAutoStep = 1;
}

void DebugRunControl::StopAutoStep() {
    frame_.KillTimer(IShellFrame::kAutoStepTimer);
    bAutoStep = 0;
}

// Step wins when both flags are set. The flags are read again after the call, so a stop made while
// it ran shows in the result.
bool DebugRunControl::OnAutoTimer() {
    if (bAutoStep)
        Step();
    else if (bAutoTrace)
        Trace();
    return bAutoStep || bAutoTrace;
}

void DebugRunControl::StopOnKey() {
    if (bAutoStep) StopAutoStep();
    if (bAutoTrace) StopAutoTrace();
}

void LeaveDebugState(HWND mainFrame) {
    SendMessage(mainFrame, UM_SET_DEBUG_STATIC, 0, 0);
}
