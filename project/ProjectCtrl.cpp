// The project controller's life cycle: new, open, import, save and close.
#include "project/ProjectCtrl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "abi/Messages.h"
#include "builder/ConvertKeilProject.h"
#include "builder/ConvertOldProject.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/PrivateProfile.h"
#include "platform/core/WindowTypes.h"
#include "project/ManagerCtrl.h"
#include "project/ProjectCtrlHost.h"
#include "project/ProjectCtrlMessages.h"
#include "shared/HostHelpers.h"
#include "shared/KivoraCfgCtrl.h"
#include "shared/PathHelpers.h"
#include "shared/ProjectCustomFileIni.h"

namespace {

IProjectCtrlHost* g_host = nullptr;

constexpr char kProjectSection[] = "Project";

// The two header lines of the old binary project formats, each with CR, LF,
// 1AH and the terminating zero.
constexpr char kOldHeader1[] = "Kivora project file version 1.00\r\n\x1a";
constexpr char kOldHeader2[] = "Kivora project file version 2.00\r\n\x1a";

bool HasExtensionNoCase(const char* path, const char* ext) {
    return path && kiv::HasExtension(path, ext);
}

std::string Quoted(const char* text) {
    return std::string("\"") + (text ? text : "") + "\"";
}

} // namespace

IProjectCtrlHost* GetProjectCtrlHost() {
    return g_host;
}
IProjectCtrlHost* SetProjectCtrlHost(IProjectCtrlHost* host) {
    return std::exchange(g_host, host);
}

CProjectCtrl::CProjectCtrl() = default;

CProjectCtrl::~CProjectCtrl() {
    // A published image must not outlive its owner.
    if (GLOBALDATA* g = CustomGetGlobalData();
        m_pDebugTable && g && g->pDebugState && g->pDebugState->pDebugTable == m_pDebugTable) {
        g->pDebugState->pDebugTable = nullptr;
        g->pDebugState->nDebugTableSize = 0;
    }
    delete[] m_pDebugTable;
    m_pDebugTable = nullptr;
    if (GLOBALDATA* g = CustomGetGlobalData(); g && g->pPaneTable) {
        if (g->pPaneTable->pBookMarkList == &m_BookMarkList) g->pPaneTable->pBookMarkList = nullptr;
        if (g->pPaneTable->pBreakPointList == &m_BreakPointList) g->pPaneTable->pBreakPointList = nullptr;
    }
}

void CProjectCtrl::InitGlobalVars(CKivoraCfgCtrl* cfg, CManagerCtrl* manager) {
    m_pCfgCtrl = cfg;
    m_pManager = manager;
    m_KeilProjectCtrl.SetConfigCtrl(cfg);
    GetKeilProjectItem()->SetKivGroup(&m_Group);
    m_Group.SetDataBuff(300);
    InitData();
}

void CProjectCtrl::InitData() {
    m_Group.CleanDataBuff();
    GetKeilProjectItem()->InitGroups();
}

int CProjectCtrl::WaitForNotBusy() {
    return m_nProjectState == kStateBusy ? 0 : 1;
}

void CProjectCtrl::SetGlobalProjectOpenFlag() {
    GLOBALDATA* g = CustomGetGlobalData();
    if (g && g->pSystemState) g->pSystemState->nProjectOpen = m_nProjectState;
}

std::string CProjectCtrl::GetGlobalWorkDir() {
    GLOBALDATA* g = CustomGetGlobalData();
    return kiv::MakeWorkFolder(g && g->pWorkPath ? kiv::FieldText(g->pWorkPath->szWorkDir) : std::string());
}

void CProjectCtrl::SetGlobalProjectOpenFilePath() {
    GLOBALDATA* g = CustomGetGlobalData();
    if (!g || !g->pWorkPath) return;
    const char* folder = ::GetProjectPath(GetKivProject());
    for (auto& dir : g->pWorkPath->szDialogDir)
        KivCopyText(dir, folder);
}

