#pragma once
// For tests that press keys in a modal dialog: act runs from the dialog's
// own modal loop once it is shown and a widget inside it has the focus (the
// widget a person's keys go to). A dialog that never gets there is closed
// after timeoutMs, with a test failure, so that no test hangs on it.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace kiv::test {

// Runs fn on the modal dialog once its loop has started.
inline void WhenModal(std::function<void(QWidget*)> fn) {
    QTimer::singleShot(0, [fn] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        fn(w);
    });
}

inline void WhenModalFocused(std::function<void(QWidget* dialog, QWidget* focus)> act, int timeoutMs = 5000) {
    auto* poll = new QTimer;
    poll->setInterval(1);
    auto* since = new QElapsedTimer;
    since->start();
    QObject::connect(poll, &QTimer::timeout, [poll, since, act = std::move(act), timeoutMs] {
        QWidget* dialog = QApplication::activeModalWidget();
        QWidget* focus = QApplication::focusWidget();
        const bool ready = dialog && dialog->isVisible() && focus && dialog->isAncestorOf(focus);
        if (!ready && since->elapsed() < timeoutMs) return;
        poll->stop();
        poll->deleteLater();
        delete since;
        if (ready) {
            act(dialog, focus);
            return;
        }
        ADD_FAILURE() << "no modal dialog with the focus in it came up";
        if (dialog) dialog->close();
    });
    poll->start();
}

} // namespace kiv::test
