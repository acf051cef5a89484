/*
 * Turns Qt events into calls on the window-free core and draws what the core holds. Key and
 * input-method events become virtual keys, control codes or GBK text; the core changes caret,
 * selection and text, then calls back through hooks such as PlaceViewCaret and UpdateAllViews.
 * UpdateSizes derives the margin and the row and column counts from the cell grid, so the grid
 * must exist first; caret placement, scroll bars and painting rest on those numbers. The top line
 * is a document line, while the vertical bar counts shown lines, so hidden lines are converted
 * between the two. The document pointer stays null until OnInitialUpdate, which is why many
 * methods return early without it.
 */
#include "editor/view/KivEditorView.h"

#include <algorithm>
#include <cstdio>

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QScrollBar>

#include "editor/document/KivEditorDoc.h"
#include "editor/engine/EditBuffer.h"
#include "editor/engine/EditorLink.h"
#include "editor/engine/LineState.h"
#include "editor/view/EditorDocument.h"
#include "platform/core/Gbk.h"
#include "editor/popups/EditPopups.h"
#include "platform/ui/Images.h"
#include "platform/ui/KeyFilter.h"

namespace kiv::editor {

namespace {

// A COLORREF keeps red in its low byte and blue in the third: 0x0000FF gives pure red.
QColor Rgb(COLORREF c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
constexpr COLORREF kMarginColour = 0xF0F0F0;
constexpr int kBarSize = 16;
constexpr int kSplitBoxSize = 7;

// The small box at the end of a scroll bar that splits the frame.
class SplitBox : public QWidget {
  public:
    SplitBox(Qt::Orientation o, CKivEditorView* view) : QWidget(view), orientation_(o), view_(view) {
        setCursor(o == Qt::Vertical ? Qt::SplitVCursor : Qt::SplitHCursor);
        setObjectName(o == Qt::Vertical ? "SplitBoxRows" : "SplitBoxColumns");
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0));
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* e) override { start_ = e->globalPosition().toPoint(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint end = e->globalPosition().toPoint();
        // The box splits on release, not while dragging. A movement of 8 pixels or less, adding
        // both directions, counts as a plain click: (5, 3) does nothing, (5, 4) splits at the
        // release point.
        if ((end - start_).manhattanLength() > 8) emit view_->splitRequested(orientation_, end);
    }

  private:
    Qt::Orientation orientation_;
    CKivEditorView* view_;
    QPoint start_;
};

} // namespace

// The core starts without a document. The bars and split boxes must be created before
// CreateNewFont at the end, because it runs UpdateSizes, which places them.
CKivEditorView::CKivEditorView(QWidget* parent) : kiv::ui::View(parent), CEditorViewCore(nullptr) {
    setObjectName("CKivEditorView");
    // Qt no longer clears the background, so PaintRows has to fill the area itself. PaintHold
    // relies on this too: with the paint event swallowed, the old picture stays.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    m_pVBar = new QScrollBar(Qt::Vertical, this);
    m_pHBar = new QScrollBar(Qt::Horizontal, this);
    m_pVSplitBox = new SplitBox(Qt::Vertical, this);
    m_pHSplitBox = new SplitBox(Qt::Horizontal, this);
    // The bars refuse focus so that using them does not take it from the text, which would hide
    // the caret.
    m_pVBar->setFocusPolicy(Qt::NoFocus);
    m_pHBar->setFocusPolicy(Qt::NoFocus);
    // valueChanged also fires when the program sets a bar; UpdateScrollBars raises m_bSettingBars
    // so that the handlers ignore its own changes.
    connect(m_pVBar, &QScrollBar::valueChanged, this, [this](int v) { OnVScroll(v); });
    connect(m_pHBar, &QScrollBar::valueChanged, this, [this](int v) { OnHScroll(v); });
    // Starting a running timer restarts it, so a quick series of caret moves sends one message,
    // 100 ms after the last. The line goes out counted from 1.
    m_CaretTimer.setSingleShot(true);
    m_CaretTimer.setInterval(100);
    connect(&m_CaretTimer, &QTimer::timeout, this, [this] {
        if (EditorHost* host = GetEditorHost())
            if (std::uint32_t pane = GetFuncListWnd())
                host->SendToWindow(pane, UM_EDIT_VAR_SEEK, WPARAM(m_nCaretLine + 1), 0);
    });
    m_ToolTipTimer.setSingleShot(true);
    connect(&m_ToolTipTimer, &QTimer::timeout, this, [this] {
        if (GetDocument()) ShowToolTip();
    });
    m_ListTimer.setSingleShot(true);
    connect(&m_ListTimer, &QTimer::timeout, this, [this] {
        if (GetDocument()) DoShowListMember();
    });
    window_.Register([this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }, this);
    setMouseTracking(true);
    setAcceptDrops(true);
    RegisterEditorMenus();
    BuildCommandMap();
    CreatePopups();
    CreateNewFont();
}

CKivEditorView::~CKivEditorView() = default;

// Null when no document is attached or when it is of another class; callers test for both at once.
EditorDocument* CKivEditorView::GetEditorDocument() const {
    return qobject_cast<EditorDocument*>(GetDocument());
}

// The order matters: the document is attached and its shown lines counted, then the sizes are
// computed with its real line count, and a recorded position is restored last because it needs
// both.
void CKivEditorView::OnInitialUpdate() {
    if (EditorDocument* d = GetEditorDocument()) {
        m_pDoc = &d->EditorDoc();
        m_pDoc->SetOperateParam(&m_OperateParam);
        RecountVisibleLines();
    }
    CreateNewFont();
    // A reopened document comes back where its caret was.
    if (m_pDoc && !m_pDoc->GetPathName().empty())
        if (const _OpenFileItem* r = FindOpenFileItem(GetOpenFileTable(), m_pDoc->GetPathName()))
            RestorePosition(*r);
    PlaceViewCaret(false);
}

// The file may have become shorter since the record was written, so line and column are limited to
// the present text. The line comes first, since the column's limit is that line's length.
void CKivEditorView::RestorePosition(const _OpenFileItem& record) {
    if (!m_pDoc) return;
    const int last = Buffer().GetLastLine();
    m_nCaretLine = std::clamp(record.nCaretLine, 0, last);
    m_nCaretPos = std::clamp(record.nCaretPos, 0, std::max(GetLineLen(m_nCaretLine), 0));
    SetHorzHead(record.nHorzHead);
    SetVertHead(std::clamp(record.nVertHead, 0, last));
    // The recorded top line may leave the caret out of sight: it is written
    // before the caret's move scrolls, and the window may now be smaller.
    m_nRestoredTop = m_nVertHead;
    m_bRestoredCaret = true;
    KeepRestoredCaretInSight();
}

// Runs again at each resize while the restored position still holds; a key press or a move of the
// vertical bar clears the flag, so a later resize does not pull the view back.
void CKivEditorView::KeepRestoredCaretInSight() {
    if (!m_bRestoredCaret || !m_pDoc) return;
    // From the recorded top line at each size, so that a window laid out
    // small first does not keep the scroll that size needed.
    const int top = AdjustLine(m_nRestoredTop, true);
    if (top != m_nVertHead) {
        m_nVertHead = top;
        UpdateScrollBars();
        update();
    }
    if (!IsLineInScreen(m_nCaretLine)) PlaceViewCaret(true);
}

// The text may have changed elsewhere: shown lines are counted before anything converts rows to
// lines, and the caret line is limited to the text before it is placed.
void CKivEditorView::OnUpdate(kiv::ui::View*, LPARAM, void*) {
    if (!m_pDoc) return;
    RecountVisibleLines();
    if (m_nLastLineCount != Buffer().GetLineCount()) UpdateSizes();
    m_nCaretLine = std::clamp(m_nCaretLine, 0, Buffer().GetLastLine());
    PlaceViewCaret(true);
    update();
}

void CKivEditorView::OnActivateView(bool activate, kiv::ui::View*, kiv::ui::View*) {
    if (activate && m_pDoc) {
        if (!m_pDoc->GetPathName().empty())
            OpenDocumentTableOp(GetOpenFileTable(), m_pDoc->GetPathName(), kOpenFileMoveToEnd);
        RefreshMove();
    }
}

// ---------------------------------------------------------------- geometry

void CKivEditorView::CreateNewFont() {
    // Font name and size come from the options, so these are read before the grid is built;
    // UpdateSizes then divides by the new cell size.
    ReadOptions();
    m_pGrid = std::make_unique<kiv::ui::CellGrid>(kiv::ui::FixedFont(m_Options.fontName, m_Options.fontSize));
    UpdateSizes();
}

void CKivEditorView::UpdateSizes() {
    ReadOptions();
    const int lines = m_pDoc ? Buffer().GetLineCount() : 1;
    m_nLastLineCount = lines;
    // The line count is an input to the margin layout, which is why other methods call UpdateSizes
    // when it differs from m_nLastLineCount.
    m_Margin = ComputeMargin(m_Options, m_pGrid->CellWidth(), m_pDoc && m_pDoc->IsInProject(), lines);
    // The default text colour is the complement of the background.
    if (auto* c = static_cast<_ColorOption*>(GetSlot(SLOT_COLOR_OPTION))) {
        // The mask drops the unused top byte: a background of 0xFFFFFF gives text 0x000000, and
        // 0x000080 gives 0xFFFF7F. The view's copy was read before this change, so it is set as
        // well.
        c->Text_FG = ~c->Text_BG & 0xFFFFFF;
        m_Options.colours.Text_FG = c->Text_FG;
    }
    const int w = std::max(0, width() - kBarSize), h = std::max(0, height() - kBarSize);
    // Counts one row beyond the full ones, for a line cut off at the bottom: 100 pixels with
    // 16-pixel cells give 6 + 1 = 7. Code that needs full rows subtracts 1 again.
    m_nViewLines = h / m_pGrid->CellHeight() + 1;
    // The 16 pixels taken off at the right are where PaintRows puts the icon of a line too long to
    // show.
    m_nViewColumns = std::max(w - TextStart() - 16, 0) / m_pGrid->CellWidth();
    m_pVSplitBox->setGeometry(width() - kBarSize, 0, kBarSize, kSplitBoxSize);
    m_pVBar->setGeometry(width() - kBarSize, kSplitBoxSize, kBarSize, h - kSplitBoxSize);
    m_pHSplitBox->setGeometry(0, height() - kBarSize, kSplitBoxSize, kBarSize);
    m_pHBar->setGeometry(kSplitBoxSize, height() - kBarSize, w - kSplitBoxSize, kBarSize);
    RenewFoldIcons();
    UpdateScrollBars();
    update();
}

// Draws the four margin pictures that DrawHead picks by index: 0 a box with a plus, 1 a box with a
// minus, 2 a vertical line, 3 a corner. They depend on cell size and text colours, so they are
// redrawn with each UpdateSizes. With 8 by 16 cells the picture is 16 by 16, r is 3 and a is 2.
void CKivEditorView::RenewFoldIcons() {
    const int cw = 2 * m_pGrid->CellWidth(), ch = m_pGrid->CellHeight();
    const QColor bg = Rgb(m_Options.colours.Text_BG), fg = Rgb(m_Options.colours.Text_FG);
    const int cx = cw / 2, cy = ch / 2;
    const int r = (std::min(cw / 2, ch) - 1) / 2, a = 2 * r / 3;
    for (int k = 0; k < 4; ++k) {
        m_FoldIcons[k] = QPixmap(cw, ch);
        m_FoldIcons[k].fill(bg);
        QPainter p(&m_FoldIcons[k]);
        p.setPen(QPen(fg, 1));
        if (k < 2) {
            p.drawRect(cx - r, cy - r, 2 * r, 2 * r);
            p.drawLine(cx - a, cy, cx + a, cy);
            if (k == 0) p.drawLine(cx, cy - a, cx, cy + a);
        } else if (k == 2) {
            p.drawLine(cx, 0, cx, ch);
        } else {
            p.drawLine(cx, 0, cx, cy);
            p.drawLine(cx, cy, cw, cy);
        }
    }
}

void CKivEditorView::resizeEvent(QResizeEvent*) {
    // Sizes first, because caret placement uses the new row and column counts. A scroll put off
    // for lack of room is carried out here if there is room now.
    UpdateSizes();
    PlaceViewCaret(m_bScrollPending);
    KeepRestoredCaretInSight();
}

void CKivEditorView::UpdateScrollBars() {
    if (!m_pDoc) return;
    // setRange and setValue can both emit valueChanged. Without this flag the handlers would treat
    // that as scrolling by the user and move the view again.
    m_bSettingBars = true;
    const int fullRows = std::max(1, m_nViewLines - 1);
    // The largest value puts the last shown line on the last full row: 100 shown lines and 20 full
    // rows give 80.
    m_pVBar->setRange(0, std::max(0, GetViewLines() - fullRows));
    m_pVBar->setPageStep(fullRows);
    m_pVBar->setValue(ShownBefore(m_nVertHead)); // no line above the first shown one is shown
    m_pHBar->setRange(0, std::max(0, m_Options.maxEditLine - m_nViewColumns));
    m_pHBar->setPageStep(std::max(1, m_nViewColumns));
    m_pHBar->setValue(m_nHorzHead);
    m_bSettingBars = false;
}

// Turns a bar value into a document line, the reverse of ShownBefore: index 0 is the first shown
// line and hidden lines are not counted.
int CKivEditorView::LineFromVisibleIndex(int index) const {
    return AdjustLines(GetViewMinLine(), index, true);
}

void CKivEditorView::OnVScroll(int value) {
    if (m_bSettingBars || !m_pDoc) return;
    m_bRestoredCaret = false;
    HideListMembers();
    const int line = AdjustLine(LineFromVisibleIndex(value), true);
    if (line == m_nVertHead) return;
    m_nVertHead = line;
    // Passing false recomputes the caret rectangle without scrolling; true would bring the view
    // straight back to the caret. As the top line was changed beforehand, PlaceViewCaret sees no
    // change and does not emit topLineChanged, so it is emitted below.
    PlaceViewCaret(false);
    update();
    emit topLineChanged(m_nVertHead);
}

void CKivEditorView::OnHScroll(int value) {
    if (m_bSettingBars || !m_pDoc) return;
    HideListMembers();
    m_nHorzHead = std::clamp(value, 0, std::max(0, m_Options.maxEditLine - m_nViewColumns));
    PlaceViewCaret(false);
    update();
}

// A hidden line is replaced by a shown one before it becomes the top. The signal is sent even when
// the top line stays the same.
void CKivEditorView::SetVertHead(int line) {
    if (!m_pDoc) return;
    m_nVertHead = AdjustLine(line, true);
    UpdateScrollBars();
    update();
    emit topLineChanged(m_nVertHead);
}

void CKivEditorView::SetHorzHead(int column) {
    m_nHorzHead = std::max(0, column);
    UpdateScrollBars();
    update();
}

// Unlike SetVertHead this emits no topLineChanged, so views that follow each other's top line do
// not answer back and forth.
void CKivEditorView::FollowTopLine(int line) {
    if (!m_pDoc || line == m_nVertHead) return;
    m_nVertHead = AdjustLine(line, true);
    UpdateScrollBars();
    PlaceViewCaret(false);
    update();
}

void CKivEditorView::ApplyTopLine() {
    SetVertHead(m_nVertHead);
}

void CKivEditorView::wheelEvent(QWheelEvent* event) {
    if (IsListMembersVisible()) {
        ListMembers()->FilterWheel(event->angleDelta().y());
        return;
    }
    // A usual wheel notch of 120 units gives -120 / 40 = -3, three lines up. Setting the bar's
    // value keeps the result in range and lets OnVScroll do the rest.
    const int steps = -event->angleDelta().y() / 40;
    if (steps) m_pVBar->setValue(m_pVBar->value() + steps);
}

// ---------------------------------------------------------------- caret

bool CKivEditorView::HasTextRoom() const {
    // From the size itself: a view laid out while hidden gets its resize
    // event only when it is shown.
    return width() - kBarSize - TextStart() - 16 >= m_pGrid->CellWidth() &&
           height() - kBarSize >= m_pGrid->CellHeight();
}

// Computes the caret rectangle and, if asked, first moves the top line and left column until the
// caret is in sight. With scroll false the two heads are left as they are.
void CKivEditorView::PlaceViewCaret(bool scroll) {
    if (!m_pDoc) return;
    // A view without room for a line of text (a tab behind the one in front
    // is laid out at no size) cannot tell where the caret would show: it
    // scrolls once it is given the size it is shown at.
    if (scroll && !HasTextRoom()) {
        m_bScrollPending = true;
        scroll = false;
    } else if (scroll) {
        m_bScrollPending = false;
    }
    const int fullRows = std::max(1, m_nViewLines - 1);
    // Rows kept between the caret and the upper or lower edge. Half the rows is the limit, so that
    // the two zones leave a row between them: with 3 full rows the edge is at most 1, with 2 it is
    // 0.
    const int edge = std::min(kCaretEdgeLines, (fullRows - 1) / 2);
    const int oldTop = m_nVertHead, oldLeft = m_nHorzHead;
    if (scroll) {
        // The rows from the top line down to the caret, negative when the caret is above. With 20
        // full rows and an edge of 2, a distance below 2 puts the top 2 lines above the caret, and
        // one above 17 puts it 17 lines above.
        const int dist = GetDistance(m_nCaretLine, m_nVertHead);
        if (dist < edge)
            m_nVertHead = AdjustLines(m_nCaretLine, edge, false);
        else if (dist > fullRows - 1 - edge)
            m_nVertHead = AdjustLines(m_nCaretLine, std::max(fullRows - 1 - edge, 0), false);
        m_nVertHead = AdjustLine(m_nVertHead, true);
        const int disp = GetCursorPos(m_nCaretLine, m_nCaretPos);
        const int cw = m_pGrid->CellWidth();
        const int clientWidth = width() - kBarSize;
        if (disp < m_nHorzHead) {
            // Jumps 20 columns past the caret so that the next moves need no scrolling: caret
            // column 50 with the left column at 60 gives 30.
            m_nHorzHead = std::max(disp - 20, 0);
        } else if (TextStart() + (disp - m_nHorzHead) * cw + 16 >= clientWidth) {
            // The same margin on the right, limited by the longest editable line. Caret column
            // 100, 80 visible columns and a limit of 1000 give 120 - 80 = 40.
            m_nHorzHead = std::max(0, std::min(m_Options.maxEditLine + 1, disp + 20) - m_nViewColumns);
        }
    }
    // The caret stands in the cell grid: display column times cell width.
    const int row = GetDistance(m_nCaretLine, m_nVertHead);
    const int x =
        TextStart() + (GetCursorPos(m_nCaretLine, m_nCaretPos) - m_nHorzHead) * m_pGrid->CellWidth();
    const QRect old = m_rcCaret;
    // An empty rectangle means no caret is drawn: it is left of the text, above or below the rows,
    // or the view has no focus.
    if (x >= TextStart() && row >= 0 && row < m_nViewLines && hasFocus())
        m_rcCaret = QRect(x, row * m_pGrid->CellHeight(), 2, m_pGrid->CellHeight());
    else
        m_rcCaret = QRect();
    if (m_nVertHead != oldTop || m_nHorzHead != oldLeft) {
        // The text moved under the caret: the whole view is drawn again.
        UpdateScrollBars();
        update();
        if (m_nVertHead != oldTop) emit topLineChanged(m_nVertHead);
    } else {
        UpdateScrollBars();
        // Nothing scrolled, so repainting the caret's old and new places is enough; an empty
        // rectangle repaints nothing.
        update(old);
        update(m_rcCaret);
    }
}

void CKivEditorView::StopViewTimers() {
    m_CaretTimer.stop();
    m_ListTimer.stop();
    m_ToolTipTimer.stop();
}

void CKivEditorView::StartCaretTimer() {
    m_CaretTimer.start();
}

void CKivEditorView::Invalidate() {
    update();
}

// An edit in one view can add, remove or unfold lines for the others, so their counts are
// refreshed before they repaint. The modified mark and, if the line count changed, this view's
// sizes follow.
void CKivEditorView::UpdateAllViews() {
    if (kiv::ui::Document* d = GetDocument()) {
        for (kiv::ui::View* v : d->Views())
            if (auto* ev = qobject_cast<CKivEditorView*>(v)) {
                if (ev != this) ev->RefreshVisibleLines();
                ev->update();
            }
    } else {
        update();
    }
    if (EditorDocument* d = GetEditorDocument()) d->SyncModified();
    if (m_pDoc && m_nLastLineCount != Buffer().GetLineCount()) UpdateSizes();
}

namespace {
// Swallows the paint events of the views it is installed on: an opaque view
// keeps what it showed last.
class PaintHold : public QObject {
  public:
    // Returning true stops the event before it reaches the view.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};
} // namespace

// Holding installs one shared filter on the document's editor views; releasing removes it and
// repaints them, since their swallowed paint events are lost. Each hold needs its release, or the
// views keep showing the old picture.
void CKivEditorView::HoldRepaint(bool hold) {
    if (!hold) {
        // A view may be destroyed while the window is pumped during the run; its QPointer is then
        // null and is skipped.
        for (const QPointer<QWidget>& v : m_HeldViews)
            if (v) {
                v->removeEventFilter(m_pPaintHold.get());
                v->update();
            }
        m_HeldViews.clear();
        return;
    }
    if (!m_pPaintHold) m_pPaintHold = std::make_unique<PaintHold>();
    auto holdOne = [this](QWidget* v) {
        v->installEventFilter(m_pPaintHold.get());
        m_HeldViews.emplace_back(v);
    };
    if (kiv::ui::Document* d = GetDocument()) {
        for (kiv::ui::View* v : d->Views())
            if (auto* ev = qobject_cast<CKivEditorView*>(v)) holdOne(ev);
    } else {
        holdOne(this);
    }
}

void CKivEditorView::SaveDocument() {
    if (EditorDocument* d = GetEditorDocument()) d->SaveShortCut();
}

// ---------------------------------------------------------------- painting

FormatState CKivEditorView::MakeFormatState() const {
    FormatState s;
    s.language = m_pDoc->GetDocType();
    s.tabSize = m_pDoc->GetTabSize();
    s.inProject = m_pDoc->IsInProject() != 0;
    // The state borrows pointers to members of this view, so it must not outlive the view;
    // PaintRows uses it within a single paint.
    s.select = &m_SelectBlock;
    s.kept = &m_KeptBlock;
    s.columnSelect = m_bColumnSelect;
    s.brace = &m_Brackets.brace;
    s.round = &m_Brackets.round;
    s.braceLayer = m_Brackets.braceLayer;
    s.caretLine = m_nCaretLine;
    s.errorLine = m_nErrorLine;
    return s;
}

void CKivEditorView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    PaintRows(p, event->rect());
}

// The area limits which rows are drawn, not which columns. Background first, then text and margin
// row by row, the caret last.
void CKivEditorView::PaintRows(QPainter& p, const QRect& area) {
    ReadOptions();
    const _ColorOption& c = m_Options.colours;
    const int clientW = width() - kBarSize, clientH = height() - kBarSize;
    p.fillRect(QRect(0, 0, clientW, clientH), Rgb(c.Text_BG));
    p.fillRect(QRect(clientW, clientH, kBarSize, kBarSize), palette().window());
    if (!m_pDoc) return;
    const int cw = m_pGrid->CellWidth(), ch = m_pGrid->CellHeight();
    const int t = TextStart();
    const FormatState state = MakeFormatState();
    const CEditBuffer& buf = Buffer();
    const int lineCount = buf.GetLineCount();
    const QRect textArea(t, 0, std::max(0, clientW - t), clientH);
    // The cells the text area shows, with one more on each side for glyphs
    // that reach into their neighbours.
    const int firstCell = m_nHorzHead - 1,
              endCell = m_nHorzHead + std::max(m_nViewColumns + 1, (textArea.width() + cw - 1) / cw) + 1;
    // With 16-pixel rows, an area from y 40 to 70 covers rows 2 to 5; the last is one row more
    // than needed unless the view ends sooner.
    const int firstRow = std::max(0, area.top() / ch),
              lastRow = std::min(m_nViewLines, area.bottom() / ch + 1);
    FormattedLine f;
    const bool skip = IsSkipping();
    const int maxLine = skip ? GetViewMaxLine() : buf.GetLastLine();
    int line = m_nVertHead;
    if (firstRow > 0) {
        line = AdjustLines(m_nVertHead, firstRow, true);
        // The count stops at the last line: rows below it show no line.
        if (GetDistance(line, m_nVertHead) < firstRow) line = maxLine + 1;
    }
    for (int row = firstRow; row <= lastRow; ++row) {
        // The increment at the end of each row can land on a hidden line, so hidden lines are
        // passed over before the row is used.
        while (skip && line <= maxLine && IsLineHide(line))
            ++line;
        const int y = row * ch;
        if (line > maxLine) {
            p.fillRect(QRect(0, y, m_Margin.headWidth, ch), Rgb(kMarginColour));
            continue;
        }
        const EDITLINEINFO* info = buf.GetLineInfo(line);
        if (!info || !FormatLine(buf, line, m_Options, state, f)) break;
        p.save();
        // Keeps glyphs that start left of the first visible cell out of the margin. The restore
        // after the runs lifts the clip, which DrawHead needs as it draws outside the text area.
        p.setClipRect(textArea);
        // The formatted text has one byte per cell, so a run's column serves both as an offset
        // into f.text and as a display column; a two-byte character fills two cells.
        for (const LetterRun& run : SplitRuns(f)) {
            if (run.column + run.length <= m_nHorzHead || run.column - m_nHorzHead > m_nViewColumns + 1)
                continue;
            // Only the part of a long run that can show is drawn; a two-byte
            // character at either cut stays whole.
            const std::string_view text = std::string_view(f.text).substr(run.column, run.length);
            // Both cuts are relative to the run. For a run of 200 cells from column 0, with left
            // column 10 and 80 visible columns filling the area, cells 9 to 91 are drawn.
            int from = std::max(firstCell - run.column, 0), to = std::min(endCell - run.column, run.length);
            if (from >= to) continue;
            if (from > 0 && !IsCharBoundary(text, from)) --from;
            if (to < run.length && !IsCharBoundary(text, to)) ++to;
            const RunColours rc = ColoursOf(run.mark, run.overlay, c);
            const int x = t + (run.column + from - m_nHorzHead) * cw;
            p.fillRect(QRect(x, y, (to - from) * cw, ch), Rgb(rc.bg));
            p.setPen(Rgb(rc.fg));
            m_pGrid->DrawRun(p, x, y, text.substr(from, to - from), rc.bold);
        }
        p.restore();
        if (f.longLine) {
            const QPixmap more = kiv::ui::ResourceImage(242);
            if (!more.isNull()) p.drawPixmap(QRect(t + m_nViewColumns * cw, y + (ch - 16) / 2, 16, 16), more);
        }
        DrawHead(p, y, line, *info, lineCount);
        ++line;
    }
    if (!m_rcCaret.isNull() && hasFocus()) p.fillRect(m_rcCaret, Rgb(c.Text_FG));
}

// Draws number, marks and fold picture for one row. Outside gutter style the marks share one
// place, so the drawing order decides what is seen: a later icon covers an earlier one, with the
// program counter on top.
void CKivEditorView::DrawHead(QPainter& p, int y, int line, const EDITLINEINFO& info, int lineCount) {
    const MarginLayout& m = m_Margin;
    const int cw = m_pGrid->CellWidth(), ch = m_pGrid->CellHeight();
    p.fillRect(QRect(0, y, m.headWidth, ch), Rgb(kMarginColour));
    p.fillRect(QRect(m.headWidth, y, m.structWidth, ch), Rgb(m_Options.colours.Text_BG));
    p.setPen(Qt::black);
    if (m.digits) {
        char number[16];
        // Pads with zeros to the margin's digit count: with 4 digits, line index 11 shows as 0012.
        std::snprintf(number, sizeof number, "%0*d", m.digits, line + 1);
        m_pGrid->DrawRun(p, cw, y, number);
    }
    auto icon = [&](int x, int id) {
        const QPixmap pm = kiv::ui::ResourceImage(id);
        if (!pm.isNull()) p.drawPixmap(QRect(x + 2, y + (ch - 16) / 2, 16, 16), pm);
    };
    const bool gutter = m.gutterStyle;
    const int x0 = m.MarkStart();
    if (m.bookmarkIcons && (info.wMarkState & HasBookmark)) icon(x0, 239);
    if (m.inProject && m.breakpointIcons) {
        // Indexed by breakpoint type, which has to lie between 0 and 3; 0 means no breakpoint and
        // draws nothing.
        static const int kIcons[] = {0, 235, 236, 237};
        if (const int type = BreakPointType(info, true)) icon(gutter ? m.BreakpointX() : x0, kIcons[type]);
    }
    const int ax = gutter ? m.AddressX() : x0;
    if (m_Options.sourceDebug && m.inProject && m_Options.viewValidAddr && (info.wMarkState & HasCode)) {
        if (m_Options.viewValidAddrStyle) {
            char text[16];
            std::snprintf(text, sizeof text, "%06X", unsigned(info.nAddress));
            p.setPen(Qt::black);
            // Outside gutter style the text starts 20 pixels in when the execution icon is
            // enabled, as that icon takes pixels 2 to 17 of the same place.
            m_pGrid->DrawRun(p, gutter ? m.AddressTextX() : x0 + (m.executionIcon ? 20 : cw), y, text);
        } else {
            icon(ax, 234);
        }
    }
    if (m_Options.sourceDebug && m.inProject && m.executionIcon && IsProgramCounter(info, m_Options))
        icon(ax, 238);
    if (m_Options.StructView(m_pDoc->GetDocType())) {
        // Stays -1 for a line outside functions, which gets no picture. An opening line shows the
        // plus when it is folded and not temporarily expanded, otherwise the minus. Lines inside
        // get the vertical line, and the closing line or the last line of the text gets the
        // corner.
        int k = -1;
        if (info.wStructState & OpensFunction)
            k = (info.wStructState & IsFoldHead) && !(info.wStructState & IsTempShown) ? 0 : 1;
        else if (info.nBraceDepth != 0)
            k = (info.wStructState & ClosesFunction) || line == lineCount - 1 ? 3 : 2;
        if (k >= 0) p.drawPixmap(m.headWidth, y, m_FoldIcons[k]);
    }
}

// ---------------------------------------------------------------- input

void CKivEditorView::GetLocaOfPoint(QPoint point, int& line, int& column) const {
    const int row = point.y() / m_pGrid->CellHeight();
    // A point above the view gives a negative row and counts upwards from the top line: y -20 with
    // 16-pixel rows is one line up, while -5 still divides to row 0.
    line = row >= 0 ? AdjustLines(m_nVertHead, row, true) : AdjustLines(m_nVertHead, -row, false);
    const int cw = m_pGrid->CellWidth();
    const int x = std::max(0, point.x() - TextStart()) + m_nHorzHead * cw;
    // Rounds to the nearer cell edge, so a click on the right half of a character lands behind it:
    // with 8-pixel cells, x 19 gives column 2 and x 20 gives column 3.
    const int disp = std::min(x / cw + (x % cw >= cw / 2 ? 1 : 0), m_Options.maxEditLine);
    column = GetCaretPos(line, disp);
    // A negative column means the line offers no position there; the present caret position is
    // returned instead.
    if (column < 0) line = m_nCaretLine, column = m_nCaretPos;
}

// Keys are offered in a fixed order: the open member list, the list shortcut, the view's own keys,
// control codes, then printable text. What nobody takes is ignored, so Qt passes it to the parent.
void CKivEditorView::keyPressEvent(QKeyEvent* event) {
    if (!m_pDoc) return;
    m_bRestoredCaret = false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods.testFlag(Qt::ShiftModifier), ctrl = mods.testFlag(Qt::ControlModifier),
               alt = mods.testFlag(Qt::AltModifier);
    SetModifiers(shift, ctrl, alt);
    const int key = event->key();
    // While the list shows, it takes its keys first.
    if (IsListMembersVisible() && ListMembers()->FilterKey(key)) return;
    if (ctrl && alt && key == Qt::Key_T) {
        OnEditShowListMembers();
        return;
    }
    // The keys the view's key handler takes; the others type characters.
    static constexpr int kViewKeys[] = {VK_LEFT, VK_RIGHT,  VK_UP,     VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME,
                                        VK_END,  VK_INSERT, VK_DELETE, VK_F2,   VK_F3,    VK_F4,   VK_F11};
    if (const int vk = kiv::ui::VirtualKeyOf(event);
        std::find(std::begin(kViewKeys), std::end(kViewKeys), vk) != std::end(kViewKeys)) {
        OnKeyDown(vk);
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnChar(ctrl ? 10 : 13); // Ctrl+Return is the line-feed character
        return;
    case Qt::Key_Backspace:
        OnChar(ctrl ? 127 : 8);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Qt reports Shift+Tab as a key of its own, so Shift is set here for the core to tell it
        // from a plain Tab.
        SetModifiers(shift || key == Qt::Key_Backtab, ctrl, alt);
        OnChar(9);
        return;
    case Qt::Key_Escape:
        OnChar(27);
        return;
    default:
        break;
    }
    if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Letters become control codes 1 to 26: Ctrl+A is 1, Ctrl+C is 3, Ctrl+Z is 26.
        OnChar(unsigned(key - Qt::Key_A + 1));
        return;
    }
    if (!ctrl && !event->text().isEmpty() && event->text()[0].isPrint()) {
        if (!TypeQtText(event->text())) event->ignore();
        return;
    }
    event->ignore();
}

