// qlk: the 8051 linker/locater.
#include "tools/linker/Linker.h"

#include "platform/core/FileSystem.h"

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    // Names arrive in the system's spelling and are GBK from here on.
    std::string bad;
    std::optional<std::vector<std::string>> args = kiv::ArgumentsFromSystem(argc - 1, argv + 1, &bad);
    if (!args) {
        std::printf("*** FATAL ERROR: %s: THE NAME HAS A CHARACTER GBK CANNOT HOLD\r\n", bad.c_str());
        return 2;
    }
    qlk::CLinker linker(std::move(*args));
    int code = linker.Run(stdout);
    std::fflush(stdout);
    return code;
}
