#include "panes/ListTreeBase.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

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
        // Measuring a row as it is drawn is a style call, and even measuring
        // its text shapes it. So rows are first weighed by their characters'
        // advances (each character measured once): in a fixed-pitch font that
        // is the text's width; otherwise only the rows within two of the
        // widest glyphs of the heaviest are measured. Of the rows alike (with
        // an icon, without) only the widest is asked of the style.
        const QFontMetrics metrics(font());
        const bool weightIsWidth = kiv::ui::IsFixedPitch(font());
        QHash<char16_t, int> advances;
        auto weigh = [&](const QString& text) {
            int sum = 0;
            for (const QChar c : text) {
                auto it = advances.constFind(c.unicode());
                if (it == advances.cend()) it = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
                sum += *it;
            }
            return sum;
        };
        struct Weighed {
            QTreeWidgetItem* item;
            int kind;
            int weight;
        };
        std::vector<Weighed> live;
        live.reserve(static_cast<std::size_t>(m_Changed.size()));
        int heaviest[2] = {-1, -1};
        for (QTreeWidgetItem* item : std::as_const(m_Changed)) {
            if (!rows.contains(item)) continue;
            const int kind = item->icon(0).isNull() ? 0 : 1;
            live.push_back({item, kind, weigh(item->text(0))});
            heaviest[kind] = std::max(heaviest[kind], live.back().weight);
        }
        const int slack = weightIsWidth ? 0 : 2 * metrics.maxWidth();
        QTreeWidgetItem* widest[2] = {nullptr, nullptr};
        int advance[2] = {-1, -1};
        for (const Weighed& row : live) {
            if (row.weight + slack < heaviest[row.kind]) continue;
            const int a = weightIsWidth ? row.weight : metrics.horizontalAdvance(row.item->text(0));
            if (a > advance[row.kind]) {
                advance[row.kind] = a;
                widest[row.kind] = row.item;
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
