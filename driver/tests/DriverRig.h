#pragma once
// A driver connected to the emulator stand-in over a scripted pty, with a
// fake host around it: what the download, breakpoint, memory-file and
// disassembly tests start from.
#include "driver/Tq38Driver.h"
#include "driver/tests/EmuPeer.h"
#include "driver/tests/FakeHost.h"
#include "driver/tests/LibraryWriter.h"

#include "platform/core/Registry.h"
#include "platform/testing/TestSupport.h"
#include "plugin-common/ModuleFunction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <string>

namespace kiv::driver::test {

// The driver and its port, library and host, not yet connected.
struct DriverBench : ::testing::Test {
    PeerBench bench;
    FakeHost host;
    EmuPeer emu;
    PtyPeer* port = nullptr;
    std::unique_ptr<Tq38Driver> driver;
    GLOBALDATA* p = host.block();

    void SetUp() override {
        kiv::Registry().DeleteKey(kiv::plugin::kDriveSettingKey);
        port = &bench.AddPort("Com3");
        port->script = [this](const Request& r) { return emu.Answer(r); };
        MakeDriver();
        WriteLibrary(bench.folder, BuildLibrary(SampleLibrary()));
    }
    void MakeDriver() {
        driver = std::make_unique<Tq38Driver>(bench.Options());
        bench.Attach(driver->link());
        driver->SetLibraryFolder(bench.folder);
    }
    // DriveInit and the first poll, which identifies the emulator.
    void Connect() {
        ASSERT_EQ(driver->DriveInit(p), 1);
        ASSERT_EQ(driver->ReadState(p), 0);
        ASSERT_EQ(host.state().bReidentify, 0);
        ASSERT_EQ(driver->ReadState(p), 0); // the stop left over from DriveInit
    }
    std::size_t Sent() const { return port->requests.size(); }
    // Requests with this command code since index from.
    std::vector<Request> SentWithCode(std::uint8_t code, std::size_t from = 0) const {
        std::vector<Request> out;
        for (std::size_t i = from; i < port->requests.size(); ++i)
            if (port->requests[i].code() == code) out.push_back(port->requests[i]);
        return out;
    }
    int Busy() { return host.state().nDriverBusy; }
};

// The same, connected.
struct DriverRig : DriverBench {
    void SetUp() override {
        DriverBench::SetUp();
        Connect();
    }
};

} // namespace kiv::driver::test
