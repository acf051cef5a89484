#pragma once
// Reads and drives the popup menus the memory windows open, for tests.
#include "platform/ui/MenuTable.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>

namespace kiv::memview::test {

struct MenuItemState {
    bool enabled;
    std::optional<bool> checked;
};
using MenuState = std::map<UINT, MenuItemState>;

// Runs show, which may open a popup menu; records the menu's command items
// (submenus too), closes it and chooses command choose (0: none), calling
// beforeChoose just before (a test schedules there what answers a dialog the
// command opens). Empty when no menu opened.
inline MenuState OpenMenu(const std::function<void()>& show, UINT choose = 0,
                          const std::function<void()>& beforeChoose = {}) {
    MenuState state;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction* chosen = nullptr;
        std::function<void(QMenu*)> walk = [&](QMenu* m) {
            for (QAction* a : m->actions()) {
                if (a->menu()) {
                    walk(a->menu());
                    continue;
                }
                const UINT id = kiv::ui::CommandOf(a);
                if (!id) continue;
                state[id] = {a->isEnabled(),
                             a->isCheckable() ? std::optional<bool>(a->isChecked()) : std::nullopt};
                if (id == choose) chosen = a;
            }
        };
        walk(menu);
        menu->hide();
        if (!chosen) return;
        if (beforeChoose) beforeChoose();
        chosen->trigger();
    });
    show();
    QApplication::processEvents();
    return state;
}

} // namespace kiv::memview::test
