#pragma once
// What the two workspace trees share: their window on the message bus, the
// commands their menus and keys run, and the popup for the selection that the
// right button opens.
#include <QPoint>

#include "platform/ui/Commands.h"
#include "platform/ui/WidgetWindow.h"
#include "project/tree/KivTreeCtrl.h"

class QMenu;

class CWorkSpaceTreeBase : public CKivTreeCtrl, public kiv::ui::CommandMap {
    Q_OBJECT
  public:
    explicit CWorkSpaceTreeBase(QWidget* parent = nullptr) : CKivTreeCtrl(parent) {}

    HWND GetHwnd() const { return m_Bus.hwnd(); }
    HWND OwnHwnd() const override { return m_Bus.hwnd(); }
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The popup of ShowMenu for the selection, not shown; null for none.
    virtual QMenu* BuildMenu() = 0;
    // Shows BuildMenu's popup at screen; the chosen command runs once.
    void ShowMenu(const QPoint& screen);

  protected:
    // Moves the tree under parent (when given) and registers its window;
    // false when the bus gives no handle.
    bool RegisterWindow(QWidget* parent);
    // The popup of menu resource menu, its number kept as "resource".
    QMenu* PopupMenu(UINT menu);

    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    int m_bMenuLoop = 0;
    kiv::ui::MessageWindow m_Bus;
};
