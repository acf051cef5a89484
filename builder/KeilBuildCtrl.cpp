/*
 * Compiles and links the project in the item m_pProjectItem by running the configured assembler
 * and C compiler through a batch file written to the project folder. Build goes through the source
 * group in CompilePass, where time stamps stored in each KivItem decide which files go to
 * CompileFile, and then calls Link unless a stop was requested. For one file, WriteCompileBatch
 * removes old results and writes Projects.bat, RunBatch executes it, and AfterCompile turns the
 * parsed output and listing into a build state and a new object time. The steps share members, so
 * their order matters: WriteCompileBatch sets the m_CurrentDir that RunBatch uses, and the parse
 * calls precede the tests of m_bErrors and m_bWarnings.
 */
#include "builder/KeilBuildCtrl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstring>

#include "abi/Messages.h"
#include "builder/KeilBuildFiles.h"
#include "builder/KeilControls.h"
#include "builder/KeilStrings.h"
#include "platform/core/BatchInterpreter.h"
#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/MessageBus.h"
#include "platform/core/MessagePump.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"

namespace {

using keilbuild::HasControlChars;
using keilbuild::SameTime;
using keilbuild::WriteWorkFile;

// Not owned, and may be null: the stop request then lives in the engine's own m_nFallbackStop.
GLOBALDATA* g_pGlobalData = nullptr;

// 文件"%s"的命令行含有控制字符，无法编译！
constexpr const char* kControlCharText =
    "\xCE\xC4\xBC\xFE\x22%s\x22\xB5\xC4\xC3\xFC\xC1\xEE\xD0\xD0\xBA\xAC\xD3"
    "\xD0\xBF\xD8\xD6\xC6\xD7\xD6\xB7\xFB\xA3\xAC\xCE\xDE\xB7\xA8\xB1\xE0\xD2"
    "\xEB\xA3\xA1";
// 编译工具"%s"无法启动！
constexpr const char* kCannotStartText = "\xB1\xE0\xD2\xEB\xB9\xA4\xBE\xDF\x22%s\x22\xCE\xDE\xB7\xA8\xC6\xF4"
                                         "\xB6\xAF\xA3\xA1";
// <汇编命令行> and <编译命令行>
constexpr const char* kAsmEcho = "<\xBB\xE3\xB1\xE0\xC3\xFC\xC1\xEE\xD0\xD0> %s %s %s";
constexpr const char* kC51Echo = "<\xB1\xE0\xD2\xEB\xC3\xFC\xC1\xEE\xD0\xD0> %s %s %s";
// Tool words of message 53007: 汇编器, C编译器, 连接器.
constexpr const char* kToolWords[] = {"", "\xBB\xE3\xB1\xE0\xC6\xF7", "C\xB1\xE0\xD2\xEB\xC6\xF7",
                                      "\xC1\xAC\xBD\xD3\xC6\xF7"};

// File lookups, time reads and result names for an item start from this form of its stored path.
std::string ItemPath(const KivItem* item) {
    return kiv::misc::MemoryPath(kiv::FieldText(item->szPath, sizeof item->szPath));
}

// "/p/src/a.c" gives "/p/src", "/a.c" gives "/" rather than an empty text, and a bare "a.c" gives
// an empty text.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}
std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file at path, or a spelling of it that differs in case.
std::string Existing(const std::string& path) {
    // The exact spelling wins over one that differs in case. An empty result means not found, and
    // callers test for that.
    if (IsPathFileExists(path.c_str())) return path;
    if (auto found = kiv::FindPathIgnoringCase(path)) return *found;
    return {};
}

// Deletes path and every spelling of it that differs only in case.
void DeleteAnyCase(const std::string& path) {
    // The exact spelling goes first, then one other spelling per round. The loop ends when none is
    // left or a deletion fails, since a file that stays would be found again; 16 rounds are the
    // upper limit.
    CustomDeleteFile(path.c_str(), 1);
    for (int guard = 0; guard < 16; ++guard) {
        auto found = kiv::FindPathIgnoringCase(path);
        if (!found || !CustomDeleteFile(found->c_str(), 1)) break;
    }
}

// The tool's path as the batch line names it: the tool's folder as the tools
// are given folders, joined with its file name as configured.
std::string ToolPath(const char* configured) {
    // The configured name is used without looking at the disk; whether such a tool exists is
    // settled separately by FindTool.
    const std::string path = kiv::misc::MemoryPath(configured);
    return ShortFolder(FolderOf(path)) + "/" + NameOf(path);
}

// The configured tool file, found as the batch interpreter finds it.
std::string FindTool(const char* configured) {
    if (!configured || !*configured) return {};
    const std::string path = kiv::misc::MemoryPath(configured);
    std::string found = Existing(path);
    // A configured "/keil/c51.exe" that does not exist is tried again as "/keil/c51". The length
    // test keeps a text of just ".exe" from shrinking to an empty path.
    if (found.empty() && path.size() > 4 && kiv::GbkEqualNoCase(path.substr(path.size() - 4), ".exe"))
        found = Existing(path.substr(0, path.size() - 4));
    return found;
}

// The command as the build window shows it: format holds the tool's word
// and three %s, for the tool, the file and its controls.
std::string CommandEcho(const char* format, const std::string& tool, const std::string& file,
                        const std::string& controls) {
    // The 64 extra bytes hold the format's own text and the closing zero. snprintf returns the
    // full length even when it had to cut, so a format with more fixed text than that would need a
    // larger reserve. The resize then drops the unused rest.
    std::string echo(tool.size() + file.size() + controls.size() + 64, '\0');
    echo.resize(
        std::snprintf(echo.data(), echo.size(), format, tool.c_str(), file.c_str(), controls.c_str()));
    return echo;
}

// The command's batch line.
std::string CommandBatchLine(const std::string& tool, const std::string& file, const std::string& controls) {
    // The tool and file are passed through BatchWord, the controls are not, so they must arrive
    // already prepared for a batch line. WriteCompileBatch relies on the line ending in exactly
    // these two characters, CR and LF.
    return BatchWord(tool) + " " + BatchWord(file) + " " + controls + "\r\n";
}

} // namespace

