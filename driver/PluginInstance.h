#pragma once
// The plug-in's one driver and the parts of it that the driver's dialogs
// complete: the range and fill forms of the memory-file exports and the
// address form of SetAtBreakPoint. Until a form is installed its export
// answers as if the user had cancelled.
#include "abi/GlobalData.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kiv::driver {

class Tq38Driver;
class MemoryFiles;
struct DebugInfoReader;

Tq38Driver& PluginDriver();
MemoryFiles& PluginMemoryFiles();
// Asks for a code address, preset with the program counter; false for Cancel.
std::function<bool(GLOBALDATA*, std::uint32_t&)>& PluginBreakAddressDialog();
// The reader module the host loaded for this session, bound once per loaded
// module (the status poll asks it for the symbol at the program counter).
std::shared_ptr<const DebugInfoReader> PluginReader(GLOBALDATA* p);

} // namespace kiv::driver
