#pragma once
// A tree of rows shown in columns: an expand box and tree lines in the first
// column, text or icon cells in the others, and in-place editing of a cell by
// an edit box or a drop-down list. The rows live in a CGridNodeItem tree that
// a model hands to a QTreeView; a delegate draws the cells. What a row means
// and how rows are filled, moved, inserted and deleted is left to virtual
// operations of a derived grid; the bare grid does nothing with them.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "abi/MessageRecords.h"
#include "panes/GridRows.h"
#include "panes/DockBarView.h"
#include "platform/ui/Commands.h"
#include "platform/ui/WidgetWindow.h"

// The watch grid's popup menu and its commands; the grid itself sends
// ID_WATCH_MEMORY on Ctrl+M.
enum : UINT {
    IDR_WATCH_MENU = 20009,
    ID_WATCH_DELETE = 32982,
    ID_WATCH_CLEAR = 32983,
    ID_WATCH_FORMAT_BINARY = 32990,
    ID_WATCH_FORMAT_DECIMAL = 32991,
    ID_WATCH_FORMAT_HEX = 32992,
    ID_WATCH_EDIT = 32993,
    ID_WATCH_MEMORY = 32994,
    ID_WATCH_MOVE_DOWN = 32995,
    ID_WATCH_MOVE_UP = 32996,
};

class CGridCtrl;

// The rows as Qt's model: one index per row and column, the node as its
// internal pointer. The grid resets it around every change of the tree.
class CGridModel : public QAbstractItemModel {
  public:
    explicit CGridModel(CGridCtrl* grid);
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QModelIndex IndexOf(const CGridNodeItem* node, int column = 0) const;
    void Reset(bool begin);

  private:
    CGridCtrl* m_pGrid;
};

// Draws one cell of a row as the grid's look asks.
class CGridDelegate : public QStyledItemDelegate {
  public:
    explicit CGridDelegate(CGridCtrl* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    CGridCtrl* m_pGrid;
};

// The in-place edit box: Enter commits, Esc cancels, a lost focus commits.
class CGridEdit : public QLineEdit {
  public:
    explicit CGridEdit(CGridCtrl* grid);
    void Open(const QString& text, bool selectAll, bool changed);
    bool m_bCommit = false;
    bool m_bChanged = false; // the text changed since it opened
    bool m_bQuiet = false;   // set while the grid hides it

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    CGridCtrl* m_pGrid;
};

// The in-place drop-down list of the display formats.
class CGridCombo : public QComboBox {
  public:
    explicit CGridCombo(CGridCtrl* grid);
    bool m_bCommit = false;
    bool m_bQuiet = false;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    CGridCtrl* m_pGrid;
};

class CGridCtrl : public QTreeView, public CDockBarView, public kiv::ui::CommandMap {
    Q_OBJECT
  public:
    explicit CGridCtrl(QWidget* parent = nullptr);
    ~CGridCtrl() override;

    BOOL Create(QWidget* parent) override;
    QWidget* Widget() override { return this; }
    HWND GetHwnd() const override { return m_Bus.hwnd(); }
    void ShowMenu(const QPoint&) override {}

    // Messages to the grid's window; the base closes in-place editors (1441).
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Columns: heading (GBK) and width.
    void InsertColumn(int column, const std::string& heading, int width);
    int ColumnCount() const { return static_cast<int>(m_Headings.size()); }
    const std::string& Heading(int column) const { return m_Headings[static_cast<std::size_t>(column)]; }
    void EnableGridLines(bool on) { m_bGridLines = on; }

    // Rows.
    CGridNodeItems& Rows() { return m_Rows; }
    CGridNodeItems& SiblingsOf(const CGridNodeItem* node);
    // The row at a visible index (top to bottom), null when none.
    CGridNodeItem* FindRow(int visibleIndex) const;
    int VisibleIndexOf(const CGridNodeItem* node) const;
    // Rows shown: 1 per row plus, for an expanded row, its shown children.
    static int CountVisible(const CGridNodeItems& rows);
    static int VisibleDescendants(const CGridNodeItem* node);
    int GetItemCount() const { return CountVisible(m_Rows); }
    CGridNodeItem* GetSelectedRow() const;
    int GetSelectedIndex() const;
    void SelectRow(const CGridNodeItem* node);
    void SelectIndex(int visibleIndex);
    // The top-level row holding a visible index, and its position among the
    // top-level rows (-1 / null when none).
    int TopLevelPosition(int visibleIndex) const;
    void DeleteAllRows();

    // Expanding: Toggle on the box; Expand asks for the children the first time.
    void Toggle(CGridNodeItem* node);
    void Expand(CGridNodeItem* node);
    void Collapse(CGridNodeItem* node);

    int CurrentColumn() const { return m_nCurColumn; }
    void SetCurrentColumn(int column);

    // Editing.
    void BeginEdit();
    // Closes an open editor as Enter, a scroll or a click does.
    void EndEdit();
    std::string GetEditText() const;
    int GetComboSel() const;
    bool IsEditing() const;
    CGridEdit* EditBox() const { return m_pEdit; }
    CGridCombo* ComboBox() const { return m_pCombo; }
    // UM_CLOSE_IN_PLACE_EDITOR: 1 the edit box, 0 the list.
    void CloseInPlaceEditor(int fromEdit);
    // The editors' own closing (their focus went back to the grid).
    void CloseEdit();
    void CloseCombo();

    // Freezes the view around a change of the rows; the outermost end
    // refreshes the model, the expansion and the selection.
    void BeginChange();
    void EndChange();
    void Repaint();

    bool m_bMenuLoop = false;
    bool m_bCtrlDown = false;

    // The look of one cell (the delegate calls it).
    void DrawCell(QPainter& painter, const QRect& rect, const CGridNodeItem& node, int column) const;
    int RowHeight() const;
    // Where the expand box of node lies in a row starting at rowLeft, and the
    // first column's text start.
    QRect ExpandBoxRect(const CGridNodeItem& node, const QRect& row) const;
    int TextStart(const CGridNodeItem& node, int rowLeft) const;
    QRect CellRect(const CGridNodeItem* node, int column) const;

  protected:
    virtual void MoveRowUp() {}
    virtual void MoveRowDown() {}
    virtual void DeleteRow() {}
    virtual void InsertRow() {}
    virtual void RefreshRow(CGridNodeItem*, const _WatchItem&) {}
    virtual void ShowRow(CGridNodeItem*, bool /*refresh*/) {}
    // The prompt text of a name edit that opens empty.
    virtual std::string PromptText() const { return {}; }
    // Rows that are neither added, deleted nor moved (the watch grid's local-variable mode).
    virtual bool FixedRows() const { return false; }

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    CGridNodeItem* NodeOf(const QModelIndex& index) const;
    void SendSelectMove();
    void TypeCharacter(const QString& text, bool paste);

    CGridNodeItems m_Rows;
    std::vector<std::string> m_Headings;
    CGridModel* m_pModel;
    CGridDelegate* m_pDelegate;
    CGridEdit* m_pEdit;
    CGridCombo* m_pCombo;
    bool m_bGridLines = false;
    int m_nCurColumn = 0;
    int m_nChangeDepth = 0;
    const CGridNodeItem* m_pKeepSelected = nullptr;
    QPoint m_PressPos{-1, -1}; // where the left button went down on a row
    kiv::ui::MessageWindow m_Bus;
};
