#include "plugin-common/ModuleWindow.h"

#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"
#include "platform/ui/MessageBus.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/UserInteraction.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kiv::plugin {

namespace {

QWidget* OwnerWidget(HWND owner) {
    return owner ? kiv::ui::WidgetFromHandle(owner) : nullptr;
}

} // namespace

void ShowInformation(std::string_view text, HWND owner) {
    kiv::ui::Interaction().MessageBox(OwnerWidget(owner), text, "\xCC\xE1\xCA\xBE",
                                      MB_OK | MB_ICONINFORMATION);
}

std::string SelectFileName(bool save, std::string_view filter, std::string_view defaultExtension,
                           HWND owner) {
    kiv::ui::FileDialogRequest request;
    request.owner = OwnerWidget(owner);
    request.filter = std::string(filter);
    request.defaultExtension = std::string(defaultExtension);
    if (save) return kiv::ui::Interaction().SaveFile(request);
    std::vector<std::string> chosen = kiv::ui::Interaction().OpenFiles(request, false);
    return chosen.empty() ? std::string() : chosen.front();
}

bool BrowseForFolder(std::string_view title, std::string_view root, std::string& path, bool allowNewFolder,
                     HWND owner) {
    if (!kiv::IsFolder(path)) path.clear();
    std::string start = path.empty() ? std::string(root) : path;
    std::string chosen = kiv::ui::Interaction().ChooseFolder(OwnerWidget(owner), title, start);
    if (chosen.empty()) return false;
    path = chosen;
    return true;
}

std::string GetSpecialFolderPath(int csidl) {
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

WindowPoint GetCentrePosition(HWND window, int width, int height) {
    WindowRect rect;
    QRect r;
    if (QWidget* w = OwnerWidget(window)) {
        r = w->frameGeometry();
        if (w->parentWidget()) r.moveTopLeft(w->parentWidget()->mapToGlobal(r.topLeft()));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        r = screen->geometry();
    }
    // Windows rectangles end one past the last pixel.
    rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    const WindowPoint centred = GetCentrePosition(rect, width, height);
    const QPoint inside = kiv::ui::InsideScreen(QRect(centred.x, centred.y, width, height));
    return {inside.x(), inside.y()};
}

} // namespace kiv::plugin
