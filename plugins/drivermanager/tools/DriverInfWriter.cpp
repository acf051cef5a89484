// kiv-driverinf: writes a driver install file, with its integrity code, from
// the lines given on the command line (UTF-8, stored as GBK).
//   kiv-driverinf OUT.inf DESCRIPTION LIBRARY VERSION COPYRIGHT LIBVERSION LIBRELEASE TYPELINE [FILELINE...]
// or lists the driver of an install file in a program folder's "drive.ini",
// as the program ships it:
//   kiv-driverinf --list PROGRAMFOLDER FILE.inf
#include "plugins/drivermanager/DriverInstall.h"
#include "plugins/drivermanager/InstallFile.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"

#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    const auto args = kiv::ArgumentsFromSystem(argc, argv);
    if (!args) {
        std::fprintf(stderr, "kiv-driverinf: an argument is not text GBK can hold\n");
        return 2;
    }
    if (argc == 4 && (*args)[1] == "--list") {
        std::string why;
        if (!kiv::setupdesk::ListShippedDriver((*args)[3], (*args)[2], &why)) {
            std::fprintf(stderr, "kiv-driverinf: %s\n", kiv::GbkToLocale(why).c_str());
            return 1;
        }
        return 0;
    }
    if (argc < 9) {
        std::fprintf(
            stderr,
            "usage: kiv-driverinf OUT.inf DESCRIPTION LIBRARY VERSION COPYRIGHT LIBVERSION LIBRELEASE "
            "TYPELINE [FILELINE...]\n");
        return 2;
    }
    std::string lines[7];
    std::vector<std::string> fileLines;
    for (int i = 2; i < argc; ++i) {
        if (i < 9)
            lines[i - 2] = (*args)[i];
        else
            fileLines.push_back((*args)[i]);
    }
    kiv::setupdesk::InstallFileContent content{lines[0], lines[1], lines[2], lines[3],
                                               lines[4], lines[5], lines[6], fileLines};
    std::string text = kiv::setupdesk::BuildInstallFile(content);
    kiv::setupdesk::InstallFile check;
    std::string why;
    if (!kiv::setupdesk::ParseInstallFile(text, check, &why)) {
        std::fprintf(stderr, "kiv-driverinf: the lines do not make an install file: %s\n",
                     kiv::GbkToLocale(why).c_str());
        return 1;
    }
    if (!kiv::WriteFileAtomic((*args)[1], text, &why)) {
        std::fprintf(stderr, "kiv-driverinf: %s\n", kiv::GbkToLocale(why).c_str());
        return 1;
    }
    return 0;
}
