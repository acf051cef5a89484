#pragma once
// What the project controller asks of the windows around it: the dialogs it
// opens (new-project wizard, conversion dialog) and the application's
// documents. The shell installs its implementation; tests install a scripted
// one. Without a host, dialogs count as cancelled and documents are left
// alone.
#include <string>

#include "platform/core/WindowTypes.h"

class CProjectCtrl;
class CProjectOutputDialog;

class IProjectCtrlHost {
  public:
    virtual ~IProjectCtrlHost() = default;
    // Runs the new-project wizard on the controller's temporary copy (the
    // project record and the file entries). IDOK when it ended with Finish.
    virtual int RunNewProjectWizard(CProjectCtrl& ctrl, const char* workDir) = 0;
    // The conversion dialog: asks for the new project's name and folder and
    // whether to import all files. IDOK with newProjectFile = folder/name.kpf.
    virtual int RunConvertDialog(const char* workDir, const char* sourcePath, std::string& newProjectFile,
                                 bool& importAll) = 0;
    // The export dialog of an archive export; IDCANCEL unless a host shows it.
    virtual int RunExportDialog(CProjectOutputDialog&) { return IDCANCEL; }
    // The project property dialog for a tree item (its item data; position:
    // a file's place in its group, else -1). IDOK when confirmed.
    virtual int RunPropertyDialog(HWND /*owner*/, unsigned /*itemData*/, int /*position*/) {
        return IDCANCEL;
    }
    // The find-in-project (files false) or find-in-files dialog, modal.
    virtual int RunFindDialog(bool /*files*/, const char* /*text*/, const char* /*folder*/) {
        return IDCANCEL;
    }
    // Dialog 9510 "添加文件到": the group (0xA1 sources, 0xA2 headers, 0xA3
    // libraries) for a file the project does not hold. IDOK with groupCode set.
    virtual int RunAddToGroupDialog(const char* /*path*/, int& /*groupCode*/) { return IDCANCEL; }
    virtual void OpenDocumentFile(const char* path) = 0;
    // Asks about every modified document before the project operation that
    // closes them all: Yes saves it, No lets it be closed unsaved. 0 when the
    // user cancelled (or a save failed): the operation stops and every
    // document stays as it was.
    virtual int SaveAllModified() { return 1; }
    virtual void CloseAllDocuments() = 0;
};

// The host in use (null when none); SetProjectCtrlHost returns the previous one.
IProjectCtrlHost* GetProjectCtrlHost();
IProjectCtrlHost* SetProjectCtrlHost(IProjectCtrlHost* host);
