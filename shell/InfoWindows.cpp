/*
 * Draws two small frameless tool windows on a common base that paints the frame and handles
 * closing, dragging and sizing by mouse. The value window keeps a copy of a record, reads its
 * bytes by sending driver calls to the host window, and paints them as hex. The status window
 * splits a polled text into lines, grows to hold them and paints them above a clock strip. Setting
 * or refreshing data fills the buffers first and then asks for a repaint; painting itself calls no
 * driver.
 */
#include "shell/InfoWindows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "abi/Messages.h"
#include "platform/core/Gbk.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Images.h"
#include "platform/core/MessageBus.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScreenFit.h"

namespace {
constexpr int kBox = 10; // icon and close box, title strip height
constexpr int kEdge = 4; // the sizing border
constexpr int kMinWidth = 50;
constexpr int kStatusSize = 200; // the status window's first width and height
constexpr int kLineLeft = 10;    // status lines: left edge, first line's top, box height
constexpr int kLineTop = 10;
constexpr int kLineBox = 25;
constexpr int kClockStrip = 15;
constexpr const char* kFace = "\xcb\xce\xcc\xe5"; // 宋体
} // namespace

// ---------------------------------------------------------------- common

CScratchpadCtrl::CScratchpadCtrl(QWidget* parent, HWND host)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), host_(host) {
    const QPalette pal = QApplication::palette();
    background_ = pal.color(QPalette::ToolTipBase);
    text_ = pal.color(QPalette::ToolTipText);
    title_ = pal.color(QPalette::Active, QPalette::Highlight);
    cross_ = pal.color(QPalette::Active, QPalette::HighlightedText);
    kiv::ui::InstallFontSubstitutes();
    font_ = QFont(kiv::ui::FromGbk(kFace), 9);
    setFont(font_);
    // Without tracking, moves arrive only while a button is down, and the sizing cursors could not
    // follow the pointer over the edges.
    setMouseTracking(true);
    setMinimumWidth(kMinWidth);
    // Tells Qt not to erase the background, so each paintEvent has to cover the whole window;
    // PaintFrame's first fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A repaint each second keeps the status window's clock current. The timer is a child of the
    // window and is deleted with it.
    clock_ = new QTimer(this);
    connect(clock_, &QTimer::timeout, this, [this] { update(); });
    clock_->start(1000);
}

CScratchpadCtrl::~CScratchpadCtrl() = default;

QRect CScratchpadCtrl::IconBox() const {
    return QRect(0, 0, kBox, kBox);
}

// Starts 12 pixels in and ends 12 before the right edge, which leaves a gap of 2 beside each
// 10-pixel box: in a window 250 wide the strip is 226 wide.
QRect CScratchpadCtrl::TitleBox() const {
    return QRect(12, 0, std::max(0, width() - 24), kBox);
}

QRect CScratchpadCtrl::CloseBox() const {
    return QRect(width() - kBox, 0, kBox, kBox);
}

int CScratchpadCtrl::LineHeight() const {
    return QFontMetrics(font_).size(Qt::TextSingleLine, QStringLiteral("N")).height();
}

// Has to run before other drawing, because it fills the whole window. Pen and render hint are
// restored at the end, and DrawLine sets its own pen and font.
void CScratchpadCtrl::PaintFrame(QPainter& painter) {
    painter.fillRect(rect(), background_);
    const QPixmap icon = kiv::ui::ResourceImage(457);
    if (!icon.isNull()) painter.drawPixmap(IconBox(), icon);
    painter.fillRect(TitleBox(), title_);
    const QRect close = CloseBox();
    painter.fillRect(close, title_);
    // The 10-pixel box shrinks to a 5-pixel square for the cross.
    const QRect cross = close.adjusted(2, 2, -3, -3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(cross_, 2));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.bottomLeft(), cross.topRight());
    painter.setPen(QPen(Qt::black, 1));
    // A one-pixel outline is drawn one pixel past a rectangle's width and height, so both are
    // reduced by 1 to keep the right and bottom lines inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.restore();
}

