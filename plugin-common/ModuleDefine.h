#pragma once
// Constant word tables shared by the plug-in libraries.
#include <array>
#include <string_view>

namespace kiv::plugin {

// Link kinds; the index is the interface code the driver keeps in its work buffer.
inline constexpr std::array<std::string_view, 4> kLinkKinds = {"LPT", "USB", "SIM", "COM"};

// Exact, case-sensitive membership tests of the built-in keyword tables
// (platform/core/Keywords.h).
bool IsAsmWord(std::string_view text);
bool IsCWord(std::string_view text);
bool IsPreprocessorWord(std::string_view text);

} // namespace kiv::plugin
