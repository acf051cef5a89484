/*
 * Checks how messages reach window handlers: a send returns the handler's result, while a post
 * waits in the UI thread's event queue. The tests themselves occupy the UI thread, so a test whose
 * worker sends to a live window has to keep processing events until the answer arrives, or both
 * threads would wait for each other. Handlers note their calls in captured locals, which the tests
 * read afterwards.
 */
#include "platform/ui/WidgetWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <thread>
#include <vector>

using namespace kiv::ui;

namespace {

// Handles what is already queued and returns without waiting for more, so posted messages have had
// their chance to run afterwards.
void Drain() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

TEST(MessageBus, SendFromWorkerThreadRunsOnUiThreadAndReturnsResult) {
    QThread* handlerThread = nullptr;
    MessageWindow window([&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        handlerThread = QThread::currentThread();
        return LRESULT(m + w + l);
    });
    // -1 marks "no answer yet"; the handler's sum of three non-negative values cannot produce it,
    // so the wait loop ends.
    LRESULT result = -1;
    std::thread worker([&] { result = SendMessage(window.hwnd(), WM_USER + 5, 10, 100); });
    // The worker waits for the UI thread; keep the event loop running until it is done.
    while (result == -1)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(result, LRESULT(WM_USER + 5 + 10 + 100));
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
}

// Sends the address of a local through LPARAM and back through LRESULT. A type narrower than a
// pointer would cut the address, and the handler would write elsewhere.
TEST(MessageBus, ArgumentsArePointerSized) {
    int target = 0;
    MessageWindow window([](UINT, WPARAM, LPARAM l) -> LRESULT {
        *reinterpret_cast<int*>(l) = 42;
        return l;
    });
    LPARAM address = reinterpret_cast<LPARAM>(&target);
    EXPECT_EQ(SendMessage(window.hwnd(), WM_USER, 0, address), address);
    EXPECT_EQ(target, 42);
}

// The handler returns its own call count, so the final count of 1 proves that only the first send
// reached it.
TEST(MessageBus, NoWindowOrDestroyedWindowGivesZero) {
    int calls = 0;
    HWND h = RegisterWindow([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
    ASSERT_NE(h, 0u);
    EXPECT_EQ(SendMessage(h, WM_USER), 1);
    EXPECT_TRUE(kiv::UnregisterWindow(h));
    EXPECT_FALSE(kiv::UnregisterWindow(h));
    EXPECT_EQ(SendMessage(h, WM_USER), 0);
    EXPECT_EQ(SendMessage(0, WM_USER), 0);
    EXPECT_FALSE(PostMessage(h, WM_USER));
    EXPECT_FALSE(kiv::IsWindow(h));

    // From another thread too.
    LRESULT fromWorker = -1;
    // No events are processed before the join: a send to a dead handle has to return without the
    // UI thread, or this would hang.
    std::thread worker([&] { fromWorker = SendMessage(h, WM_USER); });
    worker.join();
    EXPECT_EQ(fromWorker, 0);
    EXPECT_EQ(calls, 1);

    // A fresh window never gets the handle of a destroyed one.
    MessageWindow next([](UINT, WPARAM, LPARAM) -> LRESULT { return 7; });
    EXPECT_NE(next.hwnd(), h);
}

// A window registered for a widget is destroyed with the widget, even when
// nobody unregisters it: its handler (which would use the widget) never runs.
TEST(MessageBus, WindowOfADeletedWidgetGivesZero) {
    auto* widget = new QWidget;
    int calls = 0;
    HWND h = RegisterWindow([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; }, widget);
    EXPECT_EQ(SendMessage(h, WM_USER), 1);
    // Queued while the widget lives but not yet delivered; the drain after the deletion must not
    // run the handler.
    EXPECT_TRUE(PostMessage(h, WM_USER));
    delete widget;
    Drain();
    EXPECT_FALSE(kiv::IsWindow(h));
    EXPECT_EQ(SendMessage(h, WM_USER), 0);
    EXPECT_FALSE(PostMessage(h, WM_USER));
    LRESULT fromWorker = -1;
    std::thread worker([&] { fromWorker = SendMessage(h, WM_USER); });
    worker.join();
    EXPECT_EQ(fromWorker, 0);
    EXPECT_EQ(calls, 1);
    // The handle can still be unregistered once, although IsWindow already denies it.
    EXPECT_TRUE(kiv::UnregisterWindow(h));
}

TEST(MessageBus, PostedMessagesArriveInOrderAndNotAfterDestruction) {
    std::vector<std::pair<UINT, WPARAM>> got;
    auto window = std::make_unique<MessageWindow>([&](UINT m, WPARAM w, LPARAM) -> LRESULT {
        got.emplace_back(m, w);
        return 0;
    });
    HWND h = window->hwnd();
    for (WPARAM i = 0; i < 50; ++i)
        EXPECT_TRUE(PostMessage(h, WM_USER + 1, i));
    // The worker starts after the first 50 posts and is joined before the drain, so the order
    // across both threads is fixed. Posting does not wait for the UI thread, which is why the
    // plain join suffices.
    std::thread worker([&] {
        for (WPARAM i = 50; i < 100; ++i)
            PostMessage(h, WM_USER + 2, i);
    });
    worker.join();
    EXPECT_TRUE(got.empty()) << "posting must not call the handler at once";
    Drain();
    ASSERT_EQ(got.size(), 100u);
    // The index doubles as the expected WPARAM: entry 49 is the last from the UI thread, entry 50
    // the first from the worker.
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].second, i);
        EXPECT_EQ(got[i].first, i < 50 ? WM_USER + 1 : WM_USER + 2);
    }

