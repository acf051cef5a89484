/*
 * Shows a tree of rows as a grid that draws its own cells, boxes and lines, and edits cells in
 * place. The grid owns the rows; the model reads them through it and puts raw row pointers into
 * its indexes, so row changes here run between BeginChange and EndChange, which reset the model
 * and restore selection and open rows. Which rows are open is kept in the rows' flags, not in the
 * view. Mouse and keys choose a row and a current column, and one line editor and one list are
 * shown over that cell. Closing them sends UM_END_EDIT or UM_END_COMBO to the grid's own handle.
 */
#include "panes/GridCtrl.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

#include "abi/Messages.h"
#include "panes/WatchTexts.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/QtText.h"
#include "shared/HostHelpers.h"

namespace {

// Gap in pixels between a cell's text start and its first letter. The editor in column 0 is placed
// with the same gap, so it covers the name but not the tree lines.
constexpr int kTextMargin = 5;

const QColor kBackground(255, 255, 255);
const QColor kGridLine(240, 240, 240); // 3-D face
const QColor kTreeLine(0, 0, 0);       // window text
const QColor kSelectedText(255, 255, 255);
const QColor kSelectedFocus(0, 120, 215);
const QColor kSelectedNoFocus(191, 205, 219);
const QColor kText(0, 0, 0);
const QColor kChanged(255, 0, 0);

// The format icons: a letter in a circle (B binary, D decimal, H hexadecimal).
const char* IconLetter(std::uint32_t image) {
    // The numbers are also the positions of BIN, DEC and HEX in CGridCombo. Null for other values
    // makes DrawCell leave the circle out.
    switch (image) {
    case 0:
        return "B";
    case 1:
        return "D";
    case 2:
        return "H";
    default:
        return nullptr;
    }
}
// Indexed by the cell's image number, and read only after IconLetter gave a letter for it. A
// further letter there needs a further colour here.
const QColor kIconColours[3] = {QColor(0, 128, 0), QColor(0, 0, 192), QColor(160, 0, 160)};

} // namespace

// ---------------------------------------------------------------- rows

// ---------------------------------------------------------------- model

CGridModel::CGridModel(CGridCtrl* grid) : QAbstractItemModel(grid), m_pGrid(grid) {}

// An invalid parent stands for the top level. The index carries the row's address, so it is good
// only while that row exists, and a position out of range gives an invalid index instead of a read
// past the list.
QModelIndex CGridModel::index(int row, int column, const QModelIndex& parent) const {
    const CGridNodeItems& list = parent.isValid()
                                     ? static_cast<CGridNodeItem*>(parent.internalPointer())->m_Children
                                     : m_pGrid->Rows();
    if (row < 0 || row >= int(list.size()) || column < 0 || column >= columnCount()) return {};
    return createIndex(row, column, list[std::size_t(row)].get());
}

// Finds the position by comparing addresses along the siblings, so the cost grows with their
// number. The node must still exist, because its parent pointer is read to find the list.
QModelIndex CGridModel::IndexOf(const CGridNodeItem* node, int column) const {
    if (!node) return {};
    const CGridNodeItems& list = m_pGrid->SiblingsOf(node);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == node) return createIndex(int(i), column, const_cast<CGridNodeItem*>(node));
    return {};
}

// A top-level row has a null parent, for which IndexOf returns the invalid index that Qt expects
// there.
QModelIndex CGridModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return IndexOf(static_cast<CGridNodeItem*>(child.internalPointer())->m_pParent);
}

int CGridModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(m_pGrid->Rows().size());
    // Children hang on column 0 alone, as is usual for Qt tree models; the other columns of a row
    // report none.
    if (parent.column() != 0) return 0;
    return int(static_cast<CGridNodeItem*>(parent.internalPointer())->m_Children.size());
}

int CGridModel::columnCount(const QModelIndex&) const {
    return m_pGrid->ColumnCount();
}

QVariant CGridModel::data(const QModelIndex& index, int role) const {
    // Colours, icons and the selection are not offered as roles, since DrawCell takes them from
    // the row itself.
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    const auto* node = static_cast<CGridNodeItem*>(index.internalPointer());
    // Column 0 shows the row's name and not the text of its cell. Both are kept in GBK and
    // converted at this point.
    return kiv::ui::FromGbk(index.column() == 0 ? node->m_strName : node->Cell(index.column()).strText);
}

QVariant CGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_pGrid->ColumnCount())
        return {};
    return kiv::ui::FromGbk(m_pGrid->Heading(section));
}

Qt::ItemFlags CGridModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the area outside the rows, so a drop there is accepted too.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// Qt's reset calls are protected, so the grid reaches them through here. Each true must be
// followed by one false; the depth count in BeginChange and EndChange sees to that.
void CGridModel::Reset(bool begin) {
    if (begin)
        beginResetModel();
    else
        endResetModel();
}

// ---------------------------------------------------------------- delegate

CGridDelegate::CGridDelegate(CGridCtrl* grid) : QStyledItemDelegate(grid), m_pGrid(grid) {}

