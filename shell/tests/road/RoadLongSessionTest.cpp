// A long session stays flat: the status poll, the auto step and a project
// closed and opened again leave nothing behind on the heap. Each is run many
// times in a row in the real program instead of waiting out an hour.
#include "shell/tests/road/RoadFixture.h"

#include "abi/CommandIds.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace road::commands;
constexpr UINT kAutoStep = ID_DEBUG_AUTO_STEP;

class RoadLongSession : public road::Road {
  protected:
    // Heap bytes still held after cycles more runs of cycle, counted once
    // warmUp runs have filled what is made once (caches, first layouts).
    static long Growth(int warmUp, int cycles, const std::function<void()>& cycle) {
        for (int i = 0; i < warmUp; ++i)
            cycle();
        const std::size_t before = kiv::test::LiveHeapBytes();
        for (int i = 0; i < cycles; ++i)
            cycle();
        return long(kiv::test::LiveHeapBytes()) - long(before);
    }
};

// An hour idle is some 350,000 polls; under a megabyte an hour leaves under
// three bytes a poll. The auto step adds ten steps a second.
TEST_F(RoadLongSession, PollsAutoStepsAndReopenedProjectsLeaveTheHeapFlat) {
    const std::filesystem::path folder = StartWithExample();
    ASSERT_FALSE(folder.empty());
    const std::string project = (folder.parent_path() / "BLINK.kpf").string();

    const int polls = 3000;
    const long idle = Growth(300, polls, [this] { Poll(1); });
    EXPECT_LE(idle, polls * 2) << "bytes kept by " << polls << " polls of an idle session";

    ASSERT_NO_FATAL_FAILURE(LoadProgram());
    Command(kAutoStep);
    ASSERT_TRUE(frame->IsTimerActive(CMainFrame::kAutoStepTimer)) << "the auto step did not start";
    const int steps = 1000;
    const long stepping = Growth(100, steps, [this] {
        frame->OnTimer(CMainFrame::kAutoStepTimer);
        Poll(1);
    });
    EXPECT_LE(stepping, steps * 8) << "bytes kept by " << steps << " auto steps";
    Command(kAutoStep);
    EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kAutoStepTimer));

    const int reopened = 10;
    const long projects = Growth(3, reopened, [&] {
        Command(kCloseProject);
        ASSERT_NE(app.WorkSpaceTree()->IsProjectClose(), 0);
        script.AnswerFiles({project});
        Command(kOpenProject);
        ASSERT_EQ(app.WorkSpaceTree()->IsProjectClose(), 0) << "the example did not open again";
        // The script's own record of the question is the test's, not the program's.
        const auto asked = script.Take();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, kiv::ScriptedInteraction::Kind::OpenFiles);
    });
    EXPECT_LE(projects, reopened * 1024) << "bytes kept by " << reopened << " projects closed and opened";
}

} // namespace
