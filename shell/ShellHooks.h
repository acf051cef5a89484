#pragma once
// Where the windows of other modules plug into the shell: the project file
// tree through which the shell drives projects, a factory per docking pane
// number, the document templates, and the services the frame's relays use
// (until the command router takes them over they do nothing).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "abi/WinTypes.h"

class QWidget;

namespace kiv::ui {
class DocTemplate;
class Document;
class Pane;
} // namespace kiv::ui

// What the shell calls on the project file tree. The tree pane implements
// it; until it is docked, an adapter over the project controller stands in.
class IWorkSpaceTree2 {
  public:
    virtual ~IWorkSpaceTree2() = default;
    virtual HWND GetSafeHwnd() const { return 0; }
    // Opens the project named after the second double quote of commandLine
    // (or the last one when the options ask for it).
    virtual int InitDialog(const char* commandLine) = 0;
    // 0 while a project is open and idle.
    virtual int IsProjectClose() = 0;
    virtual std::string GetActiveProject() = 0;
    virtual std::string GetProjectSysPath() = 0;
    virtual int GetAllSourceFiles(std::vector<std::string>* out) = 0;
    virtual int GetLanguageInSourceGroup(const char* path) = 0;
    // file: at least 256 bytes. 1 when the address has a source line.
    virtual int GetSrcFile(unsigned char bank, unsigned long address, char* file, unsigned long& line) = 0;
    virtual int NewProject() = 0;
    virtual int OpenProject(const char* path) = 0;
    virtual int SaveProject() = 0;
    virtual int CloseProject() = 0;
    virtual int OutputProject() = 0;
    virtual int InputProject() = 0;
    virtual int TranslateFile(const char* path) = 0;
    virtual int Build(int rebuild) = 0;
    virtual void CleanProject() = 0;
    virtual int AddFile(int item) = 0;
    virtual int CopyFileA(int item) = 0;
    virtual void DoProjectProperty(int item) = 0;
    virtual void DoProjectSearch(const char* text) = 0;
    virtual void DoFilesSearch(const char* text) = 0;
};

// One docking pane as its module builds it: the pane (the frame docks and
// owns it) and its view window's handle for _PaneTable (0 when none).
struct PaneParts {
    kiv::ui::Pane* pane = nullptr;
    HWND view = 0;
};
// Builds pane number n (0-16) with the frame as parent.
using PaneFactory = std::function<PaneParts(int number, QWidget* frame)>;
// Registers the factory of pane number n (replacing one before); numbers
// outside 0-16 are refused.
bool RegisterPaneFactory(int number, PaneFactory factory);
void UnregisterPaneFactories();
void UnregisterPaneFactory(int number);
const PaneFactory* FindPaneFactory(int number);

// The document templates in the order editor, disassembly, memory, second
// memory, binary file. A module registers its template's maker before the
// frame exists; the application adds the templates at start-up.
enum class TemplateKind { Editor = 0, Disasm, Memory, Memory2, Binary };
using TemplateMaker = std::function<std::unique_ptr<kiv::ui::DocTemplate>()>;
void RegisterTemplateMaker(TemplateKind kind, TemplateMaker maker);
void UnregisterTemplateMakers();
void UnregisterTemplateMaker(TemplateKind kind);
const TemplateMaker* FindTemplateMaker(TemplateKind kind);

// What the shell asks of a view of the memory-view templates (their view
// implements it): which kind of window it is and what it shows.
struct _MemoryItem;
struct _DisasmItem;
class IDumpView {
  public:
    virtual ~IDumpView() = default;
    virtual int IsDisasmWindow() const = 0;
    virtual int IsDumpWindow() const = 0;
    virtual int IsBinaryFile() const = 0;
    // Shows the file at path as bytes (the view reads it itself).
    virtual void SetBinaryFileInfo(const char* path) = 0;
    virtual void SetDumpInfomation(const _MemoryItem* item) = 0;
    virtual void SetDisasmInfomation(const _DisasmItem* item) = 0;
};

// A debugger pane the frame refreshes (the SFR, memory and disassembly panes
// implement it).
class IDebuggerPane {
  public:
    virtual ~IDebuggerPane() = default;
    // Rebuilds the pane from the descriptors (1) or its options.
    virtual void RefreshWindow(int mode) = 0;
    // Reads the values again.
    virtual void RefreshWindowData() = 0;
};

// A pane class with the two refreshes of a debugger pane, made one the frame
// refreshes with the others.
template <class PaneClass> class DebuggerPane : public PaneClass, public IDebuggerPane {
  public:
    using PaneClass::PaneClass;
    void RefreshWindow(int mode) override { PaneClass::RefreshWindow(mode); }
    void RefreshWindowData() override { PaneClass::RefreshWindowData(); }
};

// What the frame's relays ask of the document side. The default does nothing.
class IShellServices {
  public:
    virtual ~IShellServices() = default;
    // The editor document of path; opens the file when open is true and it is
    // not open. Null when it cannot be resolved.
    virtual kiv::ui::Document* FindEditorDocument(const std::string& path, bool open) { return nullptr; }
    // Shows and activates pane n (0-16) of the pane set.
    virtual void ShowPane(int number, bool show) {}
    // Hands a value record (_ValueInfoItem) to the floating value window.
    virtual void ShowValueWindow(const void* valueInfo) {}
    // Follows the program counter to its source line.
    virtual void ShowPcLine() {}
    // Opens a dropped file by its content.
    virtual void OpenFileByContent(const std::string& path) {}
    // Compiles one file (UM_TRANSLATE_FILE); false when it is not handled here.
    virtual bool CompileFile(const char* path) { return false; }
};