// The style option's state is left unused: DrawCell works out selection and focus from the grid,
// because just one cell of the selected row is highlighted.
void CGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    if (!index.isValid()) return;
    m_pGrid->DrawCell(*painter, option.rect, *static_cast<CGridNodeItem*>(index.internalPointer()),
                      index.column());
}

QSize CGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return QSize(m_pGrid->header()->sectionSize(index.column()), m_pGrid->RowHeight());
}

// ---------------------------------------------------------------- editors

CGridEdit::CGridEdit(CGridCtrl* grid) : QLineEdit(grid->viewport()), m_pGrid(grid) {
    setObjectName(QStringLiteral("1020"));
    hide();
    // Qt emits textEdited for the user's edits and not for setText, so filling the editor in Open
    // does not count as a change.
    connect(this, &QLineEdit::textEdited, this, [this] {
        m_bCommit = true;
        m_bChanged = true;
    });
}

// changed is true when the editor opens with a character already typed: that character is an edit
// of its own, and without the flag a value of one digit would not be sent at closing. The cursor
// then goes to the end, so that the next characters follow the first.
void CGridEdit::Open(const QString& text, bool selectAll, bool changed) {
    m_bQuiet = true;
    setText(text);
    m_bQuiet = false;
    m_bChanged = changed;
    m_bCommit = changed;
    if (selectAll)
        this->selectAll();
    else
        end(false);
}

void CGridEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The flag must be set before CloseEdit, which reads it to decide between sending the text
        // and dropping it.
        m_bCommit = true;
        m_pGrid->CloseEdit();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_bCommit = false;
        m_pGrid->CloseEdit();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CGridEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // CloseEdit and CloseInPlaceEditor set m_bQuiet while they hide the editor. The focus loss
    // this causes would otherwise enter the closing code a second time.
    if (m_bQuiet || !isVisible()) return;
    QWidget* now = QApplication::focusWidget();
    // When another widget got the focus, the closing goes through the message with 1 for the line
    // editor, because that path leaves the focus where it went. CloseEdit would pull it back to
    // the grid.
    if (now != m_pGrid) {
        // The focus went elsewhere: the text counts as entered.
        m_bCommit = true;
        SendMessage(m_pGrid->GetHwnd(), UM_CLOSE_IN_PLACE_EDITOR, 1, 0);
    }
    // Does its work when the grid itself took the focus. After the message above the editor is
    // already hidden and the call returns at once.
    m_pGrid->CloseEdit();
}

CGridCombo::CGridCombo(CGridCtrl* grid) : QComboBox(grid->viewport()), m_pGrid(grid) {
    setObjectName(QStringLiteral("1021"));
    addItems({QStringLiteral("BIN"), QStringLiteral("DEC"), QStringLiteral("HEX")});
    hide();
    // Qt emits activated for a choice by the user, also when the same entry is picked again, but
    // not for setCurrentIndex in BeginEdit.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
        m_bCommit = true;
        if (isVisible()) m_pGrid->CloseCombo();
    });
}

void CGridCombo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // Escape clears the flag and Enter sets it, yet CloseCombo does not test it: UM_END_COMBO
        // is sent in both cases, with the flag left as set here.
        m_bCommit = event->key() != Qt::Key_Escape;
        m_pGrid->CloseCombo();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void CGridCombo::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (m_bQuiet || !isVisible()) return;
    // The list's own popup takes the focus while it is open.
    if (event->reason() == Qt::PopupFocusReason) return;
    QWidget* now = QApplication::focusWidget();
    // The 0 selects the list in CloseInPlaceEditor, which hides it without taking the focus back.
    // CloseCombo then finds it hidden.
    if (now != m_pGrid) SendMessage(m_pGrid->GetHwnd(), UM_CLOSE_IN_PLACE_EDITOR, 0, 0);
    m_pGrid->CloseCombo();
}

// ---------------------------------------------------------------- grid

CGridCtrl::CGridCtrl(QWidget* parent)
    : QTreeView(parent), m_pModel(new CGridModel(this)), m_pDelegate(new CGridDelegate(this)),
      m_pEdit(nullptr), m_pCombo(nullptr) {
    setFont(kiv::ui::FixedFont("\xcb\xce\xcc\xe5", 9)); // 宋体, 9 points
    setModel(m_pModel);
    setItemDelegate(m_pDelegate);
    // Qt measures one row and uses that height for the others, which holds because sizeHint
    // depends on the font alone.
    setUniformRowHeights(true);
    // Qt's own branch marks, indent and expanding by the user are switched off, since DrawCell
    // paints the tree and Toggle opens rows. Expanding from code still works, and ExpandIn relies
    // on it.
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(false);
    // An open editor keeps the geometry it was given and would stand beside its cell after a
    // resize, so it is closed first. EndEdit uses both editors without a null test: no column may
    // be resized before they are created below.
    connect(header(), &QHeaderView::sectionResized, this, [this] {
        EndEdit();
        viewport()->update();
    });
    m_pEdit = new CGridEdit(this);
    m_pCombo = new CGridCombo(this);
    m_pEdit->setFont(font());
    m_pCombo->setFont(font());
}

