#pragma once
// The steps of each project and build command around the project file tree:
// the project's pane layout written before another project comes and read
// after, the editors out of debug state whenever the loaded program stops
// matching the project, the headline in the build pane before a build and
// the jump to the first located message after it. What the steps do to
// windows goes through IProjectWindows. Each command gives 1 on success.
#include <string>

#include "abi/WinTypes.h"

class CPluginHost;
class IWorkSpaceTree2;
struct _DisasmItem;

// What the project commands ask of the windows around them.
class IProjectWindows {
  public:
    virtual ~IProjectWindows() = default;
    // The owner of the messages shown.
    virtual HWND Owner() const = 0;
    // Null while no project file tree is attached.
    virtual IWorkSpaceTree2* Tree() const = 0;
    // The open project's pane layout: written from the panes, read into them
    // (false when the project has none or its file cannot be read), and the
    // file's path ("" when the project has none).
    virtual bool SaveLayout() = 0;
    virtual bool ReadLayout() = 0;
    virtual std::string LayoutPath() const = 0;
    // Shows and activates pane n.
    virtual void ShowPane(int number) = 0;
    // Saves the modified editor documents (every one with force); false when
    // one was not saved (after a message, or silently when the user cancelled
    // its name).
    virtual bool SaveSourceDocuments(bool force) = 0;
    // The path of the active editor document; "" when no editor is active.
    virtual std::string ActiveEditorPath() const = 0;
    // Every view of every editor document.
    virtual void SendToEditorViews(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Opens a new disassembly window showing item.
    virtual void OpenDisassembly(const _DisasmItem& item) = 0;
};

class ProjectSequence {
  public:
    ProjectSequence(CPluginHost& host, IProjectWindows& windows) : host_(host), windows_(windows) {}

    int NewProject();
    int OpenProject(const char* path); // null: the tree asks
    int SaveProject();
    // A layout that cannot be written is reported and the project closed all
    // the same. 0 when the tree kept the project open (Cancel at the question
    // about a modified source).
    int CloseProject();
    int ExportProject();
    int ImportProject();
    int OpenStartupProject(const char* commandLine);
    int CompileFile(const char* path); // null or "": the active editor's file
    int Build(int rebuild);
    int BuildAndLoad(int rebuild);

    // Reads the layout; with the option set, the first disassembly window opens.
    int LoadLayout();
    bool HasLayout() const;
    bool IsProjectOpen() const;
    void AppendBuildPaneLine(const std::string& text);
    // Editors out of debug state: the line table is no longer theirs.
    void LeaveSourceDebug();

  private:
    void ClearSourceDebug();
    HWND BuildView() const;
    void GotoFirstMessage();
    void StartBuildOutput(const std::string& headline);

    CPluginHost& host_;
    IProjectWindows& windows_;
};
