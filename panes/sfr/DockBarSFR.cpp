/*
 * Shows the special function registers as a flat list with bit columns or as a tree, and writes
 * edited bytes back through driver calls. Rebuild turns the register table of the global data into
 * node vectors and matching rows, RefreshWindowData reads the values into the nodes, and
 * ShowValues copies them to the rows. A row finds its node by position, so rows and vectors must
 * be rebuilt together. Editors, selection changes and Ctrl+W send messages to the pane's own
 * handle, where WindowProc runs the matching step. Create comes first, since it makes both lists.
 */
#include "panes/sfr/DockBarSFR.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "abi/Messages.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/QtText.h"

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

// Every pane constructor calls this; call_once registers the two menus a single time for the
// process.
void RegisterSfrMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        using kiv::ui::MenuEntry;
        const std::vector<MenuEntry> common = {
            {0, 0, "SFR"},
            {1, ID_SFR_INCREASE, "\xbc\xc4\xb4\xe6\xc6\xf7\xd6\xb5\xd4\xf6\xc1\xbf(&I)"}, // 寄存器值增量
            {1, ID_SFR_DECREASE, "\xbc\xc4\xb4\xe6\xc6\xf7\xd6\xb5\xbc\xf5\xc1\xbf(&D)"}, // 寄存器值减量
            {1, ID_SFR_ZERO, "\xbc\xc4\xb4\xe6\xc6\xf7\xd6\xb5\xc7\xe5\xc1\xe3(&Z)"}, // 寄存器值清零
            {1, 0, nullptr},
            // 添加到观察窗口
            {1, ID_DEBUG_ADD_WATCH, "\xcc\xed\xbc\xd3\xb5\xbd\xb9\xdb\xb2\xec\xb4\xb0\xbf\xda(&W)\tCtrl+W"},
            {1, 0, nullptr},
            {1, ID_SFR_DISPLAY_LIST, "\xc1\xd0\xb1\xed\xb7\xbd\xca\xbd\xcf\xd4\xca\xbe(&T)"}, // 列表方式显示
            {1, 0, nullptr},
            {1, ID_SFR_TAXIS_LETTER, "\xb0\xb4\xc3\xfb\xb3\xc6\xc5\xc5\xd0\xf2(&L)"}, // 按名称排序
            {1, ID_SFR_TAXIS_ADDR, "\xb0\xb4\xb5\xd8\xd6\xb7\xc5\xc5\xd0\xf2(&A)"},   // 按地址排序
        };
        kiv::ui::RegisterMenuResource(IDR_SFR_LIST_MENU, common);
        std::vector<MenuEntry> tree = common;
        tree.push_back({1, 0, nullptr});
        tree.push_back(
            {1, ID_SFR_EXPAND_ALL, "\xd5\xb9\xbf\xaa\xcb\xf9\xd3\xd0\xbd\xda\xb5\xe3(&E)"}); // 展开所有节点
        tree.push_back(
            {1, ID_SFR_SHRINK_ALL, "\xca\xd5\xcb\xf5\xcb\xf9\xd3\xd0\xbd\xda\xb5\xe3(&S)"}); // 收缩所有节点
        kiv::ui::RegisterMenuResource(IDR_SFR_TREE_MENU, tree);
    });
}