CGridCtrl::~CGridCtrl() {
    // Messages are cut off first. The model is then taken from the view while the rows still
    // exist, so the view lets go of its indexes before the rows are freed.
    m_Bus.Unregister();
    setModel(nullptr);
}

BOOL CGridCtrl::Create(QWidget* parent) {
    if (parent && parentWidget() != parent) setParent(parent);
    // Messages for the grid's handle arrive in WindowProc through this callback. Without a handle
    // Create reports failure, and the grid's messages to itself have no target.
    m_Bus.Register([this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }, this);
    return m_Bus.hwnd() != 0;
}

// Answers one message with 1 and the rest with 0. That includes UM_ADD_WATCH, UM_END_EDIT and
// UM_END_COMBO, which the grid sends to itself; they have no effect at this level.
LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    if (message == UM_CLOSE_IN_PLACE_EDITOR) {
        CloseInPlaceEditor(int(wParam));
        return 1;
    }
    return 0;
}

void CGridCtrl::InsertColumn(int column, const std::string& heading, int width) {
    BeginChange();
    // A position past the end appends: with two columns, 9 becomes 2.
    column = std::clamp(column, 0, ColumnCount());
    m_Headings.insert(m_Headings.begin() + column, heading);
    EndChange();
    // The header learns of the new column at the reset in EndChange, so the width can be set only
    // after it.
    header()->resizeSection(column, width);
}

CGridNodeItems& CGridCtrl::SiblingsOf(const CGridNodeItem* node) {
    // Top-level rows have no parent pointer; their siblings are the grid's own rows. Null gives
    // the same list.
    return node && node->m_pParent ? node->m_pParent->m_Children : m_Rows;
}

CGridNodeItem* CGridCtrl::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<CGridNodeItem*>(index.internalPointer()) : nullptr;
}

int CGridCtrl::VisibleDescendants(const CGridNodeItem* node) {
    return ::VisibleDescendants(node);
}

int CGridCtrl::CountVisible(const CGridNodeItems& rows) {
    return CountVisibleRows(rows);
}

CGridNodeItem* CGridCtrl::FindRow(int visibleIndex) const {
    return FindVisibleRow(m_Rows, visibleIndex);
}

int CGridCtrl::VisibleIndexOf(const CGridNodeItem* node) const {
    return VisibleIndexIn(m_Rows, node);
}

int CGridCtrl::TopLevelPosition(int visibleIndex) const {
    return TopLevelPositionIn(m_Rows, visibleIndex);
}

CGridNodeItem* CGridCtrl::GetSelectedRow() const {
    // While the rows change the view holds no selection: the row to select
    // afterwards counts, when it is still there.
    if (m_nChangeDepth > 0)
        return m_pKeepSelected && ContainsRow(m_Rows, m_pKeepSelected)
                   ? const_cast<CGridNodeItem*>(m_pKeepSelected)
                   : nullptr;
    // Selection is single, so the first selected row is the only one.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? nullptr : NodeOf(rows.first());
}

int CGridCtrl::GetSelectedIndex() const {
    return VisibleIndexOf(GetSelectedRow());
}

