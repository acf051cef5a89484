#include "platform/ui/KeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace kiv::ui {

KeyFilter::KeyFilter(QObject* control, KeyPressHandler handler)
    : QObject(control), handler_(std::move(handler)) {
    control->installEventFilter(this);
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (resending_ || event->type() != QEvent::KeyPress || !handler_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (text.size() != 1 || !text[0].isPrint()) return false;
    QChar c = text[0];
    handler_(c);
    if (c.isNull()) return true;
    if (c == text[0]) return false;
    // A changed character goes to the control in place of the typed one.
    QKeyEvent changed(QEvent::KeyPress, 0, key->modifiers(), QString(c));
    resending_ = true;
    QCoreApplication::sendEvent(watched, &changed);
    resending_ = false;
    return true;
}

} // namespace kiv::ui
