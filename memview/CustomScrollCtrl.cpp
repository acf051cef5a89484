/*
 * Keeps the scroll position as a first visible line and column (headVert_, headHorz_) and makes
 * the scroll bars follow it. A user's action on a bar reaches OnBarAction, becomes a scroll code,
 * and OnVScroll or OnHScroll works out the new head, which SyncBar turns back into a bar position.
 * Heads are 64-bit while bar positions stop at kMaxPixels, so in a long text several lines share
 * one bar position and the head cannot be recovered from the bar. A resize runs UpdateSizes, which
 * renews the cell, client and total sizes this mapping uses.
 */
#include "memview/CustomScrollCtrl.h"

#include <QPainter>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kiv::memview {

namespace {

// A scroll bar that redraws only when what it shows has changed. The range
// is in pixels of the whole text (up to 32767), so a line scroll moves the
// value by several units while the thumb, a few hundred pixels of track,
// mostly stays on the same pixel; the stock bar redraws itself whole on every
// value change, as costly as the page it scrolls.
class ThumbScrollBar : public QScrollBar {
  public:
    explicit ThumbScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {}

  protected:
    // Only value changes are filtered; changes of range, steps or orientation go to the base
    // class. Until the first paint, shown_ holds nothing real, so painted_ lets every change
    // through.
    void sliderChange(SliderChange change) override {
        // Compared with what was last painted: a change that is still to be
        // painted has its update pending already.
        if (change == SliderValueChange && painted_ && Current() == shown_) return;
        QScrollBar::sliderChange(change);
    }

    void paintEvent(QPaintEvent* event) override {
        // Recorded at paint time rather than at change time, so several changes before one paint
        // are still compared with what is on screen.
        shown_ = Current();
        painted_ = true;
        QScrollBar::paintEvent(event);
    }

  private:
    struct Look {
        QRect thumb;
        bool atMinimum = false, atMaximum = false; // the arrows' enabled look
        bool operator==(const Look&) const = default;
    };

    // Asks the style for the thumb's rectangle, so the comparison has the pixel rounding the style
    // itself applies.
    Look Current() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }

    Look shown_;
    bool painted_ = false;
};

} // namespace

CCustomScrollCtrl::CCustomScrollCtrl(QWidget* parent)
    : QAbstractScrollArea(parent), grid_(kiv::ui::FixedFont("", 10)) {
    // The bars are replaced before the connections below are made, because the scroll area deletes
    // the bar it had, and its connections go with it.
    setVerticalScrollBar(new ThumbScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new ThumbScrollBar(Qt::Horizontal));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Without tracking, moves arrive only while a button is down, and the cursor shape could not
    // follow the pointer.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before a paint, so a derived paintEvent has to cover every
    // pixel it is asked for.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Bars that are always shown keep the viewport's size independent of the ranges.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    charWidth_ = GetLineRectWidth();
    lineHeight_ = GetLineRectHeight();
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnBarAction(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnBarAction(Qt::Horizontal, action); });
}

CCustomScrollCtrl::~CCustomScrollCtrl() = default;

// Turns units into lines of RowOffset() units, rounding up so that a partly filled last line
// counts: 100 units at 16 a line give (100 + 15) / 16 = 7 lines. A row offset below 1 is taken as
// 1, which avoids dividing by zero.
void CCustomScrollCtrl::SetMaxRangeVert(std::int64_t units) {
    const long per = std::max<long>(1, RowOffset());
    maxRangeVert_ = units <= 0 ? 0 : (units + per - 1) / per;
}

// At least 1, since widths are divided by it.
int CCustomScrollCtrl::GetLineRectWidth() const {
    return std::max(1, grid_.CellWidth());
}

int CCustomScrollCtrl::GetLineRectHeight() const {
    const int h = grid_.CellHeight();
    return h <= 16 ? 16 : h;
}

// Must run after a change of font, range or viewport size. The totals cover at least the whole
// cells that fit the viewport and are capped at kMaxPixels.
void CCustomScrollCtrl::UpdateSizes() {
    charWidth_ = GetLineRectWidth();
    lineHeight_ = GetLineRectHeight();
    clientWidth_ = viewport()->width();
    clientHeight_ = viewport()->height();
    const std::int64_t columns = clientWidth_ / charWidth_;
    const std::int64_t lines = clientHeight_ / lineHeight_;
    const std::int64_t horz = std::max(maxRangeHorz_, columns);
    const std::int64_t vert = std::max(maxRangeVert_, lines);
    totalWidth_ = static_cast<int>(std::min<std::int64_t>(horz * charWidth_, kMaxPixels));
    totalHeight_ = static_cast<int>(std::min<std::int64_t>(vert * lineHeight_, kMaxPixels));
    // Whole lines may fall short of the viewport: 330 pixels at 16 a line give 20 lines, or 320
    // pixels, which is raised to 330.
    if (totalHeight_ < clientHeight_) totalHeight_ = clientHeight_;
    // Setting the heads to their own values brings both bars in line with the new sizes.
    SetHorzHead(headHorz_);
    SetVertHead(headVert_);
}