// Returns false when nothing was typed, either for empty text or for a character GBK lacks; one
// such character refuses the whole string.
bool CKivEditorView::TypeQtText(const QString& text) {
    // A character GBK cannot hold is refused, never typed as '?'.
    const std::optional<std::string> gbk = kiv::Utf8ToGbkStrict(text.toStdString());
    if (!gbk || gbk->empty()) return false;
    // The text already reflects Shift, and committed input-method text has no modifiers, so none
    // may be left over from an earlier key.
    SetModifiers(false, false, false);
    TypeText(*gbk);
    return true;
}

void CKivEditorView::inputMethodEvent(QInputMethodEvent* event) {
    // Text still being composed is not shown or stored; it enters the document once the input
    // method commits it.
    if (m_pDoc && !event->commitString().isEmpty()) TypeQtText(event->commitString());
    event->accept();
}

QVariant CKivEditorView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Input methods use this rectangle to place their candidate window next to the caret.
    if (query == Qt::ImCursorRectangle) return m_rcCaret;
    return QWidget::inputMethodQuery(query);
}

void CKivEditorView::focusInEvent(QFocusEvent* event) {
    kiv::ui::View::focusInEvent(event);
    m_bFocusLost = false;
    if (!m_pDoc) return;
    m_pDoc->SetOperateParam(&m_OperateParam);
    m_pDoc->RefreshDocumentActive(m_pDoc->GetPathName(), false);
    emit viewFocused();
    // The caret rectangle was emptied when focus was lost; it is built again now that the view has
    // focus, without scrolling.
    PlaceViewCaret(false);
}

void CKivEditorView::focusOutEvent(QFocusEvent* event) {
    kiv::ui::View::focusOutEvent(event);
    m_bFocusLost = true;
    // A menu, a message box or another window took the keys: the popups are
    // children of the main window and would stay on top of them.
    if (ToolTip()) ToolTip()->hide();
    HideListMembers();
    // The repaint is requested before the rectangle is emptied, since afterwards the place to
    // erase would be unknown.
    update(m_rcCaret);
    m_rcCaret = QRect();
}

} // namespace kiv::editor
