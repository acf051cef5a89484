#pragma once
// The build library's face to the project library: one per open project. It
// owns the project's tool-side data, reads and writes the tool sections of
// the project file, compiles, builds and cleans through the module-wide
// engine, carries out the pending file operations of the project's entries
// and runs the user's commands before and after a build.
#include "builder/KeilProjectItem.h"
#include "platform/core/PrivateProfile.h"
#include "shared/KivoraCfgCtrl.h"

class CKeilProjectCtrl {
  public:
    // Points the engine at this object's item.
    CKeilProjectCtrl();
    virtual ~CKeilProjectCtrl();
    // Copies the item member by member; the engine's item stays as it is.
    CKeilProjectCtrl(const CKeilProjectCtrl& other);
    CKeilProjectCtrl& operator=(const CKeilProjectCtrl& other);

    CKeilProjectItem* GetProjectItem() { return &m_Item; }
    void InitData();
    // 0 only when no path is given.
    int LoadKeilProject(const char* projectFile);
    // 1 when the tool sections were written, 0 when the file could not be.
    int SaveKeilProject(const char* projectFile);
    // The tool sections of projectFile written into ini, which the caller
    // writes out. 1 when written.
    int SaveKeilProject(const char* projectFile, kiv::PrivateProfile& ini);

    int Translate(const char* file, HWND notify);
    int Translates(int) { return 0; }
    // Runs the command before the build, the build, and after a successful
    // build the command after it. The engine's result.
    int Build(int rebuild, HWND notify);
    int Clean();
    int CheckSrcFileGroup();
    // Converts the linked file (the project's when omfFile is null or empty)
    // into the debug table; its length, 0 on failure. The caller owns the
    // table (delete[]).
    unsigned long Convert(const char* omfFile, unsigned char*& table);
    // Writes the HEX and binary images the output options ask for and copies
    // them into the Output folder; 0 when the last writer failed.
    int ProduceKeilOutPutFile(const char* omfFile);
    void SetConfigCtrl(CKivoraCfgCtrl* cfg);

    // Carries out the pending operations of the group model's entries; 0 when
    // one failed (that entry keeps its pending code, the others are done).
    int RefreshKeilProjectFiles();
    int DoOperate(KivItem* item);
    int DoOperateAdd(KivItem* item);
    int DoOperateNew(KivItem* item);
    int DoOperateCopy(KivItem* item);
    int DoOperateRemove(KivItem* item);
    int DoSoueceCtrl(KivItem* item);

    int SetTempModule();
    int CleanTempModule();
    int DumpProjectToTemp();
    int DumpTempToProject();
    void SetTempTempModule(int on);

    // The user's commands: the text is split into a program and its
    // arguments (double quotes group) and started without a shell, in the
    // project folder, not waited for. All 1.
    int DoUserExeCommandBefore();
    int DoUserExeCommandAfter();
    int DoExeCommand(char* commandLine);

    // One line of a string-table text (one argument) to the build message pane.
    void SendMessageReport(int level, UINT stringId, const char* argument);

  private:
    void FetchGlobalData();
    CKeilProjectItem m_Item;
};

// The language table kept for the file property page (not owned).
CKivoraCfgCtrl* GetKeilConfigCtrl();
