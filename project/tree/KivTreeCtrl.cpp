#include "project/tree/KivTreeCtrl.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <cstdio>
#include <vector>

#include "abi/GlobalData.h"
#include "abi/Messages.h"
#include "platform/core/Gbk.h"
#include "platform/ui/Images.h"
#include "platform/core/MessageBus.h"
#include "platform/ui/QtText.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"

namespace {

constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kGbkRole = Qt::UserRole + 2;
constexpr int kStripWidth = 18;
constexpr char kDragMime[] = "application/x-kivora-tree-item";
// 项目:
constexpr char kProjectPrefix[] = "\xcf\xee\xc4\xbf:";

std::string Field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

} // namespace

CKivTreeCtrl::CKivTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    m_Images = kiv::ui::ImageStrip(857, kStripWidth);
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(kStripWidth, 17));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    connect(this, &QTreeWidget::itemExpanded, this, [this] { ItemImageChange(); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this] { ItemImageChange(); });
}

void CKivTreeCtrl::InitTree() {
    clear();
}

void CKivTreeCtrl::InitTreeParameter(int dragEnabled, int dragLevel, int displayMode) {
    m_bEnableDrag = dragEnabled;
    m_nDragLevel = dragLevel;
    m_nShowNameMode = displayMode;
}

void CKivTreeCtrl::SetRelativeConsult(const char* folder) {
    m_strRelative = folder ? folder : "";
}

// ------------------------------------------------------------------ names

int CKivTreeCtrl::PaneDisplayMode() {
    const GLOBALDATA* g = CustomGetGlobalData();
    return g && g->pWindowOption ? g->pWindowOption->View_Scaffold_DisplayModel : 0;
}

std::string CKivTreeCtrl::GetTreeSHowName(const KivItem& entry) const {
    const std::string path = Field(entry.szPath, sizeof entry.szPath);
    switch (m_nShowNameMode) {
    case 1: {
        char relative[KIV_PATH_BUFFER] = {};
        PathRelativePathToA(relative, path.c_str(), m_strRelative.c_str(), sizeof relative);
        return relative;
    }
    case 2: {
        char name[KIV_PATH_BUFFER] = {};
        GetPathFile(name, path.c_str(), sizeof name);
        return name;
    }
    case 3:
        return kiv::misc::FileTitle(path);
    case 4: {
        std::string text = kiv::misc::FileTitle(path);
        if (entry.nImage != 1) text += "(" + Field(entry.szHeadPath, sizeof entry.szHeadPath) + ")";
        return text;
    }
    default:
        return path;
    }
}

std::string CKivTreeCtrl::GetTreeSHowRoot(const KivItem& entry) {
    const std::string name = Field(entry.szPath, sizeof entry.szPath);
    const std::string alias = Field(entry.szHeadPath, sizeof entry.szHeadPath);
    switch (PaneDisplayMode()) {
    case 0:
        return kProjectPrefix + name;
    case 1:
        return kProjectPrefix + (alias.empty() ? name : alias);
    case 2:
        return kProjectPrefix + name + "(" + alias + ")";
    default:
        return name;
    }
}

std::string CKivTreeCtrl::GetTreeSHowWorkSpace1(const KivItem& entry) {
    const std::string title = kiv::misc::FileTitle(Field(entry.szPath, sizeof entry.szPath));
    const std::string alias = Field(entry.szHeadPath, sizeof entry.szHeadPath);
    switch (PaneDisplayMode()) {
    case 1:
        return alias.empty() ? title : kiv::misc::FileTitle(alias);
    case 2:
        return title + "(" + alias + ")";
    default:
        return title;
    }
}

// ------------------------------------------------------------------ items

unsigned CKivTreeCtrl::ItemData(const QTreeWidgetItem* item) {
    return item ? item->data(0, kDataRole).toUInt() : 0;
}

int CKivTreeCtrl::ItemImage(const QTreeWidgetItem* item) const {
    return item ? item->data(0, kImageRole).toInt() : -1;
}

void CKivTreeCtrl::SetItemImage(QTreeWidgetItem* item, int image) {
    item->setData(0, kImageRole, image);
    item->setIcon(0, image >= 0 && image < m_Images.size() ? QIcon(m_Images[image]) : QIcon());
}

