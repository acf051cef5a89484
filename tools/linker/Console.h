#pragma once
// Console output and text encodings of the linker.
#include <cstdio>
#include <string>
#include <string_view>

namespace qlk {

// UTF-8 text to GBK bytes (used for the built-in Chinese texts).
std::string Utf8ToGbk(std::string_view utf8);

// The text as a text-mode stream writes it: every line feed becomes CR LF,
// so "\r\n" reaches the file as CR CR LF, which the build engine expects.
std::string ToTextMode(std::string_view text);

// Writes GBK text to `out` in text mode. When `out` is a terminal whose
// encoding is not GBK, the text is converted to the terminal's encoding.
void WriteConsole(std::FILE* out, std::string_view gbkText);

} // namespace qlk
