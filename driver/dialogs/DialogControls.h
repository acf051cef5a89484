#pragma once
// Controls the driver's dialogs build alike.
#include <QPushButton>
#include <QString>

#include "platform/ui/Utf8Text.h"

namespace kiv::driver {

using kiv::ui::U;

// A push button named name, by which tests and the dialog itself find it.
inline QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

inline QPushButton* MakeButton(QWidget* parent, const char* name, const char* utf8Text) {
    return MakeButton(parent, name, U(utf8Text));
}

} // namespace kiv::driver
