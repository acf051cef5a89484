// The shell's costs a user feels: start-up to the frame's first paint, an
// idle state poll, which runs every 10 ms for the life of the program, one
// update of every menu and toolbar command, and key translation.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <chrono>
#include <cstdio>

#include "shell/CommandRouter.h"
#include "shell/KivMainFrame.h"
#include "shell/PluginHost.h"
#include "shell/ShellTexts.h"
#include "shell/ShortcutTable.h"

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

    // The router as the program has it: asked after every poll whether the
    // toolbars need an update.
    CommandRouter router(host, frame);
    frame.SetApplicationTarget(&router);
    frame.SetPollListener([&router] { router.AfterPoll(); });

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

    // One update pass over every command: the whole route down to the router.
    frame.UpdateCommandUI();
    constexpr int kPasses = 200;
    const auto u0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i)
        frame.UpdateCommandUI();
    const auto u1 = std::chrono::steady_clock::now();
    const double updateMs = std::chrono::duration<double, std::milli>(u1 - u0).count() / kPasses;
    std::printf("update pass over every command: %.3f ms (limit 1)\n", updateMs);
    if (updateMs >= 1) status = 1;

    // 10,000 key translations, matches and misses mixed; matches counted, not posted.
    ShortcutTable keys(&frame);
    long matches = 0;
    keys.SetPoster([&](UINT) { ++matches; });
    const int sample[][2] = {{'S', ShortcutTable::kCtrl},
                             {118, 0},
                             {'A', 0},
                             {57, ShortcutTable::kCtrl},
                             {118, ShortcutTable::kCtrl | ShortcutTable::kShift},
                             {27, 0},
                             {0x61, ShortcutTable::kCtrl},
                             {120, ShortcutTable::kAlt}};
    constexpr int kKeys = 10000;
    const auto k0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kKeys; ++i) {
        const int* k = sample[i % 8];
        keys.TranslateKey(k[0], k[1]);
    }
    const auto k1 = std::chrono::steady_clock::now();
    const double keyMs = std::chrono::duration<double, std::milli>(k1 - k0).count();
    std::printf("10,000 key translations: %.3f ms (limit 10), %ld matches\n", keyMs, matches);
    if (keyMs >= 10) status = 1;
    frame.SetPollListener({});
    frame.SetApplicationTarget(nullptr);
    return status;
}
