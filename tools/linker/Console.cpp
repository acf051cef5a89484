/*
 * Prepares text for output: WriteConsole first converts GBK for a terminal that needs it, then
 * expands the line feeds and writes the bytes.
 */
#include "tools/linker/Console.h"

#include "platform/core/Gbk.h"

#include <unistd.h>

namespace qlk {

std::string Utf8ToGbk(std::string_view utf8) {
    return kiv::Utf8ToGbk(utf8);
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
    // Output sent to a file or pipe keeps its GBK bytes, whatever the locale is.
    if (isatty(fileno(out))) {
        bool ascii = true;
        for (unsigned char c : text)
            if (c >= 0x80) ascii = false;
        if (!ascii && !kiv::LocaleIsGbk()) text = kiv::GbkToLocale(text);
    }
    std::string bytes = ToTextMode(text);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

} // namespace qlk