// During a change the wish is only noted, and the outermost EndChange carries it out; the last
// call before that wins, and null means no selection. Outside a change null clears the selection
// at once.
void CGridCtrl::SelectRow(const CGridNodeItem* node) {
    if (m_nChangeDepth > 0) {
        m_pKeepSelected = node;
        return;
    }
    const QModelIndex index = m_pModel->IndexOf(node);
    if (!index.isValid()) {
        clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void CGridCtrl::SelectIndex(int visibleIndex) {
    SelectRow(FindRow(visibleIndex));
}

void CGridCtrl::DeleteAllRows() {
    BeginChange();
    m_Rows.clear();
    // BeginChange stored the selected row, which clear() has just freed, so the pointer is dropped
    // here.
    m_pKeepSelected = nullptr;
    EndChange();
}

// Calls may be nested, and only the outermost pair saves the selection and resets the model. If
// code run from Expand changes rows under its own pair, the depth goes 1, 2, 1, 0 with a single
// reset.
void CGridCtrl::BeginChange() {
    if (m_nChangeDepth > 0) {
        ++m_nChangeDepth;
        return;
    }
    // Must come before the depth is raised. From depth 1 on, GetSelectedRow answers from
    // m_pKeepSelected and no longer asks the view.
    m_pKeepSelected = GetSelectedRow();
    ++m_nChangeDepth;
    // Painting stays off until EndChange, so no cell is drawn from half-changed rows.
    setUpdatesEnabled(false);
    // No index into rows about to change stays behind in the selection.
    selectionModel()->clear();
    m_pModel->Reset(true);
}

namespace {
// The reset makes the view forget which rows were open, so this opens them again from the flags,
// parents before children. Rows below a closed one are passed over; their turn comes with the
// EndChange of a later Expand.
void ExpandIn(QTreeView* view, CGridModel* model, const CGridNodeItems& rows) {
    for (const auto& row : rows)
        if (row->IsExpanded() && !row->m_Children.empty()) {
            view->setExpanded(model->IndexOf(row.get()), true);
            ExpandIn(view, model, row->m_Children);
        }
}
} // namespace

void CGridCtrl::EndChange() {
    // The depth has to reach 0 before SelectRow below, which would otherwise just note the row
    // again.
    if (--m_nChangeDepth > 0) return;
    m_pModel->Reset(false);
    ExpandIn(this, m_pModel, m_Rows);
    // The row kept may have been freed meanwhile: it is only compared.
    const CGridNodeItem* keep = m_pKeepSelected;
    m_pKeepSelected = nullptr;
    if (keep && ContainsRow(m_Rows, keep)) SelectRow(keep);
    setUpdatesEnabled(true);
    viewport()->update();
}

void CGridCtrl::Repaint() {
    viewport()->update();
}

void CGridCtrl::Toggle(CGridNodeItem* node) {
    if (!node || !node->HasChildren()) return;
    if (node->IsExpanded())
        Collapse(node);
    else
        Expand(node);
}

void CGridCtrl::Collapse(CGridNodeItem* node) {
    if (!node || !node->IsExpanded()) return;
    BeginChange();
    // Open and closed are two separate bits and are swapped together; a row may have neither, and
    // Expand then only repaints. The children are kept, so opening the row again does not ask for
    // them.
    node->m_nFlags = (node->m_nFlags & ~std::uint32_t(GRID_ROW_EXPANDED)) | GRID_ROW_COLLAPSED;
    // A selection inside the collapsed rows moves to the row itself.
    if (m_pKeepSelected && m_pKeepSelected != node && ContainsRow(node->m_Children, m_pKeepSelected))
        m_pKeepSelected = node;
    EndChange();
}

void CGridCtrl::Expand(CGridNodeItem* node) {
    if (!node) return;
    if (!node->IsCollapsed()) {
        Repaint();
        return;
    }
    BeginChange();
    node->m_nFlags = (node->m_nFlags & ~std::uint32_t(GRID_ROW_COLLAPSED)) | GRID_ROW_EXPANDED;
    bool fresh = false;
    // Children are requested at the first opening only. The flag is set before the message, so a
    // row that gets none is not asked about again.
    if (node->m_Children.empty() && !node->m_bChildrenAsked) {
        node->m_bChildrenAsked = true;
        SendMessage(GetHwnd(), UM_ADD_WATCH, reinterpret_cast<WPARAM>(node), 0);
        fresh = true;
    }
    // New children were shown as they were built; known ones are read again.
    if (!fresh)
        for (auto& child : node->m_Children) {
            // Known children that can open are set to closed, so opening a row shows one further
            // level and not the whole branch as it was left.
            if (child->m_nFlags & GRID_ROW_CHILD_EXPANDABLE)
                child->m_nFlags = (child->m_nFlags & ~std::uint32_t(GRID_ROW_EXPANDED)) | GRID_ROW_COLLAPSED;
            ShowRow(child.get(), true);
        }
    EndChange();
}

void CGridCtrl::SetCurrentColumn(int column) {
    // Without columns the upper bound would be -1, below the lower one, which std::clamp does not
    // allow; the inner max makes it 0. Left in column 0 asks for -1, gets 0 and changes nothing.
    column = std::clamp(column, 0, std::max(0, ColumnCount() - 1));
    if (column == m_nCurColumn) return;
    m_nCurColumn = column;
    Repaint();
}

// ---------------------------------------------------------------- drawing

int CGridCtrl::RowHeight() const {
    // With a font 16 pixels high a row is 20; the examples below use that height.
    return fontMetrics().height() + 4;
}

// u is both the indent per level and the size of the box. A row 20 high gives u = 9: at level 0
// the box starts 4 pixels in, at level 2 it starts 22 in, and its top is 5 below the row's.
QRect CGridCtrl::ExpandBoxRect(const CGridNodeItem& node, const QRect& row) const {
    const int h = row.height();
    const int u = h / 4 + 4;
    return QRect(row.left() + u * node.m_nLevel + u / 2, row.top() + h / 4, u, u);
}

// With rows 20 high, text starts 17 pixels in at level 0 and 35 at level 2, which is 4 past the
// box. The height comes from RowHeight and not from a painted rectangle, so it must use the same
// formula as ExpandBoxRect.
int CGridCtrl::TextStart(const CGridNodeItem& node, int rowLeft) const {
    const int u = RowHeight() / 4 + 4;
    return rowLeft + u * (node.m_nLevel + 1) + 2 * (u / 2);
}

// Empty for null and for a row not found among its siblings.
QRect CGridCtrl::CellRect(const CGridNodeItem* node, int column) const {
    const QModelIndex index = m_pModel->IndexOf(node, column);
    return index.isValid() ? visualRect(index) : QRect();
}

// Replaces Qt's row painting without calling it, so Qt's selection bar and branch marks do not
// appear.
void CGridCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const CGridNodeItem* node = NodeOf(index);
    if (!node) return;
    painter->fillRect(option.rect, kBackground);
    for (int c = 0; c < ColumnCount(); ++c) {
        if (header()->isSectionHidden(c)) continue;
        // The position is that in the viewport, so horizontal scrolling is already counted in.
        const QRect cell(header()->sectionViewportPosition(c), option.rect.top(), header()->sectionSize(c),
                         option.rect.height());
        QStyleOptionViewItem cellOption(option);
        cellOption.rect = cell;
        m_pDelegate->paint(painter, cellOption, m_pModel->index(index.row(), c, index.parent()));
    }
}

// The painter is a temporary that ends with its statement. It must be gone before the base class
// opens its own, as Qt allows one active painter per widget at a time.
void CGridCtrl::paintEvent(QPaintEvent* event) {
    // Below and right of the rows the grid is plain background.
    QPainter(viewport()).fillRect(viewport()->rect(), kBackground);
    QTreeView::paintEvent(event);
}

void CGridCtrl::DrawCell(QPainter& painter, const QRect& rect, const CGridNodeItem& node, int column) const {
    // Clip, font, pen and antialiasing are changed below, so both ways out of this method need
    // their restore().
    painter.save();
    painter.setFont(font());
    painter.setClipRect(rect);
    const QFontMetrics fm(font());
    const bool selected =
        &node == GetSelectedRow() && m_nCurColumn == column && node.Cell(column).nFlags != GRID_CELL_ICON;
    // An editor lying over a cell counts as focus in the grid; the highlight keeps its focused
    // colour while the user types.
    const bool focused = hasFocus() || m_pEdit->hasFocus() || m_pCombo->hasFocus();
    if (m_bGridLines) {
        painter.setPen(kGridLine);
        // A one-pixel pen draws a frame one pixel wider and higher than its rectangle, so 1 is
        // taken off to keep the lines inside the cell.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    // For a cell 100 wide with text starting at 17, 83 pixels are left for shortening and 78 for
    // drawing after the margin. A column narrower than its indent makes width negative, which the
    // max turns into 0 for the rectangle.
    auto drawText = [&](const std::string& text, int left, const QColor& colour) {
        const int width = rect.right() + 1 - left;
        const std::string shown = ShortenTextToCell(
            text, width, [&](std::string_view s) { return fm.horizontalAdvance(kiv::ui::FromGbk(s)); });
        if (shown.empty()) return;
        painter.setPen(colour);
        painter.drawText(
            QRect(left + kTextMargin, rect.top(), std::max(0, width - kTextMargin), rect.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kiv::ui::FromGbk(shown));
    };
    if (column == 0) {
        const int start = TextStart(node, rect.left());
        QColor colour = kText;
        if (selected) {
            // The highlight starts at the text, so the tree lines and the box to its left stay
            // readable.
            painter.fillRect(QRect(start, rect.top() + 1, rect.right() - start, rect.height() - 2),
                             focused ? kSelectedFocus : kSelectedNoFocus);
            colour = kSelectedText;
        }
        drawText(node.m_strName, start, colour);

        const int h = rect.height();
        const int u = h / 4 + 4;
        const int L = node.m_nLevel;
        // The centre of a box at level k. With u = 9 that is 9k + 8 pixels from the left, the same
        // point as the middle of ExpandBoxRect, so lines meet the boxes.
        auto x = [&](int k) { return rect.left() + u * k + u / 2 + u / 2; };
        const int y = rect.top() + h / 4 + u / 2;
        painter.setPen(kTreeLine);
        const QRect box = ExpandBoxRect(node, rect);
        if (node.HasChildren()) {
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            const int mid = box.top() + box.height() / 2;
            painter.drawLine(box.left() + 2, mid, box.right() - 2, mid);
            // The horizontal stroke alone is a minus for an open row; the vertical one makes it a
            // plus.
            if (!node.IsExpanded()) {
                const int cx = box.left() + box.width() / 2;
                painter.drawLine(cx, box.top() + 2, cx, box.bottom() - 2);
            }
        }
        if (L > 0) {
            QPen dotted(kTreeLine);
            dotted.setStyle(Qt::DotLine);
            painter.setPen(dotted);
            // Joins the row to the column of its parent's box. It stops at the row's own box, or
            // runs to where one would stand.
            painter.drawLine(x(L - 1), y, node.HasChildren() ? box.left() : x(L), y);
            const bool last = node.NextSibling() == nullptr;
            // The vertical line ends at the middle of the last sibling and runs on to the bottom
            // for the others, where the next sibling's piece continues it.
            painter.drawLine(x(L - 1), rect.top(), x(L - 1), last ? y : rect.bottom());
            // The walk starts at the parent. For a row at level 3 that is k = 1, the column that
            // joins the parent to its own siblings. Top-level rows have no such line, hence the
            // test of a->m_pParent.
            int k = L - 2;
            for (const CGridNodeItem* a = node.m_pParent; a && a->m_pParent && k >= 0;
                 a = a->m_pParent, --k) {
                if (!a->NextSibling()) break;
                painter.drawLine(x(k), rect.top(), x(k), rect.bottom());
            }
        }
        if (node.HasChildren() && node.IsExpanded()) {
            QPen dotted(kTreeLine);
            dotted.setStyle(Qt::DotLine);
            painter.setPen(dotted);
            // Leads from the box down to the first child, whose own line stands in the same
            // column, since x(L) here is x(L - 1) there.
            painter.drawLine(x(L), box.bottom() + 1, x(L), rect.bottom());
        }
        painter.restore();
        return;
    }
    const _GridCell& cell = node.Cell(column);
    QColor colour = kText;
    // Selection goes before the changed colour: a changed value in column 1 is red only while it
    // is not the selected cell.
    if (selected) {
        painter.fillRect(rect.adjusted(1, 1, -1, -1), focused ? kSelectedFocus : kSelectedNoFocus);
        colour = kSelectedText;
    } else if (column == 1 && node.m_bChanged) {
        colour = kChanged;
    }
    if (cell.nFlags & GRID_CELL_ICON) {
        if (const char* letter = IconLetter(cell.nImage)) {
            // A letter in a circle, as tall as the row allows.
            const int d = std::max(6, rect.height() - 3);
            const QRect circle(rect.left() + rect.width() / 2 - d / 2, rect.top() + (rect.height() - d) / 2,
                               d, d);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(kIconColours[cell.nImage], 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle);
            QFont f = font();
            f.setBold(true);
            f.setPixelSize(std::max(5, d - 5));
            painter.setFont(f);
            painter.drawText(circle, Qt::AlignCenter, QString::fromLatin1(letter));
        }
        // Icon cells get no filled highlight, so a dotted frame marks the current one, also when
        // no letter was drawn.
        if (&node == GetSelectedRow() && m_nCurColumn == column) {
            painter.setPen(QPen(kTreeLine, 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect.adjusted(1, 1, -2, -2));
        }
    } else {
        drawText(cell.strText, rect.left(), colour);
    }
    painter.restore();
}

// ---------------------------------------------------------------- mouse and keys

void CGridCtrl::mousePressEvent(QMouseEvent* event) {
    // Taking the focus makes an editor that still holds it close. This comes first because
    // CloseEdit works on the selected row and current column, which still name the edited cell,
    // and because it may delete a row, which would make an earlier hit test stale.
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const QModelIndex hit = indexAt(pos);
    CGridNodeItem* node = NodeOf(hit);
    if (event->button() == Qt::RightButton) {
        QTreeView::mousePressEvent(event);
        if (hit.isValid()) SetCurrentColumn(hit.column());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QTreeView::mousePressEvent(event);
        return;
    }
    // A position of -1 means that no drag can start; only a left press on a row sets a real one.
    m_PressPos = node ? pos : QPoint(-1, -1);
    const int oldColumn = m_nCurColumn;
    if (hit.isValid()) SetCurrentColumn(hit.column());
    const QRect row = node ? visualRect(m_pModel->IndexOf(node, 0)) : QRect();
    // The area that toggles is wider than the box. With u = 9 at level 0 it covers pixels 0 to 12,
    // while the box is drawn from 4 to 12, and it spans the full height of the row.
    const bool onBox =
        node && node->HasChildren() && pos.x() >= row.left() + (RowHeight() / 4 + 4) * node->m_nLevel &&
        pos.x() < row.left() + (RowHeight() / 4 + 4) * node->m_nLevel + (RowHeight() / 4 + 4) * 3 / 2;
    // A press on the cell that was already current opens the editor, and a first press only
    // selects. That is why the old column is kept before it is changed above.
    if (oldColumn == m_nCurColumn && node && node == GetSelectedRow() && !onBox) {
        BeginEdit();
        return;
    }
    EndEdit();
    if (onBox) Toggle(node);
    if (node)
        SelectRow(node);
    else
        QTreeView::mousePressEvent(event);
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) && dragEnabled() && m_PressPos.x() >= 0 && !IsEditing() &&
        (pos - m_PressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag runs, so one press starts one drag at most.
        m_PressPos = QPoint(-1, -1);
        startDrag(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) m_PressPos = QPoint(-1, -1);
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class is not called. With no row selected BeginEdit does nothing, but the parent is
    // still told.
    BeginEdit();
    event->accept();
    SendSelectMove();
}

void CGridCtrl::wheelEvent(QWheelEvent* event) {
    // The editors do not move with the rows, so they are closed before scrolling; scrollContentsBy
    // does the same for other ways of scrolling.
    EndEdit();
    QTreeView::wheelEvent(event);
}

void CGridCtrl::scrollContentsBy(int dx, int dy) {
    if (IsEditing()) EndEdit();
    QTreeView::scrollContentsBy(dx, dy);
    if (dx) viewport()->update();
}

void CGridCtrl::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // The highlight colour depends on the focus, so gaining it, and likewise losing it below,
    // needs a repaint.
    Repaint();
}

void CGridCtrl::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    Repaint();
}

bool CGridCtrl::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the grid handles itself are not taken by the main window's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Insert ||
            key->key() == Qt::Key_Delete) {
            // Once this event is accepted, Qt delivers the key as an ordinary press, which reaches
            // keyPressEvent.
            event->accept();
            return true;
        }
    }
    return QTreeView::event(event);
}

