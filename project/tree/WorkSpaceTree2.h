#pragma once
// The file tree of the workspace pane and the one object through which the
// main program drives projects. It owns the known-projects list, the
// language table and the project controller (one per process) and makes them
// reachable through WorkspaceGlobals.h.
#include <string>
#include <vector>

#include "abi/CommandIds.h"
#include "project/ManagerCtrl.h"
#include "project/ProjectCtrl.h"
#include "project/tree/WorkSpaceTreeBase.h"
#include "shared/KivoraCfgCtrl.h"

enum : UINT {
    IDR_TREE_FILE_MENU = 350,
    IDR_MANAGER_MENU = 351,
    IDR_TREE_SOURCE_GROUP_MENU = 352,
    IDR_TREE_GROUP_MENU = 353,
    IDR_TREE_ROOT_MENU = 355,
    IDR_TREE_HEADER_GROUP_MENU = 358,
    IDR_MANAGER_PROJECT_MENU = 359,
};

enum : UINT {
    ID_TREE_OPEN = 32860,
    ID_TREE_REMOVE = 32861,
    ID_TREE_MOVE_UP = 32862,
    ID_TREE_MOVE_DOWN = 32863,
    ID_TREE_NEW_FILE = 32864,
    ID_TREE_STOP_BUILD = 32865,
    ID_TREE_AUTO_HEADERS = 32866,
    ID_TREE_EXCLUDE = 32976,
    ID_TREE_TRANSLATE = 32977,
};

class CWorkSpaceTree2 : public CWorkSpaceTreeBase {
    Q_OBJECT
  public:
    explicit CWorkSpaceTree2(QWidget* parent = nullptr);
    ~CWorkSpaceTree2() override;

    BOOL Create(QWidget* parent);
    void RefreshDcokWindow();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    QMenu* BuildMenu() override;

    CProjectCtrl& Ctrl() { return m_Ctrl; }
    CManagerCtrl& Manager() { return m_Manager; }

    // ---- members the main program calls
    int InitDialog(const char* commandLine);
    int NewProject();
    int OpenProject(const char* path = nullptr);
    int InputProject();
    int OutputProject();
    int SaveProject();
    int CloseProject();
    int IsProjectClose() const;
    std::string GetActiveProject();
    std::string GetProjectSysPath();
    int GetAllSourceFiles(std::vector<std::string>* out);
    int IsFileInProject(const char* path);
    int GetLanguageInSourceGroup(const char* path);
    int AddGivenFile(const char* path);
    int AddFile(int itemData = -1);
    int CopyFileA(int itemData = -1);
    int TranslateFile(const char* path = nullptr);
    int Build(int rebuild);
    void CleanProject();
    void DoProjectProperty(int itemData = -1);
    void DoProjectSearch(const char* text);
    void DoFilesSearch(const char* text);
    int GetSrcFile(unsigned char bank, unsigned long address, char* fileOut, unsigned long& lineOut);
    // Debug-information queries, passed to the controller unchanged.
    int GetSrcAddr(const char* file, unsigned long line, unsigned char& bank, unsigned long& address) {
        return m_Ctrl.GetSrcAddr(file, line, bank, address);
    }
    int GetSrcLine(const char* file, unsigned char bank, unsigned long address, unsigned long& line) {
        return m_Ctrl.GetSrcLine(file, bank, address, line);
    }
    int GetCodeListCount() { return m_Ctrl.GetCodeListCount(); }
    const unsigned char* GetCodeList(int index) { return m_Ctrl.GetCodeList(index); }
    const unsigned char* GetLineAddrList(int index) { return m_Ctrl.GetLineAddrList(index); }
    int GetModuleCounts() { return m_Ctrl.GetModuleCounts(); }
    int GetDumpVariablelist(int filter, unsigned char*& records) {
        return m_Ctrl.GetVariableDump(filter, records);
    }
    int IsFileInSourceGroup(const char* path) { return m_Ctrl.IsFileInSourceGroup(path); }
    int DoShowVariableList() { return m_Ctrl.ShowVariableList(); }
    std::string GetConverFile() const { return {}; }
    void FileManage(int) {}

    // ---- further members
    int NewFile(int itemData = -1);
    int ExchangeFile(int from, int to, unsigned groupData);
    int RemoveFile(int flag);
    int OpenFile();
    int ProjectHeadFileAutoSearch();
    int TreeDragFile(WPARAM wParam, LPARAM lParam);
    int AddFile(WPARAM code, LPARAM files);
    void RefreshTreeFromProperty() { RefreshProjectView(9, -1); }
    // The editor asks for a file's properties: a file outside the project is
    // first added to the group the user chooses.
    void EditAskFileProperty(const char* path);
    void RefreshProjectView(int kind, int itemData);
    void RefreshProjectManager();
    int InitProject();
    // Publishes the controller's bookmark and breakpoint lists in _PaneTable.
    void PublishLists();
    bool IsBuilding() const { return m_bBuild != 0; }

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    // The group code of an item for AddFile, CopyFileA and NewFile.
    int GroupOf(int itemData, bool forAdd) const;
    void MoveSelected(int step);
    bool CanMove(int step) const;
    void ToggleExclude();
    KivItem* SelectedEntry();

    int m_bBuild = 0;
    CManagerCtrl m_Manager;
    CKivoraCfgCtrl m_Cfg;
    CProjectCtrl m_Ctrl;
};