void CScratchpadCtrl::DrawLine(QPainter& painter, const QRect& box, const std::string& gbk) {
    painter.setPen(text_);
    painter.setFont(font_);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kiv::ui::FromGbk(gbk));
}

void CScratchpadCtrl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centred over the frame once; later it keeps the place it was dragged to.
    if (centred_) return;
    centred_ = true;
    if (QWidget* p = parentWidget()) {
        QRect g = geometry();
        g.moveCenter(p->frameGeometry().center());
        move(g.topLeft());
    }
    // Over a frame that reaches past the screen's edge it stays on the screen.
    kiv::ui::KeepInsideScreen(this);
}

// Bit 1 is the right edge, bit 2 the bottom edge, 3 the corner; left and top do not size. In a 200
// by 200 window, (197, 100) gives 1 and (197, 197) gives 3. The right edge starts below the title
// strip, so no sizing cursor appears over the close box.
int CScratchpadCtrl::EdgesAt(const QPoint& p) const {
    int edges = 0;
    if (p.x() >= width() - kEdge && p.y() >= kBox) edges |= 1;
    if (p.y() >= height() - kEdge) edges |= 2;
    return edges;
}

void CScratchpadCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    // Tested before the edges, and left without starting a drag.
    if (CloseBox().contains(p)) {
        hide();
        return;
    }
    edges_ = EdgesAt(p);
    drag_ = edges_ ? Drag::Resize : Drag::Move;
    // Global coordinates, since local ones would shift as the window moves under the pointer. Each
    // move is worked out from this point and the geometry at the press, so errors do not add up.
    pressGlobal_ = event->globalPosition().toPoint();
    pressGeometry_ = geometry();
    event->accept();
}

void CScratchpadCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint delta = event->globalPosition().toPoint() - pressGlobal_;
    if (drag_ == Drag::Move) {
        move(pressGeometry_.topLeft() + delta);
    } else if (drag_ == Drag::Resize) {
        QSize size = pressGeometry_.size();
        // Stops at the minimum: a window 250 wide pulled 230 to the left becomes 50, not 20.
        if (edges_ & 1) size.setWidth(std::max(kMinWidth, size.width() + delta.x()));
        if (edges_ & 2) size.setHeight(std::max(kBox + 1, size.height() + delta.y()));
        // From here on FitText leaves the size alone.
        sizedByUser_ = true;
        resize(size);
    } else {
        const int edges = EdgesAt(event->position().toPoint());
        setCursor(edges == 3   ? Qt::SizeFDiagCursor
                  : edges == 1 ? Qt::SizeHorCursor
                  : edges == 2 ? Qt::SizeVerCursor
                               : Qt::ArrowCursor);
    }
}

void CScratchpadCtrl::mouseReleaseEvent(QMouseEvent* event) {
    drag_ = Drag::None;
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- value window

CValueScratchpad::CValueScratchpad(QWidget* parent, HWND host) : CScratchpadCtrl(parent, host) {
    setObjectName(QStringLiteral("CValueScratchpad"));
    resize(250, 100);
}

// Copies the record, so the caller's need not outlive the call. Null keeps the value shown before.
// The terminators are forced because the two strings are later used as C strings, and a record
// without an export name counts as having no bytes.
void CValueScratchpad::SetInfo(const _ValueInfoItem* info) {
    if (!info) return;
    std::memcpy(&info_, info, sizeof info_);
    info_.szCaption[sizeof info_.szCaption - 1] = '\0';
    info_.szReadExport[sizeof info_.szReadExport - 1] = '\0';
    if (!info_.szReadExport[0]) info_.nCount = 0;
    // A count past what a window shows is a damaged record, not a value.
    info_.nCount = std::min(info_.nCount, kMaxCount);
    valueSet_ = true;
    ReadValue();
    update();
}

void CValueScratchpad::Refresh() {
    if (!valueSet_) return;
    ReadValue();
    update();
}

void CValueScratchpad::ReadValue() {
    const std::uint32_t count = info_.nCount;
    if (data_.size() < count) {
        data_.resize(count, 0);
        valid_.resize(count, 0);
    }
    std::fill(valid_.begin(), valid_.end(), 0);
    if (count == 0 || !info_.szReadExport[0]) return;
    // One driver call moves at most kChunk bytes.
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t n = std::min(kChunk, count - done);
        // The block is on the stack and points into the buffers, so the receiver must be done with
        // it when SendMessage returns.
        _DriverCallBlock block{};
        block.nCount = n;
        block.nAddress = info_.nAddress + done;
        block.pData = data_.data() + done;
        block.pValid = valid_.data() + done;
        SendMessage(host_, UM_CALL_DRIVER_EXPORT, WPARAM(info_.szReadExport), LPARAM(&block));
        done += n;
    }
}

