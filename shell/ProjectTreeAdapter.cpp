/*
 * Implements the shell's project tree interface by passing calls to a project controller. The
 * constructor loads the language table and the project list and hands both to the controller,
 * which the other methods then rely on. What is added on the way is small: null paths are handled,
 * controller states become the interface's 0, 1 or empty string, and InitDialog chooses the
 * startup project.
 */
#include "shell/ProjectTreeAdapter.h"

#include <cstring>

#include "abi/CommandIds.h"
#include "abi/Messages.h"
#include "project/BuildSequence.h"
#include "project/ManagerCtrl.h"
#include "project/ProjectCtrl.h"
#include "shared/HostHelpers.h"
#include "shared/KivoraCfgCtrl.h"
#include "platform/core/MessageBus.h"

// Skips the quoted program path and takes what follows. For "C:\k.exe" "D:\a b.prj" the rest after
// the second quote loses its quotes and outer blanks and gives D:\a b.prj, inner blank kept. With
// fewer than two quotes the result is empty, even if a project is named.
std::string StartupProjectOf(const char* commandLine) {
    if (!commandLine) return {};
    const char* first = std::strchr(commandLine, '"');
    const char* second = first ? std::strchr(first + 1, '"') : nullptr;
    if (!second) return {};
    std::string rest;
    for (const char* p = second + 1; *p; ++p)
        if (*p != '"') rest += *p;
    const auto begin = rest.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    const auto end = rest.find_last_not_of(" \t");
    return rest.substr(begin, end - begin + 1);
}

CProjectTreeAdapter::CProjectTreeAdapter()
    : cfg_(std::make_unique<CKivoraCfgCtrl>()), manager_(std::make_unique<CManagerCtrl>()),
      ctrl_(std::make_unique<CProjectCtrl>()) {
    cfg_->LoadData();
    manager_->LoadData();
    // The controller gets plain pointers to the other two objects, loaded just before. ctrl_ is
    // declared last in the class, so it is destroyed first and they outlive it.
    ctrl_->InitGlobalVars(cfg_.get(), manager_.get());
}

// Defined here, where the three classes are complete; the header only declares them, and
// unique_ptr cannot delete an incomplete type.
CProjectTreeAdapter::~CProjectTreeAdapter() = default;

// A project on the command line wins over the last active one, which is used only when the option
// asks for it. The build and load command is sent only once the project has opened.
int CProjectTreeAdapter::InitDialog(const char* commandLine) {
    GLOBALDATA* g = CustomGetGlobalData();
    if (!g) return 0;
    std::string project = StartupProjectOf(commandLine);
    if (project.empty() && g->pGeneralOption && g->pGeneralOption->OpenLastProject) {
        // Entry 0 is the list's root: no project was active.
        if (manager_->GetActiveIndex() > 0) project = manager_->GetActiveProjectFile();
    }
    if (project.empty()) return 0;
    if (ctrl_->OpenProject(project, true) != 1) return 0;
    if (g->pGeneralOption && g->pGeneralOption->OpenLastProjectAction)
        SendMessage(GetMainFrameWindow(), WM_COMMAND, ID_PROJECT_BUILD_AND_LOAD, 0);
    return 1;
}

// Anything but kStateOpen counts as closed here, while GetActiveProject is empty only in
// kStateClosed. In another state, this gives 1 and the file name is still available.
int CProjectTreeAdapter::IsProjectClose() {
    return ctrl_->GetProjectState() == CProjectCtrl::kStateOpen ? 0 : 1;
}

std::string CProjectTreeAdapter::GetActiveProject() {
    return ctrl_->GetProjectState() == CProjectCtrl::kStateClosed ? std::string() : ctrl_->GetProjectFile();
}

std::string CProjectTreeAdapter::GetProjectSysPath() {
    return ctrl_->GetProjectState() == CProjectCtrl::kStateClosed ? std::string()
                                                                  : ctrl_->GetProjectSysPath();
}

int CProjectTreeAdapter::GetAllSourceFiles(std::vector<std::string>* out) {
    return ctrl_->GetAllSourceFiles(out);
}

int CProjectTreeAdapter::GetLanguageInSourceGroup(const char* path) {
    return ctrl_->GetLanguageInSourceGroup(path);
}

int CProjectTreeAdapter::GetSrcFile(unsigned char bank, unsigned long address, char* file,
                                    unsigned long& line) {
    return ctrl_->GetSrcFile(bank, address, file, line);
}

int CProjectTreeAdapter::NewProject() {
    return ctrl_->NewProject();
}

// Null selects the controller's overload without a path; an empty string is still passed on as a
// path.
int CProjectTreeAdapter::OpenProject(const char* path) {
    return path ? ctrl_->OpenProject(std::string(path)) : ctrl_->OpenProject();
}

int CProjectTreeAdapter::SaveProject() {
    return ctrl_->SaveProject(0);
}

int CProjectTreeAdapter::CloseProject() {
    return ctrl_->CloseProject();
}

int CProjectTreeAdapter::OutputProject() {
    return ctrl_->OutputProject(nullptr);
}

int CProjectTreeAdapter::InputProject() {
    return ctrl_->InputProject();
}

int CProjectTreeAdapter::TranslateFile(const char* path) {
    return path ? ctrl_->Translate(path, 0) : 0;
}

int CProjectTreeAdapter::Build(int rebuild) {
    return BuildProjectOutputs(*ctrl_, rebuild, 0);
}

void CProjectTreeAdapter::CleanProject() {
    ctrl_->Clean();
}

// The item argument is ignored. AddFile and CopyFileA make the same call and differ only in the
// last argument, 0 here and 1 there.
int CProjectTreeAdapter::AddFile(int) {
    return ctrl_->GetAddFile(GetMainFrameWindow(), -1, 0);
}

int CProjectTreeAdapter::CopyFileA(int) {
    return ctrl_->GetAddFile(GetMainFrameWindow(), -1, 1);
}
