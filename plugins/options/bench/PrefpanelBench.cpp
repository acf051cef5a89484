// The options dialog's opening time: from creating the dialog over a filled
// parameter block (with the machine's installed fonts measured) until it is
// shown, the first time in the process included. Prints it in milliseconds next to its limit; exits 1 when
// over.
#include "plugins/options/OptionsForm.h"

#include "abi/EnvironmentExports.h"
#include "abi/SharedBuffers.h"

#include <QApplication>
#include <QLabel>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The environment's store goes to a folder of its own.
    const std::string home = "/tmp/prefpanel-bench-" + std::to_string(::getpid());
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    QApplication app(argc, argv);
    GLOBALDATA g{};
    if (!kiv::AllocateSharedBuffers(g)) return 1;
    InitKivoraParameter(&g);
    // The host has shown its main window by the time it calls the plug-in.
    QLabel main(QString::fromUtf8("主窗口"));
    main.show();
    QApplication::processEvents();
    double worst = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        kiv::options::TFrm_Options form(&g, nullptr, 0);
        form.LoadOptions();
        form.show();
        QApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        worst = std::max(worst, ms);
        std::printf("%-40s %8.1f ms (limit 300)\n", "options dialog, call to shown", ms);
    }
    kiv::FreeSharedBuffers(g);
    std::system(("rm -rf '" + home + "'").c_str());
    return worst <= 300 ? 0 : 1;
}
