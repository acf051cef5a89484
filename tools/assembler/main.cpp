#include "tools/assembler/AsmAssembler.h"

#include <clocale>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::vector<std::string> args(argv, argv + argc);
    qas::StdoutConsole console;
    return qas::runQas(args, console);
}
