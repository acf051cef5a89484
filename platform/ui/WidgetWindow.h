#pragma once
// Widgets on the window-message bus: a receiver registered for a widget is
// gone with the widget, and dialogs centre on an owner given by handle.
#include "platform/core/MessageBus.h"

class QWidget;

namespace kiv::ui {

// Registers a receiver; widget (optional) is the window it stands for.
// Returns a fresh non-zero handle. Call on the UI thread.
HWND RegisterWindow(MessageHandler handler, QWidget* widget = nullptr);

QWidget* WidgetFromHandle(HWND hwnd);
// The handle registered for widget (or its nearest registered ancestor when
// searchParents), 0 when there is none.
HWND HandleFromWidget(const QWidget* widget, bool searchParents = false);

// The bus's registration that ends with the object, for a widget.
class MessageWindow : public kiv::MessageWindow {
  public:
    MessageWindow() = default;
    explicit MessageWindow(MessageHandler handler, QWidget* widget = nullptr);
    void Register(MessageHandler handler, QWidget* widget = nullptr);
};

} // namespace kiv::ui