// The bit images: 2 a clear bit, 3 a set bit, 4 a bit that could not be read.
void DrawBitImage(QPainter* painter, const QRect& cell, int image) {
    // Leaves about 2 pixels around the square: a cell of 17 by 20 gives side 13, placed 2 pixels
    // from the left and 3 from the top, with the digit in a 10-pixel font.
    const int side = std::max(6, std::min(cell.width(), cell.height()) - 4);
    const QRect box(cell.left() + (cell.width() - side) / 2, cell.top() + (cell.height() - side) / 2, side,
                    side);
    painter->setRenderHint(QPainter::Antialiasing, true);
    QFont f = painter->font();
    f.setPixelSize(std::max(6, side - 3));
    f.setBold(true);
    painter->setFont(f);
    switch (image) {
    case SFR_IMAGE_BIT_SET:
        painter->setPen(QColor(0, 90, 0));
        painter->setBrush(QColor(0, 160, 0));
        painter->drawRoundedRect(box, 2, 2);
        painter->setPen(Qt::white);
        painter->drawText(box, Qt::AlignCenter, QStringLiteral("1"));
        break;
    case SFR_IMAGE_BIT_CLEAR:
        painter->setPen(QColor(120, 120, 120));
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(box, 2, 2);
        painter->setPen(QColor(80, 80, 80));
        painter->drawText(box, Qt::AlignCenter, QStringLiteral("0"));
        break;
    // Any code but set and clear lands here, so an unexpected one shows as unread instead of as a
    // false 0 or 1.
    default:
        painter->setPen(QColor(150, 150, 150));
        painter->setBrush(QColor(225, 225, 225));
        painter->drawRoundedRect(box, 2, 2);
        painter->setPen(QColor(110, 110, 110));
        painter->drawText(box, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
}

QString Text(const std::string& gbk) {
    return kiv::ui::FromGbk(gbk);
}

} // namespace

// ---------------------------------------------------------------- value editor

CSfrValueDelegate::CSfrValueDelegate(CDockBarSFR* pane) : QStyledItemDelegate(pane), m_pPane(pane) {}

QWidget* CSfrValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    // An item view creates editors on its viewport, so the list is the parent's parent. A failed
    // cast or an unknown index ends as a null node, and the view then opens no editor.
    auto* list = qobject_cast<QTreeWidget*>(parent ? parent->parentWidget() : nullptr);
    const QTreeWidgetItem* item = list ? list->itemFromIndex(index) : nullptr;
    const SfrNode* node = m_pPane->NodeOf(item);
    if (!node || index.column() != 1) return nullptr;
    if (node->edit == SfrEdit::Hex) {
        auto* edit = new QLineEdit(parent);
        edit->setMaxLength(node->editDigits);
        // Only hex digits can be typed, at most editDigits of them. The pattern also accepts an
        // empty field, so EndEdit may receive an empty text.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), edit));
        return edit;
    }
    if (node->edit == SfrEdit::Combo) {
        auto* combo = new QComboBox(parent);
        combo->addItems({QStringLiteral("0"), QStringLiteral("1")});
        return combo;
    }
    return nullptr;
}

void CSfrValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data().toString();
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
        edit->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(text == QLatin1String("1") ? 1 : 0);
    }
}

// Passes the text to the pane instead of the model. m_strEditText has to be set before the
// message, because SendMessage runs EndEdit before it returns. The index is not passed on: EndEdit
// works on the current row.
void CSfrValueDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const {
    // The value shown stays what was read; the next refresh shows the new one.
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        m_pPane->m_strEditText = kiv::ui::ToGbk(edit->text());
        SendMessage(m_pPane->GetHwnd(), UM_END_EDIT, 0, 0);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        m_pPane->m_strEditText = kiv::ui::ToGbk(combo->currentText());
        SendMessage(m_pPane->GetHwnd(), UM_END_COMBO, 0, 0);
    }
}

// ---------------------------------------------------------------- pane

CDockBarSFR::CDockBarSFR(int id, const QString& caption, QWidget* parent)
    : kiv::ui::Pane(id, caption, parent) {
    RegisterSfrMenus();
    SetUpCommands();
}

CDockBarSFR::~CDockBarSFR() {
    m_Bus.Unregister();
}

