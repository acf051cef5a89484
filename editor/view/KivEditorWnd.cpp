/*
 * Builds and rebuilds a grid of editor views inside nested splitters, with a vertical splitter
 * holding one horizontal splitter per row. Changes in the number of panes go through SetSplit,
 * whether a view asks for a split or a divider is dragged to zero size. It creates or removes
 * views until panes_ matches the wanted grid, then evens the sizes and restores an active view.
 * Signals connected in Attach bring focus, scrolling and split requests back to the frame.
 */
#include "editor/view/KivEditorWnd.h"

#include <QCloseEvent>

#include <algorithm>
#include <utility>

#include "editor/view/KivEditorView.h"

namespace kiv::editor {

CKivEditorWnd::CKivEditorWnd() {
    setObjectName("CKivEditorWnd");
    rowsSplitter_ = new QSplitter(Qt::Vertical);
    rowsSplitter_->setChildrenCollapsible(true);
    connect(rowsSplitter_, &QSplitter::splitterMoved, this, [this] { OnSplitterMoved(rowsSplitter_); });
    // Both row splitters exist from the start and the second is only hidden, so later splits need
    // to add views but never splitters. A child may collapse to size 0, which OnSplitterMoved
    // reads as a request to remove it.
    for (int r = 0; r < 2; ++r) {
        rowSplitters_[r] = new QSplitter(Qt::Horizontal);
        rowSplitters_[r]->setChildrenCollapsible(true);
        QSplitter* s = rowSplitters_[r];
        connect(s, &QSplitter::splitterMoved, this, [this, s] { OnSplitterMoved(s); });
        rowsSplitter_->addWidget(rowSplitters_[r]);
    }
    rowSplitters_[1]->hide();
    setWidget(rowsSplitter_);
}

CKivEditorView* CKivEditorWnd::Pane(int row, int column) const {
    return row >= 0 && row < 2 && column >= 0 && column < 2 ? panes_[row][column] : nullptr;
}

// The view is the sender of all three connections, so they end when it is destroyed and the
// captured pointer cannot outlive it.
void CKivEditorWnd::Attach(CKivEditorView* view) {
    connect(view, &CKivEditorView::viewFocused, this, [this, view] { Activate(view); });
    connect(view, &CKivEditorView::topLineChanged, this, [this, view](int line) { OnScrolled(view, line); });
    connect(view, &CKivEditorView::splitRequested, this,
            [this](Qt::Orientation o, QPoint) { OnSplitRequest(o); });
}

void CKivEditorWnd::SetView(kiv::ui::View* view) {
    auto* ev = qobject_cast<CKivEditorView*>(view);
    // A view of another kind goes to the base class and never enters panes_, so the split code
    // then finds no editor view to work from.
    if (!ev) return kiv::ui::DocumentFrame::SetView(view);
    panes_[0][0] = ev;
    rowSplitters_[0]->addWidget(ev);
    Attach(ev);
    SetActiveViewOnly(ev);
    setFocusProxy(ev);
    if (kiv::ui::Document* doc = ev->GetDocument())
        connect(doc, &kiv::ui::Document::titleChanged, this, [this] { UpdateCaption(); });
    UpdateCaption();
}

// Needs an active document, which SetSplit checks first. The new view has no parent until the
// caller inserts it into a row splitter.
CKivEditorView* CKivEditorWnd::MakePane() {
    kiv::ui::Document* doc = GetActiveDocument();
    auto* view = new CKivEditorView;
    AttachView(doc, view);
    Attach(view);
    return view;
}

// Out-of-range counts are clamped to 1 or 2, so pane 0,0 is always wanted and never removed here.
// Without an active editor view or a document nothing changes, not even rows_ and columns_.
void CKivEditorWnd::SetSplit(int rows, int columns) {
    rows = std::clamp(rows, 1, 2);
    columns = std::clamp(columns, 1, 2);
    auto* active = qobject_cast<CKivEditorView*>(GetActiveView());
    if (!active || !GetActiveDocument()) return;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            const bool wanted = r < rows && c < columns;
            if (wanted && !panes_[r][c]) {
                CKivEditorView* v = MakePane();
                panes_[r][c] = v;
                rowSplitters_[r]->insertWidget(c, v);
                // The caret and scroll position are copied after the initial update, so the new
                // pane opens at the same place as the active one.
                v->OnInitialUpdate();
                v->m_nCaretLine = active->m_nCaretLine;
                v->m_nCaretPos = active->m_nCaretPos;
                v->SetHorzHead(active->m_nHorzHead);
                v->SetVertHead(active->m_nVertHead);
                v->show();
            } else if (!wanted && panes_[r][c]) {
                CKivEditorView* v = panes_[r][c];
                panes_[r][c] = nullptr;
                // If the active pane is removed, pane 0,0 takes over, both as the source for panes
                // created later in this loop and as the view activated at the end.
                if (v == active) active = panes_[0][0];
                if (kiv::ui::Document* d = v->GetDocument()) DetachView(d, v);
                v->hide();
                // Deletion is deferred because this can run inside a signal from the view itself,
                // and Activate may still notify it as the old view.
                v->deleteLater();
            }
        }
    rows_ = rows;
    columns_ = columns;
    Relayout();
    if (active) Activate(active);
}

