#pragma once
// What the shell's window-free logic (the command router and the run
// control) asks of the main window. CMainFrame implements it. Pane numbers
// are the DOCKBAR_* numbers; a number without a pane (or outside 0-16) is
// answered as a hidden pane and changes nothing.
#include "abi/WinTypes.h"

class IWorkSpaceTree2;

class IShellFrame {
  public:
    // Timers of the frame.
    enum Timer { kPollTimer = 0, kFileCheckTimer = 1, kBusyTimer = 2, kAutoStepTimer = 3 };

    virtual ~IShellFrame() = default;

    virtual HWND GetSafeHwnd() const = 0;
    // Null while no project file tree is attached.
    virtual IWorkSpaceTree2* WorkSpaceTree() const = 0;

    // Timers 0-3; other ids are ignored (and never active). Setting a running
    // timer restarts it with the new period.
    virtual void SetTimer(int id, int milliseconds) = 0;
    virtual void KillTimer(int id) = 0;
    virtual bool IsTimerActive(int id) const = 0;

    // ---- documents
    // Whether the active view belongs to a document of the editor template.
    virtual bool IsSourceEditorActive() const = 0;
    virtual bool IsActiveDocumentModified() const = 0;
    // Whether an editor document is open (a modified one, with modifiedOnly).
    virtual bool HasEditorDocuments(bool modifiedOnly) const = 0;
    // Sends message to every view of every editor document. A view may
    // answer by closing a document: the documents open at the call are
    // walked.
    virtual void SendToEditorViews(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // ---- docking panes
    virtual bool HasPane(int number) const = 0;
    virtual bool IsPaneVisible(int number) const = 0;
    // Shows and activates, or hides, the pane and nothing else (the project's
    // layout is not written).
    virtual void SetPaneVisible(int number, bool show) = 0;
    // Reads again what a shown debugger pane displays.
    virtual void RefreshPane(int number) = 0;

    // ---- the frame's own windows and modes
    virtual void SetDriverManagerState(int state) = 0;
    virtual void OpenToolbarCustomize() = 0;
    // MDI tabs on or off by the workbook option.
    virtual void ApplySheetModel() = 0;
    // The toolbars ask their update handlers again.
    virtual void UpdateToolbars() = 0;
};