void CCustomScrollCtrl::PlaceCaret(bool) {}

// Moves a bar to match its head. While it runs, syncing_ makes OnBarAction ignore actions that the
// setters themselves raise.
void CCustomScrollCtrl::SyncBar(Qt::Orientation orientation) {
    syncing_ = true;
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    const int total = orientation == Qt::Vertical ? totalHeight_ : totalWidth_;
    const int client = orientation == Qt::Vertical ? clientHeight_ : clientWidth_;
    // Only what differs is set: each setter repaints the bar.
    const int maximum = std::max(0, total - client);
    if (bar->minimum() != 0 || bar->maximum() != maximum) bar->setRange(0, maximum);
    const int page = std::max(1, client);
    if (bar->pageStep() != page) bar->setPageStep(page);
    const int step = orientation == Qt::Vertical ? lineHeight_ : charWidth_;
    if (bar->singleStep() != step) bar->setSingleStep(step);
    // A head near the end of the range maps close to the total, beyond the bar's maximum of total
    // minus client, hence the cap.
    const int pos = std::min(maximum, orientation == Qt::Vertical ? GetVertPosFromOffset(headVert_)
                                                                  : GetHorzPosFromOffset(headHorz_));
    // Both are checked because during actionTriggered the slider position has already moved while
    // the value has not. Qt then sets the value from the slider position, so correcting that here
    // makes the bar settle on the head's place.
    if (bar->value() != pos || bar->sliderPosition() != pos) {
        // The view draws from its head, not from the bar's value.
        const QSignalBlocker quiet(bar);
        bar->setValue(pos);
        bar->setSliderPosition(pos);
    }
    syncing_ = false;
}

void CCustomScrollCtrl::SetHorzHead(std::int64_t column) {
    headHorz_ = std::max<std::int64_t>(0, column);
    SyncBar(Qt::Horizontal);
    viewport()->update();
}

// Limits the head only at 0; the cap at LastHead() is applied by OnVScroll.
void CCustomScrollCtrl::SetVertHead(std::int64_t line) {
    headVert_ = std::max<std::int64_t>(0, line);
    SyncBar(Qt::Vertical);
    viewport()->update();
}

std::int64_t CCustomScrollCtrl::LastHead() const {
    return maxRangeVert_ >= pageLines_ ? maxRangeVert_ - pageLines_ + 1 : 0;
}

namespace {
// Scales an offset to pixels as its share of the range: offset 250 of 1000 with a total of 16000
// gives 4000. The offset is first limited to 0..range, and an empty range gives 0.
int PosFromOffset(std::int64_t offset, std::int64_t range, int total) {
    if (range <= 0) return 0;
    const float q =
        static_cast<float>(std::min(std::max<std::int64_t>(offset, 0), range)) / static_cast<float>(range);
    return static_cast<int>(static_cast<float>(total) * q);
}
} // namespace

int CCustomScrollCtrl::GetVertPosFromOffset(std::int64_t offset) const {
    return PosFromOffset(offset, maxRangeVert_, totalHeight_);
}

int CCustomScrollCtrl::GetHorzPosFromOffset(std::int64_t offset) const {
    return PosFromOffset(offset, maxRangeHorz_, totalWidth_);
}

std::int64_t CCustomScrollCtrl::GetOffsetFromVertPos(int pos) const {
    if (totalHeight_ == 0) return 0;
    if (pos + clientHeight_ >= totalHeight_) pos = totalHeight_;
    return static_cast<std::int64_t>(static_cast<float>(maxRangeVert_) *
                                     (static_cast<float>(pos) / static_cast<float>(totalHeight_)));
}

std::int64_t CCustomScrollCtrl::GetOffsetFromHorzPos(int pos) const {
    if (totalWidth_ == 0) return 0;
    if (pos == totalWidth_ - clientWidth_) pos += clientWidth_;
    return static_cast<std::int64_t>(static_cast<float>(maxRangeHorz_) *
                                     (static_cast<float>(pos) / static_cast<float>(totalWidth_)));
}

// Line and page steps start from the head, not the bar, so they stay exact where one pixel stands
// for many lines. An unknown code returns without touching anything.
void CCustomScrollCtrl::OnVScroll(ScrollCode code, int thumb) {
    const std::int64_t cur = headVert_;
    const std::int64_t last = LastHead();
    std::int64_t head = cur;
    switch (code) {
    case kScrollLineUp:
        head = std::max<std::int64_t>(cur - 1, 0);
        break;
    case kScrollLineDown:
        head = std::min(cur + 1, last);
        break;
    case kScrollPageUp:
        head = std::max<std::int64_t>(cur - pageLines_, 0);
        break;
    case kScrollPageDown:
        head = std::min<std::int64_t>(cur + pageLines_, last);
        break;
    case kScrollThumbPosition:
    case kScrollThumbTrack:
        head = std::min(GetOffsetFromVertPos(thumb), last);
        break;
    case kScrollTop:
        head = 0;
        break;
    case kScrollBottom:
        head = last;
        break;
    default:
        return;
    }
    headVert_ = std::max<std::int64_t>(0, head);
    SyncBar(Qt::Vertical);
    // The caret's point depends on the head, so it is placed again, without asking for a scroll to
    // it.
    PlaceCaret(false);
    viewport()->update();
}