// Only the pointer is kept, so the data must outlive its use by the engine.
void SetKeilGlobalData(GLOBALDATA* data) {
    g_pGlobalData = data;
}
GLOBALDATA* GetKeilGlobalData() {
    return g_pGlobalData;
}

// Built on the first call and shared by all callers, so flags and the project pointer persist from
// one build to the next.
CKeilBuildCtrl& KeilBuildEngine() {
    static CKeilBuildCtrl engine;
    return engine;
}

// Gives the time of last modification whatever the second argument says. A null path or a file
// that cannot be read gives the zero time, so a vanished file differs from any real stored time.
FILETIME ReadFileTimeStamp(const char* path, int /*lastWrite*/) {
    FILETIME t{0, 0};
    struct stat st;
    if (!path || kiv::SysStat(path, &st) != 0) return t;
    // 100-nanosecond steps since 1601, as the project file stores times.
    const std::uint64_t v = (std::uint64_t(st.st_mtim.tv_sec) + 11644473600ULL) * 10000000ULL +
                            std::uint64_t(st.st_mtim.tv_nsec) / 100;
    // The 64-bit count is split into two halves: the start of 1970 is 116444736000000000, or
    // 019DB1DED53E8000 in hex, which gives high 019DB1DE and low D53E8000.
    t.dwLowDateTime = DWORD(v & 0xFFFFFFFFu);
    t.dwHighDateTime = DWORD(v >> 32);
    return t;
}

CKeilBuildCtrl::CKeilBuildCtrl() {
    // Cleared bytewise, which requires m_Line to remain a plain structure without members that
    // have constructors.
    std::memset(&m_Line, 0, sizeof m_Line);
    m_bQuiet = 0;
}

CKeilBuildCtrl::~CKeilBuildCtrl() = default;

// ------------------------------------------------------------------ helpers

std::string CKeilBuildCtrl::ProjectFolder() {
    // Empty without a project item; IsInsideProject then answers false, so nothing is deleted on
    // its word.
    return m_pProjectItem ? kiv::misc::MemoryPath(m_pProjectItem->GetProjectPath()) : std::string();
}
std::string CKeilBuildCtrl::DebugFolder() {
    return m_pProjectItem ? kiv::misc::MemoryPath(m_pProjectItem->GetProjectDebugPath()) : std::string();
}
std::string CKeilBuildCtrl::SourceFolder(const KivItem* item) const {
    return FolderOf(ItemPath(item));
}

