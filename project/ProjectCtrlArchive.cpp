// Exporting the project into an archive and importing one: the controller
// hosts the archive object for one call.
#include "platform/core/WindowTypes.h"
#include "project/ProjectArchive.h"
#include "project/ProjectCtrl.h"
#include "project/ProjectCtrlHost.h"
#include "shared/HostHelpers.h"

namespace {

class ControllerArchiveHost : public IProjectArchiveHost {
  public:
    explicit ControllerArchiveHost(CProjectCtrl& ctrl) : m_Ctrl(ctrl) {}
    std::string OpenProjectFile() override {
        return m_Ctrl.GetProjectState() == CProjectCtrl::kStateClosed ? std::string()
                                                                      : m_Ctrl.GetProjectFile();
    }
    void Clean() override { m_Ctrl.Clean(); }
    // An imported project's own build commands run only after the user
    // agreed once.
    int OpenProject(const std::string& projectFile) override { return m_Ctrl.OpenProject(projectFile, true); }
    int RunExportDialog(CProjectOutputDialog& dialog) override {
        IProjectCtrlHost* host = GetProjectCtrlHost();
        return host ? host->RunExportDialog(dialog) : IDCANCEL;
    }

  private:
    CProjectCtrl& m_Ctrl;
};

} // namespace

int CProjectCtrl::OutputProject(const char* projectFile) {
    ControllerArchiveHost host(*this);
    CProjectArchive archive(CustomGetGlobalData(), host);
    return archive.OutputProject(projectFile);
}

int CProjectCtrl::InputProject() {
    ControllerArchiveHost host(*this);
    CProjectArchive archive(CustomGetGlobalData(), host);
    return archive.InputProject();
}
