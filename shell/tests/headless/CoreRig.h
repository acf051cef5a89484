#pragma once
// The command router and its run control over the real plug-in host and a
// fake main window, with the fake emulator driver a test loads.
#include <cstring>
#include <vector>

#include "shell/CommandRouter.h"
#include "shell/tests/HostRig.h"
#include "shell/tests/headless/FakeShellFrame.h"

// A project tree whose open state a test sets; it notes the router's calls.
struct NotingTree : IdleWorkSpaceTree {
    int open = 0;
    std::vector<std::string> calls;
    int IsProjectClose() override { return open ? 0 : 1; }
    void CleanProject() override { calls.push_back("clean"); }
    int AddFile(int item) override { return calls.push_back("add " + std::to_string(item)), 0; }
    int CopyFileA(int item) override { return calls.push_back("copy " + std::to_string(item)), 0; }
    void DoProjectProperty(int item) override { calls.push_back("property " + std::to_string(item)); }
};

class CoreRig : public HostRig {
  protected:
    void SetUp() override {
        HostRig::SetUp();
        if (HasFatalFailure()) return;
        host.State().hMainWnd = frame.GetSafeHwnd();
        frame.tree = &tree;
    }

    void SetFlags(const std::vector<int>& on) {
        _CommandState& flags = *host.Block()->pCommandState;
        std::memset(&flags, 0, sizeof flags);
        for (int i : on)
            flags.bEnabled[i] = 1;
    }
    // The router's update rule for id; handled is false when it has none.
    kiv::ui::CmdUI Update(UINT id) {
        kiv::ui::CmdUI ui;
        ui.id = id;
        ui.handled = router.OnUpdateCmdUI(ui);
        return ui;
    }

    FakeShellFrame frame{{DOCKBAR_REGISTER, DOCKBAR_BUILD}};
    NotingTree tree;
    CommandRouter router{host, frame};
};