void CKivEditorWnd::Relayout() {
    rowSplitters_[1]->setVisible(rows_ == 2);
    for (int r = 0; r < rows_; ++r) {
        QList<int> sizes;
        for (int c = 0; c < columns_; ++c)
            sizes << 1000;
        // Equal values act as weights, so the splitter shares the real width evenly.
        rowSplitters_[r]->setSizes(sizes);
    }
    rowsSplitter_->setSizes(rows_ == 2 ? QList<int>{1000, 1000} : QList<int>{1000, 0});
}

void CKivEditorWnd::Activate(CKivEditorView* view) {
    // Returning early keeps a repeated focus signal from sending deactivate and activate calls to
    // the same view.
    if (GetActiveView() == view) return;
    kiv::ui::View* old = GetActiveView();
    SetActiveViewOnly(view);
    setFocusProxy(view);
    if (old) old->OnActivateView(false, view, old);
    view->OnActivateView(true, view, old);
}

bool CKivEditorWnd::IsCanScrollBy(int rows, int columns, int activeRow, int activeColumn, int row,
                                  int column) {
    // In a 2 x 2 grid with 0,0 active, 0,1 follows but 1,0 and 1,1 do not. With a single column,
    // 1,0 does not follow 0,0 either.
    if (row == activeRow && column == activeColumn) return true;
    if (columns == 1) return false;
    if (rows == 1) return true;
    return row == activeRow && column != activeColumn;
}

bool CKivEditorWnd::IsCanScrollBy(CKivEditorView* view) const {
    int ar = 0, ac = 0, vr = -1, vc = -1;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            if (panes_[r][c] == GetActiveView()) ar = r, ac = c;
            if (panes_[r][c] == view) vr = r, vc = c;
        }
    // vr stays -1 for a view that is not in the grid, which therefore never follows.
    return vr >= 0 && IsCanScrollBy(rows_, columns_, ar, ac, vr, vc);
}

void CKivEditorWnd::OnScrolled(CKivEditorView* source, int line) {
    // Only the active view drives the others. A follower that reports its own new top line is
    // ignored here, so scrolling does not echo between panes.
    if (source != GetActiveView()) return;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            if (CKivEditorView* v = panes_[r][c]; v && v != source && IsCanScrollBy(v))
                v->FollowTopLine(line);
}

void CKivEditorWnd::OnSplitRequest(Qt::Orientation orientation) {
    if (orientation == Qt::Vertical)
        SetSplit(2, columns_);
    else
        SetSplit(rows_, 2);
}

void CKivEditorWnd::OnSplitterMoved(QSplitter* splitter) {
    // A pane pressed to nothing goes away.
    const QList<int> sizes = splitter->sizes();
    if (splitter == rowsSplitter_) {
        if (rows_ == 2 && sizes.size() == 2 && (sizes[0] == 0 || sizes[1] == 0)) {
            if (sizes[0] == 0) { // the upper row went: the lower one moves up
                // SetSplit removes the highest row, so the surviving views must first be moved to
                // row 0. Inserting a widget into another splitter also takes it out of its former
                // one.
                for (int c = 0; c < 2; ++c)
                    std::swap(panes_[0][c], panes_[1][c]);
                for (int c = 0; c < 2; ++c)
                    if (panes_[0][c]) rowSplitters_[0]->insertWidget(c, panes_[0][c]);
                for (int c = 0; c < 2; ++c)
                    if (panes_[1][c]) rowSplitters_[1]->insertWidget(c, panes_[1][c]);
            }
            SetSplit(1, columns_);
        }
        return;
    }
    if (columns_ == 2 && sizes.size() >= 2 && (sizes[0] == 0 || sizes[1] == 0)) {
        // Columns are shared by both rows, so collapsing the left pane in one row swaps the panes
        // in both, and SetSplit then drops the right column everywhere.
        if (sizes[0] == 0)
            for (int r = 0; r < 2; ++r) {
                std::swap(panes_[r][0], panes_[r][1]);
                if (panes_[r][0]) rowSplitters_[r]->insertWidget(0, panes_[r][0]);
            }
        SetSplit(rows_, 1);
    }
}

bool CKivEditorWnd::CanCloseFrame() {
    // A granted answer is remembered, so further calls during the same close do not ask again.
    if (asked_) return true;
    kiv::ui::Document* doc = GetActiveDocument();
    if (!doc) return true;
    // Views of this document outside this frame keep it open.
    for (kiv::ui::View* v : doc->Views())
        if (v->GetParentFrame() != this) return true;
    asked_ = doc->SaveModified();
    return asked_;
}

void CKivEditorWnd::closeEvent(QCloseEvent* event) {
    if (!CanCloseFrame()) {
        event->ignore();
        return;
    }
    // Every pane but the active one leaves the document now; the base
    // closing takes the active one and closes the document after the last.
    kiv::ui::View* active = GetActiveView();
    for (auto& row : panes_)
        for (CKivEditorView*& v : row)
            if (v && v != active)
                if (kiv::ui::Document* d = v->GetDocument()) DetachView(d, v);
    kiv::ui::DocumentFrame::closeEvent(event);
    // If the base class refuses the close, the remembered answer is dropped and the next attempt
    // asks again.
    if (!event->isAccepted()) asked_ = false;
}

} // namespace kiv::editor
