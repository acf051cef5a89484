#pragma once
// The special-function-register pane: the chosen device's registers with
// their values, as a flat list of the byte registers with their eight bits
// or as a tree of register groups with their registers and bit registers.
// Values are read and written through the main window, which calls the
// driver's Read_SFR and Write_SFR; the main window is the bus handle of the
// window that holds the pane.
#include <QStyledItemDelegate>

#include <string>
#include <vector>

#include "panes/sfr/SfrRules.h"
#include "platform/ui/Commands.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/ui/Pane.h"
#include "platform/ui/TreeList.h"

enum : UINT { IDR_SFR_LIST_MENU = 109, IDR_SFR_TREE_MENU = 110 };

class CDockBarSFR;

// The value column's in-place editors: hexadecimal digits or a 0/1 list.
class CSfrValueDelegate : public QStyledItemDelegate {
  public:
    explicit CSfrValueDelegate(CDockBarSFR* pane);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

  private:
    CDockBarSFR* m_pPane;
};

class CDockBarSFR : public kiv::ui::Pane, public kiv::ui::CommandMap {
    Q_OBJECT
  public:
    CDockBarSFR(int id, const QString& caption, QWidget* parent = nullptr);
    ~CDockBarSFR() override;

    // Creates both lists (1001 flat, 1002 tree) and registers the pane on
    // the bus; shows the list of the display option.
    bool Create();
    HWND GetHwnd() const { return m_Bus.hwnd(); }

    // Rebuilds the lists: 0 toggles list and tree, otherwise the display
    // option decides; then reads the values when the pane is visible.
    void RefreshWindow(int resync);
    // Reads every shown register again (when the pane is visible).
    void RefreshWindowData();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    class QMenu* BuildMenu();

    int DisplayMode() const { return m_nDisplayMode; }
    int SortMode() const { return m_nSortMode; }
    bool IsCollapsed() const { return m_bCollapsed; }
    kiv::ui::TreeList* List(int mode) const { return mode == SFR_MODE_TREE ? m_pTree : m_pList; }
    const std::vector<SfrNode>& Nodes(int mode) const {
        return mode == SFR_MODE_TREE ? m_TreeNodes : m_ListNodes;
    }
    // The node of a list item, or null.
    SfrNode* NodeOf(const QTreeWidgetItem* item);
    SfrNode* SelectedNode();

    // The text the value editor closed with (UM_END_EDIT / UM_END_COMBO read it).
    std::string m_strEditText;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    GLOBALDATA* Global() const;
    HWND MainWindow() const;
    const _SfrTable* Table() const;
    long CallDriver(const char* exportName, _DriverCallBlock& block) const;
    void Rebuild();
    void Layout();
    // Gives the tree's two columns the viewport's width.
    void ShareTreeWidth(int width);
    void FillItems(QTreeWidgetItem* parent, QTreeWidget* list, const std::vector<SfrNode>& nodes, int mode);
    void ShowValues(int mode);
    void Step(SfrStep step);
    void EndEdit(bool combo);
    void SelectMove();
    void AddWatch();
    void SetUpCommands();
    bool HasItems() const;

    kiv::ui::TreeList* m_pList = nullptr;
    kiv::ui::TreeList* m_pTree = nullptr;
    QWidget* m_pBody = nullptr;
    int m_nDisplayMode = -1;
    bool m_bCollapsed = true;
    int m_nSortMode = SFR_SORT_NAME;
    std::vector<SfrNode> m_ListNodes;
    std::vector<SfrNode> m_TreeNodes;
    kiv::ui::MessageWindow m_Bus;
};
