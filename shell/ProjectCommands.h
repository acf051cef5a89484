#pragma once
// The shell's document and project commands: the five document templates,
// opening files into them (by content, as source, as bytes, memory and
// disassembly windows), the recent files, closing windows, saving the sources
// before a build, and the frame around every project operation of the file
// tree (headline in the build pane, editors out of and back into debug state,
// the jump to the first located message, the project's pane layout).
// Installed as the project library's host for documents.
#include <string>

#include "abi/MessageRecords.h"
#include "platform/ui/Commands.h"
#include "project/ProjectCtrlHost.h"
#include "project/dialogs/ProjectDialogHost.h"
#include "shell/ShellHooks.h"

class CMainFrame;
class CPluginHost;
class PaneSet;
struct GLOBALDATA;

namespace kiv::ui {
class DocTemplate;
class Document;
class View;
} // namespace kiv::ui

class ProjectCommands : public kiv::ui::CommandMap, public IProjectCtrlHost {
  public:
    explicit ProjectCommands(CPluginHost& host);
    ~ProjectCommands() override;

    // The frame and its pane set; installs this object as the project
    // library's host (Detach, or the destructor, removes it).
    void Attach(CMainFrame* frame, PaneSet* panes);
    void Detach();

    // Makes the registered templates and adds them to the frame's document
    // area in the order editor, memory, disassembly, second memory, binary.
    void InitDocTemplates();
    kiv::ui::DocTemplate* Template(TemplateKind kind) const;

    // ---- documents and windows
    kiv::ui::Document* NewSourceDocument();
    // The open dialog (multi-select); 0 when cancelled.
    int OpenFilesDialog();
    // The editor document of path, opened and activated. A missing file is
    // never created: 57669 is shown and null returned.
    kiv::ui::Document* OpenSourceFile(const std::string& path);
    // The binary-file document of path (null when the file is missing).
    kiv::ui::Document* OpenBinaryFile(const std::string& path);
    kiv::ui::Document* OpenFileByContent(const std::string& path);
    // Each call opens a new window, also for a space that is shown already.
    kiv::ui::Document* OpenMemoryWindow(const _MemoryItem& item);
    kiv::ui::Document* OpenDisasmWindow(const _DisasmItem& item);
    static kiv::ui::Document* FindDocumentByPath(kiv::ui::DocTemplate* t, const std::string& path);
    static kiv::ui::View* GetFirstView(kiv::ui::Document* document);
    // ID_WINDOW_CLOSE_ALL: asks for each modified document first (Yes/No/Cancel); Cancel
    // or a failed save closes nothing. False then.
    bool CloseAllDocumentWindows();
    // ID_WINDOW_CLOSE: closes the active window (asking when its document is modified).
    void CloseActiveWindow();
    void RefreshDisasmDocuments();
    void RefreshMemoryDocuments();

    // ---- the active window
    bool IsEditorViewActive() const;
    bool IsDisasmViewActive() const;
    bool IsDumpViewActive() const;
    bool IsBinaryViewActive() const;
    std::string GetActiveEditorPath() const;
    bool IsActiveDocumentModified() const;
    bool IsAnyEditorDocumentModified() const;
    bool HasEditorDocuments() const;

    // ---- messages to views
    // Every view of every editor document; UM_SET_DEBUG_STATIC 0 also clears
    // bSourceDebug (the line table is no longer the editors').
    void SendToAllEditorViews(UINT message, WPARAM wParam, LPARAM lParam);
    // Opens or activates the file of the program counter and moves its caret there.
    void ShowPcLine();

    // ---- project and build commands (1 on success)
    int NewProjectCommand();
    int OpenProjectCommand(const char* path);
    int SaveProjectCommand();
    // Closes the open project; a layout that cannot be written is reported
    // and the project closed all the same.
    int CloseProjectCommand();
    int ExportProjectCommand();
    int ImportProjectCommand();
    int OpenStartupProject(const char* commandLine);
    int CompileFileCommand(const char* path);
    int BuildProjectCommand(int rebuild);
    int BuildAndLoadCommand(int rebuild);
    // Saves the modified editor documents (all with force); an untitled one
    // gets the save dialog. 0, after a message, when one was not saved.
    int SaveAllSourceDocuments(int force);
    void AppendBuildPaneLine(const std::string& text);
    int SaveProjectLayout();
    int LoadProjectLayout();
    // Whether the open project has a layout file yet.
    bool HasProjectLayout() const;
    // Opens recent file i (0-9) of the list; a missing file leaves the list.
    void OpenRecentFile(int index);

    // ---- IProjectCtrlHost: the project library's dialogs, owned by the frame
    int RunNewProjectWizard(CProjectCtrl& ctrl, const char* workDir) override;
    int RunConvertDialog(const char* workDir, const char* sourcePath, std::string& newProjectFile,
                         bool& importAll) override;
    int RunExportDialog(CProjectOutputDialog& dialog) override;
    int RunPropertyDialog(HWND owner, unsigned itemData, int position) override;
    int RunFindDialog(bool files, const char* text, const char* folder) override;
    void OpenDocumentFile(const char* path) override;
    // Closes every document; a modified one is asked about and stays open
    // when the answer is Cancel or its save fails.
    void CloseAllDocuments() override;

  private:
    void RegisterCommands();
    GLOBALDATA* Block() const;
    IWorkSpaceTree2* Tree() const;
    bool IsProjectOpen() const;
    void ClearSourceDebug();
    void ShowPane(int number);
    HWND BuildView() const;
    void GotoFirstMessage();
    // The headline, editors out of debug state, tool lines one level in.
    void StartBuildOutput(const std::string& headline);
    bool FitsRecord(const std::string& path) const;
    void ForgetPlacementWhenEmpty();
    void PlaceFirstWindow(kiv::ui::Document* document);
    IDumpView* ActiveDumpView() const;

    CPluginHost& host_;
    CMainFrame* frame_ = nullptr;
    PaneSet* panes_ = nullptr;
    IProjectCtrlHost* previousHost_ = nullptr;
    bool installed_ = false;
    CProjectDialogHost dialogs_;
    kiv::ui::DocTemplate* templates_[5] = {};
    int bChildPlaced = 0;
};

// What the frame's relays use: documents through ProjectCommands, a shown
// pane writes the project's layout, values to the value window.
class CValueScratchpad;
class CShellServices : public IShellServices {
  public:
    CShellServices(ProjectCommands& commands, PaneSet& panes, CValueScratchpad* valueWindow)
        : commands_(commands), panes_(panes), valueWindow_(valueWindow) {}
    kiv::ui::Document* FindEditorDocument(const std::string& path, bool open) override;
    void ShowPane(int number, bool show) override;
    void ShowValueWindow(const void* valueInfo) override;
    void ShowPcLine() override;
    void OpenFileByContent(const std::string& path) override;
    bool CompileFile(const char* path) override;

  private:
    ProjectCommands& commands_;
    PaneSet& panes_;
    CValueScratchpad* valueWindow_;
};
