#pragma once
// The project controller: owns the open project (its entries and record in a
// CKivGroup, its tool settings in the build facade) and performs new, open,
// import, save and close; reads and writes the side files; compiles, builds
// and publishes the debug table; answers debug-information queries through
// the Symparse library; edits the project's files and groups.
//
// Everything runs on the user-interface thread. The state byte (0 closed,
// 1 open, 2 busy) is the only guard: an operation started while another runs
// (state 2, possible while a build pumps messages) is refused.
#include <string>
#include <vector>

#include "abi/GlobalData.h"
#include "editor/marks/MarkLists.h"
#include "builder/KeilProjectCtrl.h"
#include "shared/KivGroup.h"

class CManagerCtrl;
class CKivoraCfgCtrl;

class CProjectCtrl {
  public:
    enum : unsigned char { kStateClosed = 0, kStateOpen = 1, kStateBusy = 2 };
    // A project file (of any kind) is kilobytes: a larger one than this is
    // refused before it is read.
    static constexpr long long kMaxProjectFileSize = 8ll << 20;

    CProjectCtrl();
    virtual ~CProjectCtrl();
    CProjectCtrl(const CProjectCtrl&) = delete;
    CProjectCtrl& operator=(const CProjectCtrl&) = delete;

    // ---- life cycle
    // Ties the controller to the language table and the known-projects list
    // (both outlive it), sizes the group and writes the fixed entries.
    void InitGlobalVars(CKivoraCfgCtrl* cfg, CManagerCtrl* manager);
    void InitData();
    int NewProject();
    int OpenProject();
    // fromOutside: the path came from the command line or an archive; the
    // project's own before/after-build commands then run only after the user
    // agreed once.
    int OpenProject(std::string path, bool fromOutside = false);
    // Writes the project file (atomically) and the side files. 0 when no
    // project is open (not nested) or the project file could not be written;
    // the previous project file is then kept as it was.
    int SaveProject(int nested);
    int CloseProject();
    int LoadProject(const char* projectFile);
    static int IsKeilProjectFile(const char* path);
    static int IsOldProjectFile(const char* path);
    static int IsProjectFile(const char* path);
    int LoadKeilProjectFile(std::string& path);
    int LoadOldProjectFile(std::string& path);
    int CopyConverProject();
    std::string GetProjectOpenFile();
    int AddKpfCheckSum(const char*) { return 1; }
    int TestKpfCheckSumValid(const char*) { return 1; }
    int SetTempModule();
    int CleanTempModule();
    int DumpProjectToTemp();
    int DumpTempToProject();
    void SetTempTempModule(int on);
    // 1 when no operation is in progress; 0 (refused) while one is.
    int WaitForNotBusy();
    unsigned char GetProjectState() const { return m_nProjectState; }
    void SetGlobalProjectOpenFlag();

    CKeilProjectCtrl* GetKeilProjectCtrl() { return &m_KeilProjectCtrl; }
    // The known-projects list and the language table given to InitGlobalVars (null before).
    CManagerCtrl* GetManagerCtrl() { return m_pManager; }
    CKivoraCfgCtrl* GetCfgCtrl() { return m_pCfgCtrl; }
    CKeilProjectItem* GetKeilProjectItem() { return m_KeilProjectCtrl.GetProjectItem(); }
    CKivGroup* GetKivGroup() { return &m_Group; }
    KivProject* GetKivProject() { return m_Group.GetKivProject(); }
    const char* GetProjectDepict();
    const char* GetProjectAlias();
    const char* GetProjectHeadPath();
    int GetProjectFormat();
    const char* GetProjectPath();
    const char* GetProjectDebugPath();
    std::string GetProjectSysPath();
    // The open project's file: the project folder with ".kpf"; "" when none.
    std::string GetProjectFile();

    // ---- side files
    int LoadProjectFileList(const char* projectFile);
    int SaveProjectFileList(const char* projectFile);
    int CleanProjectFileList();
    int LoadProjectDepict(const char* projectFile);
    int SaveProjectDepict(const char* projectFile);
    int LoadOpenFileList(const char* projectFile);
    int SaveOpenFileList(const char* projectFile);
    int LoadBookMarkList(const char* ignored);
    int SaveBookMarkList(const char* ignored);
    int LoadBreakPointList(const char* ignored);
    int SaveBreakPointList(const char* ignored);
    int LoadWatchList(const char* ignored);
    int SaveWatchList(const char* ignored);
    int CleanWatchList();
    // Each watch pane loads an empty list (a new project's): its prompt row only.
    int LoadEmptyWatchList();
    CBreakPointItems* IsFileInBreakPintItems(const char* path);
    void RemoveBreakPnt(unsigned int wParam, long lParam);
    void RemoveAllBookMark();
    int GetProjectBookMarkFile(char* out);
    int GetProjectBreakPointFile(char* out);
    int GetProjectWatchFile(char* out);
    CBookMarkList* GetBookMarkList() { return &m_BookMarkList; }
    CBreakPointList* GetBreakPointList() { return &m_BreakPointList; }

