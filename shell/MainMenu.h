#pragma once
// Tables of the main menu, the toolbars and the toolbar context menu (GBK).
#include <cstddef>
#include <vector>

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

// The toolbar toggles 32480-32487 by toolbar id.
constexpr int ToolbarOfToggle(unsigned command) {
    switch (command) {
    case 32480:
        return 100;
    case 32481:
        return 103;
    case 32482:
        return 102;
    case 32483:
        return 104;
    case 32484:
        return 105;
    case 32485:
        return 106;
    case 32486:
        return 215;
    case 32487:
        return 217;
    default:
        return 0;
    }
}
