/*
 * Finds the rectangle to centre on in screen coordinates, has the rectangle overload of
 * GetCentrePosition do the arithmetic, and then shifts the result into the screen.
 */
#include "plugin-common/forms/CentrePosition.h"

#include "platform/ui/WidgetWindow.h"
#include "platform/ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kiv::plugin {

WindowPoint GetCentrePosition(HWND window, int width, int height) {
    WindowRect rect;
    QRect r;
    // A zero handle and one without a widget both fall through to the primary screen; with no
    // screen either, r stays empty at 0, 0.
    if (QWidget* w = window ? kiv::ui::WidgetFromHandle(window) : nullptr) {
        r = w->frameGeometry();
        // A child widget's geometry is relative to its parent, while the form is placed in screen
        // coordinates.
        if (w->parentWidget()) r.moveTopLeft(w->parentWidget()->mapToGlobal(r.topLeft()));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        r = screen->geometry();
    }
    // Windows rectangles end one past the last pixel.
    rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    // Passing a WindowRect selects the other overload, so this is no recursion.
    const WindowPoint centred = GetCentrePosition(rect, width, height);
    const QPoint inside = kiv::ui::InsideScreen(QRect(centred.x, centred.y, width, height));
    return {inside.x(), inside.y()};
}

} // namespace kiv::plugin
