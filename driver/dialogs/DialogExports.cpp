// Entry points of the plug-in that open the driver's dialogs, and the forms
// installed into the memory-file and breakpoint exports.
#include "driver/DebugInfoReader.h"
#include "driver/MemoryFiles.h"
#include "driver/PluginInstance.h"
#include "driver/Tq38Driver.h"
#include "driver/dialogs/DriverDialogs.h"

// C linkage keeps the exported names unmangled, and default visibility exports them even in a
// build that hides symbols.
#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace kiv::driver;

// The initializer runs for its side effects during static initialization, so the forms are
// installed without an explicit call. The bool merely gives it something to initialize.
const bool kInstalled = [] {
    MemoryFileDialogs& d = PluginMemoryFiles().dialogs();
    d.askRange = AskRange;
    d.askFill = AskFill;
    // The reader is fetched on each call, for the GLOBALDATA passed in then, not once at
    // installation.
    PluginBreakAddressDialog() = [](GLOBALDATA* p, std::uint32_t& address) {
        return AskBreakAddress(p, *PluginReader(p), address);
    };
    PluginDriver().showPowerDown = [](GLOBALDATA* p) { ShowPowerDownWindow(PluginDriver(), p); };
    return true;
}();

} // namespace

KIV_EXPORT int DriveSettings(GLOBALDATA* p) {
    // The qualified name makes clear that this is the driver function with two parameters, not the
    // export of the same name.
    return kiv::driver::DriveSettings(PluginDriver(), p);
}
KIV_EXPORT int EmulatorSetting(GLOBALDATA* p) {
    return kiv::driver::EmulatorSetting(PluginDriver(), p);
}
KIV_EXPORT int BreakPointManager(GLOBALDATA* p) {
    return kiv::driver::BreakPointManager(PluginDriver(), p, *PluginReader(p));
}
KIV_EXPORT int Write_RepeatCount(GLOBALDATA* p) {
    return WriteRepeatCount(PluginDriver(), p);
}
KIV_EXPORT int Cmd_ExecuteTo(GLOBALDATA* p) {
    return ExecuteTo(PluginDriver(), p, *PluginReader(p));
}

// Each use defines one export that returns the chosen address, or -1 when none was chosen.
#define KIV_GOTO(name, space)                                                                                \
    KIV_EXPORT int Goto_##name(GLOBALDATA* p, int address) {                                                 \
        return GoTo(p, *PluginReader(p), space, address);                                                    \
    }
// Code and Diassemble share one space and so the FFFFH limit, as does XData; the others get FFH.
KIV_GOTO(IData, GoToSpace::IData)
KIV_GOTO(Data, GoToSpace::Data)
KIV_GOTO(XData, GoToSpace::XData)
KIV_GOTO(PData, GoToSpace::PData)
KIV_GOTO(Code, GoToSpace::Code)
KIV_GOTO(Diassemble, GoToSpace::Code)
KIV_GOTO(Bit, GoToSpace::Bit)
#undef KIV_GOTO
