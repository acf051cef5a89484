#pragma once
// A host for the options plug-in: the parameter block filled by the real
// environment library, a main window on the message bus recording
// UM_OPTIONS_CHANGED (and whether it came while an export was running), and
// Prefpanel.so with KivEnvironment.so copied into the program folder and
// loaded by name.
#include "abi/GlobalData.h"
#include "abi/PrefpanelExports.h"
#include "platform/core/ModuleLoader.h"
#include "platform/ui/WidgetWindow.h"

#include <QWidget>

#include <functional>
#include <string>

class QDialog;

namespace kiv::options::test {

class PrefpanelHost {
  public:
    explicit PrefpanelHost(const std::string& binFolder);
    ~PrefpanelHost();
    PrefpanelHost(const PrefpanelHost&) = delete;
    PrefpanelHost& operator=(const PrefpanelHost&) = delete;

    GLOBALDATA* block() { return &g_; }
    QWidget& mainWindow() { return main_; }
    bool loaded() const { return options_ && compiler_ && workDir_; }
    kiv::ModuleHandle module() const { return module_; }

    enum class Export { Options, Compiler, WorkDir };
    // Calls an export; act runs once the dialog is shown and must close it.
    int Call(Export which, const std::function<void(QDialog*)>& act);

    int sentDuringCall = 0; // UM_OPTIONS_CHANGED that came while the export ran
    int arrivedAfter = 0;   // ... that came after it returned

  private:
    GLOBALDATA g_{};
    QWidget main_;
    kiv::ui::MessageWindow window_;
    kiv::ModuleHandle module_ = 0;
    PFN_SetOptions options_ = nullptr;
    PFN_SetCompiler compiler_ = nullptr;
    PFN_SetWorkDir workDir_ = nullptr;
    bool inCall_ = false;
};

// Runs act on the modal dialog as soon as one is shown.
void WhenShown(const std::function<void(QDialog*)>& act);

} // namespace kiv::options::test
