#include "memview/CustomScrollCtrl.h"

#include <QPainter>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kiv::memview {

CCustomScrollCtrl::CCustomScrollCtrl(QWidget* parent)
    : QAbstractScrollArea(parent), grid_(kiv::ui::FixedFont("", 10)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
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

void CCustomScrollCtrl::SetMaxRangeVert(std::int64_t units) {
    const long per = std::max<long>(1, RowOffset());
    maxRangeVert_ = units <= 0 ? 0 : (units + per - 1) / per;
}

int CCustomScrollCtrl::GetLineRectWidth() const {
    return std::max(1, grid_.CellWidth());
}

int CCustomScrollCtrl::GetLineRectHeight() const {
    const int h = grid_.CellHeight();
    return h <= 16 ? 16 : h;
}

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
    if (totalHeight_ < clientHeight_) totalHeight_ = clientHeight_;
    SetHorzHead(headHorz_);
    SetVertHead(headVert_);
}

void CCustomScrollCtrl::PlaceCaret(bool) {}

void CCustomScrollCtrl::SyncBar(Qt::Orientation orientation) {
    syncing_ = true;
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    const int total = orientation == Qt::Vertical ? totalHeight_ : totalWidth_;
    const int client = orientation == Qt::Vertical ? clientHeight_ : clientWidth_;
    bar->setRange(0, std::max(0, total - client));
    bar->setPageStep(std::max(1, client));
    bar->setSingleStep(orientation == Qt::Vertical ? lineHeight_ : charWidth_);
    const int pos =
        orientation == Qt::Vertical ? GetVertPosFromOffset(headVert_) : GetHorzPosFromOffset(headHorz_);
    bar->setValue(pos);
    bar->setSliderPosition(pos);
    syncing_ = false;
}

void CCustomScrollCtrl::SetHorzHead(std::int64_t column) {
    headHorz_ = std::max<std::int64_t>(0, column);
    SyncBar(Qt::Horizontal);
    viewport()->update();
}

void CCustomScrollCtrl::SetVertHead(std::int64_t line) {
    headVert_ = std::max<std::int64_t>(0, line);
    SyncBar(Qt::Vertical);
    viewport()->update();
}

std::int64_t CCustomScrollCtrl::LastHead() const {
    return maxRangeVert_ >= pageLines_ ? maxRangeVert_ - pageLines_ + 1 : 0;
}

namespace {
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
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(QRect(caretPoint_.x(), caretPoint_.y(), 2, lineHeight_), Qt::white);
    painter.restore();
}

void CCustomScrollCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    pageLines_ = viewport()->height() / GetLineRectHeight() + 1;
    pageRows_ = viewport()->width() / GetLineRectWidth() + 1;
    UpdateSizes();
}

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

bool CCustomScrollCtrl::focusNextPrevChild(bool) {
    return false; // Tab belongs to the control
}

} // namespace kiv::memview