// Yields the spelling found on disk, or else the path the file would have, so the result is not a
// test of existence.
std::string CKeilBuildCtrl::DebugFile(const KivItem* item, const char* extension) {
    const std::string path = DebugFolder() + "/" + kiv::misc::FileTitle(ItemPath(item)) + extension;
    const std::string found = Existing(path);
    return found.empty() ? path : found;
}

// Normalizing first resolves "..": with the folder "/p/a", the path "/p/a/../x.obj" becomes
// "/p/x.obj" and is outside. The slash test after the prefix keeps "/p/ab/x.obj" out too, and the
// folder itself does not count as inside. The comparison is case-sensitive.
bool CKeilBuildCtrl::IsInsideProject(const std::string& path) {
    const std::string folder = ProjectFolder();
    if (folder.empty()) return false;
    const std::string p = std::filesystem::path(path).lexically_normal().string();
    return p.size() > folder.size() && p.compare(0, folder.size(), folder) == 0 && p[folder.size()] == '/';
}

// Reads the shared flag when global data exists, else the private one. SetStopRequest must choose
// by the same condition, or a request would be stored where nobody looks.
int CKeilBuildCtrl::IsStopRequested() const {
    if (g_pGlobalData && g_pGlobalData->pSystemState)
        return AtomicField(g_pGlobalData->pSystemState->bStopRequest).load() != 0;
    return m_nFallbackStop;
}

void CKeilBuildCtrl::SetStopRequest(int on) {
    if (g_pGlobalData && g_pGlobalData->pSystemState)
        AtomicField(g_pGlobalData->pSystemState->bStopRequest).store(on ? 1 : 0);
    else
        m_nFallbackStop = on ? 1 : 0;
}

// The hook runs before the waiting messages are handled. A nonzero answer from the message pump
// becomes a stop request, which CompilePass and the running batch check right afterwards.
void CKeilBuildCtrl::PumpMessage() {
    if (m_PumpHook) m_PumpHook();
    if (kiv::PumpWaitingMessages(nullptr)) SetStopRequest(1);
}

// Besides marking the file, this clears the flag that Build and Translate set to 1 beforehand, so
// one failure is remembered for the whole run.
void CKeilBuildCtrl::FailFile(KivItem* item) {
    item->nBuildState = KEIL_STATE_FAILED;
    m_bAllCompiled = 0;
}

// ------------------------------------------------------------------ entries

int CKeilBuildCtrl::Build(int rebuild, HWND notify) {
    if (!m_pProjectItem || !m_pProjectItem->GetKivGroup()) return 0;
    RegisterKivKeilStrings();
    m_nBuildMode = 1;
    m_hNotify = notify;
    // Both flags must be reset before the pass: FailFile only ever clears the first, and
    // CompilePass only sets the second.
    m_bAllCompiled = 1;
    m_bSomeCompiled = 0;
    CompilePass(rebuild);
    // CompilePass clears old requests at its start, so a request seen here arose during this pass,
    // either from the user's messages or from CheckTool missing a tool. Linking is then skipped.
    if (IsStopRequested()) {
        ReportString(0, 53019, nullptr);
        return 0;
    }
    // Link is reached even when files failed to compile; that outcome travels in m_bAllCompiled,
    // not in a return value.
    const int result = Link(rebuild);
    if (m_hNotify) ::SendMessage(m_hNotify, UM_REFRESH_TREE, 0, 0);
    return result;
}

// Compiles a single source file without looking at time stamps, so an up-to-date file is compiled
// again. A path that is not a source file of the project gives 0.
int CKeilBuildCtrl::Translate(const char* path, HWND notify) {
    if (!m_pProjectItem || !m_pProjectItem->GetKivGroup() || !path) return 0;
    RegisterKivKeilStrings();
    m_nBuildMode = 0;
    KivItem* item = m_pProjectItem->GetKivGroup()->GetItem(path);
    if (!item || item->nCode != KIV_FILE_SOURCE) return 0;
    m_hNotify = notify;
    if (item->bExcludeBuild) {
        ReportString(1, 53033, kiv::SpelledAsOnDisk(kiv::misc::MemoryPath(path)).c_str());
        return 0;
    }
    // The linked results no longer match once an object is replaced, so they go before the compile
    // and are gone even if it fails.
    CustomDeleteFile(m_pProjectItem->GetProjectOmfFile().c_str(), 1);
    CustomDeleteFile(m_pProjectItem->GetProjectM51File().c_str(), 1);
    m_bAllCompiled = 1;
    const int result = CompileFile(item);
    if (result) item->bModified = 0;
    if (m_hNotify) ::SendMessage(m_hNotify, UM_REFRESH_TREE, 0, 0);
    return result;
}

