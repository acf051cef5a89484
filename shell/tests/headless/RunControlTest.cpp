// The run control without a window: auto trace and auto step on the frame's
// timer 3, what one tick does, and what a key stops.
#include "shell/DebugRunControl.h"
#include "shell/tests/headless/CoreRig.h"

namespace {

using Strings = std::vector<std::string>;

// Adds short names for the router's own run control and for the state of its timer.
class RunControl : public CoreRig {
  protected:
    // A reference to the object inside the router, not a second run control. The router belongs to
    // the base class and so exists before this is bound.
    DebugRunControl& run = router.RunControl();
    bool Timer() const { return frame.IsTimerActive(IShellFrame::kAutoStepTimer); }
};

TEST_F(RunControl, AutoRepetitionRunsOnTimerThreeUntilStoppedOrAKey) {
    LoadFakeDriverInHost();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool timer, trace, step;
        Strings driver; // what one tick then calls
    };
    // The steps build on each other. With trace and step both on, a tick logs only
    // Cmd_Step_Disasm; trace is still marked as running.
    const Step steps[] = {
        {"idle: a stray tick does nothing", [] {}, false, false, false, {}},
        {"auto trace", [&] { run.StartAutoTrace(); }, true, true, false, {"Cmd_Trace_Disasm"}},
        // Auto step wins while both run.
        {"auto step on top", [&] { run.StartAutoStep(); }, true, true, true, {"Cmd_Step_Disasm"}},
        {"a key stops both", [&] { run.StopOnKey(); }, false, false, false, {}},
        {"auto step alone", [&] { run.StartAutoStep(); }, true, false, true, {"Cmd_Step_Disasm"}},
        {"in a source editor it steps by source",
         [&] {
             frame.Open(true);
             host.Block()->pDebugState->bSourceDebug = 1;
         },
         true,
         false,
         true,
         {"Cmd_Step_Source"}},
        {"stopped", [&] { run.StopAutoStep(); }, false, false, false, {}},
        {"a key with nothing running", [&] { run.StopOnKey(); }, false, false, false, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(Timer(), s.timer);
        if (s.timer) {
            EXPECT_EQ(frame.periods[IShellFrame::kAutoStepTimer], DebugRunControl::kAutoPeriod);
        }
        EXPECT_EQ(run.IsAutoTrace(), s.trace);
        EXPECT_EQ(run.IsAutoStep(), s.step);
        // Cleared after the action, so the log holds only what the tick itself called.
        std::remove(logPath.c_str());
        // The tick answers whether a repetition is running, not whether a driver call was made.
        EXPECT_EQ(run.OnAutoTimer(), s.trace || s.step);
        EXPECT_EQ(Log(), s.driver);
    }
}

TEST_F(RunControl, GroupsOutsideOneToFourAndAMissingDriverCallNothing) {
    // No driver: every command answers 0, auto repetition still keeps its state.
    EXPECT_EQ(run.Reset(), 0);
    EXPECT_EQ(run.Run(0), 0);
    EXPECT_EQ(run.GroupRun(1), 0);
    // Without a driver the tick still answers true although it calls nothing, because the running
    // state does not depend on the driver.
    run.StartAutoTrace();
    EXPECT_TRUE(run.OnAutoTimer());
    run.StopAutoTrace();
    EXPECT_TRUE(host.CallLog().empty());

    LoadFakeDriverInHost();
    // 0 and 5 are the values right beside the valid range of 1 to 4.
    for (int group : {0, 5, -1})
        EXPECT_EQ(run.GroupRun(group), 0) << group;
    EXPECT_TRUE(Log().empty());
    // The upper end of the range gets through, which shows that the zeros above came from the
    // range check and not from the driver.
    EXPECT_EQ(run.GroupRun(4), 1);
    EXPECT_EQ(Log(), (Strings{"Cmd_BPRun 4"}));
}

} // namespace
