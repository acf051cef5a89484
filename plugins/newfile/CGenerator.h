#pragma once
// C source and its same-name ".h" header from the wizard's settings.
#include <string_view>

#include "plugins/newfile/ScaffoldSettings.h"

namespace kiv::scaffold {

// Names the generator writes itself (main only while it is generated).
bool IsGeneratedCName(std::string_view name, bool mainFunction);

// "int add(int a, int b);" / "bit flag;"
std::string FunctionPrototype(const CRow& row);
std::string VariableDeclaration(int type, const std::string& name);

Generated GenerateC(const Settings& s);

} // namespace kiv::scaffold