// Having no project counts as success, since there is nothing to remove.
int CKeilBuildCtrl::Clean() {
    if (!m_pProjectItem) return 1;
    DeleteObjectFiles();
    CustomDeleteFile(m_pProjectItem->GetProjectM51File().c_str(), 1);
    CustomDeleteFile(m_pProjectItem->GetProjectOmfFile().c_str(), 1);
    return 1;
}

// ------------------------------------------------------------------ compile pass

int CKeilBuildCtrl::CompilePass(int rebuild) {
    CKivGroup* group = m_pProjectItem->GetKivGroup();
    // Header use is not tracked per source file, so one changed header forces every included
    // source file through the compiler.
    if (HeadersChanged()) rebuild = 1;
    // A request left over from an earlier run would otherwise end the pass after its first file.
    SetStopRequest(0);
    const int count = group->GetItemChildCount(KIV_GROUP_SOURCE);
    for (int k = 0; k < count; ++k) {
        KivItem* item = group->GetItem(static_cast<unsigned char>(KIV_GROUP_SOURCE), k);
        if (!item || item->bExcludeBuild) continue;
        if (!rebuild && IsFileUpToDate(item)) {
            // Its object stands as the last compile made it: the pane says
            // nothing of a file that was neither assembled nor compiled now.
            item->nBuildState = KEIL_STATE_BUILT;
        } else {
            // Set before the compile, so it means that a compile was attempted, not that it
            // succeeded.
            m_bSomeCompiled = 1;
            CompileFile(item);
        }
        // Called after skipped files as well, so a long list of up-to-date files still reacts to a
        // stop.
        PumpMessage();
        if (IsStopRequested()) break;
    }
    return 1;
}

int CKeilBuildCtrl::IsFileUpToDate(const KivItem* item) {
    // Set when something other than the source's time calls for a new compile, as
    // RefreshBuildStates does after a header change.
    if (item->bModified) return 0;
    // A missing object is never up to date, whatever time was stored.
    const std::string object = Existing(DebugFolder() + "/" + kiv::misc::FileTitle(ItemPath(item)) + ".obj");
    if (object.empty()) return 0;
    const FILETIME source = ReadFileTimeStamp(ItemPath(item).c_str(), 1);
    const FILETIME objectTime = ReadFileTimeStamp(object.c_str(), 0);
    // Both times must be equal to the stored ones, not merely older or newer: a source restored
    // from an older copy counts as changed, and so does an object replaced by another program.
    return SameTime(source, item->ftFileTime) && SameTime(objectTime, item->ftObjTime);
}

int CKeilBuildCtrl::HeadersChanged() {
    CKivGroup* group = m_pProjectItem->GetKivGroup();
    int changed = 0;
    const int count = group->GetItemChildCount(KIV_GROUP_HEADER);
    for (int k = 0; k < count; ++k) {
        KivItem* item = group->GetItem(static_cast<unsigned char>(KIV_GROUP_HEADER), k);
        if (!item) continue;
        const FILETIME now = ReadFileTimeStamp(ItemPath(item).c_str(), 1);
        if (!SameTime(now, item->ftFileTime)) {
            // The new time is stored at once, so a change is reported by one call only. The caller
            // must act on the answer, because asking again gives 0.
            item->ftFileTime = now;
            changed = 1;
        }
    }
    // Since the change is not reported twice, the missing objects keep the need to compile alive:
    // even if the pass is stopped halfway, IsFileUpToDate answers 0 for the files not reached.
    if (changed) DeleteObjectFiles();
    return changed;
}

