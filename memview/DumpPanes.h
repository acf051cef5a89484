#pragma once
// The two docking panes that host the memory control: the disassembly pane
// (program memory as disassembly) and the memory pane (one memory space at a
// time, with the selection bar for address, area and format above it).
#include "memview/CustomDumpCtrl.h"
#include "memview/DumpDialogs.h"
#include "platform/ui/Commands.h"
#include "platform/ui/FrameHooks.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/Pane.h"

#include <QString>

namespace kiv::memview {

// Runs a command of the memory windows on ctrl: the ones every container
// binds the same way. False for an id it does not know.
bool RunDumpCommand(CCustomDumpCtrl* ctrl, UINT id);
// The check marks of the width, advance and source-display items; false for
// any other id.
bool UpdateDumpCommand(const CCustomDumpCtrl* ctrl, kiv::ui::CmdUI& ui);
// Binds ids to RunDumpCommand and UpdateDumpCommand on ctrl.
void BindDumpCommands(kiv::ui::CommandMap& map, CCustomDumpCtrl* ctrl, std::initializer_list<UINT> ids);

// The GBK names of all memory spaces the driver published.
std::vector<std::string> MemorySpaceNames(const GLOBALDATA& global);
// The first space whose name equals name ignoring case; null when none.
const _MemoryItem* FindMemorySpace(const GLOBALDATA& global, const std::string& name);

// What both panes share: the control inside a view widget that fills the
// pane, the view's handle on the message bus, keys and the context menu.
class CDumpPaneBase : public kiv::ui::Pane, public kiv::ui::CommandMap, public IDebuggerPane {
  public:
    CCustomDumpCtrl* Control() const { return ctrl_; }
    // The view window's handle: the control's notifications and the frame's
    // redraw and option messages arrive here.
    HWND GetViewHwnd() const { return window_.hwnd(); }
    // Copies the parameter-block table into global; false without one.
    bool GetGlobalData(GLOBALDATA* global);
    // The control's Refresh(true).
    void RefreshWindow() { ctrl_->Refresh(true); }
    // Mode 1 first takes the first descriptor the driver published (the
    // pane's set-up when a driver session starts); every mode then refreshes.
    void RefreshWindow(int mode) override;
    void RefreshWindowData() override { RefreshWindow(); }
    // Shows the pane's menu at a screen point when it lies in the control.
    void ShowContextMenu(const QPoint& global);

  protected:
    CDumpPaneBase(int id, const QString& caption, UINT menu, QWidget* parent, MainWindowSender sender);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void TakeFirstDescriptor(const GLOBALDATA& global) = 0;
    QWidget* ViewWidget() const { return view_; }

  private:
    UINT menu_;
    QWidget* view_;
    CCustomDumpCtrl* ctrl_;
    kiv::ui::MessageWindow window_;
};

class CDockBarDisasm : public CDumpPaneBase {
  public:
    CDockBarDisasm(int id, const QString& caption, QWidget* parent = nullptr,
                   MainWindowSender sender = DefaultMainWindowSender());
    ~CDockBarDisasm() override;
    // The control shows the descriptor's memory without source lines.
    void SetDisasmInfo(const _DisasmItem* item);

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void TakeFirstDescriptor(const GLOBALDATA& global) override;
};

class CDockBarDump : public CDumpPaneBase {
  public:
    CDockBarDump(int id, const QString& caption, QWidget* parent = nullptr,
                 MainWindowSender sender = DefaultMainWindowSender());
    ~CDockBarDump() override;
    void SetDumpInfo(const _MemoryItem* item);
    // Shows the space chosen in the area list; false when no space has that name.
    bool PressComboRange();
    LRESULT OnMsgSelChange(WPARAM code, LPARAM value);
    LRESULT OnMsgDumpVar(WPARAM text, LPARAM);
    CDumpMainFrameDlg* SelectionBar() const { return bar_; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void TakeFirstDescriptor(const GLOBALDATA& global) override;

  private:
    CDumpMainFrameDlg* bar_;
    _MemoryItem memory_{};
};

// Pane 7 (memory) or 8 (disassembly) with frame as parent; null parts for
// any other number.
PaneParts CreateDumpPane(int number, const QString& caption, QWidget* frame);

} // namespace kiv::memview