int CProjectCtrl::SetTempModule() {
    return m_KeilProjectCtrl.SetTempModule(), 1;
}
int CProjectCtrl::CleanTempModule() {
    return m_KeilProjectCtrl.CleanTempModule(), 1;
}
int CProjectCtrl::DumpProjectToTemp() {
    return m_KeilProjectCtrl.DumpProjectToTemp(), 1;
}
int CProjectCtrl::DumpTempToProject() {
    return m_KeilProjectCtrl.DumpTempToProject(), 1;
}
void CProjectCtrl::SetTempTempModule(int on) {
    m_KeilProjectCtrl.SetTempTempModule(on);
}

const char* CProjectCtrl::GetProjectDepict() {
    return ::GetProjectDepict(GetKivProject());
}
const char* CProjectCtrl::GetProjectAlias() {
    return ::GetProjectAlias(GetKivProject());
}
const char* CProjectCtrl::GetProjectHeadPath() {
    return ::GetProjectHeadPath(GetKivProject());
}
int CProjectCtrl::GetProjectFormat() {
    return ::GetProjectFormat(GetKivProject());
}

const char* CProjectCtrl::GetProjectPath() {
    if (m_nProjectState == kStateClosed || m_Group.GetUsedCounts() == 0) return "";
    return ::GetProjectPath(GetKivProject());
}

const char* CProjectCtrl::GetProjectDebugPath() {
    return ::GetProjectDebugPath(GetKivProject());
}

std::string CProjectCtrl::GetProjectSysPath() {
    CreateProjectFolder(::GetProjectPath(GetKivProject()));
    return ::GetProjectSysPath(GetKivProject());
}

std::string CProjectCtrl::ProjectFolder() {
    return ::GetProjectPath(GetKivProject());
}

std::string CProjectCtrl::GetProjectFile() {
    const std::string folder = GetProjectPath();
    return folder.empty() ? std::string() : folder + ".kpf";
}

int CProjectCtrl::IsKeilProjectFile(const char* path) {
    return HasExtensionNoCase(path, ".uv2") ? 1 : 0;
}

int CProjectCtrl::IsProjectFile(const char* path) {
    return HasExtensionNoCase(path, ".kpf") ? 1 : 0;
}

int CProjectCtrl::IsOldProjectFile(const char* path) {
    if (!path) return 0;
    const int fd = kiv::OpenFileToRead(path); // never a pipe or a device
    if (fd < 0) return 0;
    char head[sizeof kOldHeader1] = {};
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != sizeof head) return 0;
    // Compared over the full length, the terminating zero included.
    return std::memcmp(head, kOldHeader1, sizeof head) == 0 ||
           std::memcmp(head, kOldHeader2, sizeof head) == 0;
}

void CProjectCtrl::SetRootTexts() {
    KivItem* root = m_Group.GetItem(0);
    if (!root) return;
    KivCopyText(root->szPath, ::GetProjectName(GetKivProject()));
    KivCopyText(root->szHeadPath, ::GetProjectAlias(GetKivProject()));
}

void CProjectCtrl::RemoveStaleTemporaries(const std::string& projectFile) {
    std::vector<std::string> files{projectFile};
    for (int i = 0; i < m_Group.GetUsedCounts(); ++i)
        if (const KivItem* item = m_Group.GetItem(i); item && item->nCode >= 0x20 && item->szPath[0])
            files.emplace_back(kiv::FieldText(item->szPath));
    // The side files, also those the project has none of yet (a first save
    // that was interrupted leaves only its temporary).
    const std::string system = ::GetProjectSysPath(GetKivProject());
    for (const char* extension : {".dsk", ".ofl", ".bmf", ".bpf", ".txt", ".wf"})
        if (std::string side = kiv::ProjectSideFilePath(system, extension); !side.empty())
            files.push_back(std::move(side));
    kiv::RemoveStaleTemporaries(files);
}

