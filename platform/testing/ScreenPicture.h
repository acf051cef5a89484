#pragma once
// For tests of what a window draws: the picture a widget has on the screen
// (its window's backing store, after the pending repaints) against the
// picture a fresh paint of its state gives. A widget that forgets to repaint
// after its state changed shows the old picture on the screen.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace kiv::test {

inline QImage OnScreen(QWidget* widget) {
    QApplication::processEvents();
    QWidget* top = widget->window();
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

inline QImage FreshPaint(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace kiv::test
