/*
 * Ties each docking pane to the one view inside it and picks the host class for a pane number. The
 * base class reaches the view only through BaseView, which CDockBarOf answers, so creation, handle
 * lookup and the popup menu are written once. CreateDockBar only constructs a host; Create must
 * follow before the pane shows its view.
 */
#include "panes/DockBar.h"

#include <QContextMenuEvent>
#include <QEvent>

#include "panes/WorkspaceDockBars.h"
#include "shared/HostHelpers.h"

CDockBarBase::CDockBarBase(int id, const QString& caption, QWidget* parent)
    : kiv::ui::Pane(id, caption, parent) {}

bool CDockBarBase::Create() {
    CDockBarView* view = BaseView();
    if (!view || !view->Create(this)) return false;
    SetView(view->Widget());
    // Undoes the hide() in CDockBarOf's constructor, which kept the view out of sight until it was
    // created.
    view->Widget()->show();
    return true;
}

HWND CDockBarBase::GetViewHwnd() const {
    const CDockBarView* view = BaseView();
    return view ? view->GetHwnd() : 0;
}

void CDockBarBase::contextMenuEvent(QContextMenuEvent* event) {
    // A view with a zero handle gets no menu. The event is accepted even then, so it does not
    // travel on to the parent widget.
    if (CDockBarView* view = BaseView(); view && view->GetHwnd()) view->ShowMenu(event->globalPos());
    event->accept();
}

CDockBarWatch::CDockBarWatch(int id, const QString& caption, QWidget* parent)
    : CDockBarOf(id, caption, parent) {
    m_pView->installEventFilter(this);
}

void CDockBarWatch::SetWatchNumb(int number) {
    m_nWatchNumb = number;
    m_pView->SetLocalMode(number == -1);
}

bool CDockBarWatch::eventFilter(QObject* watched, QEvent* event) {
    // The local-variable pane (-1) leaves nActiveWatch as it was. The event is only observed here
    // and still goes to the base filter.
    if (watched == m_pView && event->type() == QEvent::FocusIn && m_nWatchNumb != -1) {
        GLOBALDATA* g = CustomGetGlobalData();
        if (g && g->pPaneTable) g->pPaneTable->nActiveWatch = m_nWatchNumb;
    }
    return CDockBarOf::eventFilter(watched, event);
}

std::unique_ptr<CDockBarBase> CreateDockBar(int paneNumber, int tableId, const QString& caption,
                                            QWidget* parent) {
    switch (paneNumber) {
    case DOCKBAR_BREAKPOINT:
        return std::make_unique<CDockBarBrkpnt>(tableId, caption, parent);
    case DOCKBAR_BOOKMARK:
        return std::make_unique<CDockBarBookMark>(tableId, caption, parent);
    case DOCKBAR_WORKSPACE1:
        return std::make_unique<CDockBarWorkspace1>(tableId, caption, parent);
    case DOCKBAR_WORKSPACE2:
        return std::make_unique<CDockBarWorkspace2>(tableId, caption, parent);
    case DOCKBAR_FUNCLIST:
        return std::make_unique<CDockBarFuncList>(tableId, caption, parent);
    case DOCKBAR_SEARCH:
        return std::make_unique<CDockBarSearch>(tableId, caption, parent);
    case DOCKBAR_BUILD:
        return std::make_unique<CDockBarMessage>(tableId, caption, parent);
    case DOCKBAR_WATCH1:
    case DOCKBAR_WATCH2:
    case DOCKBAR_WATCH3:
    case DOCKBAR_WATCH4:
    case DOCKBAR_LOCAL_VARIABLES: {
        auto pane = std::make_unique<CDockBarWatch>(tableId, caption, parent);
        // Gives DOCKBAR_WATCH1 number 0 and DOCKBAR_WATCH4 number 3, which needs the four
        // constants to stay consecutive.
        pane->SetWatchNumb(paneNumber == DOCKBAR_LOCAL_VARIABLES ? -1 : paneNumber - DOCKBAR_WATCH1);
        return pane;
    }
    case DOCKBAR_DEBUG_MESSAGE:
        return std::make_unique<CDockBarDebugMessage>(tableId, caption, parent);
    default:
        return nullptr;
    }
}
