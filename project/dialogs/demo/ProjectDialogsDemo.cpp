// Shows the project dialogs on their own, for a look under a real X server:
// without arguments the new-project wizard of CProjectCtrl::NewProject, with
// "property" the property dialog of a small project made in a temporary folder.
#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "platform/ui/WidgetWindow.h"
#include "project/ManagerCtrl.h"
#include "project/ProjectCtrl.h"
#include "project/dialogs/ProjectDialogHost.h"
#include "shared/HostHelpers.h"
#include "shared/KivoraCfgCtrl.h"

namespace {

// Makes <work>/Demo.kpf with two sources and a header, without a window.
class QuietHost : public CProjectDialogHost {
  public:
    std::string folder;
    int RunNewProjectWizard(CProjectCtrl& ctrl, const char*) override {
        SetProjectPathDefault(ctrl.GetKivProject(), (folder + "/Demo.kpf").c_str());
        std::vector<std::string> sources, headers;
        for (const char* name : {"MAIN.ASM", "DELAY.ASM", "board.h"}) {
            const std::string path = folder + "/" + name;
            std::ofstream(path) << "        END\n";
            (name[0] == 'b' ? headers : sources).push_back(path);
        }
        ctrl.AddFiles(0xA1, &sources, false);
        ctrl.AddFiles(0xA2, &headers, false);
        return IDOK;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    GLOBALDATA g{};
    if (kiv::AllocateSharedBuffers(g) != 1) return 1;
    kiv::ui::MessageWindow frame([&g](UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(l) = &g;
        return 0;
    });
    SetMainFrameWindow(frame.hwnd());
    char work[] = "/tmp/kivora-demo-XXXXXX";
    if (!mkdtemp(work)) return 1;
    std::strcpy(g.pWorkPath->szWorkDir, work);

    CKivoraCfgCtrl cfg;
    cfg.LoadData();
    CManagerCtrl manager;
    CProjectCtrl ctrl;
    ctrl.InitGlobalVars(&cfg, &manager);
    int result = 0;
    if (argc > 1 && std::strcmp(argv[1], "property") == 0) {
        QuietHost quiet;
        quiet.folder = work;
        SetProjectCtrlHost(&quiet);
        ctrl.NewProject();
        CProjectDialogHost host(&ctrl);
        SetProjectCtrlHost(&host);
        result = host.RunPropertyDialog(0, KIV_FILE_SOURCE, 1);
    } else {
        CProjectDialogHost host(&ctrl);
        SetProjectCtrlHost(&host);
        result = ctrl.NewProject();
    }
    SetProjectCtrlHost(nullptr);
    SetMainFrameWindow(0);
    std::filesystem::remove_all(work);
    kiv::FreeSharedBuffers(g);
    return result >= 0 ? 0 : 1;
}
