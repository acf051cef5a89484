/*
 * Connects a tree to the message bus and runs its popup: a right press picks the item under the
 * pointer, and the context-menu event then shows whatever BuildMenu returns for it.
 */
#include "project/tree/WorkSpaceTreeBase.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include <memory>

#include "platform/ui/MenuTable.h"

bool CWorkSpaceTreeBase::RegisterWindow(QWidget* parent) {
    if (parent && parentWidget() != parent) setParent(parent);
    m_Bus.Register([this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }, this);
    return m_Bus.hwnd() != 0;
}

QMenu* CWorkSpaceTreeBase::PopupMenu(UINT menu) {
    QMenu* popup = kiv::ui::BuildPopupMenu(menu, 0, this, this);
    if (popup) popup->setProperty("resource", menu);
    return popup;
}

void CWorkSpaceTreeBase::ShowMenu(const QPoint& screen) {
    // The popup is owned here and deleted on return, after exec has ended.
    std::unique_ptr<QMenu> popup(BuildMenu());
    if (!popup) return;
    // Set for as long as exec runs, so the derived key handler can leave its shortcuts alone.
    m_bMenuLoop = 1;
    kiv::ui::UpdateMenu(popup.get(), this);
    // The popup itself runs the chosen command on this tree.
    popup->exec(screen);
    m_bMenuLoop = 0;
}

void CWorkSpaceTreeBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        setFocus();
        RclickSelected(event->position().toPoint());
        event->accept();
        return;
    }
    CKivTreeCtrl::mousePressEvent(event);
}

void CWorkSpaceTreeBase::contextMenuEvent(QContextMenuEvent* event) {
    ShowMenu(event->globalPos());
    event->accept();
}