// Like HeadersChanged it stores the new times and so reports a change once. Excluded libraries are
// passed over, and no objects are deleted, because compiling does not depend on libraries.
int CKeilBuildCtrl::LibrariesChanged() {
    CKivGroup* group = m_pProjectItem->GetKivGroup();
    int changed = 0;
    const int count = group->GetItemChildCount(KIV_GROUP_LIBRARY);
    for (int k = 0; k < count; ++k) {
        KivItem* item = group->GetItem(static_cast<unsigned char>(KIV_GROUP_LIBRARY), k);
        if (!item || item->bExcludeBuild) continue;
        const FILETIME now = ReadFileTimeStamp(ItemPath(item).c_str(), 1);
        if (!SameTime(now, item->ftFileTime)) {
            item->ftFileTime = now;
            changed = 1;
        }
    }
    return changed;
}

void CKeilBuildCtrl::DeleteObjectFiles() {
    CKivGroup* group = m_pProjectItem->GetKivGroup();
    if (!group) return;
    const int count = group->GetItemChildCount(KIV_GROUP_SOURCE);
    for (int k = 0; k < count; ++k) {
        KivItem* item = group->GetItem(static_cast<unsigned char>(KIV_GROUP_SOURCE), k);
        // Files excluded from the build keep their objects, as CompilePass would not make them
        // again.
        if (!item || item->bExcludeBuild) continue;
        const std::string name = kiv::misc::FileTitle(ItemPath(item));
        // Only files inside the project's folders are deleted.
        const std::string beside = SourceFolder(item) + "/" + name + ".obj";
        if (IsInsideProject(beside)) DeleteAnyCase(beside);
        // The title without extension is enough for the check, as both files deleted below lie in
        // the same folder.
        if (IsInsideProject(DebugFolder() + "/" + name)) {
            DeleteAnyCase(DebugFolder() + "/" + name + ".obj");
            DeleteAnyCase(DebugFolder() + "/" + name + ".lst");
        }
    }
}

int CKeilBuildCtrl::CompileFile(KivItem* item) {
    const std::string path = ItemPath(item);
    const int language = item->nFileType;
    // Type 1 goes to the assembler and 2 to the C compiler. For other types the item's state and
    // m_bAllCompiled stay as they were.
    if (language != 1 && language != 2) {
        if (!m_bQuiet) ReportString(0, 53027, kiv::SpelledAsOnDisk(path).c_str());
        return 0;
    }
    // Quiet while a generated source is assembled, so the user sees one announcement for one C
    // file.
    if (!m_bQuiet) ReportString(0, language == 1 ? 53025 : 53026, kiv::SpelledAsOnDisk(path).c_str());
    CreateProjectFolder(ProjectFolder().c_str());
    // Taken before the tool runs: an edit saved during the compile leaves a different time on
    // disk, so the next build compiles the file again.
    item->ftFileTime = ReadFileTimeStamp(path.c_str(), 1);
    item->bModified = 0;
    // The batch runs only if it was written just now; otherwise a Projects.bat left from another
    // file would be executed.
    if (!WriteCompileBatch(item) || !RunBatch("Projects.bat")) {
        FailFile(item);
        return 0;
    }
    // With this option the compiler leaves assembler source instead of an object, so
    // AfterCompile's search for an object would fail here.
    if (language == 2 && item->bGenerateSrc) return CompileGeneratedC(item);
    if (!AfterCompile(item)) {
        FailFile(item);
        return 0;
    }
    return 1;
}

