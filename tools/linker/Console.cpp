#include "tools/linker/Console.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

namespace qlk {
namespace {

std::string Convert(std::string_view text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    std::string in(text);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // An unconvertible byte is passed on unchanged.
            out.push_back(*inPtr++);
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

bool IsGbkCodeset(const char* codeset) {
    return codeset && (strcasecmp(codeset, "GBK") == 0 || strcasecmp(codeset, "GB18030") == 0 ||
                       strcasecmp(codeset, "GB2312") == 0 || strcasecmp(codeset, "CP936") == 0);
}

} // namespace

std::string Utf8ToGbk(std::string_view utf8) {
    return Convert(utf8, "GBK", "UTF-8");
}

std::string ToTextMode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

void WriteConsole(std::FILE* out, std::string_view gbkText) {
    std::string text(gbkText);
    if (isatty(fileno(out))) {
        const char* codeset = nl_langinfo(CODESET);
        bool ascii = true;
        for (unsigned char c : text)
            if (c >= 0x80) ascii = false;
        if (!ascii && !IsGbkCodeset(codeset) && codeset && *codeset) text = Convert(text, codeset, "GBK");
    }
    std::string bytes = ToTextMode(text);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

} // namespace qlk
