// Serves an EmulatorTarget over a pseudo-terminal, the way the real emulator
// answers on a serial port, and takes fault-injection commands from a control
// descriptor.
#pragma once

#include "emulator/EmulatorTarget.h"
#include "emulator/LinkFrame.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace kiv::emu {

// A pseudo-terminal whose slave side is reachable as <portDir>/<portName>
// (a symbolic link, the way a driver maps "ComN" to a device). The slave is
// kept open here too, so the master never sees a hang-up between clients.
class PtyPort {
  public:
    PtyPort() = default;
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Opens the pair and creates the link; an existing symbolic link of that
    // name is replaced at once, unless the emulator that made it is still
    // alive; anything else there is an error. false with `error` set. The link
    // is removed when the port is destroyed.
    // Who serves a link is told by <portDir>/.<portName>.lock: the emulator
    // that made the link holds an flock on it (its watcher too, until the link
    // is gone) and keeps its process id there.
    bool open(const std::string& portDir, const std::string& portName, std::string& error);
    // Has a watcher process remove the link when this process ends in any
    // way, a kill included (while the link still names this port's device).
    bool guardLink(std::string& error);
    int master() const { return master_; }
    // Fills the queue toward the master from the slave's side, the way a
    // peer that stopped reading long ago leaves it: a client's write finds no room.
    void fillQueue();
    // Reads and drops everything queued toward the master.
    void drainQueue();
    const std::string& slavePath() const { return slavePath_; }
    const std::string& linkPath() const { return linkPath_; }

  private:
    bool claim(const std::string& link, std::string& error);

    int master_ = -1;
    int slave_ = -1;
    int guard_ = -1; // write end of the watcher's pipe
    int lock_ = -1;  // the claim on the link, locked
    std::string slavePath_;
    std::string linkPath_;
    std::string lockPath_;
};

// Keeps a running target at the pace of its configured clock.
class RunPacer {
  public:
    // Cycles the target may run at `nowMs` (at most maxSlice); a new run or
    // step restarts the reckoning from that moment.
    uint64_t budget(const EmulatorTarget& target, uint64_t nowMs, uint64_t maxSlice);

  private:
    uint64_t run_ = 0, startMs_ = 0, startCycles_ = 0;
};

// Applies one control line to the target and returns the answer line.
// Commands: "silence N", "bad-checksum N", "wrong-echo N", "short-frame N",
// "busy N", "late N" (the next N replies held back until "release" sends
// them), "release", "stall on|off" (on: the port is no longer read, and its
// queue is full; off: what was queued is dropped and the port is read again),
// "bit5 on|off", "bit6 on|off", "serial TEXT", "message N",
// "power-down on|off", "target-reset", "reinit",
// "state" (answers "state=S pc=XXXX running=0|1 tx=<hex of the last 256 bytes
// the target sent through its serial port>"), "quit".
// Unknown or malformed commands answer "error ...".
std::string applyControl(EmulatorTarget& target, const std::string& line, bool& quit);

// The serving loop: answers requests on the port's master, reads control
// lines from controlFd (-1 for none) and writes their answers to `out`,
// appends every request to `requestLog` (may be null), runs the target in
// slices while it runs: with `realTime`, no faster than its configured clock,
// else as fast as it can. Returns when `stop` is set or "quit" arrives.
int serve(EmulatorTarget& target, PtyPort& port, int controlFd, std::FILE* out, std::FILE* requestLog,
          const std::atomic<bool>& stop, bool realTime = true);

} // namespace kiv::emu
