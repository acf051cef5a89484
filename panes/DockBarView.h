#pragma once
// What a pane host needs of the one view it holds: its creation inside the
// pane, its widget, its handle on the message bus and its popup menu.
#include <QPoint>

#include "platform/core/WindowTypes.h"

class QWidget;

class CDockBarView {
  public:
    virtual ~CDockBarView() = default;
    // Creates the view's window inside parent and registers it on the bus;
    // false when it cannot (the pane then fails too).
    virtual BOOL Create(QWidget* parent) = 0;
    virtual QWidget* Widget() = 0;
    // The view's handle on the message bus; 0 before Create.
    virtual HWND GetHwnd() const = 0;
    // Shows the view's popup menu at a screen point.
    virtual void ShowMenu(const QPoint& screen) = 0;
};
