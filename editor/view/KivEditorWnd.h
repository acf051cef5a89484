#pragma once
// The editor's frame: up to two rows and two columns of views of one
// document. The focused view is the active one; views side by side in a row
// scroll vertically together, views above each other on their own. A split
// is made by dragging the box at the end of a scroll bar, and a divider
// dragged to the edge removes the view it hid. Closing asks once for the
// document and takes every view away from it.
#include <QSplitter>

#include "platform/ui/DocumentArea.h"

namespace kiv::editor {

class CKivEditorView;

class CKivEditorWnd : public kiv::ui::DocumentFrame {
    Q_OBJECT
  public:
    CKivEditorWnd();

    void SetView(kiv::ui::View* view) override;
    bool CanCloseFrame() override;

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    CKivEditorView* Pane(int row, int column) const;
    // Splits into rows x columns (1 or 2 each); new panes show the document.
    void SetSplit(int rows, int columns);
    // May view scroll when the active view scrolls?
    bool IsCanScrollBy(CKivEditorView* view) const;
    static bool IsCanScrollBy(int rows, int columns, int activeRow, int activeColumn, int row, int column);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    CKivEditorView* MakePane();
    void Attach(CKivEditorView* view);
    void Activate(CKivEditorView* view);
    void OnScrolled(CKivEditorView* source, int line);
    void OnSplitRequest(Qt::Orientation orientation);
    void OnSplitterMoved(QSplitter* splitter);
    void Relayout();

    QSplitter* rowsSplitter_;
    QSplitter* rowSplitters_[2] = {};
    CKivEditorView* panes_[2][2] = {};
    int rows_ = 1, columns_ = 1;
    bool asked_ = false;
};

} // namespace kiv::editor
