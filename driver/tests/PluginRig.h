#pragma once
// The plug-in as the host uses it: copied into the program folder with the
// device library beside it, loaded by name, and talking to the emulator
// stand-in served on a pseudo-terminal.
#include "abi/DriverExports.h"
#include "driver/tests/LibraryWriter.h"
#include "emulator/PtyServer.h"

#include "platform/core/ModuleLoader.h"
#include "platform/core/Paths.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace kiv::driver::test {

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

// Read_State on p until done() holds; whether it did. The emulator answers
// when the machine schedules it, and a poll after a missed answer rests until
// the link is tried again: the wait is for a state, not for a number of polls.
inline bool ReadStateUntil(PFN_DriverSession readState, GLOBALDATA* p, const std::function<bool()>& done) {
    return kiv::test::RepeatUntil(done, [&] {
        readState(p);
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
}

// The plug-in and the device library in the program folder, and an empty
// folder for the ports, which *ports names.
inline void InstallPlugin(std::string* ports) {
    namespace fs = std::filesystem;
    const char* bin = std::getenv("KIV_BIN_DIR");
    ASSERT_TRUE(bin);
    const std::string program = kiv::ProgramDir();
    fs::copy_file(fs::path(bin) / "TQ38UX.so", fs::path(program) / "TQ38UX.so",
                  fs::copy_options::overwrite_existing);
    WriteLibrary(program, BuildLibrary(SampleLibrary()));
    *ports = program + "/ports";
    fs::create_directories(*ports);
    ::setenv("KIVORA_COM_DIR", ports->c_str(), 1);
}

// The plug-in installed, the emulator stand-in serving its port and the
// plug-in loaded by name: ASSERT_NO_FATAL_FAILURE(plugin.Load()); then a
// session on a parameter block: ASSERT_NO_FATAL_FAILURE(plugin.Connect(p)).
struct LoadedPlugin {
    std::string ports;
    std::unique_ptr<EmulatorOnPty> emulator;
    kiv::ModuleHandle module = 0;

    void Load() {
        ASSERT_NO_FATAL_FAILURE(InstallPlugin(&ports));
        emulator = std::make_unique<EmulatorOnPty>(ports);
        std::string error;
        module = kiv::LoadModule("TQ38UX.dll", &error);
        ASSERT_NE(module, 0u) << error;
    }

    // DriveInit on p, then Read_State until the emulator is identified and
    // settled, when given, holds. As in the program, DriveInit's answer is
    // not required: an emulator that missed its detection (slow to answer on
    // a loaded machine) is linked again by the polls, a second later.
    void Connect(GLOBALDATA* p, const std::function<bool()>& settled = {}) {
        auto driveInit = Export<PFN_DriverSession>(module, "DriveInit");
        auto readState = Export<PFN_DriverSession>(module, "Read_State");
        ASSERT_TRUE(driveInit && readState);
        driveInit(p);
        const bool connected = ReadStateUntil(
            readState, p, [&] { return p->pSystemState->bReidentify == 0 && (!settled || settled()); });
        ASSERT_EQ(p->pSystemState->bReidentify, 0) << "the emulator was not identified";
        ASSERT_TRUE(connected) << "the emulator did not settle";
    }
};

} // namespace kiv::driver::test
