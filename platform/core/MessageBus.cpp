/*
 * Keeps the process-wide table of message receivers and routes messages to their handlers. A send
 * or post first checks the handle, then either calls the handler directly or hands the message to
 * the installed loop, which is to come back through DeliverMessage on its own thread. The
 * registry's mutex guards the receivers and the named message numbers, and is released before a
 * handler runs. The loop pointer is a separate atomic, so it is read without that mutex.
 */
#include "platform/core/MessageBus.h"

#include "platform/core/MessagePump.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kiv {
namespace {

struct Receiver {
    MessageHandler handler;
    WindowOwner owner;
    // An owner without an alive function counts as existing until it is unregistered.
    bool Gone() const { return owner.alive && !owner.alive(); }
};

class Registry {
  public:
    HWND Add(MessageHandler handler, WindowOwner owner) {
        std::lock_guard lock(mutex_);
        // Passes over 0, which means no window, and handles still in use should the counter wrap.
        do {
            ++next_;
        } while (next_ == 0 || receivers_.count(next_));
        auto r = std::make_shared<Receiver>();
        r->handler = std::move(handler);
        r->owner = std::move(owner);
        receivers_.emplace(next_, std::move(r));
        return next_;
    }
    bool Remove(HWND hwnd) {
        // Declared before the lock, so it is destroyed after it: destroying a handler may run
        // destructors that call back into the registry, and the mutex is not recursive.
        std::shared_ptr<Receiver> gone; // released outside the lock
        std::lock_guard lock(mutex_);
        auto it = receivers_.find(hwnd);
        if (it == receivers_.end()) return false;
        gone = std::move(it->second);
        receivers_.erase(it);
        return true;
    }
    // The receiver of hwnd; none once the object it was registered for is
    // gone, so its handler is never called for a dead window.
    std::shared_ptr<Receiver> Find(HWND hwnd) {
        // The alive function runs under this lock, so it must not call back into the registry. The
        // shared pointer returned keeps the handler in existence even if the window is
        // unregistered meanwhile.
        std::lock_guard lock(mutex_);
        auto it = receivers_.find(hwnd);
        if (it == receivers_.end() || it->second->Gone()) return nullptr;
        return it->second;
    }
    HWND FindObject(const void* object) {
        std::lock_guard lock(mutex_);
        // A linear search in handle order; when an object has several live registrations, the
        // lowest handle wins.
        for (auto& [h, r] : receivers_)
            if (r->owner.object == object && !r->Gone()) return h;
        return 0;
    }
    UINT Atom(std::string_view name) {
        std::string key(name);
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        std::lock_guard lock(mutex_);
        auto it = atoms_.find(key);
        if (it != atoms_.end()) return it->second;
        // Once all 16384 numbers are given out, a new name gets 0 while known names keep theirs.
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
    static Registry* registry = new Registry; // lives as long as the process
    return *registry;
}

std::atomic<MessageLoop*> theLoop{nullptr};

} // namespace

HWND RegisterWindow(MessageHandler handler, WindowOwner owner) {
    // Runs before the registry is locked and before the handle exists, so no message can precede
    // it.
    if (MessageLoop* loop = theLoop.load()) loop->Prepare();
    return TheRegistry().Add(std::move(handler), std::move(owner));
}

bool UnregisterWindow(HWND hwnd) {
    return hwnd != 0 && TheRegistry().Remove(hwnd);
}

bool IsWindow(HWND hwnd) {
    return hwnd != 0 && TheRegistry().Find(hwnd) != nullptr;
}

const void* WindowObject(HWND hwnd) {
    auto r = hwnd ? TheRegistry().Find(hwnd) : nullptr;
    return r ? r->owner.object : nullptr;
}

HWND HandleOfObject(const void* object) {
    return object ? TheRegistry().FindObject(object) : 0;
}

LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Holding the receiver here lets a handler unregister its own window and still finish.
    auto receiver = TheRegistry().Find(hwnd);
    if (!receiver || !receiver->handler) return 0;
    return receiver->handler(message, wParam, lParam);
}

MessageWindow::MessageWindow(MessageHandler handler, WindowOwner owner) {
    Register(std::move(handler), std::move(owner));
}

MessageWindow::~MessageWindow() {
    Unregister();
}

void MessageWindow::Register(MessageHandler handler, WindowOwner owner) {
    // The old handle is dropped first, so the object never holds two registrations.
    Unregister();
    hwnd_ = RegisterWindow(std::move(handler), std::move(owner));
}

void MessageWindow::Unregister() {
    if (hwnd_) UnregisterWindow(hwnd_);
    hwnd_ = 0;
}

void SetMessageLoop(MessageLoop* loop) {
    theLoop.store(loop);
}

bool PumpWaitingMessages(std::atomic<int>* stopRequest) {
    MessageLoop* loop = theLoop.load();
    return loop && loop->Pump(stopRequest);
}

} // namespace kiv

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // An early answer that avoids crossing threads for a dead handle. The window may still go
    // before delivery, so DeliverMessage looks it up again.
    if (!kiv::IsWindow(hwnd)) return 0;
    kiv::MessageLoop* loop = kiv::theLoop.load();
    if (!loop || loop->OnLoopThread()) return kiv::DeliverMessage(hwnd, message, wParam, lParam);
    return loop->SendAcross(hwnd, message, wParam, lParam);
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!kiv::IsWindow(hwnd)) return false;
    kiv::MessageLoop* loop = kiv::theLoop.load();
    return loop && loop->Post(hwnd, message, wParam, lParam);
}

UINT RegisterWindowMessage(std::string_view name) {
    if (name.empty()) return 0;
    return kiv::TheRegistry().Atom(name);
}