int CKeilBuildCtrl::WriteCompileBatch(KivItem* item) {
    const int language = item->nFileType;
    if (language != 1 && language != 2) return 0;
    // Comes before the deletions below, so a tool that is not configured or not found costs no
    // existing results.
    if (!CheckTool(language)) return 0;
    // The command ends in CR LF, which are control characters themselves; the check further down
    // therefore cuts the last two characters off before it looks for others.
    const std::string command = language == 1 ? BuildAsmCommandLine(item) : BuildC51CommandLine(item);
    // An empty text is the sign that a folder or the file title holds control characters, and is
    // rejected below together with a bad command.
    const std::string text = BuildBatchText(command, item);
    m_CurrentDir = ProjectFolder();
    const std::string name = kiv::misc::FileTitle(ItemPath(item));
    // Old results go first, also those a tool leaves beside the source, so a
    // tool that fails or cannot start never leaves a stale object behind.
    DeleteAnyCase(DebugFolder() + "/" + name + ".obj");
    DeleteAnyCase(DebugFolder() + "/" + name + ".lst");
    DeleteAnyCase(SourceFolder(item) + "/" + name + ".obj");
    DeleteAnyCase(SourceFolder(item) + "/" + name + ".lst");
    // A batch line ends at a line break: texts from the project must not
    // smuggle a second command in.
    if (text.empty() || HasControlChars(command.substr(0, command.size() - 2))) {
        char buf[600];
        std::snprintf(buf, sizeof buf, kControlCharText, kiv::SpelledAsOnDisk(ItemPath(item)).c_str());
        ReportText(1, buf);
        return 0;
    }
    const _CompileInfo* info = m_pProjectItem->GetCompileCtrl();
    const std::string tool = FindTool(language == 1 ? info->szAssembler : info->szCompiler);
    // RunBatch answers 1 whatever happens inside the batch, so a tool without execute permission
    // has to be caught here to get a message of its own.
    if (kiv::SysAccess(tool, X_OK) != 0) {
        char buf[600];
        std::snprintf(buf, sizeof buf, kCannotStartText, tool.c_str());
        ReportText(1, buf);
        return 0;
    }
    return WriteWorkFile(m_CurrentDir + "/Projects.bat", text) ? 1 : 0;
}

// Kinds 1, 2 and 3 are the assembler, the compiler and the linker. Another kind finds no path and
// is reported with the empty first tool word.
int CKeilBuildCtrl::CheckTool(int kind) {
    const _CompileInfo* info = m_pProjectItem ? m_pProjectItem->GetCompileCtrl() : nullptr;
    const char* path = nullptr;
    if (info)
        path = kind == 1   ? info->szAssembler
               : kind == 2 ? info->szCompiler
               : kind == 3 ? info->szLinker
                           : nullptr;
    if (path && !FindTool(path).empty()) return 1;
    RegisterKivKeilStrings();
    CustomErrorMessage1(GetMainFrameWindow(), 53007, kToolWords[kind >= 1 && kind <= 3 ? kind : 0]);
    // The stop request ends the pass after this file, so the message does not appear again for
    // each remaining one.
    SetStopRequest(1);
    return 0;
}

std::string CKeilBuildCtrl::BuildAsmCommandLine(const KivItem* item) {
    const _CompileInfo* info = m_pProjectItem->GetCompileCtrl();
    const std::string tool = ToolPath(info ? info->szAssembler : "");
    // Only the name goes on the command line; the folder reaches the batch through BuildBatchText
    // as the source folder.
    const std::string file = NameOf(ItemPath(item));
    const std::string controls =
        BuildAsmControls(m_pProjectItem->GetAsmCtrl(), m_pProjectItem->GetTargetCtrl(), item);
    // The controls are built twice from the same settings: the plain form is shown to the user,
    // the form with the last argument true goes into the batch line.
    const std::string batchControls =
        BuildAsmControls(m_pProjectItem->GetAsmCtrl(), m_pProjectItem->GetTargetCtrl(), item, true);
    // Not subject to m_bQuiet, so the command that assembles a generated source is shown too.
    ReportText(1, CommandEcho(kAsmEcho, tool, file, controls).c_str());
    return CommandBatchLine(tool, file, batchControls);
}

// Must end its result in CR LF like the assembler's counterpart, as WriteCompileBatch cuts two
// characters off either one.
std::string CKeilBuildCtrl::BuildC51CommandLine(const KivItem* item) {
    const _CompileInfo* info = m_pProjectItem->GetCompileCtrl();
    const std::string tool = ToolPath(info ? info->szCompiler : "");
    const std::string file = NameOf(ItemPath(item));
    const std::string controls =
        BuildC51Controls(m_pProjectItem->GetC51Ctrl(), m_pProjectItem->GetTargetCtrl(), item);
    const std::string batchControls =
        BuildC51Controls(m_pProjectItem->GetC51Ctrl(), m_pProjectItem->GetTargetCtrl(), item, true);
    ReportText(1, CommandEcho(kC51Echo, tool, file, controls).c_str());
    return CommandBatchLine(tool, file, batchControls);
}

