// Shows one of the plug-in's dialogs on a real display, for a look:
//   prefpanel_demo [options|compiler|workdir] [page] [node]
// The plug-in is loaded by name from the program folder, as the host does.
#include "plugins/options/tests/PrefpanelHost.h"

#include "platform/core/Paths.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* bin = std::getenv("KIV_BIN_DIR");
    if (!std::getenv("KIVORA_PROGRAM_DIR")) setenv("KIVORA_PROGRAM_DIR", "/tmp/prefpanel-demo/program", 1);
    kiv::options::test::PrefpanelHost host(bin ? bin : KIV_BIN_DIR);
    using Export = kiv::options::test::PrefpanelHost::Export;
    const char* which = argc > 1 ? argv[1] : "options";
    if (argc > 2) host.block()->pOptionDialogState->nActivePage = std::atoi(argv[2]);
    if (argc > 3) host.block()->pOptionDialogState->nFocusedNode = std::atoi(argv[3]);
    Export e = std::strcmp(which, "compiler") == 0  ? Export::Compiler
               : std::strcmp(which, "workdir") == 0 ? Export::WorkDir
                                                    : Export::Options;
    host.mainWindow().show();
    return host.Call(e, nullptr) >= 0 ? 0 : 1;
}