std::string CKivTreeCtrl::ItemText(const QTreeWidgetItem* item) {
    return item ? item->data(0, kGbkRole).toByteArray().toStdString() : std::string();
}

namespace {
void SetItemText(QTreeWidgetItem* item, const std::string& gbk) {
    item->setData(0, kGbkRole, QByteArray::fromStdString(gbk));
    item->setText(0, kiv::ui::FromGbk(gbk));
}
} // namespace

QTreeWidgetItem* CKivTreeCtrl::TreeInsertItem(QTreeWidgetItem* parent, const std::string& gbkText,
                                              unsigned data, int image) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    SetItemText(item, gbkText);
    item->setData(0, kDataRole, data);
    SetItemImage(item, image);
    return item;
}

QTreeWidgetItem* CKivTreeCtrl::TreeInsertItem(QTreeWidgetItem* parent, const KivItem& entry) {
    return TreeInsertItem(parent, GetTreeSHowName(entry), entry.nCode,
                          entry.bExcludeBuild ? int(kImageExcluded) : int(entry.nImage));
}

void CKivTreeCtrl::DeleteTreeSiblings(QTreeWidgetItem* item) {
    if (!item) return;
    QTreeWidgetItem* parent = item->parent();
    if (parent) {
        for (int i = parent->childCount() - 1; i >= parent->indexOfChild(item); --i)
            delete parent->takeChild(i);
    } else {
        for (int i = topLevelItemCount() - 1; i >= indexOfTopLevelItem(item); --i)
            delete takeTopLevelItem(i);
    }
}