std::string CKeilBuildCtrl::BuildBatchText(const std::string& commandLine, const KivItem* item) {
    const _CompileInfo* info = m_pProjectItem->GetCompileCtrl();
    BatchFolders f;
    f.projectFolder = ShortFolder(ProjectFolder());
    f.includeFolder = ShortFolder(info ? info->szIncludePath : "");
    // The project may be null, and the header folder is then derived from an empty text.
    const KivProject* project = m_pProjectItem->GetKivGroup()->GetKivProject();
    f.headerFolder = ShortFolder(project ? GetProjectHeadPath(project) : "");
    f.sourceFolder = ShortFolder(SourceFolder(item));
    f.debugFolder = ShortFolder(DebugFolder());
    // Folders go into batch lines whole: a line break in one would end the line.
    for (const std::string* s :
         {&f.projectFolder, &f.includeFolder, &f.headerFolder, &f.sourceFolder, &f.debugFolder})
        if (HasControlChars(*s)) return {};
    const std::string name = kiv::misc::FileTitle(ItemPath(item));
    // The title is written into batch lines as well, so it is held to the same rule as the
    // folders.
    if (HasControlChars(name)) return {};
    // The leading colons are needed: without them the name would refer to this member, not to the
    // free function that composes the text.
    return ::BuildBatchText(commandLine, f, name);
}

// Expects m_CurrentDir to be set by the step that wrote the batch. A result of 1 says only that
// the batch was run; whether the tool succeeded is decided from its output and object.
int CKeilBuildCtrl::RunBatch(const char* name) {
    if (!name || !*name) return 0;
    kiv::BatchOptions options;
    options.workDir = m_CurrentDir;
    options.outputPath = "OutPut.rpt";
    // Esc while a tool runs ends the tool (with everything it started), so a
    // tool that never finishes cannot hold the build. A request already
    // pending when the batch starts is left to the build's own checks.
    if (!IsStopRequested())
        options.stopRequested = [this] {
            // Messages are handled at each check, because a stop typed during the run reaches the
            // flag only through PumpMessage.
            PumpMessage();
            return IsStopRequested() != 0;
        };
    kiv::RunBatchFile(m_CurrentDir + "/" + name, options);
    return 1;
}

int CKeilBuildCtrl::AfterCompile(KivItem* item) {
    ParseToolOutput(item->nFileType);
    ParseListing(ItemPath(item).c_str());
    item->nBuildState = m_bErrors ? KEIL_STATE_FAILED : m_bWarnings ? KEIL_STATE_WARNINGS : KEIL_STATE_BUILT;
    // WriteCompileBatch deleted earlier objects, so one found here came from this run. Its absence
    // counts as failure even when no error was reported.
    const std::string object = Existing(DebugFolder() + "/" + kiv::misc::FileTitle(ItemPath(item)) + ".obj");
    if (m_bErrors || object.empty()) {
        FailFile(item);
        return 0;
    }
    // Stored for IsFileUpToDate, which compares it with the object's time in the next build.
    item->ftObjTime = ReadFileTimeStamp(object.c_str(), 0);
    return 1;
}

// The C compiler's own output and listing are read first; its generated
// source is then assembled, and its listing reported once.
int CKeilBuildCtrl::CompileGeneratedC(KivItem* item) {
    ParseToolOutput(2);
    ParseListing(ItemPath(item).c_str());
    // Saved now because assembling the generated source parses output again, after which
    // m_bWarnings speaks of the assembler's run.
    const int warnings = m_bWarnings;
    const std::string generated =
        Existing(SourceFolder(item) + "/" + kiv::misc::FileTitle(ItemPath(item)) + ".src");
    if (m_bErrors || generated.empty()) {
        FailFile(item);
        return 0;
    }
    if (!AssembleGeneratedSource(item)) {
        FailFile(item);
        return 0;
    }
    // If the compiler warned but the assembler did not, the state copied from the assembler's run
    // is raised from built to warnings; a state that already says warnings stays.
    if (warnings && item->nBuildState == KEIL_STATE_BUILT) item->nBuildState = KEIL_STATE_WARNINGS;
    return 1;
}

