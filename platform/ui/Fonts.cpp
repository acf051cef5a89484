/*
 * Picks installed faces that can show Chinese and draws GBK text on a grid of equal cells. Face
 * choice runs through FirstInstalled, which the substitution table, the default fonts and the
 * grid's fallback face share. A CellGrid measures its font once when constructed; column
 * arithmetic and drawing then rely on one cell per GBK byte, so a byte offset in a text is also
 * its cell offset. DrawText places characters through QPainter, while DrawRun gathers glyphs into
 * at most one run per font.
 */
#include "platform/ui/Fonts.h"
#include "platform/core/Gbk.h"

#include <QGlyphRun>
#include <QRawFont>

#include "platform/ui/QtText.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>

namespace kiv::ui {
namespace {

const char* const kCjkFaces[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"};
const char* const kCjkMonoFaces[] = {"WenQuanYi Micro Hei Mono", "Noto Sans Mono CJK SC", "DejaVu Sans Mono"};

// The order of faces is the order of preference; the result is an empty string when none is
// installed, which callers test before using it.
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
    // Substitutes are tried in list order, so the fixed-pitch face comes before the sans one.
    // Without an installed face the Windows names are left as they are.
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
    // The substitutions must be in place before the font is measured below, since the requested
    // name may resolve through them.
    InstallFontSubstitutes();
    QFont font(FromGbk(gbkFace), pointSize > 0 ? pointSize : 10);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // The fixed-pitch flag is only a request to Qt's font matching, so the face actually obtained
    // is measured and replaced if its widths differ.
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
    // Half the Chinese glyph's width is rounded up: with ASCII at most 7 wide and a Chinese glyph
    // of 15, the cell becomes 8, and two cells give 16.
    w = std::max(w, (m.horizontalAdvance(QChar(0x4E2D)) + 1) / 2);
    // At least 1, because ColumnAt divides by the cell width.
    cellWidth_ = std::max(1, w);
    cellHeight_ = std::max(1, m.height());
    ascent_ = m.ascent();
}

int CellGrid::Columns(std::string_view gbk) {
    // One cell per byte: a two-byte character takes two.
    return int(gbk.size());
}

// Walks whole characters from the start, since a byte alone does not tell whether it is a lead or
// a trail byte. For a text of one single-byte, one two-byte and one single-byte character, column
// 2 gives 1 and column 3 gives 3. A column past the end comes back unchanged.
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

// Defined here so that the header needs no QRawFont; the shared pointer accepts the incomplete
// type.
struct CellGrid::RawFonts {
    QRawFont regular[2]; // normal, bold
    QRawFont fallback[2];
};

void CellGrid::DrawRun(QPainter& painter, int x, int y, std::string_view gbk, bool bold) const {
    if (gbk.empty()) return;
    // The raw fonts are built on the first non-empty run and kept, so later runs skip the font
    // lookup. Copies of the grid made afterwards share them.
    if (!raw_) {
        auto fonts = std::make_shared<RawFonts>();
        QFont b = font_;
        b.setBold(true);
        fonts->regular[0] = QRawFont::fromFont(font_);
        fonts->regular[1] = QRawFont::fromFont(b);
        const QString mono = FirstInstalled(kCjkMonoFaces, std::size(kCjkMonoFaces));
        QFont f = font_;
        if (!mono.isEmpty()) f.setFamily(mono);
        fonts->fallback[0] = QRawFont::fromFont(f);
        f.setBold(true);
        fonts->fallback[1] = QRawFont::fromFont(f);
        const_cast<CellGrid*>(this)->raw_ = fonts;
    }
    const QRawFont& main = raw_->regular[bold ? 1 : 0];
    const QRawFont& other = raw_->fallback[bold ? 1 : 0];
    const QString text = FromGbk(gbk);
    // Cells of each character, in the order of the converted text.
    QVector<quint32> glyphs[2];
    QVector<QPointF> points[2];
    size_t i = 0;
    int col = 0;
    const qreal baseline = y + ascent_;
    // Walks the converted text and the GBK bytes in step, taking one QChar per GBK character; the
    // check on i stops before a read past the bytes.
    for (QChar ch : text) {
        if (i >= gbk.size()) break;
        const int cells = int(kiv::GbkCharLength(gbk, i));
        // The fallback is used only when it has the character and the main font does not; if both
        // lack it, the main font is kept.
        const bool useMain = main.supportsCharacter(ch) || !other.supportsCharacter(ch);
        const QRawFont& rf = useMain ? main : other;
        quint32 glyph = 0;
        int count = 1;
        const QChar one[1] = {ch};
        // Spaces add no glyph but still advance the column below, so the following text keeps its
        // cells.
        if (ch != QLatin1Char(' ') && rf.glyphIndexesForChars(one, 1, &glyph, &count) && count == 1) {
            QPointF advance;
            rf.advancesForGlyphIndexes(&glyph, &advance, 1);
            // Centres the glyph in its cells: two cells of 8 and an advance of 14 leave 1 pixel on
            // the left. A glyph wider than its cells gets a negative offset and spills equally on
            // both sides.
            const qreal left = x + col * cellWidth_ + (cells * cellWidth_ - advance.x()) / 2;
            glyphs[useMain ? 0 : 1].push_back(glyph);
            points[useMain ? 0 : 1].push_back(QPointF(left, baseline));
        }
        col += cells;
        i += cells;
    }
    // A QGlyphRun holds a single raw font, hence one run each. The positions already include x and
    // the baseline, so the run's origin is (0, 0).
    for (int k = 0; k < 2; ++k) {
        if (glyphs[k].isEmpty()) continue;
        QGlyphRun run;
        run.setRawFont(k == 0 ? main : other);
        run.setGlyphIndexes(glyphs[k]);
        run.setPositions(points[k]);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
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
        // TextDontClip lets a glyph larger than its cells show whole instead of being cut at the
        // cell's edge.
        painter.drawText(cell, Qt::AlignCenter | Qt::TextDontClip, ch);
        col += int(len);
        i += len;
    }
    painter.restore();
}

} // namespace kiv::ui
