// The far end of the emulator link: answers every request the driver sends,
// keeps the emulator's configuration space, breakpoint cells and source-line
// map, and runs the simulated target in slices so that the link keeps
// answering while the target runs.
#pragma once

#include "emulator/Cpu8051.h"
#include "emulator/LinkFrame.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kiv::emu {

// Request codes (kind 2 reads, kind 0 writes and commands).
namespace req {
constexpr uint8_t ReadIData = 0x20, ReadData = 0x21, ReadXData = 0x22, ReadCode = 0x23, ReadPC = 0x24,
                  ReadState = 0x27, ReadPerf = 0x2A, ReadMessage = 0x2C, WriteIData = 0x30, WriteData = 0x31,
                  WriteXData = 0x32, WriteCode = 0x33, WritePC = 0x34, WriteBP = 0x35, ClrBP = 0x39,
                  CmdRun = 0x40, CmdTrace = 0x41, CmdStep = 0x42, CmdRtn = 0x43, CmdHere = 0x45,
                  CmdRst = 0x46, CmdMoni = 0x47, CmdInit = 0x48, CmdSetPrg = 0x4A, CmdClrPrg = 0x4B,
                  ReadDptr = 0x4D, ReadBit = 0x4E, ReadConfig = 0x50, WriteConfig = 0x51, SetConfig = 0x52,
                  EmulFunction = 0x53, WriteBBP = 0x54, HardwareCfg = 0x58;
// Code-0 kinds.
constexpr uint8_t KindDevice = 4, KindSerial = 5, KindFirmware = 6, KindLogic = 7, KindBusyPoll = 0x08,
                  KindStatus = 0x10, KindVerify = 0x20, KindDetect = 0x80;
} // namespace req

// Emulator states, bits 0-2 of the status byte.
enum class State : uint8_t {
    Offline = 0,
    Running = 1,
    Stopped = 2,
    Message = 3,
    PowerDown = 4,
    Reset = 5,
    Reinitialised = 6,
    NoAction = 7
};

struct Identity {
    std::string device = "TQ38PX";
    std::string serial = "KIV00001";
    std::string firmware = "V1.00";
    std::string logic = "V1.00";
    std::string cpuKey = "8052";
};

// Faults a test can ask for; each counter covers that many coming replies.
struct Faults {
    int silence = 0;              // no reply at all
    int badChecksum = 0;          // reply checksum off by one
    int wrongEcho = 0;            // echo byte differs from the request checksum
    int shortFrame = 0;           // reply cut before its last two bytes
    int busyPolls = 0;            // status busy until this many busy polls were answered
    int late = 0;                 // replies held back until released (they come after their time-out)
    bool earlierProtocol = false; // status bit 5 on every reply
    bool suppressed = false;      // status bit 6 on every reply
    bool stalled = false;         // the port is not read (nor answered); its queue is full
};

class EmulatorTarget {
  public:
    // Configuration space: 0-63 program map, 64-127 data map, 128-191 block.
    static constexpr size_t kConfigSize = 192;
    static constexpr size_t kBlock = 128;

    explicit EmulatorTarget(Identity id = {});

    // Answers one request: the reply frame (no sync bytes), or nothing when
    // the faults say to stay silent.
    std::vector<uint8_t> handle(const Request& r);

    // Lets a running target execute about `cycleBudget` machine cycles.
    // Returns true while it is still running.
    bool service(uint64_t cycleBudget);

    bool running() const { return goal_.kind != Goal::None; }
    // Counts the run and step commands started so far.
    uint64_t runCount() const { return runCount_; }
    State state() const;
    Cpu8051& cpu() { return cpu_; }
    const Cpu8051& cpu() const { return cpu_; }
    Identity& identity() { return id_; }
    Faults& faults() { return faults_; }
    void postMessage(uint8_t number);
    // Target power lost (state 4) until switched back; stops a running target.
    void setPowerDown(bool down);
    // The target's reset line fired: the core is reset and the next status
    // query reports state 5 once.
    void targetReset();
    // The emulator restarted: the next status query reports state 6 once.
    void reinitialised();
    uint8_t breakpointCell(uint16_t address) const { return breakCells_[address]; }
    bool lineStart(uint16_t address) const { return lineMap_[address >> 3] >> (address & 7) & 1; }
    const std::array<uint8_t, kConfigSize>& config() const { return config_; }
    // Run time of the last run or step, in quarter microseconds at the configured clock.
    uint32_t lastRunTime() const;
    // The configured oscillator frequency.
    uint64_t clockHz() const;

    // Lets the replies the "late" fault held back go out, in order: the
    // serving loop sends what takeReleased() gives it.
    void releaseLate();
    std::vector<std::vector<uint8_t>> takeReleased() { return std::exchange(released_, {}); }

    // One line per request: "code=40 kind=00 addr=00000000 n=2 data=00 01".
    const std::vector<std::string>& log() const { return log_; }
    void clearLog() { log_.clear(); }

  private:
    struct Goal {
        enum Kind { None, Run, StepInstruction, StepOver, UntilLine, UntilReturn, Here } kind = None;
        bool overCalls = false; // source steps: calls run through as one step
        int depth = 0;          // calls and interrupts entered minus returns, while overCalls
        uint16_t address = 0;   // Here: the stop address; StepOver: the return address
        uint8_t sp = 0;         // stack pointer when the goal started
        uint8_t breakMask = 0;  // breakpoint cell bits that stop the run
        int passes = 1;         // breakpoint hits until a stop
        int hits = 0;
    };

    std::vector<uint8_t> readData(const Request& r, size_t n);
    void writeData(const Request& r);
    void startGoal(Goal g);
    void stop();
    // The core reset, and with it the run counter: a run stopped by the reset
    // no longer counts, and the counter reads the time run since.
    void resetCore();
    bool executeOne(bool first); // false when the goal is reached before executing
    uint8_t statusByte(bool busy) const;
    uint8_t breakMask(uint8_t mode) const;

    Cpu8051 cpu_;
    Identity id_;
    Faults faults_;
    std::vector<std::vector<uint8_t>> held_, released_;
    std::array<uint8_t, kConfigSize> config_{};
    std::vector<uint8_t> breakCells_ = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> lineMap_ = std::vector<uint8_t>(0x2000, 0);
    Goal goal_;
    bool started_ = false; // the goal has executed its first instruction
    bool downloading_ = false;
    uint8_t message_ = 0;
    bool powerDown_ = false;
    State oneShot_ = State::Stopped; // reported once by the next status query when not Stopped
    uint64_t runStartCycles_ = 0;
    uint64_t runCount_ = 0;
    uint64_t runEndCycles_ = 0;
    std::vector<std::string> log_;
};

} // namespace kiv::emu
