/*
 * Picks the build controller at compile time and reports the choice through KIV_HAVE_BUILD_FACADE.
 * In the fallback class a single project item holds the state: loading resets and fills it, saving
 * writes it out, and the refresh walks its group. SetConfigCtrl belongs before a load or save,
 * because each of them hands the current pointer, null at first, to a new ini object.
 */
#pragma once
// The build facade the project controller drives. When the build library
// provides CKeilProjectCtrl it is used as it stands; until then this header
// supplies a stand-in with the same members that reads and writes the tool
// sections and carries out pending file operations, but builds nothing
// (Translate, Build, Clean and Convert report failure).
#if __has_include("builder/KeilProjectCtrl.h")
#include "builder/KeilProjectCtrl.h"
#define KIV_HAVE_BUILD_FACADE 1
#else
#define KIV_HAVE_BUILD_FACADE 0
#include <cstring>
#include <string>

#include "abi/WinTypes.h"
#include "builder/KeilProjectFileIni.h"
#include "builder/KeilProjectItem.h"
#include "shared/KivoraCfgCtrl.h"
#include "shared/PathHelpers.h"

class CKeilProjectCtrl {
  public:
    CKeilProjectCtrl() = default;
    virtual ~CKeilProjectCtrl() = default;

    CKeilProjectItem* GetProjectItem() { return &m_Item; }
    void InitData() { m_Item.InitCtrl(); }
    void SetConfigCtrl(CKivoraCfgCtrl* cfg) { m_pCfg = cfg; }

    // The item is reset before the file is opened, so after a failed open the previous project is
    // gone from memory.
    int LoadKeilProject(const char* projectFile) {
        InitData();
        CKeilProjectFileIni ini;
        ini.SetConfigCtrl(m_pCfg);
        if (!ini.Create(projectFile, KIV_INI_KEEP)) return 0;
        return ini.Load(&m_Item);
    }
    int SaveKeilProject(const char* projectFile) {
        CKeilProjectFileIni ini;
        ini.SetConfigCtrl(m_pCfg);
        if (!ini.Create(projectFile, KIV_INI_KEEP)) return 0;
        return ini.Save(&m_Item);
    }

    int Translate(const char*, HWND) { return 0; }
    int Translates(int) { return 0; }
    int Build(int, HWND) { return 0; }
    int Clean() { return 0; }
    int CheckSrcFileGroup() { return 0; }
    unsigned long Convert(const char*, unsigned char*& table) {
        table = nullptr;
        return 0;
    }
    int ProduceKeilOutPutFile(const char*) { return 0; }

    // Stops at the first failure with 0. Items already handled stay done: their code is now 0x2_,
    // below the limit, so a second call skips them and resumes at the failed one.
    int RefreshKeilProjectFiles() {
        CKivGroup* group = m_Item.GetKivGroup();
        if (!group) return 0;
        for (int i = 0; i < group->GetUsedCounts(); ++i) {
            KivItem* item = group->GetItem(i);
            if (item->nCode <= 0xA0) continue;
            if (!DoOperate(item)) return 0;
            // This compares the code as DoOperate has just rewritten it, so the two steps cannot
            // change places.
            if (item->nCode == KIV_FILE_SOURCE && !DoSoueceCtrl(item)) return 0;
        }
        return 1;
    }
    // The high half of nCode picks the work: 0xB creates the file, 0xC copies it to the project's
    // path. The low half survives, so 0xC1 becomes 0x21.
    int DoOperate(KivItem* item) {
        const int kind = item->nCode >> 4;
        if (kind == 0xB && !CustomCreatFile(item->szPath)) return 0;
        if (kind == 0xC) {
            char target[256] = {};
            if (!GetNewPathFile(target, item->szPath, m_Item.GetProjectPath())) return 0;
            if (!CustomCopyFile(item->szPath, target)) return 0;
            // The path changes only after the copy succeeded, so a failure leaves the old path and
            // the pending code. All 256 bytes are written, so szPath must hold that many.
            std::memcpy(item->szPath, target, sizeof target);
        }
        item->nCode = static_cast<unsigned char>(0x20 | (item->nCode & 0x0F));
        item->bModified = 1;
        return 1;
    }
    int DoSoueceCtrl(KivItem* item) {
        if (item->nFileType == 1)
            InitKeilAsmCtrl(item, m_Item.GetAsmCtrl());
        else if (item->nFileType == 2)
            InitKeilC51Ctrl(item, m_Item.GetC51Ctrl());
        else
            return 0;
        return 1;
    }

    int SetTempModule() {
        m_Item.SetTempModule();
        return 1;
    }
    int CleanTempModule() {
        m_Item.CleanTempModule();
        return 1;
    }
    int DumpProjectToTemp() { return m_Item.DumpProjectToTemp(); }
    int DumpTempToProject() { return m_Item.DumpTempToProject(); }
    void SetTempTempModule(int on) { m_Item.SetTempTempModule(on); }

  private:
    CKeilProjectItem m_Item;
    // Borrowed, not freed here; it must outlive the loads and saves that use it.
    CKivoraCfgCtrl* m_pCfg = nullptr;
};
#endif
