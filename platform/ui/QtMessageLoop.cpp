// The message bus's loop on Qt: the application's thread owns the windows,
// posted and cross-thread messages go through its event queue, and the pump
// runs its events. Installed when this library is loaded.
#include "platform/core/MessageBus.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <mutex>

namespace kiv::ui {
namespace {

bool IsUserInput(QEvent::Type t) {
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// Swallows user input while the pump runs; Esc is remembered.
class InputGate : public QObject {
  public:
    explicit InputGate(QWidget* modalAtStart) : modalAtStart_(modalAtStart) {}
    bool escape = false;

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (!IsUserInput(e->type()) || !watched->isWidgetType()) return false;
        // A modal window that the operation itself opened meanwhile takes its input.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != modalAtStart_) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->window() == modal || modal->isAncestorOf(w)) return false;
        }
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            escape = true;
        return true;
    }

  private:
    QPointer<QWidget> modalAtStart_;
};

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
            DeliverMessage(m->hwnd, m->message, m->wParam, m->lParam);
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
        if (dispatcher) return dispatcher;
    }
    auto make = [app] {
        std::lock_guard lock(mutex);
        if (!dispatcher) dispatcher = new Dispatcher(app);
    };
    if (QThread::currentThread() == app->thread())
        make();
    else
        QMetaObject::invokeMethod(app, make, Qt::BlockingQueuedConnection);
    std::lock_guard lock(mutex);
    return dispatcher;
}

class QtMessageLoop : public MessageLoop {
  public:
    // The dispatcher exists before any message can be sent or posted, so a
    // worker thread never waits for its creation.
    void Prepare() override {
        if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
            TheDispatcher();
    }

    bool OnLoopThread() override {
        Dispatcher* d = TheDispatcher();
        return !d || QThread::currentThread() == d->thread();
    }

    LRESULT SendAcross(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        Dispatcher* d = TheDispatcher();
        if (!d) return DeliverMessage(hwnd, message, wParam, lParam);
        LRESULT result = 0;
        QMetaObject::invokeMethod(
            d, [&] { result = DeliverMessage(hwnd, message, wParam, lParam); }, Qt::BlockingQueuedConnection);
        return result;
    }

    bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        Dispatcher* d = TheDispatcher();
        if (!d) return false;
        QCoreApplication::postEvent(d, new PostedMessage(hwnd, message, wParam, lParam));
        return true;
    }

    bool Pump(std::atomic<int>* stopRequest) override {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app) return false;
        // Input never reaches a widget while the gate stands; Esc is noted.
        // Non-input events go first, then the input the window system holds is
        // taken off its queue through the gate.
        InputGate gate(QApplication::activeModalWidget());
        app->installEventFilter(&gate);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        app->removeEventFilter(&gate);
        if (gate.escape && stopRequest) stopRequest->store(1);
        return gate.escape;
    }
};

// Every process that loads this library runs its windows on Qt.
const struct LoopInstaller {
    LoopInstaller() {
        SetMessageLoop(new QtMessageLoop); // lives as long as the process
    }
} loopInstaller;

} // namespace
} // namespace kiv::ui
