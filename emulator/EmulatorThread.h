// kiv-emulator in-process: the same pseudo-terminal and serving loop on a
// thread of the caller, for tests of the driver side. The target is reached
// only through control commands, which the serving thread itself applies.
#pragma once

#include "emulator/EmulatorTarget.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace kiv::emu {

class EmulatorThread {
  public:
    explicit EmulatorThread(Identity id = {});
    ~EmulatorThread(); // stops the thread and removes the port link
    EmulatorThread(const EmulatorThread&) = delete;
    EmulatorThread& operator=(const EmulatorThread&) = delete;

    // Creates <portDir>/<portName> and starts serving. `requestLog` (may be
    // empty) receives one line per request. false with `error` set on failure.
    bool start(const std::string& portDir, const std::string& portName, std::string& error,
               const std::string& requestLog = {});
    void stop();
    // Run the target at its configured clock rate (the default) or flat out;
    // takes effect at the next start.
    void setRealTime(bool on) { realTime_ = on; }

    const std::string& devicePath() const { return devicePath_; }
    // Sends one control line (see applyControl) and returns its answer.
    std::string control(const std::string& command);

  private:
    Identity id_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool realTime_ = true;
    std::string devicePath_;
    int controlWrite_ = -1;
    std::FILE* answers_ = nullptr;
};

} // namespace kiv::emu
