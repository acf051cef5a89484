#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QPointer>
#include <QWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace kiv::ui {

QRect AvailableArea(const QRect& r) {
    const QPoint centre = r.center();
    QScreen* best = QGuiApplication::screenAt(centre);
    if (!best) {
        int nearest = INT_MAX;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect g = s->geometry();
            const int dx = std::max({g.left() - centre.x(), 0, centre.x() - g.right()});
            const int dy = std::max({g.top() - centre.y(), 0, centre.y() - g.bottom()});
            if (dx + dy < nearest) {
                nearest = dx + dy;
                best = s;
            }
        }
    }
    if (!best) best = QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

QRect FitInside(const QRect& r, const QRect& area) {
    if (area.isEmpty()) return r;
    QRect out(r.topLeft(), r.size().boundedTo(area.size()));
    out.moveLeft(std::clamp(out.left(), area.left(), area.left() + area.width() - out.width()));
    out.moveTop(std::clamp(out.top(), area.top(), area.top() + area.height() - out.height()));
    return out;
}

QPoint InsideScreen(const QRect& r) {
    return FitInside(r, AvailableArea(r)).topLeft();
}

namespace {

// The window's frame as the window system has it; before it has framed the
// window, the client area with the style's title bar above it.
QRect FrameOf(const QWidget* window) {
    const QRect client = window->geometry();
    QRect frame = window->frameGeometry();
    if (frame == client && !(window->windowFlags() & Qt::FramelessWindowHint)) {
        const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        frame.setTop(client.top() - title);
    }
    return frame;
}

// What Fit does with a window never moved: leave its place to the window
// system (only its size must fit the screen it opens on), centre it, or
// take the place the window system gave it as placed.
enum class Unplaced { Leave, Centre, Placed };

// Sizes the window down to fit, then moves its frame inside the area.
void Fit(QWidget* window, Unplaced unplaced) {
    const QRect client = window->geometry();
    const QRect frame = FrameOf(window);
    const bool placed = window->testAttribute(Qt::WA_Moved) || unplaced == Unplaced::Placed;
    const QRect area =
        placed ? AvailableArea(frame)
               : (window->screen() ? window->screen()->availableGeometry() : AvailableArea(frame));
    QRect fitted = FitInside(frame, area);
    if (fitted.size() != frame.size()) {
        const QSize margins = frame.size() - client.size();
        window->resize((fitted.size() - margins).expandedTo(window->minimumSize()));
    }
    if (!placed) {
        if (unplaced != Unplaced::Centre || area.isEmpty()) return;
        fitted.moveCenter(area.center());
        fitted = FitInside(fitted, area);
    }
    if (fitted.topLeft() == frame.topLeft()) return;
    // Before the native window exists a window's position is its frame's;
    // afterwards pos() is the frame's when the frame is known, else the
    // client's, and moves by the same distance.
    if (!window->testAttribute(Qt::WA_WState_Created))
        window->move(fitted.topLeft());
    else
        window->move(window->pos() + (fitted.topLeft() - frame.topLeft()));
}

// Keeps a window inside its screen once more at its first exposure, when
// the window manager has put its frame around it.
class FramedCheck : public QObject {
  public:
    explicit FramedCheck(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        Watch();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show)
            Watch();
        else if (watched == handle_ && event->type() == QEvent::Expose && handle_->isExposed())
            // Not inside the exposure itself: the window system finishes it first.
            QMetaObject::invokeMethod(this, &FramedCheck::Check, Qt::QueuedConnection);
        return false;
    }

  private:
    void Watch() {
        QWindow* handle = window_->windowHandle();
        if (!handle || handle == handle_) return;
        handle_ = handle;
        handle->installEventFilter(this);
        if (handle->isExposed()) QMetaObject::invokeMethod(this, &FramedCheck::Check, Qt::QueuedConnection);
    }
    void Check() {
        if (done_) return;
        done_ = true;
        window_->removeEventFilter(this);
        if (handle_) handle_->removeEventFilter(this);
        if (window_->isVisible() && !window_->isMaximized() && !window_->isFullScreen())
            Fit(window_, Unplaced::Placed);
        deleteLater();
    }

    QWidget* window_;
    QPointer<QWindow> handle_;
    bool done_ = false;
};

} // namespace

void KeepInsideScreen(QWidget* window) {
    if (!window || !window->isWindow()) return;
    Fit(window, Unplaced::Leave);
}

void PlaceInsideScreen(QWidget* window) {
    if (!window || !window->isWindow()) return;
    Fit(window, Unplaced::Centre);
    new FramedCheck(window);
}

} // namespace kiv::ui
