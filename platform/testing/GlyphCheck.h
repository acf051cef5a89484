#pragma once
// For screenshot tests: whether a text really draws in a font.
#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>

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

} // namespace kiv::test
