/*
 * Puts questions to the user through the shared interaction service and maps shell folder numbers
 * to paths. The dialog helpers first turn the owner handle into its widget, then hand the request
 * over and treat an empty answer as cancelled.
 */
#include "plugin-common/ModuleWindow.h"

#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"
#include "platform/core/MessageBus.h"
#include "platform/core/UserInteraction.h"

namespace kiv::plugin {

namespace {

// The window the handle was registered for (a widget of the user-interface layer).
QWidget* OwnerWidget(HWND owner) {
    // The lookup returns an untyped pointer, so this holds only for handles registered with a
    // QWidget.
    return static_cast<QWidget*>(const_cast<void*>(kiv::WindowObject(owner)));
}

} // namespace

void ShowInformation(std::string_view text, HWND owner) {
    // The caption is spelled as GBK bytes, so it does not depend on the encoding of the source
    // file.
    kiv::Interaction().MessageBox(OwnerWidget(owner), text, "\xCC\xE1\xCA\xBE", MB_OK | MB_ICONINFORMATION);
}

std::string SelectFileName(bool save, std::string_view filter, std::string_view defaultExtension,
                           HWND owner) {
    kiv::FileDialogRequest request;
    request.owner = OwnerWidget(owner);
    request.filter = std::string(filter);
    request.defaultExtension = std::string(defaultExtension);
    if (save) return kiv::Interaction().SaveFile(request);
    std::vector<std::string> chosen = kiv::Interaction().OpenFiles(request, false);
    return chosen.empty() ? std::string() : chosen.front();
}

bool BrowseForFolder(std::string_view title, std::string_view root, std::string& path, bool allowNewFolder,
                     HWND owner) {
    // path is both input and output: a folder that no longer exists is cleared even if the user
    // then cancels.
    if (!kiv::IsFolder(path)) path.clear();
    // An existing folder in path takes precedence over root.
    std::string start = path.empty() ? std::string(root) : path;
    std::string chosen = kiv::Interaction().ChooseFolder(OwnerWidget(owner), title, start);
    if (chosen.empty()) return false;
    path = chosen;
    return true;
}

std::string GetSpecialFolderPath(int csidl) {
    // Numbers must match exactly; one with extra flag bits set falls through to "".
    switch (csidl) {
    case 0x0000: // desktop
    case 0x0010: // desktop folder
        return kiv::DesktopDir();
    case 0x0005: // documents
        return kiv::HomeDir();
    case 0x001A: // roaming application data
        return kiv::ConfigHome();
    case 0x001C: // local application data
        return kiv::DataHome();
    case 0x0026: // program files
        return kiv::ProgramDir();
    default:
        return {};
    }
}

} // namespace kiv::plugin