void CProjectCtrl::RememberProject(const std::string& projectFile) {
    if (!m_pManager) return;
    const int index = m_pManager->AppendItem(projectFile.c_str(), ::GetProjectAlias(GetKivProject()));
    // A full list refuses the project (message shown); nothing is activated.
    if (index > 0) m_pManager->SetActive(index);
}

int CProjectCtrl::NewProject() {
    if (!WaitForNotBusy()) return 0;
    const unsigned char before = m_nProjectState;
    m_nProjectState = kStateBusy;
    SetTempModule();
    InitData();

    int result = 0;
    IProjectCtrlHost* host = GetProjectCtrlHost();
    if (host && host->RunNewProjectWizard(*this, GetGlobalWorkDir().c_str()) == IDOK) {
        if (before != kStateClosed) {
            SetTempTempModule(0);
            SaveProject(1);
            SetTempTempModule(1);
        }
        // The previous project's documents are closed below: the user is
        // asked about modified ones first, and Cancel keeps them and it.
        if (CreateProjectFolder(::GetProjectPath(GetKivProject())) && host->SaveAllModified()) {
            DumpTempToProject();
            CleanTempModule();
            SetRootTexts();
            RefreshProjectFiles();
            SetGlobalProjectOpenFilePath();
            RememberProject(ProjectFolder() + ".kpf");
            CleanProjectFileList();
            // The panes were emptied with the previous project's list; the new
            // project's is empty: each pane gets its prompt row.
            LoadEmptyWatchList();
            CleanSymscope();
            m_nUserCommands = 1;
            result = 1;
        }
    }

    CleanTempModule();
    if (m_pManager) m_pManager->SaveData();
    m_nProjectState = result ? static_cast<unsigned char>(kStateOpen) : before;
    SetGlobalProjectOpenFlag();
    if (result) SaveProject(0);
    return result;
}

std::string CProjectCtrl::GetProjectOpenFile() {
    return ::GetOpenFile(ProjectOpenTitle(), CKivoraCfgCtrl::GetProjectFileFilter(),
                         GetGlobalWorkDir().c_str());
}

int CProjectCtrl::OpenProject() {
    const std::string path = GetProjectOpenFile();
    if (path.empty()) return 0;
    return OpenProject(path);
}

