/*
 * Delivers numbered messages to handlers registered under integer handles, across threads. The
 * registry maps handles to receivers, and both sending and posting end in Deliver, which looks the
 * handle up at that moment and calls its handler with no lock held. SendMessage runs the handler
 * before it returns, hopping to the dispatcher's thread when called from another; PostMessage
 * queues an event for the dispatcher and returns at once. A MessageWindow owns one handle and
 * gives it up on destruction.
 */
#include "platform/ui/MessageBus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kiv::ui {
namespace {

// Shared, so a handler that unregisters its own handle while running is not destroyed under its
// own feet.
struct Receiver {
    MessageHandler handler;
    QPointer<QWidget> widget;
    // A null widget pointer alone cannot tell a receiver without a widget from one whose widget
    // has died.
    bool hasWidget = false; // registered for a widget: gone when the widget is
};

class Registry {
  public:
    HWND Add(MessageHandler handler, QWidget* widget) {
        std::lock_guard lock(mutex_);
        // Counts on past 0, which stands for no window, and past handles still in use. The first
        // handle given out is 0x00010001.
        do {
            ++next_;
        } while (next_ == 0 || receivers_.count(next_));
        auto r = std::make_shared<Receiver>();
        r->handler = std::move(handler);
        r->widget = widget;
        r->hasWidget = widget != nullptr;
        receivers_.emplace(next_, std::move(r));
        return next_;
    }
    bool Remove(HWND hwnd) {
        // Declared before the lock and so destroyed after it: destroying the handler can destroy
        // what it captured, and if that calls back into the registry, the mutex must be free.
        std::shared_ptr<Receiver> gone; // released outside the lock
        std::lock_guard lock(mutex_);
        auto it = receivers_.find(hwnd);
        if (it == receivers_.end()) return false;
        gone = std::move(it->second);
        receivers_.erase(it);
        return true;
    }
    // The receiver of hwnd; none once the widget it was registered for has
    // been destroyed, so its handler is never called for a dead window.
    std::shared_ptr<Receiver> Find(HWND hwnd) {
        std::lock_guard lock(mutex_);
        auto it = receivers_.find(hwnd);
        if (it == receivers_.end() || (it->second->hasWidget && it->second->widget.isNull())) return nullptr;
        return it->second;
    }
    // The widget must not be null, as that would match receivers registered without one. With
    // several handles for a widget the lowest is returned.
    HWND FindWidget(const QWidget* widget) {
        std::lock_guard lock(mutex_);
        for (auto& [h, r] : receivers_)
            if (r->widget == widget) return h;
        return 0;
    }
    // Names differing just in the case of ASCII letters share one number; other bytes are compared
    // as they are.
    UINT Atom(std::string_view name) {
        std::string key(name);
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        std::lock_guard lock(mutex_);
        auto it = atoms_.find(key);
        if (it != atoms_.end()) return it->second;
        // Numbers run from 0xC000 to 0xFFFF, 16384 names in all; after that a new name gets 0
        // while known names keep theirs.
        if (nextAtom_ > 0xFFFF) return 0;
        return atoms_[key] = nextAtom_++;
    }

  private:
    std::mutex mutex_;
    HWND next_ = 0x00010000;
    std::map<HWND, std::shared_ptr<Receiver>> receivers_;
    std::map<std::string, UINT> atoms_;
    UINT nextAtom_ = 0xC000;
};

Registry& TheRegistry() {
    // Not destroyed at exit, so static objects that unregister a window late still find it.
    static Registry* registry = new Registry; // lives as long as the process
    return *registry;
}

LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The shared pointer keeps the receiver alive through the call, even if the handle is removed
    // meanwhile. As no lock is held, the handler may itself send, register or unregister.
    auto receiver = TheRegistry().Find(hwnd);
    if (!receiver || !receiver->handler) return 0;
    return receiver->handler(message, wParam, lParam);
}

