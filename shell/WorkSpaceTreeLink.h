#pragma once
// The file tree of the docked workspace pane as the shell's project tree:
// every call goes to the tree unchanged.
#include "shell/ShellHooks.h"

class CWorkSpaceTree2;

class CWorkSpaceTreeLink : public IWorkSpaceTree2 {
  public:
    explicit CWorkSpaceTreeLink(CWorkSpaceTree2& tree) : tree_(tree) {}
    CWorkSpaceTree2& Tree() { return tree_; }

    HWND GetSafeHwnd() const override;
    int InitDialog(const char* commandLine) override;
    int IsProjectClose() override;
    std::string GetActiveProject() override;
    std::string GetProjectSysPath() override;
    int GetAllSourceFiles(std::vector<std::string>* out) override;
    int GetLanguageInSourceGroup(const char* path) override;
    int GetSrcFile(unsigned char bank, unsigned long address, char* file, unsigned long& line) override;
    int NewProject() override;
    int OpenProject(const char* path) override;
    int SaveProject() override;
    int CloseProject() override;
    int OutputProject() override;
    int InputProject() override;
    int TranslateFile(const char* path) override;
    int Build(int rebuild) override;
    void CleanProject() override;
    int AddFile(int item) override;
    int CopyFileA(int item) override;
    void DoProjectProperty(int item) override;
    void DoProjectSearch(const char* text) override;
    void DoFilesSearch(const char* text) override;

  private:
    CWorkSpaceTree2& tree_;
};

// Registers the factories of the panes the pane library provides (0-4, 9,
// 10, 16) for numbers no module registered; returns the numbers it registered.
std::vector<int> RegisterDockBarFactories();
