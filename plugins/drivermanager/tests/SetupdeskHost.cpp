/*
 * Plays the main program for the plug-in. The constructor allocates the shared block, copies the
 * two libraries, registers a window whose handle goes into the state, and loads the plug-in last.
 * Call then runs the entry point, and the window records the new driver name at each change
 * message. The two functions at the end read and write the driver list.
 */
#include "plugins/drivermanager/tests/SetupdeskHost.h"

#include "abi/SharedBuffers.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"
#include "plugins/drivermanager/DriverList.h"

#include <filesystem>
#include <stdexcept>

namespace kiv::setupdesk::test {

namespace fs = std::filesystem;

SetupdeskHost::SetupdeskHost(const std::string& binFolder) {
    if (!kiv::AllocateSharedBuffers(g_)) throw std::runtime_error("out of memory");
    const std::string program = kiv::ProgramDir();
    fs::create_directories(program);
    for (const char* file : {"Setupdesk.so", "KivEnvironment.so"})
        fs::copy_file(fs::path(binFolder) / file, fs::path(program) / file,
                      fs::copy_options::overwrite_existing);
    window_.Register(
        [this](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            if (message == UM_GET_GLOBALDATA && lParam) *reinterpret_cast<GLOBALDATA**>(lParam) = &g_;
            // The name is copied at once, because the next call clears the field.
            if (message == UM_DRIVER_CHANGED) driverChanges.emplace_back(g_.pSystemState->szNewDriverFile);
            return 0;
        },
        &main_);
    g_.pSystemState->hMainWnd = window_.hwnd();
    module_ = kiv::LoadModule(kSetupdeskLibraryName);
    if (module_) call_ = kiv::FindExportAs<PFN_CallSetupdesk>(module_, "CallSetupdesk");
}

SetupdeskHost::~SetupdeskHost() {
    // The plug-in goes first, while the window and the block it was given still exist.
    if (module_) kiv::FreeModule(module_);
    window_.Unregister();
    kiv::FreeSharedBuffers(g_);
}

void SetupdeskHost::Call(int mode) {
    kiv::ModuleCall guard(module_);
    if (guard.ok() && call_) call_(&g_, mode);
}

std::string ReadDriveIni() {
    std::string text;
    kiv::ReadWholeFile(kiv::StoredFileToRead(kDriveIni), text);
    return text;
}

void WriteDriveIni(const std::string& text) {
    // A list saved by the user is read in place of the program folder's, so one left from an
    // earlier save would hide the new text.
    fs::remove(kiv::JoinPath(kiv::UserStoreDir(), kDriveIni));
    kiv::WriteFileAtomic(kiv::JoinPath(kiv::ProgramDir(), kDriveIni), text);
}

} // namespace kiv::setupdesk::test
