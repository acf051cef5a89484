/*
 * Carries the visible state of the docking panes to and from the project's layout file. Panes are
 * looked up through the frame on each request, so the set holds no pane state of its own and a
 * pane the frame does not have counts as hidden. GetLayoutPath names the file for both directions:
 * SaveLayout writes what IsVisible reports, LoadLayout applies what it reads through SetVisible.
 */
#include "shell/PaneSet.h"

#include <array>

#include "platform/core/Paths.h"
#include "platform/core/PrivateProfile.h"
#include "platform/ui/Pane.h"
#include "shared/ValueConverters.h"
#include "shell/KivMainFrame.h"
#include "shell/ProjectRules.h"

PaneSet::PaneSet(CMainFrame& frame) : frame_(frame) {}

PaneSet::~PaneSet() = default;

const DockPaneInfo* PaneSet::GetPaneInfo(int i) {
    return i >= 0 && i < kCount ? &kDockPaneInfo[i] : nullptr;
}

kiv::ui::Pane* PaneSet::GetPane(int i) const {
    return frame_.PaneAt(i);
}

bool PaneSet::IsVisible(int i) const {
    kiv::ui::Pane* pane = GetPane(i);
    return pane && pane->IsPaneVisible();
}

void PaneSet::SetVisible(int i, bool show) {
    kiv::ui::Pane* pane = GetPane(i);
    if (!pane || pane->IsPaneVisible() == show) return;
    pane->ShowPane(show, false);
    // Reached on a change from hidden to shown; a pane already in the wanted state has returned
    // above without a refresh.
    if (show) frame_.RefreshPane(i);
}

void PaneSet::Toggle(int i) {
    SetVisible(i, !IsVisible(i));
}

bool PaneSet::GetLayoutPath(std::string& out) const {
    out.clear();
    IWorkSpaceTree2* tree = frame_.WorkSpaceTree();
    if (!tree) return false;
    const std::string project = tree->GetActiveProject();
    const std::string system = tree->GetProjectSysPath();
    if (project.empty() || system.empty()) return false;
    const std::string name = kiv::ReplaceExtension(kiv::FileNameOf(project), ".dsk");
    // A project file name with nothing before its extension would give a bare ".dsk", which is
    // refused.
    if (name == ".dsk") return false;
    const std::string path = kiv::JoinPath(system, name);
    if (path.size() > kMaxRecordPath) return false;
    out = path;
    return true;
}

bool PaneSet::SaveLayout() {
    std::string path;
    if (!GetLayoutPath(path)) return false;
    std::array<bool, kCount> visible{};
    for (int i = 0; i < kCount; ++i)
        visible[size_t(i)] = IsVisible(i);
    return kiv::EditPrivateProfile(path, [&](kiv::PrivateProfile& ini) {
        for (int i = 0; i < kCount; ++i)
            if (!ini.Set(kSection, kDockPaneInfo[i].layoutKey, BooltoString(visible[size_t(i)])))
                return false;
        return true;
    });
}

bool PaneSet::LoadLayout() {
    std::string path;
    if (!GetLayoutPath(path)) return false;
    kiv::PrivateProfile ini;
    if (!kiv::PrivateProfile::Load(path, ini)) return false;
    for (int i = 0; i < kCount; ++i) {
        int on = 0;
        const auto text = ini.Get(kSection, kDockPaneInfo[i].layoutKey);
        // A key that is absent or does not parse counts as hidden, so such a pane is closed, not
        // left as it was.
        if (!text || !StringtoBool(*text, on)) on = 0;
        SetVisible(i, on != 0);
    }
    return true;
}
