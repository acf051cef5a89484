#include "platform/ui/Fonts.h"
#include "platform/core/Gbk.h"

#include "platform/ui/QtText.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>

namespace kiv::ui {
namespace {

const char* const kCjkFaces[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"};
const char* const kCjkMonoFaces[] = {"WenQuanYi Micro Hei Mono", "Noto Sans Mono CJK SC", "DejaVu Sans Mono"};

QString FirstInstalled(const char* const* faces, size_t count) {
    const QStringList families = QFontDatabase::families();
    for (size_t i = 0; i < count; ++i)
        if (families.contains(QString::fromLatin1(faces[i]), Qt::CaseInsensitive))
            return QString::fromLatin1(faces[i]);
    return {};
}

} // namespace

void InstallFontSubstitutes() {
    const QString sans = FirstInstalled(kCjkFaces, std::size(kCjkFaces));
    const QString mono = FirstInstalled(kCjkMonoFaces, std::size(kCjkMonoFaces));
    if (!mono.isEmpty())
        for (const char* face : {"宋体", "SimSun", "新宋体", "NSimSun", "Fixedsys", "Courier New", "Courier",
                                 "Terminal", "Lucida Console"})
            QFont::insertSubstitutions(QString::fromUtf8(face), {mono, sans});
    if (!sans.isEmpty())
        for (const char* face :
             {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei", "MS Sans Serif", "Tahoma", "Arial"})
            QFont::insertSubstitution(QString::fromUtf8(face), sans);
}

QFont DefaultUiFont(int pixelSize) {
    QFont font;
    const QString face = FirstInstalled(kCjkFaces, std::size(kCjkFaces));
    if (!face.isEmpty()) font.setFamily(face);
    font.setPixelSize(pixelSize);
    return font;
}

QFont FixedFont(std::string_view gbkFace, int pointSize) {
    InstallFontSubstitutes();
    QFont font(FromGbk(gbkFace), pointSize > 0 ? pointSize : 10);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    if (!IsFixedPitch(font)) {
        const QString mono = FirstInstalled(kCjkMonoFaces, std::size(kCjkMonoFaces));
        if (!mono.isEmpty()) font.setFamily(mono);
    }
    return font;
}

bool IsFixedPitch(const QFont& font) {
    QFontMetrics m(font);
    return m.horizontalAdvance(QLatin1Char('W')) == m.horizontalAdvance(QLatin1Char('l'));
}

CellGrid::CellGrid(const QFont& font) : font_(font) {
    QFontMetrics m(font);
    // Every ASCII glyph must fit a cell, and a Chinese glyph two of them.
    int w = 0;
    for (char c = 0x20; c < 0x7F; ++c)
        w = std::max(w, m.horizontalAdvance(QLatin1Char(c)));
    w = std::max(w, (m.horizontalAdvance(QChar(0x4E2D)) + 1) / 2);
    cellWidth_ = std::max(1, w);
    cellHeight_ = std::max(1, m.height());
    ascent_ = m.ascent();
}

int CellGrid::Columns(std::string_view gbk) {
    // One cell per byte: a two-byte character takes two.
    return int(gbk.size());
}

int CellGrid::CharacterColumn(std::string_view gbk, int column) {
    if (column <= 0) return 0;
    size_t i = 0;
    while (i < gbk.size()) {
        const size_t len = kiv::GbkCharLength(gbk, i);
        if (int(i + len) > column) return int(i);
        i += len;
    }
    return column;
}

QRect CellGrid::CellRect(int column, int row) const {
    return QRect(column * cellWidth_, row * cellHeight_, cellWidth_, cellHeight_);
}

int CellGrid::ColumnAt(int x) const {
    return x <= 0 ? 0 : x / cellWidth_;
}

void CellGrid::DrawText(QPainter& painter, int column, int row, std::string_view gbk) const {
    painter.save();
    painter.setFont(font_);
    size_t i = 0;
    int col = column;
    while (i < gbk.size()) {
        const size_t len = kiv::GbkCharLength(gbk, i);
        const QString ch = FromGbk(gbk.substr(i, len));
        const QRect cell(col * cellWidth_, row * cellHeight_, int(len) * cellWidth_, cellHeight_);
        painter.drawText(cell, Qt::AlignCenter | Qt::TextDontClip, ch);
        col += int(len);
        i += len;
    }
    painter.restore();
}

} // namespace kiv::ui
