// qlk: the 8051 linker/locater.
#include "tools/linker/Linker.h"

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    std::vector<std::string> args(argv + 1, argv + argc);
    qlk::CLinker linker(std::move(args));
    int code = linker.Run(stdout);
    std::fflush(stdout);
    return code;
}
