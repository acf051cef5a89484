#pragma once
// The helpers that ask the user something: the information box and the file
// and folder choosers. They go through the platform's user-interaction
// service, so tests script the answers.
#include "platform/core/WindowTypes.h"
#include "plugin-common/ModuleFunction.h"

#include <string>
#include <string_view>

namespace kiv::plugin {

// Shows text in a modal information box captioned "提示", centred on owner
// (the host's main window; 0 centres on the screen).
void ShowInformation(std::string_view text, HWND owner = 0);

// The open (save == false) or save dialog with a "Description|*.ext" filter
// and a default extension; the chosen path or "" when cancelled.
std::string SelectFileName(bool save, std::string_view filter, std::string_view defaultExtension,
                           HWND owner = 0);

// The folder chooser. A path that names no existing folder is cleared first;
// root, when set, is where the chooser starts if path is empty. True and the
// chosen folder in path when confirmed; otherwise false.
bool BrowseForFolder(std::string_view title, std::string_view root, std::string& path, bool allowNewFolder,
                     HWND owner = 0);

// The folder behind a shell special-folder number, "" when there is none here.
std::string GetSpecialFolderPath(int csidl);
} // namespace kiv::plugin