// Builds both lists at once and shows one of them; rows come later, with RefreshWindow. Returns
// false when the message window could not be registered, with the widgets already made.
bool CDockBarSFR::Create() {
    m_pBody = new QWidget(this);
    auto* layout = new QVBoxLayout(m_pBody);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pList = new kiv::ui::TreeList(m_pBody);
    m_pTree = new kiv::ui::TreeList(m_pBody);
    // Resize events go to the viewport and key presses to the list itself, hence this filter
    // besides the one set in the loop.
    m_pTree->viewport()->installEventFilter(this);
    m_pList->setObjectName(QStringLiteral("1001"));
    m_pTree->setObjectName(QStringLiteral("1002"));
    const QFont font = kiv::ui::FixedFont("\xcb\xce\xcc\xe5", 9); // 宋体
    for (kiv::ui::TreeList* list : {m_pList, m_pTree}) {
        list->setFont(font);
        list->setUniformRowHeights(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->SetSearchColumn(-1);
        // The view does not take ownership of a delegate; the pane is its parent and deletes it.
        list->setItemDelegateForColumn(1, new CSfrValueDelegate(this));
        list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
        list->header()->setStretchLastSection(false);
        layout->addWidget(list);
        connect(list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
            if (now) SendMessage(GetHwnd(), UM_SELECT_MOVE, 0, 0);
        });
        list->installEventFilter(this);
    }
    m_pList->AddColumn(QStringLiteral("Column_Name"), Text("\xc3\xfb\xb3\xc6"), 60); // 名称
    m_pList->AddColumn(QStringLiteral("Column_Value"), Text("\xd6\xb5"), 35);        // 值
    // Counts down so that bit 7 is column 2 and bit 0 column 9; the painter's images[0] therefore
    // belongs to bit 7.
    for (int bit = 7; bit >= 0; --bit)
        m_pList->AddColumn(QStringLiteral("Column_Bit%1").arg(bit), QString::number(bit), 17);
    m_pList->setRootIsDecorated(false);
    // Returning false leaves the cell to the normal painting. For a bit cell that painting is
    // replaced, so the selection colour has to be filled in here before the image.
    m_pList->SetCellPainter(
        [this](QPainter* painter, const QStyleOptionViewItem& option, QTreeWidgetItem* item, int column) {
            if (column < 2) return false;
            const SfrNode* node = NodeOf(item);
            if (!node) return false;
            if (option.state & QStyle::State_Selected)
                painter->fillRect(option.rect, option.palette.highlight());
            DrawBitImage(painter, option.rect, node->images[column - 2]);
            return true;
        });
    connect(m_pTree, &QTreeWidget::itemExpanded, this,
            [this] { ShareTreeWidth(m_pTree->viewport()->width()); });
    m_pTree->AddColumn(QStringLiteral("Column_Name"), Text("\xc3\xfb\xb3\xc6"), 120);
    m_pTree->AddColumn(QStringLiteral("Column_Value"), Text("\xd6\xb5"), 120);
    setWidget(m_pBody);
    m_Bus.Register([this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }, this);
    if (!m_Bus.hwnd()) return false;
    GLOBALDATA* g = Global();
    const bool tree = g && g->pWindowOption && g->pWindowOption->View_SFR_DisplayModel != 0;
    m_pList->setVisible(!tree);
    m_pTree->setVisible(tree);
    Layout();
    return true;
}

// Asks the main window on each call and keeps nothing. g stays null when there is no main window
// or it does not answer, so callers check the result.
GLOBALDATA* CDockBarSFR::Global() const {
    const HWND main = MainWindow();
    if (!main) return nullptr;
    GLOBALDATA* g = nullptr;
    SendMessage(main, UM_GET_GLOBALDATA, 0, reinterpret_cast<LPARAM>(&g));
    return g;
}

HWND CDockBarSFR::MainWindow() const {
    // The window holding the pane, also while it floats; never the pane itself.
    if (HWND h = kiv::ui::HandleFromWidget(parentWidget(), true)) return h;
    // A floating pane is its own top-level window; the result is then 0 rather than the pane's own
    // handle, which would send its questions back to itself.
    const QWidget* top = window();
    return top != this ? kiv::ui::HandleFromWidget(top) : 0;
}

const _SfrTable* CDockBarSFR::Table() const {
    GLOBALDATA* g = Global();
    return g ? g->pSfrTable : nullptr;
}

// SendMessage returns only after the receiver has worked on the block, so it may live on the
// caller's stack and holds the answer afterwards.
long CDockBarSFR::CallDriver(const char* exportName, _DriverCallBlock& block) const {
    return long(SendMessage(MainWindow(), UM_CALL_DRIVER_EXPORT, reinterpret_cast<WPARAM>(exportName),
                            reinterpret_cast<LPARAM>(&block)));
}

// Keeps 25 pixels free and gives the names at least half of the rest. With width 265 each column
// gets 120; if the longest name needs 150, the split is 150 and 90. The value column never drops
// below 35, even if the two then exceed the width. A width of 0 or less is ignored.
void CDockBarSFR::ShareTreeWidth(int width) {
    if (!m_pTree || width <= 0) return;
    // Half each, the names taking more when their longest (indented) needs it.
    const int half = std::max(20, (width - 25) / 2);
    m_pTree->resizeColumnToContents(0);
    const int names = std::max(half, m_pTree->columnWidth(0));
    m_pTree->setColumnWidth(0, names);
    m_pTree->setColumnWidth(1, std::max(35, width - 25 - names));
}

void CDockBarSFR::Layout() {
    if (m_pTree) ShareTreeWidth(m_pTree->viewport()->width());
    if (m_pList) {
        // 60 pixels, or what the longest register name takes in the list's font.
        m_pList->resizeColumnToContents(0);
        m_pList->setColumnWidth(0, std::max(60, m_pList->columnWidth(0)));
        m_pList->setColumnWidth(1, 35);
        for (int c = 2; c < 10; ++c)
            m_pList->setColumnWidth(c, 17);
    }
}

