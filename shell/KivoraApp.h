#pragma once
// The application: start-up in its fixed order, the objects that live as long
// as the program (parameter block, plug-in host, main frame, file check) and
// the release at exit.
#include <memory>
#include <string>
#include <vector>

#include "shell/CheckFileThread.h"
#include "shell/PluginHost.h"
#include "shell/ShellHooks.h"

class CMainFrame;
class CommandRouter;
class CShellServices;
class CSingleInstance;
class PaneSet;
class ProjectCommands;
class ShortcutTable;
class IWorkSpaceTree2;
class CProjectTreeAdapter;
class CWorkSpaceTreeLink;

namespace kiv {
class Registry;
}

// Registers the factories of the panes that come with the program (the
// register, memory and disassembly panes and the pane library's) for the
// numbers no module registered; returns the numbers it registered.
std::vector<int> RegisterProgramPaneFactories();

class CKivoraApp {
  public:
    struct Options {
        bool singleInstance = true;
        std::string instanceName = "kivora";
        // The command line as the project side reads it: "<program>" "<project>".
        std::string commandLine;
        bool show = true;
    };
    enum class Start { Running, SecondInstance, Failed };

    CKivoraApp();
    ~CKivoraApp();

    Start InitInstance(const Options& options);
    // Frees what start-up made; the frame must be closed (or never made).
    int ExitInstance();

    CPluginHost& Host() { return host_; }
    CMainFrame* Frame() const { return frame_.get(); }
    CCheckFileThread& FileCheck() { return fileCheck_; }
    // The document and project commands (the end of the command route).
    ProjectCommands& Commands() { return *commands_; }
    PaneSet* Panes() const { return panes_.get(); }
    IWorkSpaceTree2* WorkSpaceTree() const;
    // Replaces the project tree (the file tree pane, when it is docked).
    void SetWorkSpaceTree(IWorkSpaceTree2* tree);
    // The end of the command route and the global keys (made with the frame).
    CommandRouter* Router() const { return router_.get(); }
    ShortcutTable* Shortcuts() const { return shortcuts_.get(); }

    // The command line for the project side: "<argv0>" "<arg1>", in GBK. An
    // argument GBK cannot hold is left out; *refused (when given) gets it as
    // the system gave it.
    static std::string CommandLine(int argc, char** argv, std::string* refused = nullptr);

  private:
    CPluginHost host_;
    CCheckFileThread fileCheck_;
    std::unique_ptr<CSingleInstance> instance_;
    std::unique_ptr<CProjectTreeAdapter> adapter_;
    std::unique_ptr<CWorkSpaceTreeLink> treeLink_;
    // The hooks this object registered, taken back at exit.
    std::vector<int> ownPaneFactories_;
    std::vector<TemplateKind> ownTemplates_;
    IWorkSpaceTree2* tree_ = nullptr;
    std::unique_ptr<ProjectCommands> commands_;
    std::unique_ptr<PaneSet> panes_;
    std::unique_ptr<CShellServices> services_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<CommandRouter> router_;
    std::unique_ptr<ShortcutTable> shortcuts_;
    std::unique_ptr<kiv::Registry> registry_;
};
