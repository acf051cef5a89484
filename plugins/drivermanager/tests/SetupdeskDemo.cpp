// Shows the device driver manager with two drivers, for a look on a real
// display: setupdesk_demo [PROGRAM_FOLDER]
#include "plugins/drivermanager/tests/SetupdeskHost.h"

#include "platform/ui/Fonts.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <filesystem>

int main(int argc, char** argv) {
    std::string program =
        argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "setupdesk-demo").string();
    std::filesystem::create_directories(program);
    ::setenv("KIVORA_PROGRAM_DIR", program.c_str(), 1);
    // The host holds a QWidget, so the application object must exist before it. The folder and the
    // variable come earlier still, because the host copies the plug-in into the program folder
    // when it is built.
    QApplication app(argc, argv);
    kiv::ui::InstallFontSubstitutes();
    kiv::setupdesk::test::SetupdeskHost host(KIV_BIN_DIR);
    kiv::setupdesk::test::WriteDriveIni(
        "[TQ38UX]\r\nDescript=\"TQ38PX \xb7\xc2\xd5\xe6\xc6\xf7\xc7\xfd\xb6\xaf\xb3\xcc\xd0\xf2\"\r\n"
        "Copyright=\"(C) "
        "Kivora\"\r\nVersion=\"1.00.00\"\r\nLibVersion=\"2.01\"\r\nLibReleaseTime=\"2024\"\r\n"
        "\xc6\xf7\xbc\xfe\xbf\xe2=\"\"\r\nTypeName=\"Models\"\r\nModels=TQ38PX,Q2\r\n"
        "[XYZ]\r\nDescript=\"\"\r\nVersion=\"0.9\"\r\n");
    // The entry of this name is the one shown as active when the dialog opens.
    std::strcpy(host.state().szDriverFile, "TQ38UX.DLL");
    // Mode 1 skips the search for a driver and goes straight to the dialog; the call returns when
    // it is closed.
    host.Call(1);
    return 0;
}
