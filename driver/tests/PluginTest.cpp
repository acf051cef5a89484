// The plug-in as the host uses it: loaded by name from the program folder,
// talking to the emulator stand-in on a pseudo-terminal.
#include "driver/DriverExports.h"
#include "driver/tests/FakeHost.h"
#include "driver/tests/LibraryWriter.h"
#include "emulator/PtyServer.h"

#include "platform/core/ModuleLoader.h"
#include "platform/core/Paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace kiv::driver::test;
namespace fs = std::filesystem;

namespace {

// The emulator stand-in served from a thread; "state" queries go through its control pipe.
class EmulatorOnPty {
  public:
    explicit EmulatorOnPty(const std::string& portDir) {
        std::string error;
        if (!port_.open(portDir, "Com3", error)) throw std::runtime_error(error);
        if (::pipe(control_) != 0 || ::pipe(answers_) != 0) throw std::runtime_error("pipe");
        out_ = ::fdopen(answers_[1], "w");
        thread_ = std::thread([this] { kiv::emu::serve(target_, port_, control_[0], out_, nullptr, stop_); });
    }
    ~EmulatorOnPty() {
        stop_ = true;
        (void)!::write(control_[1], "quit\n", 5);
        thread_.join();
        std::fclose(out_);
        ::close(control_[0]);
        ::close(control_[1]);
        ::close(answers_[0]);
    }
    // "state=S pc=XXXX running=R tx=..."
    std::string Ask(const std::string& command) {
        std::string line = command + "\n";
        (void)!::write(control_[1], line.data(), line.size());
        std::string answer;
        char c;
        while (::read(answers_[0], &c, 1) == 1 && c != '\n')
            answer += c;
        return answer;
    }

  private:
    kiv::emu::EmulatorTarget target_;
    kiv::emu::PtyPort port_;
    int control_[2] = {-1, -1};
    int answers_[2] = {-1, -1};
    std::FILE* out_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

template <typename Fn> Fn Export(kiv::ModuleHandle module, const char* name) {
    Fn fn = kiv::FindExportAs<Fn>(module, name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
}

} // namespace

TEST(DriverPlugin, InitIdentifyWriteReadStepAndStop) {
    const char* bin = std::getenv("KIV_BIN_DIR");
    ASSERT_TRUE(bin);
    std::string program = kiv::ProgramDir();
    fs::copy_file(fs::path(bin) / "TQ38UX.so", fs::path(program) / "TQ38UX.so",
                  fs::copy_options::overwrite_existing);
    WriteLibrary(program, BuildLibrary(SampleLibrary()));
    std::string ports = program + "/ports";
    fs::create_directories(ports);
    ::setenv("KIVORA_COM_DIR", ports.c_str(), 1);
    EmulatorOnPty emulator(ports);

    std::string error;
    kiv::ModuleHandle module = kiv::LoadModule("TQ38UX.dll", &error);
    ASSERT_NE(module, 0u) << error;
    auto bufferSize = Export<PFN_DriveBufferSize>(module, "DriveBufferSize");
    auto driveInit = Export<PFN_DriverSession>(module, "DriveInit");
    auto driveFree = Export<PFN_DriverSession>(module, "DriveFree");
    auto readState = Export<PFN_DriverSession>(module, "Read_State");
    auto readPc = Export<PFN_DriverSession>(module, "Read_PC");
    auto step = Export<PFN_DriverSession>(module, "Cmd_Step_Disasm");
    auto writeCode = Export<PFN_DriverBlock>(module, "Write_Code");
    auto readCode = Export<PFN_DriverBlock>(module, "Read_Code");
    EXPECT_EQ(kiv::FindExport(module, "_ZN3kiv6driver10Tq38Driver8DriveIntEP10GLOBALDATA"), nullptr);
    EXPECT_EQ(kiv::FindExport(module, "DriveSettings"), nullptr) << "comes with the driver's dialogs";
    ASSERT_EQ(bufferSize(), 337504);

    FakeHost host;
    GLOBALDATA* p = host.block();
    ASSERT_EQ(driveInit(p), 1);
    EXPECT_STREQ(host.work().port.portName, "Com3");

    // Poll until the emulator is identified and the start-up stop is reported.
    for (int i = 0; i < 20 && (host.state().bReidentify || host.stops.empty()); ++i)
        EXPECT_EQ(readState(p), 0);
    ASSERT_EQ(host.state().bReidentify, 0);
    EXPECT_STREQ(host.state().szDeviceName, "TQ38PX");
    EXPECT_STREQ(host.state().szCpuName, "AT89S52");

    // INC A ; INC A ; SJMP $
    std::uint8_t program_bytes[] = {0x04, 0x04, 0x80, 0xFE};
    std::uint8_t valid[4] = {};
    _DriverCallBlock write{4, 0x0000, 3, program_bytes, valid};
    ASSERT_EQ(writeCode(p, &write), 1);
    std::uint8_t back[4] = {}, backValid[4] = {};
    _DriverCallBlock read{4, 0x0000, 3, back, backValid};
    ASSERT_EQ(readCode(p, &read), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4),
              std::vector<std::uint8_t>(program_bytes, program_bytes + 4));
    EXPECT_EQ(backValid[3], 1);

    host.stops.clear();
    for (int i = 0; i < 5; ++i)
        readState(p); // the write's report
    host.stops.clear();
    ASSERT_EQ(step(p), 1);
    for (int i = 0; i < 50 && host.stops.empty(); ++i)
        readState(p);
    ASSERT_EQ(host.stops, (std::vector<WPARAM>{0}));

    ASSERT_EQ(readPc(p), 1);
    std::string state = emulator.Ask("state");
    char pcText[8];
    std::snprintf(pcText, sizeof pcText, "%04X", host.state().nPcAddress & 0xFFFF);
    EXPECT_NE(state.find(std::string("pc=") + pcText), std::string::npos) << state << " vs " << pcText;
    EXPECT_EQ(host.state().nPcAddress & 0xFFFF, 1);

    EXPECT_EQ(driveFree(p), 1);
    EXPECT_TRUE(kiv::FreeModule(module));
}
