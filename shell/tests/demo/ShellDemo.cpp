// Shows the main frame with plain panes, the pane set's View menu, the
// emulator status window (argument "status") or the About box ("about"), for a
// look under a real X server.
#include <QApplication>
#include <QTimer>

#include <cstring>
#include <memory>

#include "platform/ui/Pane.h"
#include "platform/ui/QtText.h"
#include "shared/HostHelpers.h"
#include "shell/AboutBox.h"
#include "shell/CommandRouter.h"
#include "shell/InfoWindows.h"
#include "shell/KivMainFrame.h"
#include "shell/PaneSet.h"
#include "shell/PluginHost.h"
#include "shell/ProjectCommands.h"
#include "shell/ShellTexts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    RegisterShellTexts();
    // The factories stand ready before the frame and the PaneSet are made. Captions are stored as
    // GBK and converted for Qt.
    for (int n = 0; n < 17; ++n)
        RegisterPaneFactory(n, [](int number, QWidget* f) {
            return PaneParts{new kiv::ui::Pane(number, kiv::ui::FromGbk(kDockPaneInfo[number].caption), f),
                             0};
        });
    CPluginHost host;
    // The block is allocated before State() is first written to, and freed at the end, once the
    // frame is gone.
    if (!host.AllocateBlock()) return 1;
    auto frame = std::make_unique<CMainFrame>(host);
    host.State().hMainWnd = frame->GetSafeHwnd();
    SetMainFrameWindow(frame->GetSafeHwnd());
    if (!frame->Create()) return 1;
    PaneSet panes(*frame);
    ProjectCommands commands(host);
    commands.Attach(frame.get(), &panes);
    CommandRouter router(host, *frame);
    router.SetProjectCommands(&commands);
    frame->SetApplicationTarget(&router);
    frame->resize(1000, 700);
    frame->show();
    frame->activateWindow();
    for (int n : {3, 10, 16})
        frame->ShowPane(n, true);
    // snprintf cuts the text to the size of the shared field and always ends it with a null.
    std::snprintf(host.State().szEmulatorStatus, sizeof host.State().szEmulatorStatus, "%s",
                  "TQ38PX READY\r\n\xb7\xc2\xd5\xe6\xc6\xf7\xd7\xb4\xcc\xac: \xd4\xcb\xd0\xd0\r\nPC=0100H");
    frame->StatusWindow()->SetText(host.State().szEmulatorStatus, 512);
    if (argc > 1 && std::strcmp(argv[1], "status") == 0) frame->StatusWindow()->show();
    std::unique_ptr<CAboutBox> about;
    if (argc > 1 && std::strcmp(argv[1], "about") == 0) {
        AboutSettings settings{"\xb0\xe6\xc8\xa8\xcb\xf9\xd3\xd0 Tarvos", "https://example.org/kivora"};
        about = std::make_unique<CAboutBox>(settings, frame.get());
        // The short delay lets the event loop start and show the frame first. With the box as the
        // timer's context, Qt drops the call if the box is destroyed earlier.
        QTimer::singleShot(200, about.get(), [&] { about->show(); });
    }
    const int code = app.exec();
    // Links are undone while both ends still exist: the frame lets go of the router, the commands
    // let go of the frame and panes, and the About box goes before the frame it was given.
    frame->SetApplicationTarget(nullptr);
    commands.Detach();
    about.reset();
    frame.reset();
    host.FreeBlock();
    return code;
}
