/*
 * Turns one buffer line into display cells with two parallel letter strings, marks and overlay,
 * and maps those letters to colours. FormatLine layers its letters in a fixed order: syntax or a
 * whole-line light, active line or brace range, selection, bold brackets, then the cut at the
 * maximum length. Later layers overwrite earlier ones, so the order decides what is seen.
 * SplitRuns then groups cells with equal letters, and ColoursOf resolves each letter pair to
 * colours and weight.
 */
#include "editor/view/LineFormatter.h"

#include <algorithm>

#include "editor/engine/EditBuffer.h"
#include "editor/engine/EditorLink.h"
#include "editor/engine/LineState.h"
#include "editor/view/SyntaxColour.h"

namespace kiv::editor {

// Takes a byte offset and returns a screen column. Past the end of the text each further byte
// column counts as one cell: for a 3-byte line that is 6 cells wide, column 5 gives 6 + 2 = 8.
int DisplayColumn(std::string_view text, int column, int tab) {
    const int len = int(text.size());
    if (column <= len) return OffsetToColumn(text, std::max(column, 0), tab);
    return OffsetToColumn(text, len, tab) + (column - len);
}

// For a line with code the driver's answer comes first, with its 2 and 3 swapped in the result.
// Any other answer falls back to the line's own mark, which gives 2. LightMark lights only types 1
// and 3.
int BreakPointType(const EDITLINEINFO& info, bool inProject) {
    if (!inProject) return 0;
    if (info.wMarkState & HasCode) {
        switch (QueryDriverBreakPoint(info.nBank, int(info.nAddress))) {
        case 1:
            return 1;
        case 2:
            return 3;
        case 3:
            return 2;
        default:
            break;
        }
    }
    return (info.wMarkState & HasBreakpoint) ? 2 : 0;
}

bool IsProgramCounter(const EDITLINEINFO& info, const ViewOptions& o) {
    // HasCode is tested first, so the address of a line without code can never match the program
    // counter.
    return (info.wMarkState & HasCode) && info.nBank == o.pcBank && int(info.nAddress) == o.pcAddress;
}

char LightMark(int line, const EDITLINEINFO& info, const ViewOptions& o, const FormatState& s) {
    // Later tests overwrite earlier ones, so the priority rises from K through T and C to E. The
    // error line needs no view option, and 0 means the line is not lit.
    char letter = 0;
    if (o.viewBookMark && !o.viewBookMarkStyle && (info.wMarkState & HasBookmark)) letter = 'K';
    if (o.viewBreakPoint && !o.viewBreakPointStyle) {
        const int type = BreakPointType(info, s.inProject);
        if (type == 1 || type == 3) letter = 'T';
    }
    if (o.sourceDebug && o.viewProgramCount && !o.viewProgramCountStyle && IsProgramCounter(info, o))
        letter = 'C';
    if (line == s.errorLine) letter = 'E';
    return letter;
}

namespace {

bool LineInBlock(const CBlockArea* b, int line) {
    return b && b->m_bDefined && line >= b->m_nStartLine && line <= b->m_nEndLine;
}

// Covers from up to but not including to. Both strings grow together and stay equally long, while
// the text is left alone and padded at the end of FormatLine.
void Fill(FormattedLine& f, int from, int to, char letter, bool marks, bool overlay) {
    if (to > int(f.marks.size())) {
        f.marks.resize(to, 'N');
        f.overlay.resize(to, 'N');
    }
    for (int k = std::max(from, 0); k < to; ++k) {
        if (marks) f.marks[k] = letter;
        if (overlay) f.overlay[k] = letter;
    }
}

} // namespace

bool FormatLine(const CEditBuffer& buf, int line, const ViewOptions& o, const FormatState& s,
                FormattedLine& out) {
    // Clearing first means a reused result carries nothing over, and a failed call leaves it
    // empty.
    out = FormattedLine{};
    const EDITLINEINFO* info = buf.GetLineInfo(line);
    std::string raw;
    if (!info || !buf.GetLineText(line, raw)) return false;
    out.line = line;
    const int maxCols = o.maxEditLine;
    // A tab size of 0 would divide by zero in the expansion below.
    const int tab = std::max(1, s.tabSize);

    // Syntax letters on the raw bytes, then tabs expanded with their letters.
    std::string rm(raw.size(), 'N'), ro(raw.size(), 'N');
    // A line touched by a live or kept selection loses its light entirely, so its syntax colours
    // show around the selected part.
    const bool selected = LineInBlock(s.select, line) || LineInBlock(s.kept, line);
    const char light = selected ? 0 : LightMark(line, *info, o, s);
    if (!light) {
        if (o.colours.ColorText)
            ColourLine(s.language, raw, info->wStructState, buf, rm.data(), ro.data());
        else
            std::fill(rm.begin(), rm.end(), 'W'), std::fill(ro.begin(), ro.end(), 'W');
    }
    std::string& text = out.text;
    text.reserve(raw.size() + 8);
    out.marks.reserve(raw.size() + 8);
    out.overlay.reserve(raw.size() + 8);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        int cells = 1;
        char c = raw[i];
        if (c == '\t') {
            // A tab runs to the next stop: with size 4 and 6 cells already written it takes 2,
            // with 8 written it takes 4. Its cells are blanks that share the letters of the tab
            // byte.
            cells = tab - int(text.size()) % tab;
            c = ' ';
        }
        text.append(cells, c);
        out.marks.append(cells, rm[i]);
        out.overlay.append(cells, ro[i]);
    }
    // From here n is the number of cells that must be shown. Layers reaching past the text raise
    // it, and the text is padded to match at the end.
    int n = int(text.size());

