#pragma once
// The status bar's arithmetic: which picture shows which state, the busy
// animation's frames and the widths of the seven panes.

// Picture resource for a run state (nRunState) in pane 0.
constexpr int RunStateIcon(int state) {
    switch (state) {
    case 1:
        return 451;
    case 2:
        return 453;
    case 3:
        return 450;
    default:
        return 452;
    }
}

// Picture resource for the target state (nTargetState) in pane 1.
constexpr int TargetStateIcon(int state) {
    return state == 1 ? 453 : 452;
}

// Picture of busy-animation frame 0-7.
constexpr int BusyFrameIcon(int frame) {
    constexpr int pictures[8] = {250, 246, 247, 248, 249, 457, 458, 459};
    return frame >= 0 && frame < 8 ? pictures[frame] : 250;
}

// The frame after counter: 1, 2, ... 7, 0, 1, ...
constexpr int NextBusyFrame(int counter) {
    return counter + 1 >= 8 ? 0 : counter + 1;
}

struct StatusPaneWidths {
    int link;    // pane 0
    int target;  // pane 1
    int message; // pane 2
    int caret;   // pane 3
    int flag;    // panes 4-6
};

// charWidth: the width of "U"; linkText/targetText: the widths of the two
// texts (0 when empty); barWidth: the bar's client width.
constexpr StatusPaneWidths LayoutStatusWidths(int barWidth, int charWidth, int linkText, bool linkEmpty,
                                              int targetText, bool targetEmpty, bool maximised) {
    StatusPaneWidths w{};
    // Panes 0 and 1 both show a 16-pixel icon before their text.
    w.link = linkEmpty ? 16 : linkText + 16;
    w.target = targetEmpty ? 16 : targetText + 16;
    const int reserved = (maximised ? 28 : 29) * charWidth;
    w.message = barWidth >= 700 ? barWidth - reserved - w.link - w.target : 200;
    if (w.message < 0) w.message = 0;
    w.caret = 15 * charWidth;
    w.flag = 3 * charWidth;
    return w;
}
