#pragma once
// The view of the watch panes: the user types expressions (or, in the
// local-variable pane, sees the current function's variables), the project
// library's evaluator fills each row's record, and structures, arrays and
// pointers expand into child rows. The expression list goes to and from the
// project's watch file; other modules add expressions by message or by
// dropping text.
#include <QMimeData>

#include <string>
#include <vector>

#include "panes/GridCtrl.h"
#include "panes/WatchList.h"
#include "panes/WatchTexts.h"

class CWatchGridCtrl : public CGridCtrl {
    Q_OBJECT
  public:
    explicit CWatchGridCtrl(QWidget* parent = nullptr);

    BOOL Create(QWidget* parent) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ShowMenu(const QPoint& screen) override;
    // The popup menu updated for the current state and not shown (the caller owns it).
    class QMenu* BuildMenu();

    // The rows and their operations, without the window.
    WatchList& List() { return m_List; }
    const WatchList& List() const { return m_List; }

    // The local-variable mode: no prompt row, no expression editing, no
    // adding, deleting or moving of rows.
    void SetLocalMode(bool local) { m_List.SetLocalMode(local); }
    bool IsLocalMode() const { return m_List.IsLocalMode(); }

    void AddPromptRow() { m_List.AddPromptRow(); }
    // Adds a row for text at a visible index (-1: above the prompt row).
    bool AddExpression(const std::string& text, int index) { return m_List.AddExpression(text, index); }
    void RefreshValues() { m_List.RefreshValues(); }
    void RefreshLocals() { m_List.RefreshLocals(); }
    void BuildChildren(CGridNodeItem* row) { m_List.BuildChildren(row); }
    // The in-place editors' commits for the selected row.
    void CommitEdit();
    void CommitCombo() { m_List.SetRowFormat(GetComboSel()); }
    void LoadList(const std::vector<std::string>& expressions) { m_List.LoadList(expressions); }
    void SaveList(std::vector<std::string>& expressions) const { m_List.SaveList(expressions); }
    void CleanList() { m_List.CleanList(); }
    void ClearAll() { m_List.ClearAll(); }
    void SetUnifiedFormat(int format) { m_List.SetUnifiedFormat(format); }
    // The selected row's path (s.m, a[03], s.a[01]) and the memory window for it.
    std::string RowPath(const CGridNodeItem* row) const { return m_List.RowPath(row); }
    void GotoMemory() { m_List.GotoMemory(); }
    void DeleteRowAt(int index) { m_List.DeleteRowAt(index); }

    // Dragging rows and dropping text. BeginRowDrag keeps the source and
    // returns the row's text; the drop handlers do what the events ask.
    QMimeData* BeginRowDrag(int index);
    void EndRowDrag();
    bool IsDragging() const { return m_bDragging; }
    Qt::DropAction DragAction(bool ctrlHeld) const;
    bool DropAt(int targetIndex, Qt::DropAction action, const QMimeData* data);

    void MoveRowUp() override { m_List.MoveRowUp(); }
    void MoveRowDown() override { m_List.MoveRowDown(); }
    void DeleteRow() override { m_List.DeleteRowAt(GetSelectedIndex()); }
    void InsertRow() override;

  protected:
    void RefreshRow(CGridNodeItem* row, const _WatchItem& previous) override {
        m_List.RefreshRow(row, previous);
    }
    void ShowRow(CGridNodeItem* row, bool refresh) override { m_List.ShowRow(row, refresh); }
    std::string PromptText() const override { return m_List.PromptText(); }
    bool FixedRows() const override { return m_List.IsLocalMode(); }

    void resizeEvent(QResizeEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The list's view and evaluator: this grid and the project's file tree window.
    class Host : public WatchListHost {
      public:
        explicit Host(CWatchGridCtrl& grid) : m_Grid(grid) {}
        void Calc(std::uintptr_t operation, void* argument) override;
        int DisplayOption() const override;
        CGridNodeItem* SelectedRow() const override { return m_Grid.GetSelectedRow(); }
        void SelectRow(const CGridNodeItem* row) override { m_Grid.SelectRow(row); }
        void BeginChange() override { m_Grid.BeginChange(); }
        void EndChange() override { m_Grid.EndChange(); }
        void Repaint() override { m_Grid.Repaint(); }

      private:
        CWatchGridCtrl& m_Grid;
    };
    void SetUpCommands();

    Host m_Host{*this};
    WatchList m_List{m_Rows, m_Host};
    int m_nDragSource = -1;
    int m_nDropTarget = -1;
    bool m_bDragging = false;
    bool m_bFirstSize = true;
};