QTreeWidgetItem* CKivTreeCtrl::SelectedItem() const {
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void CKivTreeCtrl::Select(QTreeWidgetItem* item) {
    if (item) {
        setCurrentItem(item);
        item->setSelected(true);
    } else {
        clearSelection();
        setCurrentItem(nullptr);
    }
}

void CKivTreeCtrl::DeleteSelItem() {
    QTreeWidgetItem* sel = SelectedItem();
    if (!sel) return;
    QTreeWidgetItem* parent = sel->parent();
    QTreeWidgetItem* next = nullptr;
    if (parent) {
        const int i = parent->indexOfChild(sel);
        next = parent->child(i + 1) ? parent->child(i + 1) : (i > 0 ? parent->child(i - 1) : parent);
    }
    delete sel;
    Select(next);
}

// ------------------------------------------------------------------ loading

QTreeWidgetItem* CKivTreeCtrl::GetParentFor(QTreeWidgetItem* item, int levelHere, int levelNext) const {
    if (levelHere <= levelNext) return item;
    for (int steps = levelHere - levelNext + 1; steps > 0 && item; --steps)
        item = item->parent();
    return item;
}

void CKivTreeCtrl::LoadData(CKivGroup* group) {
    InitTree();
    if (!group) return;
    QTreeWidgetItem* parent = nullptr;
    const int n = static_cast<int>(group->GetUsedCounts());
    for (int i = 0; i < n; ++i) {
        const KivItem* entry = group->GetItem(i);
        if (!entry) break;
        QTreeWidgetItem* item = TreeInsertItem(parent, *entry);
        if (i + 1 < n) {
            const KivItem* next = group->GetItem(i + 1);
            const int here = entry->nCode >> 4, there = next ? next->nCode >> 4 : here;
            if (here != there || !parent) parent = GetParentFor(item, here, there);
        }
    }
    ExpandGroups();
}

void CKivTreeCtrl::LoadDataWorkspace1(CKivGroup* group) {
    if (!group) return;
    const KivItem* rootEntry = group->GetItem(0);
    if (!rootEntry) return;
    if (!Root()) {
        InitTree();
        TreeInsertItem(nullptr, Field(rootEntry->szPath, sizeof rootEntry->szPath), rootEntry->nCode,
                       rootEntry->nImage);
    }
    QTreeWidgetItem* root = Root();
    const int n = static_cast<int>(group->GetUsedCounts());
    for (int i = 1; i < n; ++i) {
        const KivItem* entry = group->GetItem(i);
        if (!entry) break;
        const std::string text = GetTreeSHowWorkSpace1(*entry);
        if (QTreeWidgetItem* child = root->child(i - 1)) {
            if (!kiv::GbkEqualNoCase(ItemText(child), text)) SetItemText(child, text);
            if (ItemImage(child) != entry->nImage) SetItemImage(child, entry->nImage);
        } else {
            TreeInsertItem(root, text, entry->nCode, entry->nImage);
        }
    }
    DeleteTreeSiblings(root->child(n > 0 ? n - 1 : 0));
    ExpandGroups();
}

void CKivTreeCtrl::ExpandGroups() {
    QTreeWidgetItem* root = Root();
    if (!root) return;
    root->setExpanded(true);
    for (int i = 0; i < 4 && i < root->childCount(); ++i)
        root->child(i)->setExpanded(true);
    if (root->childCount() >= 4) ItemImageChange();
}

void CKivTreeCtrl::ItemImageChange() {
    for (QTreeWidgetItem* item = GetNextItem(nullptr, 16); item; item = GetNextItem(item, 16))
        ExpandedImageChange(item, kImageGroupClosed, kImageGroupOpen);
}

int CKivTreeCtrl::ExpandedImageChange(QTreeWidgetItem* item, int closedImage, int openImage) {
    if (!item) return 0;
    const int image = ItemImage(item);
    if (image == closedImage || image == openImage) {
        const int wanted = item->childCount() > 0 && item->isExpanded() ? openImage : closedImage;
        if (wanted != image) SetItemImage(item, wanted);
    }
    return 1;
}

int CKivTreeCtrl::StateImage(int buildState) {
    // A source file's state may carry the bits that say its listing (0x10)
    // or generated source (0x20) exists; the strip has images up to 17 only.
    return buildState < 18 ? buildState : buildState & 0x0F;
}

void CKivTreeCtrl::CompareItemImage(const KivItem& entry, QTreeWidgetItem* item) {
    const int shown = ItemImage(item);
    if (entry.bExcludeBuild) {
        if (shown != kImageExcluded) SetItemImage(item, kImageExcluded);
    } else if (entry.nBuildState) {
        const int image = StateImage(entry.nBuildState);
        if (image != shown) SetItemImage(item, image);
    } else if (shown == kImageExcluded) {
        // Taken back into the build before it was built again.
        SetItemImage(item, entry.nImage);
    }
}

// ------------------------------------------------------------------ refresh

void CKivTreeCtrl::RefreshTree(CKivGroup* group, int withCompanions) {
    const KivItem* rootEntry = group ? group->GetItem(0) : nullptr;
    if (!rootEntry || !rootEntry->szPath[0]) return;
    const std::string rootText = GetTreeSHowRoot(*rootEntry);
    if (!Root()) {
        InitTree();
        TreeInsertItem(nullptr, rootText, rootEntry->nCode, rootEntry->nImage);
    } else {
        if (!kiv::GbkEqualNoCase(ItemText(Root()), rootText)) SetItemText(Root(), rootText);
        CompareItemImage(*rootEntry, Root());
    }
    QTreeWidgetItem* root = Root();
    int g = 0;
    for (unsigned char kind : {KIV_GROUP_SOURCE, KIV_GROUP_HEADER, KIV_GROUP_LIBRARY, KIV_GROUP_OUTPUT}) {
        const KivItem* groupEntry = group->GetItem(group->GetItemIndex(kind));
        if (!groupEntry) continue;
        const std::string text = GetTreeSHowName(*groupEntry);
        QTreeWidgetItem* item = root->child(g++);
        if (item) {
            if (!kiv::GbkEqualNoCase(ItemText(item), text)) SetItemText(item, text);
        } else {
            item = TreeInsertItem(root, *groupEntry);
        }
        RefreshGroup(item, group, kind, kind == KIV_GROUP_SOURCE ? withCompanions : 1);
    }
}

void CKivTreeCtrl::RefreshGroup(QTreeWidgetItem* groupItem, CKivGroup* group, unsigned char kind,
                                int withCompanions) {
    const int index = group->GetItemIndex(kind);
    const int count = group->GetItemChildCount(kind);
    int c = 0;
    for (; c < count; ++c) {
        const KivItem* entry = group->GetItem(index + 1 + c);
        if (!entry) break;
        QTreeWidgetItem* child = groupItem->child(c);
        if (child) {
            const std::string text = GetTreeSHowName(*entry);
            if (!kiv::GbkEqualNoCase(ItemText(child), text)) SetItemText(child, text);
            if (ItemData(child) != entry->nCode) child->setData(0, kDataRole, unsigned(entry->nCode));
            CompareItemImage(*entry, child);
        } else {
            child = TreeInsertItem(groupItem, *entry);
        }
        if (kind == KIV_GROUP_SOURCE && withCompanions) RefreshSourceFile(child, *entry);
    }
    while (groupItem->childCount() > c)
        delete groupItem->takeChild(groupItem->childCount() - 1);
}

void CKivTreeCtrl::RefreshSourceFile(QTreeWidgetItem* fileItem, const KivItem& entry) {
    std::vector<std::string> wanted;
    if (!entry.bExcludeBuild && entry.nBuildState != 5) {
        const std::string shown = ItemText(fileItem);
        char name[KIV_PATH_BUFFER] = {};
        PathRenameExtensionA(name, shown.c_str(), ".lst", sizeof name);
        wanted.emplace_back(name);
        if (entry.bGenerateSrc) {
            PathRenameExtensionA(name, shown.c_str(), ".src", sizeof name);
            wanted.emplace_back(name);
        }
    }
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (QTreeWidgetItem* child = fileItem->child(static_cast<int>(i))) {
            if (!kiv::GbkEqualNoCase(ItemText(child), wanted[i])) SetItemText(child, wanted[i]);
        } else {
            TreeInsertItem(fileItem, wanted[i], kCompanionData, entry.nImage);
        }
    }
    while (fileItem->childCount() > static_cast<int>(wanted.size()))
        delete fileItem->takeChild(fileItem->childCount() - 1);
}

