#pragma once
// What the new-file wizard's step frames and list dialogs share: texts to
// GBK, the refusal message, the enabled/disabled colours, the name-box key
// filter and the frame, heading and object-name helpers.
#include <string>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "platform/ui/Utf8Text.h"

namespace kiv::scaffold {

using kiv::ui::U;

// A control's text in GBK.
std::string G(const QString& text);
// Says why the user's input is refused (GBK text).
void Refuse(QWidget* owner, const std::string& gbk);
// Enabled controls are white with black text, disabled ones grey.
void Colour(QWidget* w, bool enabled);
// Name boxes take letters, digits and '_' ('?' when allowed); at the start a
// digit is refused. Editing keys (Backspace, Ctrl+C/V/X) never reach here.
void NameFilter(QLineEdit* box, bool allowQuestionMark, bool digitAtStart);
// A step frame: named, 650 by 400.
QFrame* NewFrame(QFrame* f, const char* name);
// A bold caption.
QLabel* Heading(const char* utf8, QWidget* parent);

template <class T> T* Named(T* w, const char* name) {
    w->setObjectName(name);
    return w;
}

} // namespace kiv::scaffold