// Goes to the parent after handled keys and double clicks, whether or not the selection really
// moved.
void CGridCtrl::SendSelectMove() {
    const HWND parent = kiv::ui::HandleFromWidget(parentWidget(), true);
    SendMessage(parent, UM_SELECT_MOVE, 0, 0);
}

void CGridCtrl::keyPressEvent(QKeyEvent* event) {
    m_bCtrlDown = (event->modifiers() & Qt::ControlModifier) != 0;
    const int key = event->key();
    // While m_bMenuLoop is set these keys lose their special meaning: Shift with an arrow then
    // moves the selection like the plain arrow, and Enter ends in the default branch, where its
    // unprintable text is dropped.
    if (!m_bMenuLoop) {
        if (key == Qt::Key_Escape) {
            CleanTerminate(1);
            return;
        }
        if (key == Qt::Key_F5) {
            KeyF5RefreshWnd();
            return;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (IsEditing())
                EndEdit();
            else
                BeginEdit();
            SendSelectMove();
            return;
        }
        if ((event->modifiers() & Qt::ShiftModifier) && key == Qt::Key_Up) {
            MoveRowUp();
            return;
        }
        if ((event->modifiers() & Qt::ShiftModifier) && key == Qt::Key_Down) {
            MoveRowDown();
            return;
        }
    }
    if (m_bCtrlDown && key == Qt::Key_M) {
        SendMessage(GetHwnd(), WM_COMMAND, ID_WATCH_MEMORY, 0);
        return;
    }
    switch (key) {
    case Qt::Key_Left:
        SetCurrentColumn(m_nCurColumn - 1);
        break;
    case Qt::Key_Right:
        SetCurrentColumn(m_nCurColumn + 1);
        break;
    case Qt::Key_Insert:
        InsertRow();
        break;
    case Qt::Key_Delete:
        DeleteRow();
        break;
    // Only these keys reach the base class. Left and Right choose a column instead, and letters
    // open the editor instead of starting Qt's search by typing.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        QTreeView::keyPressEvent(event);
        break;
    default: {
        const bool paste = m_bCtrlDown && key == Qt::Key_V;
        // Ctrl with other keys is ignored, so such a combination does not open an editor.
        if (m_bCtrlDown && !paste) break;
        const QString text = event->text();
        if (paste || (text.size() == 1 && text[0].isPrint())) TypeCharacter(text, paste);
        break;
    }
    }
    SendSelectMove();
}

