/*
 * Keeps the list of known projects in a fixed-capacity group, with the root at index 0, and stores
 * it in a log file. The constructor sizes the group before LoadData fills it; from then on lookups
 * go through IsInManager, which compares file titles rather than paths. The active project is held
 * as an index, so code that removes or moves entries has to correct it, and 0 means that none is
 * active. Removing an entry saves the list, while AppendItem and SetActive change it in memory and
 * leave SaveData to the caller.
 */
#include "project/ManagerCtrl.h"

#include <cstring>

#include "abi/GlobalData.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/PrivateProfile.h"
#include "platform/core/UserStore.h"
#include "platform/core/WindowTypes.h"
#include "project/ProjectCtrlMessages.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"
#include "shared/ProjectCustomFileIni.h"

namespace {

constexpr char kLogName[] = "Projects.log";
constexpr char kProjectsSection[] = "Projects";
// Spelt so in every existing list.
constexpr char kActiveSection[] = "AcitveProject";
constexpr char kActiveKey[] = "AcitveProject";

bool SameName(const char* a, const char* b) {
    return kiv::GbkEqualNoCase(kiv::misc::FileTitle(kiv::misc::MemoryPath(a)),
                               kiv::misc::FileTitle(kiv::misc::MemoryPath(b)));
}

// Compares the whole path, which tells a listed project from a namesake in another folder.
bool SameFullPath(const char* a, const char* b) {
    return kiv::SamePath(kiv::misc::MemoryPath(a), kiv::misc::MemoryPath(b));
}

} // namespace

CManagerCtrl::CManagerCtrl() {
    InitData();
    LoadData();
}

CManagerCtrl::~CManagerCtrl() = default;

void CManagerCtrl::InitData() {
    m_Group.SetDataBuff(kCapacity);
}

void CManagerCtrl::GetLogPathName(char* out) {
    const std::string path = kiv::StoredFileToRead(kLogName);
    // A path too long for the buffer leaves out untouched, so LoadData passes a zeroed buffer and
    // takes an empty text as unknown.
    if (out && path.size() < KIV_PATH_BUFFER) std::memcpy(out, path.c_str(), path.size() + 1);
}

void CManagerCtrl::LoadData() {
    m_Group.CleanUsedCounts();
    m_nActive = 0;
    // The root occupies a slot and is counted as used, which is why GetProjectCounts subtracts one
    // and project loops start at 1.
    if (KivItem* root = m_Group.GetItem()) {
        std::memset(root, 0, sizeof *root);
        root->nCode = 0x01;
        KivCopyText(root->szPath, ManagerRootText());
        m_Group.CountAdd(1);
    }
    char log[256] = {};
    GetLogPathName(log);
    if (!log[0]) return;
    CProjectCustomFileIni file;
    if (!file.Create(log, KIV_INI_KEEP)) return;
    std::vector<std::string> keys;
    file.ReadKeys(kProjectsSection, keys);
    LoadItems(keys, &file);
    m_nActive = file.ReadInt(kActiveSection, kActiveKey, 0);
    // An index that no longer fits the loaded entries falls back to 0, no active project.
    if (m_nActive < 0 || m_nActive > GetProjectCounts()) m_nActive = 0;
}

void CManagerCtrl::LoadItems(const std::vector<std::string>& keys, CProjectCustomFileIni* file) {
    for (const std::string& key : keys) {
        if (m_Group.GetUsedCounts() >= kCapacity) break;
        // A key repeated in a damaged list is one entry: the file reads it
        // back once, and copies must not crowd out the projects after it.
        bool seen = false;
        for (int i = 1; i < m_Group.GetUsedCounts() && !seen; ++i)
            seen = kiv::GbkEqualNoCase(m_Group.GetItem(i)->szPath, key);
        if (seen) continue;
        // A name the list could not write again (a stray carriage return)
        // would make every later save of the whole list fail.
        if (kiv::PrivateProfile probe; !probe.Set(kProjectsSection, key, "\"\"")) continue;
        KivItem item{};
        item.nCode = 0x11;
        item.nImage = 1;
        item.nFileType = 1;
        // A path that does not fit the field is skipped, because a shortened one would name a
        // different file.
        if (!KivCopyText(item.szPath, key)) continue;
        std::string alias = file ? file->ReadString(kProjectsSection, key.c_str(), "") : std::string();
        // Keeps the first line of the alias; without a line break find_first_of gives npos and the
        // whole text stays.
        alias = alias.substr(0, alias.find_first_of("\r\n"));
        KivCopyText(item.szHeadPath, alias);
        m_Group.AddItem(&item, 1);
    }
}

bool CManagerCtrl::SaveData() {
    const std::string log = kiv::StoredFileToWrite(kLogName);
    if (log.empty() || log.size() >= KIV_PATH_BUFFER) return false;
    // One write of the whole list, so a failure leaves the old list intact.
    return kiv::EditPrivateProfile(log, [&](kiv::PrivateProfile& ini) {
        // Starting from an empty profile makes removed projects disappear from the file.
        ini.DeleteAllSections();
        for (int i = 1; i < m_Group.GetUsedCounts(); ++i) {
            const KivItem* item = m_Group.GetItem(i);
            // Returning false gives up the edit before the list is written.
            if (!ini.Set(kProjectsSection, item->szPath, std::string("\"") + item->szHeadPath + "\""))
                return false;
        }
        return ini.Set(kActiveSection, kActiveKey, std::to_string(m_nActive));
    });
}

