/*
 * Keeps an integer tag and sets it to 1 when a watched control changes. Signals from the controls
 * lead to SetTag, which announces only real changes of the tag. Filling watched controls from code
 * raises the tag too, so code that loads them has to reset it to 0 afterwards.
 */
#include "platform/ui/Frame.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

namespace kiv::ui {

Frame::Frame(QWidget* parent) : QFrame(parent) {}

void Frame::SetTag(int tag) {
    if (tag_ == tag) return;
    tag_ = tag;
    emit tagChanged(tag);
}

// The control's type decides which signal is watched; a null or unknown control is ignored without
// notice. Buttons are watched through toggled, so one that is not checkable never marks the frame.
void Frame::MarkModifiedOnChange(QObject* control) {
    auto mark = [this] { SetTag(1); };
    if (auto* e = qobject_cast<QLineEdit*>(control))
        connect(e, &QLineEdit::textChanged, this, mark);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(control))
        connect(p, &QPlainTextEdit::textChanged, this, mark);
    else if (auto* t = qobject_cast<QTextEdit*>(control))
        connect(t, &QTextEdit::textChanged, this, mark);
    else if (auto* b = qobject_cast<QAbstractButton*>(control))
        connect(b, &QAbstractButton::toggled, this, mark);
    else if (auto* s = qobject_cast<QSpinBox*>(control))
        connect(s, &QSpinBox::valueChanged, this, mark);
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(control))
        connect(d, &QDoubleSpinBox::valueChanged, this, mark);
    else if (auto* sl = qobject_cast<QAbstractSlider*>(control))
        connect(sl, &QAbstractSlider::valueChanged, this, mark);
    else if (auto* c = qobject_cast<QComboBox*>(control)) {
        connect(c, &QComboBox::currentIndexChanged, this, mark);
        // Typing in an editable combo box can change its text while the index stays the same, so
        // both signals are needed.
        connect(c, &QComboBox::editTextChanged, this, mark);
    }
}

} // namespace kiv::ui
