#pragma once
// The breakpoint manager without its window: the rows of the project's
// source breakpoints (".bpf") and of the breakpoints set only at a code
// address, what the row actions do to the flag bytes, the emulator and the
// host, and the two breakpoint control bytes of the emulator.
#include "abi/GlobalData.h"
#include "driver/DebugInfoReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kiv::driver {

class Tq38Driver;

struct BreakPointRow {
    int line = -1; // -1: an address breakpoint, no source line
    bool addressValid = false;
    std::uint32_t address = 0;
    std::uint8_t groups = 0; // bit 0 group 1 ... bit 3 group 4
    int state = -1;          // 0 enabled, 1 disabled, -1 without an address
    std::string path;        // as the ".bpf" file names it
};

// Source rows from the project's ".bpf" (asked of the host; a row the file
// gives no address takes its line's from reader, as the download does), then
// one row per code address whose flag byte has bit 1 set and bit 0 clear.
std::vector<BreakPointRow> LoadBreakPointRows(GLOBALDATA* p, const DebugInfoReader& reader = {});

// Group g (0-3) of the row flips; the flag byte takes the groups when the
// address is valid; the host is told when the row has a line.
void ToggleRowGroup(GLOBALDATA* p, BreakPointRow& row, int group);
// The row takes new groups (the attribute dialog's OK).
void SetRowGroups(GLOBALDATA* p, BreakPointRow& row, std::uint8_t groups);
// Enables (disable false) or disables a row with a valid address whose state
// differs; false when the switch failed (the row stays).
bool SetRowState(Tq38Driver& driver, GLOBALDATA* p, BreakPointRow& row, bool disable);
// Removes a row's breakpoint: a set one is cleared in the emulator (false,
// and nothing else, when that fails); then the host is told when the row
// has a line. True when the row may go from the list.
bool RemoveRow(Tq38Driver& driver, GLOBALDATA* p, const BreakPointRow& row);

// UM_REMOVE_BREAK_PNT with wParam kind (1 removed, 2 groups changed) for a
// row with a line.
void TellHost(GLOBALDATA* p, const BreakPointRow& row, int kind);

// The breakpoint control bytes (configuration bytes 7 and 8).
struct BreakPointControl {
    std::uint8_t bytes[2] = {0, 0};
    bool read = false;
    int addressEnable() const { return (bytes[0] >> 5) & 1; }
    bool externalEnable() const { return bytes[0] & 0x80; }
    int externalTrigger() const { return (bytes[1] >> 7) & 1; }

    // "Read_Config" 135, 2 bytes; false (and nothing changed) on a failure.
    bool Read(Tq38Driver& driver, GLOBALDATA* p);
    // Writes what differs (a failure stops the writes), "SetConfig" with the
    // change flags when not busy, then reads the bytes back. Returns the flags.
    std::uint8_t Write(Tq38Driver& driver, GLOBALDATA* p, int addressEnable, bool externalEnable,
                       int externalTrigger);
};

} // namespace kiv::driver
