// The engine's link step: decides whether the project must be linked again,
// writes "Projects.lnk" and the batch that runs the linker with it in the
// Debug folder, and accepts the result only when the linked file is there.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "builder/KeilBuildCtrl.h"
#include "builder/KeilBuildFiles.h"
#include "builder/KeilControls.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "shared/PathHelpers.h"

namespace {

using keilbuild::HasControlChars;
using keilbuild::SameTime;
using keilbuild::WriteWorkFile;

// <连接命令行> %s %s
constexpr const char* kLinkEcho = "<\xC1\xAC\xBD\xD3\xC3\xFC\xC1\xEE\xD0\xD0> %s %s";

// Item 0 of the group is the project's root entry. Without a group or a root the call does
// nothing.
void SetRootState(CKeilProjectItem* item, std::uint8_t state) {
    if (KivItem* root = item->GetKivGroup() ? item->GetKivGroup()->GetItem(0) : nullptr)
        root->nBuildState = state;
}

} // namespace

// Searches the output group for the entry whose path equals the project's map file, ignoring case
// by GBK rules. The name is read with a bound of 256, so a field filled to its end is not overrun.
// Null means the tree has no such entry; both callers then treat the project as not linked.
KivItem* CKeilBuildCtrl::GetMapEntry() {
    CKivGroup* group = m_pProjectItem->GetKivGroup();
    const std::string map = m_pProjectItem->GetProjectM51File();
    const int count = group->GetItemChildCount(KIV_GROUP_OUTPUT);
    for (int k = 0; k < count; ++k) {
        KivItem* item = group->GetItem(static_cast<unsigned char>(KIV_GROUP_OUTPUT), k);
        if (item &&
            kiv::GbkEqualNoCase(kiv::misc::MemoryPath(std::string(item->szPath, strnlen(item->szPath, 256))),
                                kiv::misc::MemoryPath(map)))
            return item;
    }
    return nullptr;
}

// The map entry carries the linked file's time as AfterLink stored it. The test is for equality,
// not for newer or older, so a linked file that was replaced or touched since then counts as
// stale.
int CKeilBuildCtrl::IsLinkedFileCurrent() {
    const std::string omf = m_pProjectItem->GetProjectOmfFile();
    if (!IsPathFileExists(omf.c_str())) return 0;
    const KivItem* map = GetMapEntry();
    return map && SameTime(ReadFileTimeStamp(omf.c_str(), 0), map->ftObjTime);
}

int CKeilBuildCtrl::Link(int rebuild) {
    CKeilProjectItem* item = m_pProjectItem;
    const std::string name = kiv::misc::FileTitle(kiv::misc::MemoryPath(item->GetProjectPath()));
    // The compile pass must have produced all objects first. No file has been deleted at this
    // point, so an earlier linked file survives a failed compile.
    if (!m_bAllCompiled) {
        ReportString(0, 53016, nullptr);
        SetRootState(item, KEIL_STATE_COMPILE_ERRORS);
        return 0;
    }
    ReportString(0, 53013, name.c_str());
    // The flags are tested in order; the library times are read (and stored)
    // only when the three flags are clear.
    if (!rebuild && !m_bSomeCompiled && !item->m_bModified && !item->GetAsmCtrl()->bModified &&
        !item->GetC51Ctrl()->bModified && !LibrariesChanged() && IsLinkedFileCurrent()) {
        ReportString(1, 53014, nullptr);
        SetRootState(item, KEIL_STATE_LINK_SKIPPED);
        return 1;
    }
    // Must come before the batch is written and run: the work files, RunBatch and
    // ParseLinkerOutput all go by this folder.
    m_CurrentDir = kiv::misc::MemoryPath(item->GetProjectDebugPath());
    // Old results go first, so that a linked file found by AfterLink can only come from this run.
    CustomDeleteFile(item->GetProjectM51File().c_str(), 1);
    CustomDeleteFile(item->GetProjectOmfFile().c_str(), 1);
    for (const char* work : {"Projects.bat", "OutPut.rpt", "Projects.lnk"})
        CustomDeleteFile((m_CurrentDir + "/" + work).c_str(), 1);
    // The order matters: each step uses what the one before it left on disk, and the first failure
    // ends the chain.
    if (WriteLinkBatch() && RunBatch("Projects.bat") && AfterLink()) {
        // The changed marks are cleared only after a successful link. A failed one leaves them
        // set, so the next build links again.
        item->m_bModified = 0;
        item->GetAsmCtrl()->bModified = 0;
        item->GetC51Ctrl()->bModified = 0;
        return 1;
    }
    SetRootState(item, KEIL_STATE_FAILED);
    ReportString(1, 53028, nullptr);
    return 0;
}

