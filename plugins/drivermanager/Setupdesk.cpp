// The plug-in's one entry point.
#include "abi/EnvironmentExports.h"
#include "abi/SetupdeskExports.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/UserStore.h"
#include "platform/core/StringTable.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/core/UserInteraction.h"
#include "plugins/drivermanager/DriverManagerDlg.h"
#include "plugins/drivermanager/SetupdeskTexts.h"

#include <QApplication>

#include <cstring>

#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace kiv::setupdesk;

const kiv::StringEntry kStrings[] = {
    {kIdsOlderDriver, kTextOlderDriver},
    {kIdsInstallFileError, kTextInstallFileError},
};
// Removed again before the library is unloaded.
const kiv::StringTableRegistration kStringRegistration("Setupdesk", kStrings);

// The whole field is zeroed first, so that no bytes of an earlier, longer name remain. The strict
// comparison keeps room for the terminating zero; a name that fills the field or is longer leaves
// it empty instead of cut short.
void SetNewDriverFile(_SystemState& state, const std::string& file) {
    std::memset(state.szNewDriverFile, 0, sizeof state.szNewDriverFile);
    if (file.size() < sizeof state.szNewDriverFile)
        std::memcpy(state.szNewDriverFile, file.data(), file.size());
}

// Stores the parameter block through the environment library, when present.
void Persist(GLOBALDATA* block) {
    kiv::ModuleHandle module = kiv::LoadModule(kEnvironmentLibraryName);
    if (!module) return;
    {
        // The inner block ends the ModuleCall before FreeModule gives the module back.
        kiv::ModuleCall call(module);
        if (call.ok())
            if (auto write = kiv::FindExportAs<PFN_WriteEnvironment>(module, "WriteEnvironment"))
                write(block);
    }
    kiv::FreeModule(module);
}

void Run(GLOBALDATA* block, int mode) {
    _SystemState& state = *block->pSystemState;
    // Cleared before anything else, so that the caller finds an empty name when the dialog is
    // cancelled or cannot be shown.
    state.szNewDriverFile[0] = 0;
    const HWND mainWnd = state.hMainWnd;
    kiv::AddMessageModule("Setupdesk");

    const bool alwaysShow = block->pGeneralOption && block->pGeneralOption->DriverManagerAlwaysShow == 1;
    if (mode == 0 && !alwaysShow) {
        std::vector<DriverEntry> entries;
        LoadDriveIni(kiv::StoredFileToRead(kDriveIni), entries);
        // strnlen stops at the end of the field, so a device name that fills it without a
        // terminating zero is still read within its bounds.
        std::string device(state.szUnknownEmulator,
                           strnlen(state.szUnknownEmulator, sizeof state.szUnknownEmulator));
        int found = FindDriverForDevice(entries, device);
        if (found >= 0) {
            // The name must be in the state before the message goes out, because the receiver
            // reads it from there.
            SetNewDriverFile(state, entries[std::size_t(found)].LibraryFileName());
            SendMessage(mainWnd, UM_DRIVER_CHANGED, 0, 0);
            Persist(block);
            return;
        }
    }
    // Widgets need a QApplication. The search above does not, so mode 0 can still find a driver in
    // a process without one.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;

    int result;
    std::string chosen;
    {
        CDriverManagerDlg dialog(block, kiv::ui::WidgetFromHandle(mainWnd));
        result = dialog.ShowModal();
        int active = dialog.activeIndex();
        if (active >= 0 && std::size_t(active) < dialog.entries().size())
            chosen = dialog.entries()[std::size_t(active)].LibraryFileName();
    }
    if (result != kiv::ui::mrOk) return;
    // With no active line, chosen is empty; OK then still sends the message, with an empty name.
    SetNewDriverFile(state, chosen);
    SendMessage(mainWnd, UM_DRIVER_CHANGED, 0, 0);
    Persist(block);
}

} // namespace

KIV_EXPORT void CallSetupdesk(GLOBALDATA* block, int mode) {
    if (!block || !block->pSystemState) return;
    try {
        Run(block, mode);
    } catch (...) {
        // Nothing crosses the module border; the caller sees no new driver.
    }
}
