/*
 * Runs the project dialogs for the project controller and, apart from the find dialogs, reduces
 * their results to IDOK or IDCANCEL. The dialogs built here live on the stack for one modal call,
 * so nothing of them outlasts the method that opened them. Two lookups supply the parent window
 * and the controller when none was set, and document requests pass on to the shell's hooks.
 */
#include "project/dialogs/ProjectDialogHost.h"

#include "platform/ui/WidgetWindow.h"
#include "project/ManagerCtrl.h"
#include "project/ProjectArchive.h"
#include "project/ProjectCtrl.h"
#include "project/dialogs/ConvertProjectDialog.h"
#include "project/dialogs/FindDialogs.h"
#include "project/dialogs/NewProjectDialog.h"
#include "project/dialogs/ProjectOutputWindow.h"
#include "project/dialogs/ProjectPropertyDialog.h"
#include "project/tree/WorkspaceGlobals.h"
#include "shared/HostHelpers.h"

QWidget* CProjectDialogHost::Owner() const {
    return m_pOwner ? m_pOwner : kiv::ui::WidgetFromHandle(GetMainFrameWindow());
}

int CProjectDialogHost::RunNewProjectWizard(CProjectCtrl& ctrl, const char* workDir) {
    CNewProjectDialog wizard(ctrl, workDir, Owner());
    // Both conditions count: a wizard that ends with IDOK but without its finished flag is still
    // reported as cancelled.
    return wizard.DoModal() == IDOK && wizard.IsNewProjectOK() ? IDOK : IDCANCEL;
}

int CProjectDialogHost::RunConvertDialog(const char* workDir, const char* sourcePath,
                                         std::string& newProjectFile, bool& importAll) {
    std::string path = sourcePath ? sourcePath : "";
    CConvertProjectDialog dialog(workDir, path, Owner());
    // The out parameters are written only past this point, so a cancelled conversion leaves the
    // caller's values as they were.
    if (dialog.exec() != IDOK) return IDCANCEL;
    newProjectFile = path;
    importAll = dialog.ImportAll();
    return IDOK;
}

int CProjectDialogHost::RunExportDialog(CProjectOutputDialog& logic) {
    CProjectOutputWindow window(logic, Owner());
    // Escape ends a plain QDialog with 0, not IDCANCEL, so whatever differs from IDOK is mapped
    // here.
    return window.exec() == IDOK ? IDOK : IDCANCEL;
}

CProjectCtrl* CProjectDialogHost::Ctrl() const {
    return m_pCtrl ? m_pCtrl : GetGlobalProjectCtrl();
}

int CProjectDialogHost::RunPropertyDialog(HWND owner, unsigned itemData, int position) {
    CProjectCtrl* ctrl = Ctrl();
    QWidget* parent = kiv::ui::WidgetFromHandle(owner);
    if (!parent) parent = Owner();
    // The project manager asks for one of its known projects (0x11 with the
    // project's place in its list, from 1); the file tree gives -1 for a group.
    if (itemData == KIV_GROUP_SOURCE && position >= 1) {
        CManagerCtrl* list = GetGlobalManagerCtrl();
        if (!list && ctrl) list = ctrl->GetManagerCtrl();
        const KivItem* entry = list ? list->GetItem(position) : nullptr;
        // Reached with a null entry both when there is no list at all and when the list has
        // nothing at that position.
        if (!entry) return IDCANCEL;
        CProjectInfoDialog dialog(*entry, parent);
        return dialog.exec() == IDOK ? IDOK : IDCANCEL;
    }
    if (!ctrl) return IDCANCEL;
    CProjectPropertyDialog dialog(parent);
    // Setup must come before DoModal, which loads the tree and pages from what Setup stored.
    dialog.Setup(*ctrl, owner, static_cast<int>(itemData), position);
    return dialog.DoModal() == IDOK ? IDOK : IDCANCEL;
}

int CProjectDialogHost::RunFindDialog(bool files, const char* text, const char* folder) {
    return files ? RunFilesFindDialog(text, folder, Owner()) : RunProjectFindDialog(Ctrl(), text, Owner());
}

void CProjectDialogHost::OpenDocumentFile(const char* path) {
    // Calling an empty std::function throws, so a hook the shell did not set is skipped.
    if (openDocument) openDocument(path);
}

void CProjectDialogHost::CloseAllDocuments() {
    if (closeAllDocuments) closeAllDocuments();
}
