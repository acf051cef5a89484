/*
 * Shows the entries of a shared list, grouped there by file, as flat rows of file, line and text,
 * and jumps to the entry clicked. An update message leads through UpdateView to RefreshBranch,
 * which rewrites the existing rows in place, adds missing ones and leaves the surplus to be
 * deleted. Each row stores only the positions of its file and entry, and GotoSelected looks these
 * up in the shared list again. The two concrete trees at the end supply the list, the menu and the
 * commands.
 */
#include "panes/MarkListTreeCtrl.h"

#include <QMouseEvent>

#include <cstdio>
#include <cstring>

#include "abi/GlobalData.h"
#include "abi/Messages.h"
#include "panes/DockBarMenus.h"
#include "platform/ui/QtText.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"

namespace {

// (文件:%s, 行:%d)
constexpr char kEntryFormat[] = "(\xce\xc4\xbc\xfe:%s, \xd0\xd0:%d)";
// Blank padding of the file-and-line part, in bytes (one cell each in the fixed font).
constexpr size_t kEntryWidth = 25;

// Trailing slashes go first, so "/a/b/" gives "/a"; a path without a slash gives an empty string.
std::string FolderOf(std::string path) {
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

template <class List> CMarkListTreeCtrl<List>::CMarkListTreeCtrl(QWidget* parent) : CListTreeBase(parent) {}

template <class List> LRESULT CMarkListTreeCtrl<List>::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case UM_UPDATE_VIEW:
        // During a build (1) further refreshes wait for the one that ends it (0).
        if (m_nStale && wParam) return 0;
        // Set before UpdateView, because the breakpoint tree picks its images by this value while
        // the rows are refreshed.
        m_nStale = wParam != 0;
        UpdateView();
        return 0;
    default:
        return 0;
    }
}

// Falls back to the path as stored when no project folder is known or no relative path can be
// made.
template <class List> std::string CMarkListTreeCtrl<List>::ShownPath(const std::string& file) const {
    char relative[KIV_PATH_BUFFER] = {};
    if (!m_strProjectFolder.empty() &&
        PathRelativePathToEx(relative, file.c_str(), m_strProjectFolder.c_str(), sizeof relative) == 1)
        return relative;
    return file;
}

template <class List>
std::string CMarkListTreeCtrl<List>::GetTreeText(const std::string& shownPath, const Item& item) const {
    // The first call only measures; the second writes the text, its terminator landing on the
    // string's own.
    const int n = std::snprintf(nullptr, 0, kEntryFormat, shownPath.c_str(), int(item.nLine));
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, kEntryFormat, shownPath.c_str(), int(item.nLine));
    if (text.size() < kEntryWidth) text.append(kEntryWidth - text.size(), ' ');
    // The bounded length also copes with a text that fills the whole array without a terminator.
    text.append(item.szText, strnlen(item.szText, sizeof item.szText));
    return text;
}

template <class List> void CMarkListTreeCtrl<List>::UpdateView() {
    GLOBALDATA* g = CustomGetGlobalData();
    if (!g || !g->pPaneTable) return;
    List* list = SharedList(*g->pPaneTable);
    if (!list) return;
    // Stays empty if the main frame writes nothing; the project folder is then empty and the rows
    // show the stored paths.
    char sysPath[256] = {};
    SendMessage(GetMainFrameWindow(), UM_GET_PROJECT_SYS_PATH, reinterpret_cast<WPARAM>(sysPath), 0);
    sysPath[sizeof sysPath - 1] = 0;
    m_strProjectFolder = FolderOf(sysPath);
    BeginRebuild();
    m_pList = list;
    int cursor = 0;
    // Empty slots are skipped but still counted, so i remains the position GotoSelected passes to
    // GetAt.
    for (int i = 0; i < list->GetSize(); ++i)
        if (const Items* items = list->GetAt(i)) cursor = RefreshBranch(*items, cursor, i);
    // Rows past the last entry are left from a longer list. EndRebuild only compares the pointers
    // it noted, so deleting them before it is fine.
    while (topLevelItemCount() > cursor)
        delete takeTopLevelItem(topLevelItemCount() - 1);
    EndRebuild();
}

