#pragma once
// The end of the command route: every menu, toolbar and shortcut command that
// the active view, its document and the frame leave alone. It runs the
// project and document commands (a target given from outside), the options
// library's exports, the driver's exports and the run control, and it decides
// each command's availability from the driver's command flags, the auto
// trace/step state, the project state and the panes.
#include <array>
#include <cstdint>
#include <functional>

#include "abi/GlobalData.h"
#include "platform/ui/Commands.h"
#include "shell/DebugRunControl.h"

class CPluginHost;
class IShellFrame;

// The options library, loaded once at start-up and kept until exit.
class PrefpanelModule {
  public:
    static constexpr const char* kLibraryName = "Prefpanel.dll";

    PrefpanelModule() = default;
    virtual ~PrefpanelModule();
    PrefpanelModule(const PrefpanelModule&) = delete;
    PrefpanelModule& operator=(const PrefpanelModule&) = delete;

    // Loads the library from the program folder; a missing one leaves the
    // handle 0 and reports nothing.
    void Load();
    HMODULE Handle() const { return handle_; }

  private:
    HMODULE handle_ = 0;
};

class CommandRouter : public kiv::ui::CommandTarget {
  public:
    CommandRouter(CPluginHost& host, IShellFrame& frame);
    ~CommandRouter() override;
    CommandRouter(const CommandRouter&) = delete;
    CommandRouter& operator=(const CommandRouter&) = delete;

    // The project and document commands; asked first for every command (the
    // router keeps deciding availability). Null skips them.
    void SetProjectCommands(kiv::ui::CommandTarget* commands) { projectCommands_ = commands; }
    kiv::ui::CommandTarget* ProjectCommands() const { return projectCommands_; }
    // Shows the About box modally (ID_APP_ABOUT).
    void SetAboutBox(std::function<void()> show) { aboutBox_ = std::move(show); }
    // Shows the emulator status window when hidden, hides it when shown (ID_VIEW_EMULATOR_STATUS).
    void SetStatusWindowToggle(std::function<void()> toggle) { statusWindow_ = std::move(toggle); }

    PrefpanelModule& Prefpanel() { return prefpanel_; }
    DebugRunControl& RunControl() { return runControl_; }

    bool OnCmdMsg(UINT id) override;
    bool OnUpdateCmdUI(kiv::ui::CmdUI& ui) override;
    bool HasCommand(UINT id) const override;

    // After each state poll: the toolbars update when the command flags, the
    // auto trace/step state or the project state changed since the last one.
    // True when they did.
    bool AfterPoll();

    // The pane a View command toggles, -1 for none.
    static int PaneOfCommand(UINT id);

  private:
    struct Snapshot {
        _CommandState flags{};
        int autoTrace = 0;
        int autoStep = 0;
        int projectOpen = 0;
        const void* debugTable = nullptr;
        bool operator==(const Snapshot& other) const;
    };
    Snapshot Take();
    bool ProjectOpen() const;
    bool Flag(int index);
    void TogglePane(int number);
    void OpenStatusItem(int index);
    int CallDriver(const char* exportName);

    void File(UINT id);
    void View(UINT id);
    void Debug(UINT id);
    void Memory(UINT id);
    void Breakpoint(UINT id);
    void Settings(UINT id);
    void Window(UINT id);
    void Help(UINT id);
    void Project(UINT id);

    CPluginHost& host_;
    IShellFrame& frame_;
    // In this order: project commands, options library, run control.
    kiv::ui::CommandTarget* projectCommands_ = nullptr;
    PrefpanelModule prefpanel_;
    DebugRunControl runControl_;

    std::function<void()> aboutBox_;
    std::function<void()> statusWindow_;
    Snapshot last_{};
    bool haveLast_ = false;
};