// resync 0 switches to the other view, any other value takes the view from the option. The switch
// is not written to the option, so a later resync can undo it. Does nothing before Create.
void CDockBarSFR::RefreshWindow(int resync) {
    if (!m_pList) return;
    GLOBALDATA* g = Global();
    if (resync == 0) {
        m_nDisplayMode = m_nDisplayMode == SFR_MODE_LIST ? SFR_MODE_TREE : SFR_MODE_LIST;
    } else {
        const int wanted = g && g->pWindowOption && g->pWindowOption->View_SFR_DisplayModel != 0
                               ? SFR_MODE_TREE
                               : SFR_MODE_LIST;
        if (wanted != m_nDisplayMode) m_nDisplayMode = wanted;
    }
    Rebuild();
    Layout();
    if (isVisible()) RefreshWindowData();
}

// Makes one row per node, in the order of the vector. NodeOf finds nodes by position and depends
// on this match, so no row may be added, left out or sorted on its own.
void CDockBarSFR::FillItems(QTreeWidgetItem* parent, QTreeWidget* list, const std::vector<SfrNode>& nodes,
                            int mode) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(list);
        item->setText(0, Text(nodes[i].name));
        item->setData(0, kNodeRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(&nodes[i])));
        if (mode == SFR_MODE_TREE) FillItems(item, list, nodes[i].children, mode);
    }
}

// Follows the row's position down the node vectors. The third child of the second top row has the
// path {1, 2} and gives nodes[1].children[2]. The result is null for a null item or a position the
// vectors do not have, as after they were cleared.
SfrNode* CDockBarSFR::NodeOf(const QTreeWidgetItem* item) {
    if (!item) return nullptr;
    // The item names its node only while the node vectors are the ones it was built from.
    std::vector<int> path;
    for (const QTreeWidgetItem* i = item; i; i = i->parent())
        path.insert(path.begin(),
                    i->parent() ? i->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(i))
                                : i->treeWidget()->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(i)));
    std::vector<SfrNode>* nodes = item->treeWidget() == m_pTree ? &m_TreeNodes : &m_ListNodes;
    SfrNode* node = nullptr;
    for (int index : path) {
        if (index < 0 || index >= int(nodes->size())) return nullptr;
        node = &(*nodes)[std::size_t(index)];
        nodes = &node->children;
    }
    return node;
}

SfrNode* CDockBarSFR::SelectedNode() {
    kiv::ui::TreeList* list = List(m_nDisplayMode);
    return list ? NodeOf(list->currentItem()) : nullptr;
}

// Drops rows and nodes of the current view and builds them anew from the register table, so the
// selection, the opened nodes and the last values are lost and the values have to be read again
// afterwards. Without global data the view stays empty.
void CDockBarSFR::Rebuild() {
    kiv::ui::TreeList* shown = List(m_nDisplayMode);
    m_pList->setVisible(shown == m_pList);
    m_pTree->setVisible(shown == m_pTree);
    // Without the block, clearing could send UM_SELECT_MOVE while rows and nodes do not match.
    shown->blockSignals(true);
    shown->clear();
    shown->blockSignals(false);
    (m_nDisplayMode == SFR_MODE_TREE ? m_TreeNodes : m_ListNodes).clear();
    GLOBALDATA* g = Global();
    if (!g) return;
    const _SfrTable* table = g->pSfrTable;
    const bool expand = g->pWindowOption && g->pWindowOption->View_SFR_Expend != 0;
    shown->setUpdatesEnabled(false);
    shown->blockSignals(true);
    if (m_nDisplayMode == SFR_MODE_LIST) {
        m_ListNodes = BuildSfrList(table, m_nSortMode);
        FillItems(nullptr, m_pList, m_ListNodes, SFR_MODE_LIST);
    } else {
        m_TreeNodes = BuildSfrTree(table, m_nSortMode);
        FillItems(nullptr, m_pTree, m_TreeNodes, SFR_MODE_TREE);
        if (expand)
            m_pTree->expandAll();
        else
            m_pTree->collapseAll();
    }
    // Signals are back before the first row is made current, so its description reaches the status
    // text.
    shown->blockSignals(false);
    if (shown->topLevelItemCount() > 0) shown->setCurrentItem(shown->topLevelItem(0));
    shown->setUpdatesEnabled(true);
    m_bCollapsed = !expand;
}

