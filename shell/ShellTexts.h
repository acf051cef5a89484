#pragma once
// The program's own numbered texts (GBK).
#include <string>

inline constexpr const char* kShellTextModule = "Kivora";

// Registers the table and makes it the first the message boxes search.
void RegisterShellTexts();
std::string ShellText(unsigned number);
