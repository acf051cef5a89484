#pragma once
// The pane hosts: each docking pane holds exactly one view that fills it
// inside a thin frame. The shell constructs a host with its table id and
// caption, calls Create (false: the pane fails) and publishes GetViewHwnd in
// _PaneTable. CreateDockBar makes the host of a pane number.
#include <memory>

#include "panes/DockBarView.h"
#include "panes/FuncListTreeCtrl.h"
#include "panes/MarkListTreeCtrl.h"
#include "panes/MessageRichView.h"
#include "panes/WatchGridCtrl.h"
#include "platform/ui/FrameHooks.h"
#include "platform/ui/Pane.h"

class CDockBarBase : public kiv::ui::Pane {
    Q_OBJECT
  public:
    CDockBarBase(int id, const QString& caption, QWidget* parent = nullptr);

    // Creates the view inside the pane; false when the view cannot be made.
    bool Create();
    // The view's handle on the message bus; 0 before Create.
    HWND GetViewHwnd() const;

  protected:
    virtual CDockBarView* BaseView() const = 0;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// A host of one view of class TView (constructed with the pane as parent).
template <class TView> class CDockBarOf : public CDockBarBase {
  public:
    CDockBarOf(int id, const QString& caption, QWidget* parent = nullptr)
        : CDockBarBase(id, caption, parent), m_pView(new TView(this)) {
        m_pView->hide();
    }
    TView* GetView() const { return m_pView; }

  protected:
    CDockBarView* BaseView() const override { return m_pView; }
    TView* m_pView; // owned by the pane
};

class CDockBarBookMark : public CDockBarOf<CBookMarkListTreeCtrl> {
  public:
    using CDockBarOf::CDockBarOf;
};
class CDockBarBrkpnt : public CDockBarOf<CBreakPointListTreeCtrl> {
  public:
    using CDockBarOf::CDockBarOf;
};
class CDockBarFuncList : public CDockBarOf<CFuncListTreeCtrl> {
  public:
    using CDockBarOf::CDockBarOf;
};

// The three message panes differ in the view's mode only.
template <int Mode> class CDockBarMessageOf : public CDockBarOf<CMessageRichView> {
  public:
    CDockBarMessageOf(int id, const QString& caption, QWidget* parent = nullptr)
        : CDockBarOf(id, caption, parent) {
        m_pView->SetMode(Mode);
    }
};
class CDockBarMessage : public CDockBarMessageOf<CMessageRichView::kBuild> {
  public:
    using CDockBarMessageOf::CDockBarMessageOf;
};
class CDockBarSearch : public CDockBarMessageOf<CMessageRichView::kSearch> {
  public:
    using CDockBarMessageOf::CDockBarMessageOf;
};
class CDockBarDebugMessage : public CDockBarMessageOf<CMessageRichView::kDebug> {
  public:
    using CDockBarMessageOf::CDockBarMessageOf;
};

// A watch pane: numbers 0-3 are the four watch panes, -1 the local-variable
// pane. Focusing a numbered pane makes it the one that receives expressions
// added from elsewhere (nActiveWatch).
class CDockBarWatch : public CDockBarOf<CWatchGridCtrl> {
  public:
    CDockBarWatch(int id, const QString& caption, QWidget* parent = nullptr);
    void SetWatchNumb(int number);
    int GetWatchNumb() const { return m_nWatchNumb; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int m_nWatchNumb = 0;
};

// A new host for pane number (not yet created); null for a number this
// library does not provide.
std::unique_ptr<CDockBarBase> CreateDockBar(int paneNumber, int tableId, const QString& caption,
                                            QWidget* parent = nullptr);