// Opens the editor with the typed character in place of the old text. With nothing selected,
// typing goes to the name of the last row, unless the rows are fixed.
void CGridCtrl::TypeCharacter(const QString& text, bool paste) {
    if (!GetSelectedRow()) {
        if (FixedRows() || m_Rows.empty()) return;
        SelectRow(m_Rows.back().get());
        m_nCurColumn = 0;
    }
    CGridNodeItem* node = GetSelectedRow();
    if (!node) return;
    const _GridCell& cell = node->Cell(m_nCurColumn);
    const QChar c = text.isEmpty() ? QChar() : text[0];
    const bool hexDigit =
        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    const bool nameCell = (cell.nFlags & GRID_CELL_NAME_EDIT) != 0;
    const bool valueCell = (cell.nFlags & GRID_CELL_VALUE_EDIT) != 0;
    if (paste && !nameCell) return;
    // A name cell opens for any printable character, a value cell only for 0 to 9 and capital A to
    // F: G opens the editor on a name and does nothing on a value. Pasting is limited to name
    // cells.
    if (!nameCell && !(valueCell && hexDigit)) return;
    const QRect r = CellRect(node, m_nCurColumn);
    const QRect box = m_nCurColumn == 0
                          ? QRect(QPoint(TextStart(*node, r.left()) + kTextMargin, r.top()), r.bottomRight())
                          : r;
    m_pEdit->setGeometry(box);
    // A limit of 0 means the cell sets none, and 32767 is QLineEdit's usual maximum.
    m_pEdit->setMaxLength(cell.nLimit ? int(cell.nLimit) : 32767);
    m_pEdit->show();
    if (paste) {
        // Opened empty but marked as changed, so the pasted text is sent when the editor closes
        // even if nothing more is typed.
        m_pEdit->Open(QString(), false, true);
        m_pEdit->paste();
        m_pEdit->selectAll();
    } else {
        m_pEdit->Open(text.left(1), false, true);
    }
    m_pEdit->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- editing

bool CGridCtrl::IsEditing() const {
    return m_pEdit->isVisible() || m_pCombo->isVisible();
}

std::string CGridCtrl::GetEditText() const {
    return kiv::ui::ToGbk(m_pEdit->text());
}

int CGridCtrl::GetComboSel() const {
    return m_pCombo->currentIndex();
}

void CGridCtrl::BeginEdit() {
    CGridNodeItem* node = GetSelectedRow();
    if (!node) return;
    const _GridCell& cell = node->Cell(m_nCurColumn);
    const QRect r = CellRect(node, m_nCurColumn);
    if (cell.nFlags & (GRID_CELL_NAME_EDIT | GRID_CELL_VALUE_EDIT)) {
        std::string text;
        // The prompt is a placeholder and not a name, so its row opens with an empty editor.
        if (m_nCurColumn == 0)
            text = node->m_strName == PromptText() ? std::string() : node->m_strName;
        else
            text = cell.strText;
        const QRect box = m_nCurColumn == 0 ? QRect(QPoint(TextStart(*node, r.left()) + kTextMargin, r.top()),
                                                    r.bottomRight())
                                            : r;
        m_pEdit->setGeometry(box);
        // Set before the text, because QLineEdit cuts what is longer than its limit.
        m_pEdit->setMaxLength(cell.nLimit ? int(cell.nLimit) : 32767);
        m_pEdit->show();
        // The whole text is selected, so typing replaces it, and it counts as unchanged until the
        // user edits it.
        m_pEdit->Open(kiv::ui::FromGbk(text), true, false);
        m_pEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The list never opens in the first column.
    if ((cell.nFlags & GRID_CELL_COMBO) && m_nCurColumn != 0) {
        // The list may need more height than a row has, and then reaches over the row below.
        m_pCombo->setGeometry(r.left(), r.top(), r.width(),
                              std::max(r.height(), m_pCombo->sizeHint().height()));
        m_pCombo->m_bQuiet = true;
        // The image number is the list position: 1 selects DEC, while 5 is past the end and
        // selects nothing.
        m_pCombo->setCurrentIndex(int(cell.nImage) < m_pCombo->count() ? int(cell.nImage) : -1);
        m_pCombo->m_bQuiet = false;
        m_pCombo->m_bCommit = false;
        m_pCombo->show();
        m_pCombo->setFocus(Qt::OtherFocusReason);
    }
}

// Closes from outside count as accepting: the commit flag is set even if the user typed nothing,
// and CloseEdit then decides whether there is something to send.
void CGridCtrl::EndEdit() {
    if (m_pEdit->isVisible()) {
        m_pEdit->m_bCommit = true;
        CloseEdit();
    }
    if (m_pCombo->isVisible()) CloseCombo();
}

void CGridCtrl::CloseEdit() {
    if (!m_pEdit->isVisible()) return;
    m_pEdit->m_bQuiet = true;
    // The focus returns to the grid before the editor is hidden, so Qt does not have to pick
    // another widget for it. m_bQuiet must already be set, as this call triggers the editor's
    // focusOutEvent.
    setFocus(Qt::OtherFocusReason);
    m_pEdit->hide();
    m_pEdit->m_bQuiet = false;
    CGridNodeItem* node = GetSelectedRow();
    if (!node) return;
    // Read and cleared before anything is sent, so the flag does not carry over to the next
    // closing.
    const bool commit = m_pEdit->m_bCommit;
    m_pEdit->m_bCommit = false;
    if (!commit) {
        // Esc on a new, still empty row takes the row away again.
        if (!node->m_bPrompt && (node->m_strName.empty() || node->m_strName == PromptText())) DeleteRow();
        return;
    }
    const std::uint32_t flags = node->Cell(m_nCurColumn).nFlags;
    // An accepted name in column 0 is sent even when unchanged; a value only after an edit.
    // Opening a value and pressing Enter sends nothing, but typing the same digits again does.
    bool send = false;
    if (flags & GRID_CELL_NAME_EDIT)
        send = m_nCurColumn == 0;
    else if (flags & GRID_CELL_VALUE_EDIT)
        send = m_pEdit->m_bChanged;
    // The message carries no text. The hidden editor still holds it, and GetEditText returns it.
    if (send) SendMessage(GetHwnd(), UM_END_EDIT, 0, 0);
}

void CGridCtrl::CloseCombo() {
    if (!m_pCombo->isVisible()) return;
    m_pCombo->m_bQuiet = true;
    setFocus(Qt::OtherFocusReason);
    m_pCombo->hide();
    m_pCombo->m_bQuiet = false;
    // Sent for each closing of a visible list. The choice is still readable through GetComboSel
    // after hiding.
    SendMessage(GetHwnd(), UM_END_COMBO, 0, 0);
}

// Closes an editor when the focus has gone to another widget: unlike CloseEdit and CloseCombo it
// does not call setFocus. It also leaves a row with an empty name in place.
void CGridCtrl::CloseInPlaceEditor(int fromEdit) {
    if (fromEdit) {
        if (!m_pEdit->isVisible()) return;
        m_pEdit->m_bQuiet = true;
        m_pEdit->hide();
        m_pEdit->m_bQuiet = false;
        CGridNodeItem* node = GetSelectedRow();
        if (!node) return;
        const std::uint32_t flags = node->Cell(m_nCurColumn).nFlags;
        // The same rule as in CloseEdit: names in column 0 are sent regardless, values in other
        // columns only after an edit.
        bool send = false;
        if (m_nCurColumn == 0)
            send = (flags & GRID_CELL_NAME_EDIT) != 0;
        else
            send = (flags & GRID_CELL_VALUE_EDIT) != 0 && m_pEdit->m_bChanged;
        m_pEdit->m_bCommit = false;
        if (send) SendMessage(GetHwnd(), UM_END_EDIT, 0, 0);
        return;
    }
    if (!m_pCombo->isVisible()) return;
    m_pCombo->m_bQuiet = true;
    m_pCombo->hide();
    m_pCombo->m_bQuiet = false;
    SendMessage(GetHwnd(), UM_END_COMBO, 0, 0);
}
