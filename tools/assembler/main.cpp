#include "tools/assembler/AsmAssembler.h"

#include "platform/core/FileSystem.h"

#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    // Only the character type is taken from the environment: it decides the
    // console's encoding and case folding, and nothing else here depends on
    // the locale, whose other files would only slow the start.
    std::setlocale(LC_CTYPE, "");
    // Names arrive in the system's spelling and are GBK from here on.
    std::string bad;
    std::optional<std::vector<std::string>> args = kiv::ArgumentsFromSystem(argc, argv, &bad);
    if (!args) {
        std::printf(
            "QAS FATAL ERROR -\r\n  FILE:   %s\r\n  ERROR:  THE NAME HAS A CHARACTER GBK CANNOT HOLD\r\n"
            "QAS TERMINATED.\r\n",
            bad.c_str());
        return 2;
    }
    qas::StdoutConsole console;
    return qas::runQas(*args, console);
}
