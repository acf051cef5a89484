/*
 * Extends a tree widget with named columns, check boxes, value-based sorting, custom cell painting
 * and type-to-find. Nodes made by AddNode carry the sort rule, and the delegate offers each cell
 * to the list's painter before drawing it the standard way. A shared flag, settingCheck_,
 * separates the list's own initialising of check boxes from changes worth announcing through
 * nodeChecked.
 */
#include "platform/ui/TreeList.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace kiv::ui {
namespace {

class Node : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Orders by the SortRole values when both nodes have one, so 9 comes before 10 where the texts
    // would put "10" first; otherwise falls back to the locale's text order.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QVariant a = data(column, TreeList::SortRole), b = other.data(column, TreeList::SortRole);
        if (a.isValid() && b.isValid()) return QVariant::compare(a, b) == QPartialOrdering::Less;
        return text(column).localeAwareCompare(other.text(column)) < 0;
    }
};

class Delegate : public QStyledItemDelegate {
  public:
    explicit Delegate(TreeList* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (const auto& draw = list_->cellPainter()) {
            QTreeWidgetItem* node = list_->itemFromIndex(index);
            // Save and restore keep pen, clip or font changes made by the callback out of the
            // standard painting and the cells that follow.
            painter->save();
            const bool drawn = node && draw(painter, option, node, index.column());
            painter->restore();
            if (drawn) return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

  private:
    TreeList* list_;
};

} // namespace

TreeList::TreeList(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(0);
    setItemDelegate(new Delegate(this));
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* cur, QTreeWidgetItem* prev) { emit focusedNodeChanged(cur, prev); });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int column) {
        if (!settingCheck_ && column == checkColumn_ && checkColumn_ >= 0)
            emit nodeChecked(node, IsChecked(node));
    });
}

int TreeList::AddColumn(const QString& name, const QString& caption, int width, bool visible) {
    // A column's number is its position in names_, so columns must be added here for name lookups
    // to stay in step.
    const int column = int(names_.size());
    names_ << name;
    setColumnCount(column + 1);
    QTreeWidgetItem* header = headerItem();
    header->setText(column, caption);
    setColumnWidth(column, width);
    setColumnHidden(column, !visible);
    return column;
}

int TreeList::ColumnByName(const QString& name) const {
    return int(names_.indexOf(name));
}

QString TreeList::ColumnName(int column) const {
    return column >= 0 && column < names_.size() ? names_[column] : QString();
}

QTreeWidgetItem* TreeList::AddNode(const QStringList& texts, QTreeWidgetItem* parent) {
    auto* node = parent ? new Node(parent, texts) : new Node(this, texts);
    if (checkColumn_ >= 0) {
        // The node is already in the tree, so setting its state fires itemChanged; the flag keeps
        // that from being announced as a user's check.
        settingCheck_ = true;
        node->setCheckState(checkColumn_, Qt::Unchecked);
        settingCheck_ = false;
    }
    return node;
}

// Gives nodes added earlier an unchecked box but keeps a state already set. A negative column
// makes IsChecked return false and SetChecked do nothing.
void TreeList::SetCheckColumn(int column) {
    checkColumn_ = column;
    if (column < 0) return;
    settingCheck_ = true;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (!(*it)->data(column, Qt::CheckStateRole).isValid()) (*it)->setCheckState(column, Qt::Unchecked);
    settingCheck_ = false;
}

bool TreeList::IsChecked(const QTreeWidgetItem* node) const {
    return node && checkColumn_ >= 0 && node->checkState(checkColumn_) == Qt::Checked;
}

// Leaves settingCheck_ alone, so a change made from code emits nodeChecked just as a click does.
void TreeList::SetChecked(QTreeWidgetItem* node, bool checked) {
    if (node && checkColumn_ >= 0) node->setCheckState(checkColumn_, checked ? Qt::Checked : Qt::Unchecked);
}

void TreeList::keyboardSearch(const QString& search) {
    if (searchColumn_ < 0 || searchColumn_ >= columnCount()) return;
    // The typed prefix grows while keys come within the input interval.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - lastSearch_ > QApplication::keyboardInputInterval()) searchText_.clear();
    lastSearch_ = now;
    searchText_ += search;
    const QString& prefix = searchText_;

    QList<QTreeWidgetItem*> order;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (!(*it)->isHidden()) order << *it;
    if (order.isEmpty()) return;
    int start = qMax(0, int(order.indexOf(currentItem())));
    // A longer prefix may still match the focused node; a fresh one starts after it.
    if (prefix.size() == search.size()) start = (start + 1) % int(order.size());
    // Wraps round the visible nodes. With Alpha, Beta, Bravo and Alpha focused, "b" starts at 1
    // and finds Beta; a quick "r" makes "br", starts at Beta again and finds Bravo. After a pause,
    // "b" starts at (2 + 1) % 3 = 0 and reaches Beta.
    for (int i = 0; i < order.size(); ++i) {
        QTreeWidgetItem* node = order[(start + i) % order.size()];
        if (node->text(searchColumn_).startsWith(prefix, Qt::CaseInsensitive)) {
            setCurrentItem(node, searchColumn_);
            scrollToItem(node);
            return;
        }
    }
}

} // namespace kiv::ui
