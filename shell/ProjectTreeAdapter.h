#pragma once
// Stands in for the project file tree until its pane is docked: drives the
// project controller directly, with the language table and the list of known
// projects it needs.
#include <memory>

#include "shell/ShellHooks.h"

class CKivoraCfgCtrl;
class CManagerCtrl;
class CProjectCtrl;

class CProjectTreeAdapter : public IWorkSpaceTree2 {
  public:
    CProjectTreeAdapter();
    ~CProjectTreeAdapter() override;

    CProjectCtrl& Controller() { return *ctrl_; }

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
    void DoProjectProperty(int item) override {}
    void DoProjectSearch(const char* text) override {}
    void DoFilesSearch(const char* text) override {}

  private:
    std::unique_ptr<CKivoraCfgCtrl> cfg_;
    std::unique_ptr<CManagerCtrl> manager_;
    std::unique_ptr<CProjectCtrl> ctrl_;
};

// The project named on a command line: the text after its second double
// quote, trimmed, with double quotes removed ("" when there is none).
std::string StartupProjectOf(const char* commandLine);
