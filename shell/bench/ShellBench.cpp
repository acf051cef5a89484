// The shell's costs a user feels: start-up to the frame's first paint, and an
// idle state poll, which runs every 10 ms for the life of the program.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <chrono>
#include <cstdio>

#include "shell/KivMainFrame.h"
#include "shell/PluginHost.h"
#include "shell/ShellTexts.h"

namespace {

class PaintWatch : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int status = 0;

    QElapsedTimer start;
    start.start();
    RegisterShellTexts();
    CPluginHost host;
    host.AllocateBlock();
    CMainFrame frame(host);
    host.State().hMainWnd = frame.GetSafeHwnd();
    frame.Create();
    PaintWatch watch;
    frame.installEventFilter(&watch);
    frame.resize(1024, 720);
    frame.show();
    while (!watch.painted && start.elapsed() < 10000)
        app.processEvents();
    const double startMs = double(start.nsecsElapsed()) / 1e6;
    std::printf("start-up to first paint: %.1f ms (limit 1000)\n", startMs);
    if (startMs >= 1000) status = 1;

    frame.UpdateStatusDisplay();
    const long writes = frame.StatusWrites();
    constexpr int kPolls = 20000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kPolls; ++i)
        frame.PollDriverState();
    const auto t1 = std::chrono::steady_clock::now();
    const double us = std::chrono::duration<double, std::micro>(t1 - t0).count() / kPolls;
    std::printf("idle poll: %.2f us (limit 50), repaints %ld (limit 0)\n", us, frame.StatusWrites() - writes);
    if (us >= 50 || frame.StatusWrites() != writes) status = 1;
    frame.KillTimer(CMainFrame::kPollTimer);
    return status;
}
