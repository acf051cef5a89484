#pragma once
// The common part of the bookmark, breakpoint and function-list trees: a flat
// tree with the images of strip 599, a popup menu whose commands come back to
// the tree, Esc and F5 for the main window, and a handle on the message bus.
#include <QIcon>
#include <QList>

#include <string>
#include <QPixmap>
#include <QTreeWidget>

#include "panes/DockBarView.h"
#include "platform/ui/Commands.h"
#include "platform/ui/WidgetWindow.h"

class CListTreeBase : public QTreeWidget, public CDockBarView, public kiv::ui::CommandMap {
    Q_OBJECT
  public:
    explicit CListTreeBase(QWidget* parent = nullptr);

    BOOL Create(QWidget* parent) override;
    QWidget* Widget() override { return this; }
    HWND GetHwnd() const override { return m_Bus.hwnd(); }
    void ShowMenu(const QPoint& screen) override;

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // Selects the item at pos (viewport coordinates), or clears the selection
    // when nothing is there; the item or null.
    QTreeWidgetItem* RclickSelected(const QPoint& pos);
    QTreeWidgetItem* SelectedItem() const;
    // Appends a root item.
    QTreeWidgetItem* TreeInsertItem(const QString& text, int image, quint32 data);
    static quint32 ItemData(const QTreeWidgetItem* item);
    static void SetItemData(QTreeWidgetItem* item, quint32 data);
    int ItemImage(const QTreeWidgetItem* item) const;
    // The line's text as GBK bytes; setting it converts only a changed text.
    static QByteArray ItemGbk(const QTreeWidgetItem* item);
    bool SetItemGbkText(QTreeWidgetItem* item, const std::string& gbk);
    void SetItemImage(QTreeWidgetItem* item, int image);
    bool InMenuLoop() const { return m_bMenuLoop; }
    // The popup menu of ShowMenu, updated for the current state and not shown
    // (tests read its items); the caller owns it.
    class QMenu* BuildMenu();

  protected:
    virtual UINT MenuResource() const = 0;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Drawing off while a rebuild reuses the items; at its end the column is
    // widened for the rows whose text changed (measuring every row of a long
    // list for one changed entry is what makes a refresh slow). The column
    // never narrows during a session of rebuilds.
    void BeginRebuild();
    void EndRebuild();

    bool m_bMenuLoop = false;
    QList<QPixmap> m_Images;
    QList<QIcon> m_Icons;
    QList<QTreeWidgetItem*> m_Changed;
    kiv::ui::MessageWindow m_Bus;
};
