/*
 * Turns flat, depth-marked tables into Qt menus and runs popup menus from tables registered by
 * number. Fill does the nesting for both menu bars and popups and stores each command id as a
 * property, which CommandOf reads back when an item is updated or chosen. BuildPopupMenu copies a
 * registered table, builds it in a scratch menu and moves the wanted submenu's items into the
 * popup it returns.
 */
#include "platform/ui/MenuTable.h"

#include "platform/ui/QtText.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <memory>
#include <mutex>

namespace kiv::ui {
namespace {

constexpr const char* kCommand = "command";

std::mutex resourcesMutex;
// Callers hold resourcesMutex for as long as they use the map.
std::map<UINT, std::vector<MenuEntry>>& Resources() {
    static std::map<UINT, std::vector<MenuEntry>> resources;
    return resources;
}

// Fills menu from entries [i, count) of depth `depth`; returns the index after them.
size_t Fill(QMenu* menu, const MenuEntry* entries, size_t i, size_t count, int depth) {
    // An entry of lesser depth ends this menu, and the caller goes on from the returned index.
    // With depths 1, 1, 2, 1 where the second entry opens a submenu, the inner call takes the
    // third entry and returns 3, and the fourth lands in the outer menu.
    while (i < count && entries[i].depth >= depth) {
        const MenuEntry& e = entries[i];
        if (e.depth > depth) { // stray deeper entry: skip
            ++i;
            continue;
        }
        if (!e.text) {
            menu->addSeparator();
            ++i;
        } else if (e.id == 0) {
            QMenu* sub = menu->addMenu(FromGbk(e.text));
            i = Fill(sub, entries, i + 1, count, depth + 1);
        } else {
            QAction* a = menu->addAction(FromGbk(e.text));
            a->setProperty(kCommand, e.id);
            ++i;
        }
    }
    return i;
}

void ApplyUpdate(QAction* a, const CmdUI& ui) {
    a->setEnabled(ui.enabled);
    if (ui.checked) {
        a->setCheckable(true);
        a->setChecked(*ui.checked);
    }
    if (ui.text) a->setText(FromGbk(*ui.text));
}

} // namespace

UINT CommandOf(const QObject* action) {
    return action ? action->property(kCommand).toUInt() : 0;
}

void FillMenu(QMenu* menu, const MenuEntry* entries, size_t count) {
    // The first entry sets the depth, so a table may start at any level; a shallower entry later
    // on ends the filling.
    if (count) Fill(menu, entries, 0, count, entries[0].depth);
}

void FillMenuBar(QMenuBar* bar, const MenuEntry* entries, size_t count) {
    size_t i = 0;
    while (i < count) {
        const MenuEntry& e = entries[i];
        // At the top level just named submenus of depth 0 are taken; commands and separators there
        // are skipped.
        if (e.depth == 0 && e.text && e.id == 0) {
            QMenu* menu = bar->addMenu(FromGbk(e.text));
            i = Fill(menu, entries, i + 1, count, 1);
        } else {
            ++i;
        }
    }
}

void RegisterMenuResource(UINT resourceId, std::vector<MenuEntry> entries) {
    std::lock_guard lock(resourcesMutex);
    // The entries are stored but their texts are not copied, so the strings must live as long as
    // the registration.
    Resources()[resourceId] = std::move(entries);
}

bool HasMenuResource(UINT resourceId) {
    std::lock_guard lock(resourcesMutex);
    return Resources().count(resourceId) != 0;
}

void UpdateMenu(QMenu* menu, CommandTarget* owner) {
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            UpdateMenu(sub, owner);
            continue;
        }
        if (UINT id = CommandOf(a)) ApplyUpdate(a, RouteUpdate({owner}, id));
    }
}

QMenu* BuildPopupMenu(UINT resourceId, int subMenu, CommandTarget* owner, QWidget* parent) {
    std::vector<MenuEntry> entries;
    {
        std::lock_guard lock(resourcesMutex);
        auto it = Resources().find(resourceId);
        if (it == Resources().end()) return nullptr;
        // Copied so that the lock is free again before any menu is built.
        entries = it->second;
    }
    auto menuBar = std::make_unique<QMenu>();
    FillMenu(menuBar.get(), entries.data(), entries.size());
    // The resource's top-level items are its submenus.
    int index = 0;
    QMenu* found = nullptr;
    for (QAction* a : menuBar->actions())
        if (a->menu() && index++ == subMenu) {
            found = a->menu();
            break;
        }
    if (!found) return nullptr;
    auto* popup = new QMenu(parent);
    for (QAction* a : found->actions()) {
        found->removeAction(a);
        // The scratch menu destroys its children on return, so items and nested menus get the
        // popup as parent. Passing the window flags along keeps a nested menu a popup window;
        // setParent without them would make it an embedded child.
        if (a->menu()) a->menu()->setParent(popup, a->menu()->windowFlags());
        a->setParent(popup);
        popup->addAction(a);
    }
    // Both connections hold owner as a plain pointer, so it must outlive the popup.
    QObject::connect(popup, &QMenu::aboutToShow, popup, [popup, owner] { UpdateMenu(popup, owner); });
    QObject::connect(popup, &QMenu::triggered, popup, [owner](QAction* a) {
        if (UINT id = CommandOf(a); id && owner) owner->OnCmdMsg(id);
    });
    return popup;
}

UINT TrackPopupMenu(UINT resourceId, int subMenu, const QPoint& pos, CommandTarget* owner, QWidget* parent) {
    std::unique_ptr<QMenu> popup(BuildPopupMenu(resourceId, subMenu, owner, parent));
    if (!popup) return 0;
    // exec blocks until the popup closes, and the triggered connection runs the command, so
    // callers must not run the returned id again. The id is read while the popup still owns the
    // action.
    QAction* chosen = popup->exec(pos);
    return CommandOf(chosen);
}

} // namespace kiv::ui
