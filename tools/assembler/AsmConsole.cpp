#include "tools/assembler/AsmConsole.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace qas {

void Console::print(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    writeBytes(out);
}

StdoutConsole::StdoutConsole()
{
    if (isatty(STDOUT_FILENO)) {
        const char* cs = nl_langinfo(CODESET);
        convert_ = cs && strcasecmp(cs, "GBK") != 0 && strcasecmp(cs, "GB18030") != 0 && strcasecmp(cs, "GB2312") != 0;
    }
}

void StdoutConsole::writeBytes(const std::string& bytes)
{
    std::string out = bytes;
    if (convert_) {
        const char* cs = nl_langinfo(CODESET);
        iconv_t cd = iconv_open(cs, "GBK");
        if (cd != iconv_t(-1)) {
            std::string conv(bytes.size() * 3 + 8, '\0');
            char* in = const_cast<char*>(bytes.data());
            size_t inLeft = bytes.size();
            char* o = conv.data();
            size_t outLeft = conv.size();
            while (inLeft > 0) {
                if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
                    if (outLeft == 0)
                        break;
                    *o++ = *in++;  // pass an unconvertible byte through
                    --inLeft;
                    --outLeft;
                }
            }
            iconv_close(cd);
            conv.resize(conv.size() - outLeft);
            out = std::move(conv);
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

}  // namespace qas
