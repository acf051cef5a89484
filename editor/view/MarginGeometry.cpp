/*
 * Works out how wide an editor view's margin is and which part of it a client point falls in.
 * ComputeMargin turns options, cell width and line count into a MarginLayout, which AddressTextX
 * and PointClass then read. The widths summed here must agree with the column positions
 * MarginLayout derives, or clicks would miss the columns.
 */
#include "editor/view/MarginGeometry.h"

namespace kiv::editor {

int LineNumberDigits(int lineCount) {
    int digits = 1;
    // Each division by ten adds a digit: 250 goes to 25, then 2, giving 3. Zero or a negative
    // count gives 1.
    for (int n = lineCount; n >= 10; n /= 10)
        ++digits;
    return digits;
}

MarginLayout ComputeMargin(const ViewOptions& o, int w, bool inProject, int lineCount) {
    MarginLayout m;
    m.charWidth = w;
    m.inProject = inProject;
    m.gutterStyle = o.viewGutterStyle;
    m.bookmarkIcons = o.viewBookMark && o.viewBookMarkStyle;
    m.breakpointIcons = o.viewBreakPoint && o.viewBreakPointStyle;
    m.executionIcon = o.viewProgramCount && o.viewProgramCountStyle;
    m.addressIcons = o.viewValidAddr && !o.viewValidAddrStyle;
    m.addressText = o.viewValidAddr && o.viewValidAddrStyle;
    int head;
    if (!inProject) {
        head = o.viewGutterStyle ? w + (m.bookmarkIcons ? 20 : 0) + w : (m.bookmarkIcons ? 20 : 0) + 2 * w;
    } else if (o.viewGutterStyle) {
        head = w + (m.bookmarkIcons ? 20 : 0) + (m.breakpointIcons ? 20 : 0) + (m.addressIcons ? 20 : 0) +
               (m.executionIcon && !m.addressIcons ? 20 : 0);
        // The address takes six cells, plus a blank one when no icon column precedes it. With w =
        // 8 and bookmark and breakpoint icons, 48 grows to 96.
        if (m.addressText) head += head > w ? 6 * w : 7 * w;
        head += w;
    } else {
        const bool column = m.bookmarkIcons || m.breakpointIcons || m.executionIcon || m.addressIcons;
        head = column ? 20 : 0;
        if (m.addressText) head += column ? 6 * w : 7 * w;
        head += 2 * w;
    }
    m.structWidth = o.leftMargin * w + ((o.structViewC || o.structViewAsm) ? 2 * w : 0);
    m.digits = o.viewLineNumber ? LineNumberDigits(lineCount) : 0;
    m.headWidth = head + m.digits * w;
    return m;
}

int MarginLayout::AddressTextX() const {
    const int x = AddressX();
    if (executionIcon) return x + 20;
    const bool precedes = bookmarkIcons || (breakpointIcons && inProject);
    return precedes ? x : x + charWidth;
}

int PointClass(const MarginLayout& m, int x, int textRight) {
    if (x >= m.TextStart()) return x >= textRight ? 6 : 5;
    if (x >= m.headWidth) return 4;
    if (x < m.MarkStart()) return 1;
    // Without the gutter style both icon columns start at the same x, so this earlier test wins.
    if (m.bookmarkIcons && x < m.BookmarkX() + 20) return 2;
    if (m.inProject && m.breakpointIcons && x >= m.BreakpointX() && x < m.BreakpointX() + 20) return 3;
    return 1;
}

} // namespace kiv::editor