// ------------------------------------------------------------------ lookups

unsigned CKivTreeCtrl::GetSelItemData() const {
    const QTreeWidgetItem* sel = SelectedItem();
    return sel ? ItemData(sel) : static_cast<unsigned>(-1);
}

std::string CKivTreeCtrl::GetSelItemText() const {
    return ItemText(SelectedItem());
}

int CKivTreeCtrl::GetTreeItem(const QTreeWidgetItem* item) const {
    if (!item) item = SelectedItem();
    if (!item) return -1;
    return item->parent() ? item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item))
                          : indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
}

QTreeWidgetItem* CKivTreeCtrl::GetTreeItem(QTreeWidgetItem* parent, int n) const {
    if (!parent) return nullptr;
    return parent->child(n < 1 ? 0 : n);
}

QTreeWidgetItem* CKivTreeCtrl::GetTreeItem(QTreeWidgetItem* parent, const char* gbkText) const {
    if (!parent || !gbkText) return nullptr;
    for (int i = 0; i < parent->childCount(); ++i)
        if (kiv::GbkEqualNoCase(ItemText(parent->child(i)), gbkText)) return parent->child(i);
    return nullptr;
}

QTreeWidgetItem* CKivTreeCtrl::GetTreeItem(unsigned data, const char* gbkText, QTreeWidgetItem* start) const {
    for (QTreeWidgetItem* item = start ? start : Root(); item; item = GetNextItem(item, 2))
        if (ItemData(item) == data && (!gbkText || ItemText(item) == gbkText)) return item;
    return nullptr;
}

unsigned CKivTreeCtrl::GetParentData(const QTreeWidgetItem* item) const {
    if (!item) item = SelectedItem();
    return item && item->parent() ? ItemData(item->parent()) : 0;
}

QTreeWidgetItem* CKivTreeCtrl::GetNextItem(QTreeWidgetItem* item, int maxLevel) const {
    if (!item) return Root();
    if (item->childCount() > 0 && Level(item) < maxLevel) return item->child(0);
    for (QTreeWidgetItem* at = item; at; at = at->parent()) {
        QTreeWidgetItem* parent = at->parent();
        const int i = parent ? parent->indexOfChild(at) : indexOfTopLevelItem(at);
        QTreeWidgetItem* next = parent ? parent->child(i + 1) : topLevelItem(i + 1);
        if (next) return next;
    }
    return nullptr;
}

int CKivTreeCtrl::GetSelAbsoult(const QTreeWidgetItem* item) const {
    if (!item) item = SelectedItem();
    // A listing companion stands for its file.
    while (item && Level(item) > 2)
        item = item->parent();
    if (!item) return -1;
    int n = 0;
    for (QTreeWidgetItem* at = Root(); at; at = GetNextItem(at, 2), ++n)
        if (at == item) return n;
    return -1;
}

