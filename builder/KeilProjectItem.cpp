/*
 * Keeps a project's build settings, limits them to valid ranges and maintains the fixed and output
 * entries of the group model. The settings exist as members and, in temporary mode, as heap
 * copies; code that validates or names files goes through the getters and so works on the active
 * set. To edit copies, SetTempModule creates fresh ones, DumpProjectToTemp fills them,
 * DumpTempToProject takes them over and CleanTempModule discards them. Validation ends by deriving
 * the image paths and bringing the output group in line with them.
 */
#include "builder/KeilProjectItem.h"

#include <cstring>

#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"
#include "shared/PathHelpers.h"

namespace {

// Group names in GBK: 源文件组, 头文件组, 库文件组, 输出文件组.
constexpr struct {
    std::uint8_t code;
    const char* name;
} kGroups[] = {
    {KIV_GROUP_SOURCE, "\xD4\xB4\xCE\xC4\xBC\xFE\xD7\xE9"},
    {KIV_GROUP_HEADER, "\xCD\xB7\xCE\xC4\xBC\xFE\xD7\xE9"},
    {KIV_GROUP_LIBRARY, "\xBF\xE2\xCE\xC4\xBC\xFE\xD7\xE9"},
    {KIV_GROUP_OUTPUT, "\xCA\xE4\xB3\xF6\xCE\xC4\xBC\xFE\xD7\xE9"},
};

// Gives the copy an object of its own, and keeps null as null so that a missing temporary object
// stays missing.
template <typename T> std::unique_ptr<T> Clone(const std::unique_ptr<T>& p) {
    return p ? std::make_unique<T>(*p) : nullptr;
}

// Replaces a file with a copy of another, atomically; the old file stays
// when the source cannot be read or the copy cannot be written.
bool ReplaceWithCopy(const std::string& from, const std::string& to) {
    // The source is read completely before the target is touched, so a failed read cannot harm an
    // existing copy.
    std::string data;
    if (!kiv::ReadWholeFile(from, data)) return false;
    kiv::MakeFolders(kiv::FolderOf(to));
    return kiv::WriteFileAtomic(to, data);
}

} // namespace

// Only the flags are inherited; the texts are emptied even when from is given. Path, type and tree
// code of the item are not changed.
void InitKeilAsmCtrl(KivItem* item, const KivItem* from) {
    if (!item) return;
    item->szSet[0] = item->szReSet[0] = item->szHeadPath[0] = item->szMisc[0] = 0;
    item->bMod51 = from ? from->bMod51 : 1;
    item->bUseSet = from ? from->bUseSet : 0;
    item->bUseReSet = from ? from->bUseReSet : 0;
    item->bExcludeBuild = 0;
    item->nBankNumb = 0;
    item->bDebug = 1;
    // The project-wide options use this flag too, so IsModified returns 1 right after InitCtrl or,
    // in temporary mode, after InitTemp.
    item->bModified = 1;
}

void InitKeilC51Ctrl(KivItem* item, const KivItem* from) {
    if (!item) return;
    item->szSet[0] = item->szReSet[0] = item->szHeadPath[0] = item->szMisc[0] = 0;
    item->bUseSet = from ? from->bUseSet : 0;
    item->bUseReSet = from ? from->bUseReSet : 0;
    item->bGenerateSrc = from ? from->bGenerateSrc : 0;
    item->bNoAregs = from ? from->bNoAregs : 0;
    item->bExcludeBuild = 0;
    item->nBankNumb = 0;
    // These two values equal the upper limits in SetKeilC51CtrlValid; raising them here alone
    // would be undone by the next validation for the project-wide options.
    item->nOptimize = 2;
    item->nOptimizeLayer = 10;
    item->bDebug = 1;
    item->bModified = 1;
}

// Only lowers values: an nOptimize of 5 becomes 2, while 1 stays 1.
void SetKeilC51CtrlValid(KivItem* item) {
    if (!item) return;
    if (item->nOptimize > 2) item->nOptimize = 2;
    if (item->nOptimizeLayer > 10) item->nOptimizeLayer = 10;
}

CKeilProjectItem::CKeilProjectItem() = default;
CKeilProjectItem::~CKeilProjectItem() = default;

CKeilProjectItem::CKeilProjectItem(const CKeilProjectItem& other) {
    *this = other;
}

