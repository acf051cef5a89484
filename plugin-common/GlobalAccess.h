#pragma once
// Access to the parameter block that every plug-in export receives.
#include "abi/GlobalData.h"

namespace kiv::plugin {

// The pointer stored in slot (0-18); null for any other slot or a null block.
void* GetGlobalData(const GLOBALDATA* block, int slot);

_DebugState* GetDebugState(const GLOBALDATA* block);       // slot 1
_GeneralOption* GetGeneralOption(const GLOBALDATA* block); // slot 3
_RegisterTable* GetRegisterTable(const GLOBALDATA* block); // slot 5
_CommandState* GetCommandState(const GLOBALDATA* block);   // slot 6
_SystemState* GetSystemState(const GLOBALDATA* block);     // slot 10
_PaneTable* GetPaneTable(const GLOBALDATA* block);         // slot 17
_DebugOption* GetDebugOption(const GLOBALDATA* block);     // slot 18
// The driver work buffer itself (what slot 15 points at), null when unset.
std::uint8_t* GetDriverBuffer(const GLOBALDATA* block);

} // namespace kiv::plugin
