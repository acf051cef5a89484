#include "tools/assembler/AsmAssembler.h"

#include <clocale>

int main(int argc, char** argv) {
    // Only the character type is taken from the environment: it decides the
    // console's encoding and case folding, and nothing else here depends on
    // the locale, whose other files would only slow the start.
    std::setlocale(LC_CTYPE, "");
    std::vector<std::string> args(argv, argv + argc);
    qas::StdoutConsole console;
    return qas::runQas(args, console);
}
