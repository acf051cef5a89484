// An emulator that stops reading its port in the middle of a session: the
// window's polls keep running on its own 10-ms timer, keys typed meanwhile
// are handled within a short bound, and the link comes back once the
// emulator reads again.
#include "shell/tests/road/RoadFixture.h"

#include <QElapsedTimer>

#include <chrono>
#include <future>
#include <thread>

namespace {

namespace fs = std::filesystem;
using road::Road;

class RoadStalledEmulator : public Road {};

TEST_F(RoadStalledEmulator, AnEmulatorThatStopsReadingLeavesTheWindowAnsweringKeys) {
    const fs::path folder = StartWithExample();
    kiv::editor::CKivEditorView* main = OpenSource(folder / "MAIN.ASM", 10);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(frame->StatusPaneText(0), "USB:TQ38PX");

    ASSERT_EQ(emulator->Ask("stall on"), "ok");
    // Should a poll wait for room for ever, the emulator reads again after
    // a while, so that the test fails on the time taken instead of hanging.
    std::promise<void> done;
    std::thread rescue([this, over = done.get_future()] {
        if (over.wait_for(std::chrono::seconds(6)) == std::future_status::timeout) emulator->Ask("stall off");
    });
    frame->SetTimer(CMainFrame::kPollTimer, 10);
    // The polls meet the emulator's full queue and take note of its silence
    // (on a busy machine the timer may take a while to come round).
    QElapsedTimer waited;
    waited.start();
    while (app.Host().State().bReidentify != 1 && waited.elapsed() < 4000)
        QTest::qWait(10);
    EXPECT_EQ(app.Host().State().bReidentify, 1) << "the polls took no note of the emulator's silence";
    // Down, typed while the polls go on meeting the full queue.
    waited.restart();
    QTest::qWait(40);
    QTest::keyClick(main, Qt::Key_Down);
    const qint64 took = waited.elapsed();
    EXPECT_EQ(main->m_nCaretLine + 1, 11);
    EXPECT_LT(took, 3000) << "the window did not answer a key for " << took << " ms";
    done.set_value();
    rescue.join();

    // The emulator reads again: the link comes back by the polls.
    ASSERT_EQ(emulator->Ask("stall off"), "ok");
    waited.restart();
    while (app.Host().State().bReidentify != 0 && waited.elapsed() < 5000)
        QTest::qWait(10);
    frame->KillTimer(CMainFrame::kPollTimer);
    EXPECT_EQ(app.Host().State().bReidentify, 0) << "the link did not come back";
    EXPECT_EQ(frame->StatusPaneText(0), "USB:TQ38PX");
    KeyIn(main, Qt::Key_Up);
    EXPECT_EQ(main->m_nCaretLine + 1, 10);
}

} // namespace
