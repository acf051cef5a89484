#pragma once
// Tables of the main menu, the toolbars and the toolbar context menu (GBK).
#include <cstddef>
#include <vector>

#include "abi/CommandIds.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/MenuTable.h"

struct ToolbarInfo {
    int id;                            // toolbar resource and bar id
    const char* objectName;            // Qt object name
    unsigned titleString;              // string number of the title
    bool visible;                      // shown when created
    const kiv::ui::ToolEntry* buttons; // null for the time and PC bars (built with their boxes)
    std::size_t count;
    int imageWidth;
};

const kiv::ui::MenuEntry* MainMenuEntries(std::size_t& count);
const kiv::ui::MenuEntry* ToolbarMenuEntries(std::size_t& count);
// In creation order: standard, edit, view, debug, time, project, settings, PC.
const std::vector<ToolbarInfo>& Toolbars();

// The toolbar ids of the toolbar toggles.
constexpr int ToolbarOfToggle(unsigned command) {
    switch (command) {
    case ID_VIEW_TOOLBAR_STANDARD:
        return 100;
    case ID_VIEW_TOOLBAR_VIEW:
        return 103;
    case ID_VIEW_TOOLBAR_DEBUG:
        return 102;
    case ID_VIEW_TOOLBAR_EDIT:
        return 104;
    case ID_VIEW_TOOLBAR_TIME:
        return 105;
    case ID_VIEW_TOOLBAR_PROJECT:
        return 106;
    case ID_VIEW_TOOLBAR_SETTINGS:
        return 215;
    case ID_VIEW_TOOLBAR_PC:
        return 217;
    default:
        return 0;
    }
}
