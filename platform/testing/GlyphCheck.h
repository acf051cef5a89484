#pragma once
// For screenshot tests: whether a text really draws in a font, and how much
// ink a part of a picture holds.
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTextLayout>

#include <cstdlib>

namespace kiv::test {

// True when every character of text has a real glyph in font (or a fallback).
inline bool AllGlyphsDrawn(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 index : run.glyphIndexes()) {
            if (index == 0) return false;
            ++glyphs;
        }
    return glyphs > 0;
}

// Pixels of area (the part inside image) whose colour isInk accepts.
template <class IsInk> int CountPixels(const QImage& image, const QRect& area, IsInk isInk) {
    const QRect inside = area.intersected(image.rect());
    int n = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += isInk(QColor(image.pixel(x, y))) ? 1 : 0;
    return n;
}

// Pixels of area whose colour differs from background by more than
// tolerance, summed over red, green and blue (0: any difference).
inline int PixelsApart(const QImage& image, const QRect& area, QColor background, int tolerance = 0) {
    return CountPixels(image, area, [&](QColor c) {
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue()) >
               tolerance;
    });
}

// Pixels of area clearly darker than background (60 grey levels): text and
// marks drawn on a lighter ground.
inline int DarkerPixels(const QImage& image, const QRect& area, QRgb background) {
    const int ground = qGray(background);
    return CountPixels(image, area, [&](QColor c) { return qGray(c.rgb()) + 60 < ground; });
}

} // namespace kiv::test
