#pragma once
// Commands: numbered as the resources number them, run by the first command
// target on the route that handles them, and updated (enabled, checked,
// retitled) by update handlers before a menu shows or a toolbar refreshes.
#include "platform/core/WindowTypes.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kiv::ui {

// What an update handler may change of one command's menu item or button.
struct CmdUI {
    UINT id = 0;
    bool enabled = true;
    std::optional<bool> checked;
    std::optional<std::string> text; // GBK
    bool handled = false;            // an update handler ran

    void Enable(bool on = true) { enabled = on; }
    void SetCheck(int check = 1) { checked = check != 0; }
    void SetText(std::string gbk) { text = std::move(gbk); }
};

class CommandTarget {
  public:
    virtual ~CommandTarget() = default;
    // Runs command id; false when this target does not handle it.
    virtual bool OnCmdMsg(UINT id) = 0;
    // Fills ui for id; false when this target has no update handler for it.
    virtual bool OnUpdateCmdUI(CmdUI& ui) { return false; }
    // Whether OnCmdMsg would take id (items without any handler are disabled).
    virtual bool HasCommand(UINT id) const = 0;
};

// A command target made of handler tables.
class CommandMap : public CommandTarget {
  public:
    using Handler = std::function<void(UINT id)>;
    using UpdateHandler = std::function<void(CmdUI& ui)>;

    void OnCommand(UINT id, Handler handler) { OnCommandRange(id, id, std::move(handler)); }
    void OnCommandRange(UINT first, UINT last, Handler handler);
    void OnUpdateCommand(UINT id, UpdateHandler handler) { OnUpdateCommandRange(id, id, std::move(handler)); }
    void OnUpdateCommandRange(UINT first, UINT last, UpdateHandler handler);

    bool OnCmdMsg(UINT id) override;
    bool OnUpdateCmdUI(CmdUI& ui) override;
    bool HasCommand(UINT id) const override;

  private:
    struct Range {
        UINT last;
        Handler handler;
    };
    struct UpdateRange {
        UINT last;
        UpdateHandler handler;
    };
    std::map<UINT, Range> commands_;      // by first id
    std::map<UINT, UpdateRange> updates_; // by first id
};

// Runs id on the first target of route that handles it; false when none did.
bool RouteCommand(std::initializer_list<CommandTarget*> route, UINT id);
// Runs the first update handler on route; without one the item is enabled
// exactly when some target handles the command.
CmdUI RouteUpdate(std::initializer_list<CommandTarget*> route, UINT id);

} // namespace kiv::ui