    // ---- builds and debug information
    int Translate(const char* path, HWND notify);
    int Translates(int) { return 0; }
    int Build(int rebuild, HWND notify);
    int Clean();
    int CheckSrcFileGroup();
    int Convert(const char* omfFile);
    std::string GetOutPutName();
    void CleanSymscope();
    // fileOut holds 256 bytes.
    int GetSrcFile(unsigned char bank, unsigned long address, char* fileOut, unsigned long& lineOut);
    int GetSrcAddr(const char* file, unsigned long line, unsigned char& bankOut, unsigned long& addressOut);
    int GetSrcLine(const char* file, unsigned char bank, unsigned long address, unsigned long& lineOut);
    int GetCodeListCount();
    const unsigned char* GetCodeList(int index);
    const unsigned char* GetLineAddrList(int index);
    int GetModuleCounts() { return GetCodeListCount() - 1; }
    int ShowVariableList();
    int GetVariableDump(int filter, unsigned char*& records);
    void CalcExpress(WPARAM wParam, LPARAM lParam);
    const unsigned char* GetDebugTable() const { return m_pDebugTable; }
    unsigned long GetDebugTableSize() const { return m_nDebugTableSize; }

    // ---- export and import archives
    // Exports projectFile (the open project when null) into an archive the
    // export dialog names: 1 exported, 0 cancelled or failed.
    int OutputProject(const char* projectFile);
    // Asks for an archive, unpacks it into the active work directory and
    // opens its project as one that came from outside: the open's result, or 0.
    int InputProject();

    // ---- files and groups
    int GetAddFile(HWND owner, int group, int import);
    int AddFiles(unsigned char code, const std::vector<std::string>* files, bool remember);
    int AddGivenFile(HWND owner, const char* path);
    int RefreshProjectFiles();
    int RemoveFile(int group, int child, int flag);
    int RemoveFile(int index);
    int ExchangeFile(int group, int from, int to);
    int ExchangeFile(int from, int to);
    int ExchangeFileIgnoreGroup(int from, int to);
    int NewFile(int group);
    void AutoSearchHeadFile();
    int IsFileInSourceGroup(const char* path);
    int IsFileInProject(const char* path);
    int IsFileInProject(const char* path, int& group);
    int GetLanguageInSourceGroup(const char* path);
    int GetLanguageInProject(const char* path);
    void GetEdirFileAttr(const char* path, long* attr);
    int GetAllSourceFiles(std::vector<std::string>* out);
    static int IsFileInOpenFileList(const _OpenFileList* table, const char* path);
    static bool IsFileOpen(const _OpenFileList* table, const char* path);
    int RefreshProjectFilesChanged();
    void RefreshDockFile();
    std::vector<std::string>* GetAddFileList() { return &m_AddFiles; }

  private:
    friend class CProjectCtrlTestAccess;
    int TestFileOnlyInGroup(const char* path, int group, int show);
    // The work folder, made when it is missing (the home folder when it
    // cannot be).
    std::string GetGlobalWorkDir();
    void SetGlobalProjectOpenFilePath();
    // Writes name and alias of the active record into the root entry.
    void SetRootTexts();
    // Appends the project file to the known list and activates it.
    void RememberProject(const std::string& projectFile);
    // Removes what interrupted saves left beside the project's files (the
    // project file, its side files and its sources): see
    // RemoveStaleTemporaries in platform/core/AtomicFile.h.
    void RemoveStaleTemporaries(const std::string& projectFile);
    int LoadConverted(std::string& path, bool keil);
    // Asks once per project whether its before/after-build commands may run;
    // returns true when they may.
    bool AllowUserCommands();
    // Inserts entry at the end of its group (by the low nibble of its code).
    bool InsertAtGroupEnd(unsigned char groupCode, const KivItem& entry);
    std::string ProjectFolder();

    CKeilProjectCtrl m_KeilProjectCtrl;
    CKivGroup m_Group;
    unsigned char* m_pDebugTable = nullptr;
    unsigned long m_nDebugTableSize = 0;
    std::vector<std::string> m_AddFiles;
    unsigned char m_nProjectState = kStateClosed;
    CBookMarkList m_BookMarkList;
    CBreakPointList m_BreakPointList;

    CKivoraCfgCtrl* m_pCfgCtrl = nullptr; // not owned
    CManagerCtrl* m_pManager = nullptr;   // not owned
    // Before/after-build commands of a project opened from outside: 0 not
    // asked yet, 1 allowed, -1 refused; unused (1) otherwise.
    int m_nUserCommands = 1;
};