    got.clear();
    // Still queued when the window goes away, so the drain must drop it.
    PostMessage(h, WM_USER + 3);
    window.reset();
    Drain();
    EXPECT_TRUE(got.empty());
}

TEST(MessageBus, HandlerMayDestroyItsOwnWindow) {
    // Declared before registration and captured by reference, because the handler needs the handle
    // that RegisterWindow returns only later.
    HWND h = 0;
    int calls = 0;
    h = RegisterWindow([&](UINT, WPARAM, LPARAM) -> LRESULT {
        ++calls;
        kiv::UnregisterWindow(h);
        return 5;
    });
    // The result 5 must still arrive although the window is gone by the time the handler returns.
    EXPECT_EQ(SendMessage(h, WM_USER), 5);
    EXPECT_EQ(SendMessage(h, WM_USER), 0);
    EXPECT_EQ(calls, 1);
}

// The worker's 20 goes to outer, which sends it on to inner from within its handler: 20 * 2 + 1 =
// 41. inner is declared first so that it outlives the handler that refers to it.
TEST(MessageBus, SendFromHandlerToAnotherWindowNests) {
    MessageWindow inner([](UINT, WPARAM w, LPARAM) -> LRESULT { return LRESULT(w * 2); });
    MessageWindow outer(
        [&](UINT, WPARAM w, LPARAM) -> LRESULT { return SendMessage(inner.hwnd(), WM_USER, w) + 1; });
    LRESULT r = -1;
    std::thread worker([&] { r = SendMessage(outer.hwnd(), WM_USER, 20); });
    while (r == -1)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(r, 41);
}

TEST(MessageBus, WidgetsAndHandlesMapBothWays) {
    QWidget parent;
    auto* child = new QWidget(&parent);
    MessageWindow window([](UINT, WPARAM, LPARAM) -> LRESULT { return 1; }, &parent);
    EXPECT_EQ(WidgetFromHandle(window.hwnd()), &parent);
    EXPECT_EQ(HandleFromWidget(&parent), window.hwnd());
    // The child has no window of its own; only the lookup with true climbs to the parent's.
    EXPECT_EQ(HandleFromWidget(child), 0u);
    EXPECT_EQ(HandleFromWidget(child, true), window.hwnd());
    EXPECT_EQ(WidgetFromHandle(0), nullptr);
}

// Names compare without regard to case, and an empty name gets 0, which lies outside the range of
// registered messages.
TEST(MessageBus, RegisteredMessagesAreStablePerName) {
    UINT a = RegisterWindowMessage("Kivora.Activate");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage("KIVORA.activate"), a);
    EXPECT_NE(RegisterWindowMessage("Kivora.Other"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}