void CDockBarSFR::ShowValues(int mode) {
    kiv::ui::TreeList* list = List(mode);
    const QColor red(255, 0, 0);
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        items.push_back(list->topLevelItem(i));
    // items grows while it is walked, which covers all levels of the tree; the loop uses an index
    // because push_back can invalidate iterators.
    for (std::size_t k = 0; k < items.size(); ++k) {
        QTreeWidgetItem* item = items[k];
        for (int c = 0; c < item->childCount(); ++c)
            items.push_back(item->child(c));
        const SfrNode* node = NodeOf(item);
        if (!node) continue;
        const QString value = Text(node->value);
        if (item->text(1) != value) item->setText(1, value);
        item->setForeground(1, node->changed ? QBrush(red) : QBrush());
        Qt::ItemFlags flags = item->flags();
        if (node->edit != SfrEdit::None)
            flags |= Qt::ItemIsEditable;
        else
            flags &= ~Qt::ItemIsEditable;
        if (flags != item->flags()) item->setFlags(flags);
    }
    // The bit images are drawn from the nodes, not from item data, so the view cannot notice their
    // change by itself.
    list->viewport()->update();
}

void CDockBarSFR::RefreshWindowData() {
    // A hidden pane makes no driver calls; its rows keep the last values until it is refreshed
    // while visible.
    if (!isVisible() || m_nDisplayMode < 0) return;
    const _SfrTable* table = Table();
    const SfrDriverCall call = [this](const char* name, _DriverCallBlock& block) {
        return CallDriver(name, block);
    };
    if (m_nDisplayMode == SFR_MODE_LIST)
        RefreshSfrList(m_ListNodes, table, call);
    else
        RefreshSfrTree(m_TreeNodes, table, call);
    ShowValues(m_nDisplayMode);
}

bool CDockBarSFR::HasItems() const {
    const kiv::ui::TreeList* list = List(m_nDisplayMode);
    return list && list->topLevelItemCount() > 0;
}

// ---------------------------------------------------------------- edits and commands

void CDockBarSFR::EndEdit(bool combo) {
    const SfrNode* node = SelectedNode();
    const _SfrViewItem* row = node ? SfrRowAt(Table(), node->row) : nullptr;
    if (!row) return;
    // An empty result means there is nothing to write, and the register is left alone.
    const std::optional<std::uint8_t> value = combo ? SfrComboValue(m_strEditText, node->value)
                                                    : SfrEditValue(row->nType, m_strEditText, node->value);
    if (!value) return;
    const SfrDriverCall call = [this](const char* name, _DriverCallBlock& block) {
        return CallDriver(name, block);
    };
    WriteSfrByte(*row, *value, call);
}

void CDockBarSFR::Step(SfrStep step) {
    const SfrNode* node = SelectedNode();
    const _SfrViewItem* row = node ? SfrRowAt(Table(), node->row) : nullptr;
    if (!row) return;
    // Steps from the value last read into the node, without reading the register again.
    const std::optional<std::uint8_t> value = SfrStepValue(row->nType, node->value, step);
    if (!value) return;
    const SfrDriverCall call = [this](const char* name, _DriverCallBlock& block) {
        return CallDriver(name, block);
    };
    WriteSfrByte(*row, *value, call);
}

void CDockBarSFR::SelectMove() {
    const SfrNode* node = SelectedNode();
    GLOBALDATA* g = Global();
    const _SfrViewItem* row = node && g ? SfrRowAt(g->pSfrTable, node->row) : nullptr;
    if (!row || !g->pSystemState) return;
    // The description may fill its field without a terminating zero; strnlen and the precision
    // keep the copy inside it, and snprintf cuts the text to fit szCaretStatus.
    const std::size_t n = strnlen(row->szDescription, sizeof row->szDescription);
    std::snprintf(g->pSystemState->szCaretStatus, sizeof g->pSystemState->szCaretStatus, "%.*s", int(n),
                  row->szDescription);
    SendMessage(MainWindow(), UM_SET_STATUS_TEXT, 0, 0);
}

void CDockBarSFR::AddWatch() {
    const SfrNode* node = SelectedNode();
    // Group nodes are not registers.
    if (!node || node->row < 0) return;
    SendMessage(MainWindow(), UM_ADD_WATCH_EXPRESSION, reinterpret_cast<WPARAM>(node->name.c_str()), 0);
}

