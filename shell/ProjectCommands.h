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
#include "shell/ProjectSequence.h"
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

class ProjectCommands : public kiv::ui::CommandMap, public IProjectCtrlHost, public IProjectWindows {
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

    // Opens or activates the file of the program counter and moves its caret there.
    void ShowPcLine();

    // ---- project and build commands (1 on success): ProjectSequence
    int NewProjectCommand() { return sequence_.NewProject(); }
    int OpenProjectCommand(const char* path) { return sequence_.OpenProject(path); }
    int SaveProjectCommand() { return sequence_.SaveProject(); }
    int CloseProjectCommand() { return sequence_.CloseProject(); }
    int ExportProjectCommand() { return sequence_.ExportProject(); }
    int ImportProjectCommand() { return sequence_.ImportProject(); }
    int OpenStartupProject(const char* commandLine) { return sequence_.OpenStartupProject(commandLine); }
    int CompileFileCommand(const char* path) { return sequence_.CompileFile(path); }
    int BuildProjectCommand(int rebuild) { return sequence_.Build(rebuild); }
    int BuildAndLoadCommand(int rebuild) { return sequence_.BuildAndLoad(rebuild); }
    // Saves the modified editor documents (all with force); an untitled one
    // gets the save dialog. 0, after a message, when one was not saved.
    int SaveAllSourceDocuments(int force);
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
    // Asks about each modified document (Yes/No/Cancel); those answered No
    // are no longer marked modified, as they are closed next. 0 on Cancel or
    // a failed save, with every document as it was (those saved stay saved).
    int SaveAllModified() override;
    // Closes every document; a modified one is asked about and stays open
    // when the answer is Cancel or its save fails.
    void CloseAllDocuments() override;

    // ---- IProjectWindows: the windows around the project commands
    HWND Owner() const override;
    IWorkSpaceTree2* Tree() const override;
    bool SaveLayout() override;
    bool ReadLayout() override;
    std::string LayoutPath() const override;
    void ShowPane(int number) override;
    bool SaveSourceDocuments(bool force) override { return SaveAllSourceDocuments(force ? 1 : 0) != 0; }
    std::string ActiveEditorPath() const override { return GetActiveEditorPath(); }
    void SendToEditorViews(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OpenDisassembly(const _DisasmItem& item) override { OpenDisasmWindow(item); }

  private:
    void RegisterCommands();
    GLOBALDATA* Block() const;
    bool FitsRecord(const std::string& path) const;
    void ForgetPlacementWhenEmpty();
    void PlaceFirstWindow(kiv::ui::Document* document);
    IDumpView* ActiveDumpView() const;

    CPluginHost& host_;
    ProjectSequence sequence_{host_, *this};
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
