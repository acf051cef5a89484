#pragma once
// The rows of a grid: a tree of CGridNodeItem, each with its cells, its
// watch record and its children, and the questions about rows shown (a row
// counts once, an expanded row's shown children below it). Window-free, so
// the watch list and its tests use it without a grid.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "abi/MessageRecords.h"

// Row flags.
enum : std::uint32_t {
    GRID_ROW_EXPANDABLE = 0x01,       // a top-level row with children
    GRID_ROW_CHILD_EXPANDABLE = 0x02, // a child row with children
    GRID_ROW_COLLAPSED = 0x08,
    GRID_ROW_EXPANDED = 0x10,
};
// Cell flags.
enum : std::uint32_t {
    GRID_CELL_NAME_EDIT = 0x40,  // the edit box opens and always commits
    GRID_CELL_VALUE_EDIT = 0x80, // the edit box opens and commits a changed text
    GRID_CELL_COMBO = 0x100,
    GRID_CELL_ICON = 0x200,
};

struct _GridCell {
    std::uint32_t nFlags = 0;
    std::uint32_t nImage = 0; // icon of an icon cell, selection of a drop-down cell
    std::uint32_t nLimit = 0; // characters of the edit box, 0 for no limit
    std::string strText;      // GBK
};

class CGridNodeItem;
using CGridNodeItems = std::vector<std::unique_ptr<CGridNodeItem>>;

class CGridNodeItem {
  public:
    static constexpr int kCells = 32;
    CGridNodeItem();

    // A deep copy: fields, a fresh copy of the record and copies of the
    // children, whose parent becomes the copy.
    std::unique_ptr<CGridNodeItem> Copy(CGridNodeItem* parent) const;

    bool HasChildren() const { return (m_nFlags & (GRID_ROW_EXPANDABLE | GRID_ROW_CHILD_EXPANDABLE)) != 0; }
    bool IsExpanded() const { return (m_nFlags & GRID_ROW_EXPANDED) != 0; }
    bool IsCollapsed() const { return (m_nFlags & GRID_ROW_COLLAPSED) != 0; }

    // Cell set-up; a limit of -1 stores 0 (no limit).
    void EnableNameEdit(int column, bool on, int limit = -1);
    void EnableValueEdit(int column, bool on, int limit = -1);
    void EnableCombo(int column, bool on);
    void SetIcon(int column, int image);
    _GridCell& Cell(int column) { return m_Cells[static_cast<std::size_t>(column)]; }
    const _GridCell& Cell(int column) const { return m_Cells[static_cast<std::size_t>(column)]; }

    // Clears the cells, frees the children and the row flags.
    void ResetRow();

    _WatchItem& Item() { return *m_pItem; }
    const _WatchItem& Item() const { return *m_pItem; }
    CGridNodeItem* NextSibling() const;

    std::uint32_t m_nFlags = 0;
    std::uint8_t m_nLevel = 0;
    std::array<_GridCell, kCells> m_Cells;
    std::string m_strName; // GBK
    int m_bChanged = 0;    // draws the value in red
    std::unique_ptr<_WatchItem> m_pItem;
    CGridNodeItems m_Children;
    int m_nFormat = 2;
    CGridNodeItem* m_pParent = nullptr;
    // The row where a new expression is typed; every rule about "the prompt
    // row" asks this mark, never the row's position.
    bool m_bPrompt = false;
    // The children were asked for once (UM_ADD_WATCH is sent only the first time).
    bool m_bChildrenAsked = false;
};

// Rows shown: 1 per row plus, for an expanded row, its shown children.
int CountVisibleRows(const CGridNodeItems& rows);
int VisibleDescendants(const CGridNodeItem* node);
// The row at a visible index (top to bottom), null when none.
CGridNodeItem* FindVisibleRow(const CGridNodeItems& rows, int visibleIndex);
// The visible index of node, -1 when it is not shown.
int VisibleIndexIn(const CGridNodeItems& rows, const CGridNodeItem* node);
// The position among the top-level rows of the one holding a visible index, -1 when none.
int TopLevelPositionIn(const CGridNodeItems& rows, int visibleIndex);
// Whether node is one of the rows; a pointer that may be stale is only compared.
bool ContainsRow(const CGridNodeItems& rows, const CGridNodeItem* node);
