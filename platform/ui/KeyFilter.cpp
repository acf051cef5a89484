/*
 * Lets a handler judge each printable character before the control receives it and, separately,
 * translates Qt key codes into virtual-key codes.
 */
#include "platform/ui/KeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "platform/core/VirtualKeys.h"

namespace kiv::ui {

KeyFilter::KeyFilter(QObject* control, KeyPressHandler handler)
    : QObject(control), handler_(std::move(handler)) {
    control->installEventFilter(this);
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // The replacement event passes through this same filter on its way to the control. The flag
    // lets it by; without it the handler would be run again on its own result.
    if (resending_ || event->type() != QEvent::KeyPress || !handler_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (text.size() != 1 || !text[0].isPrint()) return false;
    QChar c = text[0];
    handler_(c);
    if (c.isNull()) return true;
    // An unchanged character lets the original event go on, so the control still gets its real key
    // code; the replacement below carries key code 0 and just the text.
    if (c == text[0]) return false;
    // A changed character goes to the control in place of the typed one.
    QKeyEvent changed(QEvent::KeyPress, 0, key->modifiers(), QString(c));
    resending_ = true;
    QCoreApplication::sendEvent(watched, &changed);
    resending_ = false;
    return true;
}

int VirtualKeyOf(const QKeyEvent* event) {
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    // Qt uses the same codes for both sets of digits and tells them apart by the modifier: 5 on
    // the digit row gives 35H, on the keypad 60H + 5 = 65H.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (event->modifiers() & Qt::KeypadModifier) ? VK_NUMPAD0 + (key - Qt::Key_0)
                                                         : '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    // Qt reports Shift+Tab as a key of its own, Key_Backtab; both share one virtual key.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

} // namespace kiv::ui
