#pragma once
// The Debug menu's run control: each command calls one export of the loaded
// emulator driver; trace and step choose source or instruction mode by the
// active window; auto trace and auto step repeat them on the frame's timer 3.
// Nothing here waits for the target: the driver's state poll reports what
// happened.
#include "abi/WinTypes.h"

class CPluginHost;
class IShellFrame;

class DebugRunControl {
  public:
    static constexpr int kAutoPeriod = 100; // ms between two automatic traces or steps

    DebugRunControl(CPluginHost& host, IShellFrame& frame);
    virtual ~DebugRunControl();
    DebugRunControl(const DebugRunControl&) = delete;
    DebugRunControl& operator=(const DebugRunControl&) = delete;

    // Each returns the driver export's result; 0 without driver or export.
    int Reset();
    int Monitor();
    int Trace(); // by source in a source editor, else by instruction
    int TraceDisasm();
    int TraceSource(); // only while the loaded program has debug information
    int Step();
    int StepDisasm();
    int StepSource();
    int Run(int mode); // 0 with breakpoints, 1 with breakpoints disabled
    int AlternateTrace();
    int UntilRet();
    int ExecuteTo();
    int GroupRun(int group); // 1-4

    void StartAutoTrace();
    void StopAutoTrace();
    void StartAutoStep();
    void StopAutoStep();
    bool IsAutoTrace() const { return bAutoTrace != 0; }
    bool IsAutoStep() const { return bAutoStep != 0; }
    // One repetition (timer 3): step when auto step runs, else trace when
    // auto trace runs. True while either still runs.
    bool OnAutoTimer();
    // Any key in the main window stops both.
    void StopOnKey();
    // With a driver loaded but no emulator answering, the debug-message pane
    // is shown and says that the link failed, in the words of a load that
    // fails so. True when it said so (the command then calls nothing).
    bool SayIfEmulatorGone();

  private:
    int CallDriver(const char* exportName);
    bool SourceDebug();

    CPluginHost& host_;
    IShellFrame& frame_;
    int bAutoTrace = 0;
    int bAutoStep = 0;
};

// Editors leave debug state: the frame clears bSourceDebug and tells every
// editor (UM_SET_DEBUG_STATIC with 0). Call it wherever the program in the
// emulator stops matching the project's debug information.
void LeaveDebugState(HWND mainFrame);