// The settings and temporary objects are duplicated, but the group model and the compile info are
// not owned, so both items point to the same ones afterwards.
CKeilProjectItem& CKeilProjectItem::operator=(const CKeilProjectItem& other) {
    if (this == &other) return *this;
    m_pKivGroup = other.m_pKivGroup;
    m_Target = other.m_Target;
    m_Link = other.m_Link;
    m_OutPut = other.m_OutPut;
    m_AsmCtrl = other.m_AsmCtrl;
    m_C51Ctrl = other.m_C51Ctrl;
    m_pTempTarget = Clone(other.m_pTempTarget);
    m_pTempLink = Clone(other.m_pTempLink);
    m_pTempOutPut = Clone(other.m_pTempOutPut);
    m_pTempAsmCtrl = Clone(other.m_pTempAsmCtrl);
    m_pTempC51Ctrl = Clone(other.m_pTempC51Ctrl);
    m_pCompileInfo = other.m_pCompileInfo;
    m_bTempModule = other.m_bTempModule;
    m_bModified = other.m_bModified;
    return *this;
}

// Resets the members even in temporary mode; existing temporary copies are not touched.
void CKeilProjectItem::InitCtrl() {
    m_Target.InitCtrl();
    m_Link.InitCtrl();
    m_OutPut.InitCtrl();
    InitKeilAsmCtrl(&m_AsmCtrl, nullptr);
    InitKeilC51Ctrl(&m_C51Ctrl, nullptr);
}

void CKeilProjectItem::SetVaild() {
    GetTargetCtrl()->SetVaild();
    GetLinkCtrl()->SetVaild();
    GetOutPutCtrl()->SetVaild();
    SetKeilC51CtrlValid(GetC51Ctrl());
    // Comes after the output options are validated, because the file names are built from them.
    SetVaildOutputFiles();
}

// While temporary mode is on without its copies (SetTempTempModule before
// InitTemp), the members stand in.
CKeilTargetCtrl* CKeilProjectItem::GetTargetCtrl() {
    // Both conditions are needed: the flag may be on without copies, and copies may exist while
    // the flag is off.
    return m_bTempModule && m_pTempTarget ? m_pTempTarget.get() : &m_Target;
}
CKeilLinkCtrl* CKeilProjectItem::GetLinkCtrl() {
    return m_bTempModule && m_pTempLink ? m_pTempLink.get() : &m_Link;
}
CKeilOutPutCtrl* CKeilProjectItem::GetOutPutCtrl() {
    return m_bTempModule && m_pTempOutPut ? m_pTempOutPut.get() : &m_OutPut;
}
KivItem* CKeilProjectItem::GetAsmCtrl() {
    return m_bTempModule && m_pTempAsmCtrl ? m_pTempAsmCtrl.get() : &m_AsmCtrl;
}
KivItem* CKeilProjectItem::GetC51Ctrl() {
    return m_bTempModule && m_pTempC51Ctrl ? m_pTempC51Ctrl.get() : &m_C51Ctrl;
}

// Looks at the item's own flag and at the active assembler and C options. Changes to target,
// linker or output settings count only if the caller uses SetModified.
int CKeilProjectItem::IsModified() {
    return m_bModified || GetAsmCtrl()->bModified || GetC51Ctrl()->bModified ? 1 : 0;
}

// Replaces existing copies with fresh ones that do not hold the project's settings. Pointers
// obtained earlier from the getters in temporary mode become invalid.
void CKeilProjectItem::InitTemp() {
    CleanTemp();
    m_pTempTarget = std::make_unique<CKeilTargetCtrl>();
    m_pTempLink = std::make_unique<CKeilLinkCtrl>();
    m_pTempOutPut = std::make_unique<CKeilOutPutCtrl>();
    m_pTempAsmCtrl = std::make_unique<KivItem>();
    m_pTempC51Ctrl = std::make_unique<KivItem>();
    InitKeilAsmCtrl(m_pTempAsmCtrl.get(), nullptr);
    InitKeilC51Ctrl(m_pTempC51Ctrl.get(), nullptr);
}

void CKeilProjectItem::CleanTemp() {
    m_pTempTarget.reset();
    m_pTempLink.reset();
    m_pTempOutPut.reset();
    m_pTempAsmCtrl.reset();
    m_pTempC51Ctrl.reset();
}

// Unlike InitTemp, keeps the objects that exist, so pointers to them stay valid when
// DumpProjectToTemp assigns new contents.
void CKeilProjectItem::AllocateMissingTemp() {
    if (!m_pTempTarget) m_pTempTarget = std::make_unique<CKeilTargetCtrl>();
    if (!m_pTempLink) m_pTempLink = std::make_unique<CKeilLinkCtrl>();
    if (!m_pTempOutPut) m_pTempOutPut = std::make_unique<CKeilOutPutCtrl>();
    if (!m_pTempAsmCtrl) m_pTempAsmCtrl = std::make_unique<KivItem>();
    if (!m_pTempC51Ctrl) m_pTempC51Ctrl = std::make_unique<KivItem>();
}

