#pragma once
// The source editor's view: paints the visible rows of its document on a
// cell grid (margin, marks, coloured runs), turns keys and input-method text
// into the window-free rules of CEditorViewCore, and keeps two scroll bars
// that count lines and columns. Every view registers on the message bus.
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include "editor/view/EditorViewCore.h"
#include "editor/view/LineFormatter.h"
#include "editor/view/MarginGeometry.h"
#include "platform/ui/Commands.h"
#include "platform/ui/Document.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/WidgetWindow.h"

class QScrollBar;

namespace kiv::editor {

class EditorDocument;
class CKivEditorWnd;

class CEditToolTipWnd;
class CListMembersWnd;

class CKivEditorView : public kiv::ui::View, public CEditorViewCore, public kiv::ui::CommandMap {
    Q_OBJECT
  public:
    explicit CKivEditorView(QWidget* parent = nullptr);
    ~CKivEditorView() override;

    EditorDocument* GetEditorDocument() const;
    HWND GetSafeHwnd() const { return window_.hwnd(); }

    void OnInitialUpdate() override;
    void OnUpdate(kiv::ui::View* sender, LPARAM hint, void* hintObject) override;
    void OnActivateView(bool activate, kiv::ui::View* activated, kiv::ui::View* deactivated) override;

    // Fonts, sizes and margin from the options (creation, opening, changes).
    void CreateNewFont();
    void UpdateSizes();
    // The top line and first column shown; scroll bars follow.
    void SetVertHead(int line);
    void SetHorzHead(int column);
    // The caret and scroll position of an open-document record (clamped).
    void RestorePosition(const _OpenFileItem& record);
    int TextStart() const { return m_Margin.TextStart(); }
    const kiv::ui::CellGrid& Grid() const { return *m_pGrid; }
    const MarginLayout& Margin() const { return m_Margin; }
    int ViewLineCount() const { return m_nViewLines; }
    int ViewColumnCount() const { return m_nViewColumns; }
    // Caret rectangle in view coordinates (empty when not shown).
    QRect CaretRect() const { return m_rcCaret; }
    // Paints count rows starting at the top line into painter (the
    // benchmark and paintEvent share it).
    void PaintRows(QPainter& painter, const QRect& area);
    QScrollBar* VerticalBar() const { return m_pVBar; }
    QScrollBar* HorizontalBar() const { return m_pHBar; }
    // The splitter asks this view to follow another's vertical scroll.
    void FollowTopLine(int line);

    // --- commands, popups and the mouse (tests and the shell look at these)
    // Class of a client point: 1 line numbers, 2 bookmarks, 3 breakpoints,
    // 4 fold column, 5 text, 6 right of the shown columns.
    int GetPointState(QPoint point) const;
    // The mouse cursor over a client point: the bookmark and breakpoint
    // columns' own, the I-beam over text outside the selection, else the arrow.
    void SetCursorFor(QPoint point);
    void GetLocaOfPoint(QPoint point, int& line, int& column) const;
    CEditToolTipWnd* ToolTip() const { return m_pToolTip; }
    CListMembersWnd* ListMembers() const { return m_pListMembers; }
    // Timer 2 and 9 actions, also run directly by tests.
    void ShowToolTip();
    void DoShowListMember();
    void SetLastMousePoint(QPoint p) { m_ptLastMouse = p; }
    // Whether a drag of the selection started here is running.
    bool IsDragSource() const { return m_bDragSource; }
    // The drag loop sets it while a drag of the selection runs; tests that
    // send drag events stand in for the loop.
    void SetDragSource(bool on) { m_bDragSource = on; }
    // The context menu resource for a point (246 text, 247 margin).
    int ContextMenuFor(QPoint point) const;
    static void RegisterEditorMenus();
    void OnEditShowListMembers() override;
    void HideListMembers() override;
    bool IsListMembersVisible() const override;
    void RefreshListMemberSelect(int initial) override;

  signals:
    void topLineChanged(int line);
    void viewFocused();
    void splitRequested(Qt::Orientation orientation, QPoint globalPos);

  protected:
    // --- CEditorViewCore hooks
    int ViewRows() const override { return m_nViewLines; }
    void Invalidate() override;
    void UpdateAllViews() override;
    void HoldRepaint(bool hold) override;
    void PlaceViewCaret(bool scroll) override;
    void ApplyTopLine() override;
    void StopViewTimers() override;
    void StartCaretTimer() override;
    void SaveDocument() override;
    bool GetClipboardText(std::string& gbk) const override;
    void SetClipboardText(const std::string& gbk) override;
    void DoFind() override;
    void DoReplace() override;
    void OnGoto() override;

    // --- Qt
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

  private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    FormatState MakeFormatState() const;
    void DrawHead(QPainter& p, int y, int line, const EDITLINEINFO& info, int lineCount);
    void RenewFoldIcons();
    void UpdateScrollBars();
    void OnVScroll(int value);
    void OnHScroll(int value);
    int LineFromVisibleIndex(int index) const;
    bool TypeQtText(const QString& text);
    void BuildCommandMap();
    void CreatePopups();
    std::string DialogInitialText() const;
    void DoDrop();
    void DoDropCopy(const std::string& text);
    void DoDropMove(const std::string& text);
    void ClearTempExpandForClick(int line);
    void KeepRestoredCaretInSight();
    bool HasTextRoom() const;

    kiv::ui::MessageWindow window_;
    std::unique_ptr<kiv::ui::CellGrid> m_pGrid;
    MarginLayout m_Margin;
    int m_nViewLines = 1;
    int m_nViewColumns = 1;
    QScrollBar* m_pVBar = nullptr;
    QScrollBar* m_pHBar = nullptr;
    QWidget* m_pVSplitBox = nullptr;
    QWidget* m_pHSplitBox = nullptr;
    QRect m_rcCaret;
    bool m_bFocusLost = true;
    bool m_bSettingBars = false;
    // A restored caret is kept in sight until the user moves or scrolls.
    bool m_bRestoredCaret = false;
    int m_nRestoredTop = 0;
    // The caret moved while the view had no room to show it: the scroll to
    // it waits for the view's next size.
    bool m_bScrollPending = false;
    QPixmap m_FoldIcons[4]; // plus box, minus box, vertical line, corner
    QTimer m_CaretTimer;    // timer 4: tells the function list where the caret is
    QTimer m_ToolTipTimer;  // timer 2: the mouse rested
    QTimer m_ListTimer;     // timer 9: list members open
    CEditToolTipWnd* m_pToolTip = nullptr;
    CListMembersWnd* m_pListMembers = nullptr;
    QPoint m_ptLastMouse{-1, -1};
    QPoint m_ptPress;
    bool m_bLineSelect = false;
    bool m_bDragPending = false;
    bool m_bDragSource = false;
    bool m_bCaptured = false;
    bool m_bDragCtrl = false;
    int m_nLastLineCount = -1;
    std::unique_ptr<QObject> m_pPaintHold;      // HoldRepaint's filter
    std::vector<QPointer<QWidget>> m_HeldViews; // the views it holds
};

} // namespace kiv::editor
