#pragma once
// The driver's exports that open a dialog, apart from the plug-in's entry
// points, and the forms the memory-file and breakpoint exports ask through.
#include "abi/GlobalData.h"
#include "driver/DebugInfoReader.h"
#include "driver/MemoryFiles.h"

#include <cstdint>

namespace kiv::driver {

class Tq38Driver;

// The range form of Save_ and binary Load_, and the fill form of Fill_.
bool AskRange(GLOBALDATA* p, RangeRequest& range);
bool AskFill(GLOBALDATA* p, FillRequest& fill);
// The address form of SetAtBreakPoint, preset with address; false for Cancel.
bool AskBreakAddress(GLOBALDATA* p, const DebugInfoReader& reader, std::uint32_t& address);

// The go-to spaces of the memory and disassembly views.
enum class GoToSpace { Code = 0, XData = 1, Data = 2, IData = 3, Bit = 4, PData = 5 };
// The chosen address, or -1 for Cancel.
int GoTo(GLOBALDATA* p, const DebugInfoReader& reader, GoToSpace space, int address);

int ExecuteTo(Tq38Driver& driver, GLOBALDATA* p, const DebugInfoReader& reader);
int WriteRepeatCount(Tq38Driver& driver, GLOBALDATA* p);
int BreakPointManager(Tq38Driver& driver, GLOBALDATA* p, const DebugInfoReader& reader = {});
int EmulatorSetting(Tq38Driver& driver, GLOBALDATA* p);
int DriveSettings(Tq38Driver& driver, GLOBALDATA* p);

// The power-down status window: shown by the state poll while the emulator
// reports state 4 and no dialog of the driver is open; CloseStatusWindows
// deletes it before the driver may be unloaded.
void ShowPowerDownWindow(Tq38Driver& driver, GLOBALDATA* p);

} // namespace kiv::driver
