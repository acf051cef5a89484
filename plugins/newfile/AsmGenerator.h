#pragma once
// Assembly source and its same-name ".inc" header from the wizard's settings.
#include "plugins/newfile/ScaffoldSettings.h"

namespace kiv::scaffold {

// Labels the generator writes itself; a user's segment or macro may not use them.
bool IsGeneratedAsmLabel(std::string_view name);

Generated GenerateAsm(const Settings& s);

} // namespace kiv::scaffold
