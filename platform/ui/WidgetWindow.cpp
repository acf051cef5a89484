/*
 * Ties widgets to the window-message bus: the widget's address is the object stored with a handle,
 * and the lookups translate between the two.
 */
#include "platform/ui/WidgetWindow.h"

#include <QPointer>
#include <QWidget>

namespace kiv::ui {
namespace {

// What a receiver registered for widget stands for: gone with the widget.
WindowOwner OwnerOf(QWidget* widget) {
    WindowOwner owner;
    if (widget) {
        owner.object = widget;
        // QPointer turns null when the widget is destroyed, so this test never touches the raw
        // address.
        owner.alive = [guard = QPointer<QWidget>(widget)] { return !guard.isNull(); };
    }
    return owner;
}

} // namespace

HWND RegisterWindow(MessageHandler handler, QWidget* widget) {
    return kiv::RegisterWindow(std::move(handler), OwnerOf(widget));
}

QWidget* WidgetFromHandle(HWND hwnd) {
    // The cast back holds only for objects stored from a QWidget pointer, as OwnerOf does.
    return static_cast<QWidget*>(const_cast<void*>(WindowObject(hwnd)));
}

HWND HandleFromWidget(const QWidget* widget, bool searchParents) {
    // Without searchParents the step gives null, so just the widget itself is tried.
    for (; widget; widget = searchParents ? widget->parentWidget() : nullptr)
        if (HWND h = HandleOfObject(widget)) return h;
    return 0;
}

MessageWindow::MessageWindow(MessageHandler handler, QWidget* widget)
    : kiv::MessageWindow(std::move(handler), OwnerOf(widget)) {}

void MessageWindow::Register(MessageHandler handler, QWidget* widget) {
    kiv::MessageWindow::Register(std::move(handler), OwnerOf(widget));
}

} // namespace kiv::ui
