/*
 * Builds, copies and resets grid rows, and turns a visible index into a row and back by walking
 * the tree top to bottom. The count, the lookup and its reverse share one rule: a row takes one
 * place, and its children take places only while it is flagged both expandable and expanded. That
 * rule must stay the same in the walks, or selection and drawing would disagree about which row an
 * index means.
 */
#include "panes/GridRows.h"

#include <cstring>

CGridNodeItem::CGridNodeItem() : m_pItem(std::make_unique<_WatchItem>()) {
    std::memset(m_pItem.get(), 0, sizeof(_WatchItem));
}

// Sets the parent pointer but does not add the copy to the parent's children; the caller owns the
// result and inserts it.
std::unique_ptr<CGridNodeItem> CGridNodeItem::Copy(CGridNodeItem* parent) const {
    auto copy = std::make_unique<CGridNodeItem>();
    copy->m_nFlags = m_nFlags;
    copy->m_nLevel = m_nLevel;
    copy->m_Cells = m_Cells;
    copy->m_strName = m_strName;
    copy->m_bChanged = m_bChanged;
    *copy->m_pItem = *m_pItem;
    copy->m_nFormat = m_nFormat;
    copy->m_pParent = parent;
    copy->m_bPrompt = m_bPrompt;
    copy->m_bChildrenAsked = m_bChildrenAsked;
    for (const auto& child : m_Children)
        copy->m_Children.push_back(child->Copy(copy.get()));
    return copy;
}

// Overwrites the cell's flags, so a combo or icon flag set earlier is lost; call EnableCombo and
// SetIcon, which only add their bit, afterwards.
void CGridNodeItem::EnableNameEdit(int column, bool on, int limit) {
    Cell(column).nFlags = on ? std::uint32_t(GRID_CELL_NAME_EDIT) : 0u;
    Cell(column).nLimit = limit < 0 ? 0 : std::uint32_t(limit);
}

void CGridNodeItem::EnableValueEdit(int column, bool on, int limit) {
    Cell(column).nFlags = on ? std::uint32_t(GRID_CELL_VALUE_EDIT) : 0u;
    Cell(column).nLimit = limit < 0 ? 0 : std::uint32_t(limit);
}

void CGridNodeItem::EnableCombo(int column, bool on) {
    if (on)
        Cell(column).nFlags |= GRID_CELL_COMBO;
    else
        Cell(column).nFlags &= ~std::uint32_t(GRID_CELL_COMBO);
}

void CGridNodeItem::SetIcon(int column, int image) {
    Cell(column).nFlags |= GRID_CELL_ICON;
    Cell(column).nImage = std::uint32_t(image);
}

// Name, watch record, format, level, parent and prompt mark survive. Clearing m_bChildrenAsked
// lets the children be asked for again.
void CGridNodeItem::ResetRow() {
    for (_GridCell& cell : m_Cells)
        cell = _GridCell();
    m_Children.clear();
    m_nFlags = 0;
    m_bChildrenAsked = false;
}

CGridNodeItem* CGridNodeItem::NextSibling() const {
    if (!m_pParent) return nullptr; // top-level rows: the grid answers (see DrawCell)
    const auto& list = m_pParent->m_Children;
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i].get() == this) return list[i + 1].get();
    return nullptr;
}

// ---------------------------------------------------------------- rows shown

int VisibleDescendants(const CGridNodeItem* node) {
    return node->IsExpanded() && node->HasChildren() ? CountVisibleRows(node->m_Children) : 0;
}

int CountVisibleRows(const CGridNodeItems& rows) {
    int n = 0;
    for (const auto& row : rows)
        n += 1 + VisibleDescendants(row.get());
    return n;
}

// Searches below collapsed rows too, unlike IndexIn.
bool ContainsRow(const CGridNodeItems& rows, const CGridNodeItem* node) {
    for (const auto& row : rows)
        if (row.get() == node || ContainsRow(row->m_Children, node)) return true;
    return false;
}

namespace {

// Uses index as the number of rows still to skip. With A expanded over A1 and A2, then B, index 3
// drops to 2 after A, to 0 after A's two children, and B is returned; index 2 drops to 1 and is
// resolved among the children as A2.
CGridNodeItem* FindIn(const CGridNodeItems& rows, int& index) {
    for (const auto& row : rows) {
        if (index == 0) return row.get();
        --index;
        const int below = VisibleDescendants(row.get());
        if (index < below) return FindIn(row->m_Children, index);
        index -= below;
    }
    return nullptr;
}

// On failure index has counted the shown rows passed, so it means something only when the result
// is true.
bool IndexIn(const CGridNodeItems& rows, const CGridNodeItem* node, int& index) {
    for (const auto& row : rows) {
        if (row.get() == node) return true;
        ++index;
        if (row->IsExpanded() && row->HasChildren() && IndexIn(row->m_Children, node, index)) return true;
    }
    return false;
}

} // namespace

CGridNodeItem* FindVisibleRow(const CGridNodeItems& rows, int visibleIndex) {
    if (visibleIndex < 0) return nullptr;
    return FindIn(rows, visibleIndex);
}

int VisibleIndexIn(const CGridNodeItems& rows, const CGridNodeItem* node) {
    int index = 0;
    return node && IndexIn(rows, node, index) ? index : -1;
}

int TopLevelPositionIn(const CGridNodeItems& rows, int visibleIndex) {
    int index = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // With two shown children under the first row its span is 3, so indexes 0 to 2 give
        // position 0 and index 3 gives 1.
        const int span = 1 + VisibleDescendants(rows[i].get());
        if (visibleIndex >= index && visibleIndex < index + span) return int(i);
        index += span;
    }
    return -1;
}
