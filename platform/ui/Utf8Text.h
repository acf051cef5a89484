#pragma once
// Texts the windows write in their sources as UTF-8 (captions, labels), for
// Qt. Texts from records and files are GBK and go through QtText.h instead.
#include <QString>

namespace kiv::ui {

inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace kiv::ui