class PostedMessage : public QEvent {
  public:
    static QEvent::Type TypeId() {
        static const auto id = QEvent::Type(QEvent::registerEventType());
        return id;
    }
    PostedMessage(HWND h, UINT m, WPARAM w, LPARAM l)
        : QEvent(TypeId()), hwnd(h), message(m), wParam(w), lParam(l) {}
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Lives on the UI thread and delivers what other threads and PostMessage queue.
class Dispatcher : public QObject {
  public:
    explicit Dispatcher(QObject* parent) : QObject(parent) {}
    bool event(QEvent* e) override {
        if (e->type() == PostedMessage::TypeId()) {
            auto* m = static_cast<PostedMessage*>(e);
            Deliver(m->hwnd, m->message, m->wParam, m->lParam);
            return true;
        }
        return QObject::event(e);
    }
};

// The dispatcher of the running application, or null without one. It is made
// on the UI thread and owned by the application.
Dispatcher* TheDispatcher() {
    static std::mutex mutex;
    static QPointer<Dispatcher> dispatcher;
    auto* app = QCoreApplication::instance();
    if (!app) return nullptr;
    {
        std::lock_guard lock(mutex);
        // The lock ends before the blocking call below. Held across it, it would stop make on the
        // UI thread while this thread waits for make to finish.
        if (dispatcher) return dispatcher;
    }
    auto make = [app] {
        std::lock_guard lock(mutex);
        // Checked again because another thread may have made the dispatcher since the first look.
        // The pointer turns null with the application that owns it, so a later application gets a
        // new one.
        if (!dispatcher) dispatcher = new Dispatcher(app);
    };
    // A blocking queued call to one's own thread would wait for itself, hence the direct call
    // there.
    if (QThread::currentThread() == app->thread())
        make();
    else
        QMetaObject::invokeMethod(app, make, Qt::BlockingQueuedConnection);
    std::lock_guard lock(mutex);
    return dispatcher;
}

} // namespace

HWND RegisterWindow(MessageHandler handler, QWidget* widget) {
    // The dispatcher exists before any message can be sent or posted, so a
    // worker thread never waits for its creation.
    if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        TheDispatcher();
    return TheRegistry().Add(std::move(handler), widget);
}

bool UnregisterWindow(HWND hwnd) {
    return hwnd != 0 && TheRegistry().Remove(hwnd);
}

bool IsWindow(HWND hwnd) {
    return hwnd != 0 && TheRegistry().Find(hwnd) != nullptr;
}

QWidget* WidgetFromHandle(HWND hwnd) {
    auto r = TheRegistry().Find(hwnd);
    return r ? r->widget.data() : nullptr;
}

HWND HandleFromWidget(const QWidget* widget, bool searchParents) {
    // Without searchParents the loop ends after the widget itself; with it, the nearest registered
    // ancestor answers.
    for (; widget; widget = searchParents ? widget->parentWidget() : nullptr)
        if (HWND h = TheRegistry().FindWidget(widget)) return h;
    return 0;
}

MessageWindow::MessageWindow(MessageHandler handler, QWidget* widget) {
    Register(std::move(handler), widget);
}

MessageWindow::~MessageWindow() {
    Unregister();
}

void MessageWindow::Register(MessageHandler handler, QWidget* widget) {
    // Gives up the earlier handle first, so the object holds at most one; the new handle has a
    // different value from those still in use.
    Unregister();
    hwnd_ = RegisterWindow(std::move(handler), widget);
}

void MessageWindow::Unregister() {
    if (hwnd_) UnregisterWindow(hwnd_);
    // Cleared so that a second call, such as the destructor's after an explicit Unregister, does
    // nothing.
    hwnd_ = 0;
}

} // namespace kiv::ui

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace kiv::ui;
    if (!IsWindow(hwnd)) return 0;
    Dispatcher* d = TheDispatcher();
    // Without an application the handler runs on the calling thread.
    if (!d || QThread::currentThread() == d->thread()) return Deliver(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    // Blocks until the UI thread has run the handler, which is why locals can be captured by
    // reference. The caller must not hold a lock the handler needs, or both threads wait for each
    // other.
    QMetaObject::invokeMethod(
        d, [&] { result = Deliver(hwnd, message, wParam, lParam); }, Qt::BlockingQueuedConnection);
    return result;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace kiv::ui;
    if (!IsWindow(hwnd)) return false;
    Dispatcher* d = TheDispatcher();
    if (!d) return false;
    // The event queue takes ownership of the event. True means queued, not handled: a handle
    // removed before delivery drops the message. Anything wParam or lParam points to must stay
    // alive until then.
    QCoreApplication::postEvent(d, new PostedMessage(hwnd, message, wParam, lParam));
    return true;
}

UINT RegisterWindowMessage(std::string_view name) {
    if (name.empty()) return 0;
    return kiv::ui::TheRegistry().Atom(name);
}
