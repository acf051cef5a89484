#pragma once
// The main window's services: the document area, menu bar and toolbars built
// from tables with commands routed through the active view, its document and
// the frame, status bar panes, docking panes and the workspace state kept in
// the registry store.
#include "platform/ui/Commands.h"
#include "platform/ui/DocumentArea.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/Pane.h"

#include <QMainWindow>

#include <map>
#include <string>
#include <vector>

class QLabel;
class QToolBar;

namespace kiv {
class Registry;
}

namespace kiv::ui {

// Where the workspace state lives in the registry store, and its version.
inline constexpr const char* kWorkspaceKey = "Software\\Tarvos\\Kivora\\V3\\Environment";
inline constexpr int kWorkspaceVersion = 1;

struct ToolEntry {
    UINT id;         // 0: a separator
    int image;       // index into the toolbar's image strip
    const char* tip; // GBK
};

struct StatusPaneInfo {
    UINT id;
    int width;        // pixels; 0 stretches
    const char* text; // GBK
};

class MainFrame : public QMainWindow, public CommandMap {
    Q_OBJECT
  public:
    explicit MainFrame(QWidget* parent = nullptr);
    ~MainFrame() override;

    DocumentArea* Area() const { return area_; }
    HWND GetSafeHwnd() const { return window_.hwnd(); }
    // Messages sent to the frame's handle arrive here; the default answers 0.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    void SetMenuTable(const MenuEntry* entries, size_t count);
    // A toolbar of buttons cut from image strip stripId (images of imageWidth).
    QToolBar* AddToolBarTable(const QString& objectName, const QString& caption, int stripId, int imageWidth,
                              const ToolEntry* entries, size_t count);
    // Puts the buttons of entries into bar in place of the ones it has: the
    // buttons made before are forgotten and deleted, the new ones run and
    // update through the command route as AddToolBarTable's do.
    void FillToolBarTable(QToolBar* bar, int stripId, int imageWidth, const ToolEntry* entries, size_t count);
    QAction* ActionFor(UINT id) const; // the first action of a command

    void SetStatusPanes(const StatusPaneInfo* panes, size_t count);
    void SetPaneText(int index, const std::string& gbk);
    QString PaneText(int index) const;

    Pane* AddPane(Pane* pane, Qt::DockWidgetArea area);
    Pane* FindPane(int id) const;

    // Runs command id through the pane that holds the focus (when it takes
    // commands), the active view, its document, the frame and the
    // application's target (when one is set).
    bool ExecuteCommand(UINT id);
    // The frame's pane holding the keyboard focus when it takes commands, else null.
    CommandTarget* FocusedPaneTarget() const;
    // The last command target of the route (not owned; null for none).
    void SetApplicationTarget(CommandTarget* target) { appTarget_ = target; }
    CommandTarget* ApplicationTarget() const { return appTarget_; }
    // Runs the update handlers of every menu and toolbar command (of the
    // toolbar buttons only when toolbarsOnly).
    void UpdateCommandUI(bool toolbarsOnly = false);

    // Saves Qt's window state (docks, toolbars) and geometry under key; false
    // when the store cannot be written.
    bool SaveWorkspace(Registry& registry, const std::string& key = kWorkspaceKey) const;
    // Restores what SaveWorkspace wrote; false (layout untouched) when nothing
    // usable is stored.
    bool LoadWorkspace(const Registry& registry, const std::string& key = kWorkspaceKey);

  private:
    void Connect(QAction* action);

    DocumentArea* area_;
    MessageWindow window_;
    std::vector<QLabel*> statusPanes_;
    std::multimap<UINT, QAction*> actions_;
    std::map<int, Pane*> panes_;
    CommandTarget* appTarget_ = nullptr;
};

} // namespace kiv::ui
