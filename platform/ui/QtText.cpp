/*
 * Converts text between GBK and QString by way of UTF-8, with a path conversion that can fail
 * where the plain text one substitutes characters.
 */
#include "platform/ui/QtText.h"

#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/UserInteraction.h"

namespace kiv::ui {

QString FromGbk(std::string_view gbk) {
    bool ascii = true;
    for (unsigned char c : gbk)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    // Bytes below 0x80 mean the same in GBK and Latin-1, so pure ASCII needs no conversion table.
    if (ascii) return QString::fromLatin1(gbk.data(), qsizetype(gbk.size()));
    return QString::fromStdString(kiv::GbkToUtf8(gbk));
}

std::optional<std::string> PathFromQt(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    // Not ToGbk: a '?' put in for a lost character would name a different file, so failure has to
    // reach the caller.
    return kiv::FromSystemName(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void RefuseNameNotGbk(QWidget* owner, const QString& path) {
    const QString text =
        QString::fromUtf8("“%1”\n\n这个名字含有GBK字符集中没有的字符，本程序不能使用。请换一个名字。")
            .arg(path);
    // GBK cannot show the name itself: the characters it lacks become '?'.
    Interaction().MessageBox(owner, ToGbk(text), "\xB4\xED\xCE\xF3", MB_OK | MB_ICONERROR); // 错误
}

QStringList NameFilters(std::string_view native) {
    QStringList list;
    for (auto& [description, patterns] : SplitFilterList(native)) {
        QString p = FromGbk(patterns);
        // Qt separates patterns by spaces: "*.a;*.b" under "Text" becomes "Text (*.a *.b)".
        p.replace(QLatin1Char(';'), QLatin1Char(' '));
        list << FromGbk(description) + QStringLiteral(" (") + p + QLatin1Char(')');
    }
    return list;
}

std::string ToGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return kiv::Utf8ToGbk(std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace kiv::ui