int CKeilBuildCtrl::AssembleGeneratedSource(KivItem* item) {
    // Must be back at 0 before any return, or later files would be compiled without their
    // announcements.
    m_bQuiet = 1;
    const std::string cPath = ItemPath(item);
    const std::string generated = Existing(SourceFolder(item) + "/" + kiv::misc::FileTitle(cPath) + ".src");
    // A temporary item lets CompileFile handle the generated source like any assembler file. Type
    // 1 also keeps it from entering CompileGeneratedC again.
    KivItem temp{};
    temp.nCode = KIV_FILE_SOURCE;
    KivCopyText(temp.szPath, generated.empty() ? kiv::misc::WithoutExtension(cPath) + ".src" : generated);
    temp.nFileType = 1;
    InitKeilAsmCtrl(&temp, m_pProjectItem->GetAsmCtrl());
    temp.bDebug = 1;
    temp.bModified = 1;
    const int compiled = CompileFile(&temp);
    // The generated source is kept in the Debug folder, the newest replacing
    // an older one.
    if (!generated.empty()) {
        // Moved only after assembling, since the tool reads it from the source folder.
        const std::string kept = DebugFolder() + "/" + NameOf(generated);
        DeleteAnyCase(kept);
        // The original is removed only once the copy succeeded, so a failed copy does not lose the
        // generated source.
        if (CustomCopyFile(generated.c_str(), kept.c_str())) CustomDeleteFile(generated.c_str(), 1);
    }
    m_bQuiet = 0;
    if (!compiled) return 0;
    // The object carries the C file's title: main.c gives main.src and then main.obj. Its time
    // therefore belongs to the C item, whose own source time CompileFile has already stored.
    item->ftObjTime = temp.ftObjTime;
    item->nBuildState = temp.nBuildState;
    return 1;
}

// ------------------------------------------------------------------ states

int CKeilBuildCtrl::RefreshBuildStates(CKivGroup* group) {
    if (!m_pProjectItem || !group) return 0;
    // This call deletes the objects when a header changed, so refreshing the states is not a mere
    // read.
    const int headers = HeadersChanged();
    if (headers) m_bAllCompiled = 0;
    int changed = headers;
    const int count = group->GetItemChildCount(KIV_GROUP_SOURCE);
    for (int k = 0; k < count; ++k) {
        KivItem* item = group->GetItem(static_cast<unsigned char>(KIV_GROUP_SOURCE), k);
        if (!item) return 0;
        if (item->bExcludeBuild) continue;
        const std::uint8_t before = item->nBuildState;
        const std::string path = ItemPath(item);
        if (headers) {
            item->nBuildState = KEIL_STATE_MUST_BUILD;
            item->bModified = 1;
            // HeadersChanged will not report this change again. The zero time keeps differing from
            // the source's real one, so later refreshes still give the must-build state until the
            // file is compiled.
            item->ftFileTime = FILETIME{0, 0};
        } else if (!SameTime(ReadFileTimeStamp(path.c_str(), 1), item->ftFileTime)) {
            item->nBuildState = KEIL_STATE_MUST_BUILD;
        } else {
            // The source time matches here, so a negative answer stems from bModified or from an
            // object that is missing or has another time.
            if (!IsFileUpToDate(item)) {
                item->nBuildState = KEIL_STATE_FAILED;
                m_bAllCompiled = 0;
            }
            // The listing and source marks are bits added to the state, and each is set or cleared
            // to match the disk. The branches above assign the state whole and so drop both.
            const std::string name = kiv::misc::FileTitle(path);
            if (!Existing(DebugFolder() + "/" + name + ".lst").empty())
                item->nBuildState |= KEIL_STATE_HAS_LISTING;
            else
                item->nBuildState &= ~KEIL_STATE_HAS_LISTING;
            if (item->nFileType == 2 && item->bGenerateSrc &&
                !Existing(DebugFolder() + "/" + name + ".src").empty())
                item->nBuildState |= KEIL_STATE_HAS_SOURCE;
            else
                item->nBuildState &= ~KEIL_STATE_HAS_SOURCE;
        }
        // Compared with the marks included, so a listing that appeared or vanished also tells the
        // caller that something changed.
        if (item->nBuildState != before) changed = 1;
    }
    return changed ? 1 : 0;
}
