#pragma once
// Where the windows of other modules plug into the main frame: a factory per
// docking pane number, the document templates, and what the frame asks of
// the memory views and the debugger panes it refreshes.
#include <functional>
#include <memory>

#include "abi/WinTypes.h"

class QWidget;

namespace kiv::ui {
class DocTemplate;
class Pane;
} // namespace kiv::ui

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
