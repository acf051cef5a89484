#include "tools/assembler/AsmConsole.h"
#include "tools/assembler/AsmMessages.h"

#include <langinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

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
    if (isatty(STDOUT_FILENO)) {
        const char* cs = nl_langinfo(CODESET);
        convert_ = cs && strcasecmp(cs, "GBK") != 0 && strcasecmp(cs, "GB18030") != 0 &&
                   strcasecmp(cs, "GB2312") != 0;
    }
}

void StdoutConsole::writeBytes(const std::string& bytes) {
    std::string out = bytes;
    if (convert_) {
        const char* cs = nl_langinfo(CODESET);
        out = convertCharset(bytes, "GBK", cs, 3);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

} // namespace qas
