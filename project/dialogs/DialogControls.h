#pragma once
// Controls the project dialogs build alike.
#include <QPushButton>

#include "platform/ui/Utf8Text.h"

namespace kiv::projectdialogs {

// A push button named name for tests and the dialog's own lookups; it never
// takes Enter for itself.
inline QPushButton* Button(QWidget* parent, const QString& name, const char* utf8Text) {
    auto* b = new QPushButton(kiv::ui::U(utf8Text), parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

inline QPushButton* Button(QWidget* parent, const char* name, const char* utf8Text) {
    return Button(parent, QString::fromLatin1(name), utf8Text);
}

// The same, named by its control id.
inline QPushButton* Button(QWidget* parent, int id, const char* utf8Text) {
    return Button(parent, QString::number(id), utf8Text);
}

} // namespace kiv::projectdialogs