void CKeilProjectItem::SetTempModule() {
    m_bTempModule = 1;
    InitTemp();
    if (m_pKivGroup) m_pKivGroup->SetTempModule();
}

void CKeilProjectItem::SetTempTempModule(int on) {
    m_bTempModule = on ? 1 : 0;
    if (m_pKivGroup) m_pKivGroup->SetTempTempModule(on);
}

// Changes in the copies that were not taken over by DumpTempToProject are lost here.
void CKeilProjectItem::CleanTempModule() {
    m_bTempModule = 0;
    CleanTemp();
    if (m_pKivGroup) m_pKivGroup->CleanTempModule();
}

int CKeilProjectItem::DumpProjectToTemp() {
    AllocateMissingTemp();
    *m_pTempTarget = m_Target;
    *m_pTempLink = m_Link;
    *m_pTempOutPut = m_OutPut;
    *m_pTempAsmCtrl = m_AsmCtrl;
    *m_pTempC51Ctrl = m_C51Ctrl;
    if (m_pKivGroup) m_pKivGroup->DumpBuffToTemp();
    return 1;
}

int CKeilProjectItem::DumpTempToProject() {
    // A missing copy leaves its member as it is, so calling this without temporary objects does
    // not clear the settings.
    if (m_pTempTarget) m_Target = *m_pTempTarget;
    if (m_pTempLink) m_Link = *m_pTempLink;
    if (m_pTempOutPut) m_OutPut = *m_pTempOutPut;
    if (m_pTempAsmCtrl) m_AsmCtrl = *m_pTempAsmCtrl;
    if (m_pTempC51Ctrl) m_C51Ctrl = *m_pTempC51Ctrl;
    // By now the members and any output copy agree, so the file names come out the same whichever
    // set GetOutPutCtrl returns.
    InitOutputFiles();
    if (m_pKivGroup) m_pKivGroup->DumpTempToBuff();
    return 1;
}

void CKeilProjectItem::EnsureGroups() {
    if (!m_pKivGroup) return;
    static constexpr std::uint8_t kCodes[] = {KIV_CODE_ROOT, KIV_GROUP_SOURCE, KIV_GROUP_HEADER,
                                              KIV_GROUP_LIBRARY, KIV_GROUP_OUTPUT};
    // The count is compared first, so that the loop reads entries 0 to 4 only when exactly five
    // are in use.
    bool fixed = m_pKivGroup->GetUsedCounts() == 5;
    for (int i = 0; fixed && i < 5; ++i)
        fixed = m_pKivGroup->GetItem(i)->nCode == kCodes[i];
    // Also reached when files are listed: the list is then emptied down to the five fixed entries.
    if (!fixed) InitGroups();
}

void CKeilProjectItem::InitGroups() {
    if (!m_pKivGroup) return;
    m_pKivGroup->CleanUsedCounts();
    if (KivItem* root = m_pKivGroup->GetItem()) {
        // Clears whatever an earlier entry left in the slot, since resetting the count comes
        // without a wipe here.
        std::memset(root, 0, sizeof *root);
        root->nCode = KIV_CODE_ROOT;
        root->nImage = 1;
        root->nBuildState = 1;
        m_pKivGroup->CountAdd(1);
    }
    // The order of kGroups must match kCodes in EnsureGroups; otherwise the check would fail after
    // each rebuild and reset the list again.
    for (const auto& g : kGroups) {
        KivItem* item = m_pKivGroup->GetItem();
        if (!item) continue;
        std::memset(item, 0, sizeof *item);
        item->nCode = g.code;
        KivCopyText(item->szPath, g.name);
        item->nImage = 3;
        m_pKivGroup->CountAdd(1);
    }
}

