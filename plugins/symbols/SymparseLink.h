#pragma once
// The viewers' access to the debug-information reader: the module the host
// keeps (hSymparse), or, when it keeps none, Symparse loaded from the program
// folder for the one call and freed after. Every list comes back whole or
// empty: a count of 0 or outside 1-65535, a missing export or a failed list
// call leaves that list empty.
#include "outside/symparse/Symparse.h"
#include "platform/core/ModuleLoader.h"
#include "plugins/symbols/CodeMap.h"
#include "plugins/symbols/ProgramStructure.h"
#include "plugins/symbols/VariableTexts.h"

#include <string>
#include <vector>

namespace kiv::symscope {

struct ModuleInfo {
    std::string name;
    bool shown = false; // the module's flag at +308
};

class SymparseLink {
  public:
    explicit SymparseLink(GLOBALDATA* block);
    ~SymparseLink();
    SymparseLink(const SymparseLink&) = delete;
    SymparseLink& operator=(const SymparseLink&) = delete;

    bool ok() const { return module_ != 0; }

    std::vector<SymVariableRecord> PublicVariables() const;
    int ModuleCount() const;
    // false when the call fails.
    bool Module(int module, ModuleInfo& info) const;
    std::vector<SymVariableRecord> ModuleVariables(int module) const;
    std::vector<SymScopeRecord> Scopes(int module) const;
    std::vector<SymVariableRecord> ScopeVariables(int module, int scope, int count) const;

    int BankCount() const;
    BankRange Range(int bank) const;
    std::vector<CodeListEntry> CodeEntries() const;

    // The variable list's symbols: the publics, then every module's.
    SymbolLists ReadSymbols() const;
    // The modules whose flag is set, with their symbols and scopes.
    std::vector<ProgramModule> ReadProgram() const;

  private:
    template <class Fn> Fn Export(const char* name) const;

    GLOBALDATA* block_;
    ModuleHandle module_ = 0;
    bool owned_ = false;
};

// A list count the reader answered, 0 when outside 1-65535.
int SaneCount(int count);

} // namespace kiv::symscope
