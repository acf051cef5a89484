#pragma once
// Menus written as tables, the way menu resources are: a flat list of entries
// with a depth. An entry with text and id 0 opens a submenu holding the
// entries of the next depth that follow it; text null is a separator. Texts
// are GBK; "&" marks the mnemonic and "\t" starts the shortcut text.
#include "platform/ui/Commands.h"

#include <QPoint>

#include <vector>

class QMenu;
class QMenuBar;
class QObject;
class QWidget;

namespace kiv::ui {

struct MenuEntry {
    int depth;
    UINT id;
    const char* text;
};

// Appends entries (their first depth is the menu's own) to menu. Every command
// item carries its id as the action's data ("command" property).
void FillMenu(QMenu* menu, const MenuEntry* entries, size_t count);
void FillMenuBar(QMenuBar* bar, const MenuEntry* entries, size_t count);
UINT CommandOf(const QObject* action); // 0 for no command

// Menu resources by number, for popup menus.
void RegisterMenuResource(UINT resourceId, std::vector<MenuEntry> entries);
bool HasMenuResource(UINT resourceId);

// Builds submenu index subMenu of menu resource resourceId (the top-level
// submenus count from 0). Before it shows, owner's update handlers set each
// item's state (an item without any handler is disabled); a chosen item runs
// on owner. Null for an unknown resource or index.
QMenu* BuildPopupMenu(UINT resourceId, int subMenu, CommandTarget* owner, QWidget* parent = nullptr);
// Updates every command item of menu (and its submenus) through owner.
void UpdateMenu(QMenu* menu, CommandTarget* owner);
// Shows the popup at pos and runs the chosen command; returns its id, 0 when
// nothing was chosen.
UINT TrackPopupMenu(UINT resourceId, int subMenu, const QPoint& pos, CommandTarget* owner,
                    QWidget* parent = nullptr);

} // namespace kiv::ui