int CKeilBuildCtrl::BuildLinkResponse(std::string& out) {
    const _CompileInfo* info = m_pProjectItem->GetCompileCtrl();
    const std::string project = kiv::misc::FileTitle(m_pProjectItem->GetProjectOmfFile());
    out = BuildLinkResponseText(m_pProjectItem->GetKivGroup(), project, m_pProjectItem->GetTargetCtrl(),
                                m_pProjectItem->GetLinkCtrl(), info ? info->nToolMode : 0, DebugFolder());
    return out.empty() ? 0 : 1;
}

int CKeilBuildCtrl::WriteLinkResponse() {
    std::string text;
    // The response is one line: a line break from a project text would split it.
    if (!BuildLinkResponse(text) || HasControlChars(text)) return 0;
    if (!WriteWorkFile(m_CurrentDir + "/Projects.lnk", text)) return 0;
    // Kept for WriteLinkBatch, which shows it in the echoed command line.
    m_LinkResponse = text;
    return 1;
}

int CKeilBuildCtrl::WriteLinkBatch() {
    if (!WriteLinkResponse()) return 0;
    if (!CheckTool(3)) return 0;
    const _CompileInfo* info = m_pProjectItem->GetCompileCtrl();
    const std::string configured = kiv::misc::MemoryPath(info->szLinker);
    const auto slash = configured.rfind('/');
    // Only the folder part is shortened; the tool's file name stays as configured. "/opt/x.exe"
    // has its last slash at 4 and splits into "/opt" and "x.exe". With the slash at 0 one
    // character is kept, so the folder is "/" and not empty.
    const std::string linker =
        slash == std::string::npos
            ? configured
            : ShortFolder(configured.substr(0, slash == 0 ? 1 : slash)) + "/" + configured.substr(slash + 1);
    const std::string libraries = ShortFolder(info->szLibraryPath);
    if (HasControlChars(linker) || HasControlChars(libraries)) return 0;
    // The fixed part of the echo is 14 bytes plus the terminator, so 64 spare bytes are enough.
    // The resize then cuts the buffer to the length really written.
    std::string echo(linker.size() + m_LinkResponse.size() + 64, '\0');
    echo.resize(std::snprintf(echo.data(), echo.size(), kLinkEcho, linker.c_str(), m_LinkResponse.c_str()));
    ReportText(1, echo.c_str());
    // The response file is named without a folder because the batch runs from the folder it lies
    // in.
    const std::string text =
        "@echo off\r\nSET C51LIB=" + BatchText(libraries) + "\r\n" + BatchWord(linker) + " @Projects.lnk\r\n";
    return WriteWorkFile(m_CurrentDir + "/Projects.bat", text) ? 1 : 0;
}

int CKeilBuildCtrl::AfterLink() {
    // Has to run first: it resets m_bErrors and m_bWarnings and sets them from this run's output,
    // and both are read below.
    if (!ParseLinkerOutput()) return 0;
    if (m_bErrors) return 0;
    KivItem* map = GetMapEntry();
    if (!map) return 0;
    const std::string omf = m_pProjectItem->GetProjectOmfFile();
    struct stat st;
    // An empty linked file counts as a failed link, the same as a missing one.
    if (kiv::SysStat(omf, &st) != 0 || st.st_size <= 0) return 0;
    // This stored time is what IsLinkedFileCurrent compares in the next build.
    map->ftObjTime = ReadFileTimeStamp(omf.c_str(), 0);
    SetRootState(m_pProjectItem, m_bWarnings ? KEIL_STATE_WARNINGS : KEIL_STATE_BUILT);
    return 1;
}
