/*
 * Finds the handler for a command id in tables of id ranges and offers the id to the targets of a
 * route in order until one takes it. Null targets are skipped, so a route may have gaps.
 */
#include "platform/ui/Commands.h"

namespace kiv::ui {
namespace {

// The candidate is the range with the nearest start at or below id, so ranges must not overlap.
// With 100-109 and 200-200, id 105 steps back from 200 to 100 and fits; 150 lands there too but
// exceeds 109, giving null.
template <class Map> auto FindRange(Map& map, UINT id) -> decltype(&map.begin()->second) {
    auto it = map.upper_bound(id);
    if (it == map.begin()) return nullptr;
    --it;
    return id <= it->second.last ? &it->second : nullptr;
}

} // namespace

void CommandMap::OnCommandRange(UINT first, UINT last, Handler handler) {
    commands_[first] = Range{last, std::move(handler)};
}

void CommandMap::OnUpdateCommandRange(UINT first, UINT last, UpdateHandler handler) {
    updates_[first] = UpdateRange{last, std::move(handler)};
}

bool CommandMap::OnCmdMsg(UINT id) {
    auto* r = FindRange(commands_, id);
    if (!r || !r->handler) return false;
    r->handler(id);
    return true;
}

bool CommandMap::OnUpdateCmdUI(CmdUI& ui) {
    auto* r = FindRange(updates_, ui.id);
    if (!r || !r->handler) return false;
    r->handler(ui);
    ui.handled = true;
    return true;
}

bool CommandMap::HasCommand(UINT id) const {
    auto* r = FindRange(commands_, id);
    return r && r->handler;
}

bool RouteCommand(std::initializer_list<CommandTarget*> route, UINT id) {
    for (CommandTarget* t : route)
        if (t && t->OnCmdMsg(id)) return true;
    return false;
}

CmdUI RouteUpdate(std::initializer_list<CommandTarget*> route, UINT id) {
    CmdUI ui;
    ui.id = id;
    for (CommandTarget* t : route)
        if (t && t->OnUpdateCmdUI(ui)) return ui;
    bool any = false;
    for (CommandTarget* t : route)
        if (t && t->HasCommand(id)) any = true;
    ui.enabled = any;
    return ui;
}

} // namespace kiv::ui
