/*
 * Carries out each project and build command as an ordered run of steps over the project tree, the
 * windows and the host's shared block. Commands that bring in another project write the current
 * layout first, while the tree still has the old project, then clear the source debug flag. Build
 * commands save the editors, print a headline that also ends source debugging, run the tree's
 * build and jump to the first message. Only a successful load turns source debugging on again.
 * Each command fetches the tree itself and gives 0 when there is none.
 */
#include "shell/ProjectSequence.h"

#include <sys/stat.h>

#include <cstring>

#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"
#include "abi/Messages.h"
#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/MessageBus.h"
#include "platform/core/Paths.h"
#include "platform/core/UserInteraction.h"
#include "platform/ui/FrameHooks.h"
#include "shell/PluginHost.h"
#include "shell/ProjectRules.h"
#include "shell/ShellHooks.h"

bool ProjectSequence::IsProjectOpen() const {
    IWorkSpaceTree2* tree = windows_.Tree();
    return tree && tree->IsProjectClose() == 0;
}

// Clears only the flag in the shared block; the editor views are not told, which is what
// LeaveSourceDebug adds.
void ProjectSequence::ClearSourceDebug() {
    if (host_.IsAllocated()) host_.Block()->pDebugState->bSourceDebug = 0;
}

void ProjectSequence::LeaveSourceDebug() {
    ClearSourceDebug();
    windows_.SendToEditorViews(UM_SET_DEBUG_STATIC, 0, 0);
}

// ---------------------------------------------------------------- build output

HWND ProjectSequence::BuildView() const {
    return host_.IsAllocated() ? host_.Block()->pPaneTable->hMessageWnd : 0;
}

// The record is zeroed first, so the fields not set here hold 0. It lives on this stack frame, so
// it has to be sent, not posted: its address is good only until the function returns.
void ProjectSequence::AppendBuildPaneLine(const std::string& text) {
    _MessageLineItem item;
    std::memset(&item, 0, sizeof item);
    kiv::GbkCopyToField(item.szMessage, text);
    SendMessage(BuildView(), UM_ADD_MESSAGE_LINE, 0, LPARAM(&item));
}

void ProjectSequence::GotoFirstMessage() {
    SendMessage(BuildView(), UM_GOTO_NEXT_MESSAGE, 0, 0);
}

// The headline goes in while nMessageLayer is 0, and the layer becomes 1 only afterwards, so lines
// added by the build that follows come under 1. Source debugging ends here, before the build has
// run, so a failed build leaves it off too.
void ProjectSequence::StartBuildOutput(const std::string& headline) {
    const bool block = host_.IsAllocated();
    windows_.ShowPane(DOCKBAR_BUILD);
    if (block) host_.State().nMessageLayer = 0;
    // The path in it keeps its case: it names a file on a file system that tells case.
    AppendBuildPaneLine(headline);
    LeaveSourceDebug();
    if (block) host_.State().nMessageLayer = 1;
}

// A refused save ends the command before the build pane is touched. The disk spelling of the path
// is for the headline only; the tree gets the path as it was given.
int ProjectSequence::CompileFile(const char* path) {
    const std::string file = path && *path ? std::string(path) : windows_.ActiveEditorPath();
    IWorkSpaceTree2* tree = windows_.Tree();
    if (file.empty() || !tree) return 0;
    if (!windows_.SaveSourceDocuments(false)) return 0;
    StartBuildOutput(CompileHeadline(kiv::SpelledAsOnDisk(file)));
    const int result = tree->TranslateFile(file.c_str());
    GotoFirstMessage();
    return result;
}

int ProjectSequence::Build(int rebuild) {
    IWorkSpaceTree2* tree = windows_.Tree();
    if (!tree) return 0;
    if (!windows_.SaveSourceDocuments(false)) return 0;
    StartBuildOutput(BuildHeadline(kiv::SpelledAsOnDisk(tree->GetActiveProject()), rebuild, false));
    const int result = tree->Build(rebuild);
    GotoFirstMessage();
    return result;
}

int ProjectSequence::BuildAndLoad(int rebuild) {
    IWorkSpaceTree2* tree = windows_.Tree();
    if (!tree) return 0;
    if (!windows_.SaveSourceDocuments(false)) return 0;
    StartBuildOutput(BuildHeadline(kiv::SpelledAsOnDisk(tree->GetActiveProject()), rebuild, true));
    // After a failed build nothing is sent to the driver, and the debug state stays off as
    // StartBuildOutput left it.
    if (!tree->Build(rebuild)) {
        GotoFirstMessage();
        return 0;
    }
    GotoFirstMessage();
    // The views get this message before the download, but the debug state only after the driver
    // has succeeded, so a failed load never marks the editors as matching the loaded program.
    windows_.SendToEditorViews(UM_EDIT_LOAD_FORMAT_DATA, 0, 0);
    if (!host_.IsAllocated() || !host_.CallDriver("DownLoadCode")) {
        GotoFirstMessage();
        return 0;
    }
    windows_.SendToEditorViews(UM_SET_DEBUG_STATIC, 1, 0);
    if (host_.IsAllocated()) host_.Block()->pDebugState->bSourceDebug = 1;
    return 1;
}

