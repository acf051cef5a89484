#pragma once
// The window-message bus. A receiver registers a handler and gets an HWND;
// messages to that HWND reach the handler. Which thread owns the windows, the
// queue to it and the pump come from the window system through MessageLoop:
// the user-interface layer installs one when it is loaded; without one every
// message is a direct call, nothing can be posted and the pump does nothing.
#include "platform/core/WindowTypes.h"

#include <atomic>
#include <functional>
#include <string_view>

namespace kiv {

using MessageHandler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

// What a receiver stands for: an opaque window object (found again with
// WindowObject and HandleOfObject) and whether it still exists; a receiver
// whose object is gone gets no more messages.
struct WindowOwner {
    const void* object = nullptr;
    std::function<bool()> alive;
};

// Registers a receiver. Returns a fresh non-zero handle; handles are never
// reused while the process runs.
HWND RegisterWindow(MessageHandler handler, WindowOwner owner = {});
// Unregisters; later messages to the handle return 0. A handler running at the
// time finishes normally. Returns false for an unknown handle.
bool UnregisterWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
// The object hwnd was registered for; null when there is none or it is gone.
const void* WindowObject(HWND hwnd);
// The handle registered for object; 0 when there is none.
HWND HandleOfObject(const void* object);
// Calls the receiver's handler on the calling thread; 0 for an unknown handle.
LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A registration that ends with the object: make it a member of the class
// whose handler it calls, so no message reaches a half-destroyed object.
class MessageWindow {
  public:
    MessageWindow() = default;
    explicit MessageWindow(MessageHandler handler, WindowOwner owner = {});
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    void Register(MessageHandler handler, WindowOwner owner = {});
    void Unregister();
    HWND hwnd() const { return hwnd_; }

  private:
    HWND hwnd_ = 0;
};

// The thread that owns the windows, as the window system beneath sees it.
class MessageLoop {
  public:
    virtual ~MessageLoop() = default;
    // Called on registration, so a loop can prepare before any message is sent.
    virtual void Prepare() = 0;
    // True on the thread that owns the windows, and when there is no such thread yet.
    virtual bool OnLoopThread() = 0;
    // Runs DeliverMessage on the loop's thread and waits for its result.
    virtual LRESULT SendAcross(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Queues DeliverMessage for the loop's thread; false when nothing runs one.
    virtual bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // See PumpWaitingMessages.
    virtual bool Pump(std::atomic<int>* stopRequest) = 0;
};

// Installs the loop (null: none). The loop must live as long as the process.
void SetMessageLoop(MessageLoop* loop);

} // namespace kiv

// Calls the receiver's handler and returns its result. On the loop's thread
// this is a direct call; from any other thread the call is queued to it and
// the sender waits (so a loop thread that waits for the sender deadlocks, as it
// would on any message-based system). A handle of 0 or of a window that no
// longer exists returns 0 without calling anything.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Queues the message for the loop's thread and returns at once; messages
// posted from one thread arrive in the order posted. Returns false (and queues
// nothing) for 0, an unknown handle or no loop. A window destroyed before
// delivery never sees the message.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// A process-wide message number for a name (ASCII case ignored), in
// 0xC000..0xFFFF; the same name always gives the same number; 0 for an empty name.
UINT RegisterWindowMessage(std::string_view name);
