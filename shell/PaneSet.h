#pragma once
// The seventeen docking panes by number as a set: their table rows, which of
// them are visible, and the project's layout file (System/<project>.dsk) that
// keeps which panes are shown, one boolean per pane under "Windows_DockBar".
#include <string>

#include "abi/WinTypes.h"
#include "shell/PaneTable.h"

class CMainFrame;

namespace kiv::ui {
class Pane;
} // namespace kiv::ui

class PaneSet {
  public:
    static constexpr int kCount = DOCKBAR_COUNT;
    static constexpr const char* kSection = "Windows_DockBar";

    explicit PaneSet(CMainFrame& frame);
    virtual ~PaneSet();

    int GetCount() const { return kCount; }
    // The table row of pane i; null outside 0-16.
    static const DockPaneInfo* GetPaneInfo(int i);
    kiv::ui::Pane* GetPane(int i) const;
    bool IsVisible(int i) const;
    // Shows or hides pane i as the layout does (no activation, no layout write).
    void SetVisible(int i, bool show);
    // Shows pane i when it is hidden, hides it when it is visible.
    void Toggle(int i);

    // System folder of the active project + its file name with ".dsk"; false
    // (out empty) when no project is open or the path does not fit 256 bytes.
    bool GetLayoutPath(std::string& out) const;
    // Writes the visibility of all panes in one atomic rewrite of the file.
    bool SaveLayout();
    // Shows the panes the file marks TRUE and hides the others. A missing
    // file is an empty layout (every pane hidden); false, changing nothing,
    // when there is no project or the file cannot be read.
    bool LoadLayout();

  private:
    CMainFrame& frame_;
};