void CCustomScrollCtrl::OnHScroll(ScrollCode code, int thumb) {
    const std::int64_t cur = headHorz_;
    std::int64_t head = cur;
    switch (code) {
    case kScrollLineUp:
        head = std::max<std::int64_t>(cur - 1, 0);
        break;
    case kScrollLineDown:
        head = std::min(cur + 1, maxRangeHorz_);
        break;
    case kScrollThumbPosition:
    case kScrollThumbTrack:
        head = GetOffsetFromHorzPos(thumb);
        break;
    case kScrollTop:
        head = 0;
        break;
    case kScrollPageUp:
    case kScrollPageDown:
    // These leave the head alone, but SyncBar below still runs and puts back the slider that the
    // bar has already moved.
    case kScrollBottom:
        break;
    default:
        return;
    }
    headHorz_ = std::max<std::int64_t>(0, head);
    SyncBar(Qt::Horizontal);
    PlaceCaret(false);
    viewport()->update();
}

void CCustomScrollCtrl::OnBarAction(Qt::Orientation orientation, int action) {
    if (syncing_) return;
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    ScrollCode code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = kScrollLineUp;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = kScrollLineDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = kScrollPageUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = kScrollPageDown;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = kScrollTop;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = kScrollBottom;
        break;
    case QAbstractSlider::SliderMove:
        code = kScrollThumbTrack;
        break;
    default:
        return;
    }
    // Qt emits actionTriggered before it updates value(), so the new place is found only in
    // sliderPosition().
    const int thumb = bar->sliderPosition();
    if (orientation == Qt::Vertical)
        OnVScroll(code, thumb);
    else
        OnHScroll(code, thumb);
}

QPoint CCustomScrollCtrl::GetCaretPosFormOffset(std::int64_t line, std::int64_t column) const {
    const std::int64_t x = (column - headHorz_) * charWidth_ + headRectWidth_;
    const std::int64_t y = (line - headVert_) * lineHeight_;
    return QPoint(static_cast<int>(std::clamp<std::int64_t>(x, -kMaxPixels, kMaxPixels)),
                  static_cast<int>(std::clamp<std::int64_t>(y, -kMaxPixels, kMaxPixels)));
}

// The inverse of GetCaretPosFormOffset. A point above the grid leaves line unchanged and one left
// of it leaves column unchanged, so callers set both beforehand. The results are not limited to
// the ranges.
void CCustomScrollCtrl::GetCaretOffsetFormPos(QPoint point, std::int64_t& line, std::int64_t& column) const {
    // Truncating division: a point just above or left of the grid gives 0, not -1.
    const int lineQ = point.y() / lineHeight_;
    if (point.y() >= 0 && lineQ >= 0) line = headVert_ + lineQ;
    const int x = point.x() - headRectWidth_;
    if (x >= 0) column = headHorz_ + x / charWidth_;
}

void CCustomScrollCtrl::ShowViewCaret(bool show) {
    caretShown_ = show;
    viewport()->update();
}

void CCustomScrollCtrl::DrawCaret(QPainter& painter) const {
    if (!caretShown_ || !hasFocus()) return;
    painter.save();
    // XOR with white inverts the pixels beneath, so the caret shows on light and dark backgrounds
    // alike. It has to be drawn after the text.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(QRect(caretPoint_.x(), caretPoint_.y(), 2, lineHeight_), Qt::white);
    painter.restore();
}

void CCustomScrollCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The extra one counts the line or column cut off at the edge. Both counts are renewed before
    // the virtual UpdateSizes, so an override sees current values.
    pageLines_ = viewport()->height() / GetLineRectHeight() + 1;
    pageRows_ = viewport()->width() / GetLineRectWidth() + 1;
    UpdateSizes();
}

// Moves one line per event, whatever the size of the wheel's delta.
void CCustomScrollCtrl::wheelEvent(QWheelEvent* event) {
    OnVScroll(event->angleDelta().y() < 0 ? kScrollLineDown : kScrollLineUp);
    event->accept();
}

void CCustomScrollCtrl::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    PlaceCaret(true);
    viewport()->update();
}

void CCustomScrollCtrl::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    ShowViewCaret(false);
    viewport()->update();
}

void CCustomScrollCtrl::mouseMoveEvent(QMouseEvent* event) {
    viewport()->setCursor(event->position().x() >= headRectWidth_ ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void CCustomScrollCtrl::scrollContentsBy(int, int) {
    // The view draws from its head positions; the bars only follow them.
    viewport()->update();
}

// With false returned, QWidget passes Tab and Backtab on to keyPressEvent instead of moving the
// focus.
bool CCustomScrollCtrl::focusNextPrevChild(bool) {
    return false; // Tab belongs to the control
}

} // namespace kiv::memview
