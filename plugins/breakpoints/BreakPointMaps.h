#pragma once
// The breakpoint bit maps in the host's buffer (_BreakPointBuffer, slot 2):
// three maps of 8192 bytes, one bit per code address 0-FFFFH (bit a mod 8 of
// byte a div 8), then 64 unused bytes. No Qt.
#include "abi/GlobalData.h"

#include <cstddef>
#include <cstdint>

namespace kiv::haltlist {

inline constexpr int kBreakPointBufferSize = 24640;
inline constexpr std::size_t kMapSize = 8192;

// True when the library is enabled: the first word of _CompileInfo's
// szReserved (slot 13) is 1.
bool IsEnabled(const GLOBALDATA* block);
// The maps when the library is enabled and the host's buffer is there and
// large enough; null otherwise (then nothing may be touched).
std::uint8_t* UsableMaps(const GLOBALDATA* block);

// mode 0 inverts the address's bit in maps 1 and 2, mode 1 in map 2 only,
// any other mode changes nothing. 1 when done (whatever the mode), 0 when
// the maps are not usable or the address lies outside 0-FFFFH.
int SetBreakPointState(GLOBALDATA* block, int address, int mode);
// 3 when set in map 3, else 1 in map 1, else 2 in map 2, else 0; 0 as well
// when the maps are not usable or the address lies outside 0-FFFFH.
int GetBreakPointState(const GLOBALDATA* block, int address);
// Sets the address's bit in maps 1 and 2 unless map 1 has it already, so
// loading the same list twice (or an address listed twice) leaves it set.
// 1 when the address is set afterwards, 0 as SetBreakPointState.
int SetBreakPointLoaded(GLOBALDATA* block, int address);

} // namespace kiv::haltlist
