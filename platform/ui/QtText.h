#pragma once
// The edge between the system's GBK text and Qt's Unicode.
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

namespace kiv::ui {

// GBK bytes to a QString; a byte that cannot be converted shows as '?'.
QString FromGbk(std::string_view gbk);
// A QString to GBK bytes; a character GBK cannot hold becomes '?'.
std::string ToGbk(const QString& text);

// A native filter list (description and pattern texts, zero- or
// '|'-separated, GBK) as QFileDialog name filters "description (*.a *.b)".
QStringList NameFilters(std::string_view nativeFilterList);

} // namespace kiv::ui