int CProjectCtrl::OpenProject(std::string path, bool fromOutside) {
    path = kiv::misc::MemoryPath(path);
    if (m_nProjectState != kStateClosed && !path.empty() && kiv::GbkEqualNoCase(path, GetProjectFile()))
        return 0;
    if (!WaitForNotBusy()) return 0;
    const unsigned char before = m_nProjectState;
    m_nProjectState = kStateBusy;
    if (path.empty()) {
        m_nProjectState = before;
        return 0;
    }
    // Only a regular file is read: a named pipe in its place would wait for
    // a writer for ever, a device give anything.
    struct stat st {};
    if (!IsPathFileExists(path.c_str()) || kiv::SysStat(path, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxProjectFileSize) {
        ProjectCtrlError(KIVPRJ_MSG_OPEN_FAILED, path);
        m_nProjectState = before;
        return 0;
    }
    if (m_pManager && m_pManager->CheckOpenProject(path.c_str()) == 1) {
        m_nProjectState = before;
        return 0;
    }

    // Reading tool sections resets the build facade's own settings before it
    // fills the temporary copy; keep the open project's to put them back
    // when the open fails.
    const CKeilProjectItem kept = *GetKeilProjectItem();
    SetTempModule();
    InitData();
    SetProjectPathDefault(GetKivProject(), path.c_str());

    bool converted = false;
    bool known = true;
    int loaded = 0;
    if (IsKeilProjectFile(path.c_str())) {
        converted = true;
        loaded = LoadKeilProjectFile(path);
    } else if (IsOldProjectFile(path.c_str())) {
        converted = true;
        loaded = LoadOldProjectFile(path);
    } else if (IsProjectFile(path.c_str())) {
        loaded = LoadProject(path.c_str());
    } else {
        known = false;
    }

    // The documents are closed once the project is open: the user is asked
    // about modified ones first, and Cancel leaves everything as it was.
    IProjectCtrlHost* host = GetProjectCtrlHost();
    const bool ready = loaded && CreateProjectFolder(::GetProjectPath(GetKivProject()));
    const bool cancelled = ready && host && !host->SaveAllModified();
    int result = 0;
    if (ready && !cancelled) {
        DumpTempToProject();
        CleanTempModule();
        RemoveStaleTemporaries(path);
        SetGlobalProjectOpenFilePath();
        RememberProject(path);
        SetRootTexts();
        CleanSymscope();
        m_nUserCommands = fromOutside ? 0 : 1;
        result = 1;
    }
    if (!result) {
        CKeilProjectItem* item = GetKeilProjectItem();
        item->m_Target = kept.m_Target;
        item->m_Link = kept.m_Link;
        item->m_OutPut = kept.m_OutPut;
        item->m_AsmCtrl = kept.m_AsmCtrl;
        item->m_C51Ctrl = kept.m_C51Ctrl;
    }
    if (!result && !cancelled && (!known || !converted)) ProjectCtrlError(KIVPRJ_MSG_OPEN_FAILED, path);

    CleanTempModule();
    if (m_pManager) m_pManager->SaveData();
    m_nProjectState = result ? static_cast<unsigned char>(kStateOpen) : before;
    SetGlobalProjectOpenFlag();
    if (converted) SaveProject(0);
    return result;
}

int CProjectCtrl::LoadProject(const char* projectFile) {
    if (!AddKpfCheckSum(projectFile)) return 0;
    CProjectCustomFileIni ini;
    if (!ini.Create(projectFile, KIV_INI_KEEP)) return 0;
    KivProject* project = GetKivProject();
    SetProjectFormat(project, ini.ReadInt(kProjectSection, "Format", 0));
    // A text ends at a stray carriage return: the file could not hold it
    // again, and every later save of the project would fail.
    auto text = [&](const char* key) {
        const std::string v = ini.ReadString(kProjectSection, key, "");
        return v.substr(0, v.find_first_of("\r\n"));
    };
    SetProjectAlias(project, text("Alias").c_str());
    SetProjectHeadPath(project, text("HeadPath").c_str());
    LoadProjectDepict(projectFile);
    if (::GetProjectFormat(project) != 0) return 0;
    return m_KeilProjectCtrl.LoadKeilProject(projectFile);
}

int CProjectCtrl::SaveProject(int nested) {
    unsigned char before = m_nProjectState;
    if (!nested) {
        if (!WaitForNotBusy() || m_nProjectState == kStateClosed) return 0;
        m_nProjectState = kStateBusy;
    }
    int result = 0;
    const std::string folder = ::GetProjectPath(GetKivProject());
    if (!folder.empty()) {
        const std::string projectFile = folder + ".kpf";
        SaveProjectDepict(projectFile.c_str());
        KivProject* project = GetKivProject();
        // The new file is composed whole and replaces the old one at once: a
        // failed write, a full disk or a kill leaves the old file as it was.
        const bool ok = kiv::EditPrivateProfile(projectFile, [&](kiv::PrivateProfile& ini) {
            ini.DeleteAllSections();
            if (!ini.Set(kProjectSection, "Format", std::to_string(::GetProjectFormat(project))) ||
                !ini.Set(kProjectSection, "Alias", Quoted(::GetProjectAlias(project))) ||
                !ini.Set(kProjectSection, "HeadPath", Quoted(::GetProjectHeadPath(project))))
                return false;
            if (::GetProjectFormat(project) != 0) return true;
            return m_KeilProjectCtrl.SaveKeilProject(projectFile.c_str(), ini) != 0 &&
                   ini.HasSection("Target");
        });
        if (ok) {
            if (::GetProjectFormat(project) == 0) AddKpfCheckSum(projectFile.c_str());
            result = 1;
        }
        SaveProjectFileList(projectFile.c_str());
    }
    if (!nested) m_nProjectState = before;
    return result;
}

int CProjectCtrl::CloseProject() {
    if (!WaitForNotBusy()) return 0;
    // Cancel at the question about a modified document closes nothing.
    if (IProjectCtrlHost* host = GetProjectCtrlHost(); host && !host->SaveAllModified()) return 0;
    SaveProject(0);
    m_nProjectState = kStateClosed;
    CleanProjectFileList();
    SetGlobalProjectOpenFlag();
    CleanSymscope();
    return 1;
}

int CProjectCtrl::LoadKeilProjectFile(std::string& path) {
    return LoadConverted(path, true);
}
int CProjectCtrl::LoadOldProjectFile(std::string& path) {
    return LoadConverted(path, false);
}

int CProjectCtrl::LoadConverted(std::string& path, bool keil) {
    IProjectCtrlHost* host = GetProjectCtrlHost();
    if (!host) return 0;
    std::string newFile;
    bool importAll = false;
    if (host->RunConvertDialog(GetGlobalWorkDir().c_str(), path.c_str(), newFile, importAll) != IDOK ||
        newFile.empty())
        return 0;
    newFile = kiv::misc::MemoryPath(newFile);
    // Never replace another project silently: an existing file, or a listed
    // project of the same name elsewhere, is replaced only when the user agrees.
    if (IsPathFileExists(newFile.c_str()) && ProjectCtrlQuestion(KIVPRJ_MSG_REPLACE_PROJECT, newFile) != IDOK)
        return 0;
    if (m_pManager) {
        const int listed = m_pManager->IsInManager(newFile.c_str());
        if (listed > 0 && !kiv::SamePath(m_pManager->GetItem(listed)->szPath, newFile) &&
            !m_pManager->CheckNewProject(newFile.c_str()))
            return 0;
    }
    int converted = 0;
    if (keil) {
        CConvertKeilProject importer;
        converted = importer.ConvertProject(path.c_str(), GetKeilProjectItem());
    } else {
        CConvertOldProject importer;
        converted = importer.ConvertProject(path.c_str(), GetKeilProjectItem(), m_pCfgCtrl);
    }
    if (!converted) return 0;
    if (!SetProjectPathDefault(GetKivProject(), newFile.c_str())) return 0;
    path = newFile;
    if (importAll) {
        if (!CreateProjectFolder(::GetProjectPath(GetKivProject()))) return 0;
        CopyConverProject();
    }
    return 1;
}

int CProjectCtrl::CopyConverProject() {
    const std::string folder = ::GetProjectPath(GetKivProject());
    std::vector<std::string> claimed; // targets taken by this copy
    for (int i = 0; i < m_Group.GetUsedCounts(); ++i) {
        KivItem* item = m_Group.GetItem(i);
        if (item->nCode < 0x20) continue;
        char target[256] = {};
        if (!GetNewPathFile(target, item->szPath, folder.c_str())) continue;
        bool taken = false;
        for (const std::string& t : claimed)
            taken = taken || kiv::SamePath(t, target);
        // A file of the same name from another folder keeps its own path
        // rather than being merged into the first one's copy.
        if (taken) continue;
        if (IsPathFileExists(target)) {
            std::string a, b;
            if (!kiv::ReadWholeFile(item->szPath, a) || !kiv::ReadWholeFile(target, b) || a != b) continue;
        } else if (!CustomCopyFile(item->szPath, target)) {
            continue;
        }
        claimed.emplace_back(target);
        KivCopyText(item->szPath, target);
    }
    return 1;
}
