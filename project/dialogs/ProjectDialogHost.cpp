#include "project/dialogs/ProjectDialogHost.h"

#include "platform/ui/MessageBus.h"
#include "project/ProjectArchive.h"
#include "project/ProjectCtrl.h"
#include "project/dialogs/ConvertProjectDialog.h"
#include "project/dialogs/FindDialogs.h"
#include "project/dialogs/NewProjectDialog.h"
#include "project/dialogs/ProjectOutputWindow.h"
#include "project/dialogs/ProjectPropertyDialog.h"
#include "shared/HostHelpers.h"

QWidget* CProjectDialogHost::Owner() const {
    return m_pOwner ? m_pOwner : kiv::ui::WidgetFromHandle(GetMainFrameWindow());
}

int CProjectDialogHost::RunNewProjectWizard(CProjectCtrl& ctrl, const char* workDir) {
    CNewProjectDialog wizard(ctrl, workDir, Owner());
    return wizard.DoModal() == IDOK && wizard.IsNewProjectOK() ? IDOK : IDCANCEL;
}

int CProjectDialogHost::RunConvertDialog(const char* workDir, const char* sourcePath,
                                         std::string& newProjectFile, bool& importAll) {
    std::string path = sourcePath ? sourcePath : "";
    CConvertProjectDialog dialog(workDir, path, Owner());
    if (dialog.exec() != IDOK) return IDCANCEL;
    newProjectFile = path;
    importAll = dialog.ImportAll();
    return IDOK;
}

int CProjectDialogHost::RunExportDialog(CProjectOutputDialog& logic) {
    CProjectOutputWindow window(logic, Owner());
    return window.exec() == IDOK ? IDOK : IDCANCEL;
}

int CProjectDialogHost::RunPropertyDialog(HWND owner, unsigned itemData, int position) {
    if (!m_pCtrl) return IDCANCEL;
    QWidget* parent = kiv::ui::WidgetFromHandle(owner);
    CProjectPropertyDialog dialog(parent ? parent : Owner());
    dialog.Setup(*m_pCtrl, owner, static_cast<int>(itemData), position);
    return dialog.DoModal() == IDOK ? IDOK : IDCANCEL;
}

int CProjectDialogHost::RunFindDialog(bool files, const char* text, const char* folder) {
    return files ? RunFilesFindDialog(text, folder, Owner()) : RunProjectFindDialog(m_pCtrl, text, Owner());
}

void CProjectDialogHost::OpenDocumentFile(const char* path) {
    if (openDocument) openDocument(path);
}

void CProjectDialogHost::CloseAllDocuments() {
    if (closeAllDocuments) closeAllDocuments();
}
