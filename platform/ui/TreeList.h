#pragma once
// A tree list with named columns (some hidden), an optional check column,
// custom cell drawing, a focused node, sorting by header click or by program,
// incremental search on one column and row icons.
#include <QTreeWidget>

#include <functional>

namespace kiv::ui {

class TreeList : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TreeList(QWidget* parent = nullptr);

    // Appends a column; name is the column's own name (e.g. "Column_Name").
    int AddColumn(const QString& name, const QString& caption, int width = 100, bool visible = true);
    int ColumnByName(const QString& name) const; // -1 when unknown
    QString ColumnName(int column) const;
    void SetColumnVisible(int column, bool visible) { setColumnHidden(column, !visible); }

    // Appends a row (under parent, or at the top level) with texts per column.
    QTreeWidgetItem* AddNode(const QStringList& texts, QTreeWidgetItem* parent = nullptr);

    // The column whose cells carry a tick box the user can click (-1: none).
    void SetCheckColumn(int column);
    int checkColumn() const { return checkColumn_; }
    bool IsChecked(const QTreeWidgetItem* node) const;
    void SetChecked(QTreeWidgetItem* node, bool checked);

    QTreeWidgetItem* FocusedNode() const { return currentItem(); }
    void SetFocusedNode(QTreeWidgetItem* node) { setCurrentItem(node); }

    // Sorting: header clicks sort when enabled; Sort sorts by program. Cells
    // holding a value under SortRole sort by it, else by their text.
    static constexpr int SortRole = Qt::UserRole + 100;
    void SetClickSorting(bool enabled) { setSortingEnabled(enabled); }
    void Sort(int column, Qt::SortOrder order = Qt::AscendingOrder) { sortItems(column, order); }

    // Typed characters select the first node (in display order, from the
    // focused one, wrapping) whose text in column starts with what was typed
    // within the search interval, ignoring case. -1 turns the search off.
    void SetSearchColumn(int column) { searchColumn_ = column; }
    int searchColumn() const { return searchColumn_; }
    void keyboardSearch(const QString& search) override;
    // Forgets what was typed, so the next character starts a new search.
    void ClearSearch() { searchText_.clear(); }

    // Custom cell drawing: return true when the painter drew the cell.
    using CellPainter = std::function<bool(QPainter* painter, const QStyleOptionViewItem& option,
                                           QTreeWidgetItem* node, int column)>;
    void SetCellPainter(CellPainter painter) { cellPainter_ = std::move(painter); }
    const CellPainter& cellPainter() const { return cellPainter_; }

  signals:
    void focusedNodeChanged(QTreeWidgetItem* node, QTreeWidgetItem* previous);
    void nodeChecked(QTreeWidgetItem* node, bool checked);

  private:
    QStringList names_;
    int checkColumn_ = -1;
    int searchColumn_ = 0;
    CellPainter cellPainter_;
    bool settingCheck_ = false;
    QString searchText_;
    qint64 lastSearch_ = 0;
};

} // namespace kiv::ui
