// A fake device driver manager: a modal loop that ends when its window gets
// WM_CLOSE (or after a safety time-out).
#include <QEventLoop>
#include <QTimer>

#include "abi/GlobalData.h"
#include "abi/Messages.h"
#include "platform/ui/WidgetWindow.h"
#include "shell/tests/fakes/FakeLog.h"

extern "C" __attribute__((visibility("default"))) void CallSetupdesk(GLOBALDATA* g, int mode) {
    FakeLog(mode == 1 ? "manager open 1" : "manager open");
    QEventLoop loop;
    bool closed = false;
    kiv::ui::MessageWindow window([&](UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_CLOSE) {
            closed = true;
            loop.quit();
        }
        return 0;
    });
    g->pSystemState->hDriverManagerWnd = window.hwnd();
    // A timer owned here: nothing of this library outlives the call.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &loop, &QEventLoop::quit);
    safety.start(10000);
    loop.exec();
    g->pSystemState->hDriverManagerWnd = 0;
    FakeLog(closed ? "manager closed" : "manager timed out");
}
