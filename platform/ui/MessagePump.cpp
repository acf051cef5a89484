#include "platform/ui/MessagePump.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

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

} // namespace

bool PumpWaitingMessages(std::atomic<int>* stopRequest) {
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

} // namespace kiv::ui
