// The plug-in as the host uses it: loaded by name from the program folder,
// talking to the emulator stand-in on a pseudo-terminal.
#include "abi/DriverExports.h"
#include "driver/tests/FakeHost.h"
#include "driver/tests/PluginRig.h"

#include "platform/core/ModuleLoader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

using namespace kiv::driver::test;

// DriveInit is called directly and not through plugin.Connect, since its answer must be 1 here.
// The steps build on each other: the emulator is identified, a program is written and read back,
// one instruction is run, and the program counter is compared with the emulator's own.
TEST(DriverPlugin, InitIdentifyWriteReadStepAndStop) {
    LoadedPlugin plugin;
    ASSERT_NO_FATAL_FAILURE(plugin.Load());
    EmulatorOnPty& emulator = *plugin.emulator;
    const kiv::ModuleHandle module = plugin.module;
    auto bufferSize = Export<PFN_DriveBufferSize>(module, "DriveBufferSize");
    auto driveInit = Export<PFN_DriverSession>(module, "DriveInit");
    auto driveFree = Export<PFN_DriverSession>(module, "DriveFree");
    auto readState = Export<PFN_DriverSession>(module, "Read_State");
    auto readPc = Export<PFN_DriverSession>(module, "Read_PC");
    auto step = Export<PFN_DriverSession>(module, "Cmd_Step_Disasm");
    auto writeCode = Export<PFN_DriverBlock>(module, "Write_Code");
    auto readCode = Export<PFN_DriverBlock>(module, "Read_Code");
    EXPECT_EQ(kiv::FindExport(module, "_ZN3kiv6driver10Tq38Driver8DriveIntEP10GLOBALDATA"), nullptr);
    EXPECT_NE(kiv::FindExport(module, "DriveSettings"), nullptr);
    ASSERT_EQ(bufferSize(), 337504);

    FakeHost host;
    GLOBALDATA* p = host.block();
    ASSERT_EQ(driveInit(p), 1);
    EXPECT_STREQ(host.work().port.portName, "Com3");

    // Poll until the emulator is identified and the start-up stop is reported.
    ReadStateUntil(readState, p, [&] { return !host.state().bReidentify && !host.stops.empty(); });
    ASSERT_EQ(host.state().bReidentify, 0);
    EXPECT_STREQ(host.state().szDeviceName, "TQ38PX");
    EXPECT_STREQ(host.state().szCpuName, "AT89S52");

    // INC A ; INC A ; SJMP $
    std::uint8_t program_bytes[] = {0x04, 0x04, 0x80, 0xFE};
    // The FE of SJMP is an offset of -2 from the next address, 4, so it jumps to itself at 2 and
    // the program never leaves these four bytes.
    std::uint8_t valid[4] = {};
    _DriverCallBlock write{4, 0x0000, 3, program_bytes, valid};
    ASSERT_EQ(writeCode(p, &write), 1);
    std::uint8_t back[4] = {}, backValid[4] = {};
    _DriverCallBlock read{4, 0x0000, 3, back, backValid};
    ASSERT_EQ(readCode(p, &read), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4),
              std::vector<std::uint8_t>(program_bytes, program_bytes + 4));
    EXPECT_EQ(backValid[3], 1);

    // Reports left over from the write are polled for and dropped, so that the list compared below
    // holds just the stop of the step.
    host.stops.clear();
    for (int i = 0; i < 5; ++i)
        readState(p); // the write's report
    host.stops.clear();
    ASSERT_EQ(step(p), 1);
    ReadStateUntil(readState, p, [&] { return !host.stops.empty(); });
    ASSERT_EQ(host.stops, (std::vector<WPARAM>{0}));

    ASSERT_EQ(readPc(p), 1);
    std::string state = emulator.Ask("state");
    char pcText[8];
    // The emulator gives its counter as four hex digits, hence the mask to 16 bits and %04X. INC A
    // takes one byte, so a step from address 0 ends at 1 and the text is 0001.
    std::snprintf(pcText, sizeof pcText, "%04X", host.state().nPcAddress & 0xFFFF);
    EXPECT_NE(state.find(std::string("pc=") + pcText), std::string::npos) << state << " vs " << pcText;
    EXPECT_EQ(host.state().nPcAddress & 0xFFFF, 1);

    EXPECT_EQ(driveFree(p), 1);
    EXPECT_TRUE(kiv::FreeModule(module));
}

// Every export name the host declares is the name of its constant and an
// export of the built driver, but for those the driver is known to lack.
TEST(DriverPlugin, EveryDeclaredExportNameIsExported) {
    const char* source = std::getenv("KIV_SOURCE_DIR");
    ASSERT_TRUE(source);
    std::ifstream header(std::string(source) + "/abi/DriverExports.h");
    ASSERT_TRUE(header);

    std::string ports;
    // No emulator is started, since the exports are only looked up and not called.
    ASSERT_NO_FATAL_FAILURE(InstallPlugin(&ports));
    std::string error;
    const kiv::ModuleHandle module = kiv::LoadModule("TQ38UX.dll", &error);
    ASSERT_NE(module, 0u) << error;
    // The comparison below runs both ways: a name listed here that the driver does export fails
    // the test too.
    const std::set<std::string> lacking = {"Cmd_AlternateTrace", "Cmd_Diag", "Cmd_Release", "Cmd_SetPC"};
    // Lines of the form: inline constexpr char kName[] = "Name";
    const std::string lead = "inline constexpr char k";
    int declared = 0;
    for (std::string line; std::getline(header, line);) {
        if (line.rfind(lead, 0) != 0) continue;
        // In a line ending kAbc[] = "Abc"; the constant is what stands between the lead and the
        // bracket. The name starts 6 characters after the bracket, past the opening quote, and
        // runs to the closing one.
        const std::size_t bracket = line.find("[] = \"", lead.size());
        const std::size_t close = line.find('"', bracket + 6);
        ASSERT_TRUE(bracket != std::string::npos && close != std::string::npos) << line;
        const std::string constant = line.substr(lead.size(), bracket - lead.size());
        const std::string name = line.substr(bracket + 6, close - bracket - 6);
        ++declared;
        EXPECT_EQ(name, constant);
        EXPECT_EQ(kiv::FindExport(module, name.c_str()) != nullptr, !lacking.count(name)) << name;
    }
    // Without this, a header whose lines no longer match the lead would pass with no name checked.
    EXPECT_GT(declared, 0) << "no export name found in the header";
    EXPECT_TRUE(kiv::FreeModule(module));
}
