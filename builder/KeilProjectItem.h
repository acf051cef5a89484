#pragma once
// Everything a build needs besides the file list: target layout, linker
// controls, output options and the project-wide assembler and C options. It
// is attached to the project's group model, keeps heap copies of its
// settings for the properties dialog (temporary mode), fixes up values out of
// range, writes the fixed group entries of a new project and names the files
// a build produces.
#include <memory>
#include <string>

#include "abi/GlobalData.h"
#include "builder/KeilLinkCtrl.h"
#include "builder/KeilOutPutCtrl.h"
#include "builder/KeilTargetCtrl.h"
#include "shared/KivGroup.h"

// Resets item's per-file assembler options; the three flags come from
// `from` (1, 0, 0 without it). Nothing for a null item.
void InitKeilAsmCtrl(KivItem* item, const KivItem* from);
// Resets item's per-file C options; four flags come from `from` (0 without
// it), the optimisation always goes back to 2 and 10.
void InitKeilC51Ctrl(KivItem* item, const KivItem* from);
// Limits the optimisation to 2 and its level to 10.
void SetKeilC51CtrlValid(KivItem* item);

class CKeilProjectItem {
  public:
    CKeilProjectItem();
    virtual ~CKeilProjectItem();
    // Copies are deep: each copy owns its own temporary objects.
    CKeilProjectItem(const CKeilProjectItem& other);
    CKeilProjectItem& operator=(const CKeilProjectItem& other);

    void InitCtrl();
    void SetVaild();

    void SetKivGroup(CKivGroup* group) { m_pKivGroup = group; }
    CKivGroup* GetKivGroup() const { return m_pKivGroup; }
    void SetCompileCtrl(_CompileInfo* info) { m_pCompileInfo = info; }
    _CompileInfo* GetCompileCtrl() const { return m_pCompileInfo; }

    // The temporary copies while temporary mode is on, else the members.
    CKeilTargetCtrl* GetTargetCtrl();
    CKeilLinkCtrl* GetLinkCtrl();
    CKeilOutPutCtrl* GetOutPutCtrl();
    KivItem* GetAsmCtrl();
    KivItem* GetC51Ctrl();

    int IsTempModule() const { return m_bTempModule; }
    int IsModified();
    void SetModified() { m_bModified = 1; }

    void InitTemp();
    void CleanTemp();
    void SetTempModule();
    // Switches between the copies while both exist; allocates nothing.
    void SetTempTempModule(int on);
    void CleanTempModule();
    int DumpProjectToTemp();
    int DumpTempToProject();

    // Root entry and the four empty groups.
    void InitGroups();
    // InitGroups, unless the group model holds the root entry and the four
    // groups, in order, and nothing else.
    void EnsureGroups();
    // The output group: the link map first, the HEX image second, nothing else.
    void InitOutputFiles();
    void SetVaildOutputFiles();

    // Fields of the group model's active project record ("" without a group).
    const char* GetProjectPath();
    const char* GetProjectDebugPath();
    const char* GetProjectSysPath();
    const char* GetProjectOutputPath();
    const char* GetProjectName();

    // <Debug>/<name>.omf and <Debug>/<name>.m51. The extension is always
    // added, so a name holding a point never makes the two paths equal.
    std::string GetProjectOmfFile();
    std::string GetProjectM51File();
    // Fills an empty output name and path with the project's, joins them and
    // adds ".hex" (".bin"); stores and returns the path.
    std::string GetProjectOutPutHexFile();
    std::string GetProjectOutPutBinFile();
    // Copies the images into the project's Output folder when they are written
    // elsewhere. A copy there is replaced atomically.
    void CopyOutPutBinToOutputPath();

    CKivGroup* m_pKivGroup = nullptr; // not owned
    CKeilTargetCtrl m_Target;
    CKeilLinkCtrl m_Link;
    CKeilOutPutCtrl m_OutPut;
    KivItem m_AsmCtrl{};
    KivItem m_C51Ctrl{};
    std::unique_ptr<CKeilTargetCtrl> m_pTempTarget;
    std::unique_ptr<CKeilLinkCtrl> m_pTempLink;
    std::unique_ptr<CKeilOutPutCtrl> m_pTempOutPut;
    std::unique_ptr<KivItem> m_pTempAsmCtrl;
    std::unique_ptr<KivItem> m_pTempC51Ctrl;
    _CompileInfo* m_pCompileInfo = nullptr; // not owned
    int m_bTempModule = 0;
    int m_bModified = 0;

  private:
    std::string ImagePath(const char* extension);
    void AllocateMissingTemp();
};
