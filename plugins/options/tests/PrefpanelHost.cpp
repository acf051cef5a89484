/*
 * Runs the plug-in's exports against a parameter block it owns. The constructor fills the block,
 * copies both libraries into the program folder, registers a window that answers requests for the
 * block, and then loads the module and looks up its exports. Call runs one export and sorts change
 * messages into two counters by a flag it raises around the call. WhenShown lets a callback drive
 * the modal dialog in which the export is blocked.
 */
#include "plugins/options/tests/PrefpanelHost.h"

#include "abi/EnvironmentExports.h"
#include "abi/SharedBuffers.h"
#include "platform/core/Paths.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace kiv::options::test {

namespace fs = std::filesystem;

PrefpanelHost::PrefpanelHost(const std::string& binFolder) {
    if (!kiv::AllocateSharedBuffers(g_)) throw std::runtime_error("out of memory");
    InitKivoraParameter(&g_);
    const std::string program = kiv::ProgramDir();
    fs::create_directories(program);
    for (const char* file : {"Prefpanel.so", "KivEnvironment.so"})
        fs::copy_file(fs::path(binFolder) / file, fs::path(program) / file,
                      fs::copy_options::overwrite_existing);
    main_.resize(1000, 700);
    window_.Register(
        [this](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            if (message == UM_GET_GLOBALDATA && lParam) *reinterpret_cast<GLOBALDATA**>(lParam) = &g_;
            if (message == UM_OPTIONS_CHANGED) ++(inCall_ ? sentDuringCall : arrivedAfter);
            return 0;
        },
        &main_);
    g_.pSystemState->hMainWnd = window_.hwnd();
    module_ = kiv::LoadModule(kPrefpanelLibraryName);
    if (module_) {
        options_ = kiv::FindExportAs<PFN_SetOptions>(module_, "SetOptions");
        compiler_ = kiv::FindExportAs<PFN_SetCompiler>(module_, "SetCompiler");
        workDir_ = kiv::FindExportAs<PFN_SetWorkDir>(module_, "SetWorkDir");
    }
}

PrefpanelHost::~PrefpanelHost() {
    if (module_) kiv::FreeModule(module_);
    window_.Unregister();
    kiv::FreeSharedBuffers(g_);
}

int PrefpanelHost::Call(Export which, const std::function<void(QDialog*)>& act) {
    kiv::ModuleCall guard(module_);
    if (!guard.ok() || !loaded()) return -1;
    // The timer must be armed first: the export blocks in its modal loop, and the callback can run
    // only from inside it.
    if (act) WhenShown(act);
    inCall_ = true;
    int result = which == Export::Options    ? options_(&g_)
                 : which == Export::Compiler ? compiler_(&g_)
                                             : workDir_(&g_);
    inCall_ = false;
    // Posted messages are delivered here, with inCall_ already false, and so count as
    // arrivedAfter.
    QApplication::processEvents();
    return result;
}

void WhenShown(const std::function<void(QDialog*)>& act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        // Stopped before act, which may process events itself; a further tick would run act again.
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

} // namespace kiv::options::test
