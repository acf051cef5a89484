// The plug-in's three entry points.
#include "abi/PrefpanelExports.h"
#include "platform/ui/WidgetWindow.h"
#include "plugins/options/OptionsForm.h"

#include <QApplication>

#include <memory>

#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace kiv::options;

// Creates the dialog over the host's main window, loads it, runs it modally and
// frees it; 1 for the modal result OK. Nothing leaves the module.
template <class MakeForm> std::int32_t RunDialog(GLOBALDATA* block, MakeForm make) {
    if (!block || !block->pSystemState) return 0;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    try {
        const HWND mainWnd = block->pSystemState->hMainWnd;
        std::unique_ptr<kiv::ui::Form> form(make(block, kiv::ui::WidgetFromHandle(mainWnd), mainWnd));
        return form->ShowModal() == kiv::ui::mrOk ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

KIV_EXPORT std::int32_t SetOptions(GLOBALDATA* block) {
    return RunDialog(block, [](GLOBALDATA* b, QWidget* owner, HWND mainWnd) {
        auto* form = new TFrm_Options(b, owner, mainWnd);
        form->LoadOptions();
        return form;
    });
}

KIV_EXPORT std::int32_t SetCompiler(GLOBALDATA* block) {
    return RunDialog(block, [](GLOBALDATA* b, QWidget* owner, HWND mainWnd) {
        SingleFrameForm* form = MakeCompilerForm(b, owner, mainWnd);
        form->LoadOptions();
        return form;
    });
}

KIV_EXPORT std::int32_t SetWorkDir(GLOBALDATA* block) {
    return RunDialog(block, [](GLOBALDATA* b, QWidget* owner, HWND mainWnd) {
        SingleFrameForm* form = MakeWorkDirForm(b, owner, mainWnd);
        form->LoadOptions();
        return form;
    });
}
