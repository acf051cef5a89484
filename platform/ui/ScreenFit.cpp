#include "platform/ui/ScreenFit.h"

#include <QApplication>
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

void KeepInsideScreen(QWidget* window) {
    if (!window || !window->isWindow()) return;
    const QRect client = window->geometry();
    QRect frame = window->frameGeometry();
    if (frame == client && !(window->windowFlags() & Qt::FramelessWindowHint)) {
        const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        frame.setTop(client.top() - title);
    }
    // A window never moved is placed by the window system: only its size
    // must fit, on the screen it will open on.
    const bool placed = window->testAttribute(Qt::WA_Moved);
    const QRect area =
        placed ? AvailableArea(frame)
               : (window->screen() ? window->screen()->availableGeometry() : AvailableArea(frame));
    const QRect fitted = FitInside(frame, area);
    if (fitted.size() != frame.size()) {
        const QSize margins = frame.size() - client.size();
        window->resize((fitted.size() - margins).expandedTo(window->minimumSize()));
    }
    if (!placed || fitted.topLeft() == frame.topLeft()) return;
    // Before the native window exists a window's position is its frame's;
    // afterwards pos() is the frame's when the frame is known, else the
    // client's, and moves by the same distance.
    if (!window->testAttribute(Qt::WA_WState_Created))
        window->move(fitted.topLeft());
    else
        window->move(window->pos() + (fitted.topLeft() - frame.topLeft()));
}

} // namespace kiv::ui