// ---------------------------------------------------------------- projects

int ProjectSequence::LoadLayout() {
    if (!windows_.ReadLayout()) return 0;
    // Just the option value 1 opens a window; the table must also have an item array with at least
    // one entry.
    if (host_.IsAllocated() && host_.Block()->pGeneralOption->OpenDisasm == 1) {
        const _DebugWindowTable& d = *host_.Block()->pDebugWindowTable;
        if (d.pDisasmItems && d.nDisasmItems >= 1) {
            // Copied because OpenDisassembly takes a reference: the copy stays valid even if the
            // table changes while the window opens.
            const _DisasmItem item = d.pDisasmItems[0];
            windows_.OpenDisassembly(item);
        }
    }
    return 1;
}

// Tests that the file exists without reading it, so ReadLayout can still fail when this gives
// true.
bool ProjectSequence::HasLayout() const {
    const std::string path = windows_.LayoutPath();
    struct stat st {};
    return !path.empty() && kiv::SysStat(path, &st) == 0;
}

int ProjectSequence::NewProject() {
    IWorkSpaceTree2* tree = windows_.Tree();
    if (!tree) return 0;
    windows_.SaveLayout();
    if (!tree->NewProject()) return 0;
    ClearSourceDebug();
    windows_.ShowPane(DOCKBAR_WORKSPACE2);
    return 1;
}

int ProjectSequence::OpenProject(const char* path) {
    IWorkSpaceTree2* tree = windows_.Tree();
    if (!tree) return 0;
    windows_.SaveLayout();
    // Opening can fail because the named project is the active one already. Its pane is then
    // brought up, but the result is still 0 since nothing was opened. With a null or empty path
    // there is nothing to compare.
    if (!tree->OpenProject(path)) {
        const std::string active = tree->GetActiveProject();
        if (path && *path && !active.empty() && kiv::SamePath(active, path))
            windows_.ShowPane(DOCKBAR_WORKSPACE2);
        return 0;
    }
    // Another project's line table is not the editors' any more, whatever
    // becomes of its layout.
    ClearSourceDebug();
    if (!LoadLayout()) return 0;
    windows_.ShowPane(DOCKBAR_WORKSPACE2);
    return 1;
}

int ProjectSequence::SaveProject() {
    IWorkSpaceTree2* tree = windows_.Tree();
    // The layout is written only after the tree has saved the project, and 1 needs both to
    // succeed.
    if (!tree || !tree->SaveProject()) return 0;
    return windows_.SaveLayout() ? 1 : 0;
}

int ProjectSequence::CloseProject() {
    IWorkSpaceTree2* tree = windows_.Tree();
    if (!tree || !IsProjectOpen()) return 0;
    // Must come before the tree closes the project, as the layout path and the project name used
    // in the message belong to the open project.
    if (!windows_.SaveLayout()) {
        std::string path = windows_.LayoutPath();
        if (path.empty()) path = tree->GetActiveProject();
        kiv::ErrorMessage1(42061, path, windows_.Owner());
    }
    const int result = tree->CloseProject();
    ClearSourceDebug();
    return result;
}

int ProjectSequence::ExportProject() {
    IWorkSpaceTree2* tree = windows_.Tree();
    return tree ? tree->OutputProject() : 0;
}

// Same order as OpenProject: old layout out, import, debug flag off, new layout in, pane shown.
int ProjectSequence::ImportProject() {
    IWorkSpaceTree2* tree = windows_.Tree();
    if (!tree) return 0;
    windows_.SaveLayout();
    if (!tree->InputProject()) return 0;
    ClearSourceDebug();
    if (!LoadLayout()) return 0;
    windows_.ShowPane(DOCKBAR_WORKSPACE2);
    return 1;
}

int ProjectSequence::OpenStartupProject(const char* commandLine) {
    IWorkSpaceTree2* tree = windows_.Tree();
    if (!tree) return 0;
    tree->InitDialog(commandLine ? commandLine : "");
    ClearSourceDebug();
    // A project that has never been laid out (a new or copied one) would open
    // with every pane hidden and look as if nothing had opened: its file tree
    // is shown, which also writes its first layout.
    const bool laidOut = HasLayout();
    if (!LoadLayout()) return 0;
    if (!laidOut) windows_.ShowPane(DOCKBAR_WORKSPACE2);
    return 1;
}
