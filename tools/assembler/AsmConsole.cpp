/*
 * Sends program text to standard output in two stages: print() expands line feeds, then the
 * virtual writeBytes() converts and flushes.
 */
#include "tools/assembler/AsmConsole.h"
#include "tools/assembler/AsmMessages.h"
#include "platform/core/Gbk.h"

#include <unistd.h>

#include <cstdio>

namespace qas {

void Console::print(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    writeBytes(out);
}

StdoutConsole::StdoutConsole() {
    // A redirected stdout leaves convert_ false, so a file receives the GBK bytes unchanged.
    if (isatty(STDOUT_FILENO)) {
        convert_ = !kiv::LocaleIsGbk();
    }
}

void StdoutConsole::writeBytes(const std::string& bytes) {
    std::string out = bytes;
    if (convert_) out = kiv::GbkToLocale(bytes);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

} // namespace qas
