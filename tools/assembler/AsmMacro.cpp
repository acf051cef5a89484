// The macro processor (filled in with the macro issue).
#include "tools/assembler/AsmAssembler.h"

namespace qas {

bool CAsmAssembler::lookupMacroWord(const std::string&, AsmToken&) { return false; }
bool CAsmAssembler::lookupMacroName(const std::string&, AsmToken&) { return false; }
bool CAsmAssembler::substitution(const std::string&, std::string&) { return false; }
int CAsmAssembler::macroWord(const AsmToken&, const AsmToken*) { return 0; }
int CAsmAssembler::macroDefinition(const AsmToken&) { return 0; }
int CAsmAssembler::recordLine(const AsmToken&) { return 0; }

}  // namespace qas
