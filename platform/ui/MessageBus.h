#pragma once
// The window-message bus. A receiver registers a handler and gets an HWND;
// messages to that HWND reach the handler on the user-interface thread.
#include "platform/ui/WindowTypes.h"

#include <functional>
#include <string_view>

class QWidget;

namespace kiv::ui {

using MessageHandler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

// Registers a receiver; widget (optional) is the window it stands for, so
// dialogs can centre on an owner given by handle. Returns a fresh non-zero
// handle; handles are never reused while the process runs. Call on the UI thread.
HWND RegisterWindow(MessageHandler handler, QWidget* widget = nullptr);
// Unregisters; later messages to the handle return 0. A handler running at the
// time finishes normally. Returns false for an unknown handle.
bool UnregisterWindow(HWND hwnd);

bool IsWindow(HWND hwnd);
QWidget* WidgetFromHandle(HWND hwnd);
// The handle registered for widget (or its nearest registered ancestor when
// searchParents), 0 when there is none.
HWND HandleFromWidget(const QWidget* widget, bool searchParents = false);

// A registration that ends with the object: make it a member of the class
// whose handler it calls, so no message reaches a half-destroyed object.
class MessageWindow {
  public:
    MessageWindow() = default;
    explicit MessageWindow(MessageHandler handler, QWidget* widget = nullptr);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    void Register(MessageHandler handler, QWidget* widget = nullptr);
    void Unregister();
    HWND hwnd() const { return hwnd_; }

  private:
    HWND hwnd_ = 0;
};

} // namespace kiv::ui

// Calls the receiver's handler and returns its result. On the UI thread this
// is a direct call; from any other thread the call is queued to the UI thread
// and the sender waits for it (so a UI thread that waits for the sender
// deadlocks, as it would on any message-based system). A handle of 0 or of a
// window that no longer exists returns 0 without calling anything.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Queues the message through the event loop and returns at once; messages
// posted from one thread arrive in the order posted. Returns false (and queues
// nothing) for 0 or an unknown handle. A window destroyed before delivery
// never sees the message.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// A process-wide message number for a name (ASCII case ignored), in
// 0xC000..0xFFFF; the same name always gives the same number; 0 for an empty name.
UINT RegisterWindowMessage(std::string_view name);
