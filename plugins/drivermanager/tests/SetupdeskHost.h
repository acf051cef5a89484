#pragma once
// A host for the device driver manager: the parameter block, a main window on
// the message bus counting UM_DRIVER_CHANGED, and the plug-in (with the
// environment library) copied into the program folder and loaded by name.
#include "abi/GlobalData.h"
#include "abi/SetupdeskExports.h"
#include "platform/core/ModuleLoader.h"
#include "platform/ui/WidgetWindow.h"

#include <QWidget>

#include <string>
#include <vector>

namespace kiv::setupdesk::test {

class SetupdeskHost {
  public:
    // Copies Setupdesk.so and KivEnvironment.so from binFolder into the
    // program folder and loads the plug-in.
    explicit SetupdeskHost(const std::string& binFolder);
    ~SetupdeskHost();
    SetupdeskHost(const SetupdeskHost&) = delete;
    SetupdeskHost& operator=(const SetupdeskHost&) = delete;

    GLOBALDATA* block() { return &g_; }
    _SystemState& state() { return *g_.pSystemState; }
    QWidget& mainWindow() { return main_; }
    bool loaded() const { return call_ != nullptr; }
    void Call(int mode);

    // szNewDriverFile as each UM_DRIVER_CHANGED found it.
    std::vector<std::string> driverChanges;

  private:
    GLOBALDATA g_{};
    QWidget main_;
    kiv::ui::MessageWindow window_;
    kiv::ModuleHandle module_ = 0;
    PFN_CallSetupdesk call_ = nullptr;
};

// The "drive.ini" the program reads ("" when missing).
std::string ReadDriveIni();
// Writes the program folder's "drive.ini", the user having none of their own.
void WriteDriveIni(const std::string& text);

} // namespace kiv::setupdesk::test
