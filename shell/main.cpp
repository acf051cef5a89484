// kivora: the integrated development environment.
#include <QApplication>

#include "platform/core/Paths.h"
#include "shell/KivoraApp.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    CKivoraApp app;
    CKivoraApp::Options options;
    options.instanceName = kiv::FileNameOf(argc > 0 ? argv[0] : "kivora");
    options.commandLine = CKivoraApp::CommandLine(argc, argv);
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
