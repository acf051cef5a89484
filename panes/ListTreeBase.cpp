#include "panes/ListTreeBase.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>

#include <algorithm>
#include <utility>

#include "panes/DockBarMenus.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Images.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/QtText.h"
#include "shared/HostHelpers.h"

namespace {
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kGbkRole = Qt::UserRole + 2;
constexpr int kStripImageWidth = 18;
} // namespace

CListTreeBase::CListTreeBase(QWidget* parent) : QTreeWidget(parent) {
    RegisterDockBarMenus();
    m_Images = kiv::ui::ImageStrip(599, kStripImageWidth);
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setIconSize(QSize(kStripImageWidth, 17));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The entry texts are padded by bytes: a fixed font keeps their columns.
    setFont(kiv::ui::FixedFont("\xcb\xce\xcc\xe5", 10)); // 宋体
    // Sized once per rebuild (EndRebuild): resizing on every inserted line
    // would make a rebuild quadratic.
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(false);
    for (const QPixmap& image : m_Images)
        m_Icons.append(QIcon(image));
}

BOOL CListTreeBase::Create(QWidget* parent) {
    if (parent && parentWidget() != parent) setParent(parent);
    m_Bus.Register([this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }, this);
    return m_Bus.hwnd() != 0;
}

QTreeWidgetItem* CListTreeBase::SelectedItem() const {
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

QTreeWidgetItem* CListTreeBase::RclickSelected(const QPoint& pos) {
    QTreeWidgetItem* item = itemAt(pos);
    if (item) {
        setCurrentItem(item);
        item->setSelected(true);
    } else {
        clearSelection();
    }
    return item;
}

quint32 CListTreeBase::ItemData(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toUInt() : 0;
}

void CListTreeBase::SetItemData(QTreeWidgetItem* item, quint32 data) {
    item->setData(0, Qt::UserRole, data);
}

int CListTreeBase::ItemImage(const QTreeWidgetItem* item) const {
    return item ? item->data(0, kImageRole).toInt() : -1;
}

void CListTreeBase::SetItemImage(QTreeWidgetItem* item, int image) {
    item->setData(0, kImageRole, image);
    item->setIcon(0, image >= 0 && image < m_Icons.size() ? m_Icons[image] : QIcon());
}

QTreeWidgetItem* CListTreeBase::TreeInsertItem(const QString& text, int image, quint32 data) {
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, text);
    SetItemImage(item, image);
    SetItemData(item, data);
    m_Changed.append(item);
    return item;
}

void CListTreeBase::BeginRebuild() {
    m_Changed.clear();
    setUpdatesEnabled(false);
}

void CListTreeBase::EndRebuild() {
    int width = columnWidth(0);
    if (!m_Changed.isEmpty()) {
        // Rows deleted since they changed are no longer in the list (the lists
        // are flat: every row is a top-level item); a pointer is only looked up.
        QSet<const QTreeWidgetItem*> rows;
        rows.reserve(topLevelItemCount());
        for (int i = 0; i < topLevelItemCount(); ++i)
            rows.insert(topLevelItem(i));
        // Measuring a row as it is drawn is a style call: of the rows alike
        // (with an icon, without) only the one whose text is widest is measured.
        const QFontMetrics metrics(font());
        QTreeWidgetItem* widest[2] = {nullptr, nullptr};
        int advance[2] = {-1, -1};
        for (QTreeWidgetItem* item : std::as_const(m_Changed)) {
            if (!rows.contains(item)) continue;
            const int kind = item->icon(0).isNull() ? 0 : 1;
            const int a = metrics.horizontalAdvance(item->text(0));
            if (a > advance[kind]) {
                advance[kind] = a;
                widest[kind] = item;
            }
        }
        for (QTreeWidgetItem* item : widest)
            if (item) width = std::max(width, sizeHintForIndex(indexFromItem(item)).width());
    }
    m_Changed.clear();
    if (width != columnWidth(0)) setColumnWidth(0, width);
    setUpdatesEnabled(true);
}

QByteArray CListTreeBase::ItemGbk(const QTreeWidgetItem* item) {
    return item ? item->data(0, kGbkRole).toByteArray() : QByteArray();
}

bool CListTreeBase::SetItemGbkText(QTreeWidgetItem* item, const std::string& gbk) {
    const QByteArray bytes = QByteArray::fromStdString(gbk);
    if (item->data(0, kGbkRole).toByteArray() == bytes) return false;
    item->setData(0, kGbkRole, bytes);
    item->setText(0, kiv::ui::FromGbk(gbk));
    m_Changed.append(item);
    return true;
}

QMenu* CListTreeBase::BuildMenu() {
    return kiv::ui::BuildPopupMenu(MenuResource(), 0, this, this);
}

void CListTreeBase::ShowMenu(const QPoint& screen) {
    m_bMenuLoop = true;
    kiv::ui::TrackPopupMenu(MenuResource(), 0, screen, this, this);
    m_bMenuLoop = false;
}

void CListTreeBase::keyPressEvent(QKeyEvent* event) {
    if (!m_bMenuLoop) {
        if (event->key() == Qt::Key_Escape) {
            CleanTerminate(1);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_F5) {
            KeyF5RefreshWnd();
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void CListTreeBase::contextMenuEvent(QContextMenuEvent* event) {
    ShowMenu(event->globalPos());
    event->accept();
}
