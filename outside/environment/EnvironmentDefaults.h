#pragma once
// First-start settings: the values the options pages call their defaults,
// the built-in keyword tables and a work directory under the home folder.
#include "abi/GlobalData.h"

namespace kiv::env {

// Writes the defaults into every field the environment keeps (the option
// records, _ListTable, _WorkPath, _CompileInfo and szDriverFile). Other
// fields are left alone. Null slots are skipped.
void ApplyDefaults(GLOBALDATA& g);

} // namespace kiv::env
