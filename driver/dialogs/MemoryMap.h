#pragma once
// The emulator's memory map: which parts of the 64 KB program (or data)
// space come from the target system rather than the emulator's own memory.
// The emulator keeps them as a 64-byte table of up to sixteen ranges in its
// configuration space; the dialogs edit a map of one byte per address and
// show it as rows, one per run of equal bytes.
#include "abi/GlobalData.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kiv::driver {

class Tq38Driver;

inline constexpr std::uint8_t kMapEmulator = 0;
inline constexpr std::uint8_t kMapTarget = 255;
inline constexpr int kMapMaxRanges = 16;

struct MapRow {
    std::uint32_t start = 0, end = 0, length = 0;
    std::uint8_t target = kMapEmulator;
    bool operator==(const MapRow&) const = default;
};

using MapTable = std::array<std::uint8_t, 64>;

class MemoryMap {
  public:
    MemoryMap();

    // The configuration address of the table (0 program, 64 data) and the
    // size of the CPU's on-chip ROM, which always stays in the emulator.
    void SetBaseAddress(std::uint32_t base) { base_ = base; }
    std::uint32_t baseAddress() const { return base_; }
    void SetChipRom(std::uint32_t size) { chipRom_ = size; }
    std::uint32_t chipRom() const { return chipRom_; }

    // Rebuilds the map and the rows from a table: every entry up to the
    // end marker (FFFFH, FFFFH) marks its range as target memory, a length of
    // 0 meaning 10000H, never beyond FFFFH.
    void LoadTable(const MapTable& table);
    const MapTable& tableAsRead() const { return asRead_; }
    // The table of the rows: 64 bytes FFH with one entry per target run.
    MapTable TableFromRows() const;

    const std::vector<MapRow>& rows() const { return rows_; }
    std::uint8_t At(std::uint32_t address) const { return map_[address & 0xFFFF]; }

    // Target 0 gives first .. first + length - 1 to the emulator, target 1 to
    // the target system (except the on-chip ROM). False, and nothing changed,
    // when the result would need more ranges than the table holds.
    bool Mark(int target, std::uint32_t first, std::uint32_t length);
    bool Reset(int target) { return Mark(target, 0, 0x10000); }
    // Gives the row's range to the other memory. False when the row does not
    // exist or the mark was refused.
    bool Toggle(std::size_t row);
    // How many target-system ranges the map holds.
    int TargetRanges() const;

    // "Read_Config" of the table; false on a link failure (the rows stay).
    bool Read(Tq38Driver& driver, GLOBALDATA* p);
    // 1 unchanged (nothing sent), 2 written, 0 when any of the eight
    // "Write_Config" requests failed (all eight are still sent).
    int Write(Tq38Driver& driver, GLOBALDATA* p);

  private:
    void BuildRows();

    std::uint32_t base_ = 0;
    std::uint32_t chipRom_ = 0;
    MapTable asRead_{};
    std::vector<std::uint8_t> map_;
    std::vector<MapRow> rows_;
};

} // namespace kiv::driver
