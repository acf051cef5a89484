/*
 * Turns the untyped slots of a plug-in parameter block into typed pointers. Every getter goes
 * through GetGlobalData, so a null block gives null everywhere.
 */
#include "plugin-common/GlobalAccess.h"

namespace kiv::plugin {

void* GetGlobalData(const GLOBALDATA* block, int slot) {
    return block ? block->Slot(slot) : nullptr;
}

// The cast checks nothing: the slot constant and T must agree with what the host stored there.
template <typename T> static T* Typed(const GLOBALDATA* block, int slot) {
    return static_cast<T*>(GetGlobalData(block, slot));
}

_DebugState* GetDebugState(const GLOBALDATA* b) {
    return Typed<_DebugState>(b, SLOT_DEBUG_STATE);
}
_GeneralOption* GetGeneralOption(const GLOBALDATA* b) {
    return Typed<_GeneralOption>(b, SLOT_GENERAL_OPTION);
}
_RegisterTable* GetRegisterTable(const GLOBALDATA* b) {
    return Typed<_RegisterTable>(b, SLOT_REGISTER_TABLE);
}
_CommandState* GetCommandState(const GLOBALDATA* b) {
    return Typed<_CommandState>(b, SLOT_COMMAND_STATE);
}
_SystemState* GetSystemState(const GLOBALDATA* b) {
    return Typed<_SystemState>(b, SLOT_SYSTEM_STATE);
}
_PaneTable* GetPaneTable(const GLOBALDATA* b) {
    return Typed<_PaneTable>(b, SLOT_PANE_TABLE);
}
_DebugOption* GetDebugOption(const GLOBALDATA* b) {
    return Typed<_DebugOption>(b, SLOT_DEBUG_OPTION);
}

// Goes one step further than the other getters: the slot holds a record, and the buffer is the
// pointer inside it.
std::uint8_t* GetDriverBuffer(const GLOBALDATA* b) {
    auto* slot = Typed<_DriverBuffer>(b, SLOT_DRIVER_BUFFER);
    return slot ? static_cast<std::uint8_t*>(slot->pWorkBuffer) : nullptr;
}

} // namespace kiv::plugin
