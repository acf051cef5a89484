// kivora: the integrated development environment.
#include <QApplication>

#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"
#include "platform/ui/QtText.h"
#include "shell/KivoraApp.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    CKivoraApp app;
    CKivoraApp::Options options;
    options.instanceName = kiv::FileNameOf(argc > 0 ? argv[0] : "kivora");
    std::string refused;
    options.commandLine = CKivoraApp::CommandLine(argc, argv, &refused);
    // A project whose name GBK cannot hold is not opened; the program starts without it.
    if (!refused.empty()) kiv::ui::RefuseNameNotGbk(nullptr, QString::fromUtf8(refused.c_str()));
    switch (app.InitInstance(options)) {
    case CKivoraApp::Start::SecondInstance:
        return 0;
    case CKivoraApp::Start::Failed:
        return 1;
    case CKivoraApp::Start::Running:
        break;
    }
    const int result = qt.exec();
    app.ExitInstance();
    return result;
}
