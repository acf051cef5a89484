#pragma once
// Constant word tables shared by the plug-in libraries.
#include <array>
#include <string_view>

namespace kiv::plugin {

// Link kinds; the index is the interface code the driver keeps in its work buffer.
inline constexpr std::array<std::string_view, 4> kLinkKinds = {"LPT", "USB", "SIM", "COM"};

// Assembler words, in lookup order (the driver and the options plug-in use all 91).
extern const std::array<std::string_view, 91> kAsmWords;
// C keywords of the 8051 dialect.
extern const std::array<std::string_view, 55> kCWords;
// Preprocessor directives without the '#'.
extern const std::array<std::string_view, 9> kPreprocessorWords;

// Exact, case-sensitive membership tests.
bool IsAsmWord(std::string_view text);
bool IsCWord(std::string_view text);
bool IsPreprocessorWord(std::string_view text);

} // namespace kiv::plugin