    if (light) {
        Fill(out, 0, maxCols, light, true, true);
        n = std::max(n, maxCols);
    } else if (o.breackDisplay == 0) {
        if (s.columnSelect || o.fullEdit) {
            if (line == s.caretLine) {
                // Only the overlay gets G, so the syntax letters survive and ColoursOf changes
                // just the background.
                Fill(out, 0, maxCols, 'G', false, true);
                n = std::max(n, maxCols);
            }
        } else if (const CBlockArea* b = s.brace; b && line >= b->m_nStartLine && line <= b->m_nEndLine) {
            const int from = line == b->m_nStartLine ? DisplayColumn(raw, b->m_nStartCol, tab) : 0;
            const int to = line == b->m_nEndLine ? DisplayColumn(raw, b->m_nEndCol, tab) : n;
            // The end is held to the shown cells but never falls below the start. With from 4, to
            // 20 and n 10 the fill covers 4 to 9, and a start beyond the text fills nothing.
            Fill(out, from, std::min(to, std::max(n, from)), 'G', false, true);
        }
    }

    // Stream selection (or the saved one), byte columns.
    const CBlockArea* stream = nullptr;
    // A defined live selection of either kind hides the kept one.
    if (s.select && s.select->m_bDefined && !s.select->m_bColumn)
        stream = s.select;
    else if (!(s.select && s.select->m_bDefined) && s.kept && s.kept->m_bDefined && !s.kept->m_bColumn)
        stream = s.kept;
    // On lines before the last one the selection runs one cell past the text, which makes the
    // selected line end visible, or up to the limit when columnSelect or fullEdit is on.
    if (stream && line >= stream->m_nStartLine && line <= stream->m_nEndLine) {
        const int from = line == stream->m_nStartLine ? DisplayColumn(raw, stream->m_nStartCol, tab) : 0;
        int to;
        if (line == stream->m_nEndLine)
            to = DisplayColumn(raw, stream->m_nEndCol, tab);
        else
            to = (s.columnSelect || o.fullEdit) ? maxCols + 1 : n + 1;
        to = std::min(to, maxCols + 1);
        if (to > from) {
            Fill(out, from, to, 'B', true, true);
            n = std::max(n, to);
        }
    }
    // Column selection, display columns.
    const CBlockArea* column = (s.select && s.select->m_bDefined && s.select->m_bColumn) ? s.select : nullptr;
    if (!column && !(s.select && s.select->m_bDefined) && s.kept && s.kept->m_bDefined && s.kept->m_bColumn)
        column = s.kept;
    if (column && line >= column->m_nStartLine && line <= column->m_nEndLine) {
        // The block may have been drawn in either direction, so its columns are sorted. They are
        // already display columns and need no tab conversion.
        const int from = std::min(column->m_nStartCol, column->m_nEndCol);
        const int to = std::min(std::max(column->m_nStartCol, column->m_nEndCol), maxCols + 1);
        if (to > from) {
            Fill(out, from, to, 'B', true, true);
            n = std::max(n, to);
        }
    }
    // Bold brackets.
    if (o.breackDisplay != 2) {
        const CBlockArea* b = nullptr;
        const bool brace = s.brace && s.braceLayer >= 1 && s.braceLayer <= 254;
        if (o.breackDisplay == 1 && brace) {
            b = s.brace;
            if (s.round && s.round->m_bDefined &&
                (s.round->m_nStartLine > b->m_nStartLine ||
                 (s.round->m_nStartLine == b->m_nStartLine && s.round->m_nStartCol >= b->m_nStartCol)))
                b = s.round;
        } else if (s.round && s.round->m_bDefined) {
            b = s.round;
        }
        if (b) {
            auto bold = [&](int l, int col) {
                if (l != line || col < 0 || col >= int(raw.size())) return;
                const int d = DisplayColumn(raw, col, tab);
                if (d < int(out.marks.size())) {
                    // Mark A says bold, so the letter it replaces moves to the overlay for
                    // ColoursOf to find. A cell already marked A is skipped, or its saved letter
                    // would be lost.
                    if (out.marks[d] != 'A')
                        out.overlay[d] = out.marks[d] == 'N' ? out.overlay[d] : out.marks[d];
                    out.marks[d] = 'A';
                }
            };
            bold(b->m_nStartLine, b->m_nStartCol);
            // The end column is exclusive, so the closing bracket sits one byte before it.
            bold(b->m_nEndLine, b->m_nEndCol - 1);
        }
    }

