// The program in-process with the real driver plug-in on the emulator
// stand-in: reset, step and run chosen by command id move the program
// counter as the emulator reports it.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "abi/CommandIds.h"
#include "abi/Messages.h"
#include "driver/tests/PluginRig.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"
#include "platform/testing/TestSupport.h"
#include "platform/core/MessageBus.h"
#include "platform/core/ScriptedInteraction.h"
#include "shell/CommandRouter.h"
#include "shell/KivMainFrame.h"
#include "shell/KivoraApp.h"
#include "shell/tests/InProcessStart.h"

namespace fs = std::filesystem;

namespace {

// Drives the whole program in one process against an emulated target. The fixture lays the needed
// libraries into the program folder and empties the folders afterwards. The test starts the
// application, stops its poll timer and polls by hand, so driver state changes only at chosen
// points. After each command it compares two views of the program counter: the emulator's own
// answer and the host's polled state.
class RunOnEmulatorTest : public ::testing::Test {
  protected:
    // KIV_BIN_DIR must be set. A library that is missing there makes copy_file throw, which fails
    // the test before its body runs.
    void SetUp() override {
        const std::string bin = std::getenv("KIV_BIN_DIR");
        for (const char* name : {"KivEnvironment.so", "Symparse.so"})
            fs::copy_file(fs::path(bin) / name, fs::path(kiv::ProgramDir()) / name,
                          fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        kiv::test::EmptyFolder(kiv::ProgramDir());
        kiv::test::EmptyFolder(kiv::UserStoreDir());
        ::unsetenv("KIVORA_COM_DIR");
    }
    // Declared before useScript, which holds on to it: members are destroyed in reverse order, so
    // the scope ends first.
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction useScript{script};
};

// The emulator's program counter ("state=S pc=XXXX running=R ...").
int EmulatorPc(kiv::driver::test::EmulatorOnPty& emulator, bool* running = nullptr) {
    const std::string answer = emulator.Ask("state");
    unsigned pc = 0;
    int state = 0, run = 0;
    // An answer without all three fields gives -1, which matches no expected address, and leaves
    // *running as the caller set it.
    if (std::sscanf(answer.c_str(), "state=%d pc=%X running=%d", &state, &pc, &run) != 3) return -1;
    if (running) *running = run != 0;
    return int(pc);
}

TEST_F(RunOnEmulatorTest, ResetStepAndRunByCommandIdMoveThePcAsTheEmulatorReports) {
    std::string ports;
    // A fatal failure inside the helper only leaves the helper; this wrapper ends the test too.
    ASSERT_NO_FATAL_FAILURE(kiv::driver::test::InstallPlugin(&ports));
    kiv::driver::test::EmulatorOnPty emulator(ports);

    CKivoraApp app;
    ASSERT_EQ(app.InitInstance(InProcessOptions(false)), CKivoraApp::Start::Running);
    CMainFrame* frame = app.Frame();
    CPluginHost& host = app.Host();
    ASSERT_NE(host.State().hDriver, 0u);
    frame->KillTimer(CMainFrame::kPollTimer);
    auto poll = [&](int times) {
        for (int i = 0; i < times; ++i)
            frame->PollDriverState();
        // Killed again so that a timer armed during the polls cannot add one between two checks.
        frame->KillTimer(CMainFrame::kPollTimer);
    };
    ASSERT_TRUE(kiv::test::RepeatUntil([&] { return host.State().bReidentify == 0; },
                                       [&] {
                                           poll(1);
                                           std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                       }))
        << "the emulator was not identified";
    poll(20);

    // MOV A,#12H ; INC A ; SJMP $
    std::uint8_t program[] = {0x74, 0x12, 0x04, 0x80, 0xFE}, valid[5] = {};
    // Instructions start at 0 (74 12), 2 (04) and 3 (80 FE). The jump's offset FE is -2 from the
    // next address, 5, so it lands on 3 again.
    _DriverCallBlock write{5, 0x0000, 0, program, valid};
    ASSERT_EQ(host.CallDriverExport("Write_Code", &write), 1);
    poll(2);

    const HWND hwnd = frame->GetSafeHwnd();
    // SendMessage returns after the command was handled; the polls then bring the host's state up
    // to date.
    auto command = [&](UINT id) {
        SendMessage(hwnd, WM_COMMAND, id, 0);
        poll(3);
    };
    auto pc = [&] { return int(host.State().nPcAddress & 0xFFFF); };

    command(ID_DEBUG_RESET);
    EXPECT_EQ(EmulatorPc(emulator), 0);
    EXPECT_EQ(pc(), 0);
    command(ID_DEBUG_STEP); // no window open: one instruction
    EXPECT_EQ(EmulatorPc(emulator), 2);
    EXPECT_EQ(pc(), 2);
    command(ID_DEBUG_TRACE);
    EXPECT_EQ(EmulatorPc(emulator), 3);
    EXPECT_EQ(pc(), 3);
    command(ID_DEBUG_RESET);
    EXPECT_EQ(EmulatorPc(emulator), 0);
    EXPECT_EQ(pc(), 0);

    command(ID_DEBUG_RUN);
    bool running = false;
    EmulatorPc(emulator, &running);
    EXPECT_TRUE(running);
    // While the target runs only reset and return to monitor are offered.
    auto enabled = [&](UINT id) { return kiv::ui::RouteUpdate({app.Router()}, id).enabled; };
    EXPECT_TRUE(enabled(ID_DEBUG_MONITOR));
    EXPECT_FALSE(enabled(ID_DEBUG_STEP));
    command(ID_DEBUG_MONITOR);
    // Run was free to go on for any time, yet the address is certain because the loop never leaves
    // 3.
    EXPECT_EQ(EmulatorPc(emulator, &running), 3) << "stopped in the SJMP $ loop";
    EXPECT_FALSE(running);
    EXPECT_EQ(pc(), 3);
    EXPECT_TRUE(enabled(ID_DEBUG_STEP));

    EXPECT_TRUE(frame->close());
    app.ExitInstance();
}

} // namespace