// Counts three average characters per byte, a space and two digits, over the width plus 24. At
// width 250 and an average of 8 that is 274 / 24 = 11. Both limits of 1 guard the divisions here
// and the step in FormatByteLines.
int CValueScratchpad::BytesPerLine() const {
    const int avg = std::max(1, QFontMetrics(font_).averageCharWidth());
    return std::max(1, (width() + 24) / (3 * avg));
}

std::vector<std::string> CValueScratchpad::FormatByteLines(const std::uint8_t* data,
                                                           const std::uint8_t* valid, std::uint32_t count,
                                                           int perLine) {
    std::vector<std::string> lines;
    if (perLine < 1) perLine = 1;
    for (std::uint32_t start = 0; start < count; start += std::uint32_t(perLine)) {
        std::string line;
        for (std::uint32_t i = start; i < count && i < start + std::uint32_t(perLine); ++i) {
            char cell[8];
            if (data && valid && valid[i] == 1)
                std::snprintf(cell, sizeof cell, " %02X", data[i]);
            else
                std::snprintf(cell, sizeof cell, " ??");
            line += cell;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Without filled buffers, a nonzero count gives one empty line and a zero count gives none.
std::vector<std::string> CValueScratchpad::ByteLines() const {
    const bool buffers = data_.size() >= info_.nCount && !data_.empty();
    if (!buffers) return std::vector<std::string>(info_.nCount ? 1 : 0);
    return FormatByteLines(data_.data(), valid_.data(), info_.nCount, BytesPerLine());
}

void CValueScratchpad::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintFrame(painter);
    const int h = LineHeight();
    DrawLine(painter, QRect(0, 15, width(), h), std::string(" ") + info_.szCaption);
    // Only the lines that can show are formatted.
    const int shown = std::max(0, (height() - 15) / std::max(1, h));
    const int perLine = BytesPerLine();
    // Multiplied in 64 bits so the product cannot wrap. At height 100 and line height 15, shown is
    // 5, so 11 per line formats at most 55 bytes. The caption takes the first row, hence k + 1
    // below.
    const std::uint32_t count =
        std::min<std::uint64_t>(info_.nCount, std::uint64_t(shown) * std::uint64_t(perLine));
    if (data_.size() < count) return;
    const std::vector<std::string> lines = FormatByteLines(data_.data(), valid_.data(), count, perLine);
    for (std::size_t k = 0; k < lines.size(); ++k)
        DrawLine(painter, QRect(0, 15 + int(k + 1) * h, width(), h), lines[k]);
}

// ---------------------------------------------------------------- status window

CStatusScratchpad::CStatusScratchpad(QWidget* parent, HWND host) : CScratchpadCtrl(parent, host) {
    setObjectName(QStringLiteral("CStatusScratchpad"));
    resize(kStatusSize, kStatusSize);
    // Widens the start size if the clock text needs it; no lines exist yet.
    FitText();
}

// Empty lines vanish: "ab\r\n\r\ncd" gives "ab" and "cd". The terminator has to lie within
// maxLength for the last run to count: "ab\ncd" with 5 gives just "ab", with 6 both.
std::vector<std::string> CStatusScratchpad::SplitText(const char* text, int maxLength) {
    std::vector<std::string> lines;
    if (!text || maxLength <= 0) return lines;
    std::string run;
    for (int i = 0; i < maxLength; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n' || c == '\0') {
            if (!run.empty()) lines.push_back(std::move(run));
            run.clear();
            if (c == '\0') break;
            continue;
        }
        run.push_back(c);
        // A long run goes out in pieces that end on a character boundary.
        if (run.size() > kMaxLine) {
            const std::size_t fit = kiv::GbkFitLength(run, kMaxLine);
            lines.push_back(run.substr(0, fit));
            run.erase(0, fit);
        }
    }
    // A run still open when the steps are used up is dropped.
    return lines;
}

void CStatusScratchpad::SetText(const char* text, int maxLength) {
    // Called on every poll: an unchanged text is neither split nor drawn again.
    const std::string_view raw = text && maxLength > 0
                                     ? std::string_view(text, strnlen(text, std::size_t(maxLength)))
                                     : std::string_view();
    if (raw == raw_) return;
    raw_.assign(raw);
    std::vector<std::string> lines = SplitText(text, maxLength);
    // Different raw text can still split into the same lines, for example when only the line ends
    // changed.
    if (lines == lines_) return;
    lines_ = std::move(lines);
    FitText();
    if (isVisible()) repaint();
}

QRect CStatusScratchpad::ClockBox() const {
    return QRect(5, height() - kClockStrip, std::max(0, width() - 10), kClockStrip);
}

// now_, when set, replaces the system clock.
std::string CStatusScratchpad::ClockText() const {
    const std::time_t now = now_ ? now_() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64] = {};
    std::strftime(stamp, sizeof stamp, " %Y-%m-%d %H:%M", &local);
    return stamp;
}

