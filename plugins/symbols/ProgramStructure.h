#pragma once
// The program structure tree: where each scope of a module goes, and the
// texts of scope and variable rows. No Qt.
#include "outside/symparse/Symparse.h"

#include <string>
#include <vector>

namespace kiv::symscope {

// A module of the program structure as the reader gives it: its name, its
// symbols (only those of module scope kind are shown), its scopes and each
// scope's variables.
struct ProgramModule {
    std::string name;
    std::vector<SymVariableRecord> variables;
    std::vector<SymScopeRecord> scopes;
    std::vector<std::vector<SymVariableRecord>> scopeVariables; // one list per scope
};

// Where a scope row goes: parent -1 is the module row; depth counts from the
// module row (0).
struct ScopePlace {
    int parent = -1;
    int depth = 1;
};
// Places scopes given their nesting levels in order: each under the nearest
// row on the path from the previous scope up to the module whose depth is one
// less than its level. The first scope, and any of level 1 or below, goes
// under the module; a scope more than one level deeper than the previous one
// goes under the previous one. Depths always grow by one from the parent.
std::vector<ScopePlace> PlaceScopes(const std::vector<int>& levels);

// "name" (or "[ do ]" for an unnamed block) padded or cut to 32 - 2 * depth,
// "range scope", " (first - last)" with addresses as "0100H" (hexDisplay 0)
// or "0x0100" (1).
std::string ScopeLineText(const SymScopeRecord& scope, int depth, int hexDisplay);
// The name (over 20 characters: 17 and "...") padded or cut to 30 - 2 *
// parentDepth, the type name with "()" or "[]", a blank, the memory-space
// name and "(0200H)" or "(0x0200)".
std::string VariableLineText(const SymVariableRecord& variable, int parentDepth, int hexDisplay);

} // namespace kiv::symscope
