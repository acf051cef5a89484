#pragma once
// The panes shell tests register in place of the program's: a debugger pane
// (registers, SFR, memory, disassembly) that counts its data refreshes, and
// a plain pane for every other number. The pane contract test holds them to
// what the program's own panes of the same number do.
#include "platform/ui/Pane.h"
#include "shell/ShellHooks.h"

class CountingPane : public kiv::ui::Pane, public IDebuggerPane {
  public:
    using kiv::ui::Pane::Pane;
    int refreshes = 0;
    void RefreshWindow(int) override {}
    void RefreshWindowData() override { ++refreshes; }
};

// The fake of pane number n.
inline PaneParts MakeFakePane(int number, QWidget* frame) {
    if (number >= 5 && number <= 8)
        return PaneParts{new CountingPane(number, QStringLiteral("pane"), frame), 0};
    return PaneParts{new kiv::ui::Pane(number, QStringLiteral("pane"), frame), 0};
}