QSize CStatusScratchpad::TextSize() const {
    const QFontMetrics metrics(font_);
    // A line's box starts at kLineLeft and ends at the right edge, where the
    // border is drawn; the clock lies inside the strip's 5 pixels each side.
    // Lines keep the clock's 5 pixels from the edge too.
    int width = 10 + metrics.horizontalAdvance(kiv::ui::FromGbk(ClockText()));
    for (const std::string& line : lines_)
        width = std::max(width, kLineLeft + metrics.horizontalAdvance(kiv::ui::FromGbk(line)) + 5);
    // The last line's box ends above the clock strip.
    const int n = int(lines_.size());
    // Must agree with VisibleLineCount and paintEvent. Twenty lines of height 12 need 10 + 19 * 12
    // + 25 + 15 = 278; the strip then starts at 263, exactly where the last box ends.
    const int height = n ? kLineTop + (n - 1) * LineHeight() + kLineBox + kClockStrip : 0;
    return QSize(std::max(width, kStatusSize), std::max(height, kStatusSize));
}

// Shorter text does not shrink the window, because the wanted size is first expanded to the
// present one. The screen's available area limits it, so lines may still be left out.
void CStatusScratchpad::FitText() {
    if (SizedByUser()) return;
    QSize wanted = TextSize().expandedTo(size());
    if (const QScreen* s = screen()) wanted = wanted.boundedTo(s->availableGeometry().size());
    if (wanted == size()) return;
    resize(wanted);
    if (isVisible()) kiv::ui::KeepInsideScreen(this);
}

// Applies the same test as paintEvent, so it gives the number of lines drawn.
int CStatusScratchpad::VisibleLineCount() const {
    const int h = LineHeight();
    const int stripTop = ClockBox().top();
    int n = 0;
    for (std::size_t k = 0; k < lines_.size(); ++k)
        if (kLineTop + int(k) * h + kLineBox <= stripTop) ++n;
    return n;
}

void CStatusScratchpad::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintFrame(painter);
    const QRect strip = ClockBox();
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(strip.topLeft(), strip.topRight());
    DrawLine(painter, strip.adjusted(0, 1, 0, 0), ClockText());
    const int h = LineHeight();
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        const QRect box(kLineLeft, kLineTop + int(k) * h, std::max(0, width() - kLineLeft), kLineBox);
        // Uses top plus height because QRect's bottom() is one less. Later boxes lie lower still,
        // so the loop can end here.
        if (box.top() + box.height() > strip.top()) break;
        DrawLine(painter, box, lines_[k]);
    }
}
