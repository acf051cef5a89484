/*
 * Keeps the map as one byte per address and derives the rest from it: LoadTable and a successful
 * Mark change map_ and then call BuildRows, so rows_ mirrors map_. Write sends the table made from
 * those rows. asRead_ holds the table last loaded, which lets Write skip an unchanged map; Write
 * itself does not renew it, a later Read does.
 */
#include "driver/dialogs/MemoryMap.h"

#include "driver/LinkPacket.h"
#include "driver/Tq38Driver.h"
#include "plugin-common/GlobalAccess.h"

#include <algorithm>
#include <cstring>

namespace kiv::driver {

// An all-emulator map yields a table of 64 bytes FFH, so filling asRead_ the same way makes a
// fresh map count as unchanged.
MemoryMap::MemoryMap() : map_(0x10000, kMapEmulator) {
    asRead_.fill(0xFF);
    BuildRows();
}

void MemoryMap::LoadTable(const MapTable& table) {
    asRead_ = table;
    std::fill(map_.begin(), map_.end(), kMapEmulator);
    for (int i = 0; i < kMapMaxRanges; ++i) {
        // Both words are stored low byte first: the bytes 00 20 00 10 give start 2000H and length
        // 1000H, which marks 2000H to 2FFFH.
        std::uint32_t start = table[4 * i] | (table[4 * i + 1] << 8);
        std::uint32_t length = table[4 * i + 2] | (table[4 * i + 3] << 8);
        if (start == 0xFFFF && length == 0xFFFF) break;
        if (length == 0) length = 0x10000;
        std::uint32_t end = std::min<std::uint32_t>(start + length, 0x10000);
        std::fill(map_.begin() + start, map_.begin() + end, kMapTarget);
    }
    BuildRows();
}

void MemoryMap::BuildRows() {
    rows_.clear();
    std::uint32_t runStart = 0;
    // The loop runs one step past the last address to close the final run; testing for 0x10000
    // first keeps map_ from being read out of range.
    for (std::uint32_t a = 1; a <= 0x10000; ++a) {
        if (a == 0x10000 || map_[a] != map_[runStart]) {
            rows_.push_back({runStart, a - 1, a - runStart, map_[runStart]});
            runStart = a;
        }
    }
}

MapTable MemoryMap::TableFromRows() const {
    MapTable table;
    table.fill(0xFF);
    int entry = 0;
    for (const MapRow& row : rows_) {
        if (row.target == kMapEmulator) continue;
        if (entry == kMapMaxRanges) break; // Mark never lets this happen
        // A full 10000H does not fit in 16 bits and becomes 0, which LoadTable turns back into
        // 10000H.
        std::uint32_t length = row.length & 0xFFFF;
        table[4 * entry] = std::uint8_t(row.start);
        table[4 * entry + 1] = std::uint8_t(row.start >> 8);
        table[4 * entry + 2] = std::uint8_t(length);
        table[4 * entry + 3] = std::uint8_t(length >> 8);
        ++entry;
    }
    return table;
}

static int CountTargetRuns(const std::vector<std::uint8_t>& map) {
    int runs = 0;
    for (std::size_t a = 0; a < map.size(); ++a)
        if (map[a] != kMapEmulator && (a == 0 || map[a - 1] == kMapEmulator)) ++runs;
    return runs;
}

int MemoryMap::TargetRanges() const {
    return CountTargetRuns(map_);
}

bool MemoryMap::Mark(int target, std::uint32_t first, std::uint32_t length) {
    if (first > 0xFFFF || length == 0) return true;
    // The change is made on a copy, so a refusal leaves map_ and rows_ as they were.
    std::vector<std::uint8_t> next = map_;
    std::uint32_t end = std::min<std::uint32_t>(first + length, 0x10000);
    std::fill(next.begin() + first, next.begin() + end, target ? kMapTarget : kMapEmulator);
    // Done after the fill so the ROM wins: with 2000H of chip ROM, marking everything leaves 2000H
    // to FFFFH as target.
    if (target)
        std::fill(next.begin(), next.begin() + std::min<std::uint32_t>(chipRom_, 0x10000), kMapEmulator);
    if (CountTargetRuns(next) > kMapMaxRanges) return false;
    map_ = std::move(next);
    BuildRows();
    return true;
}

bool MemoryMap::Toggle(std::size_t row) {
    if (row >= rows_.size()) return false;
    const MapRow r = rows_[row];
    return Mark(r.target ? 0 : 1, r.start, r.length);
}

bool MemoryMap::Read(Tq38Driver& driver, GLOBALDATA* p) {
    auto* work = reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p));
    _SystemState* s = kiv::plugin::GetSystemState(p);
    if (!work || !s) return false;
    std::memset(work->valid, 0, 64);
    int result = driver.Read(p, "Read_Config", base_, 64);
    if (result == kLinkFailed) return false;
    driver.StoreStatus(p, result);
    MapTable table;
    std::memcpy(table.data(), work->data, 64);
    LoadTable(table);
    return true;
}

int MemoryMap::Write(Tq38Driver& driver, GLOBALDATA* p) {
    auto* work = reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p));
    if (!work || !kiv::plugin::GetSystemState(p)) return 0;
    const MapTable table = TableFromRows();
    if (table == asRead_) return 1;
    bool failed = false;
    for (int k = 0; k < 8; ++k) {
        std::memcpy(work->data, table.data() + 8 * k, 8);
        int result = driver.Write(p, "Write_Config", base_ + 8 * k, 8);
        if (result == kLinkFailed)
            failed = true;
        else
            driver.StoreStatus(p, result);
    }
    return failed ? 0 : 2;
}

} // namespace kiv::driver