    // Cut at the maximum line length; a blank cell follows the limit.
    int cut = -1;
    if (int(text.size()) > maxCols) {
        out.longLine = true;
        cut = maxCols;
        // With a limit of 80 and a two-byte character starting at cell 79, the cut moves back to
        // 79 and the padding fills the gap with a blank.
        if (!IsCharBoundary(text, cut)) --cut; // never half a two-byte character
        text.resize(cut);
        n = maxCols;
    }
    n = std::min(n, maxCols + 1);
    // One blank cell always follows the last needed one, so even an empty line yields a cell. The
    // letter strings are then brought to exactly the same length, which SplitRuns relies on.
    text.resize(n + 1, ' ');
    out.marks.resize(text.size(), 'N');
    out.overlay.resize(text.size(), 'N');
    // Selection or light letters beyond the cut are cleared, so the blanks after a long line look
    // plain.
    if (cut >= 0)
        for (int k = cut; k < int(text.size()); ++k)
            out.marks[k] = out.overlay[k] = 'N';
    return true;
}

std::vector<LetterRun> SplitRuns(const FormattedLine& f) {
    std::vector<LetterRun> runs;
    const int n = int(f.text.size());
    int i = 0;
    while (i < n) {
        LetterRun r{i, 0, f.marks[i], f.overlay[i]};
        while (i < n && f.marks[i] == r.mark && f.overlay[i] == r.overlay)
            i += CharLengthAt(f.text, i);
        r.length = std::min(i, n) - r.column;
        runs.push_back(r);
    }
    return runs;
}

RunColours ColoursOf(char mark, char overlay, const _ColorOption& c) {
    RunColours r{c.Text_FG, c.Text_BG, false};
    char letter = mark;
    // A bold cell takes its colour from the letter saved in the overlay, so a bracket inside a
    // selection keeps the selection colours.
    if (mark == 'A') {
        r.bold = true;
        letter = overlay;
    }
    switch (letter) {
    case 'B':
        r = {c.SelectText_FG, c.SelectText_BG, r.bold};
        break;
    case 'C':
        r = {c.PC_FG, c.PC_BG, r.bold};
        break;
    case 'D':
        r = {c.Number_FG, c.Number_BG, r.bold};
        break;
    case 'E':
        r = {c.ErrorLine_FG, c.ErrorLine_BG, r.bold};
        break;
    case 'F':
    case 'V':
        r = {c.Variable_FG, c.Variable_BG, r.bold};
        break;
    case 'K':
        r = {c.BookMark_FG, c.BookMark_BG, r.bold};
        break;
    case 'M':
        r = {c.Comment_FG, c.Comment_BG, r.bold};
        break;
    case 'O':
        r = {c.Operate_FG, c.Operate_BG, r.bold};
        break;
    case 'P':
        r = {c.PreProcess_FG, c.PreProcess_BG, r.bold};
        break;
    case 'R':
        r = {c.KeyWord_FG, c.KeyWord_BG, r.bold};
        break;
    case 'S':
        r = {c.String_FG, c.String_BG, r.bold};
        break;
    case 'T':
        r = {c.Break_FG, c.Break_BG, r.bold};
        break;
    case 'W':
        r = {0x000000, 0xFFFFFF, r.bold};
        break;
    // N, G and unknown letters keep the plain text colours set at the top.
    default:
        break;
    }
    // Keyword mark R with overlay G gives the keyword foreground on the active line background.
    // Selection and lights write both strings, so G is gone there and their own background stays.
    if (mark != 'A' && overlay == 'G') r.bg = c.ActivateLine;
    return r;
}

} // namespace kiv::editor
