#pragma once
// Naming and writing the wizard's files.
#include <string>
#include <string_view>
#include <vector>

#include "plugins/newfile/ScaffoldSettings.h"

namespace kiv::scaffold {

// The lines as file bytes: each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// The folder as the caller passes it (ending in a backslash) joined with a
// file name: the one trailing backslash is dropped and "/" joins.
std::string JoinFolder(std::string_view folder, std::string_view name);

// The files that Finish would write for these settings (the code file, and
// the header when it is wanted), as full paths.
std::vector<std::string> TargetPaths(std::string_view folder, const Settings& s);

// Writes the generated files through a temporary file renamed over each
// target. False with *error when a file cannot be written; a file that
// existed before is then left as it was.
bool WriteGenerated(std::string_view folder, const Settings& s, const Generated& g, std::string* error);

} // namespace kiv::scaffold
