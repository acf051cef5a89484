#pragma once
// The left margin of an editor view: from the left a one-character gap, the
// line numbers, the mark columns, a gap and the fold column; the text starts
// after it. Everything in pixels for a cell width w.
#include "editor/view/ViewOptions.h"

namespace kiv::editor {

struct MarginLayout {
    int charWidth = 8;
    int digits = 0;      // line-number digits, 0 without line numbers
    int headWidth = 0;   // margin without the fold column
    int structWidth = 0; // the fold column
    bool bookmarkIcons = false, breakpointIcons = false, executionIcon = false, addressIcons = false,
         addressText = false;
    bool inProject = false, gutterStyle = false;

    int TextStart() const { return headWidth + structWidth; }
    // Left edge of the mark columns.
    int MarkStart() const { return (digits + 1) * charWidth; }
    int BookmarkX() const { return MarkStart(); }
    int BreakpointX() const { return MarkStart() + (gutterStyle && bookmarkIcons ? 20 : 0); }
    int AddressX() const { return BreakpointX() + (gutterStyle && breakpointIcons && inProject ? 20 : 0); }
    // Where the "%06X" address text stands.
    int AddressTextX() const;
};

MarginLayout ComputeMargin(const ViewOptions& o, int charWidth, bool inProject, int lineCount);
int LineNumberDigits(int lineCount);

// Classes of a client point: 1 line numbers, 2 bookmark column, 3
// breakpoint column, 4 fold column, 5 text, 6 right of the shown columns.
int PointClass(const MarginLayout& m, int x, int textRight);

} // namespace kiv::editor
