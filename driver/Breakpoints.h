#pragma once
// Breakpoints by code address: the flag byte of every address in the work
// buffer and the exports that set, query, switch and clear them.
//
// Flag byte: bit 0 set by a plain toggle (flag 0), bit 1 set (both toggles
// set it), bit 2 disabled, bits 4-7 member of group 1-4.
#include "abi/GlobalData.h"
#include "driver/DebugInfoReader.h"
#include "plugin-common/ModuleFunction.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv::driver {

class Tq38Driver;

inline constexpr std::uint8_t kBreakToggled = 0x01;
inline constexpr std::uint8_t kBreakSet = 0x02;
inline constexpr std::uint8_t kBreakDisabled = 0x04;
inline constexpr std::uint8_t kBreakGroups = 0xF0;

// Switches the breakpoint at address: flag 0 toggles, 1 toggles the flag-1
// breakpoint, 2 enables or disables a set one. Tells the emulator with
// "Write_BP"; when that fails the flag byte stays as it was and the result
// is false. No refusal checks.
bool SwitchBreakPoint(Tq38Driver& driver, GLOBALDATA* p, std::uint32_t address, int flag);

// The exports. Each returns 1 when done and 0 when refused or failed.
int SetBreakPoint(Tq38Driver& driver, GLOBALDATA* p, int bank, int address, int flag);
// As SetBreakPoint with flag 1 at the address the user picks; askAddress
// gets the program counter as its preset and returns false for Cancel.
int SetAtBreakPoint(Tq38Driver& driver, GLOBALDATA* p,
                    const std::function<bool(GLOBALDATA*, std::uint32_t&)>& askAddress);
// 3 disabled, 1 toggled, 2 set, 0 none (also outside 0-FFFFH). Reads only the flag bytes.
int GetBreakPoint(GLOBALDATA* p, int bank, int address);
// Switch every disabled (enabled) breakpoint; 1 when every switch succeeded.
int EnableBreakPoint(Tq38Driver& driver, GLOBALDATA* p);
int DisableBreakPoint(Tq38Driver& driver, GLOBALDATA* p);
// Clears every breakpoint in the emulator and the flag bytes, and tells the host.
int ClearBreakPoint(Tq38Driver& driver, GLOBALDATA* p);
// One "Write_BP" exchange.
int WriteBP(Tq38Driver& driver, GLOBALDATA* p, int address, int type, int value);

// An entry of the project's breakpoint file whose first four fields parse.
struct BreakPointFileEntry {
    std::string section; // the source file as the project stores it
    std::string key;     // "LINE n"
    std::string file;    // the section joined with the project folder
    kiv::plugin::BreakPointValue value;
};
// Asks the host (mainWnd) for the project's System folder and reads the
// entries of its breakpoint file in file order. False when the host answers
// non-zero (no project to read); a missing file gives true and no entries.
bool ReadProjectBreakPoints(HWND mainWnd, std::vector<BreakPointFileEntry>& entries);
// The line of a key "LINE12" or "LINE 12"; false when it is no number.
bool BreakPointKeyLine(const std::string& key, int& line);
// Entries written without their address (the project keeps none when it is
// closed) take the address of their line ("LINE n") in the loaded program and
// count as known; those whose line has no code there stay unknown.
void FindBreakPointAddresses(const DebugInfoReader& reader, GLOBALDATA* p,
                             std::vector<BreakPointFileEntry>& entries);

// Helpers of the breakpoint dialogs.
void SetBreakPointGroups(GLOBALDATA* p, std::uint32_t address, std::uint8_t groups);
bool IsBreakPointDisabled(GLOBALDATA* p, std::uint32_t address);

} // namespace kiv::driver
