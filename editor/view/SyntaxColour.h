#pragma once
// Syntax colouring of one line: a class letter per byte of the raw text
// (tabs not expanded). The scanners keep no state between lines; whether a
// line starts inside a block comment comes from its structure word.
//   'N' plain, 'O' operator, 'V' identifier, 'F' identifier before "(",
//   'R' reserved word, 'D' number, 'S' quoted text, 'M' comment,
//   'P' preprocessor (C) or control (assembly) line.
#include <cstdint>
#include <string>
#include <string_view>

class CEditBuffer;

namespace kiv::editor {

// Writes letters for bytes 0..text.size()-1 into both arrays (each at least
// text.size() long, filled with 'N' by the caller). language: 1 assembly,
// 2 C; any other language leaves the arrays alone.
void ColourLine(int language, std::string_view text, std::uint16_t structWord, const CEditBuffer& words,
                char* marks, char* overlay);

} // namespace kiv::editor