// Fills rows from cursor on and returns the first row not used, where the next file continues.
template <class List> int CMarkListTreeCtrl<List>::RefreshBranch(const Items& items, int cursor, int file) {
    const std::string shown = ShownPath(items.m_strFileName);
    for (int j = 0; j < items.GetSize(); ++j) {
        const Item* item = items.GetAt(j);
        if (!item) continue;
        // Entry position in the high 16 bits, file position in the low 16: entry 3 of file 2 gives
        // 0x00030002. GotoSelected unpacks the same layout, so change both together.
        const quint32 data = (quint32(j & 0xFFFF) << 16) | quint32(file & 0xFFFF);
        const std::string text = GetTreeText(shown, *item);
        const int image = GetImageId(*item);
        QTreeWidgetItem* row = topLevelItem(cursor);
        // A new row is appended, which puts it exactly at cursor, since a missing row means cursor
        // equals the row count. Its text is filled in below.
        if (!row) row = TreeInsertItem(QString(), image, data);
        SetItemGbkText(row, text);
        // Data and image are written only when they differ, so an unchanged row causes no item
        // updates.
        if (ItemData(row) != data) SetItemData(row, data);
        if (ItemImage(row) != image) SetItemImage(row, image);
        ++cursor;
    }
    return cursor;
}

template <class List> void CMarkListTreeCtrl<List>::GotoSelected() {
    const QTreeWidgetItem* row = SelectedItem();
    if (!row) return;
    GLOBALDATA* g = CustomGetGlobalData();
    if (!g || !g->pPaneTable) return;
    const List* list = SharedList(*g->pPaneTable);
    if (!list) return;
    const quint32 data = ItemData(row);
    const Items* items = list->GetAt(int(data & 0xFFFF));
    const Item* item = items ? items->GetAt(int(data >> 16)) : nullptr;
    if (!item) return;
    // A copy owned by this call keeps the pointer in the message valid until SendMessage returns.
    const std::string file = items->m_strFileName;
    SendMessage(GetMainFrameWindow(), UM_EDIT_ACTIVE_VIEW, reinterpret_cast<WPARAM>(file.c_str()),
                item->nLine);
}

// A right click only moves the selection, ready for the popup menu, and never jumps. It bypasses
// the base handler, so focus is set by hand. A left click jumps only when it hits a row; on blank
// space it clears the selection.
template <class List> void CMarkListTreeCtrl<List>::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        setFocus();
        RclickSelected(pos);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && RclickSelected(pos)) GotoSelected();
}

// The member templates are defined in this source, so each list type used elsewhere needs its
// instantiation here.
template class CMarkListTreeCtrl<CBookMarkList>;
template class CMarkListTreeCtrl<CBreakPointList>;

// ------------------------------------------------------------------ bookmarks

CBookMarkListTreeCtrl::CBookMarkListTreeCtrl(QWidget* parent) : CMarkListTreeCtrl(parent) {
    setObjectName(QStringLiteral("CBookMarkListTreeCtrl"));
    OnCommand(ID_EDIT_CLEAR_ALL_BOOKMARK,
              [](UINT) { SendMessage(GetMainFrameWindow(), WM_COMMAND, ID_EDIT_CLEAR_ALL_BOOKMARK, 0); });
    OnCommand(ID_BOOKMARK_SEEK, [this](UINT) { GotoSelected(); });
    // A right click on blank space clears the selection, so the menu then shows this command
    // disabled.
    OnUpdateCommand(ID_BOOKMARK_SEEK, [this](kiv::ui::CmdUI& ui) { ui.Enable(SelectedItem() != nullptr); });
}

CBookMarkList* CBookMarkListTreeCtrl::SharedList(const _PaneTable& panes) const {
    return panes.pBookMarkList;
}
UINT CBookMarkListTreeCtrl::MenuResource() const {
    return IDR_BOOKMARK_MENU;
}

// ---------------------------------------------------------------- breakpoints

CBreakPointListTreeCtrl::CBreakPointListTreeCtrl(QWidget* parent) : CMarkListTreeCtrl(parent) {
    setObjectName(QStringLiteral("CBreakPointListTreeCtrl"));
    // The menu's own command id differs from the one the main frame receives, so the two must not
    // be merged.
    OnCommand(ID_EDIT_CLEAR_ALL_BKPT,
              [](UINT) { SendMessage(GetMainFrameWindow(), WM_COMMAND, ID_BREAK_CLEAR_ALL, 0); });
    OnCommand(ID_BREAKPOINT_SEEK, [this](UINT) { GotoSelected(); });
    OnUpdateCommand(ID_BREAKPOINT_SEEK, [this](kiv::ui::CmdUI& ui) { ui.Enable(SelectedItem() != nullptr); });
}

// While m_nStale is set, every breakpoint gets image 7 whatever its bValid says; the update that
// clears it brings image 6 back for the valid ones.
int CBreakPointListTreeCtrl::GetImageId(const CBreakPointItem& item) const {
    if (m_nStale) return 7;
    return item.bValid ? 6 : 7;
}

CBreakPointList* CBreakPointListTreeCtrl::SharedList(const _PaneTable& panes) const {
    return panes.pBreakPointList;
}
UINT CBreakPointListTreeCtrl::MenuResource() const {
    return IDR_BREAKPOINT_MENU;
}