void CKeilProjectItem::InitOutputFiles() {
    if (!m_pKivGroup) return;
    const int group = m_pKivGroup->GetItemIndex(static_cast<unsigned char>(KIV_GROUP_OUTPUT));
    if (group < 0) return;
    const int count = m_pKivGroup->GetItemChildCount(KIV_GROUP_OUTPUT);
    // The header is at group and the two wanted files at group + 1 and group + 2, so the surplus
    // starts at group + 3. With five children, three are deleted.
    if (count > 2) m_pKivGroup->DeleteItem(group + 3, count - 2);

    const std::string wanted[2] = {GetProjectM51File(), GetProjectOutPutHexFile()};
    for (int pos = 0; pos < 2; ++pos) {
        if (KivItem* item = m_pKivGroup->GetItem(KIV_GROUP_OUTPUT, pos);
            item && m_pKivGroup->GetItemChildCount(KIV_GROUP_OUTPUT) > pos) {
            // The length is bounded by the array, so a path that fills it without a terminator is
            // not read past its end.
            const std::string stored(item->szPath, strnlen(item->szPath, sizeof item->szPath));
            // An entry that already names the wanted file is kept with its object time. Otherwise
            // the path is replaced and the time cleared, as it belonged to another file.
            if (!kiv::SamePath(kiv::misc::MemoryPath(stored), wanted[pos])) {
                if (!KivCopyText(item->szPath, wanted[pos])) item->szPath[0] = 0;
                item->ftObjTime = {};
            }
            continue;
        }
        KivItem entry{};
        entry.nCode = KIV_FILE_OUTPUT;
        if (!KivCopyText(entry.szPath, wanted[pos])) continue;
        entry.nImage = 5;
        entry.nFileType = 4;
        // The child count is taken again on each pass: with the header at 4 and no children, the
        // map goes to 5 and the image to 6.
        m_pKivGroup->InsertItem(group + m_pKivGroup->GetItemChildCount(KIV_GROUP_OUTPUT) + 1, &entry, 1);
    }
}

void CKeilProjectItem::SetVaildOutputFiles() {
    // Called for their side effects: they fill an empty output name and path and store both image
    // paths in the output options.
    GetProjectOutPutHexFile();
    GetProjectOutPutBinFile();
    InitOutputFiles();
}

// The leading :: selects the global function; without it the name would resolve to this member.
const char* CKeilProjectItem::GetProjectPath() {
    return m_pKivGroup ? ::GetProjectPath(m_pKivGroup->GetKivProject()) : "";
}
const char* CKeilProjectItem::GetProjectDebugPath() {
    return m_pKivGroup ? ::GetProjectDebugPath(m_pKivGroup->GetKivProject()) : "";
}
const char* CKeilProjectItem::GetProjectSysPath() {
    return m_pKivGroup ? ::GetProjectSysPath(m_pKivGroup->GetKivProject()) : "";
}
const char* CKeilProjectItem::GetProjectOutputPath() {
    return m_pKivGroup ? ::GetProjectOutPutPath(m_pKivGroup->GetKivProject()) : "";
}
const char* CKeilProjectItem::GetProjectName() {
    return m_pKivGroup ? ::GetProjectName(m_pKivGroup->GetKivProject()) : "";
}

std::string CKeilProjectItem::GetProjectOmfFile() {
    return kiv::misc::CombinePath(GetProjectDebugPath(), GetProjectName()) + ".omf";
}

std::string CKeilProjectItem::GetProjectM51File() {
    return kiv::misc::CombinePath(GetProjectDebugPath(), GetProjectName()) + ".m51";
}

// Writes the defaults into the active output options, not just into the result. Once filled, the
// name and folder no longer follow the project's.
std::string CKeilProjectItem::ImagePath(const char* extension) {
    CKeilOutPutCtrl* out = GetOutPutCtrl();
    if (out->OutPutName.empty()) out->OutPutName = GetProjectName();
    if (out->OutPutPath.empty()) out->OutPutPath = GetProjectOutputPath();
    return kiv::misc::CombinePath(out->OutPutPath, out->OutPutName) + extension;
}

std::string CKeilProjectItem::GetProjectOutPutHexFile() {
    std::string path = ImagePath(".hex");
    GetOutPutCtrl()->strHexFile = path;
    return path;
}

std::string CKeilProjectItem::GetProjectOutPutBinFile() {
    std::string path = ImagePath(".bin");
    GetOutPutCtrl()->strBinFile = path;
    return path;
}

void CKeilProjectItem::CopyOutPutBinToOutputPath() {
    CKeilOutPutCtrl* out = GetOutPutCtrl();
    if (out->HexFile) {
        const std::string image = GetProjectOutPutHexFile(); // fills an empty name first
        const std::string copy = kiv::misc::CombinePath(GetProjectOutputPath(), out->OutPutName) + ".hex";
        if (!kiv::SamePath(copy, image)) ReplaceWithCopy(image, copy);
    }
    if (out->BinFile) {
        // Must run before copy is built, even if the HEX branch was skipped, because it fills an
        // empty OutPutName.
        const std::string image = GetProjectOutPutBinFile();
        const std::string copy = kiv::misc::CombinePath(GetProjectOutputPath(), out->OutPutName) + ".bin";
        // When the image already lies in the project's output folder both paths are the same and
        // there is nothing to copy.
        if (!kiv::SamePath(copy, image)) ReplaceWithCopy(image, copy);
    }
}
