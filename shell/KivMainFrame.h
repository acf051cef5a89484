#pragma once
// The program's main window: menu bar, eight toolbars, the seven-pane status
// bar, the docking panes the modules registered, the four timers, and the hub
// of the window messages the modules send to hMainWnd.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/MainFrame.h"
#include "shell/IShellFrame.h"
#include "shell/ShellHooks.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolBar;
class CCheckFileThread;
class CPluginHost;
class CStatusScratchpad;
class CValueScratchpad;

namespace kiv {
class Registry;
}

class CMainFrame : public kiv::ui::MainFrame, public IShellFrame {
    Q_OBJECT
  public:
    static constexpr int kPaneCount = DOCKBAR_COUNT;
    // Panes 11-15: the four watch panes and the local-variable pane.
    static constexpr int kFirstWatchPane = DOCKBAR_WATCH1;

    CMainFrame(CPluginHost& host, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds the menus, toolbars, status bar and the registered panes; false
    // when a part could not be made.
    bool Create();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND GetSafeHwnd() const override { return kiv::ui::MainFrame::GetSafeHwnd(); }

    // ---- hooks
    void SetWorkSpaceTree(IWorkSpaceTree2* tree) { tree_ = tree; }
    IWorkSpaceTree2* WorkSpaceTree() const override { return tree_; }
    void SetServices(IShellServices* services) { services_ = services; }
    void SetFileCheckThread(CCheckFileThread* thread) { fileCheck_ = thread; }
    // Saves the project's pane layout after a successful project save at close.
    void SetLayoutSaver(std::function<bool()> saver) { layoutSaver_ = std::move(saver); }
    // One auto trace or step (timer 3); true while auto trace or step still runs.
    void SetAutoStepHandler(std::function<bool()> handler) { autoStep_ = std::move(handler); }
    // Stops auto trace and step (any key does).
    void SetAutoStepStopper(std::function<void()> stopper) { autoStop_ = std::move(stopper); }
    // Lets the shortcut table translate a key with its modifiers (-1: the
    // keyboard's state now); true when it did.
    void SetShortcutTranslator(std::function<bool(int key, int modifiers)> translator) {
        shortcuts_ = std::move(translator);
    }
    // Whether a key a control forwards (UM_FORWARD_KEY) was handled already.
    void SetForwardedKeyCheck(std::function<bool(int key)> check) { forwardedHandled_ = std::move(check); }
    // Runs after every state poll.
    void SetPollListener(std::function<void()> listener) { pollListener_ = std::move(listener); }
    kiv::ui::Pane* PaneAt(int number) const;
    // Shows (and activates) or hides pane n; the services hear of it.
    void ShowPane(int number, bool show);
    bool HasPane(int number) const override { return PaneAt(number) != nullptr; }
    bool IsPaneVisible(int number) const override;
    void SetPaneVisible(int number, bool show) override;
    // The floating value and emulator status windows (made by Create).
    CValueScratchpad* ValueWindow() const { return valueWindow_; }
    CStatusScratchpad* StatusWindow() const { return statusWindow_; }

    // ---- session
    // Loads the driver, first poll, timer 0, descriptors to the panes, breakpoint library.
    void StartDebugSession();
    // Kill timer 0, end the session, take the new driver, start again.
    void ChangeDriver();
    void PollDriverState();
    void RefreshAllWindows(int mode);
    // Reads again what a shown debugger pane displays (registers, SFR,
    // memory, disassembly, the watch and local-variable panes), as the
    // refresh of all windows does for it; nothing for a hidden pane or one
    // that shows no target data.
    void RefreshPane(int number) override;
    int DriverManagerState() const { return driverManager_; }
    void SetDriverManagerState(int state) override { driverManager_ = state; }

    // ---- timers: the work of one tick; tests call it instead of waiting.
    void OnTimer(int id);
    void SetTimer(int id, int milliseconds) override;
    void KillTimer(int id) override;
    bool IsTimerActive(int id) const override;

    // ---- status bar
    void UpdateStatusDisplay();
    void LayoutStatusBar();
    void StartBusyAnimation(int kind);
    void StopBusyAnimation();
    void AdvanceBusyFrame();
    void ShowCaretStatus();
    // Sets a pane's text when it differs, ignoring ASCII case.
    void SetStatusPaneText(int pane, std::string_view gbk);
    std::string StatusPaneText(int pane) const;
    int StatusPaneWidth(int pane) const;
    int StatusIcon(int pane) const { return pane == 0 ? shownIcon0_ : pane == 1 ? shownIcon1_ : -1; }
    // Repaints the status display made (for the idle-cost check).
    long StatusWrites() const { return statusWrites_; }
    QLabel* StatusPaneLabel(int pane) const;

    // ---- toolbars and find box
    QToolBar* ToolBarById(int id) const;
    void ToggleToolBar(int id);
    void ReloadFindCombo();
    void SelectFindComboText(const std::string& gbk);
    QComboBox* FindCombo() const { return findCombo_; }
    void OpenToolbarCustomize() override;
    void UpdateToolbars() override { UpdateCommandUI(true); }
    void ResetToolBar(int id);

    // ---- start-up picture
    void ShowStartPicture();
    void CloseStartPicture();
    bool IsStartPictureVisible() const;

    // ---- document templates the relays reach
    void SetTemplate(TemplateKind kind, kiv::ui::DocTemplate* t) { templates_[size_t(kind)] = t; }
    kiv::ui::DocTemplate* Template(TemplateKind kind) const { return templates_[size_t(kind)]; }
    void ApplySheetModel() override;
    // ---- the documents the router and the run control ask about
    bool IsSourceEditorActive() const override;
    bool IsActiveDocumentModified() const override;
    bool HasEditorDocuments(bool modifiedOnly) const override;
    void SendToEditorViews(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The registered number of the activation message.
    void SetActivateMessage(UINT message) { activateMessage_ = message; }

    // ---- find in project and in files: the find box's text, or the word at
    // the active view's caret when the box is empty.
    static constexpr std::size_t kSearchBufferSize = 3072;
    std::string SearchText();
    // ---- dropped files: the first one is opened by its content.
    static constexpr std::size_t kMaxDroppedPath = 260;
    void HandleDroppedFiles(const std::vector<std::string>& paths);

    // ---- keys
    // Esc sets the stop request; the key is translated; auto trace and step
    // stop. True when the key was translated and is consumed.
    bool PreprocessKey(int key, int modifiers = -1);
    void ActivateInstance();

    // ---- closing
    // The close sequence; false when the window must stay.
    bool CanClose();
    bool IsClosing() const { return closing_; }

    // The dynamic View and File menu entries for a popup (tests call it).
    void BuildDynamicEntries(QMenu* popup);

  signals:
    void frameClosed();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void CreateToolBars();
    void CreateStatusBar();
    void CreateDockingPanes();
    void RegisterCommands();
    void PublishViewHandles();
    void SendToDisasmViews(UINT message, WPARAM wParam, LPARAM lParam);
    bool RunInFocusedPane(UINT id);
    void RelayToDocument(UINT message, const char* path, WPARAM wParam, LPARAM lParam, bool open);
    void SendToPaneViews(UINT message);
    void RefreshRegisterPane(bool layout);
    void ShowRunTimes();
    void RebuildFindBox(QToolBar* bar);
    void RebuildTimeBar(QToolBar* bar);
    void RebuildPcBar(QToolBar* bar);

    CPluginHost& host_;
    IWorkSpaceTree2* tree_ = nullptr;
    IShellServices* services_ = nullptr;
    IShellServices noServices_;
    CCheckFileThread* fileCheck_ = nullptr;
    std::function<bool()> layoutSaver_;
    std::function<bool()> autoStep_;
    std::function<void()> autoStop_;
    std::function<bool(int, int)> shortcuts_;
    std::function<bool(int)> forwardedHandled_;
    std::function<void()> pollListener_;

    std::array<QTimer*, 4> timers_{};
    std::array<int, 4> periods_{10, 1000, 300, 100};
    std::array<kiv::ui::Pane*, kPaneCount> panes_{};

    struct StatusPane {
        QWidget* box = nullptr;
        QLabel* icon = nullptr;
        QLabel* text = nullptr;
    };
    std::array<StatusPane, 7> status_{};
    // What a status pane or toolbar box shows, kept here so that the poll
    // compares without asking the widget.
    struct ShownText {
        bool valid = false;
        std::string gbk;
        // True, and remembered, when text differs (ignoring ASCII case) from what is shown.
        bool Take(std::string_view text);
    };
    void SetBoxText(QLineEdit* box, ShownText& shown, std::string_view gbk);
    std::array<ShownText, 7> statusShown_{};
    ShownText pcShown_, totalShown_, lastShown_;
    int shownIcon0_ = -1;
    int shownIcon1_ = -1;
    int lastRunState_ = -1;
    int lastTargetState_ = -1;
    int busyKind_ = -1;
    int busyFrame_ = 0;
    std::string layoutLink_;
    std::string layoutTarget_;
    long statusWrites_ = 0;
    bool overwriteShown_ = false;
    // Whether a document window was open at the last caret-status update.
    bool hadDocuments_ = false;

    QComboBox* findCombo_ = nullptr;
    QLineEdit* pcBox_ = nullptr;
    QLineEdit* totalTimeBox_ = nullptr;
    QLineEdit* lastTimeBox_ = nullptr;
    QDialog* customize_ = nullptr;
    QDialog* startPicture_ = nullptr;
    CValueScratchpad* valueWindow_ = nullptr;
    CStatusScratchpad* statusWindow_ = nullptr;

    std::array<kiv::ui::DocTemplate*, 5> templates_{};
    UINT activateMessage_ = 0;
    int driverManager_ = 0;
    bool closing_ = false;
    bool painted_ = false;
    bool closeAccepted_ = false;
};