int CManagerCtrl::IsInManager(const char* path) {
    if (!path) return -1;
    // Starts behind the root, so a hit is at least 1 and callers can test for a positive index.
    for (int i = 1; i < m_Group.GetUsedCounts(); ++i)
        if (SameName(m_Group.GetItem(i)->szPath, path)) return i;
    return -1;
}

int CManagerCtrl::AppendItem(const char* path, const char* alias) {
    if (!path) return -1;
    const int found = IsInManager(path);
    // The same project in a new folder keeps its index and gets the new path and alias, so the
    // active index stays valid.
    if (found > 0) {
        KivItem* item = m_Group.GetItem(found);
        KivCopyText(item->szPath, path);
        KivCopyText(item->szHeadPath, alias ? alias : "");
        return found;
    }
    if (m_Group.GetUsedCounts() >= kCapacity) {
        ProjectCtrlError(KIVPRJ_MSG_LIST_FULL, {});
        return -1;
    }
    KivItem item{};
    item.nCode = 0x11;
    if (!KivCopyText(item.szPath, path)) return -1;
    KivCopyText(item.szHeadPath, alias ? alias : "");
    if (!m_Group.AddItem(&item, 1)) return -1;
    // The new entry is the last one: with the root and three projects in use the count is 3, which
    // is also its index.
    return GetProjectCounts();
}

void CManagerCtrl::RemoveItem(int index) {
    if (index >= 1 && index < m_Group.GetUsedCounts()) {
        // With entry 4 active, removing entry 2 moves the active project to 3. The list is saved
        // even when index is out of range.
        m_Group.DeleteItem(index, 1);
        if (index == m_nActive)
            m_nActive = 0;
        else if (index < m_nActive)
            --m_nActive;
    }
    SaveData();
}

void CManagerCtrl::RemoveItem(const char* path) {
    const int index = IsInManager(path);
    if (index > 0) {
        RemoveItem(index);
        return;
    }
    SaveData();
}

int CManagerCtrl::SetActive(int index) {
    GLOBALDATA* g = CustomGetGlobalData();
    if (!g || !g->pWindowOption) return 0;
    if (index < 1 || index >= m_Group.GetUsedCounts()) return 0;
    if (g->pWindowOption->View_Scaffold_SortModel) {
        m_nActive = index;
        return 1;
    }
    // Moving the entry changes the order, so the active index is set to the entry's new place, 1.
    if (!m_Group.MovItem(index, 0)) return 0;
    m_nActive = 1;
    return 1;
}

int CManagerCtrl::IsActive(const char* name) {
    const KivItem* active = GetActiveItem();
    // With index 0 GetActiveItem returns the root, whose text must not pass for a project name.
    if (!active || m_nActive == 0 || !name) return 0;
    return kiv::GbkEqualNoCase(kiv::misc::FileTitle(kiv::misc::MemoryPath(active->szPath)), name) ? 1 : 0;
}

KivItem* CManagerCtrl::GetActiveItem() {
    return GetItem(m_nActive);
}

KivItem* CManagerCtrl::GetItem(int index) {
    return index >= 0 && index < m_Group.GetUsedCounts() ? m_Group.GetItem(index) : nullptr;
}

std::string CManagerCtrl::GetActiveProjectFile() {
    const KivItem* item = GetActiveItem();
    return item ? item->szPath : std::string();
}

std::string CManagerCtrl::GetProjectFile(const char* name) {
    const int index = IsInManager(name);
    return index > 0 ? std::string(m_Group.GetItem(index)->szPath) : std::string();
}

const char* CManagerCtrl::GetProjectDir() {
    // The result points into a member buffer and holds until the next call, also one made through
    // GetProjectDebugDir. It is empty when no project is active.
    m_szProjectDir[0] = 0;
    if (const KivItem* item = GetActiveItem(); item && m_nActive > 0)
        RemoveExtexsion(m_szProjectDir, kiv::misc::MemoryPath(item->szPath).c_str());
    return m_szProjectDir;
}

const char* CManagerCtrl::GetProjectDebugDir() {
    m_szDebugDir[0] = 0;
    const std::string dir = GetProjectDir();
    if (!dir.empty()) CustomGetProjectDebugPath(m_szDebugDir, dir.c_str());
    return m_szDebugDir;
}

int CManagerCtrl::GetProjectCounts() {
    return static_cast<int>(m_Group.GetUsedCounts()) - 1;
}

int CManagerCtrl::CheckOpenProject(const char* path) {
    const int index = IsInManager(path);
    if (index < 1) return 0;
    // The very same file is no conflict, so no question is asked.
    if (SameFullPath(m_Group.GetItem(index)->szPath, path)) return 0;
    return ProjectCtrlQuestion(KIVPRJ_MSG_REPLACE_KNOWN, path) == IDOK ? 0 : 1;
}

int CManagerCtrl::CheckNewProject(const char* path) {
    // The results are the reverse of CheckOpenProject: here 1 means go on. A known name asks even
    // when the path is the same, since creating would replace that file.
    if (IsInManager(path) < 1) return 1;
    return ProjectCtrlQuestion(KIVPRJ_MSG_REPLACE_KNOWN, path) == IDOK ? 1 : 0;
}
