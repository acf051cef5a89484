// The breakpoint library's entry points.
#include "abi/DebugToolExports.h"
#include "platform/ui/WidgetWindow.h"
#include "plugins/breakpoints/BreakPointForms.h"
#include "plugins/breakpoints/BreakPointMaps.h"

#include <QApplication>

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// if the build hides symbols.
#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

using namespace kiv::haltlist;

KIV_EXPORT int GetBreakPointSize(GLOBALDATA*) {
    // The host's buffer must have at least this size, or UsableMaps refuses it.
    return kBreakPointBufferSize;
}

KIV_EXPORT int SetBreakPointState(HWND, GLOBALDATA* block, int, int address, int mode) {
    // No exception may cross the C interface, so a failure becomes 0, the same answer as for
    // unusable maps.
    try {
        return kiv::haltlist::SetBreakPointState(block, address, mode);
    } catch (...) {
        return 0;
    }
}

KIV_EXPORT int GetBreakPointState(GLOBALDATA* block, int, int address) {
    try {
        return kiv::haltlist::GetBreakPointState(block, address);
    } catch (...) {
        return 0;
    }
}

KIV_EXPORT int BreakPointManager(HWND window, GLOBALDATA* block) {
    try {
        // Widgets need a QApplication; a plain QCoreApplication or none at all gives 0.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
        TFrm_BreakPointManager form(window, kiv::ui::WidgetFromHandle(window));
        if (IsEnabled(block)) {
            form.frame()->Load(block);
            form.frame()->setVisible(true);
        }
        form.CentreOn(nullptr);
        // The Close button gives 1 and other ways of ending the dialog give 2, which leaves 0 for
        // a window that could not be run.
        return form.ShowModal() == kiv::ui::mrOk ? 1 : 2;
    } catch (...) {
        return 0;
    }
}
