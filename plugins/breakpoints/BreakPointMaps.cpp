/*
 * Reads and changes breakpoint bits in a buffer that the host owns. Each public function that
 * touches a map first gets it through UsableMaps and then checks the address, so a disabled
 * library, a short buffer or a bad address ends in 0 with no memory changed. The three maps lie
 * one after another, and adding kMapSize steps to the next.
 */
#include "plugins/breakpoints/BreakPointMaps.h"

#include <cstring>

namespace kiv::haltlist {

namespace {

bool InRange(int address) {
    return address >= 0 && address <= 0xFFFF;
}

bool Bit(const std::uint8_t* map, int address) {
    // Address 1234H is bit 4 of byte 246H.
    return (map[address >> 3] >> (address & 7)) & 1;
}

void Flip(std::uint8_t* map, int address) {
    map[address >> 3] ^= std::uint8_t(1u << (address & 7));
}

} // namespace

bool IsEnabled(const GLOBALDATA* block) {
    if (!block || !block->pCompileInfo) return false;
    std::int32_t flag;
    // Copying the bytes avoids reading an integer through a pointer of another type or alignment.
    std::memcpy(&flag, block->pCompileInfo->szReserved, sizeof flag);
    return flag == 1;
}

std::uint8_t* UsableMaps(const GLOBALDATA* block) {
    if (!IsEnabled(block) || !block->pBreakPointBuffer) return nullptr;
    const _BreakPointBuffer& b = *block->pBreakPointBuffer;
    if (!b.pBreakPointMap || b.nBufferSize < std::uint32_t(kBreakPointBufferSize)) return nullptr;
    return b.pBreakPointMap;
}

int SetBreakPointState(GLOBALDATA* block, int address, int mode) {
    std::uint8_t* maps = UsableMaps(block);
    if (!maps || !InRange(address)) return 0;
    if (mode == 0) Flip(maps, address);
    if (mode == 0 || mode == 1) Flip(maps + kMapSize, address);
    return 1;
}

int GetBreakPointState(const GLOBALDATA* block, int address) {
    const std::uint8_t* maps = UsableMaps(block);
    if (!maps || !InRange(address)) return 0;
    // The order decides when several maps have the bit: map 3 hides map 1, and map 1 hides map 2.
    if (Bit(maps + 2 * kMapSize, address)) return 3;
    if (Bit(maps, address)) return 1;
    if (Bit(maps + kMapSize, address)) return 2;
    return 0;
}

int SetBreakPointLoaded(GLOBALDATA* block, int address) {
    std::uint8_t* maps = UsableMaps(block);
    if (!maps || !InRange(address)) return 0;
    if (!Bit(maps, address)) {
        Flip(maps, address);
        // Flip inverts, so a bit already set in map 2 must be left out or it would be cleared.
        if (!Bit(maps + kMapSize, address)) Flip(maps + kMapSize, address);
    }
    return 1;
}

} // namespace kiv::haltlist