// Receives what the pane sends to its own handle: finished edits from the delegate, the moved
// selection and Ctrl+W from eventFilter. Other messages are answered with 0.
LRESULT CDockBarSFR::WindowProc(UINT message, WPARAM, LPARAM) {
    switch (message) {
    case UM_END_EDIT:
        EndEdit(false);
        return 0;
    case UM_END_COMBO:
        EndEdit(true);
        return 0;
    case UM_SELECT_MOVE:
        SelectMove();
        return 0;
    case UM_ADD_WATCH:
        AddWatch();
        return 0;
    default:
        return 0;
    }
}

void CDockBarSFR::SetUpCommands() {
    OnCommand(ID_SFR_INCREASE, [this](UINT) { Step(SfrStep::Increase); });
    OnCommand(ID_SFR_DECREASE, [this](UINT) { Step(SfrStep::Decrease); });
    OnCommand(ID_SFR_ZERO, [this](UINT) { Step(SfrStep::Zero); });
    OnCommand(ID_DEBUG_ADD_WATCH, [this](UINT) { AddWatch(); });
    OnCommand(ID_SFR_DISPLAY_LIST, [this](UINT) {
        RefreshWindow(0);
        RefreshWindowData();
    });
    OnCommand(ID_SFR_EXPAND_ALL, [this](UINT) {
        if (m_nDisplayMode != SFR_MODE_TREE) return;
        m_pTree->expandAll();
        // Records the state that SfrCommandUpdate is given when the commands are next updated.
        m_bCollapsed = false;
    });
    OnCommand(ID_SFR_SHRINK_ALL, [this](UINT) {
        if (m_nDisplayMode != SFR_MODE_TREE) return;
        m_pTree->collapseAll();
        m_bCollapsed = true;
    });
    // Copied into both handlers below, as the local itself ends with this function. Rebuild
    // applies the new order and leaves the rows without values, hence the read after it.
    auto sortBy = [this](int mode) {
        m_nSortMode = mode;
        Rebuild();
        RefreshWindowData();
    };
    OnCommand(ID_SFR_TAXIS_LETTER, [sortBy](UINT) { sortBy(SFR_SORT_NAME); });
    OnCommand(ID_SFR_TAXIS_ADDR, [sortBy](UINT) { sortBy(SFR_SORT_ADDRESS); });
    OnUpdateCommandRange(ID_SFR_INCREASE, ID_SFR_TAXIS_ADDR, [this](kiv::ui::CmdUI& ui) {
        const SfrCommandState s =
            SfrCommandUpdate(int(ui.id), m_nDisplayMode, HasItems(), m_bCollapsed, m_nSortMode);
        ui.Enable(s.enabled);
        if (ui.id == ID_SFR_DISPLAY_LIST || ui.id == ID_SFR_TAXIS_LETTER || ui.id == ID_SFR_TAXIS_ADDR)
            ui.SetCheck(s.checked);
    });
    OnUpdateCommand(ID_DEBUG_ADD_WATCH, [this](kiv::ui::CmdUI& ui) {
        ui.Enable(SfrCommandUpdate(ID_DEBUG_ADD_WATCH, m_nDisplayMode, HasItems(), m_bCollapsed, m_nSortMode)
                      .enabled);
    });
}

QMenu* CDockBarSFR::BuildMenu() {
    return kiv::ui::BuildPopupMenu(m_nDisplayMode == SFR_MODE_TREE ? IDR_SFR_TREE_MENU : IDR_SFR_LIST_MENU, 0,
                                   this, this);
}

// Opens the menu of the current view at the event's position with the pane as command target;
// accept() keeps the event from being passed on to the parent.
void CDockBarSFR::contextMenuEvent(QContextMenuEvent* event) {
    kiv::ui::TrackPopupMenu(m_nDisplayMode == SFR_MODE_TREE ? IDR_SFR_TREE_MENU : IDR_SFR_LIST_MENU, 0,
                            event->globalPos(), this, this);
    event->accept();
}

bool CDockBarSFR::eventFilter(QObject* watched, QEvent* event) {
    // The tree's two columns share its width whenever it changes, so names
    // stay readable in a pane that was laid out while hidden or small.
    if (m_pTree && watched == m_pTree->viewport() && event->type() == QEvent::Resize) {
        ShareTreeWidth(static_cast<QResizeEvent*>(event)->size().width());
    }
    // Returning true consumes Ctrl+W, so the list does not see the W as well. Shift or Alt held in
    // addition makes no difference.
    if ((watched == m_pList || watched == m_pTree) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_W && (key->modifiers() & Qt::ControlModifier)) {
            SendMessage(GetHwnd(), UM_ADD_WATCH, 0, 0);
            return true;
        }
    }
    return kiv::ui::Pane::eventFilter(watched, event);
}
