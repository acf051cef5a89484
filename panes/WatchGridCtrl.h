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

// The watch grid's string numbers.
enum : UINT { IDS_WATCH_PROMPT = 32062 };

enum : UINT {
    IDR_WATCH_MENU = 20009,
    ID_WATCH_DELETE = 32982,
    ID_WATCH_CLEAR = 32983,
    ID_WATCH_FORMAT_BINARY = 32990,
    ID_WATCH_FORMAT_DECIMAL = 32991,
    ID_WATCH_FORMAT_HEX = 32992,
    ID_WATCH_EDIT = 32993,
    ID_WATCH_MEMORY = 32994,
    ID_WATCH_MOVE_DOWN = 32995,
    ID_WATCH_MOVE_UP = 32996,
};

// The text of a string number of the panes' table (GBK).
std::string DockBarString(unsigned number);

class CWatchGridCtrl : public CGridCtrl {
    Q_OBJECT
  public:
    explicit CWatchGridCtrl(QWidget* parent = nullptr);

    BOOL Create(QWidget* parent) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ShowMenu(const QPoint& screen) override;
    // The popup menu updated for the current state and not shown (the caller owns it).
    class QMenu* BuildMenu();

    // The local-variable mode: no prompt row, no expression editing, no
    // adding, deleting or moving of rows.
    void SetLocalMode(bool local);
    bool IsLocalMode() const { return m_bFixedRows; }

    void AddPromptRow();
    // Adds a row for text at a visible index (-1: above the prompt row).
    bool AddExpression(const std::string& text, int index);
    void RefreshValues();
    void RefreshLocals();
    void BuildChildren(CGridNodeItem* row);
    void CommitEdit();
    void CommitCombo();
    void LoadList(const std::vector<std::string>& expressions);
    void SaveList(std::vector<std::string>& expressions) const;
    void CleanList();
    void ClearAll();
    void SetUnifiedFormat(int format);
    // The selected row's path (s.m, a[03], s.a[01]) and the memory window for it.
    std::string RowPath(const CGridNodeItem* row) const;
    void GotoMemory();
    void DeleteRowAt(int index);

    // Dragging rows and dropping text. BeginRowDrag keeps the source and
    // returns the row's text; the drop handlers do what the events ask.
    QMimeData* BeginRowDrag(int index);
    void EndRowDrag();
    bool IsDragging() const { return m_bDragging; }
    Qt::DropAction DragAction(bool ctrlHeld) const;
    bool DropAt(int targetIndex, Qt::DropAction action, const QMimeData* data);

    void MoveRowUp() override;
    void MoveRowDown() override;
    void DeleteRow() override;
    void InsertRow() override;

  protected:
    void RefreshRow(CGridNodeItem* row, const _WatchItem& previous) override;
    void ShowRow(CGridNodeItem* row, bool refresh) override;
    std::string PromptText() const override;

    void resizeEvent(QResizeEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void Calc(WPARAM operation, void* argument) const;
    void EvaluateRow(CGridNodeItem* row);
    void InitRowCells(CGridNodeItem* row);
    void FormatRow(CGridNodeItem* row, bool fresh);
    int DisplayOption() const;
    void MoveRow(int from, int to);
    int PromptIndex() const;
    CGridNodeItem* PromptRow() const;
    bool Owns(const CGridNodeItem* node) const;
    void SetUpCommands();

    int m_nDragSource = -1;
    int m_nDropTarget = -1;
    bool m_bDragging = false;
    bool m_bFirstSize = true;
};
