#pragma once
// The edge between the system's GBK text and Qt's Unicode.
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace kiv::ui {

// GBK bytes to a QString; a byte that cannot be converted shows as '?'.
QString FromGbk(std::string_view gbk);
// A QString to GBK bytes; a character GBK cannot hold becomes '?'.
std::string ToGbk(const QString& text);

// A path Qt gives (a dialog's choice, a dropped file) in GBK, as the file
// system's names are converted (platform/core/FileSystem.h); nothing when GBK
// cannot hold it. GBK paths go to Qt through FromGbk.
std::optional<std::string> PathFromQt(const QString& path);
// Tells the user that the name they chose cannot be used, since it holds a
// character GBK cannot hold.
void RefuseNameNotGbk(QWidget* owner, const QString& path);

// A native filter list (description and pattern texts, zero- or
// '|'-separated, GBK) as QFileDialog name filters "description (*.a *.b)".
QStringList NameFilters(std::string_view nativeFilterList);

} // namespace kiv::ui
