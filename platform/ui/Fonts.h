#pragma once
// Fonts: a CJK-capable default for forms and panes, the Windows face names
// the stored options use mapped to installed faces, and the fixed cell grid
// the editor and memory views draw text on.
#include <QFont>
#include <QFontMetrics>
#include <QRect>

#include <memory>
#include <string_view>

class QPainter;

namespace kiv::ui {

// Maps the Windows face names found in stored options ("宋体", "SimSun",
// "新宋体", "Fixedsys", "Courier New", ...) to installed faces that hold the
// Chinese characters. Safe to call more than once.
void InstallFontSubstitutes();
// The forms' font: a face with Chinese glyphs at pixelSize (the forms use 15).
QFont DefaultUiFont(int pixelSize = 15);
// A fixed-pitch face by (GBK) name, falling back to a fixed-pitch CJK face.
QFont FixedFont(std::string_view gbkFace, int pointSize);
// True when "W" and "l" are equally wide, as the font lists of the options test.
bool IsFixedPitch(const QFont& font);

// A grid of equal cells: one cell per single-byte character and two per GBK
// two-byte character, whatever widths the font gives its glyphs.
class CellGrid {
  public:
    explicit CellGrid(const QFont& font);

    const QFont& font() const { return font_; }
    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    int Ascent() const { return ascent_; }

    // Cells taken by GBK text: one per byte.
    static int Columns(std::string_view gbk);
    // The column of the character that covers cell column (the start of a
    // two-byte character for its second cell); text.size() cells past the end.
    static int CharacterColumn(std::string_view gbk, int column);

    QRect CellRect(int column, int row) const;
    // The cell column under x (left edge 0), never below 0.
    int ColumnAt(int x) const;
    // Draws text from cell (column, row), each character centred in its cells.
    void DrawText(QPainter& painter, int column, int row, std::string_view gbk) const;
    // Draws one run of GBK text with its top-left cell at (x, y): converted
    // once, shaped once per font, every glyph placed centred in its cells.
    // Characters the font lacks come from a Chinese fallback face. Bytes that
    // are no character (a lead byte without its trail byte, a pair the code
    // page leaves unmapped) show as "?", one per byte in its own cell, and
    // every byte after them is drawn in its own cell.
    void DrawRun(QPainter& painter, int x, int y, std::string_view gbk, bool bold = false) const;

  private:
    struct RawFonts;
    QFont font_;
    std::shared_ptr<RawFonts> raw_;
    int cellWidth_;
    int cellHeight_;
    int ascent_;
};

} // namespace kiv::ui
