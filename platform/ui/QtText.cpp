#include "platform/ui/QtText.h"

#include "platform/ui/UserInteraction.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kiv::ui {
namespace {

// Converts with iconv; an unconvertible input unit is replaced and skipped.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    bool utf8Input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::string(in);
    std::string out;
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), size_t(dst - buf.data()));
        if (r == size_t(-1) && errno != E2BIG) {
            out.append(replacement);
            size_t skip = 1;
            if (utf8Input) {
                unsigned char c = static_cast<unsigned char>(*src);
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            }
            skip = std::min(skip, srcLeft);
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

QString FromGbk(std::string_view gbk) {
    bool ascii = true;
    for (unsigned char c : gbk)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(gbk.data(), qsizetype(gbk.size()));
    return QString::fromStdString(Convert("UTF-8", "GBK", gbk, "\xEF\xBF\xBD", false));
}

QStringList NameFilters(std::string_view native) {
    QStringList list;
    for (auto& [description, patterns] : SplitFilterList(native)) {
        QString p = FromGbk(patterns);
        p.replace(QLatin1Char(';'), QLatin1Char(' '));
        list << FromGbk(description) + QStringLiteral(" (") + p + QLatin1Char(')');
    }
    return list;
}

std::string ToGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Convert("GBK", "UTF-8", std::string_view(utf8.constData(), size_t(utf8.size())), "?", true);
}

} // namespace kiv::ui