void CKivTreeCtrl::SetSelect(unsigned data, int n) {
    QTreeWidgetItem* item = GetTreeItem(data, nullptr, nullptr);
    for (; item && n > 0; --n) {
        QTreeWidgetItem* parent = item->parent();
        item = parent ? parent->child(parent->indexOfChild(item) + 1) : nullptr;
    }
    Select(item);
}

QTreeWidgetItem* CKivTreeCtrl::RclickSelected(const QPoint& pos) {
    QTreeWidgetItem* item = itemAt(pos);
    Select(item);
    return item;
}

// ------------------------------------------------------------------ moving

QTreeWidgetItem* CKivTreeCtrl::MovTreeItem(QTreeWidgetItem* item, QTreeWidgetItem* insertAfter) {
    QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    if (!parent || item == insertAfter) return item;
    const bool selected = SelectedItem() == item;
    const bool expanded = item->isExpanded();
    parent->takeChild(parent->indexOfChild(item));
    const int at = insertAfter ? parent->indexOfChild(insertAfter) + 1 : 0;
    parent->insertChild(at, item);
    item->setExpanded(expanded);
    if (selected) Select(item);
    return item;
}

void CKivTreeCtrl::MovTreeItem(int from, int to, unsigned groupData) {
    QTreeWidgetItem* group = GetTreeItem(groupData, nullptr, nullptr);
    if (!group) return;
    QTreeWidgetItem* item = group->child(from);
    QTreeWidgetItem* after = to == -1 ? nullptr : group->child(to);
    if (!item || (to != -1 && !after)) return;
    MovTreeItem(item, after);
}

void CKivTreeCtrl::ExchangeItem(QTreeWidgetItem* a, QTreeWidgetItem* b) {
    if (a && b && a != b)
        SendMessage(OwnHwnd(), UM_TREE_DRAG_FILE, static_cast<WPARAM>(GetSelAbsoult(a)), GetSelAbsoult(b));
    else
        QApplication::beep();
}

bool CKivTreeCtrl::BeginDrag(QTreeWidgetItem* item) {
    if (!item) return false;
    Select(item);
    if (!m_bEnableDrag || Level(item) != m_nDragLevel || (ItemData(item) & 0x0F) == 4) return false;
    m_pDropTarget = nullptr;
    m_bDragging = 1;
    m_pDragItem = item;
    SendMessage(OwnHwnd(), UM_TREE_DRAG_FILE, static_cast<WPARAM>(-1), -1);
    return true;
}

void CKivTreeCtrl::DragOver(QTreeWidgetItem* item) {
    if (m_bDragging && item) m_pDropTarget = item;
}

void CKivTreeCtrl::EndDrag(QTreeWidgetItem* target) {
    if (!m_bDragging) return;
    ExchangeItem(m_pDragItem, target);
    m_bDragging = 0;
    m_pDragItem = nullptr;
    m_pDropTarget = nullptr;
    SendMessage(OwnHwnd(), UM_TREE_DRAG_FILE, static_cast<WPARAM>(-1), 0);
}

void CKivTreeCtrl::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    m_PressPos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) RclickSelected(m_PressPos);
}

void CKivTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || m_bDragging ||
        (event->position().toPoint() - m_PressPos).manhattanLength() < QApplication::startDragDistance()) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    if (!BeginDrag(itemAt(m_PressPos))) return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(kDragMime, QByteArray::number(GetSelAbsoult(m_pDragItem)));
    drag->setMimeData(mime);
    const int image = ItemImage(m_pDragItem);
    if (image >= 0 && image < m_Images.size()) drag->setPixmap(m_Images[image]);
    drag->exec(Qt::MoveAction);
    // Dropped outside the tree: nothing moves.
    if (m_bDragging) EndDrag(nullptr);
}

void CKivTreeCtrl::dragEnterEvent(QDragEnterEvent* event) {
    if (m_bDragging && event->mimeData()->hasFormat(kDragMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CKivTreeCtrl::dragMoveEvent(QDragMoveEvent* event) {
    if (!m_bDragging) {
        event->ignore();
        return;
    }
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    DragOver(item);
    if (item) setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    event->acceptProposedAction();
}

void CKivTreeCtrl::dropEvent(QDropEvent* event) {
    if (!m_bDragging) {
        event->ignore();
        return;
    }
    EndDrag(itemAt(event->position().toPoint()));
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}
