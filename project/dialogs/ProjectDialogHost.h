#pragma once
// The project controller's host with the project dialogs: the new-project
// wizard, the conversion dialog, the export window, the property dialog and
// the two find dialogs. The shell installs it (SetProjectCtrlHost) and adds
// its document hooks.
#include <functional>
#include <string>

#include "project/ProjectCtrlHost.h"

class QWidget;

class CProjectDialogHost : public IProjectCtrlHost {
  public:
    // ctrl: the controller whose project the property and find dialogs show;
    // without one, the file tree's (GetGlobalProjectCtrl).
    explicit CProjectDialogHost(CProjectCtrl* ctrl = nullptr) : m_pCtrl(ctrl) {}
    void SetProjectCtrl(CProjectCtrl* ctrl) { m_pCtrl = ctrl; }
    // The window the dialogs belong to (none: the main frame's, when registered).
    void SetOwner(QWidget* owner) { m_pOwner = owner; }

    int RunNewProjectWizard(CProjectCtrl& ctrl, const char* workDir) override;
    int RunConvertDialog(const char* workDir, const char* sourcePath, std::string& newProjectFile,
                         bool& importAll) override;
    int RunExportDialog(CProjectOutputDialog& dialog) override;
    // The property dialog for a file-tree item; for 0x11 with a position of
    // 1 or more (the project manager's call) the project-properties dialog
    // of that known project.
    int RunPropertyDialog(HWND owner, unsigned itemData, int position) override;
    // The find-in-project dialog (files false) or the find-in-files dialog,
    // then the search: IDOK when one ran.
    int RunFindDialog(bool files, const char* text, const char* folder) override;
    void OpenDocumentFile(const char* path) override;
    void CloseAllDocuments() override;

    // The shell's document hooks.
    std::function<void(const char*)> openDocument;
    std::function<void()> closeAllDocuments;

  private:
    QWidget* Owner() const;
    CProjectCtrl* Ctrl() const;
    CProjectCtrl* m_pCtrl;
    QWidget* m_pOwner = nullptr;
};
