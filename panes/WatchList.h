#pragma once
// The rows of a watch pane and what the user does with them, without the
// window: the prompt row where an expression is typed, adding, inserting,
// deleting and moving rows, the project's expression list, evaluation and
// refresh through the project's evaluator, children of structures, arrays
// and pointers, edited values and display formats, and the local-variable
// mode that follows the current function. The grid shows the rows and asks.
#include <cstdint>
#include <string>
#include <vector>

#include "panes/GridRows.h"

// What the list needs from its view and from the evaluator.
class WatchListHost {
  public:
    virtual ~WatchListHost() = default;
    // UM_CALC_EXPRESS to the evaluator: an operation code (or an
    // expression's text) and its argument.
    virtual void Calc(std::uintptr_t operation, void* argument) = 0;
    // The watch panes' display option (WATCH_DISPLAY_*).
    virtual int DisplayOption() const = 0;
    // The view's selected row; selecting null clears the selection.
    virtual CGridNodeItem* SelectedRow() const = 0;
    virtual void SelectRow(const CGridNodeItem* row) = 0;
    // A change of the rows, nested: the view follows at the outermost end.
    virtual void BeginChange() = 0;
    virtual void EndChange() = 0;
    // Values or formats changed in place.
    virtual void Repaint() = 0;
};

class WatchList {
  public:
    // rows: the grid's rows, which this list fills and changes.
    WatchList(CGridNodeItems& rows, WatchListHost& host) : m_Rows(rows), m_Host(host) {}

    // The local-variable mode: no prompt row, no expression editing, no
    // adding, deleting or moving of rows.
    void SetLocalMode(bool local);
    bool IsLocalMode() const { return m_bLocal; }

    std::string PromptText() const;
    CGridNodeItem* PromptRow() const;
    int PromptIndex() const;
    // Whether node is still one of the rows.
    bool Owns(const CGridNodeItem* node) const;

    void AddPromptRow();
    // Adds a row for text at a visible index (-1: above the prompt row) and selects it.
    bool AddExpression(const std::string& text, int index);
    // Deletes the top-level row at a visible index and selects the row that takes its place.
    void DeleteRowAt(int index);
    // Inserts an empty row above the selected one (or the prompt row) and
    // selects it; null when nothing was inserted.
    CGridNodeItem* InsertRow();
    void MoveRowUp();
    void MoveRowDown();
    // Moves the top-level row at visible index from to visible index to
    // (-1: above the prompt row), never below the prompt row.
    void MoveRow(int from, int to);
    // A copy of the top-level row at visible index source placed at target
    // (above the prompt row when target is none or the prompt row).
    bool CopyRow(int source, int target);
    void ClearAll();
    // The pane keeps no prompt row until the list is loaded or cleared again.
    void CleanList();
    void LoadList(const std::vector<std::string>& expressions);
    void SaveList(std::vector<std::string>& expressions) const;

    // What the commands may do with the selection at visible index selected.
    bool CanDelete(const CGridNodeItem* selected) const;
    bool CanMoveUp(int selected) const;
    bool CanMoveDown(int selected) const;

    void RefreshValues();
    void RefreshLocals();
    void BuildChildren(CGridNodeItem* row);
    // A row read again (refresh) or shown for the first time as a child.
    void ShowRow(CGridNodeItem* row, bool refresh);
    // A row evaluated again; previous is its record before.
    void RefreshRow(CGridNodeItem* row, const _WatchItem& previous);

    // The text committed in the selected row's expression cell: a new
    // expression, the prompt back, or the row deleted when emptied.
    void CommitName(const std::string& text);
    // The text committed in the selected row's value cell: written to the target when it reads as a number.
    void CommitValue(const std::string& text);
    // A display format (WATCH_FORMAT_*) for the selected row, or for every row.
    void SetRowFormat(int format);
    void SetUnifiedFormat(int format);

    // The row's path (s.m, a[03], s.a[01]) and the memory window for the selected row.
    std::string RowPath(const CGridNodeItem* row) const;
    void GotoMemory();

  private:
    void Calc(std::uintptr_t operation, void* argument) const { m_Host.Calc(operation, argument); }
    void EvaluateRow(CGridNodeItem* row);
    void InitRowCells(CGridNodeItem* row);
    void FormatRow(CGridNodeItem* row, bool fresh);
    int SelectedIndex() const { return VisibleIndexIn(m_Rows, m_Host.SelectedRow()); }
    int ItemCount() const { return CountVisibleRows(m_Rows); }

    CGridNodeItems& m_Rows;
    WatchListHost& m_Host;
    bool m_bLocal = false;
};
