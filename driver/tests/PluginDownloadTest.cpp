// The disassembly, breakpoint, memory-file and download entry points of the
// loaded plug-in, against the emulator stand-in served on a pseudo-terminal.
#include "driver/Disassembler.h"
#include "abi/DriverExports.h"
#include "driver/tests/FakeHost.h"
#include "driver/tests/PluginRig.h"

#include "platform/core/ModuleLoader.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

using namespace kiv::driver::test;

// One session from connecting to unloading, in an order that counts: code is written before it is
// disassembled, and DriveFree ends the session before the module is unloaded.
TEST(DriverPluginDownload, EntryPointsWorkThroughTheLoadedPlugin) {
    LoadedPlugin plugin;
    ASSERT_NO_FATAL_FAILURE(plugin.Load());
    const kiv::ModuleHandle module = plugin.module;
    auto driveFree = Export<PFN_DriverSession>(module, "DriveFree");
    auto writeCode = Export<PFN_DriverBlock>(module, "Write_Code");
    // The lookup goes by the string, so this spelling must match the export exactly. Nothing
    // compares the signature written here with the real function.
    auto line = Export<int (*)(GLOBALDATA*, kiv::driver::_DisasmLineRequest*)>(module, "LineDiassemble");
    auto setBreak = Export<int (*)(GLOBALDATA*, int, int, int)>(module, "SetBreakPoint");
    auto getBreak = Export<int (*)(GLOBALDATA*, int, int)>(module, "GetBreakPoint");
    auto clearBreak = Export<PFN_DriverSession>(module, "ClearBreakPoint");
    auto download = Export<PFN_DriverSession>(module, "DownLoadCode");
    auto saveCode = Export<int (*)(GLOBALDATA*, int)>(module, "Save_Code");
    auto variable = Export<int (*)(GLOBALDATA*, int, char*)>(module, "GetVariable_Code");
    // These exports are looked up but not called.
    for (const char* name : {"Load_PData", "Fill_IData", "GetVariable_Bit", "SetAtBreakPoint",
                             "EnableBreakPoint", "DisableBreakPoint", "Write_BP"})
        EXPECT_NE(kiv::FindExport(module, name), nullptr) << name;
    ASSERT_TRUE(line && setBreak && getBreak && download && saveCode && variable);

    FakeHost host;
    GLOBALDATA* p = host.block();
    ASSERT_NO_FATAL_FAILURE(plugin.Connect(p));

    // 02 is LJMP, followed by its target with the high byte first, so the line is three bytes long
    // and jumps to 1234H.
    std::uint8_t bytes[] = {0x02, 0x12, 0x34}, valid[3] = {};
    _DriverCallBlock write{3, 0x0000, 3, bytes, valid};
    ASSERT_EQ(writeCode(p, &write), 1);
    char text[256];
    kiv::driver::_DisasmLineRequest request{0, 10, 0x0000, 0, text};
    EXPECT_EQ(line(p, &request), 1);
    EXPECT_STREQ(text, "021234      LJMP    1234H");
    EXPECT_EQ(request.nLength, 3u);

    EXPECT_EQ(setBreak(p, 0, 0x0003, 0), 1);
    EXPECT_EQ(getBreak(p, 0, 0x0003), 1);
    EXPECT_EQ(clearBreak(p), 1);
    EXPECT_EQ(getBreak(p, 0, 0x0003), 0);

    // Without a debug-information reader the download sends no code and still succeeds.
    EXPECT_EQ(download(p), 1);
    EXPECT_FALSE(host.buildLines.empty());
    char name[33];
    EXPECT_EQ(variable(p, 0, name), 0);
    // Cancel in the range form: nothing saved.
    QTimer::singleShot(0, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    EXPECT_EQ(saveCode(p, 1), 0);

    EXPECT_EQ(driveFree(p), 1);
    EXPECT_TRUE(kiv::FreeModule(module));
}
