/*
 * Joins the docked workspace panes to the shell in two ways. The class passes project calls and
 * their results straight through to the tree, keeping no state besides the reference.
 * RegisterDockBarFactories adds pane factories for numbers that have none, so a factory registered
 * earlier stays in use. A factory creates its pane and returns it with its view handle, or returns
 * empty PaneParts on failure.
 */
#include "shell/WorkSpaceTreeLink.h"

#include <memory>

#include "panes/sfr/DockBarSFR.h"

#include "panes/WorkspaceDockBars.h"
#include "platform/ui/QtText.h"
#include "shell/PaneTable.h"

// The link holds a reference and does not own the tree, so the tree must outlive it; this goes for
// the forwarding methods below as well.
HWND CWorkSpaceTreeLink::GetSafeHwnd() const {
    return tree_.GetHwnd();
}
int CWorkSpaceTreeLink::InitDialog(const char* commandLine) {
    return tree_.InitDialog(commandLine);
}
int CWorkSpaceTreeLink::IsProjectClose() {
    return tree_.IsProjectClose();
}
std::string CWorkSpaceTreeLink::GetActiveProject() {
    return tree_.GetActiveProject();
}
std::string CWorkSpaceTreeLink::GetProjectSysPath() {
    return tree_.GetProjectSysPath();
}
int CWorkSpaceTreeLink::GetAllSourceFiles(std::vector<std::string>* out) {
    return tree_.GetAllSourceFiles(out);
}
int CWorkSpaceTreeLink::GetLanguageInSourceGroup(const char* path) {
    return tree_.GetLanguageInSourceGroup(path);
}
int CWorkSpaceTreeLink::GetSrcFile(unsigned char bank, unsigned long address, char* file,
                                   unsigned long& line) {
    return tree_.GetSrcFile(bank, address, file, line);
}
int CWorkSpaceTreeLink::NewProject() {
    return tree_.NewProject();
}
int CWorkSpaceTreeLink::OpenProject(const char* path) {
    return tree_.OpenProject(path);
}
int CWorkSpaceTreeLink::SaveProject() {
    return tree_.SaveProject();
}
int CWorkSpaceTreeLink::CloseProject() {
    return tree_.CloseProject();
}
int CWorkSpaceTreeLink::OutputProject() {
    return tree_.OutputProject();
}
int CWorkSpaceTreeLink::InputProject() {
    return tree_.InputProject();
}
int CWorkSpaceTreeLink::TranslateFile(const char* path) {
    return tree_.TranslateFile(path);
}
int CWorkSpaceTreeLink::Build(int rebuild) {
    return tree_.Build(rebuild);
}
void CWorkSpaceTreeLink::CleanProject() {
    tree_.CleanProject();
}
int CWorkSpaceTreeLink::AddFile(int item) {
    return tree_.AddFile(item);
}
int CWorkSpaceTreeLink::CopyFileA(int item) {
    return tree_.CopyFileA(item);
}
void CWorkSpaceTreeLink::DoProjectProperty(int item) {
    tree_.DoProjectProperty(item);
}
void CWorkSpaceTreeLink::DoProjectSearch(const char* text) {
    tree_.DoProjectSearch(text);
}
void CWorkSpaceTreeLink::DoFilesSearch(const char* text) {
    tree_.DoFilesSearch(text);
}

namespace {

// Serves both as the factory number and as the index into kDockPaneInfo, so the two must stay in
// step.
constexpr int kSfrPane = 6;

} // namespace

std::vector<int> RegisterDockBarFactories() {
    std::vector<int> registered;
    // The second and third watch panes are taken as the two numbers after DOCKBAR_WATCH1; they
    // move with that constant, while DOCKBAR_WATCH4 is set apart.
    for (int n : std::initializer_list<int>{
             DOCKBAR_BREAKPOINT, DOCKBAR_BOOKMARK, DOCKBAR_WORKSPACE1, DOCKBAR_WORKSPACE2, DOCKBAR_FUNCLIST,
             DOCKBAR_SEARCH, DOCKBAR_BUILD, DOCKBAR_WATCH1, DOCKBAR_WATCH1 + 1, DOCKBAR_WATCH1 + 2,
             DOCKBAR_WATCH4, DOCKBAR_LOCAL_VARIABLES, DOCKBAR_DEBUG_MESSAGE}) {
        if (FindPaneFactory(n)) continue;
        registered.push_back(n);
        // The lambda captures nothing and works from the number it is given, so one body serves
        // the whole list. Each number listed needs an entry in kDockPaneInfo, which is indexed
        // without a range check.
        RegisterPaneFactory(n, [](int number, QWidget* frame) {
            std::unique_ptr<CDockBarBase> bar =
                CreateDockBar(number, number, kiv::ui::FromGbk(kDockPaneInfo[number].caption), frame);
            if (!bar || !bar->Create()) return PaneParts{};
            // The handle is read before release(): inside the braces release() would run first and
            // leave bar null for the call. From the return on, the pane belongs to whoever
            // receives the PaneParts.
            const HWND view = bar->GetViewHwnd();
            return PaneParts{bar.release(), view};
        });
    }
    // The register pane refreshes with the other debugger panes.
    if (!FindPaneFactory(kSfrPane)) {
        registered.push_back(kSfrPane);
        RegisterPaneFactory(kSfrPane, [](int number, QWidget* frame) {
            // This pane is built through the DebuggerPane template instead of CreateDockBar.
            // make_unique does not return null, so only Create() needs checking; on failure the
            // unique_ptr destroys the pane.
            auto pane = std::make_unique<DebuggerPane<CDockBarSFR>>(
                number, kiv::ui::FromGbk(kDockPaneInfo[number].caption), frame);
            if (!pane->Create()) return PaneParts{};
            const HWND view = pane->GetHwnd();
            return PaneParts{pane.release(), view};
        });
    }
    return registered;
}
