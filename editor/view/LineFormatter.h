#pragma once
// Turns one text line into what the view paints: the line with tabs
// expanded, cut at the maximum line length, and two class letters per
// display cell (the syntax class and the overlay of selection, caret block
// and bracket highlights), plus the colours of each letter pair. No window
// is needed: tests drive it directly.
#include <cstdint>
#include <string>
#include <vector>

#include "abi/WinTypes.h"
#include "editor/engine/Containers.h"
#include "editor/engine/EditBufferBase.h"
#include "editor/view/ViewOptions.h"

class CEditBuffer;

namespace kiv::editor {

// What the view knows about its state while it formats a line.
struct FormatState {
    int language = 0;
    int tabSize = 4;
    bool inProject = false;
    const CBlockArea* select = nullptr; // the selection
    const CBlockArea* kept = nullptr;   // the saved selection
    bool columnSelect = false;          // a column selection is being made
    const CBlockArea* brace = nullptr;  // the caret's brace block
    const CBlockArea* round = nullptr;  // the caret's parenthesis block
    int braceLayer = 0;
    int caretLine = -1;
    int errorLine = -1;
};

struct FormattedLine {
    int line = -1;
    std::string text;    // display cells: tabs expanded, padded with a blank
    std::string marks;   // one letter per cell
    std::string overlay; // one letter per cell
    bool longLine = false;
};

// One run of cells with equal letter pairs, never splitting a two-byte
// character.
struct LetterRun {
    int column;
    int length;
    char mark;
    char overlay;
};

struct RunColours {
    COLORREF fg;
    COLORREF bg;
    bool bold;
};

// The breakpoint type of a line as the margin shows it: 0 none, 1 set,
// 2 inactive, 3 of the driver's second kind. Asks the driver for code lines.
int BreakPointType(const EDITLINEINFO& info, bool inProject);
// True when the line holds the target's program counter.
bool IsProgramCounter(const EDITLINEINFO& info, const ViewOptions& o);
// The whole-line letter ('K', 'T', 'C', 'E') of a line, 0 for none.
char LightMark(int line, const EDITLINEINFO& info, const ViewOptions& o, const FormatState& s);

// Formats line; false (out left empty) when the line cannot be read.
bool FormatLine(const CEditBuffer& buf, int line, const ViewOptions& o, const FormatState& s,
                FormattedLine& out);
std::vector<LetterRun> SplitRuns(const FormattedLine& f);
RunColours ColoursOf(char mark, char overlay, const _ColorOption& c);

// Display column of a byte column; beyond the end each byte is one column.
int DisplayColumn(std::string_view text, int column, int tab);

} // namespace kiv::editor
